/*
 * Runs a wx event loop by hand, so that a test on the UI thread can let events happen and then
 * look at the result. Pump_Events makes one pass over the active loop, and Pump_Until and Pump_For
 * repeat it against a steady clock. The window manager checks read a property of the root window.
 */
#include "support/gui_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <wx/apptrait.h>

// Last: the X headers define short macros (None, Status) that other headers
// use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kvx_test {

Event_Loop_Scope::Event_Loop_Scope()
    : loop_(wxTheApp->GetTraits()->CreateEventLoop()),
      activator_(std::make_unique<wxEventLoopActivator>(loop_.get())) {}

Event_Loop_Scope::~Event_Loop_Scope() {
    // Deactivated before it is deleted, so that GetActive() cannot hand Pump_Events a dead loop.
    activator_.reset();
    loop_.reset();
}

void Pump_Events() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) {
        while (loop->Pending()) loop->Dispatch();
    }
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    if (loop) loop->YieldFor(wxEVT_CATEGORY_ALL);
}

bool Pump_Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Pump_Events();
        if (done()) return true;
        // Asked again at the limit: with a limit of 0, one pass is pumped and a false condition is
        // tested twice, so it must bear repeated calls.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A time of 0 pumps nothing, unlike Pump_Until.
void Pump_For(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        Pump_Events();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Window_Manager_Running() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A manager that has gone leaves no error to fear here: the root window
    // is always there.
    const bool named = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    // Freed by the pointer, not by the result: a property of unexpected length also returns data.
    if (data != nullptr) XFree(data);
    return named;
}

bool Window_Manager_As_Asked() {
    const char* wm = std::getenv("KVX_DISPLAY_WM");
    return wm == nullptr || *wm == '\0' || Window_Manager_Running();
}

bool Managed_Display() {
    const bool managed = Window_Manager_Running();
    // Getting past this test means the variable is set and not empty, so getenv below is not null.
    // The failure is not fatal: the caller still gets false.
    if (!managed && !Window_Manager_As_Asked())
        ADD_FAILURE() << "started to run under the window manager " << std::getenv("KVX_DISPLAY_WM")
                      << ", but no window manager manages the toolkit's display";
    return managed;
}

}  // namespace kvx_test
