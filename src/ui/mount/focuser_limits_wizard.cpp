/*
 * Drives a focuser from a modal dialog that shows one page at a time and keeps the others hidden.
 * The constructor builds the pages first, then asks the focuser which steps it supports, then
 * loads its range and position, because the last two write into controls that the pages create.
 * Button, spin and checkbox events command the focuser at once, while its own position and stop
 * reports come back separately and refresh only the labels and the STOP buttons. SET and DEFAULT
 * record the maximum in chosen_max_, which the last page writes to the database. Failures while
 * moving, stopping or setting end in a message box and leave the dialog open.
 */
#include "ui/mount/focuser_limits_wizard.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "core/control_factory.h"
#include "core/paths.h"
#include "indi/indi_focuser.h"
#include "profiles/kvx_database.h"

namespace {

wxString Number(int value) { return wxString::Format("%d", value); }
// Exception texts are read as UTF-8. FromUTF8 yields an empty string for invalid bytes, in which
// case a box shows only its fixed introduction.
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }

// Refuses before any window is made.
wxWindow* Parent_With_Focuser(wxWindow* parent, const Korvinex_INDI::indi_focuser* focuser) {
    // The check is made in the base class argument, which is evaluated before the constructor
    // body. The rest of the class can therefore use focuser_ without a null test.
    if (focuser == nullptr) throw std::runtime_error("INDI server for the focuser device is not connected.");
    return parent;
}

}  // namespace

// The focuser is borrowed: it is kept as a plain pointer and not deleted here. It must stay valid
// until On_Close has run, because closing still talks to it.
UI_Focuser_Limits::UI_Focuser_Limits(wxWindow* parent, Korvinex_INDI::indi_focuser* focuser)
    : wxDialog(Parent_With_Focuser(parent, focuser), wxID_ANY, "Setup Focuser Limits", wxDefaultPosition, wxSize(450, 330),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      focuser_(focuser) {
    // Both fonts must be ready before the Build_ methods run, since these hand them to every
    // control they make.
    Set_App_Font(small_font_, 8, Font_Family_Default, false);
    Set_App_Font(large_font_, 10, Font_Family_Default, false);
    SetFont(small_font_);
    auto* top = new wxBoxSizer(wxVERTICAL);
    page_sizer_ = new wxBoxSizer(wxVERTICAL);
    pages_[Page_Intro] = Build_Intro();
    pages_[Page_Retracted] = Build_Retracted();
    pages_[Page_Extended] = Build_Extended();
    pages_[Page_Store] = Build_Store();
    // The four pages share one sizer with equal proportion. A sizer gives hidden windows no room,
    // so the single visible page fills the area.
    for (int i = 0; i < Page_Count; ++i) {
        page_sizer_->Add(pages_[i], 1, wxEXPAND | wxALL, 5);
        pages_[i]->Show(i == Page_Intro);
    }
    top->Add(page_sizer_, 1, wxEXPAND);
    auto* navigation = new wxBoxSizer(wxHORIZONTAL);
    navigation->Add(Make_Button(this, Id_Close, "Close", small_font_, 0), 0, wxALL, 3);
    navigation->AddStretchSpacer();
    back_button_ = Make_Button(this, Id_Back, "Back", small_font_, 0);
    // Matches the starting page, which has nothing before it. On_Navigate keeps this button and
    // Next in step from then on.
    back_button_->Enable(false);
    navigation->Add(back_button_, 0, wxALL, 3);
    next_button_ = Make_Button(this, Id_Next, "Next", small_font_, 0);
    navigation->Add(next_button_, 0, wxALL, 3);
    top->Add(navigation, 0, wxEXPAND);
    SetSizer(top);

    // Binds a whole range of ids: 1000 to 1008 are the buttons, and 1009 to 1010 on the next line
    // are the spin controls. A new button id must fall inside the first range, or its clicks never
    // reach On_Button.
    Bind(wxEVT_BUTTON, &UI_Focuser_Limits::On_Button, this, Id_Close, Id_Add);
    Bind(wxEVT_SPINCTRL, &UI_Focuser_Limits::Move_Focuser, this, Id_Min_Spin, Id_Max_Spin);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent& event) { Set_Reverse(event.IsChecked()); }, Id_Reverse);
    Bind(Kvx_INDI_Event_Type, &UI_Focuser_Limits::On_Focuser_Event, this);
    Bind(wxEVT_CLOSE_WINDOW, &UI_Focuser_Limits::On_Close, this);
    Read_Focuser_Steps();
    Init_From_Focuser();
    // A larger font, or the first page telling what the focuser cannot do,
    // may need more than the starting size.
    const wxSize best = GetBestSize();
    // Each side takes the larger of the starting size and the best size. A best size of 420 by 390
    // gives 450 by 390.
    SetSize(wxSize(std::max(450, best.x), std::max(330, best.y)));
    Layout();
    Centre(wxBOTH);
}

