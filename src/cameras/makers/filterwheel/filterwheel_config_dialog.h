#pragma once
// UI__FilterWheel_Config: the filter wheel configuration dialog, the filter
// names panel with OK and Cancel. OK writes the filter wheel file (when the
// panel goes with the dialog); Cancel and the close box do not, though the
// names already saved stay in the wheel object. The opener keeps the dialog
// and shows it modally.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/font.h>

namespace Korvinex {
class FilterWheel_Engine;
}
class yqPanel_Filter_Names;

class UI__FilterWheel_Config : public wxDialog {
public:
    // The wheel is the connected one, not owned.
    UI__FilterWheel_Config(const wxString& title, Korvinex::FilterWheel_Engine* wheel);
    ~UI__FilterWheel_Config() override = default;

    // Preselects the slot in the names panel.
    void Select_Filter(int slot);

    enum { Id_Ok = 10000, Id_Cancel = 10001 };

private:
    void On_Ok(wxCommandEvent& event);
    void On_Cancel(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void Cancel();

    [[maybe_unused]] Korvinex::FilterWheel_Engine* wheel;
    wxFont dialog_font;
    yqPanel_Filter_Names* names_panel = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    wxDECLARE_EVENT_TABLE();
};
