/*
 * Shows the driver catalogue as a tree and hands the chosen label and driver back through two
 * strings of the caller. The public constructor reads the files and passes the result to the
 * private one, which builds the window and fills the tree. Cancel, the close box and a valid
 * double-click all end in Finish, but only On_Activated writes the strings, and it does so before
 * ending the modal run.
 */
#include "indi/ui/driver_catalogue_dialog.h"

#include <wx/sizer.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/paths.h"

// The files are read while the arguments for the delegated constructor are evaluated, so an
// exception leaves before the wxDialog base is constructed.
UI_Indi_AddDriver::UI_Indi_AddDriver(wxString* label_out, wxString* driver_out, const std::vector<wxString>& files)
    : UI_Indi_AddDriver(label_out, driver_out, Read_Driver_Catalogue(files)) {}

UI_Indi_AddDriver::UI_Indi_AddDriver(wxString* label_out, wxString* driver_out, Driver_Catalogue catalogue)
    : wxDialog(nullptr, wxID_ANY, "Add INDI Driver", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      label_out(label_out),
      driver_out(driver_out) {
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Load_Driver_Tree(catalogue);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(1); });
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &UI_Indi_AddDriver::On_Activated, this, Id_Tree);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(1); }, Id_Cancel);
}

void UI_Indi_AddDriver::Build_Layout() {
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = Make_Panel(this, panel_sizer, false);
    for (const char* line :
         {"Find the correct INDI driver pertaining to the device you wish to use. Once found, double-click the "
          "name to use this driver.",
          "If you have started this dialog accidentally, then click the 'Cancel' button."}) {
        auto* text = new yqStaticText(panel, wxID_ANY, line, 0);
        // The wrap width equals the tree's minimum width of 500, so the text does not widen the
        // dialog beyond it.
        text->Wrap(500);
        panel_sizer->Add(text, 0, wxEXPAND | wxALL, 5);
    }
    tree = new wxTreeCtrl(panel, Id_Tree, wxDefaultPosition, wxSize(500, 300), wxTR_DEFAULT_STYLE);
    tree->SetMinSize(wxSize(500, 300));
    panel_sizer->Add(tree, 1, wxEXPAND | wxALL, 5);
    panel_sizer->Add(Make_Button(panel, Id_Cancel, "Cancel", font, 0), 0, wxEXPAND | wxALL, 5);

    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    main_sizer->Add(panel, 1, wxEXPAND);
    SetSizer(main_sizer);
    Fit_Client_Area(this);
}

// The items carry only their text; On_Activated finds the driver again through the label.
void UI_Indi_AddDriver::Load_Driver_Tree(const Driver_Catalogue& catalogue) {
    const wxTreeItemId root = tree->AddRoot("INDI Driver List");
    for (const Catalogue_Group& group : catalogue.groups) {
        const wxTreeItemId group_item = tree->AppendItem(root, group.name);
        for (const Catalogue_Manufacturer& maker : group.manufacturers) {
            const wxTreeItemId maker_item = tree->AppendItem(group_item, maker.text);
            for (const wxString& device : maker.devices) tree->AppendItem(maker_item, device);
        }
    }
    // A copy is kept because the catalogue is a constructor parameter and is gone once the
    // constructor returns.
    drivers = catalogue.drivers;
    tree->Expand(root);
}

void UI_Indi_AddDriver::On_Activated(wxTreeEvent& event) {
    if (event.GetId() != Id_Tree) return;
    const wxString text = tree->GetItemText(event.GetItem());
    const auto found = drivers.find(text);
    // An item whose text is no key of the map, such as the root or a device listed without a
    // driver, leaves the dialog open and the strings untouched.
    if (found == drivers.end()) return;
    Log_Line("Driver name is: " + std::string(text.ToUTF8()), 37);
    *label_out = text;
    *driver_out = found->second;
    Finish(0);
}

void UI_Indi_AddDriver::Finish(int result) {
    // EndModal may only be called during a modal run. Destroy puts off the deletion of a top-level
    // window, so the handler that called Finish can still return.
    if (IsModal()) EndModal(result);
    Destroy();
}
