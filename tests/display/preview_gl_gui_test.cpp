// The OpenGL preview drawing into a real canvas on the Xvfb screen (Mesa):
// the picture, the saturation markers, the reticle, the region-of-interest
// box, the message text and panning, read back with glReadPixels.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

#include "display/preview_backends.h"
#include "display/yq_preview_gl.h"
#include "display/display_gui_support.h"

namespace {

using kvx_test::Near;
using kvx_test::Pixels;

constexpr int Canvas_Width = 400;
constexpr int Canvas_Height = 300;
const std::array<int, 3> Red{255, 0, 0};
const std::array<int, 3> Grey{100, 100, 100};

// Reads the back buffer before the swap; rows come bottom first.
void Read_Canvas(kvx_test::Read_Back& b) {
    std::vector<uint8_t> bottom_up(Canvas_Width * Canvas_Height * 4);
    // The pixels go into a local buffer first and the mutex is taken only for the copy into b, so
    // a thread that wants the last picture is not kept waiting for OpenGL. A row is 400 * 4 = 1600
    // bytes, a multiple of four, so the default pack alignment adds no padding between rows.
    glReadPixels(0, 0, Canvas_Width, Canvas_Height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::lock_guard<std::mutex> lock(b.mutex);
    b.width = Canvas_Width;
    b.height = Canvas_Height;
    b.rgba.resize(bottom_up.size());
    const std::size_t row = Canvas_Width * 4;
    // Turns the rows over so that the tests can count y from the top: row 0 of the result is row
    // 299 of the read.
    for (int y = 0; y < Canvas_Height; ++y)
        std::copy_n(&bottom_up[(Canvas_Height - 1 - y) * row], row, &b.rgba[y * row]);
}

class Gl_Preview_Test : public kvx_test::Drawn_Preview_Test {
protected:
    void SetUp() override {
        kvx_test::Use_Staged_Fonts();
        frame_window = kvx_test::Show_Frame(Canvas_Width, Canvas_Height);
        const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
        canvas_ = new yqPreviewGL(frame_window, attributes, &state, &pan_speed);
        frame_window->Layout();
        // A fatal failure in SetUp makes googletest skip the test body, so no test draws into a
        // canvas that was never mapped.
        ASSERT_TRUE(kvx_test::Wait_Mapped(canvas_, wxSize(Canvas_Width, Canvas_Height)));
    }

    void Make_Gl() {
        Korvinex::Preview_Display display;
        display.preview_mode = &preview_mode;
        display.canvas = canvas_;
        display.make_backend = [this](Korvinex::Preview_Screen& s) {
            return std::make_unique<kvx_test::Reading_Backend>(Korvinex::Make_Gl_Backend(s), back,
                                                               Read_Canvas);
        };
        Make(std::move(display));
    }

    int32_t pan_speed = 1;
    std::atomic<int32_t> preview_mode{1};
    yqPreviewGL* canvas_ = nullptr;
};

TEST_F(Gl_Preview_Test, DrawsThePictureWithMarkersReticleBoxAndText) {
    Ask_For_Overlays();
    Make_Gl();
    Expect_Overlays();
    EXPECT_TRUE(Near(Pixels(back).At(300, 250), {0, 0, 0}, 10)) << "outside the view";
    EXPECT_FALSE(state.image_exceeds_view.load());

    screen->Show_Message("Hello", 3, 10, 0);
    EXPECT_TRUE(Feed_Until(Block_Frame(), [](const Pixels& p) {
        return p.Any(50, 55, 200, 85, [](auto c) { return c[0] > 200 && c[1] > 200 && c[2] < 80; });
    })) << "yellow text";
}

TEST_F(Gl_Preview_Test, PansByTheCanvasStepsUntilTheViewChanges) {
    state.display_scale = 4.0;
    state.view_changed = true;
    state.saturation_markers = 1;
    Make_Gl();
    const std::vector<uint8_t> frame = Block_Frame();
    // Pans are measured against this starting point, so the marker has to be on the screen before
    // the first one is asked for.
    ASSERT_TRUE(Feed_Until(frame, [](const Pixels& p) { return Near(p.At(46, 46), Red); }));

    for (int step = 0; step < 2; ++step) {
        state.pan_offset.x = 10.0f;
        state.pan_offset.y = 0.0f;
        state.pan_changed = true;
        // Waits until the request is taken up before the next one is written; otherwise the second
        // offset would overwrite the first and the picture would move by 10 pixels in place of 20.
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return !state.pan_changed.load(); }));
    }
    // Two steps of 10 at a pan speed of 1 move the marker from x = 46 to x = 66. What was at x =
    // 24 is now at x = 44, left of the marked block, hence grey.
    EXPECT_TRUE(Feed_Until(frame, [](const Pixels& p) {
        return Near(p.At(66, 46), Red) && Near(p.At(44, 46), Grey, 10);
    }));

    // A zoom larger than the canvas allows panning and discards the pans.
    state.display_scale = 10.0;
    state.view_changed = true;
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return state.image_exceeds_view.load(); }));
    // This is the same point of the picture as before the pans: 46 / 4 = 11.5 and 115 / 10 = 11.5.
    // Had the 20 pixels of panning been kept, x = 115 would show the point at 9.5.
    EXPECT_TRUE(Feed_Until(frame, [](const Pixels& p) { return Near(p.At(115, 115), Red); }));
}

}  // namespace
