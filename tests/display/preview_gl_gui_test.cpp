// The OpenGL preview drawing into a real canvas on the Xvfb screen (Mesa):
// the picture, the saturation markers, the reticle, the region-of-interest
// box, the message text and panning, read back with glReadPixels.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "capture/capture_state.h"
#include "display/preview_backends.h"
#include "display/preview_screen.h"
#include "display/yq_preview_gl.h"
#include "display/display_gui_support.h"

namespace {

using kvx_test::Near;
using kvx_test::Pixels;

constexpr int Canvas_Width = 400;
constexpr int Canvas_Height = 300;
const std::array<int, 3> Red{255, 0, 0};
const std::array<int, 3> Green{0, 255, 0};
const std::array<int, 3> Grey{100, 100, 100};
const std::array<int, 3> Black{0, 0, 0};

class Gl_Preview_Test : public ::testing::Test {
protected:
    void SetUp() override {
        kvx_test::Use_Staged_Fonts();
        frame_ = kvx_test::Show_Frame(Canvas_Width, Canvas_Height);
        const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
        canvas_ = new yqPreviewGL(frame_, attributes, &state, &pan_speed);
        frame_->Layout();
        ASSERT_TRUE(kvx_test::Wait_Mapped(canvas_, wxSize(Canvas_Width, Canvas_Height)));
    }

    void TearDown() override {
        if (screen) screen->Stop_Thread();
        screen.reset();
        frame_->Destroy();
        kvx_test::Pump_Events();
    }

    void Make(int width, int height) {
        Korvinex::Preview_Setup setup;
        setup.state = &state;
        setup.main_window = Event_Target(&notices);
        setup.width = static_cast<uint16_t>(width);
        setup.height = static_cast<uint16_t>(height);
        setup.bit_depth = 8;
        setup.camera_mode = 1;
        setup.adc_bits = 8;
        Korvinex::Preview_Display display;
        display.preview_mode = &preview_mode;
        display.canvas = canvas_;
        display.reticle = &reticle;
        display.make_backend = [this](Korvinex::Preview_Screen& s) {
            return std::make_unique<kvx_test::Reading_Backend>(
                Korvinex::Make_Gl_Backend(s), back, [](kvx_test::Read_Back& b) {
                    std::vector<uint8_t> bottom_up(Canvas_Width * Canvas_Height * 4);
                    glReadPixels(0, 0, Canvas_Width, Canvas_Height, GL_RGBA, GL_UNSIGNED_BYTE,
                                 bottom_up.data());
                    std::lock_guard<std::mutex> lock(b.mutex);
                    b.width = Canvas_Width;
                    b.height = Canvas_Height;
                    b.rgba.resize(bottom_up.size());
                    const std::size_t row = Canvas_Width * 4;
                    for (int y = 0; y < Canvas_Height; ++y)
                        std::copy_n(&bottom_up[(Canvas_Height - 1 - y) * row], row, &b.rgba[y * row]);
                });
        };
        screen = std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }

    // Hands the frame over again and again until the canvas shows what is
    // looked for.
    bool Feed_Until(const std::vector<uint8_t>& frame,
                    const std::function<bool(const Pixels&)>& done) {
        return kvx_test::Pump_Until([&] {
            screen->Take_Frame_8(frame.data(), 1, 8, 0, 0);
            const Pixels p(back);
            return p.Valid() && done(p);
        });
    }

    Capture_State state;
    int32_t pan_speed = 1;
    std::atomic<int32_t> preview_mode{1};
    Reticle_Settings reticle;
    kvx_test::Notice_Window notices;
    kvx_test::Read_Back back;
    std::unique_ptr<Korvinex::Preview_Screen> screen;
    wxFrame* frame_ = nullptr;
    yqPreviewGL* canvas_ = nullptr;
};

// A 64 x 48 grey frame with a saturated 4 x 4 block at (10, 10).
std::vector<uint8_t> Test_Frame() {
    std::vector<uint8_t> frame(64 * 48, 100);
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 14; ++x) frame[y * 64 + x] = 255;
    return frame;
}

TEST_F(Gl_Preview_Test, DrawsThePictureWithMarkersReticleBoxAndText) {
    state.display_scale = 4.0;  // a 256 x 192 view at the top left
    state.view_changed = true;
    state.saturation_markers = 1;
    state.show_reticle = true;
    state.reticle_type = 2;  // thirds
    state.roi_drag_rect.start_x = 150;
    state.roi_drag_rect.start_y = 20;
    state.roi_drag_rect.end_x = 220;
    state.roi_drag_rect.end_y = 60;
    state.roi_drawing = true;
    Make(64, 48);
    const std::vector<uint8_t> frame = Test_Frame();
    ASSERT_TRUE(Feed_Until(frame, [](const Pixels& p) { return Near(p.At(46, 46), Red); }));

    const Pixels p(back);
    EXPECT_TRUE(Near(p.At(20, 20), Grey, 10));
    EXPECT_TRUE(Near(p.At(30, 150), Grey, 10));
    EXPECT_TRUE(Near(p.At(300, 250), Black, 10)) << "outside the view";
    EXPECT_TRUE(p.Any(84, 100, 87, 101, [](auto c) { return Near(c, Green); })) << "reticle";
    EXPECT_TRUE(p.Any(200, 19, 201, 22, [](auto c) { return Near(c, Green); })) << "box top";
    EXPECT_TRUE(p.Any(219, 40, 222, 41, [](auto c) { return Near(c, Green); })) << "box side";
    EXPECT_FALSE(state.image_exceeds_view.load());

    screen->Show_Message("Hello", 3, 10, 0);
    EXPECT_TRUE(Feed_Until(frame, [](const Pixels& p) {
        return p.Any(50, 55, 200, 85, [](auto c) { return c[0] > 200 && c[1] > 200 && c[2] < 80; });
    })) << "yellow text";
}

TEST_F(Gl_Preview_Test, PansByTheCanvasStepsUntilTheViewChanges) {
    state.display_scale = 4.0;
    state.view_changed = true;
    state.saturation_markers = 1;
    Make(64, 48);
    const std::vector<uint8_t> frame = Test_Frame();
    ASSERT_TRUE(Feed_Until(frame, [](const Pixels& p) { return Near(p.At(46, 46), Red); }));

    for (int step = 0; step < 2; ++step) {
        state.pan_offset.x = 10.0f;
        state.pan_offset.y = 0.0f;
        state.pan_changed = true;
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return !state.pan_changed.load(); }));
    }
    EXPECT_TRUE(Feed_Until(frame, [](const Pixels& p) {
        return Near(p.At(66, 46), Red) && Near(p.At(44, 46), Grey, 10);
    }));

    // A zoom larger than the canvas allows panning and discards the pans.
    state.display_scale = 10.0;
    state.view_changed = true;
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return state.image_exceeds_view.load(); }));
    EXPECT_TRUE(Feed_Until(frame, [](const Pixels& p) { return Near(p.At(115, 115), Red); }));
}

}  // namespace
