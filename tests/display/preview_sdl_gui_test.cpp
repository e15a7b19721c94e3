// The SDL preview drawing into the native window of a real panel on the
// Xvfb screen: the picture, the saturation markers, the reticle, the
// region-of-interest box and the message text, read back with
// SDL_RenderReadPixels.

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "capture/capture_state.h"
#include "display/preview_backends.h"
#include "display/preview_screen.h"
#include "display/yq_preview_sdl.h"
#include "display/display_gui_support.h"

namespace {

using kvx_test::Near;
using kvx_test::Pixels;

const std::array<int, 3> Red{255, 0, 0};
const std::array<int, 3> Green{0, 255, 0};
const std::array<int, 3> Grey{100, 100, 100};

class Sdl_Preview_Test : public ::testing::Test {
protected:
    // The program's entry point starts SDL's video once and never quits it;
    // so do the tests (quitting would unload the X libraries SDL loaded and
    // hide their allocations from the leak checker's suppressions).
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }

    void SetUp() override {
        kvx_test::Use_Staged_Fonts();
        frame_ = kvx_test::Show_Frame(400, 300);
        panel_ = new yqPreviewSDL(frame_, &state);
        frame_->Layout();
        ASSERT_TRUE(kvx_test::Wait_Mapped(panel_, wxSize(400, 300)));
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
        display.sdl_window = &sdl_window;
        display.window_id = kvx_test::X_Window_Of(panel_);
        display.reticle = &reticle;
        display.make_backend = [this](Korvinex::Preview_Screen& s) {
            return std::make_unique<kvx_test::Reading_Backend>(
                Korvinex::Make_Sdl_Backend(s), back, [this](kvx_test::Read_Back& b) {
                    SDL_Renderer* renderer = SDL_GetRenderer(sdl_window);
                    int w = 0;
                    int h = 0;
                    SDL_GetRendererOutputSize(renderer, &w, &h);
                    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
                    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888,
                                             rgba.data(), w * 4) != 0)
                        return;
                    std::lock_guard<std::mutex> lock(b.mutex);
                    b.rgba = std::move(rgba);
                    b.width = w;
                    b.height = h;
                });
        };
        screen = std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }

    bool Feed_Until(const std::vector<uint8_t>& frame,
                    const std::function<bool(const Pixels&)>& done) {
        return kvx_test::Pump_Until([&] {
            screen->Take_Frame_8(frame.data(), 1, 8, 0, 0);
            const Pixels p(back);
            return p.Valid() && done(p);
        });
    }

    Capture_State state;
    std::atomic<int32_t> preview_mode{0};
    SDL_Window* sdl_window = nullptr;
    Reticle_Settings reticle;
    kvx_test::Notice_Window notices;
    kvx_test::Read_Back back;
    std::unique_ptr<Korvinex::Preview_Screen> screen;
    wxFrame* frame_ = nullptr;
    yqPreviewSDL* panel_ = nullptr;
};

std::vector<uint8_t> Test_Frame() {
    std::vector<uint8_t> frame(64 * 48, 100);
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 14; ++x) frame[y * 64 + x] = 255;
    return frame;
}

TEST_F(Sdl_Preview_Test, DrawsThePictureWithMarkersReticleBoxAndText) {
    state.display_scale = 4.0;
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
    ASSERT_NE(sdl_window, nullptr);
    const std::vector<uint8_t> frame = Test_Frame();
    ASSERT_TRUE(Feed_Until(frame, [](const Pixels& p) { return Near(p.At(46, 46), Red); }));

    const Pixels p(back);
    EXPECT_TRUE(Near(p.At(20, 20), Grey, 10));
    EXPECT_TRUE(Near(p.At(30, 150), Grey, 10));
    EXPECT_TRUE(p.Any(84, 100, 87, 101, [](auto c) { return Near(c, Green); })) << "reticle";
    EXPECT_TRUE(p.Any(200, 19, 201, 22, [](auto c) { return Near(c, Green); })) << "box top";
    EXPECT_TRUE(p.Any(219, 40, 222, 41, [](auto c) { return Near(c, Green); })) << "box side";

    screen->Show_Message("Hello", 3, 10, 0);
    EXPECT_TRUE(Feed_Until(frame, [](const Pixels& p) {
        return p.Any(50, 80, 150, 110, [](auto c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; });
    })) << "white text";
}

TEST_F(Sdl_Preview_Test, ALaterPreviewWrapsTheSameWindowAgain) {
    Make(64, 48);
    SDL_Window* first = sdl_window;
    ASSERT_NE(first, nullptr);
    screen->Stop_Thread();
    screen.reset();

    state.display_scale = 2.0;
    state.view_changed = true;
    Make(64, 48);
    EXPECT_EQ(sdl_window, first);
    EXPECT_TRUE(Feed_Until(Test_Frame(), [](const Pixels& p) {
        return Near(p.At(23, 23), {255, 255, 255}, 10) && Near(p.At(4, 4), Grey, 10);
    }));
}

}  // namespace
