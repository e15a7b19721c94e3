#pragma once
// Helpers for the preview tests that draw on the X server: a window shown on
// the Xvfb screen, the pictures the back-ends drew read back on the render
// thread, and a window that records the notifications the canvases post.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/event.h>
#include <wx/frame.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "display/preview_screen.h"
#include "support/gui_support.h"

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

}  // namespace kvx_test
