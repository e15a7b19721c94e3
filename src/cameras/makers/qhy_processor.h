#pragma once
// QHY cameras (camera mode 2) through the QHYCCD camera library.
//
// A camera runs in live mode (continuous frames, each fetch takes the next
// one) or single-frame mode (each fetch exposes one frame and reads it);
// cameras without live video always take single frames. The main window's
// long-exposure flag is independent of that: in single-frame mode it makes a
// changed exposure or gain cancel the running frame and run the "exposure
// time fix" before the next one, a fetch the QHY engine knows by the integer
// -9 it throws.
//
// Control values are doubles in the library; values shown to the user are
// the library's divided by the step it reports for the control.
//
// One mutex guards the camera for a whole fetch (the software controls of
// 8-bit frames included). Cancel raises the abort and not-ready flags before
// it takes the mutex, so it waits at most for the current library call.
// Control calls take no lock: the library accepts calls from both threads.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "capture/cam_processor.h"
#include "qhyccd.h"

namespace Korvinex {

// What the QHY engine catches when a fetch was spent on the exposure time fix.
constexpr int Qhy_Exposure_Fix = -9;

class qhy_Processor : public Cam_Processor {
public:
    // The pixel-format codes (the QHY engine's colour modes).
    enum Code { Raw8 = 0, Raw16 = 1, Rgb24 = 2 };

    // Throws "Unable to allocate sdk resources" when the library cannot start.
    qhy_Processor();
    ~qhy_Processor() override;

    // ---- Listing, for the camera connection dialog.
    int Count_Cameras();
    std::string Get_Camera_Name_At(int index);
    int Get_Binning_Count() const { return binning_count_; }

    // ---- The camera interface.
    void Open_Camera(int camera) override;
    void Discover_Pixel_Formats() override;
    void Discover_Resolutions() override;
    void Set_Control(int sdk_id, int value, const std::string& name) override;
    void Set_Exposure(int64_t exposure) override;
    void Close_Camera() override;
    void Class_Cleanup() override {}
    void Reset_Connection() override;
    void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) override;
    int Get_Bayer_Pattern() override;
    int Get_Exposure_Units() override { return 1000; }
    int Get_Sensor_Kind() override;
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override { return colour_sensor_.load(); }
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override;
    void Start_Streaming() override;
    void Abort_Exposure(int request) override { Cancel_Exposure(request); }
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
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int control) override { return control == 47; }

private:
    void Check_Index(int index);
    // Logged after "[QHY] " in red and thrown.
    [[noreturn]] void Raise_Text(const std::string& text);
    // "text - code is N", logged after "[QHY] " in red and thrown.
    [[noreturn]] void Raise_Error(const std::string& text, uint32_t code);
    // The library's check: the camera offers the control.
    bool Library_Has(int control) const;
    // Availability of the cooler, noted the first time it is found.
    bool Cooler_Available();
    // The step the library reported for a control; 1 before its range was read.
    double Step_Of(int control) const;
    void Set_Step(int control, double step);
    // The library's value of a control, or -9999 when it is no number an int holds.
    int Read_Param(int control);
    void Set_Param(int control, double value, bool is_exposure, int64_t shown);
    // Closes the open camera's handle; failures are logged only.
    void Close_Handle();
    // The fetch of the stream mode in force; false when it returned without a frame.
    bool Fetch_Frame(uint8_t* buffer);
    bool Fetch_Live_Frame(uint8_t* buffer);
    bool Fetch_Single_Frame(uint8_t* buffer);
    // Returns without a frame while parameters are being changed.
    bool Blocked();
    void Exposure_Time_Fix(uint8_t* buffer);
    void Stamp_Long_Exposure();

    uint16_t camera_count_ = 0;
    int binning_count_ = 0;
    int bayer_code_ = 0;
    std::atomic<qhyccd_handle*> handle_{nullptr};
    std::atomic<bool> is_open_{false};
    std::atomic<bool> live_capable_{true};
    std::atomic<bool> abort_{false};
    std::atomic<bool> not_ready_{false};
    std::atomic<bool> colour_sensor_{false};
    std::atomic<bool> bits16_capable_{false};
    std::atomic<bool> live_active_{false};
    std::atomic<bool> cooler_found_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<bool> ending_{false};
    std::atomic<bool> fix_pending_{false};
    std::atomic<bool> no_sensor_model_{false};
    std::atomic<bool> live_mode_{true};
    // The stream mode the library was last given (1 live, 0 single frames).
    std::atomic<bool> library_live_{false};
    std::atomic<int> roi_x_{0};
    std::atomic<int> roi_y_{0};
    std::atomic<int> target_temperature_{-1};
    // The not-ready line is written once per not-ready spell, not per fetch.
    std::atomic<bool> not_ready_logged_{false};
    double pixel_width_ = -1.0;
    double pixel_height_ = -1.0;
    // Steps per library control id, kept by the user-interface thread and
    // read by the capture thread.
    mutable std::mutex steps_mutex_;
    std::map<int, double> control_steps_;
    std::mutex camera_mutex_;
};

}  // namespace Korvinex
