#pragma once
// Digital still cameras (DSLR and mirrorless cameras on USB) driven through
// libgphoto2: camera mode 4.
//
// The connection dialog counts and names the cameras libgphoto2 finds and
// opens the one chosen, by its model and port; the camera's parameters
// (shutter speed, aperture, ISO, image format, white balance, capture
// target, colour space, power-off time, battery level, image size, model)
// are read from and written to its configuration widgets. Such a camera does
// not stream: the digital camera engine asks it for one photograph or one
// live-view image at a time.
//
// Errors that end an operation are composed here, with the failing step, the
// library's text, a battery hint and the advice to power cycle the camera,
// logged, kept as the last error and thrown as std::runtime_error. Minor
// errors and battery warnings go to the main window as notifications (shown
// once, or a few times), and the operation goes on.
//
// A photograph is timed by the camera at its shutter speed, or in bulb mode
// by the program, which opens and closes the shutter through remote release.
// The camera's events are awaited within a time limit, the file is
// downloaded and deleted on the camera, a camera raw file is kept on disk
// when the engine named it (created anew, never over an earlier file), and
// the image is decoded into the engine's buffer: a raw file with LibRaw, a
// JPEG with TurboJPEG. Live view takes the camera's preview images until the
// main window asks for its end (Capture_State.end_live_view).
//
// Threads: the user-interface thread counts, names and opens the camera,
// discovers and sets its parameters, and cancels a bulb exposure; the capture
// thread takes the exposures and closes the camera at its end. The capture mutex is held by each
// exposure, by each parameter discovery and by each parameter write that
// waits (so a write from the user-interface thread waits for the exposure in
// progress); the live-view mutex by each live-view image. The parameter record
// and the texts are used without a lock: the discovery and Set_Control write
// them on the user-interface thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gphoto2/gphoto2-camera.h>

#include "cameras/system/gphoto_io.h"
#include "capture/cam_processor.h"

class KvxTimer;
class LibRaw;

namespace Korvinex {

// The parameter kinds: the processor's own keys for the widgets it reads and
// writes.
enum Dslr_Parameter_Kind : int {
    Dslr_Battery_Level = 0,
    Dslr_Image_Size = 1,
    Dslr_Shutter_Speed = 2,
    Dslr_Aperture = 3,
    Dslr_Iso = 4,
    Dslr_Image_Format = 5,
    Dslr_White_Balance = 6,
    Dslr_Capture_Target = 7,
    Dslr_Colour_Mode = 8,
    Dslr_Bulb_Open = 9,
    Dslr_Bulb_Close = 10,
    Dslr_Power_Off_Time = 11,
    Dslr_Camera_Model = 12,
};

// The ids under which the main window and the dialogs address the kinds with
// choices; 11505 is bulb mode, which has only a value text.
enum Dslr_Control_Id : int {
    Dslr_Id_Shutter_Speed = 11500,
    Dslr_Id_Aperture = 11501,
    Dslr_Id_Iso = 11502,
    Dslr_Id_Image_Format = 11503,
    Dslr_Id_White_Balance = 11504,
    Dslr_Id_Bulb = 11505,
    Dslr_Id_Capture_Target = 11506,
    Dslr_Id_Colour_Mode = 11507,
    Dslr_Id_Power_Off_Time = 11508,
};

// The eight kinds with choices, in the order the record keeps them.
constexpr int Dslr_Choice_Kinds = 8;

// Minor errors and warnings (Report_Status).
enum Dslr_Status_Kind : int {
    Dslr_Raw_Not_Saved = 3,
    Dslr_Photo_Not_Deleted = 4,
    Dslr_Event_Wait_Failed = 5,
    Dslr_Jpeg_Not_Released = 6,
    Dslr_Battery_Unreadable = 7,
    Dslr_Battery_Warning = 8,
};

// Notifications to the main window.
constexpr int Event_Dslr_Minor_Error = 1000019;    // text, shown under "Error"
constexpr int Event_Dslr_Battery_Warning = 1000020;  // text, shown under "Battery Warning"
constexpr int Event_Dslr_Downloading = 1000052;    // value 0
constexpr int Event_Dslr_Battery_Level = 1000053;  // value: percent

// Images from the camera are refused beyond these sizes before they size
// anything: the frame sizes of the program are 16-bit, and a frame of three
// 16-bit samples a pixel must stay well inside memory.
constexpr int Dslr_Max_Side = 65535;
constexpr uint64_t Dslr_Max_Pixels = 200000000;

// How long the camera may keep sending events that are not the end of the
// capture, beyond the exposure itself; and the longest single event wait.
constexpr std::chrono::milliseconds Dslr_Event_Allowance{60000};
constexpr int Dslr_Event_Wait_Ms = 15000;

// libgphoto2's text for a result code.
std::string Gphoto_Text(int result);

// The camera's parameter choices, as last discovered.
struct Dslr_Parameters {
    int32_t battery_level = -999;  // percent; 1 for "Low"; -999 not yet read
    int32_t image_width = 0;
    int32_t image_height = 0;
    // Per kind with choices, in the order shutter speed, aperture, ISO,
    // image format, white balance, colour mode, capture target, power-off time.
    std::array<int32_t, Dslr_Choice_Kinds> choice_count{};
    std::array<int32_t, Dslr_Choice_Kinds> current_index{};
    int32_t battery_error_count = 0;
    std::array<std::vector<std::string>, Dslr_Choice_Kinds> choices;
};

class dslr_Processor : public Cam_Processor {
public:
    // The pause between two attempts at a busy camera, and how many attempts
    // a configuration gets.
    static constexpr std::chrono::milliseconds Busy_Pause{500};
    static constexpr int Busy_Attempts = 5;

