#pragma once
// Player One cameras (camera mode 10) through the maker's camera library.
//
// The camera streams continuously: one start call, then one blocking image
// read per frame, whose time-out follows the exposure (microseconds). In
// long-exposure mode each read announces its exposure to the main window.
//
// Only the image read holds the camera mutex. A cancel shortens the running
// exposure to 1 ms and raises the abort flag first: the frame the shortened
// exposure ends with is no frame. The not-ready flag makes reads return at
// once without a frame while the loop ends.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "PlayerOneCamera.h"
#include "capture/cam_processor.h"

namespace Korvinex {

class p1_Processor : public Cam_Processor {
public:
    // The pixel-format codes: the library's image formats.
    enum Code { Raw8 = 0, Raw16 = 1, Rgb24 = 2, Mono8 = 3 };

    p1_Processor();
    ~p1_Processor() override;

    // ---- Listing, for the camera connection dialog.
    int Count_Cameras();
    std::string Get_Camera_Name_At(int index);
    int Get_Binning_Count() const { return max_binning_; }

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
    int Get_Bayer_Pattern() override { return properties_.bayerPattern; }
    int Get_Exposure_Units() override { return 1000; }
    int Get_Sensor_Kind() override { return Needs_Debayer() ? 0 : 2; }
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override;
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override;
    bool Is_Long_Exposure_Mode() override { return long_exposure_.load(); }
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
    int Read_Control(int sdk_id) override;
    int Get_Roi_Start(int& x, int& y) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                           int& step) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& step) override;
    bool Has_Roi_Start() override;
    double Get_Sensor_Temperature() override;
    // The library's count of the images its stream dropped.
    int Get_Dropped_Frames(int reset) override;
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int control) override { return control == 47; }
    void Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning) override;

    // Milliseconds one image read may wait.
    int Read_Timeout_Ms() const { return read_timeout_ms_.load(); }

private:
    void Check_Camera_Index(int index);
    // "context: <library's error text>", logged after "[P1] Error: " and thrown.
    [[noreturn]] void Raise_Error(const std::string& context, int code);
    [[noreturn]] void Raise_Error_Text(const std::string& text);
    void Set_Config(int config, int64_t value, bool automatic, const std::string& context);
    void Set_Auto_Control(int program_id, int on);
    int Read_Control_Value(int sdk_id);
    bool Read_Config_Attributes(int config, int64_t& minimum, int64_t& maximum, int64_t& default_value,
                                int& step);
    // One image into the buffer; false when it returned without one.
    bool Take_Frame(uint8_t* destination);

    POACameraProperties properties_{};
    uint16_t camera_count_ = 0;
    std::atomic<int> camera_id_{-1};
    std::atomic<bool> open_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<bool> not_ready_{false};
    std::atomic<bool> abort_{false};
    // The not-ready line is written once per not-ready spell, not per read.
    std::atomic<bool> not_ready_logged_{false};
    std::atomic<int32_t> image_bytes_{0};
    std::atomic<int32_t> read_timeout_ms_{1000};
    std::mutex camera_mutex_;
};

}  // namespace Korvinex
