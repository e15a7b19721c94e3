/*
 * Turns mouse and key events on a preview canvas into shared state for the render thread and
 * events for the main window. A left press records a starting point, dragging derives from it an
 * offset for the reticle or the pan, or moves the far corner of a rectangle, and the release asks
 * about that rectangle. The key handlers track SHIFT, which switches the panning canvas from the
 * other uses to panning. Nothing is drawn here, and presses and drags are ignored until
 * Set_Input_State enables input.
 */
#include "display/preview_input.h"

#include <wx/event.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/notify.h"

namespace Korvinex {

// A drag of 50 pixels becomes an offset of 10 units at setting 1 and of 2 at setting 3. The OpenGL
// backend adds the offset turn after turn, so the divisor sets a speed rather than a distance.
double Pan_Speed_Divisor(int32_t setting) {
    switch (setting) {
        case 0: return 1.0;
        case 1: return 5.0;
        case 2: return 15.0;
        case 3: return 25.0;
        default: return 5.0;
    }
}

// The pointers are kept but not owned, so the canvas and the state must outlive this object.
// pan_speed may be null; it is read on each panning move, so a changed setting works even during a
// drag.
Preview_Input::Preview_Input(wxWindow* canvas, Capture_State* state, const int32_t* pan_speed,
                             bool panning, std::string tag)
    : canvas_(canvas), state_(state), pan_speed_(pan_speed), panning_(panning),
      tag_(std::move(tag)) {}

void Preview_Input::Left_Down(wxMouseEvent& event) {
    event.Skip();
    if (!input_enabled_) return;
    const int x = event.GetX();
    const int y = event.GetY();
    if (state_->show_reticle.load() || (panning_ && shift_held_)) {
        press_x_ = x;
        press_y_ = y;
    } else {
        Capture_State::Rectangle& r = state_->roi_drag_rect;
        r.start_x.exchange(x);
        r.start_y.exchange(y);
        // Both corners start at the press point, so the end of an earlier rectangle does not carry
        // over.
        r.end_x.exchange(x);
        r.end_y.exchange(y);
    }
}

void Preview_Input::Mouse_Move(wxMouseEvent& event) {
    event.Skip();
    if (!input_enabled_ || !event.Dragging()) return;
    const int x = event.GetX();
    const int y = event.GetY();
    if (state_->show_reticle.load() && !(panning_ && shift_held_)) {
        state_->reticle_offset.x.exchange(static_cast<float>(x - press_x_));
        state_->reticle_offset.y.exchange(static_cast<float>(y - press_y_));
    } else if (panning_ && shift_held_ && state_->image_exceeds_view.load()) {
        const double divisor = Pan_Speed_Divisor(pan_speed_ != nullptr ? *pan_speed_ : 1);
        state_->pan_offset.x.exchange(static_cast<float>((x - press_x_) / divisor));
        state_->pan_offset.y.exchange(static_cast<float>((y - press_y_) / divisor));
        state_->pan_changed.exchange(true);
    } else {
        state_->roi_drawing.exchange(true);
        state_->roi_drag_rect.end_x.exchange(x);
        state_->roi_drag_rect.end_y.exchange(y);
    }
}

void Preview_Input::Right_Down(wxMouseEvent& event) {
    event.Skip();
    if (!input_enabled_) return;
    if (state_->show_reticle.load()) {
        press_x_ = press_y_ = 1;
        state_->reticle_offset.x.exchange(1.0f);
        state_->reticle_offset.y.exchange(1.0f);
    } else if (panning_ && state_->pan_changed.load()) {
        press_x_ = press_y_ = 1;
        state_->pan_offset.x.exchange(1.0f);
        state_->pan_offset.y.exchange(1.0f);
    }
}

void Preview_Input::Left_Up(wxMouseEvent& event) {
    event.Skip();
    if (!input_enabled_) return;
    // The flag is cleared after the modal question, so the rectangle stays on show while the user
    // decides. A click without a drag asks nothing.
    if (state_->roi_drawing.load() && roi_allowed_) Confirm_Roi();
    state_->roi_drawing.exchange(false);
}

void Preview_Input::Confirm_Roi() {
    const double scale = state_->display_scale.load();
    // The negated test also refuses NaN, along with zero and negative scales.
    if (!(scale > 0.0)) {
        Log_Line(tag_ + " No display scale, the ROI is not set", 35);
        return;
    }
    // Dividing by the scale turns canvas positions into frame pixels. At a scale of 0.5, a drag
    // from (400, 300) to (100, 100) gives X 200, Y 200, width 600 and height 400.
    Capture_State::Rectangle& r = state_->roi_drag_rect;
    const double sx = r.start_x.load() / scale;
    const double sy = r.start_y.load() / scale;
    const double ex = r.end_x.load() / scale;
    const double ey = r.end_y.load() / scale;
    // A rectangle dragged up or to the left starts at its other corner.
    const int x = static_cast<int>(std::min(sx, ex));
    const int y = static_cast<int>(std::min(sy, ey));
    const int width = static_cast<int>(std::fabs(ex - sx));
    const int height = static_cast<int>(std::fabs(ey - sy));
    const std::string text = "Resolution: " + std::to_string(width) + "x" +
                             std::to_string(height) + " Position X=" + std::to_string(x) +
                             ", Y=" + std::to_string(y);
    Log_Line(tag_ + " Setting ROI values to: " + text, 37);
    const int answer = wxMessageBox(
        "ROI Area defined to the following values:\n\n" + text +
            ".\n\nDo you want to use this ROI setting",
        "Set Region of Interest", wxYES_NO | wxICON_QUESTION, canvas_);
    if (answer == wxYES) {
        // The start now holds frame pixels instead of canvas positions. The values are stored
        // before the event goes out, so its receiver finds them ready.
        r.start_x.exchange(x);
        r.start_y.exchange(y);
        state_->roi_size.width.exchange(width);
        state_->roi_size.height.exchange(height);
        if (target_ != nullptr) Kvx_SendEvent_Id(Event_Target(target_), Event_Roi_Confirmed);
    } else {
        Log_Line(tag_ + " ROI Change Cancelled", 37);
    }
}

void Preview_Input::Key_Down(wxKeyEvent& event) {
    if (!input_enabled_) return;
    const int key = event.GetKeyCode();
    // Pressing another key while SHIFT is down also ends the panning state.
    if (panning_) shift_held_ = key == WXK_SHIFT;
    if (target_ == nullptr) return;
    if (key == 'C' || key == 'P' || key == 'S') {
        Kvx_SendEvent_Value(Event_Target(target_), key, Event_Capture_Key);
        return;
    }
    if (panning_) event.Skip();
}

// Works even while input is disabled, so a SHIFT released during that time does not stay held.
void Preview_Input::Key_Up(wxKeyEvent& event) {
    shift_held_ = false;
    event.Skip();
}

}  // namespace Korvinex
