/*
 * Builds the program's standard controls and the title bars of its sections. Most factories create
 * a window without text, at default position and size, and pass it through Finish, which gives it
 * the font and size limits; labels, check boxes, lamps and sliders are set up in their own
 * functions. The short variants supply the usual row limits, the sized ones take them from the
 * caller. Equalise works later, on finished windows, and gives a group a common minimum size.
 * Apart from the optional button pointer of a title bar and the label array, pointers are used
 * unchecked and must not be null.
 */
#include "core/control_factory.h"

#include <algorithm>

#include "core/control_sizes.h"
#include "core/paths.h"

namespace {

// A width of -1 sets no limit, so a control may grow wide but not taller than a row. The height is
// asked for at every call, since it depends on the font size.
wxSize Row_Max() { return wxSize(-1, Standard_Row_Height()); }

// Applies the font and the program's size limits, in that order.
template <typename Control>
Control* Finish(Control* control, const wxFont& font, const wxSize& min_size,
                const wxSize& max_size) {
    control->SetFont(font);
    control->SetMinSize(min_size);
    control->SetMaxSize(max_size);
    // The control comes back in its own type, so a factory can wrap the new window in this call
    // and return the result.
    return control;
}

}  // namespace

// ---------------------------------------------------------------------------
// wxPanel_Controls

wxPanel_Controls::wxPanel_Controls(wxWindow* parent, wxBoxSizer* section_sizer,
                                   wxWindowID minimise_id, const wxString& title,
                                   wxButton** minimise_button, bool button_on_left)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "Kvx-Standard-Panel") {
    // Has to come first: Build_Title_Row gives title_font to both the label and the button.
    Set_App_Font(title_font, 8, Font_Family_Default, false);
    Build_Title_Row(section_sizer, minimise_id, title, minimise_button, button_on_left);
}

void wxPanel_Controls::Build_Title_Row(wxBoxSizer* section_sizer, wxWindowID minimise_id,
                                       const wxString& title, wxButton** minimise_button,
                                       bool button_on_left) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The bar is a child of this panel, so section_sizer has to be laid out as this panel's
    // content. The label and button are children of the bar, because the row sizer that places
    // them belongs to it.
    auto* bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | Kvx_Title_Border, "panel");
    bar->SetSizer(row);
    bar->SetForegroundColour(wxColour(255, 255, 255));
    // Set before the button is made, which takes its own background from the bar further down.
    bar->SetBackgroundColour(wxColour(40, 40, 40));
    // Maximum and minimum share the height of 30, so the bar keeps it; its width is free from 50
    // upwards.
    bar->SetMaxSize(wxSize(-1, 30));
    bar->SetMinSize(wxSize(50, 30));

    auto* label = new yqStaticText(bar, wxID_ANY, title, 1);
    label->Set_Label_Font(title_font);

    auto* button = new wxButton(bar, minimise_id, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, "button");
    // A caller that has no use for the button passes null. The bar owns the button in either case.
    if (minimise_button) *minimise_button = button;
    button->SetFont(title_font);
    button->SetToolTip("Minimise");
    button->SetLabel(wxString::FromUTF8("\xe2\x96\xb2"));  // up-pointing triangle
    button->SetForegroundColour(wxColour(255, 255, 255));
    // The bar's own face, also under the pointer: the theme's hover face is
    // nearly white and would hide the white arrow.
    button->SetBackgroundColour(bar->GetBackgroundColour());

    if (button_on_left) {
        // Equal minimum and maximum ask for a square button, although its proportion of 1 gives it
        // a share of the spare width like the label's.
        button->SetMinSize(wxSize(30, 30));
        button->SetMaxSize(wxSize(30, 30));
        row->Add(button, 1, wxEXPAND | wxALL, 0);
        row->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxALL, 0);
    } else {
        button->SetMinSize(wxSize(-1, 30));
        button->SetMaxSize(wxSize(40, 30));
        // An empty spacer whose left border of 5 pixels keeps the title off the edge.
        row->Add(0, 0, 0, wxLEFT, 5);
        row->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxALL, 0);
        // An empty spacer that takes part of the spare width and so pushes the button towards the
        // right end.
        row->Add(0, 0, 1, 0, 0);
        row->Add(button, 1, wxEXPAND | wxALL, 0);
    }
    // Proportion 0 keeps the bar from taking spare height from the contents that the caller adds
    // below it.
    section_sizer->Add(bar, 0, wxEXPAND | wxBOTTOM, 5);
}

