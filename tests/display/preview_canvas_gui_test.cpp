// The preview canvases turning mouse and key events into Capture_State
// values and notifications.

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "capture/capture_state.h"
#include "display/yq_preview_gl.h"
#include "display/yq_preview_sdl.h"
#include "support/message_box_recorder.h"
#include "display/display_gui_support.h"

namespace {

using Notice = kvx_test::Notice_Window::Notice;

// Both canvases write to the same state and report to the same notices, so one loop can run a
// gesture on each in turn. Values left by the first canvas are still there when the second starts.
class Canvas_Test : public ::testing::Test {
protected:
    // Input starts enabled with regions allowed on both canvases. A display scale of 1.0 makes
    // window distances and image distances equal, so only a test that changes the scale has to
    // convert.
    void SetUp() override {
        frame_ = kvx_test::Show_Frame(400, 300);
        // The list is zero-terminated, and 16 is the value belonging to WX_GL_DEPTH_SIZE.
        const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
        gl_ = new yqPreviewGL(frame_, attributes, &state, &pan_speed);
        sdl_ = new yqPreviewSDL(frame_, &state);
        for (auto set : {Set_Gl(), Set_Sdl()}) set(&notices, true, true);
        state.display_scale = 1.0;
    }
    // wxWidgets deletes a destroyed frame later, from the event loop, and its child canvases go
    // with it. Pumping here lets that happen while state and pan_speed, whose addresses the
    // canvases were given, still exist.
    void TearDown() override {
        frame_->Destroy();
        kvx_test::Pump_Events();
    }

    using Setter = std::function<void(wxEvtHandler*, bool, bool)>;
    // Wrapping the calls in one function type lets a single loop configure two canvas classes. gl_
    // is read when the setter runs, so it must be called after the canvas is made.
    Setter Set_Gl() {
        return [this](wxEvtHandler* t, bool roi, bool on) {
            gl_->Set_Main_Window(t);
            gl_->Set_Input_State(roi, on);
        };
    }
    Setter Set_Sdl() {
        return [this](wxEvtHandler* t, bool roi, bool on) {
            sdl_->Set_Main_Window(t);
            sdl_->Set_Input_State(roi, on);
        };
    }

    // Sends a mouse event through the window's event table; true when the
    // handler passed it on.
    static bool Mouse(wxWindow* w, wxEventType type, int x, int y, bool left = false,
                      bool right = false) {
        wxMouseEvent e(type);
        e.SetEventObject(w);
        e.SetId(w->GetId());
        e.m_x = x;
        e.m_y = y;
        // A motion event's type doesn't tell which buttons are held; wxMouseEvent answers that
        // from these flags. Leaving both false makes a plain move instead of a drag.
        e.m_leftDown = left;
        e.m_rightDown = right;
        // ProcessEvent runs the handler before returning, so direct changes to state can be
        // checked without pumping.
        w->GetEventHandler()->ProcessEvent(e);
        return e.GetSkipped();
    }
    // Returns true when the handler skipped the key, that is, left it for further processing, and
    // false when it was consumed.
    static bool Key(wxWindow* w, wxEventType type, int code) {
        wxKeyEvent e(type);
        e.SetEventObject(w);
        e.m_keyCode = code;
        w->GetEventHandler()->ProcessEvent(e);
        return e.GetSkipped();
    }
    // Stops with the button still down, so a test can look at the state in mid-drag and send the
    // release itself.
    static void Drag(wxWindow* w, int x0, int y0, int x1, int y1) {
        Mouse(w, wxEVT_LEFT_DOWN, x0, y0, true);
        Mouse(w, wxEVT_MOTION, (x0 + x1) / 2, (y0 + y1) / 2, true);
        Mouse(w, wxEVT_MOTION, x1, y1, true);
    }

