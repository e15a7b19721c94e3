/*
 * Paints a text gauge and a one-label button by hand, and switches the images of a bitmap button
 * that serves as a lamp. The two painted widgets share one pattern: a setter or mouse handler
 * changes a field and asks for a repaint, and the paint handler draws from the fields alone. The
 * lamp swaps bitmaps decoded once at construction, and a timer event alternates two of them while
 * it blinks. As window code, it belongs on the user-interface thread.
 */
#include "core/drawn_widgets.h"

#include <algorithm>
#include <cstdio>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "core/lamp_images.h"

namespace {

const wxColour Bar_Blue(0, 107, 206, 255);
const wxColour Bar_Black(0, 0, 0);

}  // namespace

// ---------------------------------------------------------------------------
// yqProgress

yqProgress::yqProgress(wxWindow* parent, wxWindowID id, int maximum) {
    // One line of text in the default font, with a little room around it.
    wxScreenDC screen;
    screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int text_height = screen.GetTextExtent("M").GetHeight();
    // The width is left to the toolkit and the height is fixed: a 17-pixel text gives a 21-pixel
    // bar. If creation fails, timer stays null, which the destructor's delete accepts.
    if (!Create(parent, id, wxDefaultPosition, wxSize(-1, text_height + 4), 0, "panel")) return;
    value = 0;
    this->maximum = maximum;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    timer = new wxTimer(this, 10000);
    bar_brush.SetColour(Bar_Blue);
    Bind(wxEVT_PAINT, &yqProgress::On_Paint, this);
    Bind(wxEVT_TIMER, &yqProgress::On_Timer, this, 10000);
}

yqProgress::~yqProgress() { delete timer; }

void yqProgress::Set_Range(int maximum) {
    this->maximum = maximum;
    Refresh(true);
}

void yqProgress::Set_Value(int value) {
    this->value = value;
    Refresh(true);
}

void yqProgress::Set_Text(const wxString& text) {
    this->text = text;
    Refresh(true);
}

int yqProgress::Get_Range() const { return maximum; }

int yqProgress::Get_Value() const { return value; }

wxString yqProgress::Get_Text() const { return text; }

// highlight starts true, so the first call with keep false turns the blue brush black, the second
// turns it blue again, and so on.
void yqProgress::Toggle_Busy(bool keep) {
    if (!keep) {
        bar_brush.SetColour(highlight ? Bar_Black : Bar_Blue);
        highlight = !highlight;
    }
    // The previous value is lost: Get_Value returns the maximum until the next Set_Value.
    value = maximum;
    Refresh(true);
}

void yqProgress::On_Paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(bar_brush);
    const wxRect area = GetClientRect();
    wxRendererNative& renderer = wxRendererNative::Get();
    // The renderer scales by the range: an empty range draws an empty gauge
    // instead of dividing by zero, and the bar never runs past its frame.
    const int range = maximum > 0 ? maximum : 1;
    // With a maximum of 50, a value of 70 is drawn as 50 and -5 as 0. The stored value is not
    // changed, so raising the range later can show more of it.
    const int shown = maximum > 0 ? std::clamp(value, 0, maximum) : 0;
    renderer.DrawGauge(this, dc, area, shown, range, 0);
    // Drawn after the gauge so that the text lies on top of the bar; a text too wide for the area
    // ends in an ellipsis.
    renderer.DrawItemText(this, dc, text, area, wxALIGN_CENTRE, 0, wxELLIPSIZE_END);
}

void yqProgress::On_Timer(wxTimerEvent&) {
    std::fputs("-------- >>>> Timer is running\n", stderr);
}

// ---------------------------------------------------------------------------
// yqVertButton

yqVertButton::yqVertButton(wxWindow* parent, wxWindowID id, const wxString& label,
                           const wxFont& font)
    : label(label) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!Create(parent, id, wxDefaultPosition, wxDefaultSize, 0, "panel")) return;
    SetFont(font);
    Bind(wxEVT_PAINT, &yqVertButton::On_Paint, this);
    Bind(wxEVT_LEFT_DOWN, &yqVertButton::On_Left_Down, this);
    Bind(wxEVT_ENTER_WINDOW, &yqVertButton::On_Enter, this);
    Bind(wxEVT_LEAVE_WINDOW, &yqVertButton::On_Leave, this);
    normal_brush.SetColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    hover_brush.SetColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
}

