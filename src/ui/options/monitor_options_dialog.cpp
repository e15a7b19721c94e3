/*
 * Edits the time-outs and switches of the connection monitor through controls that depend on each
 * other. The constructor builds them, fills them from the settings and lets Update_States decide
 * which can be used; the check box handlers return to Update_States after a click. The camera
 * time-out can be edited with the monitor off, the short and long ones with it on. Accept writes
 * the settings only after checking all four numbers and closes with 1; Cancel and the close box
 * give 0. Support level 3 locks the monitor controls while the dialog lives.
 */
#include "ui/options/monitor_options_dialog.h"

#include <limits>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/screen_fit.h"
#include "core/yq_widgets.h"
#include "ui/options/dialog_parts.h"

// Reads an optional minus sign and the digits after it, and stops at the first other character:
// "-5" gives -5 and "30-5" gives 30. Text with no digits there, such as an empty string or a lone
// "-", gives 0, which Accept refuses.
int32_t Leading_Signed_Number(const wxString& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    // The 64-bit total cannot overflow: it is cut back to 2147483647 whenever it passes that, so
    // the next digit takes it to 21474836479 at most.
    int64_t value = 0;
    for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            value = std::numeric_limits<int32_t>::max();
            // A positive number is finished once it passes the limit. A negative one reads on but
            // is cut back at each further digit, so it ends at -2147483647.
            if (!negative) break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

namespace {

using Option_Dialog::Group_Panel;
using Option_Dialog::Label;
using Option_Dialog::Row_Max;

// Tool tips, by their place in UI__Options_3::tooltips.
enum Tip { Tip_Monitor_Timeout, Tip_Camera_Timeout, Tip_Dropped, Tip_No_Timeout, Tip_Adaptive,
           // These two explain why a control is greyed out: the first goes on the monitor's own
           // controls while the monitor is off, the second on the camera time-out controls while
           // it is on.
           Tip_Monitor_Only, Tip_Monitor_Off_Only };

// The message gets the dialog as its parent because the dialog stays on top and might otherwise
// cover it.
void Warn(wxWindow* parent, const wxString& text) {
    wxMessageBox(text, "Warning", wxOK | wxICON_EXCLAMATION, parent);
}

}  // namespace

wxBEGIN_EVENT_TABLE(UI__Options_3, wxDialog)
    EVT_CLOSE(UI__Options_3::On_Close)
    EVT_BUTTON(UI__Options_3::Id_Cancel, UI__Options_3::On_Cancel)
    EVT_BUTTON(UI__Options_3::Id_Ok, UI__Options_3::Accept)
    EVT_CHECKBOX(UI__Options_3::Id_Monitor, UI__Options_3::On_Monitor_Check)
    EVT_CHECKBOX(UI__Options_3::Id_No_Timeout, UI__Options_3::On_No_Timeout_Check)
    EVT_TEXT(UI__Options_3::Id_Camera_Timeout, UI__Options_3::On_Camera_Timeout_Text)
wxEND_EVENT_TABLE()

UI__Options_3::UI__Options_3(const wxString& title, Connection_Monitor_Settings* settings)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT),
      settings(settings) {
    Set_App_Font(font, 8, Font_Family_Default, false);
    Set_App_Font(text_font, 8, Font_Family_Default, true);
    wrap_width = Option_Dialog::Explanation_Wrap_Width();
    // The camera time-out the user keeps is the one offered again.
    if (settings->timeout_connection != -1)
        remembered_timeout = wxString::Format("%d", int(settings->timeout_connection));
    // The order matters: Build_Tooltips and Load_Fields write to controls made by Build_Layout,
    // and Update_States needs both the tips and the check box states they set.
    Build_Layout();
    Build_Tooltips();
    Load_Fields();
    Update_States();
}

