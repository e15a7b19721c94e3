// The filter wheel panel "Controls: Filter Wheel": the wheel's filter names
// in an editable list, from which a filter is chosen and the wheel turned to
// it; a new name typed over the current filter and Enter renames that slot,
// and "Rename All Filters" opens the filter naming dialog. The names live on
// the wheel: every rename comes back as the wheel's new list of names.

#include <exception>
#include <stdexcept>
#include <string>
#include <wx/msgdlg.h>

#include "cameras/makers/filterwheel/indi_filter_naming_dialog.h"
#include "core/control_factory.h"
#include "indi/indi_fw.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/observatory/primary_ui_02.h"
#include "ui/options/dialog_parts.h"

namespace {

wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }

}  // namespace

void Korvinex_Primary_UI_02::Build_Filter_Wheel_Panel(wxWindow* parent, wxBoxSizer* sizer) {
    // 2 is the filter wheel's number among the device panels. Begin_Device_Panel,
    // Finish_Device_Panel and Set_Connection_Row must all be given the same one.
    const Panel_Start start = Begin_Device_Panel(parent, 2);
    Filter_Wheel_Panel.device_page_sizer = Build_Filter_Controls(start.window);
    Finish_Device_Panel(start.window, 2, sizer);
}

// Puts both the "no controls" notice and the panel with the real controls on the page. The notice
// sizer is kept in Filter_Wheel_Panel so that it can be reached later.
wxBoxSizer* Korvinex_Primary_UI_02::Build_Filter_Controls(wxWindow* parent) {
    auto* page = new wxBoxSizer(wxVERTICAL);
    Filter_Wheel_Panel.notice_sizer = Build_No_Controls_Sizer(parent);
    page->Add(Filter_Wheel_Panel.notice_sizer, 0, wxEXPAND | wxALL, 5);

    auto* controls_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* controls = Make_Default_Panel(parent, controls_sizer);
    Filter_Combo = Make_ComboBox(controls, Main_Id::Obs_Wheel_Filter, Font_8, true);
    Filter_Rename_Button = Make_Button(controls, Main_Id::Obs_Wheel_Rename_All, "Rename All Filters", Font_8, 0);
    auto* filter_row = new wxBoxSizer(wxHORIZONTAL);
    filter_row->Add(Make_Static_Text(controls, "Filter:", Font_8), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    filter_row->Add(Filter_Combo, 1, wxEXPAND);
    controls_sizer->Add(filter_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    controls_sizer->Add(Filter_Rename_Button, 0, wxEXPAND | wxALL, 5);
    page->Add(controls, 0, wxEXPAND);
    return page;
}

void Korvinex_Primary_UI_02::Set_Filter_Wheel_Connected(bool connected) {
    // A null led marks a panel that has not been built, in which case the combo box and the button
    // used below may not exist either.
    if (Filter_Wheel_Panel.led == nullptr) return;
    Filter_Rename_Button->Enable(connected);
    Filter_Combo->Enable(connected);
    Set_Connection_Row(2, connected);
}

// Serves both the rename button and the filter list, told apart by the event's id.
void Korvinex_Primary_UI_02::On_Filter_Change(wxCommandEvent& event) {
    if (Filter_Combo == nullptr) return;
    if (event.GetId() == Main_Id::Obs_Wheel_Rename_All) {
        try {
            // The dialog goes when it closes; while it runs, a lost server
            // ends it before the client goes.
            Filter_Naming_Dialog = new UI__FIlterNaming(INDI_Filter_Wheel);
            // Returns once the dialog has closed and destroyed itself, so the pointer is cleared
            // straight after it and also in the catch block. Otherwise it would point to a deleted
            // dialog.
            Option_Dialog::Show_Self_Closing(Filter_Naming_Dialog);
            Filter_Naming_Dialog = nullptr;
        } catch (const std::exception& e) {
            Filter_Naming_Dialog = nullptr;
            Tagged_Log(Log_Source_Filter_Wheel, "ERROR: " + What(e), true);
            wxMessageBox("Unable to rename filters.\n\n" + What(e), "Filter Wheel Error", wxOK | wxICON_ERROR, this);
        }
        return;
    }
    if (INDI_Filter_Wheel == nullptr) return;
    try {
        const int index = Filter_Combo->GetSelection();
        // Typed text that is no entry of the list gives no selection, and then the wheel is not
        // moved.
        if (index == wxNOT_FOUND) return;
        INDI_Filter_Wheel->Change_Filter(index);
        Tagged_Log(Log_Source_Filter_Wheel, "Attempting to change filter to: " + Filter_Combo->GetStringSelection(),
                   true);
        // Reached only if Change_Filter did not throw. It records the slot that was asked for; the
        // wheel's own slot event sets Filter_Slot again later.
        Filter_Slot = index;
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Filter_Wheel, "ERROR: " + What(e), true);
    }
}

// Does not touch the list itself; the wheel's answer does that in On_Filter_Wheel_Event.
void Korvinex_Primary_UI_02::Rename_Current_Filter() {
    if (Filter_Combo == nullptr || INDI_Filter_Wheel == nullptr) return;
    // Typing over the entry can leave the combo box without a selection, so the slot to rename
    // comes from Filter_Slot, not from here. With slot 1 named "Red" and "Ha" typed, the request
    // is "Ha" for slot 1.
    const int selected = Filter_Combo->GetSelection();
    const wxString current = selected == wxNOT_FOUND ? wxString() : Filter_Combo->GetString(selected);
    const wxString typed = Filter_Combo->GetValue();
    // Enter on an unchanged name sends nothing to the wheel.
    if (typed == current) return;
    try {
        Tagged_Log(Log_Source_Filter_Wheel, "Attempting to rename filter", true);
        INDI_Filter_Wheel->Rename_Filter(std::string(typed.utf8_str()), Filter_Slot);
    } catch (const std::exception& e) {
        Tagged_Log(Log_Source_Filter_Wheel, "ERROR: " + What(e), true);
    }
}

void Korvinex_Primary_UI_02::On_Filter_Wheel_Event(Kvx_INDI_Event& event) {
    if (Filter_Combo == nullptr || INDI_Filter_Wheel == nullptr) return;
    if (event.GetId() == INDI_Filter_Names) {
        try {
            std::vector<std::string> names;
            // Fetched before the list is cleared, so if this throws the old entries stay.
            INDI_Filter_Wheel->Get_Filter_Details(names);
            Filter_Combo->Clear();
            for (const std::string& name : names) Filter_Combo->Append(wxString::FromUTF8(name));
            const int slot = INDI_Filter_Wheel->Get_Current_Slot();
            // Slots count from 0 here but from 1 in the message: slot 8 on a wheel with 8 filters
            // is reported as slot 9 of 8. An empty list of names fails for every slot.
            if (slot < 0 || slot >= static_cast<int>(Filter_Combo->GetCount()))
                throw std::runtime_error("The wheel's current slot " + std::to_string(slot + 1) +
                                         " is not one of its " + std::to_string(Filter_Combo->GetCount()) +
                                         " filters.");
            Filter_Combo->SetSelection(slot);
            // Set only after the range check, so later renames go to a slot that has a name.
            Filter_Slot = slot;
            Tagged_Log(Log_Source_Filter_Wheel,
                       event.Flag ? wxString("Filter successfully Renamed")
                                  : "Added filters to list, current filter is: " + Filter_Combo->GetString(slot),
                       true);
            // A good list enables renaming again after an earlier failure had disabled the button
            // in the catch block.
            Filter_Rename_Button->Enable();
        } catch (const std::exception& e) {
            Tagged_Log(Log_Source_Filter_Wheel, "ERROR: " + What(e), true);
            Filter_Rename_Button->Disable();
        }
    } else if (event.GetId() == INDI_Filter_Slot) {
        // The check keeps SetSelection from an index the list does not have, for instance when a
        // slot is reported before any names. Selecting by code sends no event, so the wheel is not
        // asked to turn again.
        if (event.Int_2 >= 0 && event.Int_2 < static_cast<int>(Filter_Combo->GetCount()))
            Filter_Combo->SetSelection(event.Int_2);
        Filter_Slot = event.Int_2;
        Tagged_Log(Log_Source_Filter_Wheel, "Filter changed to: " + Filter_Combo->GetStringSelection(), true);
    }
}