    explicit dslr_Processor(Gphoto_Io& io = System_Gphoto());
    // Closes a camera still open.
    ~dslr_Processor() override;

    // ---- Listing, for the camera connection dialog.

    // The cameras libgphoto2 finds; throws "DSLR Initialisation Error" with
    // the library's text when its drivers cannot be loaded.
    uint16_t Count_Cameras();
    // The model name of a counted camera. A generic name (one containing
    // "USB") is replaced by the model the camera reports, which opens it;
    // "Error" when that fails.
    std::string Get_Camera_Name(int index);
    using Cam_Processor::Get_Camera_Name;

    // ---- The camera interface.

    void Open_Camera(int camera) override;
    void Discover_Pixel_Formats() override;
    void Discover_Resolutions() override;
    // Selects choice value of the parameter id (11500 to 11508); a value
    // already current is not sent.
    void Set_Control(int sdk_id, int value, const std::string& name) override;
    // Selects shutter-speed choice number exposure.
    void Set_Exposure(int64_t exposure) override;
    void Close_Camera() override;
    void Class_Cleanup() override;
    void Reset_Connection() override;
    void Get_White_Balance(int& red, int& green, int& blue, int& white_balance) override;
    int Get_Bayer_Pattern() override;
    int Get_Exposure_Units() override { return 1; }
    int Get_Sensor_Kind() override { return 0; }
    int Map_Control_Id(int control) override;
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override { return true; }
    bool Cancel_Exposure(int request) override;
    bool Is_Raw_Bayer() override { return pixel_format_ == 0; }
    std::string Get_Sdk_Version() override;
    void Set_Long_Exposure_Mode(int on) override;
    void Set_Raw_File_Name(const std::string& file_name) override;
    void Discover_Dslr_Parameters(int kind) override;
    bool Is_Frame_Resized() override { return frame_resized_.load(); }
    std::string Get_Dslr_Choice_Text(int kind, int index) override;
    std::string Get_Dslr_Value_Text(int kind) override;
    int Get_Dslr_Choice_Count(int kind, int& current) override;
    void Take_Resize_Event() override { resize_pending_.store(false); }
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int) override { return false; }
    // One photograph (or, for the 8-bit call in live view, one preview
    // image) decoded into the engine's buffer; non-zero when the image size
    // differs from the last one. Throws with the composed text on failure.
    int Expose_Frame_16(uint16_t** destination) override;
    int Expose_Frame_8(uint8_t** destination) override;
    // The capture loop is ending: a bulb exposure in progress closes its
    // shutter now, so that the capture thread is not held for the rest of it.
    void End_Camera_Loop(int final) override;

