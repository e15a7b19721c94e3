// The mount panel "Controls: Mount": where the mount points, the GOTO target
// fields and their buttons, the motion pad and STOP, tracking, the mount's
// track modes, slew rates and park options, and park / unpark. The target
// actions are in mount_targets.cpp, the mount's reports in mount_events.cpp.

#include <exception>
#include <string>
#include <wx/msgdlg.h>

#include "core/control_factory.h"
#include "indi/indi_mnt.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/primary_ui_02.h"

namespace {

// Builds the mount panel and keeps its controls in step with the connection, slew and park states.
// Build_Mount_Panel makes the frame and the epoch row, and Build_Mount_Controls fills the device
// page and stores the controls in members. Afterwards Set_Mount_Connected and Set_Mount_Park_State
// decide what is enabled; on a parked mount the park state is applied last and wins. The handlers
// pass the user's requests to INDI_Mount and log its exceptions, while the outcome comes back
// later through On_Mount_Event. Mount_Parked, Mount_Slewing and Park_In_Progress link the two
// sides, and the button ids say what the next press will ask for.
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }

// A label and the control beside it.
wxBoxSizer* Labelled(wxWindow* label, wxWindow* control) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // The control takes the spare width of the row, while the label keeps its own.
    row->Add(control, 1, wxEXPAND);
    return row;
}

// What differs between the six target fields; everything else about them is the same and is set in
// the loop that makes them.
struct Goto_Field {
    const char* tooltip;
    int filter;  // Make_Text_Validator kind
};

// The order is RA hours, minutes, seconds, then DEC degrees, minutes, seconds. Goto_Fields has the
// same order, and the grid below and the slew log line in On_Mount_Event rely on it.
const Goto_Field Goto_Field_Kinds[6] = {
    {"Enter RA Hours in J2000", 1},   {"Enter RA Minutes in J2000", 1},  {"Enter RA Seconds in J2000", 2},
    {"Enter DEC Degrees in J2000", 3}, {"Enter DEC Minutes in J2000", 1}, {"Enter DEC Seconds in J2000", 2},
};

}  // namespace

// ---------------------------------------------------------------------------
// Building