    Capture_State state;
    // The OpenGL canvas gets the address, so a test can change the speed between drags without
    // making a new canvas.
    int32_t pan_speed = 1;
    kvx_test::Notice_Window notices;
    // The frame is the parent of both canvases and deletes them; the fixture must not delete these
    // pointers.
    wxFrame* frame_ = nullptr;
    yqPreviewGL* gl_ = nullptr;
    yqPreviewSDL* sdl_ = nullptr;
};

TEST_F(Canvas_Test, AConfirmedRectangleBecomesTheRegionOfInterest) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
    };
    // Dragged either way, the region is the same positive one.
    const Case cases[] = {{"down and right", 100, 40, 300, 240}, {"up and left", 300, 240, 100, 40}};
    // The element type is spelled out because the two pointers have different classes and a bare
    // list could not deduce a common one.
    for (wxWindow* canvas : std::vector<wxWindow*>{gl_, sdl_}) {
        for (const Case& c : cases) {
            // At 0.5 each window distance doubles in the image: the left edge 100 becomes 200, the
            // top 40 becomes 80, and the sides of 300 - 100 and 240 - 40 both become 400.
            state.display_scale = 0.5;
            kvx_test::Message_Box_Recorder box({wxID_YES});
            Drag(canvas, c.x0, c.y0, c.x1, c.y1);
            EXPECT_TRUE(state.roi_drawing.load()) << c.name;
            // During the drag the rectangle is still in window coordinates: the end is 300 here
            // for the first case, not 600.
            EXPECT_EQ(state.roi_drag_rect.end_x.load(), c.x1);
            Mouse(canvas, wxEVT_LEFT_UP, c.x1, c.y1);
            kvx_test::Pump_Events();

            ASSERT_EQ(box.Shown().size(), 1u) << c.name;
            EXPECT_EQ(box.Shown()[0].caption, "Set Region of Interest");
            EXPECT_EQ(box.Shown()[0].text,
                      "ROI Area defined to the following values:\n\nResolution: 400x400 Position "
                      "X=200, Y=80.\n\nDo you want to use this ROI setting");
            EXPECT_TRUE(box.Shown()[0].style & wxYES_NO);
            // Confirming replaces the drag's start with the region's top left corner in image
            // coordinates. The second drag began at (300, 240) and still ends with (200, 80).
            EXPECT_EQ(state.roi_drag_rect.start_x.load(), 200) << c.name;
            EXPECT_EQ(state.roi_drag_rect.start_y.load(), 80);
            EXPECT_EQ(state.roi_size.width.load(), 400);
            EXPECT_EQ(state.roi_size.height.load(), 400);
            EXPECT_FALSE(state.roi_drawing.load());
            ASSERT_FALSE(notices.got.empty());
            EXPECT_EQ(notices.got.back().id, 1000043);
            // Emptied so that the next case has to produce its own notice.
            notices.got.clear();
        }
    }
}

TEST_F(Canvas_Test, ARefusedOrDisallowedRectangleChangesNothing) {
    // An arbitrary mark: a 40 pixel drag would replace it if the refusal were ignored.
    state.roi_size.width = 7;
    {
        kvx_test::Message_Box_Recorder box({wxID_NO});
        Drag(sdl_, 10, 10, 50, 50);
        Mouse(sdl_, wxEVT_LEFT_UP, 50, 50);
        kvx_test::Pump_Events();
        EXPECT_EQ(box.Shown().size(), 1u);
    }
    EXPECT_EQ(state.roi_size.width.load(), 7);
    // The press itself records its start point, and answering No leaves that in place; it is the
    // region size that must survive.
    EXPECT_EQ(state.roi_drag_rect.start_x.load(), 10);

    Set_Gl()(&notices, false, true);  // the camera has no region start
    kvx_test::Message_Box_Recorder box;
    Drag(gl_, 10, 10, 50, 50);
    Mouse(gl_, wxEVT_LEFT_UP, 50, 50);
    Mouse(gl_, wxEVT_LEFT_UP, 50, 50);  // a release without a drag
    kvx_test::Pump_Events();
    EXPECT_TRUE(box.Shown().empty());
    EXPECT_FALSE(state.roi_drawing.load());
    // The list was not cleared in between, so this covers the refused SDL drag as well as the
    // disallowed OpenGL one.
    EXPECT_TRUE(notices.got.empty());
}

TEST_F(Canvas_Test, DragsMoveTheReticleAndARightClickPutsItHome) {
    // With the reticle shown, a left drag moves it rather than drawing a region, although regions
    // are allowed.
    state.show_reticle = true;
    for (wxWindow* canvas : std::vector<wxWindow*>{gl_, sdl_}) {
        Mouse(canvas, wxEVT_LEFT_DOWN, 10, 10, true);
        Mouse(canvas, wxEVT_MOTION, 40, 30, true);
        // The offset is the distance from the press, 40 - 10 and 30 - 10. It does not add up: the
        // second canvas starts with (20, 10) left by the first and gets the same result.
        EXPECT_FLOAT_EQ(state.reticle_offset.x.load(), 30.0f);
        EXPECT_FLOAT_EQ(state.reticle_offset.y.load(), 20.0f);
        Mouse(canvas, wxEVT_MOTION, 90, 90);  // no button held: not a drag
        EXPECT_FLOAT_EQ(state.reticle_offset.x.load(), 30.0f);

        Mouse(canvas, wxEVT_RIGHT_DOWN, 200, 200, false, true);
        // The home point does not depend on where the click landed, here (200, 200).
        EXPECT_FLOAT_EQ(state.reticle_offset.x.load(), 1.0f);
        EXPECT_FLOAT_EQ(state.reticle_offset.y.load(), 1.0f);
        // A right-button drag measures from the home point (1, 1).
        Mouse(canvas, wxEVT_MOTION, 21, 11, false, true);
        // 21 - 1 and 11 - 1, so the click position plays no part in the drag either.
        EXPECT_FLOAT_EQ(state.reticle_offset.x.load(), 20.0f);
        EXPECT_FLOAT_EQ(state.reticle_offset.y.load(), 10.0f);
        EXPECT_FALSE(state.roi_drawing.load());
    }
}