    // ---- Errors and warnings.

    // The battery hint when the battery is below 20 %, else empty.
    std::string Battery_Hint();
    // Each composes, logs and throws; see the source for the texts.
    [[noreturn]] void Raise_Error(const std::string& text);
    [[noreturn]] void Raise_Error_Text(const std::string& text, bool full);
    [[noreturn]] void Raise_Error_Code(const std::string& library_text, const std::string& text,
                                       bool code_after);
    [[noreturn]] void Raise_Error_Kind(int result, int kind, const std::string& action);
    // A photograph or preview that did not start.
    [[noreturn]] void Raise_Capture_Error(int result);
    // "4: ISO" and the like; "Undefined" for kinds without a label.
    static std::string Kind_Label(int kind);
    // A minor error or battery warning: told to the main window within its
    // limit, always logged. Never throws.
    void Report_Status(int code, int kind, const std::string& message = std::string());
    // Warns once per range as the battery runs down (50 %, 25 %, critical).
    void Check_Battery();

    // ---- Read-only views.
    const std::string& Get_Last_Error() const { return last_error_; }
    const Dslr_Parameters& Parameters() const { return parameters_; }
    const std::string& Get_Camera_Model() const { return camera_model_; }
    bool Is_Open() const { return camera_open_.load(); }
    bool Is_Bulb_Mode() const { return bulb_mode_.load(); }
    // Reads one parameter kind from the camera into the record.
    void Read_Parameter(int kind);
    // Writes choice value of the kind (or opens or closes the shutter, kinds
    // 9 and 10). Unless no_wait is set or the kind is 9 or 10, the write
    // waits for the exposure in progress.
    void Write_Parameter(int kind, int value, bool no_wait);

private:
    // A camera file (a photograph or preview image), released on every way out.
    struct Camera_File {
        Camera_File() = default;
        ~Camera_File();
        Camera_File(const Camera_File&) = delete;
        Camera_File& operator=(const Camera_File&) = delete;
        void Release();
        CameraFile* file = nullptr;
        const uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    // The buffer last handed to the engine for one depth.
    struct Delivered {
        const void* at = nullptr;
        std::size_t count = 0;
    };

    // ---- Exposures (dslr_exposure.cpp).
    // The battery level read and told to the main window.
    void Report_Battery();
    void Take_Photo(Camera_File& photo);
    // Opens the shutter, waits the exposure (or until cancelled) and closes it.
    void Bulb_Exposure();
    // The type of the event that ended the wait: 4 capture complete, 1 no
    // event in time, anything else an error. In remote mode path gets the
    // file the camera announced.
    int Wait_For_Capture(CameraFilePath& path, bool remote);
    void Download(const CameraFilePath& path, Camera_File& photo);
    // A new camera file object in photo; throws when none can be made.
    void New_File(Camera_File& photo);
    // The file's data and size; throws with the text when they cannot be had.
    void Take_File_Data(Camera_File& photo);
    // False when no image was taken (settings changing, or live view ended).
    bool Live_View_Frame(Camera_File& preview);
    void End_Live_View();
    // Makes the context and camera object, binds it to the model and port of
    // the camera opened (open_index_) and initialises it: the result of the
    // initialisation, after which the caller has the camera or releases it.
    // A camera object that cannot be made or bound throws.
    int Connect_Camera(const char* allocation_error);
    void Remember_File_Extension(const char* name);
    void Save_Raw_File(const Camera_File& photo);

    // ---- Decoding (dslr_decode.cpp).
    void Decode_Raw(uint16_t** buffer, const uint8_t* data, std::size_t size);
    // Samples per pixel: 1 the mosaic, 3 the processed image.
    int Decode_Raw_Mosaic(uint16_t** buffer, int width, int height);
    // From the filter colours at the four corner pixels.
    int Raw_Bayer_Pattern();
    void Decode_Jpeg(uint8_t** buffer, const uint8_t* data, std::size_t size);
    // Refuses a size no frame of the program may have.
    void Check_Image_Size(int width, int height, const char* what);
    bool Check_Frame_Size();
    // The engine's buffer for count elements: the one handed over last when
    // it fits, else a new one that the engine takes over (its old one stays
    // the engine's).
    template <typename T>
    T* Frame_Buffer(T** destination, std::size_t count, Delivered& delivered);

