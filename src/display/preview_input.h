#pragma once
// What the two preview canvases do with the user's mouse and keys over the
// picture: drags move the reticle or draw a region-of-interest rectangle
// (and, on the OpenGL canvas with SHIFT held, pan the picture), a right
// click puts the reticle home, releasing the left button after a rectangle
// asks to confirm the region and posts it to the main window, and the keys
// C, P and S go to the canvas's event target. Every value goes into
// Capture_State, which the preview's render thread reads.

#include <cstdint>
#include <string>

class wxKeyEvent;
class wxMouseEvent;
class wxEvtHandler;
class wxWindow;
struct Capture_State;

namespace Korvinex {

constexpr int Event_Capture_Key = 1000042;   // value: key code 67, 80 or 83
constexpr int Event_Roi_Confirmed = 1000043;

// The pan step divisor of the mouse-panning speed setting (0 maximum, 1
// fast, 2 intermediate, 3 slow; any other value as fast).
double Pan_Speed_Divisor(int32_t setting);

class Preview_Input {
public:
    // panning: the OpenGL canvas, which pans with SHIFT held.
    Preview_Input(wxWindow* canvas, Capture_State* state, const int32_t* pan_speed, bool panning,
                  std::string tag);

    void Set_Main_Window(wxEvtHandler* target) { target_ = target; }
    void Set_Input_State(bool roi_allowed, bool input_enabled) {
        roi_allowed_ = roi_allowed;
        input_enabled_ = input_enabled;
    }
    wxEvtHandler* Main_Window() const { return target_; }

    void Left_Down(wxMouseEvent& event);
    void Mouse_Move(wxMouseEvent& event);
    void Right_Down(wxMouseEvent& event);
    void Left_Up(wxMouseEvent& event);
    void Key_Down(wxKeyEvent& event);
    void Key_Up(wxKeyEvent& event);

private:
    // The dragged rectangle in frame pixels, confirmed by the user.
    void Confirm_Roi();

    wxWindow* canvas_;
    Capture_State* state_;
    const int32_t* pan_speed_;
    const bool panning_;
    const std::string tag_;
    wxEvtHandler* target_ = nullptr;
    int32_t press_x_ = 0;
    int32_t press_y_ = 0;
    bool shift_held_ = false;
    bool roi_allowed_ = false;
    bool input_enabled_ = false;
};

}  // namespace Korvinex
