#pragma once
// Korvinex::FilterWheel_Engine: the abstract filter wheel. One object first
// finds the wheels of one kind (discovery), then stands for the wheel the
// user connected: its slots, a filter name and an exposure ratio per slot,
// and its position. Slots count from 0; positions, as the wheel reports
// them, from 1 (position p is slot p - 1).
//
// User-interface thread only; the object is not locked.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Korvinex {

class FilterWheel_Engine {
public:
    virtual ~FilterWheel_Engine() = default;

    // Fills the wheel names; throws std::runtime_error when none is found.
    virtual void Discover_Wheels() = 0;
    // Opens the wheel at that place of the discovery list and gives every
    // slot its default name ("Filter 1" ...) and the ratio 1.0.
    virtual void Connect(int wheel) = 0;
    virtual void Close() = 0;
    // Turns to the 0-based slot and waits until the wheel stands still;
    // returns the position then read. Throws with a text on failure.
    virtual int Move_To_Slot(int slot) = 0;
    // The current position counted from 1; -1 when the wheel cannot tell.
    virtual int Get_Position() = 0;

    uint16_t Get_Wheel_Count() const { return uint16_t(wheel_names_.size()); }
    uint16_t Get_Slot_Count() const { return uint16_t(filter_names_.size()); }
    std::string Get_Wheel_Name(int wheel) const {
        if (wheel < 0 || wheel >= int(wheel_names_.size()))
            throw std::runtime_error(
                "Some of your filter wheels have not been initialised. The wheels listed have been correctly "
                "setup and should be OK to use.");
        return wheel_names_[std::size_t(wheel)];
    }
    std::string Get_Filter_Name(int slot) const {
        Check_Slot(slot);
        return filter_names_[std::size_t(slot)];
    }
    double Get_Exposure_Ratio(int slot) const {
        Check_Slot(slot);
        return exposure_ratios_[std::size_t(slot)];
    }
    void Set_Filter(const std::string& name, int slot, double ratio) {
        Check_Slot(slot);
        filter_names_[std::size_t(slot)] = name;
        exposure_ratios_[std::size_t(slot)] = ratio;
    }
    // The main window's "Use Filter Exposure Ratios"; the low 8 bits are kept.
    void Set_Use_Ratios(int value) { use_ratios_ = uint8_t(value & 0xFF); }
    uint8_t Get_Use_Ratios() const { return use_ratios_; }

protected:
    // For the wheel kinds: the slots of the connected wheel with their
    // default names and ratios.
    void Set_Slots(uint16_t count) {
        filter_names_.clear();
        exposure_ratios_.assign(count, 1.0);
        for (uint16_t i = 0; i < count; ++i) filter_names_.push_back("Filter " + std::to_string(i + 1));
    }

    std::vector<std::string> wheel_names_;

private:
    void Check_Slot(int slot) const {
        if (slot < 0 || slot >= int(filter_names_.size())) throw std::runtime_error("Invalid Filter Index");
    }

    std::vector<std::string> filter_names_;
    std::vector<double> exposure_ratios_;
    uint8_t use_ratios_ = 0;
};

}  // namespace Korvinex
