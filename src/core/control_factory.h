#pragma once
// The building blocks of the control column, the observatory panels and most
// dialogs: a collapsible section with a dark title bar and a Minimise button,
// and factory functions that make every standard control with the program's
// row heights (28 pixels at the default font size, see Standard_Row_Height;
// title bars 30), minimum widths, fonts and window
// names. Every function returns a new window owned by its parent.
// User-interface thread only.

#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include "core/drawn_widgets.h"
#include "core/paths.h"
#include "core/yq_widgets.h"

// The theme border, kept apart for section title panels, bordered panels and
// text fields so that each can change on its own.
constexpr long Kvx_Title_Border = wxBORDER_THEME;
constexpr long Kvx_Panel_Border = wxBORDER_THEME;
constexpr long Kvx_Text_Border = wxBORDER_THEME;

// One collapsible section. The constructor adds the title bar to the section
// sizer; the caller gives that sizer to the section and adds the contents
// below. The owner's handler for the Minimise button's id hides and shows the
// contents.
class wxPanel_Controls : public wxPanel {
public:
    wxPanel_Controls(wxWindow* parent, wxBoxSizer* section_sizer, wxWindowID minimise_id,
                     const wxString& title, wxButton** minimise_button, bool button_on_left);
    ~wxPanel_Controls() override = default;

private:
    void Build_Title_Row(wxBoxSizer* section_sizer, wxWindowID minimise_id, const wxString& title,
                         wxButton** minimise_button, bool button_on_left);

    wxFont title_font;
};

wxPanel* Make_Panel(wxWindow* parent, wxSizer* sizer, bool plain);
wxPanel* Make_Default_Panel(wxWindow* parent, wxSizer* sizer);

wxTextCtrl* Make_Text_Ctrl(wxWindow* parent, wxWindowID id, const wxFont& font, bool editable);
wxTextCtrl* Make_Text_Ctrl_Value(wxWindow* parent, wxWindowID id, const wxValidator& validator,
                                 const wxFont& font, bool free_width);
wxTextCtrl* Make_Text_Ctrl_Enter(wxWindow* parent, wxWindowID id, const wxValidator& validator,
                                 const wxFont& font, long extra_style);
wxTextCtrl* Make_Text_Ctrl_Sized(wxWindow* parent, wxWindowID id, const wxSize& min_size,
                                 const wxSize& max_size, const wxFont& font);
wxTextCtrl* Make_Text_Ctrl_Validated(wxWindow* parent, wxWindowID id,
                                     const wxValidator& validator, const wxSize& min_size,
                                     const wxSize& max_size, const wxFont& font);

wxButton* Make_Button(wxWindow* parent, wxWindowID id, const wxString& label, const wxFont& font,
                      long style);
wxButton* Make_Button_Sized(wxWindow* parent, wxWindowID id, const wxString& label,
                            const wxSize& min_size, const wxSize& max_size, const wxFont& font,
                            long style);

// The width a button needs to show its whole label in its font, within the
// toolkit's padding and border.
int Button_Text_Width(wxButton* button);

wxChoice* Make_Choice(wxWindow* parent, wxWindowID id, const wxFont& font);
wxChoice* Make_Choice_Sized(wxWindow* parent, wxWindowID id, const wxSize& min_size,
                            const wxSize& max_size, const wxFont& font);

// Widens a choice's minimum to the width its widest entry needs, once its
// entries are in, so that a choice the sizer does not stretch shows every
// entry whole; its height stays as it is.
void Fit_Choice_To_Entries(wxChoice* choice);
wxComboBox* Make_ComboBox(wxWindow* parent, wxWindowID id, const wxFont& font,
                          bool process_enter);

// A label that keeps room for its whole text in the given font.
yqStaticText* Make_Static_Text(wxWindow* parent, const wxString& label, const wxFont& font);

// Range 0 to 100, starting at 0, until the caller changes it.
wxSpinCtrl* Make_Spin_Ctrl(wxWindow* parent, wxWindowID id, const wxFont& font);
wxSpinCtrlDouble* Make_Spin_Ctrl_Double(wxWindow* parent, wxWindowID id, const wxFont& font);

wxCheckBox* Make_Check_Box(wxWindow* parent, wxWindowID id, const wxString& label,
                           const wxFont& font);
yqLED* Make_LED(wxWindow* parent, const wxFont& font);
// Range 0 to 10; a right click resets it and reports a thumb release.
yqSlider* Make_Slider_Row(wxWindow* parent, wxWindowID id);

// Gives every member the largest width and the largest height found among
// them (labels by their measured text), so that a column of labels lines up
// its fields. An empty list changes nothing.
void Equalise_Label_Sizes(yqStaticText* const* labels, int count);
void Equalise_Label_Sizes(const std::vector<yqStaticText*>& labels);
void Equalise_Label_Sizes(const std::vector<wxWindow*>& windows);
