/*
 * Makes the shared pieces of the option dialogs, whose controls belong to the parent window passed
 * in while the caller places the returned row, and runs a self-destroying dialog modally without
 * destroying it twice.
 */
#include "ui/options/dialog_parts.h"

#include <wx/weakref.h>

#include "core/control_factory.h"
#include "core/paths.h"
#include "core/yq_widgets.h"

namespace Option_Dialog {

wxSize Row_Max() { return wxSize(-1, Standard_Row_Height()); }

wxPanel* Group_Panel(wxWindow* parent) {
    return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | Kvx_Panel_Border);
}

int Explanation_Wrap_Width() {
    switch (Font_Size_Addition) {
        case 1: return 450;
        case 2: return 470;
        case 3: return 500;
        default: return 350;
    }
}

yqStaticText* Label(wxWindow* parent, const wxString& text, const wxFont& font) {
    auto* label = new yqStaticText(parent, wxID_ANY, text, 1);
    label->Set_Label_Font(font);
    return label;
}

wxBoxSizer* Ok_Cancel_Row(wxWindow* dialog, const wxFont& font, int ok_id, const wxString& ok_text,
                          wxButton*& ok, int cancel_id, const wxString& cancel_text, wxButton*& cancel,
                          bool ok_default) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    ok = new wxButton(dialog, ok_id, ok_text);
    cancel = new wxButton(dialog, cancel_id, cancel_text);
    for (wxButton* b : {ok, cancel}) {
        b->SetFont(font);
        b->SetMinSize(wxSize(-1, Standard_Row_Height()));
        b->SetMaxSize(Row_Max());
        row->Add(b, 1, wxEXPAND | wxLEFT | wxRIGHT, 3);
    }
    if (ok_default) ok->SetDefault();
    return row;
}

void Show_Self_Closing(wxDialog* dialog) {
    wxWeakRef<wxDialog> ref(dialog);
    dialog->ShowModal();
    // Destroy on a top-level window only schedules the deletion, so a dialog that closed itself
    // may still exist here with IsBeingDeleted true. If it is already gone, the weak reference is
    // null. Only a dialog in neither state still needs Destroy.
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
}

}  // namespace Option_Dialog
