#pragma once
// Korvinex::zwo_FilterWheel: the ZWO EFW filter wheel through the maker's
// EFW library. Discovery keeps the library's id of each wheel found and
// Connect opens the wheel by that id. Moves and position reads wait while
// the wheel turns, asking every 500 ms, and give up after the wait limit
// (60 s) with a message: a wheel that never comes to rest, or is unplugged
// on the way, cannot hold the program.
//
// User-interface thread only. Deleting the object does not close the wheel:
// its owner calls Close first.

#include <chrono>
#include <string>
#include <vector>

#include "cameras/makers/filterwheel/filterwheel_engine.h"

namespace Korvinex {

class zwo_FilterWheel : public FilterWheel_Engine {
public:
    zwo_FilterWheel() = default;
    ~zwo_FilterWheel() override = default;

    void Discover_Wheels() override;
    void Connect(int wheel) override;
    // Closes the open wheel; one that was unplugged or closed already has
    // nothing left to close. Without an open wheel it does nothing.
    void Close() override;
    int Move_To_Slot(int slot) override;
    int Get_Position() override;

    // How long a move, a position read or the connection waits for a turning
    // wheel, and how often it asks meanwhile.
    void Set_Wait_Limit(std::chrono::milliseconds limit) { wait_limit_ = limit; }
    void Set_Poll_Interval(std::chrono::milliseconds interval) { poll_interval_ = interval; }

    // The text of the last error raised.
    const std::string& Get_Error_Text() const { return error_text_; }
    // The library's result code as a text.
    static std::string Efw_Error_Text(int code);

private:
    // Logs "FW: Error: " with the context and the code's text, keeps the
    // text and throws it.
    [[noreturn]] void Raise_Error(const std::string& context, int code);
    [[noreturn]] void Raise_Text(const std::string& text);
    // Sleeps one poll interval, or throws the context with the time-out text
    // once the wait limit since start has passed.
    void Wait_Or_Give_Up(std::chrono::steady_clock::time_point start, const std::string& context);

    int32_t wheel_id_ = 0;
    bool open_ = false;
    std::string error_text_;
    // The library id of each wheel found, in discovery order.
    std::vector<int> ids_;
    std::chrono::milliseconds wait_limit_{60000};
    std::chrono::milliseconds poll_interval_{500};
};

}  // namespace Korvinex
