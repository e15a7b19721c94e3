#pragma once
// USB video class cameras reached from user space through libuvc (on
// libusb), without the kernel's video driver: the "UVC" row of the
// connection dialog, camera mode 0, the same engine as the V4L2 cameras.
// The user needs access to the USB device itself (a udev rule); a camera
// whose strings cannot be read is listed as "Access Denied" and refuses to
// open.
//
// The listing counts the library's devices whose descriptor can be read;
// a device whose descriptor cannot be read is left out, so the listed rows
// map onto the library's list through a table. The chosen row's device is
// the one opened, and the camera is found again (reconnection, reopening
// after the capture thread closed it) by its serial number, else by its bus
// and address, else by its vendor and product ids.
//
// Frames are polled from the stream and copied as delivered (8-bit grey,
// YUYV, 8-bit Bayer, 16-bit grey), never more than the engine's buffer for
// the format holds; MJPEG frames are decoded into three bytes a pixel. A
// fetch waits at most the frame timeout (5 s; with long exposures the
// exposure and 8 s more), in steps of 100 ms so that a stop of the capture
// loop is seen at once. The processor lock is held by each fetch and by the
// close, so that the stream is never closed under a fetch.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cameras/system/libuvc_io.h"
#include "capture/cam_processor.h"

namespace Korvinex {

// The processor's own control kinds, the answers of Map_Control_Id.
namespace Uvc_Control_Kind {
constexpr int Exposure = 1000;
constexpr int Exposure_Range = 1001;
constexpr int Gain = 1002;
constexpr int Gamma = 1003;
constexpr int Brightness = 1004;
constexpr int Contrast = 1005;
constexpr int Sharpness = 1006;
constexpr int Hue = 1007;
constexpr int Saturation = 1008;
constexpr int White_Balance_Red = 1009;
constexpr int White_Balance_Blue = 1010;
constexpr int White_Balance = 1012;
constexpr int Auto_White_Balance = 1013;
constexpr int Auto_Gain = 1014;
constexpr int Auto_Exposure = 1015;
constexpr int Feature_1016 = 1016;
constexpr int Grey_Transform = 1017;
constexpr int Feature_1018 = 1018;
constexpr int Feature_1019 = 1019;
constexpr int Feature_1020 = 1020;
}  // namespace Uvc_Control_Kind

class libuvc_Processor : public Cam_Processor {
public:
    explicit libuvc_Processor(Libuvc_Io& io = System_Libuvc());
    // Closes the camera and ends the library.
    ~libuvc_Processor() override;

    // ---- The library and the listing, for the connection dialog.

    void Init_Library();
    void Exit_Library();
    // Devices whose descriptor can be read.
    uint16_t Count_Cameras();
    // The camera's product text, "Access Denied" when it has none.
    std::string Get_Camera_Name(int index);
    using Cam_Processor::Get_Camera_Name;

    // ---- Controls beyond the interface.

    // Reads the control's default, maximum and minimum; false when the
    // camera lacks it. Kind 1013 answers whether an automatic white balance
    // is on, 1015 whether automatic exposure is.
    bool Query_Control(int kind, int& default_value, int& maximum, int& minimum);
    void Set_Auto_Exposure(int on);
    void Set_Auto_White_Balance(int on);
    void Stop_Streaming();

    // The longest wait for one frame, in microseconds.
    int64_t Frame_Timeout_Us() const { return frame_timeout_us_.load(); }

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
    int Get_Bayer_Pattern() override { return 2; }
    int Get_Exposure_Units() override { return 10; }
    int Get_Sensor_Kind() override;
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override;
    bool Cancel_Exposure(int) override { return false; }
    bool Is_Raw_Bayer() override;
    void Start_Streaming() override;
    std::string Get_Sdk_Version() override { return "Libuvc SDK: 0.0.6"; }
    void Apply_Frame_Setup(bool& retry_may_help) override;
    void Fetch_Frame_8(uint8_t* destination) override;
    void Fetch_Frame_16(uint16_t* destination) override;
    // The frames the gaps in the library's frame numbers show as dropped.
    int Get_Dropped_Frames(int reset) override;
    void Set_Long_Exposure_Mode(int on) override { long_exposure_.store(on == 1); }
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& flag) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& flag) override;
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int control) override { return control == 47; }

private:
    // What finds the opened camera again.
    struct Camera_Identity {
        bool known = false;
        uint16_t vendor = 0;
        uint16_t product = 0;
        std::string serial;
        uint8_t bus = 0;
        uint8_t address = 0;
    };

    [[noreturn]] void Raise_Error(const std::string& text);
    [[noreturn]] void Raise_Uvc_Error(uvc_error_t code);
    [[noreturn]] void Raise_Call_Error(const std::string& context, uvc_error_t code);
    void Check_Camera_Index(int index) const;
    // The library's list element of a listed row.
    uvc_device_t* Device_Of_Row(int row) const;
    // The row of the opened camera in the current list, -1 when it is gone.
    int Find_Known_Camera() const;
    // Opens the row's device and records what finds it again.
    void Open_Row(int row);
    // Waits for one frame and hands it to deliver; false when the capture
    // loop was told to stop first. Under the processor lock.
    template <class Deliver>
    bool Take_Frame(Deliver deliver);
    // Closes what is open; the lock is held.
    void Close_Locked();

    Libuvc_Io& io_;
    uvc_context_t* context_ = nullptr;
    uvc_device_t** device_list_ = nullptr;
    uvc_device_handle_t* device_handle_ = nullptr;
    uvc_stream_handle_t* stream_handle_ = nullptr;
    uvc_stream_ctrl_t stream_control_{};
    // 0 the camera's automatic white balance is the component kind, else
    // the temperature kind.
    std::atomic<int> white_balance_auto_kind_{-1};
    // 2 once an exposure range was read.
    std::atomic<int> exposure_range_kind_{-1};
    int vendor_id_ = 0;
    int product_id_ = 0;
    uint16_t device_count_ = 0;
    // The list element of each listed row.
    std::vector<std::size_t> rows_;
    std::vector<uvc_frame_format> frame_formats_;
    Camera_Identity identity_;
    std::atomic<bool> open_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<bool> library_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<bool> in_error_{false};
    std::atomic<int> auto_exposure_mode_{0};
    std::atomic<int64_t> frame_timeout_us_{5000000};
    std::mutex lock_;
};

}  // namespace Korvinex
