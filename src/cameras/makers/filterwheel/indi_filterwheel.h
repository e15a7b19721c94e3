#pragma once
// Korvinex::indi_FilterWheel: a filter wheel driven through an INDI server,
// as the capture window and the filter wheel menu use every wheel. It works
// on the main window's INDI filter wheel client (not owned), which must
// follow a connected wheel. The slots and their names are the wheel's own
// (FILTER_NAME); the exposure ratios are the program's, 1.0 until set.
//
// Moves and position reads wait while the wheel turns, asking every 100 ms,
// and give up after the wait limit (60 s) with a message: a wheel that never
// comes to rest, refuses the move or goes away on the way cannot hold the
// program. User-interface thread only.

#include <chrono>
#include <string>

#include "cameras/makers/filterwheel/filterwheel_engine.h"

namespace Korvinex_INDI {
class indi_fw;
}

namespace Korvinex {

class indi_FilterWheel : public FilterWheel_Engine {
public:
    explicit indi_FilterWheel(Korvinex_INDI::indi_fw* client) : client_(client) {}
    ~indi_FilterWheel() override = default;

    // The one wheel is the device the client follows, once it is connected.
    void Discover_Wheels() override;
    // Takes the wheel's slots and names; ratios start at 1.0.
    void Connect(int wheel) override;
    // The client stays with its owner; nothing to release here.
    void Close() override {}
    int Move_To_Slot(int slot) override;
    // -1 when the wheel cannot tell (its slot is unknown or out of range).
    int Get_Position() override;

    // Takes the names the wheel reports now, keeping the ratios; for when
    // the wheel says its names changed.
    void Refresh_Names();

    void Set_Wait_Limit(std::chrono::milliseconds limit) { wait_limit_ = limit; }
    void Set_Poll_Interval(std::chrono::milliseconds interval) { poll_interval_ = interval; }

private:
    Korvinex_INDI::indi_fw* Client() const;

    Korvinex_INDI::indi_fw* client_;
    std::chrono::milliseconds wait_limit_{60000};
    std::chrono::milliseconds poll_interval_{100};
};

}  // namespace Korvinex
