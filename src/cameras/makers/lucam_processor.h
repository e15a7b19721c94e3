#pragma once
// Lumenera cameras (camera mode 7) through the maker's camera library.
//
// The camera delivers frames from its video stream (video mode, the default)
// or as single snapshots (snapshot mode); the stream mode control switches
// between them at the next frame. The library's properties are floats; the
// processor hands them on as integers scaled by 1000, so the exposure
// travels in microseconds. Library calls answer true on success; the code of
// a failure comes from LucamGetLastError.
//
// One mutex guards the camera for a whole frame request and for the close.
// Once the camera loop has ended, requests return at once without a frame.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "capture/cam_processor.h"
#include "lucamapi.h"

namespace Korvinex {

// The library's name of an error code; "The error code was: N" for others.
std::string Lucam_Error_Name(uint32_t code);

class lucam_Processor : public Cam_Processor {
public:
    // The pixel-format codes, written into the frame format unchanged.
    enum Code { Raw8 = 0, Raw16 = 1 };

    lucam_Processor();
    ~lucam_Processor() override;

    // ---- Listing, for the camera connection dialog.
    int Count_Cameras();
    std::string Get_Camera_Name_At(int index);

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
    int Get_Bayer_Pattern() override { return 0; }
    int Get_Exposure_Units() override { return 1000; }
    int Get_Sensor_Kind() override { return 0; }
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override { return true; }
    bool Cancel_Exposure(int) override { return false; }
    bool Is_Raw_Bayer() override { return pixel_format_ < 2; }
    void Start_Streaming() override;
    std::string Get_Sdk_Version() override { return "LUM"; }
    void Apply_Frame_Setup(bool& retry_may_help) override;
    void Fetch_Frame_8(uint8_t* destination) override;
    void Fetch_Frame_16(uint16_t* destination) override;
    void Set_Roi() override;
    void End_Camera_Loop(int allow_close) override;
    int Read_Control(int sdk_id) override;
    int Get_Roi_Start(int& x, int& y) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                           int& step) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& step) override;
    bool Has_Roi_Start() override { return true; }
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int) override { return false; }

    // 1 video mode, any other value snapshot mode.
    int Exposure_Mode() const { return exposure_mode_.load(); }

private:
    void Check_Camera_Index(int index);
    // Logs "[LUM] <context> error code was: <name>" and throws "<context> | <name>".
    [[noreturn]] void Raise_Error(const std::string& context, uint32_t code);
    [[noreturn]] void Raise_Error_Text(const std::string& text);
    std::string Parse_Camera_Details(int index);
    void Log_Control_Values(int sdk_id, double minimum, double maximum);
    void Stop_Streaming();
    // One frame into the buffer; false when it returned without one.
    bool Take_Frame(uint8_t* destination);

    LUCAM_HANDLE handle_ = nullptr;
    LUCAM_SNAPSHOT snapshot_{};
    LUCAM_FRAME_FORMAT format_{};
    float frame_rate_ = 0.0f;
    uint16_t camera_count_ = 0;
    std::mutex camera_mutex_;
    std::atomic<bool> open_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<bool> close_allowed_{false};
    // The line of a request while the loop ends is written once, not per request.
    std::atomic<bool> ended_logged_{false};
    std::atomic<int> exposure_mode_{1};
    std::atomic<float> exposure_max_{-1.0f};
    // The exposure in force, milliseconds: the snapshots take it.
    std::atomic<float> exposure_ms_{10.0f};
};

}  // namespace Korvinex