TEST_F(Canvas_Test, ShiftDragsPanTheOpenGlPictureAtTheChosenSpeed) {
    state.image_exceeds_view = true;
    struct Case {
        int32_t setting;
        float step;
    };
    // The drag covers 50 pixels, and settings 0 to 3 divide it by 1, 5, 15 and 25. Setting 7,
    // outside that range, gives the same step as setting 1.
    for (const Case& c : {Case{0, 50.0f}, Case{1, 10.0f}, Case{2, 50.0f / 15}, Case{3, 2.0f},
                          Case{7, 10.0f}}) {
        pan_speed = c.setting;
        Key(gl_, wxEVT_KEY_DOWN, WXK_SHIFT);
        Mouse(gl_, wxEVT_LEFT_DOWN, 100, 100, true);
        Mouse(gl_, wxEVT_MOTION, 150, 100, true);
        // The offset holds the step of the latest drag, not a total, which is why the cases can
        // follow each other without a reset.
        EXPECT_FLOAT_EQ(state.pan_offset.x.load(), c.step) << c.setting;
        EXPECT_FLOAT_EQ(state.pan_offset.y.load(), 0.0f);
        EXPECT_TRUE(state.pan_changed.load());
        Key(gl_, wxEVT_KEY_UP, WXK_SHIFT);
    }

    // A right click takes back a step the preview has not drawn yet.
    Mouse(gl_, wxEVT_RIGHT_DOWN, 5, 5, false, true);
    // The last case left 10 here, and the click replaces it with the home value 1.
    EXPECT_FLOAT_EQ(state.pan_offset.x.load(), 1.0f);

    // SHIFT followed by another key is no longer held: the drag draws a box.
    state.pan_changed = false;
    Key(gl_, wxEVT_KEY_DOWN, WXK_SHIFT);
    Key(gl_, wxEVT_KEY_DOWN, WXK_LEFT);
    Drag(gl_, 100, 100, 150, 120);
    // The flag was cleared by hand above, so a pan during this drag would have set it again.
    EXPECT_FALSE(state.pan_changed.load());
    EXPECT_TRUE(state.roi_drawing.load());
}

TEST_F(Canvas_Test, CaptureKeysGoToTheEventTarget) {
    for (wxWindow* canvas : std::vector<wxWindow*>{gl_, sdl_}) {
        notices.got.clear();
        for (int key : {'C', 'P', 'S'}) EXPECT_FALSE(Key(canvas, wxEVT_KEY_DOWN, key));
        kvx_test::Pump_Events();
        // The three notices must arrive in the order the keys were pressed, with the key code as
        // their value.
        ASSERT_EQ(notices.got.size(), 3u);
        EXPECT_EQ(notices.got[0].id, 1000042);
        EXPECT_EQ(notices.got[0].value, 'C');
        EXPECT_EQ(notices.got[1].value, 'P');
        EXPECT_EQ(notices.got[2].value, 'S');
    }
    EXPECT_TRUE(Key(gl_, wxEVT_KEY_DOWN, 'X')) << "the OpenGL canvas passes other keys on";
    EXPECT_FALSE(Key(sdl_, wxEVT_KEY_DOWN, 'X'));

    notices.got.clear();
    gl_->Set_Main_Window(nullptr);
    // Without a target the key is still consumed, but no notice results.
    EXPECT_FALSE(Key(gl_, wxEVT_KEY_DOWN, 'C'));
    kvx_test::Pump_Events();
    EXPECT_TRUE(notices.got.empty());
}

TEST_F(Canvas_Test, WithInputDisabledNothingIsWritten) {
    for (auto set : {Set_Gl(), Set_Sdl()}) set(&notices, true, false);
    // With the reticle off and regions allowed, these drags would draw a box if input were on, so
    // the checks below depend on the input switch alone.
    state.show_reticle = false;
    for (wxWindow* canvas : std::vector<wxWindow*>{gl_, sdl_}) {
        EXPECT_TRUE(Mouse(canvas, wxEVT_LEFT_DOWN, 10, 10, true));
        EXPECT_TRUE(Mouse(canvas, wxEVT_MOTION, 60, 60, true));
        EXPECT_TRUE(Mouse(canvas, wxEVT_RIGHT_DOWN, 60, 60, false, true));
        // Mouse events are passed on while input is off, but a capture key is still consumed and
        // sends nothing.
        EXPECT_FALSE(Key(canvas, wxEVT_KEY_DOWN, 'C'));
    }
    kvx_test::Pump_Events();
    EXPECT_FALSE(state.roi_drawing.load());
    // The motion to x = 60 would have been stored here.
    EXPECT_EQ(state.roi_drag_rect.end_x.load(), 0);
    EXPECT_TRUE(notices.got.empty());
}

}  // namespace