    // The libgphoto2 configuration tree fetched for one read or write; freed
    // exactly once, on every way out.
    class Widget_Tree {
    public:
        Widget_Tree() = default;
        ~Widget_Tree();
        Widget_Tree(const Widget_Tree&) = delete;
        Widget_Tree& operator=(const Widget_Tree&) = delete;
        CameraWidget** Slot() { return &root_; }
        CameraWidget* Root() const { return root_; }
        void Free();

    private:
        CameraWidget* root_ = nullptr;
    };

    struct Found_Widget {
        CameraWidget* widget = nullptr;
        std::string name;
    };

    // Throws "No DSLR cameras found" or "Internal error in the DSLR
    // subsystem" for an index that names no counted camera.
    void Check_Camera_Index(int index);
    // Fetches the configuration; the action names the failure.
    void Fetch_Config(Widget_Tree& tree, int kind, const char* action);
    Found_Widget Find_Widget(Widget_Tree& tree, int kind);
    void Query_Text_Widget(Widget_Tree& tree, CameraWidget* widget, int kind);
    void Parse_Text_Value(Widget_Tree& tree, const std::string& text, int kind);
    void Query_Choice_Widget(Widget_Tree& tree, CameraWidget* widget, int kind);
    void Fill_Choices(Widget_Tree& tree, CameraWidget* widget, int kind);
    void Set_Choice_By_Text(Widget_Tree& tree, CameraWidget* widget, int kind, int value);
    void Set_Choice_By_Value(Widget_Tree& tree, CameraWidget* widget, int kind, int value);
    // Sends the configuration, retrying a busy camera; the last result.
    int Set_Camera_Config(Widget_Tree& tree, int kind);
    void Reset_Parameters();
    // Exits and releases the camera connection when one is initialised.
    void Release_Camera();
    // The kind of a control id with choices, or -1.
    static int Kind_Of_Id(int sdk_id);

    std::unique_ptr<KvxTimer> bulb_timer_;
    Gphoto_Io& io_;
    std::string last_error_;
    // The last detection: the names shown, and the model and port each
    // camera was found with, by which it is opened.
    std::vector<std::string> camera_names_;
    std::vector<std::string> camera_models_;
    std::vector<std::string> camera_ports_;
    std::string raw_file_stem_;
    uint16_t camera_count_ = 0;
    Camera* camera_ = nullptr;
    GPContext* context_ = nullptr;
    std::mutex capture_mutex_;
    std::mutex live_view_mutex_;
    bool camera_initialised_ = false;
    std::atomic<bool> bulb_mode_{false};
    std::atomic<bool> raw_file_pending_{false};
    int32_t bayer_pattern_ = -1;
    int32_t open_index_ = -1;  // the camera opened, -1 before
    Dslr_Parameters parameters_;
    std::string camera_model_;
    bool warned_raw_save_ = false;
    bool warned_delete_ = false;
    bool warned_event_ = false;
    bool warned_jpeg_release_ = false;
    bool warned_battery_50_ = false;
    bool warned_battery_25_ = false;
    bool warned_battery_10_ = false;
    std::atomic<uint8_t> cancel_requested_{0};
    // A bulb exposure's wait was cancelled (or the capture loop is ending);
    // cleared as the next bulb exposure begins.
    std::atomic<bool> bulb_cancelled_{false};
    std::unique_ptr<LibRaw> raw_decoder_;
    std::string raw_file_extension_;
    Delivered delivered_8_;
    Delivered delivered_16_;
    std::atomic<bool> settings_changing_{false};
    std::atomic<bool> resize_pending_{false};
    std::atomic<bool> resize_seen_{false};
    std::atomic<bool> frame_resized_{false};
    std::atomic<bool> camera_open_{false};
    // Width (high half) and height of the last decoded image; 0 after opening.
    std::atomic<uint32_t> last_size_{0};
};

}  // namespace Korvinex