void UI_Focuser_Limits::Note(wxPanel* page, wxSizer* sizer, const wxString& text, int wrap, int border) {
    auto* note = new wxStaticText(page, wxID_ANY, text);
    note->SetFont(small_font_);
    // Wrapping measures the text in the current font, so the font has to be set first.
    note->Wrap(wrap);
    sizer->Add(note, 0, wxALL, border);
}

// Adds a row with the label at the left and the value pushed to the right edge by the stretch
// spacer. The value control is returned so that the caller can update it later.
yqStaticText* UI_Focuser_Limits::Readout(wxPanel* page, wxSizer* sizer, const wxString& label,
                                         const wxString& value) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(Make_Static_Text(page, label, large_font_), 0, wxALL, 3);
    row->AddStretchSpacer();
    yqStaticText* shown = Make_Static_Text(page, value, large_font_);
    row->Add(shown, 0, wxALL, 3);
    sizer->Add(row, 0, wxEXPAND);
    return shown;
}

wxPanel* UI_Focuser_Limits::Build_Intro() {
    auto* page = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    Note(page, sizer,
         "This function will assist in setting up the focus limits. Both the minimum and maximum focus points can "
         "be configured using this UI.",
         340, 5);
    sizer->Add(Make_Static_Text(page, "Click 'Next' to Start", small_font_), 0, wxALL, 5);
    // What this focuser cannot do, told before the user starts.
    missing_note_ = new wxStaticText(page, wxID_ANY, wxEmptyString);
    missing_note_->SetFont(small_font_);
    // Stays hidden, taking no room, until Read_Focuser_Steps finds a step to report.
    missing_note_->Hide();
    sizer->Add(missing_note_, 0, wxALL, 5);
    page->SetSizer(sizer);
    return page;
}