void UI__Options_3::Build_Layout() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);

    const auto text = [&](wxWindow* parent, wxSizer* sizer, const wxString& label) {
        auto* t = new wxStaticText(parent, wxID_ANY, label);
        t->SetFont(text_font);
        t->Wrap(wrap_width);
        sizer->Add(t, 0, wxEXPAND | wxALL, 5);
    };
    // The character list limits typing; text set from code, such as Text_Infinite, does not pass
    // through it. Accept therefore parses and checks whatever the field holds.
    const auto field = [&](wxWindow* parent, wxWindowID id, const char* name, const char* chars) {
        auto* f = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 Include_List_Validator(chars), name);
        f->SetFont(font);
        f->SetMinSize(wxSize(-1, Standard_Row_Height()));
        f->SetMaxSize(Row_Max());
        return f;
    };
    const auto check = [&](wxWindow* parent, wxSizer* sizer, wxWindowID id, const wxString& label) {
        auto* c = new wxCheckBox(parent, id, label);
        c->SetFont(font);
        sizer->Add(c, 0, wxALL, 5);
        return c;
    };
    const auto row = [&](wxWindow* parent, wxSizer* sizer, yqStaticText* label, wxTextCtrl* f,
                         const wxString& unit) {
        auto* r = new wxBoxSizer(wxHORIZONTAL);
        r->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
        r->Add(f, 1, wxEXPAND | wxRIGHT, 3);
        r->Add(Label(parent, unit, font), 0, wxALIGN_CENTER_VERTICAL);
        sizer->Add(r, 0, wxEXPAND | wxALL, 5);
    };

    // The three groups scroll on a screen too small for them; OK and Cancel
    // stay in view.
    auto* body_sizer = new wxBoxSizer(wxVERTICAL);
    // The groups must have this panel as their parent to scroll with it; the button row belongs to
    // the dialog itself.
    wxWindow* body = Make_Scroll_Panel(this, body_sizer);

    // The monitor.
    auto* monitor_panel = Group_Panel(body);
    auto* monitor_sizer = new wxBoxSizer(wxVERTICAL);
    text(monitor_panel, monitor_sizer,
         "The connection monitor watches the connected camera and if it detects that the camera "
         "has gone offline then it will automatically try to reinitialise the camera and cleanly "
         "continue from the point of failure.");
    text(monitor_panel, monitor_sizer,
         "Use the timeout values below to optimise the connection manager.");
    monitor_check = check(monitor_panel, monitor_sizer, Id_Monitor, "Use connection Monitor");
    adaptive_check = check(monitor_panel, monitor_sizer, Id_Adaptive, "Adaptive Timeouts");
    auto* short_label = Label(monitor_panel, "Short Exposure Timeout:", font);
    auto* long_label = Label(monitor_panel, "Long Exposure Timeout:", font);
    // Equal label widths make the two fields start at the same place, one under the other.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{short_label, long_label});
    short_field = field(monitor_panel, wxID_ANY, Short_Name, "0123456789");
    long_field = field(monitor_panel, wxID_ANY, Long_Name, "0123456789");
    row(monitor_panel, monitor_sizer, short_label, short_field, "Seconds");
    row(monitor_panel, monitor_sizer, long_label, long_field, "Seconds");
    monitor_panel->SetSizer(monitor_sizer);
    body_sizer->Add(monitor_panel, 0, wxEXPAND | wxALL, 5);

    // The camera time-out.
    auto* camera_panel = Group_Panel(body);
    auto* camera_sizer = new wxBoxSizer(wxVERTICAL);
    text(camera_panel, camera_sizer,
         "If the connection monitor is disabled, then this timeout will be used to flag a failed "
         "connection. In order to stop false positives, this timeout value should be set high.");
    // The minus sign is allowed in this field alone because -1 means no time-out; Accept turns
    // down anything lower.
    camera_field = field(camera_panel, Id_Camera_Timeout, Camera_Name, "0123456789-");
    row(camera_panel, camera_sizer, Label(camera_panel, "Camera Timeout:", font), camera_field,
        "Seconds");
    no_timeout_check =
        check(camera_panel, camera_sizer, Id_No_Timeout, "Do not timeout the connection");
    camera_panel->SetSizer(camera_sizer);
    body_sizer->Add(camera_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    // Dropped frames.
    auto* dropped_panel = Group_Panel(body);
    auto* dropped_sizer = new wxBoxSizer(wxVERTICAL);
    text(dropped_panel, dropped_sizer,
         "When operating in long exposure mode, some cameras will drop frames if there is a "
         "connection problem. Korvinex will flag an error if the dropped frame count exceeds the "
         "value below.");
    text(dropped_panel, dropped_sizer,
         "This value has no effect when operating in short exposure mode.");
    error_after_field = field(dropped_panel, wxID_ANY, Error_After_Name, "0123456789");
    row(dropped_panel, dropped_sizer, Label(dropped_panel, "Show Error After:", font),
        error_after_field, "Frames");
    dropped_panel->SetSizer(dropped_sizer);
    body_sizer->Add(dropped_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    main_sizer->Add(body, 1, wxEXPAND);

    main_sizer->Add(Option_Dialog::Ok_Cancel_Row(this, font, Id_Ok, "&OK", ok_button, Id_Cancel,
                                                 "&Cancel", cancel_button),
                    0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizer(main_sizer);
    Fit_Client_Area(this);
    Centre(wxBOTH);
}

void UI__Options_3::Build_Tooltips() {
    const wxString common =
        "The value entered here will automatically be added to the exposure time. If the camera "
        "does not deliver a frame within this time";
    tooltips[Tip_Monitor_Timeout] = "Specify a timeout value for the connection monitor.\n\n" +
                                    common +
                                    " then the connection monitor will attempt to reset the camera.";
    tooltips[Tip_Camera_Timeout] = "Specify a timeout value for the camera.\n\n" + common +
                                   ", then the software will flag an error." +
                                   "\n\nIf you are using a slow computer then this values should be "
                                   "larger.";
    tooltips[Tip_Dropped] =
        "If there is a connection problem during long exposure, some cameras will continue to "
        "deliver frames. These frames are considered dropped frames by Korvinex.\n\nSpecify a "
        "number of dropped frames before Korvinex will alert the user.";
    tooltips[Tip_No_Timeout] =
        "If checked, this will disable all camera timeouts.\n\nPlease note, if the camera goes "
        "offline then the software will not notify the user.";
    tooltips[Tip_Adaptive] =
        "Some functions within Korvinex are computationally heavy.\n\nOn slower machines, "
        "functions such as advanced transforms can take much longer to run and so cause the "
        "connection monitor to undergo false positives.\n\nThis function will automatically "
        "extend the timeout values based on the options selected.";
    tooltips[Tip_Monitor_Only] = "This option is only available when using the connection manager";
    tooltips[Tip_Monitor_Off_Only] =
        "This option is only available when the connection manager is disabled";
    // This tip holds in every state, so it is set once. The others change with the check boxes and
    // are put on by Update_States.
    error_after_field->SetToolTip(tooltips[Tip_Dropped]);
}

void UI__Options_3::Load_Fields() {
    // ChangeValue, unlike SetValue, sends no text event. Here and in Update_States that keeps
    // On_Camera_Timeout_Text from taking text written by the program for a number the user typed.
    short_field->ChangeValue(wxString::Format("%d", int(settings->timeout_short)));
    long_field->ChangeValue(wxString::Format("%d", int(settings->timeout_long)));
    error_after_field->ChangeValue(wxString::Format("%d", int(settings->timeout_frame_count)));
    monitor_check->SetValue(settings->run_state);
    adaptive_check->SetValue(settings->timeout_adaptive);
    if (settings->timeout_connection == -1) {
        camera_field->ChangeValue(Text_Infinite);
        no_timeout_check->SetValue(true);
    } else {
        camera_field->ChangeValue(wxString::Format("%d", int(settings->timeout_connection)));
        no_timeout_check->SetValue(false);
    }
    // Update_States returns at once for this level, so the disabled states set here last, and OK
    // stores the adaptive option as off.
    if (settings->support_level == 3) {
        Connection_Monitor_Advice(3);
        monitor_check->Enable(false);
        adaptive_check->Enable(false);
        adaptive_check->SetValue(false);
        short_field->Enable(false);
        long_field->Enable(false);
    }
}

void UI__Options_3::Update_States() {
    if (settings->support_level == 3) return;
    if (monitor_check->GetValue()) {
        for (wxWindow* w : std::vector<wxWindow*>{short_field, long_field, adaptive_check}) w->Enable(true);
        camera_field->Enable(false);
        no_timeout_check->Enable(false);
        adaptive_check->SetToolTip(tooltips[Tip_Adaptive]);
        short_field->SetToolTip(tooltips[Tip_Monitor_Timeout]);
        long_field->SetToolTip(tooltips[Tip_Monitor_Timeout]);
        no_timeout_check->SetToolTip(tooltips[Tip_Monitor_Off_Only]);
        camera_field->SetToolTip(tooltips[Tip_Monitor_Off_Only]);
        // The stored camera time-out stays as it is while the monitor is in
        // use: OK stores what the box shows.
        const bool never = settings->timeout_connection == -1;
        // The field goes back to the stored value, but remembered_timeout keeps an edit not yet
        // saved. With 60 stored and 90 typed, turning the monitor on shows 60 and turning it off
        // again shows 90.
        no_timeout_check->SetValue(never);
        camera_field->ChangeValue(
            never ? wxString(Text_Infinite)
                  : wxString::Format("%d", int(settings->timeout_connection)));
        return;
    }
    for (wxWindow* w : std::vector<wxWindow*>{short_field, long_field, adaptive_check}) w->Enable(false);
    no_timeout_check->Enable(true);
    if (no_timeout_check->GetValue()) {
        camera_field->Enable(false);
        camera_field->ChangeValue(Text_Infinite);
    } else {
        camera_field->Enable(true);
        // A stored -1 gives no number to go back to, so 30 is offered. Otherwise the last text
        // typed returns, or the stored number if nothing was typed.
        camera_field->ChangeValue(settings->timeout_connection == -1 ? wxString("30")
                                                                     : remembered_timeout);
    }
    adaptive_check->SetToolTip(tooltips[Tip_Monitor_Only]);
    short_field->SetToolTip(tooltips[Tip_Monitor_Only]);
    long_field->SetToolTip(tooltips[Tip_Monitor_Only]);
    no_timeout_check->SetToolTip(tooltips[Tip_No_Timeout]);
    camera_field->SetToolTip(tooltips[Tip_Camera_Timeout]);
}

void UI__Options_3::On_Camera_Timeout_Text(wxCommandEvent&) {
    // A text event could arrive while Build_Layout is still making controls, and the field is made
    // before the check box, so both pointers are tested.
    if (camera_field == nullptr || no_timeout_check == nullptr) return;
    // With the box ticked the field does not hold the user's number, so it must not replace the
    // remembered one.
    if (!no_timeout_check->GetValue()) remembered_timeout = camera_field->GetValue();
}

void UI__Options_3::On_Monitor_Check(wxCommandEvent&) {
    // Advice is asked for only when the box is being ticked. A false answer takes the tick back;
    // SetValue sends no event, so this handler is not entered again, and Update_States then sets
    // the controls for the monitor being off.
    if (monitor_check->GetValue() && !Connection_Monitor_Advice(settings->support_level))
        monitor_check->SetValue(false);
    Update_States();
}

void UI__Options_3::On_No_Timeout_Check(wxCommandEvent&) { Update_States(); }

void UI__Options_3::Accept(wxCommandEvent&) {
    // The field may show Text_Infinite instead of a number. Writing -1 first lets the ticked box
    // go through the same parsing and checks as typed input.
    if (no_timeout_check->GetValue()) camera_field->ChangeValue("-1");
    // Empty fields are caught before parsing because they would read as 0 and get the message
    // meant for zeros. All four are tested, even those disabled at the moment.
    for (wxTextCtrl* f : {long_field, short_field, error_after_field, camera_field}) {
        if (f->GetValue().empty()) {
            Warn(this, Text_Empty_Field);
            return;
        }
    }
    const int32_t timeout_long = Leading_Signed_Number(long_field->GetValue());
    const int32_t timeout_short = Leading_Signed_Number(short_field->GetValue());
    const int32_t frame_count = Leading_Signed_Number(error_after_field->GetValue());
    const int32_t timeout_connection = Leading_Signed_Number(camera_field->GetValue());
    for (int32_t value : {timeout_long, timeout_short, frame_count, timeout_connection}) {
        // Also catches text without leading digits, such as a lone "-" in the camera field.
        if (value == 0) {
            Warn(this, Text_Zero);
            return;
        }
    }
    // -1 is the one negative time-out the watchdog knows ("never").
    if (timeout_connection < -1) {
        // Only the camera value needs this test, as the other fields do not accept a typed minus
        // sign. A typed -5 ends here with the dialog still open.
        Warn(this, Text_Negative);
        return;
    }
    // Every check has passed by now, so the settings change together or not at all; the early
    // returns above leave them as they were.
    settings->timeout_long = timeout_long;
    settings->timeout_short = timeout_short;
    settings->timeout_connection = timeout_connection;
    settings->timeout_frame_count = frame_count;
    settings->run_state = monitor_check->GetValue();
    settings->timeout_adaptive = adaptive_check->GetValue();
    // Only at support level 2 is the monitor choice also kept in primary_state; at other levels
    // that field is left untouched.
    if (settings->support_level == 2) settings->primary_state = monitor_check->GetValue();
    Close_Dialog(1);
}

// Edits live only in the controls until Accept copies them, so closing is enough to discard them.
void UI__Options_3::On_Cancel(wxCommandEvent&) { Close_Dialog(0); }

void UI__Options_3::On_Close(wxCloseEvent&) { Close_Dialog(0); }

void UI__Options_3::Close_Dialog(int result) {
    // EndModal may be called only during a modal run, and it hands the result to the opener's
    // ShowModal before the dialog is given up.
    if (IsModal()) EndModal(result);
    // Deferred by the toolkit until the modal run has returned to the opener.
    Destroy();
}
