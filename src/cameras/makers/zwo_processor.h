#pragma once
// ZWO ASI cameras (camera mode 1) through the maker's camera library.
//
// Two ways of delivery: in video mode the camera streams and each fetch takes
// the next video frame; in long-exposure mode each fetch starts one exposure,
// polls its state every millisecond and downloads the image. The main window
// switches between them (Set_Long_Exposure_Mode) and cancels exposures from
// the user-interface thread while the capture thread fetches.
//
// One mutex guards the camera for a whole fetch, a mode switch and closing.
// Cancel, end of loop and mode switch raise the abort flag (which ends a
// waiting fetch without a frame) and the not-ready flag (which makes fetches
// return at once) before they take the mutex, so a running fetch lets go
// within about a millisecond. Control calls take no lock: the library accepts
// calls from both threads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "ASICamera2.h"
#include "capture/cam_processor.h"

namespace Korvinex {

// The library's name of a result code; "Undefined Error" for any other code.
std::string Asi_Error_Name(int code);

class zwo_Processor : public Cam_Processor {
public:
    zwo_Processor();
    ~zwo_Processor() override;

    // ---- Listing, for the camera connection dialog.

    // Cameras attached now (a failed count counts as none).
    int Count_Cameras();
    // The model name of the camera at this listing index.
    std::string Get_Camera_Name_At(int index);
    // The opened camera's USB 3 flag. A USB 2 camera needs frame sizes whose
    // pixel count is a multiple of 1024.
    bool Is_Usb3_Camera() const override { return properties_.IsUSB3Camera; }
    // Binning levels the opened camera offers ("1x" up to this many).
    int Get_Binning_Count() const { return binning_count_; }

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
    int Get_Bayer_Pattern() override;
    int Get_Exposure_Units() override { return 1000; }
    int Get_Sensor_Kind() override;
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override;
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override;
    bool Is_Long_Exposure_Mode() override { return long_exposure_.load(); }
    void Start_Streaming() override;
    std::string Get_Sdk_Version() override;
    void Get_Pixel_Size(double& x, double& y) override;
    void Apply_Frame_Setup(bool& retry_may_help) override;
    void Fetch_Frame_8(uint8_t* destination) override;
    void Fetch_Frame_16(uint16_t* destination) override;
    void Set_Long_Exposure_Mode(int on) override;
    void Set_Roi() override;
    void Get_Control_Value(int sdk_id, int& value, int automatic) override;
    void End_Camera_Loop(int final) override;
    void Pause_Streaming(int resume) override;
    int Read_Control(int sdk_id) override;
    int Get_Dropped_Frames(int reset) override;
    int Get_Roi_Start(int& x, int& y) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                           int& step) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& step) override;
    bool Has_Auto_Mode(int sdk_id) override;
    bool Has_Roi_Start() override;
    double Get_Sensor_Temperature() override;
    void Allow_Close() override;
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int control) override;
    void Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning) override;

private:
    void Check_Index(int index);
    // Log "[ZWO] " and the text in red, then throw the text: the context and
    // the code's name, the text alone, or the code's name alone.
    [[noreturn]] void Raise_Error(const std::string& context, int code);
    [[noreturn]] void Raise_Text(const std::string& text);
    [[noreturn]] void Raise_Name(int code);
    // The camera was unplugged or closed under a fetch: pause briefly, so a
    // caller that keeps asking does not spin, then raise.
    [[noreturn]] void Raise_Lost(const std::string& context, int code);
    void Set_Auto_Control(int sdk_id, long value, bool automatic);
    bool Read_Control_Caps(int sdk_id, long& default_value, long& minimum, long& maximum);
    void Stop_Streaming();
    // One frame into the buffer; false when it returned without one.
    bool Fetch_Frame(uint8_t* buffer);
    bool Long_Exposure_Fetch(int id, uint8_t* buffer, long size);
    bool Video_Fetch(int id, uint8_t* buffer, long size);
    bool Colour_Sensor() const { return properties_.IsColorCam; }

    ASI_CAMERA_INFO properties_{};
    uint16_t camera_count_ = 0;
    int binning_count_ = 0;
    std::atomic<bool> is_open_{false};
    std::atomic<bool> video_active_{false};
    std::atomic<bool> abort_{false};
    std::atomic<bool> close_allowed_{true};
    std::atomic<bool> not_ready_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<int> camera_id_{-1};
    // The not-ready line is written once per not-ready spell, not per fetch.
    std::atomic<bool> not_ready_logged_{false};
    std::mutex camera_mutex_;
};

}  // namespace Korvinex
