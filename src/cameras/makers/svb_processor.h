#pragma once
// SVBONY cameras (camera mode 5) through the maker's camera library.
//
// The camera always streams through the library's video interface, in one
// of two camera modes chosen before streaming: video mode (the camera runs
// freely) or trigger mode (one software trigger per fetch). Independently the
// main window sets a long-exposure flag: each fetch then announces its
// exposure and is guarded by a watchdog of the exposure time plus 15 s, whose
// expiry is thrown as the integer -2 for the SVBONY engine.
//
// One mutex guards the camera for a whole fetch. Cancel, end of loop and
// reset raise the abort flag (which ends a waiting fetch without a frame)
// and the not-ready flag (which makes fetches return at once) before they
// take the mutex, so they wait at most for the library's current 1 s wait.
// Control calls take no lock: the library accepts calls from both threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "SVBCameraSDK.h"
#include "capture/cam_processor.h"

namespace Korvinex {

// The library's name of a result code; "Undefined Error" for any other code.
std::string Svb_Error_Name(int code);

// What the SVBONY engine catches when a long exposure overran its watchdog.
constexpr int Svb_Exposure_Overrun = -2;

class svb_Processor : public Cam_Processor {
public:
    // The pixel-format codes (the SVBONY engine's colour modes).
    enum Code { Rgb24 = 50000, Raw8 = 50001, Raw16 = 50002, Mono8 = 50003, Mono16 = 50004 };

    svb_Processor();
    ~svb_Processor() override;

    // ---- Listing, for the camera connection dialog.
    int Count_Cameras();
    std::string Get_Camera_Name_At(int index);
    int Get_Binning_Count() const { return binning_count_; }

    // How long a long exposure may overrun before the watchdog ends it.
    void Set_Watchdog_Margin(std::chrono::milliseconds margin) { watchdog_margin_ = margin; }

    // ---- The camera interface.
    void Open_Camera(int camera) override;
    void Discover_Pixel_Formats() override;
    void Discover_Resolutions() override;
    void Set_Control(int sdk_id, int value, const std::string& name) override;
    void Set_Exposure(int64_t exposure) override;
    void Close_Camera() override;
    void Class_Cleanup() override;
    void Reset_Connection() override;
    void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) override;
    int Get_Bayer_Pattern() override { return 3; }
    int Get_Exposure_Units() override { return 1000; }
    int Get_Sensor_Kind() override;
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override;
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override;
    void Start_Streaming() override;
    void Reapply_Exposure() override;
    std::string Get_Sdk_Version() override;
    void Get_Pixel_Size(double& x, double& y) override;
    void Apply_Frame_Setup(bool& retry_may_help) override;
    void Fetch_Frame_8(uint8_t* destination) override;
    void Fetch_Frame_16(uint16_t* destination) override;
    void Set_Long_Exposure_Mode(int on) override;
    void Set_Roi() override;
    void End_Camera_Loop(int final) override;
    void Pause_Streaming(int resume) override;
    int Read_Control(int sdk_id) override;
    int Get_Roi_Start(int& x, int& y) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                           int& step) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& step) override;
    bool Has_Roi_Start() override { return true; }
    double Get_Sensor_Temperature() override;
    // The library's count of the frames its video capture dropped.
    int Get_Dropped_Frames(int reset) override;
    void Allow_Close() override { close_allowed_.exchange(true); }
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int control) override { return control == 47; }
    void Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning) override;

private:
    void Check_Index(int index);
    // "context : name", logged after "[SVB] " and thrown.
    [[noreturn]] void Raise_Error(const std::string& context, int code);
    // Logged after "SVB: " in red and thrown.
    [[noreturn]] void Raise_Text(const std::string& text);
    // The code's name, logged after "[SVB] " in red and thrown.
    [[noreturn]] void Raise_Name(int code);
    void Set_Auto_Control(int sdk_id, long value, bool automatic);
    bool Read_Control_Caps(int sdk_id, long& default_value, long& minimum, long& maximum);
    void Stop_Streaming();
    void Send_Trigger(int id);
    // One frame into the buffer; false when it returned without one.
    bool Fetch_Frame(uint8_t* buffer);
    int Adc_Bits_Of_Name() const;

    SVB_CAMERA_PROPERTY properties_{};
    uint16_t camera_count_ = 0;
    int binning_count_ = 0;
    std::atomic<int> camera_id_{-1};
    std::atomic<int> control_count_{0};
    std::atomic<bool> colour_sensor_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> not_ready_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<bool> close_allowed_{false};
    std::atomic<bool> is_open_{false};
    // The camera mode for the next frame set-up, and the one in force.
    std::atomic<bool> video_mode_{true};
    std::atomic<bool> trigger_active_{false};
    std::atomic<bool> retrigger_{false};
    // The not-ready line is written once per not-ready spell, not per fetch.
    std::atomic<bool> not_ready_logged_{false};
    std::chrono::milliseconds watchdog_margin_{15000};
    std::mutex camera_mutex_;
};

}  // namespace Korvinex
