#pragma once
// The one interface through which the program talks to a camera. Every camera
// library gets one subclass (a "processor"); the capture engine of the camera's
// family drives it from the capture thread, the main window from the
// user-interface thread. The base keeps what every family shares (format and
// resolution tables, frame geometry, binning, ADC depth, camera name) and
// offers the helpers families call: frame-size bookkeeping, the generic
// resolution list, 16-bit unpacking, JPEG decoding, exposure log lines and the
// notifications to the main window.
//
// The base takes no lock of its own: the frame byte size is atomic and the
// flags it reads live in Capture_State. A family whose library cannot take
// overlapping calls from the two threads guards them itself.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/notify.h"

struct Capture_State;
struct Software_Lookup_Tables;

namespace Korvinex {

// Number that selects the engine family of a camera.
enum Camera_Mode : uint16_t {
    Camera_Mode_Uvc = 0,  // USB video class, V4L2 (and the stub families TIS and WinUVC)
    Camera_Mode_Zwo = 1,
    Camera_Mode_Qhy = 2,
    Camera_Mode_Atik = 3,
    Camera_Mode_Dslr = 4,
    Camera_Mode_Svbony = 5,
    Camera_Mode_None = 6,
    Camera_Mode_Lumenera = 7,
    Camera_Mode_PiCam = 8,
    Camera_Mode_Touptek = 9,
    Camera_Mode_PlayerOne = 10,
    Camera_Mode_Indi = 11,
    Camera_Mode_Simulated = 12,
};

// One row of the pixel-format table.
struct Pixel_Format_Entry {
    std::string name;   // the family's name of the format
    std::string label;  // what the connection dialog shows
    int32_t code = 0;   // the family's pixel-format code
};

// One row of the resolution table.
struct Resolution_Entry {
    uint16_t width = 0;
    uint16_t height = 0;
};

// Answer of Map_Control_Id for a control the camera lacks.
constexpr int Control_Not_Available = 99999999;

// One row of a family's table from generic control numbers to its SDK ids.
struct Control_Map_Row {
    int generic;
    int sdk_id;
};

// The SDK id of a generic control number in a family's table;
// Control_Not_Available for a number the table does not list.
template <std::size_t N>
int Map_From_Table(const Control_Map_Row (&table)[N], int generic) {
    for (const Control_Map_Row& row : table)
        if (row.generic == generic) return row.sdk_id;
    return Control_Not_Available;
}

// Notification ids the processors post to the main window.
constexpr int Event_Exposure_Started = 1000048;
constexpr int Event_Exposure_Stopped = 1000049;
constexpr int Event_Exposure_Restarted = 1000050;
constexpr int Event_Usb_Value = 1000076;

// Fits a ZWO video frame size: the pixel count must be a multiple of 1024
// (both sides come down together by the smallest step that gives one), and
// the camera also takes only widths that are a multiple of 8 and even
// heights, so a fitted size that breaks those is lowered again until all
// three hold. True when the size changed.
bool Fit_Zwo_Video_Size(int64_t& width, int64_t& height);

class Cam_Processor {
public:
    Cam_Processor();
    virtual ~Cam_Processor();

    Cam_Processor(const Cam_Processor&) = delete;
    Cam_Processor& operator=(const Cam_Processor&) = delete;

    // ---- Virtual operations, in slot order. A family reports a failure by
    // throwing a std::exception whose text is shown to the user, unless the
    // operation says otherwise.

