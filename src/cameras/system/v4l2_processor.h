#pragma once
// Video devices the kernel offers through Video4Linux2 (webcams, USB video
// class cameras, capture cards): the device nodes "/dev/video0" to
// "/dev/video63", camera mode 0.
//
// The connection dialog counts and names the devices, opens one and lists
// its formats, sizes and frame rate; the capture engine of camera mode 0
// then sets the format up, maps the driver's buffers, streams and takes one
// frame a turn. Frames are handed over as the device delivers them (the
// engine converts them), except JPEG frames, which are decoded here into
// three bytes a pixel. What is copied is bounded by the bytes the driver
// says it filled and by the engine's buffer for the format.
//
// The processor takes no lock: before streaming the user-interface thread
// drives it, afterwards the capture thread, while the main window may still
// read controls on the same descriptor. The flags the two threads share are
// atomic. A fetch waits for the device in steps of 100 ms, so that a device
// that stops delivering never holds the capture thread once the stream is
// told to stop.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <linux/videodev2.h>

#include "cameras/system/v4l2_io.h"
#include "capture/cam_processor.h"

namespace Korvinex {

struct V4l2_Device_Entry {
    std::string name;
    std::string device_path;
    std::string bus_info;
    std::string driver_name;
};

// The pixel-format code of a V4L2 four-character code; Uvc_Format::Unknown
// for one without a code.
int32_t V4l2_Format_Code(uint32_t fourcc);

class v4l2_Processor : public Cam_Processor {
public:
    // The device nodes "/dev/video" followed by 0 to this, less one.
    static constexpr int Node_Count = 64;

    explicit v4l2_Processor(V4l2_Io& io = System_V4l2());
    // Unmaps the buffers and closes a device still open.
    ~v4l2_Processor() override;

    // ---- Listing, for the camera connection dialog.

    // Device nodes that open and list at least one capture format.
    uint16_t Count_Cameras();
    // The name of a counted device (the card text before its first ": ");
    // scans the nodes again first.
    std::string Get_Camera_Name(int index);
    using Cam_Processor::Get_Camera_Name;
    // Throws "No V4L2 cameras found" with none counted and "Internal error in
    // the V4L2 subsystem" for an index past them.
    void Check_Camera_Index(int index) const;
    void Scan_Devices();
    const std::vector<V4l2_Device_Entry>& Devices() const { return devices_; }
    const std::string& Get_Device_Path() const { return device_path_; }
    const std::string& Get_Last_Error() const { return last_error_; }

    // ---- Controls the processor offers beyond the interface.

    // VIDIOC_S_CTRL; throws the system's error text alone.
    void Set_V4l2_Control(uint32_t id, int32_t value);
    void Set_Auto_Exposure(int on);
    // Throws "Invalid gain flag" for a value above 1.
    void Set_Auto_Gain(int on);

    // ---- The camera interface.

    void Open_Camera(int camera) override;
    void Query_Capabilities() override;
    void Discover_Pixel_Formats() override;
    void Discover_Resolutions() override;
    int Query_Frame_Rates() override;
    void Set_Control(int sdk_id, int value, const std::string& name) override;
    void Set_Exposure(int64_t exposure) override;
    void Close_Camera() override;
    void Class_Cleanup() override;
    // Finds the camera again on the port it was opened on and reopens it.
    void Reset_Connection() override;
    void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) override;
    int Get_Bayer_Pattern() override;
    int Get_Exposure_Units() override { return 10; }
    int Get_Sensor_Kind() override;
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override;
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override;
    void Start_Streaming() override;
    void Reapply_Exposure() override;
    std::string Get_Sdk_Version() override { return "Video4Linux"; }
    void Apply_Frame_Setup(bool& retry_may_help) override;
    void Fetch_Frame_8(uint8_t* destination) override;
    void Init_Transfer_Buffers(bool& warning, std::string& warning_text) override;
    void Fetch_Frame_16(uint16_t* destination) override;
    void Set_Long_Exposure_Mode(int on) override;
    void Set_Roi() override;
    void Pause_Streaming(int resume) override;
    int Read_Control(int sdk_id) override;
    // The frames the gaps in the driver's frame numbers show as dropped.
    int Get_Dropped_Frames(int reset) override;
    int Get_Roi_Start(int& x, int& y) override;
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                           int& flag) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& flag) override;
    bool Can_Set_Exposure() override { return absolute_exposure_; }
    // Sets the JPEG quality control to its largest value.
    void Get_Jpeg_Quality() override;
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int control) override { return control == 47; }

private:
    struct Mapped_Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    [[noreturn]] void Throw_Error(const std::string& context, const std::string& reason);
    // Formats a node lists; the errno that ended the listing goes to ending.
    int Count_Formats(int fd, int& ending) const;
    // The fourcc of the selected format; throws without one.
    uint32_t Selected_Fourcc() const;
    // One frame into the destination; false when it returned without one.
    bool Dequeue_Frame(uint8_t* destination);
    // Copies or decodes a filled buffer of used bytes into the destination.
    void Deliver(const uint8_t* data, std::size_t used, uint8_t* destination);
    // The longest wait for one frame, from the exposure.
    int Frame_Wait_Limit_Ms() const;
    void Release_Buffers();
    void Stream_Off();

    V4l2_Io& io_;
    std::vector<V4l2_Device_Entry> devices_;
    std::atomic<bool> exposure_blocked_{false};
    std::atomic<bool> open_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> blocked_logged_{false};
    std::atomic<int> fd_{-1};
    int selected_device_ = 0;
    std::string device_path_;
    // The port the camera was opened on: where a reconnection looks for it.
    std::string bus_info_;
    std::string scan_reason_;
    std::string last_error_;
    uint16_t device_count_ = 0;
    uint32_t interval_numerator_ = 0;
    uint32_t interval_denominator_ = 0;
    std::vector<uint32_t> fourccs_;
    std::vector<Mapped_Buffer> buffers_;
    v4l2_requestbuffers request_{};
    // The frame layout the driver reported when the format was set.
    uint32_t line_bytes_ = 0;
    bool mapped_ = false;
    bool streaming_ = false;
    bool absolute_exposure_ = true;
};

}  // namespace Korvinex
