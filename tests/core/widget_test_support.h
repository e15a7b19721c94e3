#pragma once
// Small helpers for the widget tests: a shown frame to hold the widgets, a
// guard that turns toolkit assertions into test failures, a reader of screen
// pixels and a capture of the log lines written meanwhile.

#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/debug.h>
#include <wx/frame.h>
#include <wx/toplevel.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "core/log.h"
#include "support/gui_support.h"

// Readable colours in failure messages.
inline void PrintTo(const wxColour& c, std::ostream* os) {
    *os << "(" << int(c.Red()) << ", " << int(c.Green()) << ", " << int(c.Blue()) << ")";
}

namespace widget_test {

// While it lives, a toolkit assertion fails the running test instead of
// opening the toolkit's assertion dialog.
class Assert_Guard {
public:
    Assert_Guard() : previous_(wxSetAssertHandler(&Assert_Guard::Handler)) {}
    ~Assert_Guard() { wxSetAssertHandler(previous_); }

private:
    static void Handler(const wxString& file, int line, const wxString& func,
                        const wxString& cond, const wxString& msg) {
        ADD_FAILURE() << "toolkit assertion at " << file << ":" << line << " in " << func
                      << ": " << cond << " " << msg;
    }
    wxAssertHandler_t previous_;
};

// Test programs run side by side on one display. A test that moves the real
// pointer or types holds this lock meanwhile, so that two such tests never
// steer each other's input.
class Input_Lock {
public:
    Input_Lock() : fd_(open("/tmp/kvx-test-display-input.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~Input_Lock() {
        if (fd_ >= 0) close(fd_);
    }
    Input_Lock(const Input_Lock&) = delete;
    Input_Lock& operator=(const Input_Lock&) = delete;

private:
    int fd_;
};

// A shown frame whose panel holds the widgets under test in a vertical sizer.
// It stands away from the screen's centre (where dialogs open) and from its
// top-left corner (where windows without a position open).
class Frame_Scope {
public:
    Frame_Scope() {
        frame = new wxFrame(nullptr, wxID_ANY, "widgets", wxPoint(1300, 80), wxSize(500, 400));
        panel = new wxPanel(frame, wxID_ANY);
        sizer = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(sizer);
        frame->Show();
    }
    ~Frame_Scope() {
        frame->Destroy();
        kvx_test::Pump_Events();
    }
    // Lays the panel out and waits until the frame is on the screen.
    void Show_Laid_Out() {
        panel->Layout();
        frame->Raise();
        kvx_test::Pump_Until([&] { return frame->IsShownOnScreen(); });
        kvx_test::Pump_For(std::chrono::milliseconds(50));
    }
    wxFrame* frame;
    wxPanel* panel;
    wxBoxSizer* sizer;
};

// The screen's pixels under a window's client area, as they are now: nothing
// is repainted first. Read through the toolkit's own display connection, so
// every drawing request it has sent is on the screen.
inline wxImage Grab(wxWindow* window) {
    const wxSize size = window->GetClientSize();
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x,
                                                   origin.y, size.x, size.y);
    wxImage image(size.x, size.y);
    if (!pixels) return image;
    const int stride = gdk_pixbuf_get_rowstride(pixels);
    const int channels = gdk_pixbuf_get_n_channels(pixels);
    const guchar* data = gdk_pixbuf_read_pixels(pixels);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            const guchar* p = data + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    }
    g_object_unref(pixels);
    return image;
}

inline wxColour Pixel(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// True when the real pointer is over the window itself, not over a window of
// another program that covers it (GDK knows only this program's windows).
inline bool Pointer_Over(wxWindow* window) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkWindow* under = gdk_device_get_window_at_position(gdk_seat_get_pointer(seat), nullptr, nullptr);
    if (!under) return false;
    GdkWindow* top = gdk_window_get_toplevel(under);
    wxWindow* tlw = wxGetTopLevelParent(window);
    return top && tlw && top == gtk_widget_get_window(tlw->GetHandle()) &&
           window->GetScreenRect().Contains(wxGetMousePosition());
}

// Brings the window's top-level window up and puts the real pointer on the
// middle of the window; for keys, its top-level window must also hold the
// keyboard focus. Other test programs share the display and may have covered
// it or taken the focus meanwhile; this tries again until the window really is
// the one under the pointer. Returns false when it never was.
inline bool Point_At(wxWindow* window, bool for_keys = false) {
    wxUIActionSimulator sim;
    auto* tlw = static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        tlw->Raise();
        const wxRect r = window->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        kvx_test::Pump_For(std::chrono::milliseconds(30));
        if (Pointer_Over(window) && (!for_keys || tlw->IsActive())) return true;
        kvx_test::Pump_For(std::chrono::milliseconds(100));
    }
    return false;
}

// Whether a choice's list (a popup menu of the toolkit's) is open.
inline bool Popup_List_Open() {
    bool open = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t != nullptr; t = t->next)
        if (gtk_window_get_window_type(GTK_WINDOW(t->data)) == GTK_WINDOW_POPUP &&
            gtk_widget_get_mapped(GTK_WIDGET(t->data)) && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(t->data))))
            open = true;
    g_list_free(tops);
    return open;
}

// Points at the window and clicks it until what the click should cause has
// happened; a click can be lost to another program's window that comes up in
// between, so it tries three times. A fault of the window fails every try.
inline bool Click_Until(wxWindow* window, int button, const std::function<bool()>& arrived) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!Point_At(window)) continue;
        wxUIActionSimulator().MouseClick(button);
        if (kvx_test::Pump_Until(arrived, std::chrono::milliseconds(1500))) return true;
    }
    return false;
}

// Sends the log lines written while it lives to a file of its own.
class Log_Capture {
public:
    Log_Capture() {
        char name[] = "/tmp/kvx_widget_log_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
        Open_Log_File(path_);
        Log_To_File = true;
    }
    ~Log_Capture() {
        Log_To_File = false;
        Close_Log_File();
        std::remove(path_.c_str());
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(path_);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

private:
    std::string path_;
};

}  // namespace widget_test
