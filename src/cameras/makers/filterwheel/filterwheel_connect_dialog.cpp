/*
 * Searches for filter wheels, connects one and hands it to the main window through a pointer that
 * the two share. The constructor already runs a first search, opening the wheel list runs a new
 * one, and choosing an entry connects that wheel, reads its position, loads the saved filter names
 * and fills the names panel. Each search deletes the wheel object before it and makes a new one,
 * so a connection ends as soon as the list is opened again. Positions count from 1, with other
 * values meaning unknown, while list rows and slot arguments count from 0.
 */
#include "cameras/makers/filterwheel/filterwheel_connect_dialog.h"

#include <stdexcept>
#include <vector>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "cameras/makers/filterwheel/filter_names_panel.h"
#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "cameras/makers/filterwheel/zwo_filterwheel.h"
#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/paths.h"
#include "ui/options/dialog_parts.h"

namespace {

// Wheel names are decoded with the C library's locale, exception texts in What as UTF-8.
wxString Text(const std::string& text) { return wxString(text.c_str(), wxConvLibc); }
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }

wxComboBox* Read_Only_Box(wxWindow* parent, int id, const wxFont& font) {
    // Read-only, so the user can pick a row but not type, and GetSelection describes the choice
    // fully.
    auto* box = new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    box->SetFont(font);
    box->SetMinSize(wxSize(-1, Standard_Row_Height()));
    box->SetMaxSize(Option_Dialog::Row_Max());
    return box;
}

}  // namespace

wxBEGIN_EVENT_TABLE(UI__FilterWheel_Connect, wxDialog)
    EVT_CLOSE(UI__FilterWheel_Connect::On_Close)
    EVT_BUTTON(UI__FilterWheel_Connect::Id_Ok, UI__FilterWheel_Connect::On_Ok)
    EVT_BUTTON(UI__FilterWheel_Connect::Id_Cancel, UI__FilterWheel_Connect::On_Cancel)
    EVT_BUTTON(UI__FilterWheel_Connect::Id_Move, UI__FilterWheel_Connect::Move_Wheel)
    EVT_COMBOBOX_DROPDOWN(UI__FilterWheel_Connect::Id_Wheel, UI__FilterWheel_Connect::Search_And_List)
    EVT_COMBOBOX(UI__FilterWheel_Connect::Id_Wheel, UI__FilterWheel_Connect::Connect_Wheel)
wxEND_EVENT_TABLE()

UI__FilterWheel_Connect::UI__FilterWheel_Connect(const wxString& title, Korvinex::FilterWheel_Engine** wheel_slot,
                                                 uint8_t* connected_out)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      wheel_slot(wheel_slot),
      connected_out(connected_out) {
    Set_App_Font(dialog_font, 8, Font_Family_Default, false);
    // Build comes first, because the search in Prepare_Lists already writes to the status list,
    // the position list and the names panel.
    Build();
    Prepare_Lists();
}

