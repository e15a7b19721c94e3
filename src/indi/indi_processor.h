#pragma once
// Korvinex::indi_Processor: the camera processor of camera mode 11, through
// which the capture engine and the main window use a camera of an INDI
// server. It wraps the main window's INDI camera client (connected to its
// device already, and outliving the processor), maps the generic control
// numbers onto the client's control kinds and delivers frames as single
// exposures.
//
// Threads: construction, opening, the discoveries and cancelling run on the
// user-interface thread; the live pixel format, the frame reads and closing
// on the capture thread. Opening runs only while no capture thread reads:
// the frame size it applies is the size every read of the next stream asks
// the client for, so the engine's buffers, made for that size, always fit.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "capture/cam_processor.h"
#include "indi/indi_frame_request.h"

namespace Korvinex_INDI {
class indi_cam;
}

namespace Korvinex {

// The special control ids of the processor's control map.
constexpr int Indi_Control_Always_On = 950002;
constexpr int Indi_Control_Never = 950003;

// The client's control kind of a generic control number, a special id, or
// Control_Not_Available.
int Indi_Control_Id(int control);

class indi_Processor : public Cam_Processor {
public:
    // Resets the camera (full frame, a short exposure, cancelled) and takes
    // its frame size; throws "INDI : " and the client's reason.
    explicit indi_Processor(Korvinex_INDI::indi_cam* client);
    ~indi_Processor() override = default;

    void Open_Camera(int camera) override;
    void Discover_Pixel_Formats() override;
    void Discover_Resolutions() override;
    void Set_Control(int sdk_id, int value, const std::string& name) override;
    // Microseconds.
    void Set_Exposure(int64_t exposure) override;
    void Close_Camera() override;
    void Class_Cleanup() override {}
    void Reset_Connection() override;
    void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) override;
    int Get_Bayer_Pattern() override;
    int Get_Exposure_Units() override;
    int Get_Sensor_Kind() override { return Needs_Debayer() ? 1 : 2; }
    int Map_Control_Id(int control) override { return Indi_Control_Id(control); }
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override;
    // Always asks the camera; true only when it confirmed the abort.
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override;
    std::string Get_Sdk_Version() override;
    int Get_Live_Pixel_Format() override;
    // The camera's pixel size; once the camera has gone, the size it last
    // gave, without waiting for it.
    void Get_Pixel_Size(double& x, double& y) override;
    void Set_Long_Exposure_Mode(int on) override;
    // Cancels the exposure and ends a read that waits for one: frame reads
    // are refused from here until the exposure is set or the camera opened.
    void End_Camera_Loop(int final) override;
    int Read_Control(int sdk_id) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum, int& step) override;
    // Throw the integer -9999 while reads are refused or the read was
    // interrupted, and -9998 when no new frame arrived.
    int Expose_Frame_16(uint16_t** destination) override;
    int Expose_Frame_8(uint8_t** destination) override;
    double Get_Sensor_Temperature() override;
    // The camera's own binning when it was last opened: its driver bins the
    // images, whose sizes the processor's frame sizes already are. A capture
    // that a change of it ends is told the binning of its frames.
    int Get_Binning() const override;
    void Set_Pixel_Format_Code(const std::string& format) override;
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int) override { return false; }

private:
    // Logs the text behind the processor's tag in red and throws it; the
    // second form throws context, ": " and the cause.
    [[noreturn]] void Throw_Error(const std::string& text) const;
    [[noreturn]] void Throw_Error(const std::string& context, const std::string& cause) const;
    // The frame every read of this stream asks the client for.
    Korvinex_INDI::Frame_Request Request() const;
    // Before a read: refused while a cancel is pending; the exposure-started
    // notice in long-exposure mode.
    void Before_Read();
    // Tells the main window (1000002) of the first image of the stream that
    // the client refused; the later ones are only logged.
    void Report_Refusal(const std::string& refusal);
    // Asks the camera for its pixel size (waiting for it as the client
    // does) and keeps it.
    void Keep_Pixel_Size();

    std::atomic<int32_t> Long_Exposure{0};
    std::atomic<bool> Cancel_Requested{false};
    std::atomic<bool> Refusal_Reported{false};
    // The pixel size the camera last gave (-1 before it gave one): what the
    // capture's log and files are told once the camera has gone.
    std::mutex Pixel_Size_Lock;
    double Pixel_Width = -1.0;
    double Pixel_Height = -1.0;
    Korvinex_INDI::indi_cam* const Client;
    // The frame size applied when the camera was last opened.
    uint16_t stream_width_ = 0;
    uint16_t stream_height_ = 0;
    int stream_binning_ = 1;
};

}  // namespace Korvinex
