#pragma once
// Cameras of the ToupTek library in any of its five makers' builds (camera
// mode 9). Every library call goes through the brand's adapter (toup_ctrl.h).
//
// The library delivers frames on a thread of its own. The first fetch after
// the camera opened (or after a set-up that changed the modes below) starts
// the delivery, in video mode (the camera streams)
// or trigger mode (one frame per software trigger), and in pull mode (the
// event callback pulls each image) or push mode (the library hands each
// image to an image callback; "RGB 48" only). Either way the frame lands in
// the processor's frame handover, whole, and the capture thread's fetch
// waits on the frame-ready flag the callbacks raise and copies the newest
// frame into the engine's buffer. The library's thread takes no lock but
// the handover's, never waits for the capture thread's copy and reports its
// failures only through flags; nothing of the user-interface thread touches
// the frame buffers.
//
// Long-exposure mode tells the library nothing: it marks exposures so that
// the main window can show their progress and cancel them, and refuses a
// change of stream mode. The waits poll their flags every 5 ms; cancel, end
// of loop, reset and a stream-mode change raise the abort flags first and
// wake the waiting fetch.
//
// Besides std::runtime_error this processor throws plain integers to its
// engine and the main window: Toup_Exposure_Cancelled, Toup_Delivery_Failed
// and Toup_Stream_Mode_Refused.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cameras/makers/touptek/frame_handover.h"
#include "cameras/makers/touptek/toup_ctrl.h"
#include "capture/cam_processor.h"

namespace Korvinex {

// The text of one of the library's result codes; "" for a code without one.
std::string Toup_Error_Text(int code);

// The exposure was cancelled while the fetch waited for it.
constexpr int Toup_Exposure_Cancelled = -8;
// The library failed to deliver the last image.
constexpr int Toup_Delivery_Failed = -9;
// The stream mode cannot change while long-exposure mode is on.
constexpr int Toup_Stream_Mode_Refused = -999;

class touptek_Processor : public Cam_Processor {
public:
    // The pixel-format codes (the ToupTek engine's colour modes).
    enum Code { Raw8 = 0, Raw16 = 1, Rgb24 = 2, Rgb48 = 3, Mono8 = 4, Mono16 = 5 };

    // The brand number (TOUP::Toup_Brand) chooses the library build; any
    // other number gives a processor without cameras.
    explicit touptek_Processor(int brand);
    // Closes a camera still open, so that the library calls nothing back
    // into a processor that is gone.
    ~touptek_Processor() override;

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
    void Class_Cleanup() override;
    void Reset_Connection() override;
    void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) override;
    int Get_Bayer_Pattern() override { return 0; }
    int Get_Exposure_Units() override { return 1000; }
    int Get_Sensor_Kind() override { return colour_sensor_.load() ? 0 : 2; }
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override { return colour_sensor_.load(); }
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override { return pixel_format_ == Raw8 || pixel_format_ == Raw16; }
    bool Is_Long_Exposure_Mode() override { return long_exposure_.load(); }
    void Check_Size_Change() override;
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
    bool Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) override;
    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& step) override;
    bool Has_Roi_Start() override;
    double Get_Sensor_Temperature() override;
    // The frames the library delivered that a newer one replaced before the
    // capture thread took them.
    int Get_Dropped_Frames(int reset) override;
    void Allow_Close() override { close_allowed_.exchange(true); }
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int) override { return false; }
    void Update_Max_Binning() override { Check_Size_Change(); }

private:
    // ---- Errors: logged in red after the tag, then thrown.
    [[noreturn]] void Raise_Error(const std::string& text);
    // The text, then the result's text in parentheses.
    [[noreturn]] void Raise_Library_Error(const std::string& text, int result);
    // As Raise_Library_Error, then " control id is " and the id.
    [[noreturn]] void Raise_Control_Error(const std::string& text, int id, int result);
    void Log(const std::string& text, int colour) const;
    void Check_Camera_Index(int index);

    // ---- Controls.
    void Put_Control(int id, int value);
    int Read_Option(unsigned option, const char* reading, const char* failing);
    bool Range_Of(int id, int& default_value, int& minimum, int& maximum);
    // The formats the library makes from the raw data (2 to 5).
    bool Processed_Format() const { return pixel_format_ >= Rgb24 && pixel_format_ <= Mono16; }
    bool Colour_Processed_Format() const { return colour_sensor_.load() && Processed_Format(); }
    bool Sixteen_Bit_Format() const {
        return pixel_format_ == Raw16 || pixel_format_ == Rgb48 || pixel_format_ == Mono16;
    }
    void Set_Stream_Mode(int value);

    // ---- Frame delivery (touptek_delivery.cpp).
    void Free_Frame_Buffers();
    void Start_Callback();
    // A delivery started in another transfer or stream mode than the set-up
    // now asks for is stopped, so that the next fetch starts it anew.
    void Match_Delivery_To_Setup();
    // True when the wait ended with a frame handed over.
    bool Wait_Frame();
    bool Wait_Triggered_Frame();
    bool Wait_By_Stream_Mode() { return stream_mode_.load() == 1 ? Wait_Frame() : Wait_Triggered_Frame(); }
    // Steps 1 and 2 of every wait: blocked exposures and a failed delivery.
    bool Exposures_Blocked();
    void Check_Delivery_Error();
    void Announce_Exposure();
    bool Wait_For_Frame_Ready();
    bool Finish_Wait(bool ready);
    // The levels of a 16-bit frame, and its samples moved to the top bits.
    void Map_Levels(uint16_t* frame, size_t samples);
    // The library's thread.
    static void Event_Trampoline(unsigned event, void* context);
    static void Push_Image_Callback(const void* data, const TOUP::Toup_Frame_Info* info, int still,
                                    void* context);
    static void Awb_Result_Callback(int temperature, int tint, void* context);
    void Pull_Callback(unsigned event);
    void Push_Image(const void* data, const TOUP::Toup_Frame_Info* info);
    void Raise_Frame_Ready();

    std::atomic<bool> open_{false};
    std::atomic<bool> exposures_blocked_{false};
    std::atomic<bool> wait_aborted_{false};
    std::atomic<bool> callback_started_{false};
    std::atomic<bool> callback_error_{false};
    std::atomic<bool> frame_ready_{false};
    std::atomic<bool> long_exposure_{false};
    std::atomic<bool> close_allowed_{true};
    std::atomic<bool> exposure_cancelled_{false};
    std::atomic<bool> colour_sensor_{true};
    std::atomic<int> adc_depth_{8};
    std::atomic<int> channels_{1};
    std::atomic<int> stream_mode_{1};
    std::atomic<int> push_mode_{0};
    // The modes the running delivery was started in.
    std::atomic<int> delivery_push_mode_{0};
    std::atomic<int> delivery_stream_mode_{1};
    std::atomic<int> buffer_bit_depth_{8};
    std::atomic<uint16_t> sample_shift_{0};
    std::string log_tag_;
    std::string bare_tag_;  // "TOUPCAM", for the base's log lines
    std::unique_ptr<TOUP::toup_ctrl> adapter_;
    uint16_t camera_count_ = 0;
    std::atomic<int> pull_bits_{-1};
    int raw_flag_ = -1;
    int bit_depth_flag_ = -1;
    Frame_Handover handover_;
    // The blocked-exposure line is written once per blocked spell, not per fetch.
    std::atomic<bool> blocked_logged_{false};
    std::mutex roi_mutex_;
    std::mutex frame_mutex_;
};

}  // namespace Korvinex
