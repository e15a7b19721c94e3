#pragma once
// What the two processors of Atik cameras (camera mode 3) share: the Artemis
// function interface (artemis_processor.h) and the camera class interface
// (atikcm_processor.h) reach the same cameras. Both deliver one 16-bit
// exposure per fetch, in milliseconds, in one pixel format (mono or colour,
// as the connection dialog's colour question or the camera decides), and
// drive the camera's mechanical shutter, its fast preview and its cooler.
//
// The base keeps the flags both processors share, the checks of a listing
// index, the pixel format, the exposure range, the mechanical shutter's
// sequence (each processor sends the library's call) and the end-point
// levels of a fetched frame.

#include <atomic>
#include <cstdint>
#include <string>

#include "capture/cam_processor.h"

namespace Korvinex {

class atik_Processor : public Cam_Processor {
public:
    // The pixel-format codes (the Atik engine's colour modes).
    enum Code { Mono16 = 0, Colour16 = 1 };

    // The connection dialog's answer to its colour question: 0 ask the
    // camera, 1 mono, 2 colour.
    enum Colour_Mode { Colour_Ask = 0, Colour_Mono = 1, Colour_Colour = 2 };

    // Stores the connection dialog's answer; logged after line_start.
    void Set_Colour_Mode(int mode);
    int Get_Colour_Mode() const { return colour_mode_.load(); }

    // ---- The camera interface, as both processors answer it.
    void Discover_Pixel_Formats() override;
    void Class_Cleanup() override;
    void Reset_Connection() override;
    void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) override;
    int Get_Exposure_Units() override { return 1; }
    void Set_Long_Exposure_Mode(int on) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& step) override;
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int) override { return false; }

    // The mechanical shutter's setting: closed, open, or opened for each
    // exposure and closed after it.
    enum Shutter { Shutter_Closed = 0, Shutter_Open = 1, Shutter_Automatic = 2 };

protected:
    // tag: "[ATIK_ARTEMIS]"; colour_line: what Set_Colour_Mode logs before
    // the mode.
    atik_Processor(const char* tag, const char* colour_line);

    const std::string& Tag() const { return tag_; }
    // The tag and the text, logged in red and thrown.
    [[noreturn]] void Raise_Text(const std::string& text) const;
    // A listing index the library gave: throws when there are no cameras or
    // the index lies past them.
    void Check_Camera_Index(int index) const;

    // The set point's range (whole degrees Celsius).
    static bool Set_Point_Range(int& default_value, int& minimum, int& maximum);

    // Operates the mechanical shutter for the user: 1 opens it, 0 closes it
    // (the setting follows), anything else throws.
    void Operate_Shutter(int value);
    // Opens and closes it around an exposure in automatic mode; the setting
    // stays automatic.
    void Open_Shutter();
    void Close_Shutter();
    // The library's call that opens or closes the shutter; throws
    // "Unable to open the camera shutter" or "Unable to close the camera
    // shutter" in the family's form when it fails.
    virtual void Send_Shutter(bool open) = 0;

    // The brightest and dimmest samples of a fetched frame of the current
    // size while Capture_State asks for the end-point trim; otherwise the
    // whole 16-bit range.
    void Measure_Levels(const uint16_t* frame);
    // A fetch that returns without a frame: waits 1 ms first.
    void No_Frame_Pause();
    // "<line> blocked" is logged once per spell of blocked fetches.
    void Log_Blocked(const char* line);
    void Clear_Blocked_Log() { blocked_logged_.store(false); }

    std::atomic<int> colour_mode_{Colour_Ask};
    std::atomic<uint16_t> camera_count_{0};
    std::atomic<bool> is_open_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<bool> exposure_blocked_{false};
    std::atomic<bool> preview_mode_{false};
    std::atomic<int> shutter_setting_{Shutter_Closed};
    std::atomic<int> exposure_ms_{1};
    std::atomic<int> temperature_sensor_{0};

private:
    const std::string tag_;
    // The tag without its opening bracket, as the shutter and cooler lines
    // spell it.
    const std::string bare_tag_;
    const std::string colour_line_;
    std::atomic<bool> blocked_logged_{false};
};

}  // namespace Korvinex
