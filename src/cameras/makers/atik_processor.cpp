/*
 * Gives the answers that hold for an Atik camera whichever library reaches it: one 16-bit pixel
 * format, a fixed exposure range and a fixed set-point range. It also runs the shutter's sequence,
 * leaving the actual call to the derived class's Send_Shutter, and measures the levels of a
 * fetched frame. Settings are kept in atomics, so a control call and a fetch can run on different
 * threads. Errors raised here are logged and thrown as std::runtime_error.
 */
#include "cameras/makers/atik_processor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Exposures in milliseconds: up to 10 hours.
constexpr int64_t Longest_Exposure_Ms = 36000000;

// Keeps a loop of fetches that return without a frame from spinning at full speed.
constexpr auto No_Frame_Wait = std::chrono::milliseconds(1);

}  // namespace

// bare_tag_ is cut from tag_, so tag_ has to stay declared before it: "[ATIK_CM]" gives
// "ATIK_CM]".
atik_Processor::atik_Processor(const char* tag, const char* colour_line)
    : tag_(tag), bare_tag_(tag_.substr(1)), colour_line_(colour_line) {}

void atik_Processor::Set_Colour_Mode(int mode) {
    colour_mode_.store(mode);
    Log_Line_Value(colour_line_, mode, 37);
}

void atik_Processor::Raise_Text(const std::string& text) const {
    Log_Line(tag_ + " " + text, 31);
    throw std::runtime_error(text);
}

// A negative index is caught too: -1 becomes 65535, and a 16-bit count is never larger than that.
void atik_Processor::Check_Camera_Index(int index) const {
    const int count = camera_count_.load();
    if (count == 0) Raise_Text("No ATIK cameras found");
    // The index is taken as the 16-bit number the dialog keeps.
    if (static_cast<uint16_t>(index) >= count) Raise_Text("Internal error in the ATIK subsystem");
}

// ---- The camera interface.

void atik_Processor::Discover_Pixel_Formats() {
    formats_.clear();
    // Needs_Debayer may depend on what the opening read from the camera, so the formats are listed
    // after Open_Camera.
    if (Needs_Debayer())
        formats_.push_back({"Uncompressed", "COLOUR 16-Bit", Colour16});
    else
        formats_.push_back({"Uncompressed", "MONO 16-Bit", Mono16});
    format_count_ = static_cast<uint16_t>(formats_.size());
}

void atik_Processor::Class_Cleanup() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<Resolution_Entry>().swap(resolutions_);
    std::vector<Pixel_Format_Entry>().swap(formats_);
}

void atik_Processor::Reset_Connection() {
    throw std::runtime_error("Connection reset not implemented for this camera type");
}

void atik_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = green = blue = white_balance = 0;
}

void atik_Processor::Set_Long_Exposure_Mode(int on) {
    long_exposure_.store(on == 1);
    Log_Line(tag_ + (on == 1 ? " Long Exposure Mode: ACTIVE" : " Short Exposure Mode: ACTIVE"), 37);
}

bool atik_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                             int& step) {
    Log_Line(tag_ + " Discovering exposure capabilities", 37);
    default_value = 1;
    minimum = 1;
    maximum = Longest_Exposure_Ms;
    step = 1;
    // Both brackets are cut off for this log: "[ATIK_CM]" has 9 characters, and the 7 from the
    // second on give "ATIK_CM".
    Log_Exposure_Range(0, maximum, minimum, default_value, tag_.substr(1, tag_.size() - 2), true);
    return true;
}

void atik_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = true;
    adc_bits = 16;
}

bool atik_Processor::Set_Point_Range(int& default_value, int& minimum, int& maximum) {
    default_value = 0;
    minimum = -30;
    maximum = 25;
    return true;
}

// ---- The mechanical shutter.

void atik_Processor::Operate_Shutter(int value) {
    Log_Line(bare_tag_ + " Operating the mechanical shutter ", 37);
    switch (value) {
        case 1:
            // Send_Shutter throws when the call fails, so the setting only changes once the camera
            // has accepted it.
            Send_Shutter(true);
            shutter_setting_.store(Shutter_Open);
            Log_Line(bare_tag_ + " Mechanical shutter is now open ", 37);
            return;
        case 0:
            Send_Shutter(false);
            shutter_setting_.store(Shutter_Closed);
            Log_Line(bare_tag_ + " Mechanical shutter is now closed ", 37);
            return;
        default: Raise_Text("Internal error while trying to control the camera's shutter");
    }
}

void atik_Processor::Open_Shutter() {
    // shutter_setting_ is left alone here, otherwise automatic mode would end with its first
    // exposure.
    Send_Shutter(true);
    Log_Line(bare_tag_ + " Mechanical shutter is now open ", 37);
}

void atik_Processor::Close_Shutter() {
    Send_Shutter(false);
    Log_Line(bare_tag_ + " Mechanical shutter is now closed", 37);
}

// ---- Fetching.

void atik_Processor::Measure_Levels(const uint16_t* frame) {
    if (brightest_ == nullptr || dimmest_ == nullptr) return;
    if (state_ == nullptr || !state_->endpoint_trim.load()) {
        *brightest_ = 65535;
        *dimmest_ = 0;
        return;
    }
    // The two start at the opposite extremes, so the first sample replaces both or equals them.
    uint16_t high = 0;
    uint16_t low = 65535;
    const size_t samples = static_cast<size_t>(frame_width_) * frame_height_;
    for (size_t i = 0; i < samples; ++i) {
        high = std::max(high, frame[i]);
        low = std::min(low, frame[i]);
    }
    *brightest_ = high;
    *dimmest_ = low;
}

void atik_Processor::No_Frame_Pause() {
    std::this_thread::sleep_for(No_Frame_Wait);
    Note_No_Frame();
}

void atik_Processor::Log_Blocked(const char* line) {
    // exchange returns the old value, so only the first blocked fetch logs until
    // Clear_Blocked_Log.
    if (!blocked_logged_.exchange(true)) Log_Line(tag_ + line, 37);
}

}  // namespace Korvinex
