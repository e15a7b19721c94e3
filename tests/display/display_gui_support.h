#pragma once
// Helpers for the preview tests that draw on the X server: a window shown on
// the Xvfb screen, the pictures the back-ends drew read back on the render
// thread, and a window that records the notifications the canvases post.

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/frame.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/capture_state.h"
#include "core/paths.h"
#include "core/records.h"
#include "display/preview_screen.h"
#include "support/gui_support.h"

// Last: the X headers define short macros (None, Status) that the project's
// own headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace kvx_test {

// The render thread draws with OpenGL on the toolkit's own X connection:
// Xlib must lock it before anything opens it.
inline const bool Xlib_Threads_Ready = XInitThreads() != 0;

// The fonts the program finds beside its executable.
inline void Use_Staged_Fonts() { Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin"); }

inline Display* X_Display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The X11 window a toolkit window draws into.
inline Window X_Window_Of(wxWindow* window) {
    GdkWindow* drawing = window->GTKGetDrawingWindow();
    return drawing != nullptr ? gdk_x11_window_get_xid(drawing) : 0;
}

// A top-level frame of the given client size, shown and mapped.
inline wxFrame* Show_Frame(int width, int height) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Preview", wxPoint(0, 0), wxDefaultSize);
    frame->SetClientSize(width, height);
    frame->Show();
    return frame;
}

// Waits until the window is on screen at its final size.
inline bool Wait_Mapped(wxWindow* window, wxSize size) {
    return Pump_Until([&] {
        if (!window->IsShownOnScreen() || window->GetClientSize() != size ||
            X_Window_Of(window) == 0)
            return false;
        XWindowAttributes attributes{};
        return XGetWindowAttributes(X_Display(), X_Window_Of(window), &attributes) != 0 &&
               attributes.map_state == IsViewable && attributes.width == size.GetWidth();
    });
}

// The picture a back-end drew, read back on the render thread just before
// it is shown (so other windows on the shared test screen cannot hide it).
struct Read_Back {
    std::mutex mutex;
    std::vector<uint8_t> rgba;  // rows top first
    int width = 0;
    int height = 0;
};

class Pixels {
public:
    explicit Pixels(Read_Back& back) {
        std::lock_guard<std::mutex> lock(back.mutex);
        rgba_ = back.rgba;
        width_ = back.width;
        height_ = back.height;
    }
    bool Valid() const { return !rgba_.empty(); }
    std::array<int, 3> At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
        const std::size_t p = (static_cast<std::size_t>(y) * width_ + x) * 4;
        return {rgba_[p], rgba_[p + 1], rgba_[p + 2]};
    }
    // Any pixel of the box [x0, x1) x [y0, y1) that passes the test.
    bool Any(int x0, int y0, int x1, int y1,
             const std::function<bool(const std::array<int, 3>&)>& test) const {
        for (int y = std::max(0, y0); y < std::min(y1, height_); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, width_); ++x)
                if (test(At(x, y))) return true;
        return false;
    }

private:
    std::vector<uint8_t> rgba_;
    int width_ = 0;
    int height_ = 0;
};

// Wraps the real back-end and reads its picture back at the end of each turn.
class Reading_Backend : public Korvinex::Preview_Backend {
public:
    using Reader = std::function<void(Read_Back&)>;
    Reading_Backend(std::unique_ptr<Korvinex::Preview_Backend> real, Read_Back& back, Reader read)
        : real_(std::move(real)), back_(back), read_(std::move(read)) {}
    void Start() override { real_->Start(); }
    void Finish() override { real_->Finish(); }
    void Reset_Texture() override { real_->Reset_Texture(); }
    void Update_View() override { real_->Update_View(); }
    void Draw_Picture(const uint8_t* image, bool resize) override {
        real_->Draw_Picture(image, resize);
    }
    void Prepare_Markers() override { real_->Prepare_Markers(); }
    void Draw_Markers(const uint8_t* image, bool resize) override {
        real_->Draw_Markers(image, resize);
    }
    void Draw_Text(const std::string& text, int position, bool resize) override {
        real_->Draw_Text(text, position, resize);
    }
    void Draw_Reticle() override { real_->Draw_Reticle(); }
    void Draw_Roi() override { real_->Draw_Roi(); }
    void Present() override {
        read_(back_);
        real_->Present();
    }

private:
    std::unique_ptr<Korvinex::Preview_Backend> real_;
    Read_Back& back_;
    Reader read_;
};

