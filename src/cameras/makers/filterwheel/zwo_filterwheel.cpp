/*
 * Drives the wheel through the EFW library's C calls, turning result codes into logged exceptions.
 * Discover_Wheels fills ids_ and wheel_names_ in parallel; Connect needs that list to find the id
 * to open, and the later calls use the id it stored. Moving starts the turn and then relies on
 * Get_Position to wait for its end. The waiting loops share Wait_Or_Give_Up, which either sleeps
 * or throws.
 */
#include "cameras/makers/filterwheel/zwo_filterwheel.h"

#include "EFW_filter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/log.h"

namespace Korvinex {

// Codes 6, 8 and others not listed share the default text.
std::string zwo_FilterWheel::Efw_Error_Text(int code) {
    switch (code) {
        case 0: return "Success";
        case 1: return "Invalid Index";
        case 2: return "Invalid ID";
        case 3: return "Invalid Value";
        case 4: return "Filter Wheel Removed";
        case 5: return "Filter Wheel is Moving";
        case 7: return "General Error";
        case 9: return "Filter Wheel Closed";
        default: return "Filter wheel Jammed / Undefined Error";
    }
}

// The text is kept before the throw, so Get_Error_Text matches what the caller catches. The plain
// throws for "none found" and for an invalid slot bypass this: they are not logged and leave the
// kept text alone.
void zwo_FilterWheel::Raise_Text(const std::string& text) {
    error_text_ = text;
    Log_Line("FW: Error: " + error_text_, 31);
    throw std::runtime_error(error_text_);
}

void zwo_FilterWheel::Raise_Error(const std::string& context, int code) {
    Raise_Text(context + ": " + Efw_Error_Text(code));
}

void zwo_FilterWheel::Wait_Or_Give_Up(std::chrono::steady_clock::time_point start, const std::string& context) {
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= wait_limit_) {
        const long long seconds = (wait_limit_.count() + 999) / 1000;
        Raise_Text(context + ": the filter wheel did not come to rest within " + std::to_string(seconds) +
                   (seconds == 1 ? " second" : " seconds"));
    }
    // The sleep is cut to the time left: with a 60000 ms limit and 59800 ms gone it lasts 200 ms,
    // not 500, and the caller asks once more before giving up. A remainder below 1 ms truncates to
    // 0 and is raised to 1, so the loop does not spin.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait_limit_ - waited);
    std::this_thread::sleep_for(std::min(poll_interval_, std::max(left, std::chrono::milliseconds(1))));
}

void zwo_FilterWheel::Discover_Wheels() {
    // A negative count from the library means none.
    const int found = std::max(EFWGetNum(), 0);
    const uint16_t count = uint16_t(found);
    // Both lists are resized together, since a wheel's place in one is its place in the other.
    // With no wheels both end up empty before the throw.
    wheel_names_.assign(count, std::string());
    ids_.assign(count, 0);
    if (count == 0) throw std::runtime_error("No Filter Wheels Found");
    for (uint16_t i = 0; i < count; ++i) {
        int id = 0;
        const int code = EFWGetID(i, &id);
        if (code != EFW_SUCCESS) Raise_Error("Filter wheel initialisation error #1", code);
        ids_[i] = id;
        EFW_INFO info;
        std::memset(&info, 0, sizeof info);
        // strnlen stops at the end of the array, so a name that fills it without a closing zero is
        // not read beyond it.
        if (EFWGetProperty(id, &info) == EFW_SUCCESS)
            wheel_names_[i].assign(info.Name, strnlen(info.Name, sizeof info.Name));
        else
            // Still turning or not answering: listed by its id until asked again.
            wheel_names_[i] = "ZWO EFW (ID " + std::to_string(id) + ")";
    }
}

void zwo_FilterWheel::Connect(int wheel) {
    // Checked against ids_, so before a discovery every number is refused.
    if (wheel < 0 || wheel >= int(ids_.size())) Raise_Error("Filter wheel connect error #1", EFW_ERROR_INVALID_INDEX);
    const int id = ids_[std::size_t(wheel)];
    // Another wheel of this object is let go first.
    if (open_ && id != wheel_id_) {
        EFWClose(wheel_id_);
        open_ = false;
    }
    int code = EFWOpen(id);
    if (code != EFW_SUCCESS) Raise_Error("Filter wheel connect error #1", code);
    // Recorded before the slots are read: if that fails, Close still knows which wheel to release.
    open_ = true;
    wheel_id_ = id;

    EFW_INFO info;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::memset(&info, 0, sizeof info);
        code = EFWGetProperty(id, &info);
        // Only "moving" is worth asking again; success and other errors leave the loop at once.
        if (code != EFW_ERROR_MOVING) break;
        Wait_Or_Give_Up(start, "Filter wheel connect error #2");
    }
    // The wheel stays open; Close lets it go.
    if (code != EFW_SUCCESS) Raise_Error("Filter wheel connect error #2", code);
    Set_Slots(uint16_t(info.slotNum));
}

void zwo_FilterWheel::Close() {
    if (!open_) return;
    const int code = EFWClose(wheel_id_);
    if (code == EFW_ERROR_REMOVED || code == EFW_ERROR_CLOSED) {
        Log_Line("FW: Closed a filter wheel that was no longer open: " + Efw_Error_Text(code), 35);
        open_ = false;
        return;
    }
    // open_ stays true here, so Close can be called again after a failure.
    if (code != EFW_SUCCESS) Raise_Error("Unable to close the filter wheel", code);
    open_ = false;
}

int zwo_FilterWheel::Move_To_Slot(int slot) {
    // Until Connect has set the slots their count is 0, so every move is refused before wheel_id_
    // is used.
    if (slot < 0 || slot >= int(Get_Slot_Count()))
        throw std::runtime_error("Attempt to move the filter wheel to an invalid position.");
    const int code = EFWSetPosition(wheel_id_, slot);
    if (code != EFW_SUCCESS) Raise_Error("Unable to move the filter wheel", code);
    // The library takes the slot from 0 but the result counts from 1: a move to slot 2 returns 3.
    return Get_Position();
}

int zwo_FilterWheel::Get_Position() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int position = -1;
        // The answer first: an unplugged wheel also reports -1, for ever.
        const int code = EFWGetPosition(wheel_id_, &position);
        if (code != EFW_SUCCESS) Raise_Error("Cannot get filter wheel position", code);
        // With a success code, -1 means the wheel is still turning. Errors throw here, so callers
        // never get -1 as an answer.
        if (position != -1) return position + 1;
        Wait_Or_Give_Up(start, "Cannot get filter wheel position");
    }
}

}  // namespace Korvinex