// ---------------------------------------------------------------------------
// Panels

wxPanel* Make_Panel(wxWindow* parent, wxSizer* sizer, bool plain) {
    // The border is the one difference that plain makes. The panel takes ownership of the sizer,
    // which must not belong to another window.
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | (plain ? long(wxBORDER_NONE) : Kvx_Panel_Border),
                              "panel");
    panel->SetSizer(sizer);
    return panel;
}

// Differs from a bordered Make_Panel in its window name alone.
wxPanel* Make_Default_Panel(wxWindow* parent, wxSizer* sizer) {
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | Kvx_Panel_Border, "Kvx-Default-Panel");
    panel->SetSizer(sizer);
    return panel;
}

// ---------------------------------------------------------------------------
// Text fields

namespace {

// Common start of the text field factories. It adds no style of its own, so each caller passes the
// border. wxWidgets keeps a clone of the validator, so the caller's may be a temporary.
wxTextCtrl* New_Text_Ctrl(wxWindow* parent, wxWindowID id, const wxValidator& validator,
                          long style) {
    return new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
                          validator, "text");
}

}  // namespace

wxTextCtrl* Make_Text_Ctrl(wxWindow* parent, wxWindowID id, const wxFont& font, bool editable) {
    auto* text = Finish(New_Text_Ctrl(parent, id, wxDefaultValidator, Kvx_Text_Border), font,
                        wxSize(50, Standard_Row_Height()), Row_Max());
    // Set after creation and not as a read-only style, so the caller can switch it later with the
    // same call.
    text->SetEditable(editable);
    return text;
}

wxTextCtrl* Make_Text_Ctrl_Value(wxWindow* parent, wxWindowID id, const wxValidator& validator,
                                 const wxFont& font, bool free_width) {
    // A minimum width of -1 does not mean zero: sizers then use the toolkit's best width for the
    // field. With 50 the field can be squeezed further.
    return Finish(New_Text_Ctrl(parent, id, validator, Kvx_Text_Border), font,
                  free_width ? wxSize(-1, Standard_Row_Height()) : wxSize(50, Standard_Row_Height()), Row_Max());
}

// The extra style is combined with the border and does not replace it. Enter events need
// wxTE_PROCESS_ENTER in extra_style; it is not added here.
wxTextCtrl* Make_Text_Ctrl_Enter(wxWindow* parent, wxWindowID id, const wxValidator& validator,
                                 const wxFont& font, long extra_style) {
    return Finish(New_Text_Ctrl(parent, id, validator, extra_style | Kvx_Text_Border), font,
                  wxSize(50, Standard_Row_Height()), Row_Max());
}

// The caller's limits stand in for the row height as well, so a field taller than a row is made
// here. A -1 leaves that dimension to the toolkit.
wxTextCtrl* Make_Text_Ctrl_Sized(wxWindow* parent, wxWindowID id, const wxSize& min_size,
                                 const wxSize& max_size, const wxFont& font) {
    return Finish(New_Text_Ctrl(parent, id, wxDefaultValidator, Kvx_Text_Border), font, min_size,
                  max_size);
}

wxTextCtrl* Make_Text_Ctrl_Validated(wxWindow* parent, wxWindowID id,
                                     const wxValidator& validator, const wxSize& min_size,
                                     const wxSize& max_size, const wxFont& font) {
    return Finish(New_Text_Ctrl(parent, id, validator, Kvx_Text_Border), font, min_size,
                  max_size);
}

// ---------------------------------------------------------------------------
// Buttons, choices, labels

