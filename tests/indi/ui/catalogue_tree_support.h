#pragma once
// Working the driver catalogue dialog's tree as a user does: find an item by
// its text and double-click it.

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include "indi/ui/driver_catalogue_dialog.h"

namespace kvx_test {

inline wxTreeCtrl* Catalogue_Tree(wxDialog* dialog) {
    return dynamic_cast<wxTreeCtrl*>(dialog->FindWindow(UI_Indi_AddDriver::Id_Tree));
}

// The first item, depth first from item, with the text; not IsOk when none.
inline wxTreeItemId Find_Item(wxTreeCtrl* tree, wxTreeItemId item, const wxString& text) {
    if (tree->GetItemText(item) == text) return item;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
         child = tree->GetNextChild(item, cookie)) {
        const wxTreeItemId found = Find_Item(tree, child, text);
        if (found.IsOk()) return found;
    }
    return wxTreeItemId();
}

// A double-click on the item with the text, as the tree reports it.
inline void Activate_Item(wxDialog* dialog, const wxString& text) {
    wxTreeCtrl* tree = Catalogue_Tree(dialog);
    ASSERT_NE(tree, nullptr);
    const wxTreeItemId item = Find_Item(tree, tree->GetRootItem(), text);
    ASSERT_TRUE(item.IsOk()) << text;
    wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
    tree->GetEventHandler()->ProcessEvent(event);
}

}  // namespace kvx_test
