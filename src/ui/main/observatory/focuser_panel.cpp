// The focuser panel "Controls: Focuser": the focuser's maximum, position and
// temperature, absolute moves ("Set Focus:", presets, "Park Focuser"),
// "STOP", backlash compensation, and the named focus presets and focus
// limits kept in the settings database. Every move is an absolute position;
// the focuser's answers arrive as its client's notifications.

#include <climits>
#include <exception>
#include <memory>
#include <string>
#include <wx/msgdlg.h>

#include "core/control_factory.h"
#include "indi/indi_focuser.h"
#include "profiles/kvx_database.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/primary_ui_02.h"
#include "ui/mount/focus_presets_dialog.h"
#include "ui/mount/focuser_limits_wizard.h"

namespace {

// Text, What and Narrow convert through UTF-8 in both directions. A plain conversion would use the
// current locale and could garble a preset name with letters outside ASCII.
wxString Text(const std::string& text) { return wxString::FromUTF8(text); }
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }
std::string Narrow(const wxString& text) { return std::string(text.utf8_str()); }
wxString Number(int value) { return wxString::Format("%d", value); }

// The leading decimal digits of a text as a number, 0 without any; a number
// too large for an int stops at the largest one.
int Leading_Number(const wxString& text) {
    // The sum is a long long checked after each digit, so it stays below ten times INT_MAX plus
    // ten and can't overflow. "120 steps" gives 120, "3000000000" gives INT_MAX, and "-5" gives 0
    // because the minus sign ends the loop at once.
    long long value = 0;
    for (wxUniChar c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

// A label and the control beside it.
wxBoxSizer* Labelled(yqStaticText* label, wxWindow* control) {
    // The control takes the rest of the row (proportion 1) while the label keeps its width. The
    // caller must add the returned row to a sizer, which then owns it.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row->Add(control, 1, wxEXPAND);
    return row;
}

// An empty result means that nothing is selected. The preset and limit handlers still pass it to
// the database as a name and take an answer of -1 as "not stored".
std::string Selected_Text(const wxChoice* choice) {
    return choice->GetSelection() == wxNOT_FOUND ? std::string() : Narrow(choice->GetStringSelection());
}

// Fills a choice with the stored names and selects the active one when the
// list holds it.
void Fill_Names(wxChoice* choice, const std::vector<std::string>& names, const std::string& active) {
    // Neither Clear nor SetSelection sends a choice event, so refilling a list doesn't run the
    // handlers that store a new active name.
    choice->Clear();
    for (const std::string& name : names) choice->Append(Text(name));
    int index = wxNOT_FOUND;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == active) index = static_cast<int>(i);
    // If the active name isn't in the list, index is still wxNOT_FOUND and the choice ends up
    // without a selection. Should a name occur twice, the later entry is selected.
    choice->SetSelection(index);
    choice->Enable();
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

void Korvinex_Primary_UI_02::Build_Focuser_Panel(wxWindow* parent, wxBoxSizer* sizer) {
    // The 3 is this panel's number; Set_Connection_Row and Show_Busy_Indicator get the same one,
    // so these places must change together. The controls are built between the two calls because
    // they need the window that Begin_Device_Panel returns.
    const Panel_Start start = Begin_Device_Panel(parent, 3);
    Focuser_Panel.device_page_sizer = Build_Focuser_Controls(start.window);
    Finish_Device_Panel(start.window, 3, sizer);
}

// Builds three blocks, each on a panel of its own, and returns the page's sizer for the caller to
// attach. A control must be a child of the panel whose sizer holds it, so moving one to another
// block means changing its parent too.
wxBoxSizer* Korvinex_Primary_UI_02::Build_Focuser_Controls(wxWindow* parent) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    Focuser_Panel.notice_sizer = Build_No_Controls_Sizer(parent);
    page->Add(Focuser_Panel.notice_sizer, 0, wxEXPAND | wxALL, 5);

    // Status and movement.
    auto* status_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* status = Make_Default_Panel(parent, status_sizer);
    Focuser_Max_Text = Make_Static_Text(status, "No Data", Font_8);
    Focuser_Position_Text = Make_Static_Text(status, "No Data", Font_8);
    Focuser_Temperature_Text = Make_Static_Text(status, "No Data", Font_8);
    // No range is given here. On_Focuser_Event sets it from the first position report and
    // On_Focuser_Limits from a chosen limit, both starting at 0.
    Focuser_Set_Spin = Make_Spin_Ctrl(status, Main_Id::Obs_Focuser_Set_Focus, Font_8);
    // The order counts: labels[0] to labels[3] are paired by index with the three readouts and the
    // spin control below.
    std::vector<yqStaticText*> labels = {
        Make_Static_Text(status, "Maximum Steps:", Font_8), Make_Static_Text(status, "Current Position:", Font_8),
        Make_Static_Text(status, "Temperature:", Font_8), Make_Static_Text(status, "Set Focus:", Font_8)};
    Equalise_Label_Sizes(labels);
    status_sizer->Add(Labelled(labels[0], Focuser_Max_Text), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    status_sizer->Add(Labelled(labels[1], Focuser_Position_Text), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    status_sizer->Add(Labelled(labels[2], Focuser_Temperature_Text), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    status_sizer->Add(Labelled(labels[3], Focuser_Set_Spin), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    Focuser_Busy_Indicator = new wxActivityIndicator(status, wxID_ANY);
    Focuser_Busy_Indicator->Hide();
    status_sizer->Add(Focuser_Busy_Indicator, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 5);
    auto* move_row = new wxBoxSizer(wxHORIZONTAL);
    Focuser_Stop_Button = Make_Button(status, Main_Id::Obs_Focuser_Stop, "STOP", Font_8, 0);
    Focuser_Park_Button = Make_Button(status, Main_Id::Obs_Focuser_Park, "Park Focuser", Font_8, 0);
    Focuser_Park_Button->SetToolTip("Return the focuser to the maximum inward position.");
    move_row->Add(Focuser_Stop_Button, 1, wxEXPAND | wxRIGHT, 3);
    move_row->Add(Focuser_Park_Button, 1, wxEXPAND);
    status_sizer->Add(move_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    auto* backlash_row = new wxBoxSizer(wxHORIZONTAL);
    Focuser_Backlash_Check = Make_Check_Box(status, Main_Id::Obs_Focuser_Backlash, "Focuser Backlash", Font_8);
    // wxTE_PROCESS_ENTER makes the field send an event on Enter. Without it On_Text_Enter would
    // not learn of a new step count, as typing alone sends nothing to the focuser.
    Focuser_Backlash_Field = Make_Text_Ctrl_Enter(status, Main_Id::Obs_Focuser_Backlash_Steps, Make_Text_Validator(1),
                                                  Font_8, wxTE_PROCESS_ENTER);
    backlash_row->Add(Focuser_Backlash_Check, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    backlash_row->Add(Focuser_Backlash_Field, 1, wxEXPAND | wxRIGHT, 5);
    backlash_row->Add(Make_Static_Text(status, "Steps", Font_8), 0, wxALIGN_CENTER_VERTICAL);
    status_sizer->Add(backlash_row, 0, wxEXPAND | wxALL, 5);

    // Presets.
    auto* preset_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* presets = Make_Default_Panel(parent, preset_sizer);
    Focus_Preset_Choice = Make_Choice(presets, Main_Id::Obs_Focuser_Preset_Choice, Font_8);
    Focus_Preset_Value = Make_Text_Ctrl(presets, wxID_ANY, Font_8, false);
    std::vector<yqStaticText*> preset_labels = {Make_Static_Text(presets, "Preset Name:", Font_8),
                                                Make_Static_Text(presets, "Preset Value:", Font_8)};
    Equalise_Label_Sizes(preset_labels);
    // The preset buttons and the preset list share one handler, On_Focus_Presets, which tells them
    // apart by id. A new button needs its own id and a case there.
    Focus_Goto_Button = Make_Button(presets, Main_Id::Obs_Focuser_Goto_Preset, "Goto Preset", Font_8, 0);
    Focus_Add_Button = Make_Button(presets, Main_Id::Obs_Focuser_Add_Preset, "ADD", Font_8, 0);
    Focus_Add_Button->SetToolTip("Add the current focus position as a preset value.");
    Focus_Update_Button = Make_Button(presets, Main_Id::Obs_Focuser_Update_Preset, "UPDATE", Font_8, 0);
    Focus_Update_Button->SetToolTip("Update the currently selected preset focus value with the current focus position.");
    Focus_Delete_Button = Make_Button(presets, Main_Id::Obs_Focuser_Delete_Preset, "DELETE", Font_8, 0);
    Focus_Delete_Button->SetToolTip("Delete the currently selected preset focus value.");
    auto* preset_buttons = new wxBoxSizer(wxHORIZONTAL);
    preset_buttons->Add(Focus_Add_Button, 1, wxEXPAND | wxRIGHT, 3);
    preset_buttons->Add(Focus_Update_Button, 1, wxEXPAND | wxRIGHT, 3);
    preset_buttons->Add(Focus_Delete_Button, 1, wxEXPAND);
    preset_sizer->Add(Labelled(preset_labels[0], Focus_Preset_Choice), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    preset_sizer->Add(Labelled(preset_labels[1], Focus_Preset_Value), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    preset_sizer->Add(Focus_Goto_Button, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    preset_sizer->Add(preset_buttons, 0, wxEXPAND | wxALL, 5);

    // Limits.
    auto* limit_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* limits = Make_Default_Panel(parent, limit_sizer);
    Focus_Limits_Button = Make_Button(limits, Main_Id::Obs_Focuser_Set_Limits, "Set Focuser Limits", Font_8, 0);
    Focus_Limit_Choice = Make_Choice(limits, Main_Id::Obs_Focuser_Limit_Choice, Font_8);
    Focus_Limit_Delete_Button = Make_Button(limits, Main_Id::Obs_Focuser_Delete_Limit, "Delete", Font_8, 0);
    auto* limit_row = Labelled(Make_Static_Text(limits, "Profile:", Font_8), Focus_Limit_Choice);
    limit_row->Add(Focus_Limit_Delete_Button, 0, wxLEFT, 3);
    limit_sizer->Add(Focus_Limits_Button, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    limit_sizer->Add(limit_row, 0, wxEXPAND | wxALL, 5);

    // Turning the mouse wheel over a list never changes it.
    for (wxChoice* choice : {Focus_Preset_Choice, Focus_Limit_Choice})
        choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI_02::Swallow_Mouse_Wheel, this);

    page->Add(status, 0, wxEXPAND | wxBOTTOM, 3);
    page->Add(presets, 0, wxEXPAND | wxBOTTOM, 3);
    page->Add(limits, 0, wxEXPAND);
    return page;
}

// Switches the whole panel between its connected and unconnected state. A null led is taken as the
// sign that the panel isn't built yet, in which case the control pointers below must not be used.
void Korvinex_Primary_UI_02::Set_Focuser_Connected(bool connected) {
    if (Focuser_Panel.led == nullptr) return;
    if (!connected) {
        for (yqStaticText* readout : {Focuser_Max_Text, Focuser_Position_Text, Focuser_Temperature_Text})
            readout->Set_Label("No Data");
        // A move that was under way when the device went is over for the
        // panel, and so is a maximum still waiting for it.
        Focuser_Moving = false;
        // Without this, a retry begun by Apply_Focus_Maximum would go on and could hand the old
        // device's maximum to another focuser connected within the ten seconds.
        Focus_Maximum_Timer.Stop();
        Pending_Focus_Maximum = -1;
        Focuser_Busy_Indicator->Stop();
        Focuser_Busy_Indicator->Hide();
    }
    // The controls are switched alike here, including buttons that need a selected entry.
    // Load_Focus_Presets and Load_Focus_Limits set those buttons by the selection, so their result
    // holds only if they run after this call.
    for (wxWindow* control : std::initializer_list<wxWindow*>{
             Focuser_Stop_Button, Focuser_Park_Button, Focus_Add_Button, Focus_Delete_Button, Focus_Update_Button,
             Focus_Goto_Button, Focus_Limits_Button, Focus_Limit_Delete_Button, Focus_Preset_Value,
             Focuser_Backlash_Field, Focus_Preset_Choice, Focus_Limit_Choice, Focuser_Set_Spin, Focuser_Backlash_Check})
        control->Enable(connected);
    Set_Connection_Row(3, connected);
    // The device page shows all its items; the indicator only during an
    // announced move.
    if (!(Focuser_Moving && Focuser_Move_Requested)) Focuser_Busy_Indicator->Hide();
}

// ---------------------------------------------------------------------------
// Presets and limits

void Korvinex_Primary_UI_02::Show_Preset_Value(Kvx_Database& database) {
    // -1 stands for "not stored" here and in the other lookups of this file, so it can't serve as
    // a real preset value. The name comes from the list, which must be filled and selected before
    // this call.
    int value = -1;
    database.Get_Focus_Profile_Value(Selected_Text(Focus_Preset_Choice), value);
    if (value == -1) {
        Focus_Preset_Value->Clear();
        Tagged_Log(Log_Source_Focuser, "No focus preset data available", true);
    } else {
        Focus_Preset_Value->ChangeValue(Number(value));
    }
}

// Refills the preset list from the database, selects the active preset and shows its value; it is
// also the refresh after a preset is added or deleted. Database errors end in the log and don't
// reach the caller.
void Korvinex_Primary_UI_02::Load_Focus_Presets() {
    if (Focus_Preset_Choice == nullptr) return;
    try {
        Kvx_Database database(Kvx_Database::Focus_Database);
        // Emptied before the queries, so if one of them throws, the panel shows no names rather
        // than outdated ones.
        Focus_Preset_Choice->Clear();
        std::vector<std::string> names;
        std::vector<int> values;
        std::string active;
        database.Get_Focus_Profiles(names, values);
        database.Get_Active_Focus_Profile(active);
        Fill_Names(Focus_Preset_Choice, names, active);
        const bool chosen = Focus_Preset_Choice->GetSelection() != wxNOT_FOUND;
        // Delete, update and goto act on the selected preset and are off without one. "ADD" works
        // from the focuser's position and needs no selection.
        for (wxButton* button : {Focus_Delete_Button, Focus_Update_Button, Focus_Goto_Button}) button->Enable(chosen);
        Show_Preset_Value(database);
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Focuser, "Error: " + What(e), true);
    }
}

// Refills the limit list and also sends the active limit to the focuser, so a call has an effect
// beyond the panel. The queries run before Fill_Names clears the list; a failed query leaves the
// old names in place.
void Korvinex_Primary_UI_02::Load_Focus_Limits() {
    if (Focus_Limit_Choice == nullptr) return;
    try {
        Kvx_Database database(Kvx_Database::Focus_Database);
        std::vector<std::string> names;
        std::vector<int> values;
        std::string active;
        int maximum = -1;
        database.Get_Focus_Limits(names, values);
        database.Get_Active_Focus_Limit(active);
        database.Get_Focus_Limit_Value(active, maximum);
        Fill_Names(Focus_Limit_Choice, names, active);
        // Apply_Focus_Maximum uses INDI_Focuser unchecked, so the null test belongs here. With -1,
        // no stored limit, the focuser's own maximum is left alone.
        if (maximum != -1 && INDI_Focuser != nullptr) Apply_Focus_Maximum(maximum);
        Focus_Limit_Delete_Button->Enable(!names.empty() && Focus_Limit_Choice->GetSelection() != wxNOT_FOUND);
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Focuser, "Error: " + What(e), true);
    }
}

// Sends a maximum at once, or keeps it and retries on a timer if the focuser hasn't defined one
// yet. A retry pending from an earlier call is dropped first, so the newest value wins.
// INDI_Focuser must not be null, and the caller must catch: a real refusal leaves this method as
// an exception.
void Korvinex_Primary_UI_02::Apply_Focus_Maximum(int maximum) {
    Focus_Maximum_Timer.Stop();
    Pending_Focus_Maximum = -1;
    try {
        INDI_Focuser->Set_Max_Position(maximum);
        return;
    } catch (const std::exception&) {
        // A focuser that has a maximum refused it: that is the failure.
        bool defined = true;
        // Get_Max_Position is a probe and its result isn't used. If it throws too, the focuser has
        // no maximum yet and the call above simply came too early.
        try {
            INDI_Focuser->Get_Max_Position(false);
        } catch (const std::exception&) {
            defined = false;
        }
        // The inner handler has ended, so this bare throw passes on the exception of
        // Set_Max_Position, not that of the probe. It must stay inside the outer catch block;
        // outside one there would be nothing to rethrow and the program would terminate.
        if (defined) throw;
    }
    // Tried again every quarter second for ten seconds; a focuser that
    // never defines a maximum then gets the failure logged.
    Pending_Focus_Maximum = maximum;
    Focus_Maximum_Tries = 0;
    // The timer's owner marks that the handler is bound already. Bind adds a handler at each call,
    // so without this test a second pending maximum would be tried twice per tick. SetOwner comes
    // first because it gives the timer the id that GetId passes to Bind.
    if (Focus_Maximum_Timer.GetOwner() != this) {
        Focus_Maximum_Timer.SetOwner(this);
        Bind(
            wxEVT_TIMER,
            [this](wxTimerEvent&) {
                // The focuser can go away between two ticks, so the member is tested at each one.
                if (INDI_Focuser == nullptr || Pending_Focus_Maximum == -1) {
                    Focus_Maximum_Timer.Stop();
                    Pending_Focus_Maximum = -1;
                    return;
                }
                try {
                    INDI_Focuser->Set_Max_Position(Pending_Focus_Maximum);
                    Focus_Maximum_Timer.Stop();
                    Pending_Focus_Maximum = -1;
                } catch (const std::exception& e) {
                    // Failures 1 to 39 pass silently and the 40th is logged: 40 ticks of 250 ms
                    // make the ten seconds.
                    if (++Focus_Maximum_Tries < 40) return;
                    Focus_Maximum_Timer.Stop();
                    Pending_Focus_Maximum = -1;
                    Tagged_Log(Log_Source_Focuser, "Error: " + What(e), true);
                }
            },
            Focus_Maximum_Timer.GetId());
    }
    Focus_Maximum_Timer.Start(250);
}

// Handles the preset buttons and a new choice in the preset list. The focuser's position is read
// first, since "ADD" and "UPDATE" store it; if it can't be read, nothing else is done, not even a
// goto.
void Korvinex_Primary_UI_02::On_Focus_Presets(wxCommandEvent& event) {
    if (INDI_Focuser == nullptr || Focus_Preset_Choice == nullptr) return;
    int position = 0;
    try {
        position = INDI_Focuser->Get_Position();
    } catch (const std::exception& e) {
        wxMessageBox("Unable to get the current focus position. The exact error is detailed below:\n\n" + What(e),
                     "Focuser Problem", wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Taken before the cases run, because Load_Focus_Presets rebuilds the list and changes the
    // selection, while the delete case still logs the name afterwards.
    const std::string name = Selected_Text(Focus_Preset_Choice);

    // Goto stands apart from the switch so that its errors are shown as a focuser problem; errors
    // in the switch are reported as database errors.
    if (event.GetId() == Main_Id::Obs_Focuser_Goto_Preset) {
        try {
            Kvx_Database database(Kvx_Database::Focus_Database);
            int value = -1;
            database.Get_Focus_Profile_Value(name, value);
            // A preset that is not stored has no position to go to.
            if (value == -1) {
                Tagged_Log(Log_Source_Focuser, "No focus preset data available", true);
                return;
            }
            // If Set_Position throws, the flag and the spin control keep their old state. Once the
            // flag is set, On_Focuser_Event logs the start and end of the move and reads the
            // target from the spin control, which is why that is set here too.
            INDI_Focuser->Set_Position(value);
            Focuser_Move_Requested = true;
            Focuser_Set_Spin->SetValue(value);
            Tagged_Log(Log_Source_Focuser, "Refocusing with profile: " + Text(name) + ", value: " + Number(value),
                       true);
        } catch (const std::exception& e) {
            wxMessageBox("Focuser problem, see below:\n\n" + What(e), "Focuser Problem", wxOK | wxICON_INFORMATION,
                         this);
        }
        return;
    }

    try {
        switch (event.GetId()) {
            case Main_Id::Obs_Focuser_Add_Preset: {
                auto* dialog = new UI_FocusProfiles(position);
                if (dialog->ShowModal() != 0) break;
                Load_Focus_Presets();
                Tagged_Log(Log_Source_Focuser, "Added focus preset with value: " + Number(position), true);
                break;
            }
            case Main_Id::Obs_Focuser_Delete_Preset: {
                Kvx_Database database(Kvx_Database::Focus_Database);
                int value = -1;
                database.Get_Focus_Profile_Value(name, value);
                if (wxMessageBox("Delete the the profile detailed below?\n\n'" + Text(name) +
                                     "' with focus value=" + Number(value),
                                 "Delete Profile?", wxYES_NO | wxICON_QUESTION, this) != wxYES)
                    break;
                database.Delete_Focus_Profile(name);
                // The deleted name must not stay active. As long as no preset is called "NONE",
                // the reload below then selects nothing and switches off the buttons that need a
                // selection.
                database.Set_Active_Focus_Profile("NONE");
                Load_Focus_Presets();
                Focus_Preset_Value->Clear();
                Tagged_Log(Log_Source_Focuser, "Deleted focus preset: " + Text(name), true);
                break;
            }
            case Main_Id::Obs_Focuser_Update_Preset: {
                if (wxMessageBox("Update the the profile detailed below?\n\n'" + Text(name) +
                                     "' with focus value=" + Number(position),
                                 "Update Profile?", wxYES_NO | wxICON_QUESTION, this) != wxYES)
                    break;
                Kvx_Database database(Kvx_Database::Focus_Database);
                // Stores the position read at the start of the method, the same number the
                // question showed, even if the focuser has moved while the box was open.
                database.Update_Focus_Profile(name, position);
                Show_Preset_Value(database);
                Tagged_Log(Log_Source_Focuser,
                           "Updated focus preset: " + Text(name) + " with value: " + Number(position), true);
                break;
            }
            case Main_Id::Obs_Focuser_Preset_Choice: {
                Kvx_Database database(Kvx_Database::Focus_Database);
                // Stored at once, so that the next Load_Focus_Presets selects this preset again.
                // The focuser doesn't move until "Goto Preset" is pressed.
                database.Set_Active_Focus_Profile(name);
                Show_Preset_Value(database);
                int value = -1;
                database.Get_Focus_Profile_Value(name, value);
                Tagged_Log(Log_Source_Focuser,
                           "Selected focus preset: " + Text(name) + " with value: " + Number(value), true);
                const bool chosen = Focus_Preset_Choice->GetSelection() != wxNOT_FOUND;
                for (wxButton* button : {Focus_Delete_Button, Focus_Update_Button, Focus_Goto_Button})
                    button->Enable(chosen);
                break;
            }
            default: break;
        }
    } catch (const std::exception& e) {
        wxMessageBox("An error occurred while attempting to access the database. The exact error is detailed "
                     "below:\n\n" +
                         What(e),
                     "Database Error", wxOK | wxICON_ERROR, this);
    }
}

void Korvinex_Primary_UI_02::On_Focuser_Limits(wxCommandEvent& event) {
    if (INDI_Focuser == nullptr || Focus_Limit_Choice == nullptr) return;
    try {
        const std::string name = Selected_Text(Focus_Limit_Choice);
        switch (event.GetId()) {
            case Main_Id::Obs_Focuser_Set_Limits: {
                // Declared before the guard below, so on an exception the guard is destroyed first
                // and sets Focuser_Limits_Dialog to null while the dialog still exists. The
                // pointer that On_Focuser_Event uses thus doesn't outlive the dialog.
                std::unique_ptr<UI_Focuser_Limits> wizard(new UI_Focuser_Limits(this, INDI_Focuser));
                // The focuser's reports go to the wizard while it runs.
                struct Forwarding {
                    wxDialog*& target;
                    ~Forwarding() { target = nullptr; }
                } forwarding{Focuser_Limits_Dialog};
                Focuser_Limits_Dialog = wizard.get();
                wizard->ShowModal();
                Focuser_Limits_Dialog = nullptr;
                wizard.reset();
                Load_Focus_Limits();
                break;
            }
            case Main_Id::Obs_Focuser_Delete_Limit: {
                // The temporary database object lives until the end of this statement, so it is
                // gone before Load_Focus_Limits opens its own.
                Kvx_Database(Kvx_Database::Focus_Database).Delete_Focus_Limit(name);
                Load_Focus_Limits();
                break;
            }
            case Main_Id::Obs_Focuser_Limit_Choice: {
                Kvx_Database database(Kvx_Database::Focus_Database);
                database.Set_Active_Focus_Limit(name);
                int maximum = -1;
                database.Get_Focus_Limit_Value(name, maximum);
                // A limit that is not stored sets no maximum.
                if (maximum == -1) {
                    Tagged_Log(Log_Source_Focuser, "No focus limit data available", true);
                } else {
                    // The spin control's range follows once the focuser has accepted the maximum;
                    // a refusal throws past SetRange and keeps the old range. A limit of 20000
                    // gives 0 to 20000.
                    INDI_Focuser->Set_Max_Position(maximum);
                    Focuser_Set_Spin->SetRange(0, maximum);
                }
                Focus_Limit_Delete_Button->Enable(Focus_Limit_Choice->GetSelection() != wxNOT_FOUND);
                break;
            }
            default: break;
        }
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Focuser, "ERROR: " + What(e), true);
    }
}

// ---------------------------------------------------------------------------
// Movement

void Korvinex_Primary_UI_02::On_Focuser_Move(wxCommandEvent& event) {
    // The position readout isn't touched in this method; it changes when the focuser's reports
    // reach On_Focuser_Event.
    if (INDI_Focuser == nullptr || Focuser_Set_Spin == nullptr) return;
    try {
        switch (event.GetId()) {
            case Main_Id::Obs_Focuser_Park:
                // Position 0 is the lower end of the spin control's range, so parking is an
                // ordinary absolute move.
                Focuser_Set_Spin->SetValue(0);
                INDI_Focuser->Set_Position(0);
                Tagged_Log(Log_Source_Focuser, "Focuser moving to the home position", true);
                break;
            case Main_Id::Obs_Focuser_Stop:
                // Stop has its own handler because its failure is also shown in a message box;
                // errors of the other cases go to the outer handler, which just logs them.
                try {
                    INDI_Focuser->Stop();
                    Tagged_Log(Log_Source_Focuser, "Stopping focus movement", true);
                } catch (const std::exception& e) {
                    Tagged_Log(Log_Source_Focuser, "Error: " + What(e), true);
                    wxMessageBox("Unable to stop the focuser movement. The exact error is detailed below:\n\n" +
                                     What(e),
                                 "Error", wxOK | wxICON_ERROR, this);
                }
                break;
            case Main_Id::Obs_Focuser_Set_Focus:
                INDI_Focuser->Set_Position(Focuser_Set_Spin->GetValue());
                // With the flag cleared, On_Focuser_Event shows the busy indicator for this move
                // but logs neither its start nor its end. The same value confirmed with Enter goes
                // through On_Text_Enter, which sets the flag.
                Focuser_Move_Requested = false;
                break;
            case Main_Id::Obs_Focuser_Backlash: {
                const bool on = Focuser_Backlash_Check->GetValue();
                Focuser_Backlash_Field->Enable(on);
                // The step count comes from the client and not from the field, so toggling the box
                // doesn't send a number that was typed but not yet confirmed with Enter.
                INDI_Focuser->Set_Backlash(on, INDI_Focuser->Get_Backlash());
                break;
            }
            default: break;
        }
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Focuser, "ERROR: " + What(e), true);
    }
}

// One Enter handler for fields of several panels; filter names and camera numbers go on to their
// own methods. Skip in the default case lets the event travel on, without which Enter would be
// lost for other fields.
void Korvinex_Primary_UI_02::On_Text_Enter(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Main_Id::Obs_Focuser_Set_Focus:
        case Main_Id::Obs_Focuser_Backlash_Steps:
            if (INDI_Focuser == nullptr || Focuser_Set_Spin == nullptr) return;
            try {
                if (event.GetId() == Main_Id::Obs_Focuser_Set_Focus) {
                    const int position = Focuser_Set_Spin->GetValue();
                    Tagged_Log(Log_Source_Focuser, "Focuser requested position: " + Number(position), true);
                    INDI_Focuser->Set_Position(position);
                    Focuser_Move_Requested = true;
                } else {
                    // Text without leading digits counts as 0 steps, and "35 steps" sends 35.
                    // Whether compensation is on still comes from the check box.
                    const int steps = Leading_Number(Focuser_Backlash_Field->GetValue());
                    Tagged_Log(Log_Source_Focuser, "Changing backlash setting to: " + Number(steps), true);
                    INDI_Focuser->Set_Backlash(Focuser_Backlash_Check->GetValue(), steps);
                }
            } catch (const std::exception& e) {
                Tagged_Log(Log_Source_Focuser, "ERROR: " + What(e), true);
            }
            break;
        case Main_Id::Obs_Wheel_Filter: Rename_Current_Filter(); break;
        case Main_Id::Obs_Camera_Number_Control: On_Camera_Control(event); break;
        default: event.Skip(); break;
    }
}

// ---------------------------------------------------------------------------
// The focuser's reports

void Korvinex_Primary_UI_02::On_Focuser_Event(Kvx_INDI_Event& event) {
    // Puts the focuser's reports into the panel and turns away events of other device kinds. In
    // the two position reports Int_1 is the maximum and Int_2 the position; the maximum,
    // temperature and backlash step reports carry their number in Int_2.
    if (event.Device_Kind != INDI_Kind_Focuser || Focuser_Set_Spin == nullptr) return;
    try {
        switch (event.GetId()) {
            case INDI_Focuser_First_Position:
                Focuser_Max_Text->Set_Label(Number(event.Int_1));
                Focuser_Position_Text->Set_Label(Number(event.Int_2));
                // The range must be set before the value, because a spin control confines its
                // value to the current range: with an old range of 0 to 100, a position of 12000
                // would not be taken as it is.
                Focuser_Set_Spin->SetRange(0, event.Int_1);
                Focuser_Set_Spin->SetValue(event.Int_2);
                Tagged_Log(Log_Source_Focuser, "Got focuser current maximum rage, value is: " + Number(event.Int_1),
                           true);
                Relayout_Panels();
                break;
            case INDI_Focuser_Position: {
                Focuser_Position_Text->Set_Label(Number(event.Int_2));
                Focuser_Max_Text->Set_Label(Number(event.Int_1));
                // Read before the spin control is overwritten further down. During a move it still
                // holds the requested target, which the log line needs.
                const wxString target = Number(Focuser_Set_Spin->GetValue());
                if (event.Flag) {
                    // Focuser_Moving makes the start of a move count once. Further reports on the
                    // way update the readouts but don't log or start the indicator again.
                    if (!Focuser_Moving) {
                        if (Focuser_Move_Requested)
                            Tagged_Log(Log_Source_Focuser, "Focuser is moving to position: " + target, true);
                        Show_Busy_Indicator(3, true);
                        Focuser_Moving = true;
                    }
                } else {
                    Focuser_Moving = false;
                    Show_Busy_Indicator(3, false);
                    // At rest the control takes the position really reached, so after a stop
                    // halfway it no longer shows the old target.
                    Focuser_Set_Spin->SetValue(event.Int_2);
                    if (Focuser_Move_Requested)
                        Tagged_Log(Log_Source_Focuser, "Focuser is at position: " + Number(event.Int_2), true);
                    if (Focuser_Limits_Dialog != nullptr)
                        Focuser_Limits_Dialog->GetEventHandler()->QueueEvent(New_INDI_Event(1, 0));
                }
                // The wizard gets the position from moving and resting reports alike; at rest the
                // event made with 1 has been queued just before, so it arrives first. QueueEvent
                // takes ownership, so the event must not be used or deleted afterwards.
                if (Focuser_Limits_Dialog != nullptr) {
                    Kvx_INDI_Event* position = New_INDI_Event(0, 0);
                    position->SetInt(event.Int_2);
                    Focuser_Limits_Dialog->GetEventHandler()->QueueEvent(position);
                }
                Relayout_Panels();
                break;
            }
            case INDI_Focuser_Temperature:
                // The two bytes are the UTF-8 form of the degree sign; FromUTF8 keeps it intact in
                // any locale.
                Focuser_Temperature_Text->Set_Label(Number(event.Int_2) + wxString::FromUTF8("\xC2\xB0") + "C");
                Relayout_Panels();
                break;
            case INDI_Focuser_Maximum: Focuser_Max_Text->Set_Label(Number(event.Int_2)); break;
            case INDI_Focuser_Stopped: Tagged_Log(Log_Source_Focuser, "Focuser manually stopped.", true); break;
            case INDI_Focuser_Backlash:
                // SetValue on a check box and ChangeValue on the field below send no event, so a
                // state reported by the focuser isn't sent straight back to it.
                Focuser_Backlash_Check->SetValue(event.Flag);
                Tagged_Log(Log_Source_Focuser, wxString("Backlash toggle is: ") + (event.Flag ? "ON" : "OFF"), true);
                break;
            case INDI_Focuser_Backlash_Steps:
                Focuser_Backlash_Field->ChangeValue(Number(event.Int_2));
                Tagged_Log(Log_Source_Focuser, "Backlash value is: " + Number(event.Int_2), true);
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Focuser, "ERROR: " + What(e), true);
    }
}
