#pragma once
// UI_Indi_AddDriver: "Add INDI Driver", the INDI driver catalogue as a tree
// (group, manufacturer, device) from which the user picks a device by
// double-clicking it. It hands back the device's label and the name of its
// driver program.
//
// The catalogue files are read before the window is made: a file that cannot
// be loaded makes the constructor throw std::runtime_error, and no window is
// left behind. The opener makes the dialog on the heap and runs it modally:
// 0 after a device was chosen (both strings written), 1 after Cancel or the
// close box (both untouched). Every way out ends the modal run and destroys
// the dialog, so the opener never deletes it. User-interface thread only.

#include <map>
#include <vector>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/treectrl.h>

#include "indi/ui/driver_catalogue.h"

class UI_Indi_AddDriver : public wxDialog {
public:
    UI_Indi_AddDriver(wxString* label_out, wxString* driver_out, const std::vector<wxString>& files);
    ~UI_Indi_AddDriver() override = default;

    enum { Id_Tree = 1000, Id_Cancel = 1001 };

private:
    UI_Indi_AddDriver(wxString* label_out, wxString* driver_out, Driver_Catalogue catalogue);

    void Build_Layout();
    void Load_Driver_Tree(const Driver_Catalogue& catalogue);
    void Finish(int result);

    void On_Activated(wxTreeEvent& event);

    wxFont font;
    wxTreeCtrl* tree = nullptr;
    wxString* label_out;
    wxString* driver_out;
    std::map<wxString, wxString> drivers;
};
