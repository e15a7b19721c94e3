/*
 * Presents the wheel followed by the INDI client as a one-entry discovery list and copies its
 * slots into the base class. Moving and reading the position both poll the client's Wheel_Report
 * until the wheel is at rest or the wait limit passes. A failed move throws, while a failed
 * position read gives -1.
 */
#include "cameras/makers/filterwheel/indi_filterwheel.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/log.h"
#include "indi/indi_fw.h"

namespace Korvinex {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up to whole seconds, so a short limit is not shown as 0: 1500 ms gives 2, 60000 ms gives
// 60.
std::string Seconds_Text(std::chrono::milliseconds limit) {
    return std::to_string((limit.count() + 999) / 1000);
}

}  // namespace

Korvinex_INDI::indi_fw* indi_FilterWheel::Client() const {
    if (client_ == nullptr)
        throw std::runtime_error(
            "INDI Filter wheel device is null. Make sure that the INDI server and device are connected.");
    return client_;
}

void indi_FilterWheel::Discover_Wheels() {
    // Cleared before Client() can throw, so a failed search leaves no old name to connect to.
    wheel_names_.clear();
    wheel_names_.push_back(Client()->Get_Device_Name());
}

void indi_FilterWheel::Connect(int wheel) {
    // Called only for its range check, which throws before the wheel is asked anything.
    Get_Wheel_Name(wheel);
    std::vector<std::string> names;
    Client()->Get_Filter_Details(names);
    if (names.empty()) throw std::runtime_error("The INDI filter wheel reports no filter slots.");
    // The slot count is 16 bits wide; without the cap 70000 names would wrap to 4464 slots.
    const size_t count = std::min<size_t>(names.size(), UINT16_MAX);
    Set_Slots(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) Set_Filter(names[i], static_cast<int>(i), 1.0);
    Log_Line("[INDI-FW] Filter wheel " + wheel_names_[static_cast<size_t>(wheel)] + " with " + std::to_string(count) +
                 " slots is ready",
             37);
}

void indi_FilterWheel::Refresh_Names() {
    std::vector<std::string> names;
    Client()->Get_Filter_Details(names);
    // The number of slots stays as Connect set it. With 7 slots and 5 reported names, the last two
    // keep their old names; surplus names are ignored.
    const int count = std::min<int>(Get_Slot_Count(), static_cast<int>(names.size()));
    for (int i = 0; i < count; ++i) Set_Filter(names[static_cast<size_t>(i)], i, Get_Exposure_Ratio(i));
}

int indi_FilterWheel::Move_To_Slot(int slot) {
    Get_Filter_Name(slot);  // a slot the wheel does not have is refused here
    Korvinex_INDI::indi_fw* client = Client();
    // Read before the command is sent, so its report count marks what was already known.
    const Korvinex_INDI::indi_fw::Wheel_Report before = client->Read_Wheel();
    if (before.slot == slot && !before.turning) return slot + 1;
    client->Change_Filter(slot);
    const std::string target = std::to_string(slot + 1);
    const auto start = Clock::now();
    for (;;) {
        // Throws once the wheel has gone: its properties went with it.
        const Korvinex_INDI::indi_fw::Wheel_Report now = client->Read_Wheel();
        // An older report may still show the state before the command. If the count was 12, only
        // report 13 or later can confirm or refuse this move.
        if (now.reports > before.reports) {
            if (now.refused) throw std::runtime_error("The filter wheel refused to move to position " + target + ".");
            if (!now.turning && now.slot == slot) return slot + 1;
        }
        if (Clock::now() - start >= wait_limit_)
            throw std::runtime_error("The filter wheel did not reach position " + target + " within " +
                                     Seconds_Text(wait_limit_) + " seconds.");
        std::this_thread::sleep_for(poll_interval_);
    }
}

int indi_FilterWheel::Get_Position() {
    try {
        Korvinex_INDI::indi_fw* client = Client();
        const auto start = Clock::now();
        for (;;) {
            const Korvinex_INDI::indi_fw::Wheel_Report now = client->Read_Wheel();
            // With 7 slots, slot 6 gives position 7, while slot 7 or a negative slot gives -1.
            if (!now.turning) return now.slot >= 0 && now.slot < Get_Slot_Count() ? now.slot + 1 : -1;
            if (Clock::now() - start >= wait_limit_) return -1;
            std::this_thread::sleep_for(poll_interval_);
        }
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace Korvinex