void yqVertButton::SetLabel(const wxString& label) {
    this->label = label;
    Refresh(true);
    Update();
}

void yqVertButton::On_Paint(wxPaintEvent&) {
    const wxBrush& brush = hovered ? hover_brush : normal_brush;
    int w = 0;
    int h = 0;
    GetClientSize(&w, &h);
    int tw = 0;
    int th = 0;
    GetTextExtent(label, &tw, &th);
    // Only the coordinate across the narrow side is centred; along the other, the text starts at
    // the midpoint. A 12 x 200 button with an 8 x 16 label gets x = 6 - 4 = 2 and y = 100. A
    // square button takes the else branch.
    int x = w / 2;
    int y = h / 2;
    if (h > w) {
        x = w / 2 - tw / 2;
    } else {
        y = h / 2 - th / 2;
    }
    wxAutoBufferedPaintDC dc(this);
    dc.SetBrush(brush);
    dc.DrawRectangle(0, 0, w, h);
    dc.DrawText(label, x, y);
}

// Acts on the press, not the release. wxScrollEvent derives from wxCommandEvent, so ordinary
// button handlers receive it under this window's id. AddPendingEvent queues a copy, so the local
// event may go out of scope and the handler runs after this one has returned.
void yqVertButton::On_Left_Down(wxMouseEvent& event) {
    wxScrollEvent click(wxEVT_BUTTON, event.GetId(), 0, 0);
    click.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(click);
}

void yqVertButton::On_Enter(wxMouseEvent&) {
    hovered = true;
    Refresh(true);
    // Repaints at once instead of waiting for the next paint event, so the hover colour follows
    // the pointer even when the event queue is busy.
    Update();
}

void yqVertButton::On_Leave(wxMouseEvent&) {
    hovered = false;
    Refresh(true);
    Update();
}

// ---------------------------------------------------------------------------
// yqLED

yqLED::yqLED(wxWindow* parent)
    : wxBitmapButton(parent, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                     wxBORDER_NONE, wxDefaultValidator, "button") {
    // The images are decoded through the toolkit's PNG handler, which the
    // application may not have registered.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    image_off = wxBitmap::NewFromPNGData(Lamp_Off_Png, Lamp_Off_Png_Size);
    image_blink_a = wxBitmap::NewFromPNGData(Lamp_Blink_A_Png, Lamp_Blink_A_Png_Size);
    image_ready = wxBitmap::NewFromPNGData(Lamp_Ready_Png, Lamp_Ready_Png_Size);
    image_blink_b = wxBitmap::NewFromPNGData(Lamp_Blink_B_Png, Lamp_Blink_B_Png_Size);
    Enable(true);
    blink_timer = new wxTimer(this, timer_id);
    Show_Image(image_off);
    Bind(wxEVT_TIMER, &yqLED::On_Blink, this, timer_id);
}

yqLED::~yqLED() { delete blink_timer; }

void yqLED::Show_Image(const wxBitmap& image) {
    SetBitmapLabel(image);
    SetBitmapPosition(wxLEFT);
}

void yqLED::Set_Off() {
    // Stopped before the image changes, or the next tick would replace the steady image with a
    // blinking one.
    blink_timer->Stop();
    Show_Image(image_off);
}

// The image shown now stays until the first tick, 500 ms later. Calling this while blinking
// restarts that interval.
void yqLED::Start_Blink() { blink_timer->Start(500, wxTIMER_CONTINUOUS); }

void yqLED::Set_Ready() {
    blink_timer->Stop();
    Show_Image(image_ready);
    // Also brings back a lamp that was hidden; Set_Off and Start_Blink leave the visibility alone.
    Show(true);
}

// blink_phase is true while image A is the last one this handler showed. Stopping does not reset
// it, so a later blink carries on with the other image.
void yqLED::On_Blink(wxTimerEvent&) {
    if (!blink_phase) {
        Show_Image(image_blink_a);
        blink_phase = true;
    } else {
        Show_Image(image_blink_b);
        blink_phase = false;
    }
}