    // Opens the camera, reads its properties, sets the camera name, sensor
    // maximum size and ADC bit depth.
    virtual void Open_Camera(int camera) = 0;
    // Fills the pixel-format table.
    virtual void Discover_Pixel_Formats() = 0;
    // Fills the resolution table (families without their own list call
    // Build_Resolution_List).
    virtual void Discover_Resolutions() = 0;
    virtual void Set_Control(int sdk_id, int value, const std::string& name) = 0;
    // Exposure in camera units.
    virtual void Set_Exposure(int64_t exposure) = 0;
    // Stops and closes the camera; the capture thread calls it last.
    virtual void Close_Camera() = 0;
    // Frees the family library's resources.
    virtual void Class_Cleanup() = 0;
    // Reconnects the camera for the connection monitor.
    virtual void Reset_Connection() = 0;
    virtual void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) = 0;
    // -1 mono sensor, 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG.
    virtual int Get_Bayer_Pattern() = 0;
    // Exposure units per millisecond (1000 for a family counting in microseconds).
    virtual int Get_Exposure_Units() = 0;
    // 0 colour sensor giving raw data, 1 colour sensor with an RGB format, 2 mono.
    virtual int Get_Sensor_Kind() = 0;
    // The SDK id of a generic control number, Control_Not_Available when absent.
    virtual int Map_Control_Id(int control) = 0;
    virtual bool Is_Control_Available(int sdk_id) = 0;
    // Colour sensor delivering a mosaic: the frames must be demosaiced.
    virtual bool Needs_Debayer() = 0;
    // Stops a running long exposure (request 1: the user cancels, 0: a new
    // exposure replaces it); false when it runs to completion.
    virtual bool Cancel_Exposure(int request) = 0;
    // Colour sensor in a RAW 8 or RAW 16 format.
    virtual bool Is_Raw_Bayer() = 0;
    // Single (long) exposures instead of streaming.
    virtual bool Is_Long_Exposure_Mode();
    // Starts video streaming or the first exposure.
    virtual void Start_Streaming();
    virtual void Reserved_21();
    virtual void Abort_Exposure(int request);
    // Compares requested and current size; keeps the result for Get_Size_Change.
    virtual void Check_Size_Change();
    // Sets the exposure again after a cancel.
    virtual void Reapply_Exposure();
    virtual std::string Get_Sdk_Version() = 0;
    // The pixel-format code the device reports now; -1 when unknown.
    virtual int Get_Live_Pixel_Format();
    // Pixel size in micrometres; -1.0 when unknown.
    virtual void Get_Pixel_Size(double& x, double& y);
    // Applies resolution, binning, bit depth and format before streaming;
    // throws on failure with retry_may_help set when the device may be a
    // capture card that needs no set-up.
    virtual void Apply_Frame_Setup(bool& retry_may_help);
    // Waits for one 8-bit frame and copies it; throws on failure or cancel.
    virtual void Fetch_Frame_8(uint8_t* destination);
    // Prepares the transfer buffers before streaming.
    virtual void Init_Transfer_Buffers(bool& warning, std::string& warning_text);
    // Waits for one 16-bit frame; the base throws "16-bit not supported by camera".
    virtual void Fetch_Frame_16(uint16_t* destination);
    virtual void Set_Long_Exposure_Mode(int on);
    // Applies the region of interest held in Capture_State.
    virtual void Set_Roi();
    // Switches the control's automatic mode and reads its current value.
    virtual void Get_Control_Value(int sdk_id, int& value, int automatic);
    // Stops streaming so that the capture loop can end (final: the camera is
    // being torn down).
    virtual void End_Camera_Loop(int final);
    // Name for the next camera raw file.
    virtual void Set_Raw_File_Name(const std::string& file_name);
    // Reads one parameter list of a digital camera (kinds 11500 to 11508);
    // throws when the kind cannot be read.
    virtual void Discover_Dslr_Parameters(int kind);
    // resume 0 pauses, 1 resumes.
    virtual void Pause_Streaming(int resume);
    // Current value of a control, -9999 when it cannot be read.
    virtual int Read_Control(int sdk_id);
    // Dropped frames, -1 when the camera reports none; reset 1 clears the count.
    virtual int Get_Dropped_Frames(int reset);
    virtual int Reserved_41();
    virtual int Get_Roi_Start(int& x, int& y);
    // The control's limits; false when the camera lacks it. The fifth
    // argument is the family's own.
    virtual bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum,
                                   int& extra);
    // Exposure limits in camera units; true when they were read.
    virtual bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum,
                                         int64_t& maximum, int& extra);
    virtual bool Has_Auto_Mode(int sdk_id);
    // One blocking exposure into a 16-bit buffer; the family may point the
    // buffer at one of its own. The result's meaning is the family's; a
    // family may report a failure by throwing a plain integer code.
    virtual int Expose_Frame_16(uint16_t** destination);
    virtual int Expose_Frame_8(uint8_t** destination);
    // The delivered image size differs from the last one.
    virtual bool Is_Frame_Resized();
    virtual bool Can_Set_Exposure();
    // The camera supports a region start position.
    virtual bool Has_Roi_Start();
    virtual std::string Get_Dslr_Choice_Text(int kind, int index);
    virtual std::string Get_Dslr_Value_Text(int kind);
    virtual int Get_Dslr_Choice_Count(int kind, int& current);
    // Degrees Celsius; -273.2 when the camera has no sensor.
    virtual double Get_Sensor_Temperature();
    // Checks that the opened device can capture and stream.
    virtual void Query_Capabilities();
    virtual void Get_Jpeg_Quality();
    // Reads and clears a pending resize.
    virtual void Take_Resize_Event();
    virtual int Query_Frame_Rates();
    virtual void Reserved_59();
    // Re-arms the close-allowed state.
    virtual void Allow_Close();
    virtual void Set_Pixel_Format_Code(const std::string& format);
    virtual int Reserved_62();
    // The 16-bit flag and ADC bit depth of the selected format.
    virtual void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) = 0;
    // Whether a switch-type control is on before the control panel exists.
    virtual bool Is_Control_Enabled(int control) = 0;
    // Divides width and height by the binning level.
    virtual void Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning);
    // Works the largest binning level out again for the current frame size;
    // a family whose limit does not depend on it keeps the one found when
    // the camera opened.
    virtual void Update_Max_Binning();
    // A camera on a USB 3 connection; only the ZWO family can tell.
    virtual bool Is_Usb3_Camera() const { return false; }

    // ---- Accessors and setters.
    std::string Get_Camera_Name() const { return camera_name_; }
    uint16_t Get_Camera_Mode() const { return camera_mode_; }
    void Set_Camera_Mode(uint16_t mode) { camera_mode_ = mode; }
    uint16_t Get_Camera_Index() const { return camera_index_; }
    void Set_Camera_Index(uint16_t index) { camera_index_ = index; }
    // The binning of the frames the camera delivers; a camera that bins its
    // images itself (an INDI camera binned by its driver) says its own.
    virtual int Get_Binning() const { return binning_; }
    // Largest binning level the camera offers; 0 when the family does not say.
    int Get_Max_Binning() const { return max_binning_; }
    void Get_Frame_Size(uint16_t& width, uint16_t& height) const;
    // Sensor maximum, each divided by the binning level.
    void Get_Max_Frame_Size(uint16_t& width, uint16_t& height) const;
    int Get_Format_Count() const { return format_count_; }
    int Get_Resolution_Count() const { return resolution_count_; }
    // "Parse Error" outside the table.
    std::string Get_Format_Name(int index) const;
    // Throws "Internal Error, contact the software developer" outside the table.
    std::string Get_Format_Label(int index) const;
    // Throws "Error getting pixel format" outside the table.
    int Get_Format_Code(int index) const;
    // Throws "---> Unable to init selected resolution mode" outside the table.
    void Get_Resolution(uint16_t& width, uint16_t& height, int index) const;
    int Get_Pixel_Format() const { return pixel_format_; }
    uint16_t Get_Format_Index() const { return format_index_; }
    uint16_t Get_Resolution_Index() const { return resolution_index_; }
    void Set_Resolution_Index(uint16_t index) { resolution_index_ = index; }
    std::string Get_Format_Text() const { return format_text_; }
    void Set_Format_Text(const std::string& text) { format_text_ = text; }
    int Get_Adc_Bits() const { return adc_bits_; }
    void Set_Adc_Bits(int bits);
    bool Is_16_Bit_Format() const { return is_16_bit_; }
    void Set_16_Bit_Format(bool on) { is_16_bit_ = on; }
    int Get_Size_Change() const { return size_change_; }
    uint32_t Get_Buffer_Size() const { return frame_bytes_.load(); }
    void Set_Capture_State(Capture_State* state) { state_ = state; }
    void Set_Event_Target(Event_Target target) { event_target_ = target; }
    void Set_Lookup_Tables(const Software_Lookup_Tables* tables) { lookup_tables_ = tables; }
    void Set_Controls_Ready(bool ready) { controls_ready_ = ready; }
    void Set_Level_Outputs(uint16_t* brightest, uint16_t* dimmest);
    // Stores the system clock's time in Capture_State.last_frame_time; every
    // family calls it when a frame or exposure arrives.
    void Stamp_Frame_Time();

    // ---- Operations with behaviour of their own.

    // Keeps the requested size; binning 0 counts as 1; above 1 the size goes
    // through Bin_Frame_Size.
    void Set_Frame_Size(uint16_t width, uint16_t height, uint16_t binning);
    // Frame byte size = frame width x bytes per pixel x frame height.
    void Set_Buffer_Size(int bytes_per_pixel);
    // Throws "Pixel format out of bounds" outside the table.
    void Select_Pixel_Format(int index);
    // With reallocate set, makes the raw 16-bit buffer anew for the current
    // frame size; always keeps the two level outputs.
    void Alloc_Raw16_Buffer(uint16_t* brightest, uint16_t* dimmest, bool reallocate);
    // Aligns a size the user asks for to the camera family's rules.
    void Fit_Resolution(uint16_t& width, uint16_t& height, bool& changed);
    // Fills the resolution table from the sensor's maximum size.
    void Build_Resolution_List();
    // Keeps a resolution table a family listed; the largest width and the
    // largest height over its rows, each taken on its own, become the
    // sensor's maximum size.
    void Keep_Resolutions(std::vector<Resolution_Entry> rows);
    // Turns the raw 16-bit buffer into samples in the destination; returns
    // the number of bytes written.
    size_t Unpack_16(uint16_t* destination);
    // Decodes one JPEG or MJPEG frame of the current frame size into 3-byte
    // pixels: blue-green-red for the AVI and BMP outputs, red-green-blue
    // otherwise. Throws with the decoder's text on failure. The decompressor
    // is made on the first frame and kept for the processor's life (the
    // capture thread's fetches are its only user), not made for each frame.
    void Decode_Jpeg(const uint8_t* source, uint8_t* destination, size_t source_length);
    // Whether switch-type control 45, 46 or 47 is on.
    bool Query_Control_Flag(int control);
    void Log_Exposure_Change(int control, int64_t value, const std::string& tag, bool is_exposure,
                             bool convert);
    void Log_Exposure_Range(int control, int64_t maximum, int64_t minimum, int64_t default_value,
                            const std::string& tag, bool is_exposure);

    // ---- Notifications to the main window, queued to its thread.
    void Post_Exposure_Started();
    void Post_Exposure_Stopped();
    void Post_Exposure_Restarted();
    void Post_Text_Event(const std::string& text, int id);
    void Post_Int_Event(int value, int id);
    void Post_Usb_Value(int value);

    // The live pixel-format code the INDI engine last acted on.
    int Get_Last_Live_Format() const { return last_live_format_; }
    void Set_Last_Live_Format(int code) { last_live_format_ = code; }

    // Whether the last fetch returned without a frame (the camera was not
    // ready, or its wait was ended): the buffer then holds the frame the
    // engine already handed on, and handing it on again would show, process
    // or save it twice. Reading clears the note.
    bool Take_No_Frame() { return no_frame_.exchange(false); }

    // The engine asks that 3-byte frames come out of the 8-bit fetch with
    // red and blue exchanged, for a format that stores the other order. A
    // fetch that applies the software controls does it in their pass over
    // the frame; one that does not leaves the frame as delivered.
    // Take_Red_Blue_Exchanged says whether the last fetch exchanged them
    // (reading clears the note).
    void Ask_Red_Blue_Exchange(bool on) { exchange_asked_.store(on); }
    bool Take_Red_Blue_Exchanged() { return exchanged_.exchange(false); }

