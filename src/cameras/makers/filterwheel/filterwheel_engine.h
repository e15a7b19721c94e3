#pragma once
// Korvinex::FilterWheel_Engine: the abstract filter wheel. One object first
// finds the wheels of one kind (discovery), then stands for the wheel the
// user connected: its slots, a filter name and an exposure ratio per slot,
// and its position. Slots count from 0; positions, as the wheel reports
// them, from 1 (position p is slot p - 1).
//
// The names and ratios in the object are the working copy; the filter wheel
// file ("filter_wheel" in the settings folder, one file for all wheels)
// keeps them from one run to the next and changes only through
// Save_Filter_File.
//
// User-interface thread only; the object is not locked. Failures are
// std::runtime_error with a text for the user.

#include <cstdint>
#include <string>
#include <vector>

namespace Korvinex {

class FilterWheel_Engine {
public:
    FilterWheel_Engine() = default;
    virtual ~FilterWheel_Engine();
    FilterWheel_Engine(const FilterWheel_Engine&) = delete;
    FilterWheel_Engine& operator=(const FilterWheel_Engine&) = delete;

    // Fills the wheel names; throws when none is found or the search fails.
    virtual void Discover_Wheels() = 0;
    // Opens the wheel at that place of the discovery list and gives every
    // slot its default name ("Filter 1" ...) and the ratio 1.0.
    virtual void Connect(int wheel) = 0;
    // Releases the wheel.
    virtual void Close() = 0;
    // Turns to the 0-based slot and waits until the wheel stands still;
    // returns the position then read. Throws with a text on failure.
    virtual int Move_To_Slot(int slot) = 0;
    // The current position counted from 1, waiting while the wheel turns;
    // -1 when the wheel cannot tell.
    virtual int Get_Position() = 0;

    uint16_t Get_Wheel_Count() const { return uint16_t(wheel_names_.size()); }
    uint16_t Get_Slot_Count() const { return uint16_t(filter_names_.size()); }
    // Copies; a number out of range throws.
    std::string Get_Wheel_Name(int wheel) const;
    std::string Get_Filter_Name(int slot) const;
    double Get_Exposure_Ratio(int slot) const;
    // Stores both values of the slot in the working copy; a slot out of
    // range throws and nothing is stored.
    void Set_Filter(const std::string& name, int slot, double ratio);
    // The main window's "Use Filter Exposure Ratios"; the low 8 bits are kept.
    void Set_Use_Ratios(int value) { use_ratios_ = uint8_t(value & 0xFF); }
    uint8_t Get_Use_Ratios() const { return use_ratios_; }

    // Writes the header line, the names and the ratios of the connected
    // wheel, whole, through a temporary file: a failed write leaves the old
    // file as it was and throws.
    void Save_Filter_File();
    // Takes the names and ratios of the file when it holds exactly those of
    // a wheel with this many slots; otherwise throws and changes nothing.
    void Load_Filter_File();
    // The system's text of the last failure to open the filter wheel file.
    const std::string& Get_Last_Error() const { return last_error_; }

    // The file's full path in the settings folder.
    static std::string Filter_File_Path();
    // A filter wheel file is read only up to this size.
    static constexpr long Filter_File_Limit = 64 * 1024;
    static constexpr const char* Filter_File_Header = "Do not manually edit this file";

protected:
    // For the wheel kinds: the slots of the connected wheel with their
    // default names and ratios.
    void Set_Slots(uint16_t count);

    // The display name of each wheel found, in discovery order.
    std::vector<std::string> wheel_names_;

private:
    void Check_Slot(int slot) const;

    std::vector<std::string> filter_names_;
    std::vector<double> exposure_ratios_;
    std::string last_error_;
    uint8_t use_ratios_ = 0;
};

// The manual wheel: it has no slots, cannot be found and reports no position.
class generic_FilterWheel : public FilterWheel_Engine {
public:
    void Discover_Wheels() override;
    void Connect(int) override {}
    void Close() override {}
    int Move_To_Slot(int) override { return -1; }
    int Get_Position() override { return -1; }
};

// The names and ratios of a filter wheel file for a wheel of slot_count
// slots. Throws with a text for the user when the text is not such a file.
struct Filter_File_Contents {
    std::vector<std::string> names;
    std::vector<double> ratios;
};
Filter_File_Contents Parse_Filter_File(const std::string& text, uint16_t slot_count);

// The file's text for these names and ratios (ratios in the default form
// of a C++ stream: 1, 2.5, 0.333333, 1.23457e+06).
std::string Filter_File_Text(const std::vector<std::string>& names, const std::vector<double>& ratios);

// An exposure ratio as written in the file or typed by the user: the
// number at the start of the text, in the C locale's form. With whole the
// number must be all of the text. False when there is no number there, or
// it is not finite and greater than zero.
bool Read_Exposure_Ratio(const std::string& text, bool whole, double& ratio);

// The ratio as the file and the names panel show it.
std::string Exposure_Ratio_Text(double ratio);

}  // namespace Korvinex
