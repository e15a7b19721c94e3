#pragma once
// UI__FIlterNaming: renames the slots of a filter wheel driven through an
// INDI server. The names are read from the wheel, edited one slot at a time
// in the dialog's own list ("Save"), and sent to the wheel together when the
// user confirms ("Save Name Changes"); "Cancel" and the close box send
// nothing. The wheel reports the new names back to the main window.
//
// The opener makes it with new and shows it modally; every way out ends the
// modal run and schedules the dialog's destruction. Construction throws
// std::runtime_error for a null client and when the wheel's device is not
// connected. User-interface thread only.

#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/textctrl.h>

namespace Korvinex_INDI {
class indi_fw;
}

class UI__FIlterNaming : public wxDialog {
public:
    explicit UI__FIlterNaming(Korvinex_INDI::indi_fw* client);
    ~UI__FIlterNaming() override = default;

    enum {
        Id_Save_Names = 10000,
        Id_Cancel = 10001,
        Id_Save = 10002,
        Id_Slot = 10003,
    };
    // Names of the fields, for finding them.
    static constexpr const char* Current_Name_Field = "Kvx-Current-Filter-Name";
    static constexpr const char* New_Name_Field = "Kvx-New-Filter-Name";
    static constexpr const char* Wheel_Name_Field = "Kvx-Filter-Wheel-Name";
    static constexpr const char* Slot_Count_Field = "Kvx-Filter-Slot-Count";

private:
    void Build();
    void Load_Filters();
    void On_Slot_Choice(wxCommandEvent& event);
    void Set_Slot_Name(wxCommandEvent& event);
    void Save_Names(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void Finish(int code);
    void Show_Error(const wxString& intro, const std::exception& e);

    Korvinex_INDI::indi_fw* client;
    std::vector<std::string> slot_names;
    wxFont dialog_font;
    wxButton* cancel_button = nullptr;
    wxButton* save_names_button = nullptr;
    wxButton* save_button = nullptr;
    wxChoice* slot_choice = nullptr;
    wxTextCtrl* current_name_field = nullptr;
    wxTextCtrl* new_name_field = nullptr;
    wxTextCtrl* wheel_name_field = nullptr;
    wxTextCtrl* slot_count_field = nullptr;
};