void Korvinex_Primary_UI_02::Build_Mount_Panel(wxWindow* parent, wxBoxSizer* sizer) {
    // This has to come first, because it supplies the window and device row used below. The mount
    // is index 0 here, in Finish_Device_Panel and in Set_Connection_Row.
    const Panel_Start start = Begin_Device_Panel(parent, 0);
    // The epoch row is placed in the device row's sizer, so its controls share the parent window
    // of the device choice.
    wxWindow* rows_parent = Mount_Panel.device_choice->GetParent();
    Mount_Epoch_Choice = Make_Choice(rows_parent, wxID_ANY, Font_8);
    Mount_Epoch_Choice->Append("J2000");
    Mount_Epoch_Choice->SetSelection(0);
    Mount_Epoch_Choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI_02::Swallow_Mouse_Wheel, this);
    Mount_Time_Button = Make_Button(rows_parent, Main_Id::Obs_Mount_Time, "Mount Date/Time", Font_8, 0);
    auto* epoch_row = new wxBoxSizer(wxHORIZONTAL);
    epoch_row->Add(Make_Static_Text(rows_parent, "Epoch:", Font_8), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    epoch_row->Add(Mount_Epoch_Choice, 1, wxEXPAND | wxRIGHT, 5);
    epoch_row->Add(Mount_Time_Button, 1, wxEXPAND);
    start.device_row->Add(epoch_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    // The page is stored before Finish_Device_Panel runs, since that call does not receive it as
    // an argument.
    Mount_Panel.device_page_sizer = Build_Mount_Controls(start.window);
    Finish_Device_Panel(start.window, 0, sizer);
}

// Makes three boxes one below the other: target, motion pad, and tracking with park. The controls
// go into members for the state methods and event handlers. The returned sizer is not yet attached
// to the parent; the caller takes it over.
wxBoxSizer* Korvinex_Primary_UI_02::Build_Mount_Controls(wxWindow* parent) {
    auto* page = new wxBoxSizer(wxVERTICAL);

    // Position and target.
    auto* target_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* target = Make_Default_Panel(parent, target_sizer);
    Mount_Ra_Text = Make_Static_Text(target, "No Data", Font_8);
    Mount_Dec_Text = Make_Static_Text(target, "No Data", Font_8);
    std::vector<yqStaticText*> position_labels = {Make_Static_Text(target, "Right Ascension:", Font_8),
                                                  Make_Static_Text(target, "Declination:", Font_8)};
    // Each row is a sizer of its own, so nothing but equal label sizes makes the values line up.
    Equalise_Label_Sizes(position_labels);
    target_sizer->Add(Labelled(position_labels[0], Mount_Ra_Text), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    target_sizer->Add(Labelled(position_labels[1], Mount_Dec_Text), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    auto* grid = new wxFlexGridSizer(2, 4, 3, 3);
    // Column 0 holds the labels and keeps its width; columns 1 to 3 share the rest equally.
    for (int column = 1; column < 4; ++column) grid->AddGrowableCol(column, 1);
    std::vector<yqStaticText*> goto_labels = {Make_Static_Text(target, "GOTO RA:", Font_8),
                                              Make_Static_Text(target, "GOTO DEC:", Font_8)};
    Equalise_Label_Sizes(goto_labels);
    for (int i = 0; i < 6; ++i) {
        // All six fields have the same id, so the id of an event does not tell which field it came
        // from.
        Goto_Fields[i] = Make_Text_Ctrl_Validated(target, Main_Id::Obs_Goto_Field,
                                                  Make_Text_Validator(Goto_Field_Kinds[i].filter), wxSize(40, Standard_Row_Height()),
                                                  wxSize(-1, Standard_Row_Height()), Font_8);
        Goto_Fields[i]->SetToolTip(Goto_Field_Kinds[i].tooltip);
    }
    for (int row = 0; row < 2; ++row) {
        grid->Add(goto_labels[static_cast<size_t>(row)], 0, wxALIGN_CENTER_VERTICAL);
        // Row 0 takes fields 0 to 2 and row 1 takes fields 3 to 5; row 1 with i = 2 gives index 5,
        // the DEC seconds.
        for (int i = 0; i < 3; ++i) grid->Add(Goto_Fields[row * 3 + i], 1, wxEXPAND);
    }
    Mount_Update_Button = Make_Button_Sized(target, Main_Id::Obs_Mount_Update, "Update", wxSize(-1, -1),
                                            wxSize(60, Standard_Row_Height()), Font_8, 0);
    Mount_Update_Button->SetToolTip("Get the RA/DEC values from the connected mount.\n\nThis is useful if the mount "
                                    "has been slewed outside of this application.");
    // The update button stands beside the grid instead of in it, so it stretches over the height
    // of both target rows.
    auto* grid_row = new wxBoxSizer(wxHORIZONTAL);
    grid_row->Add(grid, 1, wxEXPAND | wxRIGHT, 3);
    grid_row->Add(Mount_Update_Button, 0, wxEXPAND);
    target_sizer->Add(grid_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    Mount_Goto_Button = Make_Button(target, Main_Id::Obs_Mount_Goto, "GOTO", Font_8, 0);
    Mount_Objects_Button = Make_Button(target, Main_Id::Obs_Mount_Objects, "Object List", Font_8, 0);
    Mount_Precise_Goto_Button =
        Make_Button(target, Main_Id::Obs_Mount_Precise_Goto, "Precise GOTO (Astrometry)", Font_8, 0);
    Mount_Sync_Button = Make_Button(target, Main_Id::Obs_Mount_Sync, "Sync Mount", Font_8, 0);
    // Shares of each row's width. Equal shares would make every button as
    // wide as the longest label, "Precise GOTO (Astrometry)", and the panel
    // wider than the column.
    struct Button_Pair {
        wxButton* first;
        int first_share;
        wxButton* second;
        int second_share;
    };
    // In a row of 300 pixels the first pair gets about 150 each, and the second about 200 for the
    // precise GOTO and 100 for the sync button.
    for (const Button_Pair& pair : {Button_Pair{Mount_Goto_Button, 1, Mount_Objects_Button, 1},
                                    Button_Pair{Mount_Precise_Goto_Button, 2, Mount_Sync_Button, 1}}) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(pair.first, pair.first_share, wxEXPAND | wxRIGHT, 3);
        row->Add(pair.second, pair.second_share, wxEXPAND);
        target_sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    }

    auto* info_sizer = new wxBoxSizer(wxVERTICAL);
    // This box is a child of the target box, so it must be added to target_sizer and not to the
    // page.
    wxPanel* info = Make_Default_Panel(target, info_sizer);
    Mount_Object_Info = Make_Text_Ctrl(info, wxID_ANY, Font_8, false);
    Mount_Update_Every_Choice = Make_Choice(info, Main_Id::Obs_Mount_Update_Every, Font_8);
    Mount_Flip_Button = Make_Button(info, Main_Id::Obs_Mount_Flip, "Flip Mount", Font_8, 0);
    Mount_Flip_Button->SetToolTip("Performs a meridian flip of the mount.\n\nIMPORTANT: If the mount is not ready to "
                                  "flip, this function will not do anything. A flip can usually be performed a few "
                                  "minutes after the object transits the meridian.");
    std::vector<yqStaticText*> info_labels = {Make_Static_Text(info, "Object Info:", Font_8),
                                              Make_Static_Text(info, "Update Every:", Font_8)};
    Equalise_Label_Sizes(info_labels);
    info_sizer->Add(Labelled(info_labels[0], Mount_Object_Info), 0, wxEXPAND | wxALL, 3);
    // The row is kept in a variable because the flip button joins it as a third item, with the
    // same share of the width as the choice.
    auto* every_row = Labelled(info_labels[1], Mount_Update_Every_Choice);
    every_row->Add(Mount_Flip_Button, 1, wxLEFT | wxEXPAND, 3);
    info_sizer->Add(every_row, 0, wxEXPAND | wxALL, 3);
    target_sizer->Add(info, 0, wxEXPAND | wxALL, 5);

    Mount_Busy_Indicator = new wxActivityIndicator(target, wxID_ANY);
    // Hidden from the start, as it belongs to a running slew; On_Mount_Event switches it at the
    // slew's start and end.
    Mount_Busy_Indicator->Hide();
    target_sizer->Add(Mount_Busy_Indicator, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 5);

    // The motion pad.
    auto* pad_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* pad = Make_Default_Panel(parent, pad_sizer);
    // Labels and ids are matched by index: north, south, east, west, stop. Other methods count on
    // this order, with 0 to 3 as the directions and 4 as STOP. The labels are UTF-8 bytes, hence
    // FromUTF8 below.
    const char* pad_labels[5] = {" \xE2\x96\xB2", "\xE2\x96\xBC", " \xE2\x96\xB6", " \xE2\x97\x80", "STOP"};
    const int pad_ids[5] = {Main_Id::Obs_Mount_North, Main_Id::Obs_Mount_South, Main_Id::Obs_Mount_East,
                            Main_Id::Obs_Mount_West, Main_Id::Obs_Mount_Stop};
    for (int i = 0; i < 5; ++i)
        Mount_Motion_Buttons[i] = Make_Button_Sized(pad, pad_ids[i], wxString::FromUTF8(pad_labels[i]),
                                                    wxSize(-1, 36), wxSize(-1, 36), Font_8, 0);
    // The middle row runs 3, 4, 2, which puts west on the left, STOP in the centre and east on the
    // right.
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(Mount_Motion_Buttons[3], 1, wxEXPAND | wxRIGHT, 3);
    middle->Add(Mount_Motion_Buttons[4], 1, wxEXPAND | wxRIGHT, 3);
    middle->Add(Mount_Motion_Buttons[2], 1, wxEXPAND);
    pad_sizer->Add(Mount_Motion_Buttons[0], 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 5);
    pad_sizer->Add(middle, 0, wxEXPAND | wxALL, 5);
    pad_sizer->Add(Mount_Motion_Buttons[1], 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 5);

    // Tracking and park.
    auto* state_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* state = Make_Default_Panel(parent, state_sizer);
    Mount_Tracking_Field = Make_Text_Ctrl(state, wxID_ANY, Font_8, false);
    // Starts with the id that turns tracking on. The first tracking report from the mount sets id
    // and label to fit the real state.
    Mount_Track_On_Button = Make_Button(state, Main_Id::Obs_Mount_Track_On, "Activate Tracking", Font_8, 0);
    auto* tracking_row = new wxBoxSizer(wxHORIZONTAL);
    tracking_row->Add(Mount_Tracking_Field, 1, wxEXPAND | wxRIGHT, 3);
    tracking_row->Add(Mount_Track_On_Button, 1, wxEXPAND);
    state_sizer->Add(tracking_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    Mount_Pier_Field = Make_Text_Ctrl(state, wxID_ANY, Font_8, false);
    state_sizer->Add(Labelled(Make_Static_Text(state, "Position:", Font_8), Mount_Pier_Field), 0,
                     wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    // These three choices are created empty; On_Mount_Option_Lists fills them once the mount has
    // reported its lists.
    Mount_Track_Mode_Choice = Make_Choice(state, Main_Id::Obs_Mount_Track_Mode, Font_8);
    Mount_Slew_Rate_Choice = Make_Choice(state, Main_Id::Obs_Mount_Slew_Rate, Font_8);
    Mount_Park_Option_Choice = Make_Choice(state, Main_Id::Obs_Mount_Park_Option, Font_8);
    std::vector<yqStaticText*> option_labels = {Make_Static_Text(state, "Track Rate:", Font_8),
                                                Make_Static_Text(state, "Slew Rate:", Font_8),
                                                Make_Static_Text(state, "Park mode:", Font_8)};
    Equalise_Label_Sizes(option_labels);
    // The order must match option_labels, since the loop pairs them by index.
    wxChoice* option_choices[3] = {Mount_Track_Mode_Choice, Mount_Slew_Rate_Choice, Mount_Park_Option_Choice};
    for (size_t i = 0; i < 3; ++i) {
        // A selection in these choices is a command to the mount, so a wheel turn meant to scroll
        // the panel must not change one.
        option_choices[i]->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI_02::Swallow_Mouse_Wheel, this);
        state_sizer->Add(Labelled(option_labels[i], option_choices[i]), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    }
    Mount_Park_Button = Make_Button(state, Main_Id::Obs_Mount_Park, "Park Mount", Font_8, 0);
    Mount_Park_Field = Make_Text_Ctrl(state, wxID_ANY, Font_8, false);
    auto* park_row = new wxBoxSizer(wxHORIZONTAL);
    park_row->Add(Mount_Park_Button, 1, wxEXPAND | wxRIGHT, 3);
    park_row->Add(Mount_Park_Field, 1, wxEXPAND);
    state_sizer->Add(park_row, 0, wxEXPAND | wxALL, 5);

    page->Add(target, 0, wxEXPAND | wxBOTTOM, 3);
    page->Add(pad, 0, wxEXPAND | wxBOTTOM, 3);
    page->Add(state, 0, wxEXPAND);
    // The notice is part of the page, but it is also kept in Mount_Panel so that it can be reached
    // apart from the controls.
    Mount_Panel.notice_sizer = Build_No_Controls_Sizer(parent);
    page->Add(Mount_Panel.notice_sizer, 0, wxEXPAND | wxALL, 5);
    return page;
}

// ---------------------------------------------------------------------------
// Panel states

void Korvinex_Primary_UI_02::Set_Mount_Connected(bool connected, bool slew_only) {
    // A state change may arrive before the panel is built; there is nothing to update then.
    if (Mount_Panel.led == nullptr || Mount_Goto_Button == nullptr) return;
    std::vector<wxWindow*> slew_held = {Mount_Update_Button, Mount_Goto_Button, Mount_Objects_Button,
                                        Mount_Precise_Goto_Button};
    // Only the four directions are held back during a slew. Index 4, STOP, is left out so that it
    // keeps working while the mount moves.
    for (int i = 0; i < 4; ++i) slew_held.push_back(Mount_Motion_Buttons[i]);
    for (wxTextCtrl* field : Goto_Fields) slew_held.push_back(field);
    // In this mode connected means that the slew is over, not that a link exists. Readouts,
    // transit timer and connection row are left untouched by the early return.
    if (slew_only) {
        for (wxWindow* control : slew_held) control->Enable(connected);
        // A parked mount keeps them held back when its slew home ends.
        if (connected && Mount_Parked) Set_Mount_Park_State(false);
        return;
    }
    if (connected) {
        Set_Transit_Timer(true);
    } else {
        // Without a connection the old values would look like current ones, so the readouts go
        // back to the text they were built with.
        for (yqStaticText* readout : {Mount_Ra_Text, Mount_Dec_Text}) readout->Set_Label("No Data");
        for (wxTextCtrl* field : {Mount_Tracking_Field, Mount_Pier_Field, Mount_Park_Field})
            field->ChangeValue("No Data");
        Set_Transit_Timer(false);
    }
    // A real change of connection covers the slew group and all the remaining controls, STOP and
    // the sync button among them.
    std::vector<wxWindow*> controls = slew_held;
    for (wxWindow* control : std::initializer_list<wxWindow*>{
             Mount_Park_Field, Mount_Pier_Field, Mount_Tracking_Field, Mount_Object_Info, Mount_Motion_Buttons[4],
             Mount_Sync_Button, Mount_Park_Button, Mount_Time_Button, Mount_Track_On_Button, Mount_Flip_Button,
             Mount_Track_Mode_Choice, Mount_Slew_Rate_Choice, Mount_Park_Option_Choice, Mount_Epoch_Choice,
             Mount_Update_Every_Choice})
        controls.push_back(control);
    for (wxWindow* control : controls) control->Enable(connected);
    Set_Connection_Row(0, connected);
    // The device page shows all its items; the indicator only during a slew.
    if (!Mount_Slewing) Mount_Busy_Indicator->Hide();
    if (connected) {
        // This must follow the loop above, which has just enabled everything; a mount that is
        // known to be parked gets its restrictions back here.
        if (Mount_Parked) Set_Mount_Park_State(false);
        Update_Transit_Display();
    }
}

// Applies a park state to the button, field, flags and held controls. The park button itself is
// neither enabled nor disabled here, so unparking stays possible and callers decide when a new
// request is allowed.
void Korvinex_Primary_UI_02::Set_Mount_Park_State(bool unparked) {
    if (Mount_Park_Button == nullptr) return;
    Mount_Park_Button->SetLabel(unparked ? "Park Mount" : "Unpark Mount");
    // On_Mount_Park tells parking from unparking by this id, so it has to change together with the
    // label.
    Mount_Park_Button->SetId(unparked ? Main_Id::Obs_Mount_Park : Main_Id::Obs_Mount_Unpark);
    Mount_Park_Field->ChangeValue(unparked ? "Mount: Unparked" : "Mount: Parked");
    Mount_Parked = !unparked;
    // A known park state ends the pending request. Left set, the next ordinary slew would be
    // logged as one to the home position.
    Park_In_Progress = false;
    std::vector<wxWindow*> held = {Mount_Goto_Button, Mount_Objects_Button, Mount_Track_On_Button};
    // Here all five motion buttons are held, STOP included, unlike during a slew.
    for (wxWindow* button : Mount_Motion_Buttons) held.push_back(button);
    held.push_back(Mount_Precise_Goto_Button);
    held.push_back(Mount_Sync_Button);
    for (int i : {3, 4, 5, 0, 1, 2}) held.push_back(Goto_Fields[i]);
    for (wxWindow* choice : {Mount_Slew_Rate_Choice, Mount_Track_Mode_Choice, Mount_Park_Option_Choice})
        held.push_back(choice);
    for (wxWindow* control : held) control->Enable(unparked);
}

// ---------------------------------------------------------------------------
// Handlers

void Korvinex_Primary_UI_02::On_Mount_Motion(wxCommandEvent& event) {
    if (INDI_Mount == nullptr) return;
    const int id = event.GetId();
    if (id == Main_Id::Obs_Mount_Stop) {
        try {
            // A failed stop is also shown in a message box, while a failed move is only logged:
            // the mount may still be moving and the user has to know at once.
            INDI_Mount->Stop();
        } catch (const std::exception& e) {
            Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
            wxMessageBox("Unable to stop the mount movement:\n\n" + What(e), "Error", wxOK | wxICON_ERROR, this);
        }
        return;
    }
    try {
        // The direction is the distance of the button's id from the north id, so north gives 0.
        // The order of the direction ids in main_ids.h is therefore tied to the numbers Move
        // expects.
        INDI_Mount->Move(id - Main_Id::Obs_Mount_North);
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
    }
}

void Korvinex_Primary_UI_02::On_Mount_Tracking(wxCommandEvent& event) {
    if (INDI_Mount == nullptr) return;
    // The id was set by the last tracking report. It is not changed here, so a request that fails
    // leaves the button offering the same action.
    const bool on = event.GetId() == Main_Id::Obs_Mount_Track_On;
    try {
        INDI_Mount->Set_Tracking(on);
        // Logged after the request, so a call that throws leaves only its error in the log.
        Tagged_Log(Log_Source_Mount, on ? "Attempting to activate tracking" : "Attempting to deactivate tracking",
                   true);
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
    }
}

void Korvinex_Primary_UI_02::On_Mount_Park(wxCommandEvent& event) {
    if (INDI_Mount == nullptr || Mount_Park_Button == nullptr) return;
    // Any id other than the park id counts as unpark; Set_Mount_Park_State gives the button one of
    // the two.
    const bool park = event.GetId() == Main_Id::Obs_Mount_Park;
    Tagged_Log(Log_Source_Mount,
               park ? "Attempting to park the mount, please wait..." : "Attempting to unpark the mount, please wait...",
               true);
    try {
        // Parking sends the park request alone: the park options are the
        // mount's one-shot actions (set the park position here, purge the
        // park data), never a part of parking.
        if (park)
            INDI_Mount->Park();
        else
            INDI_Mount->Set_Park(false, 0);
        // Field, button and flag change only after the request went out. If it throws, the button
        // stays enabled and the user can try again.
        Mount_Park_Field->ChangeValue(park ? "Parking..." : "Unparking...");
        // Stays disabled until the mount answers, which keeps a second request from being sent
        // meanwhile; the park report in On_Mount_Event enables it again.
        Mount_Park_Button->Disable();
        // True for parking only. The next slew start is then logged as a move to the home
        // position; unparking clears the flag.
        Park_In_Progress = park;
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
    }
}

void Korvinex_Primary_UI_02::On_Mount_Options(wxCommandEvent& event) {
    if (INDI_Mount == nullptr || Mount_Track_Mode_Choice == nullptr) return;
    try {
        switch (event.GetId()) {
            case Main_Id::Obs_Mount_Track_Mode:
                // The mount gets the index and the label is only logged, so the entries must stay
                // in the order in which Get_Tracking_Modes delivered them.
                INDI_Mount->Set_Tracking_Mode(Mount_Track_Mode_Choice->GetSelection());
                Tagged_Log(Log_Source_Mount,
                           "Attempting to change the mount's tracking mode to: " +
                               Mount_Track_Mode_Choice->GetStringSelection(),
                           true);
                break;
            case Main_Id::Obs_Mount_Slew_Rate:
                // This is only a request. The rate the mount really uses comes back as a report,
                // which sets the selection without causing another event.
                INDI_Mount->Set_Slew_Rate(Mount_Slew_Rate_Choice->GetSelection());
                Tagged_Log(Log_Source_Mount,
                           "Attempting to change the mount's slew rate to: " +
                               Mount_Slew_Rate_Choice->GetStringSelection(),
                           true);
                break;
            case Main_Id::Obs_Mount_Park_Option:
                // The option is the mount's action of its own, sent as it is
                // chosen; "Park Mount" never sends it.
                INDI_Mount->Set_Park_Option(Mount_Park_Option_Choice->GetSelection());
                Tagged_Log(Log_Source_Mount,
                           "Setting the mount's parking option: " + Mount_Park_Option_Choice->GetStringSelection(),
                           true);
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Mount, "ERROR: " + What(e), true);
    }
}
