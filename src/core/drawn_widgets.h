#pragma once
// Widgets that show state rather than take values: the progress bar with its
// line of text, the narrow arrow button that hides and shows split panes, and
// the status lamp (off red, ready green, blinking orange).

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/brush.h>
#include <wx/timer.h>
#include <wx/window.h>

// Gauge with a line of text, drawn by the native renderer.
class yqProgress : public wxWindow {
public:
    yqProgress(wxWindow* parent, wxWindowID id, int maximum);
    ~yqProgress() override;

    void Set_Range(int maximum);
    void Set_Value(int value);
    void Set_Text(const wxString& text);
    int Get_Range() const;
    int Get_Value() const;
    wxString Get_Text() const;
    // With keep false, swaps the bar between its blue and black brush; in any
    // case fills the gauge.
    void Toggle_Busy(bool keep);
    const wxBrush& Get_Bar_Brush() const { return bar_brush; }

private:
    void On_Paint(wxPaintEvent& event);
    void On_Timer(wxTimerEvent& event);

    int value = 0;
    int maximum = 0;
    bool highlight = true;
    wxString text;
    wxTimer* timer = nullptr;
    wxBrush bar_brush;
};

// Narrow self-drawn button carrying one arrow character.
class yqVertButton : public wxWindow {
public:
    yqVertButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxFont& font);
    ~yqVertButton() override = default;

    // Shows the new label before the caller goes on.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override { return label; }

private:
    void On_Paint(wxPaintEvent& event);
    void On_Left_Down(wxMouseEvent& event);
    void On_Enter(wxMouseEvent& event);
    void On_Leave(wxMouseEvent& event);

    bool hovered = false;
    wxString label;
    wxBrush normal_brush;
    wxBrush hover_brush;
};

// 20 x 20 connection lamp: off (red), ready (green) or blinking (orange and
// blank in turn every 500 ms).
class yqLED : public wxBitmapButton {
public:
    explicit yqLED(wxWindow* parent);
    ~yqLED() override;

    void Set_Off();
    void Start_Blink();
    void Set_Ready();

private:
    void Show_Image(const wxBitmap& image);
    void On_Blink(wxTimerEvent& event);

    wxBitmap image_off;
    wxBitmap image_blink_a;
    wxBitmap image_ready;
    wxBitmap image_blink_b;
    wxTimer* blink_timer = nullptr;
    int timer_id = 1000;
    bool blink_phase = false;
};