wxButton* Make_Button(wxWindow* parent, wxWindowID id, const wxString& label, const wxFont& font,
                      long style) {
    // With no minimum width given, sizers keep the button at least as wide as its best size, which
    // follows the label.
    return Make_Button_Sized(parent, id, label, wxSize(-1, Standard_Row_Height()), Row_Max(), font, style);
}

wxButton* Make_Button_Sized(wxWindow* parent, wxWindowID id, const wxString& label,
                            const wxSize& min_size, const wxSize& max_size, const wxFont& font,
                            long style) {
    auto* button = Finish(new wxButton(parent, id, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, style, wxDefaultValidator, "button"),
                          font, min_size, max_size);
    // An ampersand in the label marks the access key, so one that should be seen has to be
    // doubled.
    button->SetLabel(label);
    return button;
}

wxChoice* Make_Choice(wxWindow* parent, wxWindowID id, const wxFont& font) {
    // The minimum of 50 ignores the entries, which are not there yet; Fit_Choice_To_Entries can
    // widen it once they are.
    return Make_Choice_Sized(parent, id, wxSize(50, Standard_Row_Height()), Row_Max(), font);
}

wxChoice* Make_Choice_Sized(wxWindow* parent, wxWindowID id, const wxSize& min_size,
                            const wxSize& max_size, const wxFont& font) {
    return Finish(new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                               wxDefaultValidator, "choice"),
                  font, min_size, max_size);
}

int Button_Text_Width(wxButton* button) {
    // The toolkit's own measure, in the button's font.
    Update_Control_Sizes(button);
    // The best size is cached, so it is read after the update above has dropped the old value;
    // otherwise the width could belong to an earlier font.
    return button->GetBestSize().GetWidth();
}

void Fit_Choice_To_Entries(wxChoice* choice) {
    // The cached size may date from before the entries were added.
    choice->InvalidateBestSize();
    const wxSize min = choice->GetMinSize();
    // The width only grows: a minimum of 50 with entries needing 132 becomes 132, while 200 stays
    // 200. Removing entries and calling again does not narrow the choice.
    choice->SetMinSize(wxSize(std::max(min.GetWidth(), choice->GetBestSize().GetWidth()), min.GetHeight()));
}

wxComboBox* Make_ComboBox(wxWindow* parent, wxWindowID id, const wxFont& font,
                          bool process_enter) {
    // Without process_enter the style is 0 and Enter keeps its usual meaning in the window, such
    // as pressing a dialog's default button.
    return Finish(new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 nullptr, process_enter ? wxTE_PROCESS_ENTER : 0,
                                 wxDefaultValidator, "comboBox"),
                  font, wxSize(-1, Standard_Row_Height()), Row_Max());
}

// Sets no size limits, unlike most factories here; a column of labels gets its common minimum from
// Equalise_Label_Sizes.
yqStaticText* Make_Static_Text(wxWindow* parent, const wxString& label, const wxFont& font) {
    auto* text = new yqStaticText(parent, wxID_ANY, label, 1);
    text->Set_Label_Font(font);
    return text;
}

// ---------------------------------------------------------------------------
// Spin controls, check boxes, lamps, sliders

namespace {

// A spin field is a row high, or as high as the toolkit's spin field is at
// the least in its font (taller than a row in most themes): given less, its
// field is measured below its minimum and the toolkit warns.
template <typename Spin>
Spin* Finish_Spin(Spin* spin, const wxFont& font) {
    // Puts the font in place before the field is measured; the two limits it sets are replaced
    // below.
    Finish(spin, font, wxSize(-1, Standard_Row_Height()), Row_Max());
    // With rows of 28, a toolkit minimum of 34 gives 34 and one of 20 gives 28. A control without
    // a toolkit widget measures 0 and so gets the row height.
    const int height = std::max(Standard_Row_Height(), Toolkit_Least_Height(spin));
    // Minimum and maximum get the same height, so a sizer can stretch the field in width only.
    spin->SetMinSize(wxSize(-1, height));
    spin->SetMaxSize(wxSize(Row_Max().GetWidth(), height));
    return spin;
}

}  // namespace