void UI__FilterWheel_Connect::Build() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* choose_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* choose = Make_Panel(this, choose_sizer, true);
    yqStaticText* driver_label = Make_Static_Text(choose, "Driver:", dialog_font);
    yqStaticText* wheel_label = Make_Static_Text(choose, "Filter Wheel:", dialog_font);
    Equalise_Label_Sizes(std::vector<yqStaticText*>{driver_label, wheel_label});
    driver_box = Read_Only_Box(choose, Id_Driver, dialog_font);
    wheel_box = Read_Only_Box(choose, Id_Wheel, dialog_font);
    for (auto [label, box] : {std::pair<yqStaticText*, wxComboBox*>{driver_label, driver_box}, {wheel_label, wheel_box}}) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        row->Add(box, 1, wxEXPAND);
        choose_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
    }
    sizer->Add(choose, 0, wxEXPAND);

    auto* test_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* test = Make_Panel(this, test_sizer, true);
    auto* test_text = new wxStaticText(test, wxID_ANY, "Use the following controls to test the filter wheel.");
    test_text->SetFont(dialog_font);
    test_sizer->Add(test_text, 0, wxEXPAND | wxALL, 5);
    auto* move_row = new wxBoxSizer(wxHORIZONTAL);
    position_choice = Make_Choice(test, Id_Position, dialog_font);
    move_button = Make_Button(test, Id_Move, "Move", dialog_font, 0);
    move_row->Add(position_choice, 1, wxEXPAND | wxRIGHT, 5);
    move_row->Add(move_button, 1, wxEXPAND);
    test_sizer->Add(move_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    sizer->Add(test, 0, wxEXPAND);

    names_panel = new yqPanel_Filter_Names(this);
    sizer->Add(names_panel, 0, wxEXPAND);

    status_list = new wxListBox(this, Id_Status);
    status_list->SetFont(dialog_font);
    status_list->SetMinSize(wxSize(-1, 90));
    sizer->Add(status_list, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    ok_button = Make_Button(this, Id_Ok, "OK", dialog_font, 0);
    cancel_button = Make_Button(this, Id_Cancel, "Cancel", dialog_font, 0);
    ok_button->SetDefault();
    buttons->Add(ok_button, 1, wxEXPAND | wxRIGHT, 5);
    buttons->Add(cancel_button, 1, wxEXPAND);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    Update_Control_Sizes(this);
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
}

void UI__FilterWheel_Connect::Status(const wxString& line) { status_list->Append(line); }

void UI__FilterWheel_Connect::Prepare_Lists() {
    // A blank row stands in the list until it is first opened; Search_And_List then clears it.
    wheel_box->Append("");
    driver_box->Append("zwo");
    driver_box->SetSelection(0);
    Find_Wheels();
}

void UI__FilterWheel_Connect::Let_Go_Of_Wheel(bool clear_panel) {
    // Works on the shared pointer itself, and sets it to null at the end so that the main window
    // is not left with a deleted object.
    Korvinex::FilterWheel_Engine* wheel = *wheel_slot;
    if (wheel == nullptr) return;
    // The panel must not touch the object once it is gone.
    if (clear_panel) names_panel->Populate(nullptr);
    try {
        wheel->Close();
    } catch (const std::exception&) {
        // Logged by the wheel; the object goes in any case.
    }
    delete wheel;
    *wheel_slot = nullptr;
}

void UI__FilterWheel_Connect::Find_Wheels() {
    // The old wheel is closed before a new object searches, and the state below is reset so that
    // nothing of the earlier connection remains in this dialog.
    Let_Go_Of_Wheel(true);
    connected = 0;
    slot_count = 0;
    position = 0;
    position_choice->Clear();

    // Row 0 is "zwo", the one entry that Prepare_Lists adds. Any other selection makes the generic
    // wheel, whose search throws, so it ends in the catch below with a count of zero.
    if (driver_box->GetSelection() == 0)
        *wheel_slot = new Korvinex::zwo_FilterWheel();
    else
        *wheel_slot = new Korvinex::generic_FilterWheel();

    status_list->Clear();
    try {
        (*wheel_slot)->Discover_Wheels();
        // The count is taken only after a search that did not throw; the catch sets it to zero,
        // which Search_And_List and Connect_Wheel test before they go on.
        wheel_count = (*wheel_slot)->Get_Wheel_Count();
        Status(wxString::Format("Filter Wheels Found: %u", unsigned(wheel_count)));
        Status("---> Click the drop-down box to select.");
    } catch (const std::exception& e) {
        Status("Filter Wheels Found: 0");
        Status("---> " + What(e));
        Status("---> Click the drop-down box to refresh.");
        wheel_box->Clear();
        // Choosing this blank row does nothing, as Connect_Wheel returns on a wheel count of zero.
        wheel_box->Append("");
        wheel_count = 0;
    }
}

void UI__FilterWheel_Connect::Search_And_List(wxCommandEvent&) {
    wheel_box->Clear();
    // This also closes and deletes a wheel connected earlier. If the user opens the list and then
    // confirms without choosing again, the dialog reports no connection.
    Find_Wheels();
    if (wheel_count == 0) return;
    for (unsigned i = 0; i < wheel_count; ++i) {
        try {
            // The label counts from 1 while the wheel is asked with an index from 0: i = 0 gives
            // "1 : " and the name of wheel 0.
            wheel_box->Insert(wxString::Format("%u : ", i + 1) + Text((*wheel_slot)->Get_Wheel_Name(int(i))), i);
        } catch (const std::exception& e) {
            wxMessageBox("Filter Wheel Error\n\n" + What(e), "Error", wxOK | wxICON_ERROR, this);
        }
    }
}

void UI__FilterWheel_Connect::Connect_Wheel(wxCommandEvent&) {
    if (wheel_count == 0 || *wheel_slot == nullptr) return;
    const int chosen = wheel_box->GetSelection();
    if (chosen == wxNOT_FOUND) return;
    Korvinex::FilterWheel_Engine* wheel = *wheel_slot;
    // A new connection replaces the one made before in this dialog.
    connected = 0;
    // Names stored for the previous connection but not yet in the file are dropped here, since an
    // emptied panel writes nothing.
    names_panel->Populate(nullptr);
    try {
        wheel->Connect(chosen);
        wheel_name = wheel->Get_Wheel_Name(chosen);
    } catch (const std::exception& e) {
        status_list->Clear();
        Status("Filter Wheel not Connected");
        Status("---> " + What(e));
        wxMessageBox("Critical Error\n\nThe system was unable to connect to your filter wheel. The exact error is "
                     "detailed below.\n\n" +
                         What(e),
                     "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    slot_count = wheel->Get_Slot_Count();
    try {
        position = int16_t(wheel->Get_Position());
    } catch (const std::exception& e) {
        wxMessageBox("Critical Error\n\nThe system was unable to detect the current position of the filter wheel. "
                     "The exact error is detailed below.\n\n" +
                         What(e),
                     "Error", wxOK | wxICON_ERROR, this);
        // Lies outside the range from 1 to the slot count, so Show_Status would print it as ERR.
        // Without a position the wheel does not count as connected, even though Connect succeeded.
        position = -1;
        return;
    }
    position_choice->Clear();
    for (unsigned i = 0; i < slot_count; ++i) position_choice->Append(wxString::Format("%u", i + 1));
    Show_Status();
    // Set before the filter file is read, because a missing or unsuitable file is no reason to
    // refuse the wheel; only its names and ratios fall back.
    connected = 1;
    try {
        wheel->Load_Filter_File();
    } catch (const std::exception& e) {
        wxMessageBox("An error occurred while loading your filter names. Default filter names have been used.\n\n"
                     "This is normal if it is the first time using a filer wheel with the software or if the "
                     "software has been reinstalled.\n\nError: " +
                         What(e),
                     "Warning", wxOK | wxICON_ERROR, this);
    }
    // Comes after the load, as the panel copies the first slot's name and ratio out of the wheel
    // at once. It runs after a failed load too.
    names_panel->Populate(wheel);
}

void UI__FilterWheel_Connect::Show_Status() {
    status_list->Clear();
    Status("Filter Wheel: " + Text(wheel_name));
    Status(wxString::Format("---> Number of Slots: %u", unsigned(slot_count)));
    // With five slots, 1 to 5 are known, while 0, 6 and -1 show ERR. Position 3 selects row 2; for
    // an unknown position the selection stays as it was.
    const bool known = position >= 1 && position <= int(slot_count);
    Status("---> Current Filter Position: " + (known ? wxString::Format("%d", int(position)) : wxString("ERR")));
    if (known) position_choice->SetSelection(position - 1);
}

void UI__FilterWheel_Connect::Move_Wheel(wxCommandEvent&) {
    // The null test still counts after Cancel, which deletes the wheel but leaves the connected
    // mark as it was.
    if (connected == 0 || *wheel_slot == nullptr) return;
    const int chosen = position_choice->GetSelection();
    if (chosen == wxNOT_FOUND) return;
    // The row counts from 0 and the position from 1: row 2 is the place the wheel already has when
    // position is 3.
    if (position == chosen + 1) {
        wxMessageBox(wxString::Format("Already at position %d, please change the filter position and try again.",
                                      int(position)),
                     "Notice", wxOK | wxICON_ERROR, this);
        return;
    }
    status_list->Clear();
    Status(wxString::Format("MOVING FILTER WHEEL TO POSITION: %d", chosen + 1));
    // Paints the line above now. The move runs inside this handler, so no paint event is handled
    // until it returns.
    Update();
    try {
        // Takes the row, counted from 0, and yields the new position, counted from 1. If it
        // throws, position keeps the value from before the move.
        position = int16_t((*wheel_slot)->Move_To_Slot(chosen));
        Show_Status();
        Status("---> Filter Wheel: READY");
    } catch (const std::exception& e) {
        wxMessageBox("Critical Error\n\nUnable to move the filter wheel. Please check your connections or reboot "
                     "your computer. If the problem continues then please contact the software developer. The "
                     "exact error is detailed below:\n\n" +
                         What(e),
                     "Critical Error", wxOK | wxICON_ERROR, this);
        status_list->Clear();
        Status("---> Unable to move your filter wheel.");
    }
}

void UI__FilterWheel_Connect::On_Ok(wxCommandEvent&) {
    // A connected wheel stays open in the shared pointer, and the names panel writes its file
    // later, when the dialog is destroyed.
    if (connected != 0) {
        *connected_out = 1;
    } else {
        *connected_out = 0;
        // The search left an unconnected object in the pointer; it goes, so that the main window
        // finds null there.
        Let_Go_Of_Wheel(true);
    }
    if (IsModal()) EndModal(0);
}

// Shared by the Cancel button and the close box. The panel is not emptied: that would clear its
// populated mark and with it the log line about the unsaved configuration. It keeps a pointer to
// the deleted wheel, which is harmless only because the cancelled mark was set first.
void UI__FilterWheel_Connect::Cancel() {
    *connected_out = 0;
    // The names saved with "Save" are not written to the file.
    names_panel->Set_Cancelled(1);
    // A cancelled panel only logs that it did not write the file.
    Let_Go_Of_Wheel(false);
    if (IsModal()) EndModal(0);
}

void UI__FilterWheel_Connect::On_Cancel(wxCommandEvent&) { Cancel(); }

void UI__FilterWheel_Connect::On_Close(wxCloseEvent&) { Cancel(); }
