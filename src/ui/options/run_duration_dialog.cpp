/*
 * Stacks four panels in one sizer, one for each run mode, and shows the one that matches the
 * choice at the top, refitting the window whenever the choice changes. The position in the choice
 * is also the index into the panels and the value kept in run_duration_opt, so the three must stay
 * in the same order. The constructor builds the controls, loads the record and then shows a panel,
 * because the choice has no entries before loading. OK checks only the chosen mode but stores the
 * fields of all four.
 */
#include "ui/options/run_duration_dialog.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/texts.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/name_checks.h"

namespace {

using Option_Dialog::Label;
using Option_Dialog::Row_Max;

// The window name goes in as the last constructor argument, so the field can be found by it.
// Accept reads the text back through Leading_Number, which takes an empty field as 0.
wxTextCtrl* Digits_Field(wxWindow* parent, const char* name, const wxFont& font) {
    auto* field = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 Numeric_Entry_Validator(false), name);
    field->SetFont(font);
    field->SetMinSize(wxSize(-1, Standard_Row_Height()));
    field->SetMaxSize(Row_Max());
    return field;
}

// A labelled spin control: the label over the control.
wxSpinCtrl* Spin(wxWindow* parent, wxSizer* row, const wxString& label, int maximum, const char* name,
                 const wxFont& font) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Label(parent, label, font), 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 3);
    // With wxSP_WRAP a step up from the maximum lands on 0 and a step down from 0 on the maximum.
    // Nothing is carried over: seconds going from 59 to 0 leave the minutes as they are.
    auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS | wxSP_WRAP, 0, maximum, 0, name);
    spin->SetFont(font);
    column->Add(spin, 0, wxEXPAND);
    row->Add(column, 1, wxEXPAND | wxALL, 5);
    return spin;
}

// The box gets no id of its own because no handler follows it; its state is read once, in Accept.
wxCheckBox* Check(wxWindow* parent, wxSizer* sizer, const wxString& label, const char* name,
                  const wxFont& font) {
    auto* check = new wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, name);
    check->SetFont(font);
    sizer->Add(check, 0, wxALL, 5);
    return check;
}


}  // namespace

// Among the fields only the mode choice has a handler, since it alone changes what is shown. The
// others are read when OK is pressed.
wxBEGIN_EVENT_TABLE(UI__Options_2, wxDialog)
    EVT_CLOSE(UI__Options_2::On_Close)
    EVT_BUTTON(UI__Options_2::Id_Cancel, UI__Options_2::On_Cancel)
    EVT_BUTTON(UI__Options_2::Id_Ok, UI__Options_2::On_OK)
    EVT_CHOICE(UI__Options_2::Id_Mode, UI__Options_2::On_Mode)
wxEND_EVENT_TABLE()

UI__Options_2::UI__Options_2(const wxString& title, Capture_Settings* settings)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      settings(settings) {
    Set_App_Font(app_font, 8, Font_Family_Default, false);
    Build();
    Load_Fields();
    // Setting the selection from code raises no choice event, so On_Mode has not run and the first
    // panel must be shown from here.
    Show_Mode_Panel();
    Update_Control_Sizes(this);
    Fit_Client_Area();
    Layout();
    Centre(wxBOTH);
}

