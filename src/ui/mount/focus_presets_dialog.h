#pragma once
// The focus presets dialog: stores the focuser position it is given under a
// name in the settings database and makes that preset the active one. The
// opener allocates it and shows it modally; the result is 0 when a preset
// was stored and 1 otherwise, and the dialog destroys itself either way.
// User-interface thread only.

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "core/control_factory.h"

class UI_FocusProfiles : public wxDialog {
public:
    enum : int { Id_Close = 1000, Id_Add = 1001 };

    explicit UI_FocusProfiles(int position);

    wxTextCtrl* name_entry = nullptr;
    yqStaticText* value_label = nullptr;

private:
    void Show_Position();
    void Add_Profile(wxCommandEvent& event);
    void On_Close(wxCloseEvent& event);
    void On_Close_Button(wxCommandEvent& event);
    void End(int result);

    int position_;
    wxFont small_font_;
    wxFont large_font_;
    bool ended_ = false;
};
