#pragma once
// The program's own thin control classes: a combo box that ignores the cursor
// keys, sliders that reset on a right click and ignore the mouse wheel, a
// slider that carries 64-bit values, a label that measures its own text and a
// value field that takes back what was typed but not confirmed with Enter.
// All of them live on the user-interface thread and belong to their parent.

#include <cstdint>
#include <wx/combobox.h>
#include <wx/font.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

// Read-only combo box (the camera list of the connection dialog). The cursor
// keys would change the selection behind the user's back; they are refused.
class yqComboBox : public wxComboBox {
public:
    yqComboBox(wxWindow* parent, wxWindowID id);
    ~yqComboBox() override = default;

private:
    void On_Key_Down(wxKeyEvent& event);
};

// Slider of a camera value. A right click puts it back to its default value and
// tells the owner with a scroll event, as if the user had moved it there.
class yqSlider : public wxSlider {
public:
    yqSlider(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum,
             bool reset_as_release);
    ~yqSlider() override = default;

    void Set_Default_Value(int value);

private:
    void On_Right_Down(wxMouseEvent& event);
    void On_Mouse_Wheel(wxMouseEvent& event);

    int slider_id;
    int default_value = 0;
    bool reset_as_release;
    [[maybe_unused]] wxWindow* owner;
};

// Slider for 64-bit values (exposure times). The toolkit's slider holds an int,
// so values are divided by a divisor on the way in and multiplied on the way
// out, unless the range fits as it is ("direct").
class yqSlider64 : public wxSlider {
public:
    yqSlider64(wxWindow* parent, wxWindowID id, int value, int minimum, int maximum);
    ~yqSlider64() override = default;

    // Set before the range and the value: it changes nothing shown.
    void Set_Divisor(int value);
    void Set_Range64(int64_t minimum, int64_t maximum);
    void Set_Max64(int64_t maximum);
    void Set_Min64(int64_t minimum);
    void Set_Value64(int64_t value);
    int64_t Get_Value64() const;
    int64_t Get_Min64() const;
    int64_t Get_Max64() const;
    int Get_Divisor() const;

private:
    int To_Slider(int64_t value) const;
    int64_t From_Slider(int value) const;
    void On_Mouse_Wheel(wxMouseEvent& event);

    int divisor = 1;
    bool direct = false;
};

// Label that can keep room for its whole text in a font of its own, so that a
// sizer never cuts it when the font differs from the control's default.
class yqStaticText : public wxStaticText {
public:
    yqStaticText(wxWindow* parent, wxWindowID id, const wxString& label, int fixed_size);
    ~yqStaticText() override = default;

    void Set_Label_Font(const wxFont& font);
    void Set_Label(const wxString& text);
    void Fit_To_Text();
    // Breaks the label into lines no wider than the width, as the toolkit's
    // Wrap does, and keeps doing so for later labels and fonts; a label
    // that follows its text is measured as wrapped, line by line.
    void Wrap(int width);
    // The measured text size when fixed_size is set, else the window's size.
    void Get_Text_Size(int* width, int* height) const;

private:
    void Measure();

    // The label as it shows: wrapped at wrap_width when that is set.
    void Show_Label();

    wxString label_text;
    wxFont label_font;
    int fixed_size;
    int wrap_width = 0;
};

// Value field paired with a slider. Values are confirmed with Enter (the owner
// handles the text-enter event); a value typed but not confirmed is taken back
// when the field loses the focus.
class yqTextCtrl : public wxTextCtrl {
public:
    yqTextCtrl(wxWindow* parent, wxWindowID id, const wxValidator& validator);
    ~yqTextCtrl() override = default;

    // The value the program applied or read back; shown at once.
    void Set_Committed_Value(const wxString& text);

private:
    void On_Left_Down(wxMouseEvent& event);
    void On_Kill_Focus(wxFocusEvent& event);

    wxString text_at_click;
    wxString committed_value;

    wxDECLARE_EVENT_TABLE();
};
