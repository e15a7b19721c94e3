#pragma once
// Small helpers the section builders share: a section with its content, end
// and placeholder sizers, labelled rows, and the standard control size.

#include <algorithm>
#include <type_traits>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "core/control_factory.h"
#include "core/paths.h"
#include "ui/main/layout/primary_ui.h"

namespace kvx_sections {

inline wxSize Standard_Min() { return wxSize(50, Standard_Row_Height()); }
inline wxSize Standard_Max() { return wxSize(-1, Standard_Row_Height()); }

// The standard size; a button also keeps room for its whole label.
template <typename Control>
Control* Standard(Control* control) {
    wxSize min = Standard_Min();
    if constexpr (std::is_base_of_v<wxButton, Control>) min.SetWidth(std::max(min.GetWidth(), Button_Text_Width(control)));
    control->SetMinSize(min);
    control->SetMaxSize(Standard_Max());
    return control;
}

// A read-only digits-only field that shows what the control layer writes.
inline wxTextCtrl* Read_Only_Field(wxWindow* parent, const wxFont& font) {
    auto* field = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 Kvx_Text_Border, Numeric_Entry_Validator(false));
    field->SetFont(font);
    field->SetEditable(false);
    return Standard(field);
}

inline wxBoxSizer* Row_With_Label(yqStaticText* label) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    return row;
}

// "No Controls Available", centred, 10 pixels free above and below.
inline wxBoxSizer* Placeholder(wxWindow* section, const wxFont& font) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(Make_Static_Text(section, "No Controls Available", font), 0,
               wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 10);
    return sizer;
}

}  // namespace kvx_sections