inline bool Near(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance = 40) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

// Stands in for the main window or the capture window.
class Notice_Window : public wxEvtHandler {
public:
    struct Notice {
        int id;
        int value;
    };
    Notice_Window() { Bind(wxEVT_TEXT, &Notice_Window::On_Event, this); }
    std::vector<Notice> got;

private:
    void On_Event(wxCommandEvent& e) { got.push_back({e.GetId(), e.GetInt()}); }
};


// A preview drawing into a real window: the records it reads, the picture
// read back from its back-end, and a 64 x 48 test frame.
class Drawn_Preview_Test : public ::testing::Test {
protected:
    void TearDown() override {
        if (screen) screen->Stop_Thread();
        screen.reset();
        if (frame_window) frame_window->Destroy();
        Pump_Events();
    }

    // A 64 x 48, 8-bit mono camera; the display arguments are the caller's.
    void Make(Korvinex::Preview_Display display) {
        Korvinex::Preview_Setup setup;
        setup.state = &state;
        setup.main_window = Event_Target(&notices);
        setup.width = 64;
        setup.height = 48;
        setup.bit_depth = 8;
        setup.camera_mode = 1;
        setup.adc_bits = 8;
        display.reticle = &reticle;
        screen = std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }

    // A grey frame with a saturated 4 x 4 block at (10, 10).
    static std::vector<uint8_t> Block_Frame() {
        std::vector<uint8_t> frame(64 * 48, 100);
        for (int y = 10; y < 14; ++y)
            for (int x = 10; x < 14; ++x) frame[y * 64 + x] = 255;
        return frame;
    }

    // Hands the frame over again and again until the picture shows what is
    // looked for.
    bool Feed_Until(const std::vector<uint8_t>& frame,
                    const std::function<bool(const Pixels&)>& done) {
        return Pump_Until([&] {
            screen->Take_Frame_8(frame.data(), 1, 8, 0, 0);
            const Pixels p(back);
            return p.Valid() && done(p);
        });
    }

    // A 256 x 192 view with the markers, the thirds reticle and a region box.
    void Ask_For_Overlays() {
        state.display_scale = 4.0;
        state.view_changed = true;
        state.saturation_markers = 1;
        state.show_reticle = true;
        state.reticle_type = 2;
        state.roi_drag_rect.start_x = 150;
        state.roi_drag_rect.start_y = 20;
        state.roi_drag_rect.end_x = 220;
        state.roi_drag_rect.end_y = 60;
        state.roi_drawing = true;
    }

    // The block is marked red, the rest of the picture grey; the reticle's
    // third and the box are in the reticle colour (green).
    void Expect_Overlays() {
        const std::array<int, 3> red{255, 0, 0};
        const std::array<int, 3> green{0, 255, 0};
        const std::array<int, 3> grey{100, 100, 100};
        ASSERT_TRUE(Feed_Until(Block_Frame(), [&](const Pixels& p) { return Near(p.At(46, 46), red); }));
        const Pixels p(back);
        EXPECT_TRUE(Near(p.At(20, 20), grey, 10));
        EXPECT_TRUE(Near(p.At(30, 150), grey, 10));
        auto is_green = [&](const std::array<int, 3>& c) { return Near(c, green); };
        EXPECT_TRUE(p.Any(84, 100, 87, 101, is_green)) << "reticle";
        EXPECT_TRUE(p.Any(200, 19, 201, 22, is_green)) << "box top";
        EXPECT_TRUE(p.Any(219, 40, 222, 41, is_green)) << "box side";
    }

    Capture_State state;
    Reticle_Settings reticle;
    Notice_Window notices;
    Read_Back back;
    std::unique_ptr<Korvinex::Preview_Screen> screen;
    wxFrame* frame_window = nullptr;
};

}  // namespace kvx_test
