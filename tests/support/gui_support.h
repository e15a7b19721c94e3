#pragma once
// Helpers for tests that run with the toolkit started.
#include <chrono>
#include <functional>
#include <memory>
#include <wx/app.h>
#include <wx/evtloop.h>

namespace kvx_test {

class Test_App : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Keeps an event loop active for the whole test run so that pending and
// queued events can be dispatched by Pump_Events.
class Event_Loop_Scope {
public:
    Event_Loop_Scope();
    ~Event_Loop_Scope();

private:
    std::unique_ptr<wxEventLoopBase> loop_;
    std::unique_ptr<wxEventLoopActivator> activator_;
};

// Dispatches queued events and native messages once.
void Pump_Events();

// Pumps events until the condition holds or the limit passes; returns the
// condition's last value.
bool Pump_Until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Pumps events for the given time.
void Pump_For(std::chrono::milliseconds time);

// Whether a window manager manages the windows of the toolkit's display (it
// names itself on the root window): windows get frames and can be maximised.
// Read through the toolkit's own connection: it answers for the display the
// test's windows are on whatever DISPLAY names by then (a private server for
// the programs a test starts), and opens no connection to wait on.
bool Window_Manager_Running();

// Whether a window manager runs when the test program was started to run
// under one (tests/support/own-display with KVX_DISPLAY_WM); true when it was
// started bare.
bool Window_Manager_As_Asked();

// Window_Manager_Running(), for a test that shows its windows by it (framed
// and maximised, or not). A test started to run under a manager that finds
// none fails: it would look only at what the bare runs look at.
bool Managed_Display();

}  // namespace kvx_test