protected:
    // A family's fetch calls it when it returns without a frame.
    void Note_No_Frame() { no_frame_.store(true); }

    // The camera loop was ended (its stream stopped): a fetch returns
    // without waiting for the camera until the stream is started again,
    // whatever a control change applied meanwhile re-armed.
    void Mark_Loop_Ended(bool ended) { loop_ended_.store(ended); }
    bool Loop_Ended() const { return loop_ended_.load(); }

    // The window's thread ends the loop (End_Camera_Loop) while the capture
    // thread may already be closing the camera (Close_Camera, its last step,
    // which the loop end itself allows). A family whose loop end calls its
    // library holds this lock over the whole of End_Camera_Loop and over its
    // close: the stop then finds the camera open, or closed and nothing to
    // stop, never half closed. A frame request never takes it (the stop is
    // what ends a request's wait), so it is never waited for under the
    // family's frame lock.
    std::unique_lock<std::mutex> Lock_Camera_Lifetime() { return std::unique_lock<std::mutex>(lifetime_mutex_); }

    // The 8-bit fetch of the families whose library copies the frame into
    // the engine's buffer: `fetch` fills the destination and answers false
    // when it returned without a frame; a new frame then gets the software
    // controls over its bytes_per_pixel bytes a pixel (0: a format they do
    // not touch).
    template <class Fetch>
    void Fetch_Into_8(uint8_t* destination, int bytes_per_pixel, Fetch&& fetch) {
        exchanged_.store(false);
        if (!fetch(destination)) {
            Note_No_Frame();
            return;
        }
        if (bytes_per_pixel > 0) Apply_Software_Controls_8(destination, bytes_per_pixel);
    }
    // The 16-bit fetch of the families whose library delivers little-endian
    // words: `fetch` fills the raw 16-bit buffer (false: no frame), which
    // Unpack_16 turns into samples in the destination. Throws when that
    // buffer is smaller than the frame.
    template <class Fetch>
    void Fetch_Into_16(uint16_t* destination, Fetch&& fetch) {
        if (raw16_.size() < frame_bytes_.load())
            throw std::runtime_error("The 16-bit frame buffer is smaller than the frame");
        if (!fetch(raw16_.data())) {
            Note_No_Frame();
            return;
        }
        Unpack_16(destination);
    }
    // The software controls over an 8-bit frame of the current size, while
    // Capture_State has them applied to the saved data; with red and blue
    // exchanged in the same pass when the engine asked for it.
    void Apply_Software_Controls_8(uint8_t* frame, int bytes_per_pixel);

    // Get_Dropped_Frames of a family whose camera counts the frames its
    // stream dropped since the stream started (count; -1 when it could not
    // be read): the count since the last reset. A count below the last
    // reset's belongs to a new stream, counted from 0.
    int Dropped_Since_Reset(int count, int reset);
    // The frame sequence numbers a camera gives its frames (V4L2, UVC): a
    // number beyond the next one means the frames between were dropped. A
    // number that does not move forward (a stream started again, a driver
    // that numbers nothing) starts the counting afresh. Capture thread.
    void Note_Frame_Sequence(uint32_t sequence);
    // The next frame starts the sequence afresh (a new stream).
    void Restart_Frame_Sequence() { sequence_started_.store(false); }
    int Sequence_Dropped_Frames() const { return sequence_dropped_.load(); }

    // The family's receive buffer for 16-bit frames.
    uint8_t* Raw16_Buffer() { return raw16_.data(); }
    size_t Raw16_Size() const { return raw16_.size(); }

    std::vector<Pixel_Format_Entry> formats_;
    std::vector<Resolution_Entry> resolutions_;
    std::atomic<uint32_t> frame_bytes_{0};
    uint16_t frame_width_ = 0;
    uint16_t frame_height_ = 0;
    uint16_t requested_width_ = 0;
    uint16_t requested_height_ = 0;
    uint16_t camera_index_ = 0;
    uint16_t size_change_ = 0;
    uint16_t binning_ = 1;
    int32_t max_binning_ = 0;
    uint16_t format_count_ = 0;
    uint16_t resolution_count_ = 0;
    uint16_t max_width_ = 0;
    uint16_t max_height_ = 0;
    int32_t pixel_format_ = 0;
    std::string format_text_;
    std::string camera_name_;
    int32_t selected_format_ = 0;
    bool controls_ready_ = false;
    std::vector<uint8_t> raw16_;
    uint16_t* brightest_ = nullptr;
    uint16_t* dimmest_ = nullptr;
    int32_t adc_bits_ = 0;
    bool is_16_bit_ = false;
    Capture_State* state_ = nullptr;
    Event_Target event_target_;
    uint16_t camera_mode_ = 0;
    uint16_t format_index_ = 0;
    uint16_t resolution_index_ = 0;
    const Software_Lookup_Tables* lookup_tables_ = nullptr;
    int32_t last_live_format_ = 65535;
    std::atomic<bool> no_frame_{false};
    std::atomic<bool> exchange_asked_{false};
    std::atomic<bool> exchanged_{false};
    std::atomic<bool> loop_ended_{false};
    std::atomic<int> dropped_base_{0};
    // Note_Frame_Sequence: the last number seen and the frames its gaps dropped.
    uint32_t last_sequence_ = 0;
    std::atomic<bool> sequence_started_{false};
    std::atomic<int32_t> sequence_dropped_{0};

