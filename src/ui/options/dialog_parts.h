#pragma once
// Pieces the option dialogs share: the row height limit, framed group
// panels, labels in the dialog's font and the OK / Cancel row.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "core/paths.h"

class yqStaticText;

namespace Option_Dialog {

// Rows are at most as high as the row height (Standard_Row_Height).
wxSize Row_Max();

wxPanel* Group_Panel(wxWindow* parent);

// The width at which a dialog's explanation lines wrap, growing with the
// user's font size: 350, or 450, 470 and 500 pixels for the larger sizes.
int Explanation_Wrap_Width();

yqStaticText* Label(wxWindow* parent, const wxString& text, const wxFont& font);

// Gives a control the dialog's font and the row height.
template <class Control>
Control* Row_Height(Control* control, const wxFont& font) {
    control->SetFont(font);
    control->SetMinSize(wxSize(-1, Standard_Row_Height()));
    control->SetMaxSize(Row_Max());
    return control;
}

// Makes the OK and Cancel buttons side by side, OK the default unless told
// otherwise, and returns the row for the caller to place.
wxBoxSizer* Ok_Cancel_Row(wxWindow* dialog, const wxFont& font, int ok_id, const wxString& ok_text,
                          wxButton*& ok, int cancel_id, const wxString& cancel_text, wxButton*& cancel,
                          bool ok_default = true);

// Shows a dialog that destroys itself as it closes, modally, and returns
// when it has closed; a dialog whose modal run ended another way is
// destroyed here.
void Show_Self_Closing(wxDialog* dialog);

}  // namespace Option_Dialog