void UI__Options_2::Build() {
    main_sizer = new wxBoxSizer(wxVERTICAL);
    mode_choice = new wxChoice(this, Id_Mode);
    mode_choice->SetFont(app_font);
    mode_choice->SetMinSize(wxSize(250, Standard_Row_Height()));
    mode_choice->SetMaxSize(Row_Max());
    main_sizer->Add(mode_choice, 0, wxEXPAND | wxALL, 10);

    // The index is the run mode: 0 frame limit, 1 time limit, 2 timelapse, 3 manual. The blocks
    // below fill the panels by these numbers, and the sizers are kept so that Show_Mode_Panel can
    // lay them out again.
    for (int i = 0; i < 4; ++i) {
        panels[i] = Option_Dialog::Group_Panel(this);
        panel_sizers[i] = new wxBoxSizer(wxVERTICAL);
        panels[i]->SetSizer(panel_sizers[i]);
        main_sizer->Add(panels[i], 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }

    // Frame Limit.
    auto* frames_row = new wxBoxSizer(wxHORIZONTAL);
    frames_row->Add(Label(panels[0], "Frames:", app_font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    frames_text = Digits_Field(panels[0], Frames_Name, app_font);
    frames_row->Add(frames_text, 1, wxEXPAND);
    panel_sizers[0]->Add(frames_row, 0, wxEXPAND | wxALL, 8);

    // Time Limit.
    auto* time_row = new wxBoxSizer(wxHORIZONTAL);
    // Seconds go up to 500 here, so a run may be entered in seconds alone. Nothing is normalised:
    // 2 minutes and 90 seconds are stored as 2 and 90, not as 3 and 30.
    minutes_spin = Spin(panels[1], time_row, "< Minutes >", 500, Minutes_Name, app_font);
    seconds_spin = Spin(panels[1], time_row, "< Seconds >", 500, Seconds_Name, app_font);
    panel_sizers[1]->Add(time_row, 0, wxEXPAND | wxALL, 3);

    // Timelapse.
    auto* groups_row = new wxBoxSizer(wxHORIZONTAL);
    groups_row->Add(Label(panels[2], "Total Groups:", app_font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    groups_text = Digits_Field(panels[2], Groups_Name, app_font);
    groups_text->SetToolTip(
        "Enter the total number of groups required.\n\nExample: If saving 100 frames every 30 seconds and the total "
        "group count is set to 10 then 1000 frames will be saved.");
    groups_row->Add(groups_text, 1, wxEXPAND);
    panel_sizers[2]->Add(groups_row, 0, wxEXPAND | wxALL, 8);

    // A child of the timelapse panel, so it is shown and hidden together with it.
    auto* group_panel = Option_Dialog::Group_Panel(panels[2]);
    auto* group_sizer = new wxBoxSizer(wxVERTICAL);
    auto* save_row = new wxBoxSizer(wxHORIZONTAL);
    save_row->Add(Label(group_panel, "Save:", app_font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    group_frames_text = Digits_Field(group_panel, Group_Frames_Name, app_font);
    save_row->Add(group_frames_text, 1, wxEXPAND | wxRIGHT, 3);
    save_row->Add(Label(group_panel, "Frames, Every;", app_font), 0, wxALIGN_CENTER_VERTICAL);
    group_sizer->Add(save_row, 0, wxEXPAND | wxALL, 5);
    auto* interval_row = new wxBoxSizer(wxHORIZONTAL);
    interval_minutes_spin = Spin(group_panel, interval_row, "< Minutes >", 500, Interval_Minutes_Name, app_font);
    // Seconds stop at 59 here, unlike in the time limit, which makes 500 minutes and 59 seconds
    // the longest interval.
    interval_seconds_spin = Spin(group_panel, interval_row, "< Seconds >", 59, Interval_Seconds_Name, app_font);
    group_sizer->Add(interval_row, 0, wxEXPAND);
    timer_stop_check = Check(group_panel, group_sizer, "Pause Timer when Capturing", Timer_Stop_Name, app_font);
    timer_stop_check->SetToolTip(
        "Turning this option off will not work if the time required to capture the frames exceeds the time "
        "interval above.");
    separate_files_check = Check(group_panel, group_sizer, "Create Separate Files/Directories for Each Group",
                                 Separate_Files_Name, app_font);
    immediate_start_check = Check(group_panel, group_sizer, "Start Immediately", Immediate_Start_Name, app_font);
    group_panel->SetSizer(group_sizer);
    panel_sizers[2]->Add(group_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    // Manual.
    panel_sizers[3]->Add(Label(panels[3], "No Additional Parameters", app_font), 0, wxALIGN_CENTER | wxALL, 15);

    auto* buttons = Option_Dialog::Ok_Cancel_Row(this, app_font, Id_Ok, "&OK", ok_button, Id_Cancel,
                                                 "&Cancel", cancel_button);
    main_sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Sets the sizer without fitting the window: all four panels still count as shown, and the
    // window would come out far too tall. The fit follows once one panel has been chosen.
    SetSizer(main_sizer);
}

void UI__Options_2::Load_Fields() {
    // Appended in order of the mode number, so that the selected position can be used as the mode.
    // This must come before SetSelection below.
    for (int mode = 0; mode < 4; ++mode) mode_choice->Append(wxString::FromUTF8(Capture_Mode_Name(mode)));
    frames_text->ChangeValue(wxString::Format("%u", unsigned(settings->run_duration_frames)));
    groups_text->ChangeValue(wxString::Format("%u", unsigned(settings->run_duration_tlaps_intervals)));
    group_frames_text->ChangeValue(wxString::Format("%u", unsigned(settings->run_duration_tlaps_frames)));
    minutes_spin->SetValue(settings->run_duration_min);
    seconds_spin->SetValue(settings->run_duration_sec);
    interval_minutes_spin->SetValue(settings->run_duration_tlaps_min);
    // The cast cuts off a fraction, so 12.5 is shown as 12. Accept writes whole seconds back as a
    // double.
    interval_seconds_spin->SetValue(static_cast<int>(settings->run_duration_tlaps_sec));
    const int mode = settings->run_duration_opt;
    // A stored mode outside 0 to 3, such as 7, is shown as manual, the mode without parameters.
    mode_choice->SetSelection(mode >= 0 && mode <= 3 ? mode : 3);
    timer_stop_check->SetValue(settings->run_duration_tlaps_timer_stop);
    separate_files_check->SetValue(settings->run_duration_tlaps_separate_files);
    immediate_start_check->SetValue(settings->run_duration_tlaps_immediate_start);
}

// Hides three panels and shows the fourth, then fits the window to what is left. With nothing
// selected the position is -1 and the manual panel is shown, which agrees with the mode that
// Accept stores in that case.
void UI__Options_2::Show_Mode_Panel() {
    const int mode = mode_choice->GetSelection();
    const int shown = mode >= 0 && mode <= 2 ? mode : 3;
    for (int i = 0; i < 4; ++i) {
        // Hidden through the sizer, a panel also gives up its space, so changing from timelapse to
        // manual makes the window shorter.
        main_sizer->Show(panels[i], i == shown);
        panel_sizers[i]->Layout();
    }
    main_sizer->Layout();
    Update_Control_Sizes(this);
    // Must come after the loop: the fitting size is computed from the items that are shown at that
    // moment.
    Fit_Client_Area();
}

void UI__Options_2::Fit_Client_Area() {
    // The content sizes the client area: a window manager's frame goes
    // around it (an outer size from the content would lose a title bar's
    // height under one).
    SetClientSize(main_sizer->ComputeFittingClientSize(this));
}

void UI__Options_2::On_Mode(wxCommandEvent&) { Show_Mode_Panel(); }

// Checks the fields of the chosen mode only, so a zero left in a hidden panel does not hold up OK.
// On a refusal the dialog stays open and the settings are untouched, as nothing is written before
// the switch has been passed.
bool UI__Options_2::Accept() {
    // Returns false so that a failed check can show its message and leave Accept in one statement.
    auto refuse = [this](const wxString& text) {
        wxMessageBox(text, "Warning", wxOK | wxICON_WARNING, this);
        return false;
    };
    const char* const frames_text_msg = "Number of frames much be greater than zero.";
    const char* const duration_msg = "Run duration must be greater than zero.";
    const int mode = mode_choice->GetSelection();
    switch (mode) {
        case 0:
            if (frames_text->GetValue().empty() || Leading_Number(frames_text->GetValue()) < 1)
                return refuse(frames_text_msg);
            break;
        case 1:
            // One of the two is enough: 0 minutes and 30 seconds pass, 0 and 0 are refused.
            if (minutes_spin->GetValue() < 1 && seconds_spin->GetValue() < 1) return refuse(duration_msg);
            break;
        case 2:
            if (groups_text->GetValue().empty() || Leading_Number(groups_text->GetValue()) < 1)
                return refuse(frames_text_msg);
            // The spin controls start at 0, so this refuses just the interval of no length, while
            // 0 minutes and 1 second pass.
            if (interval_minutes_spin->GetValue() == 0 && interval_seconds_spin->GetValue() == 0)
                return refuse(duration_msg);
            break;
        // Manual mode, and no selection at all, have no parameters to check.
        default:
            break;
    }

    // Fields of the modes not chosen are stored too, so their values are there again when the user
    // returns to that mode. After a frame limit of 500 is confirmed, for example, the minutes and
    // groups are kept as well. A text field left empty in a hidden panel is stored as 0.
    settings->run_duration_frames = Leading_Number(frames_text->GetValue());
    settings->run_duration_min = minutes_spin->GetValue();
    settings->run_duration_sec = seconds_spin->GetValue();
    settings->run_duration_tlaps_intervals = Leading_Number(groups_text->GetValue());
    settings->run_duration_tlaps_frames = Leading_Number(group_frames_text->GetValue());
    settings->run_duration_tlaps_timer_stop = timer_stop_check->GetValue();
    settings->run_duration_tlaps_min = interval_minutes_spin->GetValue();
    settings->run_duration_tlaps_sec = static_cast<double>(interval_seconds_spin->GetValue());
    settings->run_duration_tlaps_separate_files = separate_files_check->GetValue();
    // No selection is stored as 3, the mode whose panel was on view.
    settings->run_duration_opt = mode >= 0 ? mode : 3;
    settings->run_duration_tlaps_immediate_start = immediate_start_check->GetValue();
    return true;
}

void UI__Options_2::On_OK(wxCommandEvent&) {
    if (Accept()) EndModal(0);
}

// Ends with the same result as OK, so the opener learns of a change only from the settings.
void UI__Options_2::On_Cancel(wxCommandEvent&) { EndModal(0); }

void UI__Options_2::On_Close(wxCloseEvent&) {
    // The close box counts as Cancel. EndModal is allowed only while the modal loop runs, hence
    // the test.
    if (IsModal()) EndModal(0);
}