private:
    // The TurboJPEG decompressor of Decode_Jpeg; released with the processor.
    class Jpeg_Decompressor {
    public:
        Jpeg_Decompressor() = default;
        ~Jpeg_Decompressor();
        Jpeg_Decompressor(const Jpeg_Decompressor&) = delete;
        Jpeg_Decompressor& operator=(const Jpeg_Decompressor&) = delete;
        // Made on first use; null when TurboJPEG could not make one.
        void* Get();

    private:
        void* handle_ = nullptr;
    };
    Jpeg_Decompressor jpeg_;
    std::mutex lifetime_mutex_;
};

// Stand-ins for camera families that have no support in this build: the pure
// operations give fixed answers, everything else is the base's.
class Stub_Processor : public Cam_Processor {
public:
    void Open_Camera(int) override {}
    void Discover_Pixel_Formats() override {}
    void Discover_Resolutions() override {}
    void Set_Control(int, int, const std::string&) override {}
    void Set_Exposure(int64_t) override {}
    void Close_Camera() override {}
    void Class_Cleanup() override {}
    void Reset_Connection() override {}
    void Get_White_Balance(int&, int&, int&, int&) override {}
    int Get_Bayer_Pattern() override { return 0; }
    int Get_Exposure_Units() override { return 0; }
    int Get_Sensor_Kind() override { return -1; }
    int Map_Control_Id(int) override { return 0; }
    bool Is_Control_Available(int) override { return false; }
    bool Needs_Debayer() override { return false; }
    bool Cancel_Exposure(int) override { return false; }
    bool Is_Raw_Bayer() override { return false; }
    std::string Get_Sdk_Version() override { return "Error"; }
    void Get_Bit_Depth_Info(bool&, int&) override {}
    bool Is_Control_Enabled(int) override { return false; }
};

class tis_Processor : public Stub_Processor {};
class winuvc_Processor : public Stub_Processor {};
class piCam_Processor : public Stub_Processor {};
class ckCam_Processor : public Stub_Processor {};

}  // namespace Korvinex
