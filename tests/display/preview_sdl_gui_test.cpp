// The SDL preview drawing into the native window of a real panel on the
// Xvfb screen: the picture, the saturation markers, the reticle, the
// region-of-interest box and the message text, read back with
// SDL_RenderReadPixels.

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "display/preview_backends.h"
#include "display/yq_preview_sdl.h"
#include "display/display_gui_support.h"

namespace {

using kvx_test::Near;
using kvx_test::Pixels;

class Sdl_Preview_Test : public kvx_test::Drawn_Preview_Test {
protected:
    // The program's entry point starts SDL's video once and never quits it;
    // so do the tests (quitting would unload the X libraries SDL loaded and
    // hide their allocations from the leak checker's suppressions).
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }

    void SetUp() override {
        kvx_test::Use_Staged_Fonts();
        frame_window = kvx_test::Show_Frame(400, 300);
        panel_ = new yqPreviewSDL(frame_window, &state);
        frame_window->Layout();
        ASSERT_TRUE(kvx_test::Wait_Mapped(panel_, wxSize(400, 300)));
    }

    void Make_Sdl() {
        Korvinex::Preview_Display display;
        display.preview_mode = &preview_mode;
        display.sdl_window = &sdl_window;
        display.window_id = kvx_test::X_Window_Of(panel_);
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
        Make(std::move(display));
    }

    std::atomic<int32_t> preview_mode{0};
    SDL_Window* sdl_window = nullptr;
    yqPreviewSDL* panel_ = nullptr;
};

TEST_F(Sdl_Preview_Test, DrawsThePictureWithMarkersReticleBoxAndText) {
    Ask_For_Overlays();
    Make_Sdl();
    ASSERT_NE(sdl_window, nullptr);
    Expect_Overlays();

    screen->Show_Message("Hello", 3, 10, 0);
    EXPECT_TRUE(Feed_Until(Block_Frame(), [](const Pixels& p) {
        return p.Any(50, 80, 150, 110, [](auto c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; });
    })) << "white text";
}

TEST_F(Sdl_Preview_Test, ALaterPreviewWrapsTheSameWindowAgain) {
    Make_Sdl();
    SDL_Window* first = sdl_window;
    ASSERT_NE(first, nullptr);
    screen->Stop_Thread();
    screen.reset();

    state.display_scale = 2.0;
    state.view_changed = true;
    Make_Sdl();
    EXPECT_EQ(sdl_window, first);
    EXPECT_TRUE(Feed_Until(Block_Frame(), [](const Pixels& p) {
        return Near(p.At(23, 23), {255, 255, 255}, 10) && Near(p.At(4, 4), {100, 100, 100}, 10);
    }));
}

}  // namespace
