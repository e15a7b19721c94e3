#pragma once
// UI__FilterWheel_Connect: the dialog in which the user finds the attached
// filter wheels, connects one, test-moves it and names its filters. It makes
// the wheel object in the main window's wheel pointer, replaces it on every
// new search, and leaves it there when the user confirms a connected wheel;
// otherwise it closes and deletes it. Every wheel it lets go is closed
// first, so the library never keeps a wheel open that nobody holds. The
// opener keeps the dialog and shows it modally. User-interface thread.

#include <cstdint>
#include <string>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/listbox.h>

namespace Korvinex {
class FilterWheel_Engine;
}
class yqPanel_Filter_Names;

class UI__FilterWheel_Connect : public wxDialog {
public:
    // wheel_slot and connected_out are the main window's wheel pointer and
    // its filter-wheel-connected byte.
    UI__FilterWheel_Connect(const wxString& title, Korvinex::FilterWheel_Engine** wheel_slot,
                            uint8_t* connected_out);
    ~UI__FilterWheel_Connect() override = default;

    enum {
        Id_Ok = 10000,
        Id_Cancel = 10001,
        Id_Move = 10002,
        Id_Driver = 10003,
        Id_Wheel = 10004,
        Id_Position = 10005,
        Id_Status = 10006,
    };

private:
    void Build();
    void Prepare_Lists();
    // Replaces the wheel object with a new one of the chosen driver and
    // searches for wheels.
    void Find_Wheels();
    void Search_And_List(wxCommandEvent& event);
    void Connect_Wheel(wxCommandEvent& event);
    void Show_Status();
    void Move_Wheel(wxCommandEvent& event);
    void On_Ok(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void Cancel();
    // Closes (failures ignored) and deletes the wheel object in the slot;
    // with clear_panel the names panel lets go of it first.
    void Let_Go_Of_Wheel(bool clear_panel);
    void Status(const wxString& line);

    Korvinex::FilterWheel_Engine** wheel_slot;
    uint16_t wheel_count = 0;
    uint16_t slot_count = 0;
    int16_t position = 0;
    std::string wheel_name;
    uint8_t connected = 0;
    uint8_t* connected_out;
    wxFont dialog_font;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;
    wxButton* move_button = nullptr;
    wxChoice* position_choice = nullptr;
    wxComboBox* wheel_box = nullptr;
    wxComboBox* driver_box = nullptr;
    wxListBox* status_list = nullptr;
    yqPanel_Filter_Names* names_panel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
