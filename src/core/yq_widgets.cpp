#include "core/yq_widgets.h"

#include <algorithm>
#include <wx/arrstr.h>
#include <wx/event.h>

#include "core/log.h"

// ---------------------------------------------------------------------------
// yqComboBox

yqComboBox::yqComboBox(wxWindow* parent, wxWindowID id)
    : wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                 wxCB_READONLY, wxDefaultValidator, "comboBox") {
    Bind(wxEVT_KEY_DOWN, &yqComboBox::On_Key_Down, this);
}

void yqComboBox::On_Key_Down(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key >= WXK_LEFT && key <= WXK_DOWN) {
        Log_Line("[CAMERA_SELECT] Cursor keys not supported for this operation", 37);
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------------------
// yqSlider

yqSlider::yqSlider(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum,
                   bool reset_as_release)
    : wxSlider(parent, id, value, minimum, maximum, wxDefaultPosition, wxDefaultSize,
               wxSL_HORIZONTAL, wxDefaultValidator, "slider"),
      slider_id(id),
      reset_as_release(reset_as_release),
      owner(parent) {
    Bind(wxEVT_RIGHT_DOWN, &yqSlider::On_Right_Down, this);
    Bind(wxEVT_MOUSEWHEEL, &yqSlider::On_Mouse_Wheel, this);
}

void yqSlider::Set_Default_Value(int value) { default_value = value; }

void yqSlider::On_Right_Down(wxMouseEvent&) {
    SetValue(default_value);
    // The owner applies the value exactly as if the user had let go of the
    // slider there; the event reaches it through the parent chain.
    wxScrollEvent reset(reset_as_release ? wxEVT_SCROLL_THUMBRELEASE : wxEVT_SCROLL_CHANGED,
                        slider_id, 0, 0);
    reset.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(reset);
}

// The wheel would change a camera value by accident while the user scrolls
// the control column.
void yqSlider::On_Mouse_Wheel(wxMouseEvent&) {}

// ---------------------------------------------------------------------------
// yqSlider64

yqSlider64::yqSlider64(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum)
    : wxSlider(parent, id, value, minimum, maximum, wxDefaultPosition, wxDefaultSize,
               wxSL_HORIZONTAL, wxDefaultValidator, "slider") {
    Bind(wxEVT_MOUSEWHEEL, &yqSlider64::On_Mouse_Wheel, this);
}

void yqSlider64::Set_Divisor(int value) {
    // A divisor below 1 would divide by zero or turn the scale around.
    divisor = value < 1 ? 1 : value;
}

int yqSlider64::To_Slider(int64_t value) const {
    return static_cast<int>(direct ? value : value / divisor);
}

int64_t yqSlider64::From_Slider(int value) const {
    return direct ? static_cast<int64_t>(value) : static_cast<int64_t>(value) * divisor;
}

void yqSlider64::Set_Range64(int64_t minimum, int64_t maximum) {
    // A maximum that does not exceed the divisor fits as it is.
    direct = !(divisor < maximum);
    SetRange(To_Slider(minimum), To_Slider(maximum));
}

void yqSlider64::Set_Max64(int64_t maximum) { SetRange(GetMin(), To_Slider(maximum)); }

void yqSlider64::Set_Min64(int64_t minimum) { SetRange(To_Slider(minimum), GetMax()); }

void yqSlider64::Set_Value64(int64_t value) { SetValue(To_Slider(value)); }

int64_t yqSlider64::Get_Value64() const { return From_Slider(GetValue()); }

int64_t yqSlider64::Get_Min64() const { return From_Slider(GetMin()); }

int64_t yqSlider64::Get_Max64() const { return From_Slider(GetMax()); }

int yqSlider64::Get_Divisor() const { return direct ? 1 : divisor; }

void yqSlider64::On_Mouse_Wheel(wxMouseEvent&) {}

// ---------------------------------------------------------------------------
// yqStaticText

yqStaticText::yqStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                           int fixed_size)
    : wxStaticText(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
      label_text(label),
      fixed_size(fixed_size) {}

void yqStaticText::Measure() {
    // Until a font is given the label is measured in the control's own font.
    // A wrapped label is measured line by line as it shows.
    const wxFont& font = label_font.IsOk() ? label_font : GetFont();
    const wxString shown = wrap_width > 0 ? GetLabel() : label_text;
    int width = 0;
    int height = 0;
    for (const wxString& line : wxSplit(shown, '\n', '\0')) {
        int line_width = 0;
        int line_height = 0;
        // An empty line is as high as any other.
        GetTextExtent(line.empty() ? wxString("W") : line, &line_width, &line_height, nullptr, nullptr, &font);
        if (!line.empty()) width = std::max(width, line_width);
        height += line_height;
    }
    SetMinSize(wxSize(width, height));
    CacheBestSize(wxSize(width, height));
}

void yqStaticText::Show_Label() {
    SetLabel(label_text);
    if (wrap_width > 0) wxStaticText::Wrap(wrap_width);
}

void yqStaticText::Set_Label_Font(const wxFont& font) {
    label_font = font;
    // Applying a font or a label drops the cached best size, so the measured
    // size is cached after the control has taken them; a wrapped label is
    // wrapped again in the new font.
    SetFont(font);
    if (wrap_width > 0) Show_Label();
    if (fixed_size) Measure();
}

void yqStaticText::Set_Label(const wxString& text) {
    label_text = text;
    Show_Label();
    if (fixed_size) Measure();
}

void yqStaticText::Wrap(int width) {
    wrap_width = width > 0 ? width : 0;
    Show_Label();
    if (fixed_size) Measure();
}

void yqStaticText::Fit_To_Text() {
    Measure();
    fixed_size = 1;
}

void yqStaticText::Get_Text_Size(int* width, int* height) const {
    const wxSize size = fixed_size ? GetBestSize() : GetSize();
    if (width) *width = size.x;
    if (height) *height = size.y;
}

// ---------------------------------------------------------------------------
// yqTextCtrl

wxBEGIN_EVENT_TABLE(yqTextCtrl, wxTextCtrl)
    EVT_LEFT_DOWN(yqTextCtrl::On_Left_Down)
    EVT_KILL_FOCUS(yqTextCtrl::On_Kill_Focus)
wxEND_EVENT_TABLE()

yqTextCtrl::yqTextCtrl(wxWindow* parent, wxWindowID id, const wxValidator& validator)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_THEME | wxTE_PROCESS_ENTER, validator, "text") {
    SetToolTip("Type value and press enter");
}

void yqTextCtrl::Set_Committed_Value(const wxString& text) {
    committed_value = text;
    SetValue(text);
}

void yqTextCtrl::On_Left_Down(wxMouseEvent& event) {
    text_at_click = GetValue();
    SelectAll();
    // The native press that follows puts the cursor where the user clicked
    // and drops the selection; select again once it has been handled.
    CallAfter([this] { SelectAll(); });
    event.Skip();
}

void yqTextCtrl::On_Kill_Focus(wxFocusEvent& event) {
    if (text_at_click == committed_value) {
        SetValue(text_at_click);
    } else if (text_at_click.empty()) {
        SetValue(committed_value);
    }
    event.Skip();
}