// Made with wxTE_PROCESS_ENTER, so Enter in the field reaches the program as an event of the
// field.
wxSpinCtrl* Make_Spin_Ctrl(wxWindow* parent, wxWindowID id, const wxFont& font) {
    auto* spin = new wxSpinCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 0, 100, 0, "wxSpinCtrl");
    spin->SetIncrement(1);
    return Finish_Spin(spin, font);
}

wxSpinCtrlDouble* Make_Spin_Ctrl_Double(wxWindow* parent, wxWindowID id, const wxFont& font) {
    // The last numbers are the range 0 to 100, the starting value 0 and the step 1; a caller that
    // wants finer steps sets its own increment.
    return Finish_Spin(new wxSpinCtrlDouble(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                            wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 0, 100, 0, 1, "wxSpinCtrlDouble"),
                       font);
}

wxCheckBox* Make_Check_Box(wxWindow* parent, wxWindowID id, const wxString& label,
                           const wxFont& font) {
    auto* check = new wxCheckBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "check");
    check->SetFont(font);
    check->SetLabel(label);
    // Measured with its label from now on, not as the empty box it was made.
    check->InvalidateBestSize();
    // The width is left at -1, so the best size, now including the label, serves as the minimum.
    check->SetMinSize(wxSize(-1, Standard_Row_Height()));
    check->SetMaxSize(Row_Max());
    return check;
}

yqLED* Make_LED(wxWindow* parent, const wxFont& font) {
    auto* led = new yqLED(parent);
    led->SetFont(font);
    // The same limits as Finish gives with a free width: one row high, as wide as the sizer
    // allows.
    led->SetMaxSize(Row_Max());
    led->SetMinSize(wxSize(-1, Standard_Row_Height()));
    return led;
}

yqSlider* Make_Slider_Row(wxWindow* parent, wxWindowID id) {
    auto* slider = new yqSlider(parent, id, 0, 0, 10, true);
    slider->SetToolTip("Right click to reset to default");
    // Only the height is capped; no minimum is set here, so that is left to the slider itself.
    slider->SetMaxSize(Row_Max());
    return slider;
}

// ---------------------------------------------------------------------------
// Label columns

namespace {

// Measures all items before changing one, so that no new minimum can influence a later
// measurement. Width and height are taken separately: items of 80 x 16 and 60 x 20 both get 80 x
// 20.
template <typename Item, typename Measure>
void Equalise(const std::vector<Item*>& items, Measure measure) {
    if (items.empty()) return;
    wxSize largest(0, 0);
    for (Item* item : items) {
        const wxSize size = measure(item);
        largest.x = std::max(largest.x, size.x);
        largest.y = std::max(largest.y, size.y);
    }
    // Replaces any earlier minimum. The windows take their new places at the next layout of their
    // sizer, which the caller has to bring about.
    for (Item* item : items) item->SetMinSize(largest);
}

// Measures the text and not the window, so it gives a useful result before the first layout. Text
// and font have to be final by then.
wxSize Label_Size(yqStaticText* label) {
    int width = 0;
    int height = 0;
    label->Get_Text_Size(&width, &height);
    return wxSize(width, height);
}

}  // namespace

void Equalise_Label_Sizes(yqStaticText* const* labels, int count) {
    // A null array or a count of zero or less changes nothing. Only the pointers are copied into
    // the vector, not the labels.
    if (!labels || count <= 0) return;
    Equalise_Label_Sizes(std::vector<yqStaticText*>(labels, labels + count));
}

void Equalise_Label_Sizes(const std::vector<yqStaticText*>& labels) {
    Equalise(labels, Label_Size);
}

void Equalise_Label_Sizes(const std::vector<wxWindow*>& windows) {
    // Takes the size each window has at this moment, so windows that are still to be resized
    // should be passed in afterwards.
    Equalise(windows, [](wxWindow* window) { return window->GetSize(); });
}