wxPanel* UI_Focuser_Limits::Build_Retracted() {
    auto* page = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (const char* note : {"Move the focuser to the fully retracted position by using the controls below and then "
                             "click 'Set'.",
                             "If your focuser is already at zero but it is not fully retracted, check 'Reverse'."})
        Note(page, sizer, note, wrap_width_, 3);
    auto* position = new wxBoxSizer(wxHORIZONTAL);
    position->Add(Make_Static_Text(page, "Focus Position:", small_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    // The range 0 to 100 only holds until Init_From_Focuser replaces it with the focuser's own
    // maximum.
    min_spin = new wxSpinCtrl(page, Id_Min_Spin, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 0);
    min_spin->SetFont(small_font_);
    position->Add(min_spin, 1, wxEXPAND | wxALL, 3);
    reverse_box = new wxCheckBox(page, Id_Reverse, "Reverse");
    reverse_box->SetFont(small_font_);
    position->Add(reverse_box, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    sizer->Add(position, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    set_min_button_ = Make_Button(page, Id_Set_Min, "SET", small_font_, 0);
    stop_min_button_ = Make_Button(page, Id_Stop_Min, "STOP", small_font_, 0);
    stop_min_button_->SetToolTip("STOP the focuser movement");
    buttons->Add(set_min_button_, 1, wxEXPAND | wxALL, 3);
    buttons->Add(stop_min_button_, 1, wxEXPAND | wxALL, 3);
    sizer->Add(buttons, 0, wxEXPAND);
    // These texts remain on show if the first reading of the focuser fails.
    min_current = Readout(page, sizer, "Current Position:", "No Data");
    min_steps = Readout(page, sizer, "Min Steps:", "Not Set");
    page->SetSizer(sizer);
    return page;
}

wxPanel* UI_Focuser_Limits::Build_Extended() {
    auto* page = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    Note(page, sizer,
         "Move the focuser to the fully extended position by using the controls below and then click 'Set'.",
         wrap_width_, 3);
    auto* position = new wxBoxSizer(wxHORIZONTAL);
    position->Add(Make_Static_Text(page, "Focus Position:", small_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    max_spin = new wxSpinCtrl(page, Id_Max_Spin, "", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 0);
    max_spin->SetFont(small_font_);
    position->Add(max_spin, 1, wxEXPAND | wxALL, 3);
    sizer->Add(position, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    set_max_button_ = Make_Button(page, Id_Set_Max, "SET", small_font_, 0);
    default_button_ = Make_Button(page, Id_Default, "DEFAULT", small_font_, 0);
    default_button_->SetToolTip("Reset maximum to focuser default");
    buttons->Add(set_max_button_, 1, wxEXPAND | wxALL, 3);
    buttons->Add(default_button_, 1, wxEXPAND | wxALL, 3);
    sizer->Add(buttons, 0, wxEXPAND);
    stop_max_button_ = Make_Button(page, Id_Stop_Max, "STOP", small_font_, 0);
    stop_max_button_->SetToolTip("STOP the focuser movement");
    sizer->Add(stop_max_button_, 0, wxEXPAND | wxALL, 3);
    max_current = Readout(page, sizer, "Current Position:", "No Data");
    max_steps = Readout(page, sizer, "Max Steps:", "Not Set");
    page->SetSizer(sizer);
    return page;
}

wxPanel* UI_Focuser_Limits::Build_Store() {
    auto* page = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(Make_Static_Text(page, "Focuser Limits are now set.", small_font_), 0, wxALL, 5);
    sizer->Add(Make_Static_Text(page, "Store this information for future use.", small_font_), 0, wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(Make_Static_Text(page, "Name:", small_font_), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    name_entry = new wxTextCtrl(page, wxID_ANY);
    name_entry->SetFont(small_font_);
    row->Add(name_entry, 1, wxEXPAND | wxALL, 3);
    add_button_ = Make_Button(page, Id_Add, "ADD", small_font_, 0);
    // Makes ADD the dialog's default button, the one the Enter key activates.
    add_button_->SetDefault();
    row->Add(add_button_, 0, wxALL, 3);
    sizer->Add(row, 0, wxEXPAND);
    page->SetSizer(sizer);
    return page;
}

void UI_Focuser_Limits::Error_Box(const wxString& text) {
    wxMessageBox(text, "Focus Limits", wxOK | wxICON_ERROR, this);
}

// Combines the request with the focuser's ability, so no caller can enable STOP on a focuser that
// cannot stop. Both pages' buttons change together because they act on the same movement.
void UI_Focuser_Limits::Enable_Stop(bool on) {
    stop_min_button_->Enable(on && can_stop_);
    stop_max_button_->Enable(on && can_stop_);
}

void UI_Focuser_Limits::Enable_Set(bool on) {
    // Only the retracted end depends on syncing. The extended end is set through Set_Max_Position,
    // so its button follows the request alone.
    set_min_button_->Enable(on && can_sync_);
    set_max_button_->Enable(on);
}

wxString UI_Focuser_Limits::Missing_Steps_Text() const {
    if (can_sync_ && can_stop_ && can_reverse_) return wxEmptyString;
    wxString text = "Not every step can be done with this focuser:";
    if (!can_sync_) text += "\n- it cannot be synced: 'SET' cannot make the retracted end 0;";
    if (!can_stop_) text += "\n- it cannot be stopped: there is no 'STOP';";
    if (!can_reverse_) text += "\n- it has no reverse direction: there is no 'Reverse'.";
    // The sync and stop lines end in a semicolon because another may follow. If only syncing is
    // missing, the text ends in "0;" and becomes "0."; if reverse is missing, its line already
    // ends in a full stop and nothing changes.
    if (text.EndsWith(";")) text.RemoveLast().Append('.');
    return text;
}

void UI_Focuser_Limits::Read_Focuser_Steps() {
    // The answers are kept in these flags, which Enable_Stop, Enable_Set and Missing_Steps_Text
    // use from then on without asking the focuser again.
    can_sync_ = focuser_->Can_Sync();
    can_stop_ = focuser_->Can_Stop();
    can_reverse_ = focuser_->Can_Reverse();
    if (!can_sync_) {
        set_min_button_->Enable(false);
        set_min_button_->SetToolTip("This focuser cannot be synced");
    }
    if (!can_stop_) {
        for (wxButton* stop : {stop_min_button_, stop_max_button_}) {
            stop->Enable(false);
            stop->SetToolTip("This focuser cannot be stopped");
        }
    }
    if (!can_reverse_) {
        reverse_box->Enable(false);
        reverse_box->SetToolTip("This focuser has no reverse direction");
    }
    const wxString missing = Missing_Steps_Text();
    missing_note_->SetLabel(missing);
    // Wrap breaks the label's present text into lines, so it must follow SetLabel.
    missing_note_->Wrap(340);
    missing_note_->Show(!missing.empty());
}

// Setting a spin control from code raises no spin event, so showing a position here does not send
// the focuser a move.
void UI_Focuser_Limits::Show_Position_Everywhere(int position) {
    min_spin->SetValue(position);
    max_spin->SetValue(position);
}

void UI_Focuser_Limits::Init_From_Focuser() {
    try {
        // Both values are read before any control changes, so a failed read leaves the page as it
        // was.
        const int maximum = focuser_->Get_Max_Position(false);
        const int position = focuser_->Get_Position();
        // The ranges must be widened before the position is shown. A position of 5000 would not
        // fit the initial range of 0 to 100.
        min_spin->SetRange(0, maximum);
        max_spin->SetRange(0, maximum);
        Show_Position_Everywhere(position);
        min_current->Set_Label(Number(position));
        max_current->Set_Label(Number(position));
        // This is only what the focuser reports. chosen_max_ stays 0, so Store_Limit still asks
        // for a maximum to be set.
        max_steps->Set_Label(Number(maximum));
        min_steps->Set_Label("0");
        Enable_Stop(false);
    } catch (const std::exception& e) {
        Error_Box("An error occurred while getting values from the focuser. The exact error is detailed below:\n\n" +
                  What(e));
    }
}

void UI_Focuser_Limits::Move_Focuser(wxSpinEvent& event) {
    // The question is asked only on the extended page and only while 'Reverse' is checked, because
    // the tests are evaluated from left to right. Either answer goes on to the move; 'Yes' first
    // restores the normal direction.
    if (reverse_box->GetValue() && page_ == Page_Extended &&
        wxMessageBox("Your focuser is currently set to reverse.\n\nDo you want to set the focuser direction to "
                     "default?",
                     "Focuser Direction", wxYES_NO | wxICON_QUESTION, this) == wxYES) {
        Set_Reverse(false);
        reverse_box->SetValue(false);
    }
    // A new target makes SET usable again after Set_Limit has switched it off.
    Enable_Set(true);
    Enable_Stop(true);
    // Both spin controls share this handler, so the event's id tells which one holds the target.
    const wxSpinCtrl* spin = event.GetId() == Id_Min_Spin ? min_spin : max_spin;
    try {
        focuser_->Set_Position(spin->GetValue());
    } catch (const std::exception& e) {
        Error_Box("An error occurred while setting the focus value.\n\n" + What(e));
    }
}

void UI_Focuser_Limits::Stop_Focuser() {
    try {
        const int position = focuser_->Get_Position();
        focuser_->Stop();
        Enable_Stop(false);
        // Both spin controls leave the abandoned target and show the position read just before the
        // stop, so the next step starts from there.
        Show_Position_Everywhere(position);
    } catch (const std::exception& e) {
        Error_Box("Unable to stop the focuser.\n\n" + What(e));
    }
}

bool UI_Focuser_Limits::Set_Reverse(bool reverse) {
    try {
        focuser_->Set_Reverse(reverse);
        return true;
    } catch (const std::exception& e) {
        Error_Box("Unable to reset motion direction. The exact error is detailed below:\n\n" + What(e));
        // The checkbox is cleared after a failure, whichever direction was asked for.
        reverse_box->SetValue(false);
        return false;
    }
}

void UI_Focuser_Limits::Set_Limit(int id) {
    // The maximum may now differ from the focuser's default, so going back to it becomes possible
    // again.
    default_button_->Enable(true);
    try {
        if (id == Id_Set_Min) {
            min_spin->SetValue(0);
            min_steps->Set_Label("0");
            // Syncing declares the present position to be 0 instead of moving there, which is why
            // the spin control and the label show 0 too.
            focuser_->Sync(0);
        } else {
            // With the spin control at 8200, both ranges become 0 to 8200 and the label shows
            // 8200.
            const int value = max_spin->GetValue();
            min_spin->SetRange(0, value);
            max_spin->SetRange(0, value);
            max_steps->Set_Label(Number(value));
            focuser_->Set_Max_Position(value);
            // Recorded only after the focuser has accepted the value, so a maximum it refuses here
            // is not offered for storing.
            chosen_max_ = value;
        }
    } catch (const std::exception& e) {
        Error_Box("Unable to set the focuser position.\n\n" + What(e));
        return;
    }
    // Both SET buttons stay off until the next move re-enables them. After a failure the early
    // return skips this, so the user can try again.
    Enable_Set(false);
    Layout();
}

void UI_Focuser_Limits::Reset_Default_Max() {
    default_button_->Enable(false);
    try {
        const int bound = focuser_->Get_Max_Position(true);
        const int position = focuser_->Get_Position();
        // The range is restored before the position is shown. After a chosen maximum of 8200 and a
        // default of 10000, a position of 9000 fits only the restored range.
        min_spin->SetRange(0, bound);
        max_spin->SetRange(0, bound);
        Show_Position_Everywhere(position);
        max_steps->Set_Label(Number(bound));
        chosen_max_ = bound;
        Layout();
        focuser_->Set_Max_Position(bound);
    } catch (const std::exception& e) {
        Error_Box("Unable to set the focuser's default value.\n\n" + What(e));
    }
}

void UI_Focuser_Limits::On_Navigate(int id) {
    const int next = id == Id_Next ? page_ + 1 : page_ - 1;
    // Going back from the first page gives -1 and going on from the last gives Page_Count; both
    // are ignored, so pages_ is never indexed out of bounds.
    if (next < Page_Intro || next >= Page_Count) return;
    pages_[page_]->Hide();
    pages_[next]->Show();
    page_ = next;
    next_button_->Enable(page_ != Page_Store);
    back_button_->Enable(page_ != Page_Intro);
    try {
        // Position reports update only the labels, so the spin controls are brought up to date at
        // each page change. A failed read shows a message, but the page has already turned.
        Show_Position_Everywhere(focuser_->Get_Position());
    } catch (const std::exception& e) {
        Error_Box("An error occurred while getting values from the focuser. The exact error is detailed below:\n\n" +
                  What(e));
    }
    Layout();
}

void UI_Focuser_Limits::Store_Limit() {
    // Zero stands for "not chosen", so a maximum set to 0 is refused as well.
    if (chosen_max_ == 0) {
        wxMessageBox("The maximum focus limit has not been set.\n\nUse the back button and then set the focuser to "
                     "the maximum extended position and then click 'Set'",
                     "Focus Limits", wxOK | wxICON_INFORMATION, this);
        return;
    }
    try {
        Kvx_Database database(Kvx_Database::Focus_Database);
        // Stored as UTF-8, so the name comes back exactly as typed.
        const std::string name(name_entry->GetValue().ToUTF8());
        database.Add_Focus_Limit(name, chosen_max_);
        // The limit is activated by its name, so it has to be added first.
        database.Set_Active_Focus_Limit(name);
        // Prevents storing the same limit twice. If either call throws, the button stays enabled
        // for another attempt.
        add_button_->Enable(false);
    } catch (const std::exception& e) {
        Error_Box("Unable to add profile to the database.\n\n" + What(e));
    }
}

void UI_Focuser_Limits::On_Button(wxCommandEvent& event) {
    switch (event.GetId()) {
        // Close raises the window's close event, so this button and the title bar both end in
        // On_Close.
        case Id_Close: Close(); return;
        case Id_Next:
        case Id_Back: On_Navigate(event.GetId()); return;
        case Id_Set_Min:
        case Id_Set_Max: Set_Limit(event.GetId()); return;
        case Id_Stop_Min:
        case Id_Stop_Max: Stop_Focuser(); return;
        case Id_Default: Reset_Default_Max(); return;
        case Id_Add: Store_Limit(); return;
        default: return;
    }
}

void UI_Focuser_Limits::On_Focuser_Event(Kvx_INDI_Event& event) {
    if (event.GetId() == 0) {
        // Only the labels follow the movement. Writing passing positions into the spin controls
        // would overwrite the target the user chose.
        min_current->Set_Label(Number(event.GetInt()));
        max_current->Set_Label(Number(event.GetInt()));
    } else if (event.GetId() == 1) {
        Enable_Stop(false);
    } else {
        return;
    }
    // The label texts may have changed width, for example from 999 to 1000, so the rows are
    // arranged again.
    Layout();
}

void UI_Focuser_Limits::On_Close(wxCloseEvent&) {
    // The focuser always leaves the wizard in its normal direction; one
    // without a reverse direction (or gone meanwhile) has nothing to reset.
    if (focuser_->Can_Reverse()) Set_Reverse(false);
    // EndModal may be called only while the modal loop runs. The event is not skipped, so the
    // default close handling does not run as well.
    if (IsModal()) EndModal(1);
}
