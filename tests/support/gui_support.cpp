#include "support/gui_support.h"

#include <thread>
#include <wx/apptrait.h>

namespace kvx_test {

Event_Loop_Scope::Event_Loop_Scope()
    : loop_(wxTheApp->GetTraits()->CreateEventLoop()),
      activator_(std::make_unique<wxEventLoopActivator>(loop_.get())) {}

Event_Loop_Scope::~Event_Loop_Scope() {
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
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Pump_For(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        Pump_Events();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace kvx_test
