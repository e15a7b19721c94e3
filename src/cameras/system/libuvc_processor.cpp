#include "cameras/system/libuvc_processor.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>

#include "cameras/system/video_frame_steps.h"
#include "capture/capture_state.h"
#include "capture/uvc_convert.h"
#include "core/log.h"

namespace Korvinex {

namespace {

namespace Kind = Uvc_Control_Kind;

constexpr int Feature_Flip = 950002;
constexpr int Feature_Exposure_Mode = 950003;
constexpr int Feature_Software_Auto_Wb = 2021072801;

// The library's lists end with a null element or a null link; a list that
// never ends is cut off here.
constexpr std::size_t Device_Limit = 1024;
constexpr std::size_t Descriptor_Limit = 256;

// A fetch waits in steps of this, so that a stop is seen.
constexpr int32_t Wait_Step_Us = 100000;
constexpr int64_t Short_Frame_Timeout_Us = 5000000;
constexpr int64_t Long_Exposure_Margin_Us = 8000000;
// The longest exposure the timeout is worked out for: a day, in the
// camera's 100 µs units.
constexpr int64_t Longest_Exposure = 24LL * 3600 * 10000;

const char* const Frame_Context = "Unable to get frame from the connected camera";
const char* const Subsystem_Error = "Internal error while processing UVC subsystem.";
const char* const Index_Error = "Internal error in the UVC subsystem";
const char* const Access_Denied_Text =
    "Access denied. You camera is missing a udev rule, create a udev rule to use this device. Consult the "
    "Korvinex website for more information.";

// The four-character code of a format descriptor: its first four bytes, as
// text up to the first zero byte; a byte that is not printable shows as '?'.
std::string Fourcc_Text(const uvc_format_desc_t& format) {
    std::string text;
    for (int i = 0; i < 4 && format.fourccFormat[i] != 0; ++i) {
        const char c = static_cast<char>(format.fourccFormat[i]);
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// The pixel-format code and libuvc frame format of a four-character code;
// false for a code the processor does not take.
bool Format_Of_Fourcc(const std::string& fourcc, int32_t& code, uvc_frame_format& format) {
    struct Row {
        const char* fourcc;
        int32_t code;
        uvc_frame_format format;
    };
    static const Row rows[] = {
        {"YUY2", Uvc_Format::Yuyv, UVC_FRAME_FORMAT_YUYV},    {"YUYV", Uvc_Format::Yuyv, UVC_FRAME_FORMAT_YUYV},
        {"Y800", Uvc_Format::Grey8, UVC_FRAME_FORMAT_GRAY8},  {"BY8 ", Uvc_Format::Bayer8, UVC_FRAME_FORMAT_BY8},
        {"MJPG", Uvc_Format::Mjpeg, UVC_FRAME_FORMAT_MJPEG},  {"Y16 ", Uvc_Format::Grey16, UVC_FRAME_FORMAT_GRAY16},
    };
    for (const Row& row : rows)
        if (fourcc == row.fourcc) {
            code = row.code;
            format = row.format;
            return true;
        }
    return false;
}

std::string Subtype_Name(int subtype) {
    switch (subtype) {
        case 0: return "Undefined";
        case 4:
        case 5:
        case 16: return "Uncompressed";
        case 6:
        case 7:
        case 10: return "Compressed";
        case 12: return "Format DV";
        case 13: return "Colour Format";
        case 18: return "Stream Based";
        default: return "Unknown";
    }
}

// The libuvc control behind a range kind.
bool Range_Control(int kind, Libuvc_Control& control) {
    switch (kind) {
        case Kind::Gain: control = Libuvc_Control::Gain; return true;
        case Kind::Gamma: control = Libuvc_Control::Gamma; return true;
        case Kind::Brightness: control = Libuvc_Control::Brightness; return true;
        case Kind::Contrast: control = Libuvc_Control::Contrast; return true;
        case Kind::Sharpness: control = Libuvc_Control::Sharpness; return true;
        case Kind::Hue: control = Libuvc_Control::Hue; return true;
        case Kind::Saturation: control = Libuvc_Control::Saturation; return true;
        case Kind::White_Balance: control = Libuvc_Control::White_Balance_Temperature; return true;
        default: return false;
    }
}

int To_Int(int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

libuvc_Processor::libuvc_Processor(Libuvc_Io& io) : io_(io) {}

libuvc_Processor::~libuvc_Processor() {
    try {
        Close_Camera();
    } catch (...) {
        // Nothing is reported from here.
    }
    Exit_Library();
}

// ---- Errors.

void libuvc_Processor::Raise_Error(const std::string& text) {
    Log_Line("[UVC]  " + text, 31);
    throw std::runtime_error(text);
}

void libuvc_Processor::Raise_Uvc_Error(uvc_error_t code) { Raise_Error(io_.Error_Text(code)); }

void libuvc_Processor::Raise_Call_Error(const std::string& context, uvc_error_t code) {
    const std::string reason = io_.Error_Text(code);
    Log_Line("[UVC]  " + context + ": Error is: " + reason, 31);
    throw std::runtime_error(context + ", " + reason);
}

// ---- The library and the listing.

void libuvc_Processor::Init_Library() {
    if (library_.load()) return;
    uvc_context_t* context = nullptr;
    uvc_error_t result = io_.Init(&context);
    if (result != UVC_SUCCESS) Raise_Call_Error("Unable to initialise the UVC library", result);
    uvc_device_t** list = nullptr;
    result = io_.Get_Device_List(context, &list);
    if (result != UVC_SUCCESS) {
        io_.Exit(context);
        Raise_Call_Error("Unable to get the list of UVC cameras", result);
    }
    context_ = context;
    device_list_ = list;
    // A device whose descriptor cannot be read is not listed; the rows keep
    // pointing at the list's elements.
    rows_.clear();
    for (std::size_t i = 0; i < Device_Limit && list != nullptr && list[i] != nullptr; ++i) {
        uvc_device_descriptor_t* descriptor = nullptr;
        if (io_.Get_Device_Descriptor(list[i], &descriptor) != UVC_SUCCESS) continue;
        if (descriptor != nullptr) io_.Free_Device_Descriptor(descriptor);
        rows_.push_back(i);
    }
    library_.store(true);
}

void libuvc_Processor::Exit_Library() {
    if (!library_.load()) return;
    if (device_list_ != nullptr) io_.Free_Device_List(device_list_);
    device_list_ = nullptr;
    io_.Exit(context_);
    context_ = nullptr;
    rows_.clear();
    library_.store(false);
    Log_Line("[UVC]  Destroyed", 34);
}

uint16_t libuvc_Processor::Count_Cameras() {
    Init_Library();
    device_count_ = static_cast<uint16_t>(std::min<std::size_t>(rows_.size(), UINT16_MAX));
    return device_count_;
}

void libuvc_Processor::Check_Camera_Index(int index) const {
    if (device_count_ == 0) throw std::runtime_error("No UVC cameras found");
    if (index < 0 || index >= device_count_) throw std::runtime_error(Index_Error);
}

uvc_device_t* libuvc_Processor::Device_Of_Row(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size() || device_list_ == nullptr) return nullptr;
    return device_list_[rows_[static_cast<std::size_t>(row)]];
}

namespace {

// A descriptor read from the library, freed when it goes.
struct Descriptor_Deleter {
    Libuvc_Io* io;
    void operator()(uvc_device_descriptor_t* d) const {
        if (d != nullptr) io->Free_Device_Descriptor(d);
    }
};
using Descriptor = std::unique_ptr<uvc_device_descriptor_t, Descriptor_Deleter>;

}  // namespace

std::string libuvc_Processor::Get_Camera_Name(int index) {
    try {
        Check_Camera_Index(index);
    } catch (const std::exception& e) {
        Raise_Error(e.what());
    }
    Init_Library();
    uvc_device_t* device = Device_Of_Row(index);
    if (device == nullptr) Raise_Error(Index_Error);
    uvc_device_descriptor_t* read = nullptr;
    const uvc_error_t result = io_.Get_Device_Descriptor(device, &read);
    Descriptor descriptor(read, Descriptor_Deleter{&io_});
    if (result != UVC_SUCCESS || read == nullptr) Raise_Call_Error("Unable to get the descriptor", result);
    // Without access rights the camera's strings cannot be read.
    return read->product != nullptr ? std::string(read->product) : std::string("Access Denied");
}

// ---- Opening.

int libuvc_Processor::Find_Known_Camera() const {
    int same_model = -1;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        uvc_device_t* device = Device_Of_Row(static_cast<int>(row));
        uvc_device_descriptor_t* read = nullptr;
        if (io_.Get_Device_Descriptor(device, &read) != UVC_SUCCESS || read == nullptr) continue;
        Descriptor descriptor(read, Descriptor_Deleter{&io_});
        if (read->idVendor != identity_.vendor || read->idProduct != identity_.product) continue;
        if (!identity_.serial.empty()) {
            if (read->serialNumber != nullptr && identity_.serial == read->serialNumber) return static_cast<int>(row);
            continue;
        }
        if (io_.Get_Bus_Number(device) == identity_.bus && io_.Get_Device_Address(device) == identity_.address)
            return static_cast<int>(row);
        // Plugged in again, the camera has a new address.
        if (same_model < 0) same_model = static_cast<int>(row);
    }
    return same_model;
}

void libuvc_Processor::Open_Row(int row) {
    uvc_device_t* device = Device_Of_Row(row);
    if (device == nullptr) Raise_Error(Index_Error);
    uvc_device_descriptor_t* read = nullptr;
    const uvc_error_t found = io_.Get_Device_Descriptor(device, &read);
    Descriptor descriptor(read, Descriptor_Deleter{&io_});
    if (found != UVC_SUCCESS || read == nullptr) Raise_Call_Error("Unable to get the descriptor", found);
    if (read->product == nullptr) Raise_Error(Access_Denied_Text);

    uvc_device_handle_t* handle = nullptr;
    const uvc_error_t opened = io_.Open(device, &handle);
    if (opened != UVC_SUCCESS || handle == nullptr) Raise_Call_Error("Unable to open the UVC camera", opened);
    device_handle_ = handle;
    vendor_id_ = read->idVendor;
    product_id_ = read->idProduct;
    camera_name_ = read->product;
    identity_.known = true;
    identity_.vendor = read->idVendor;
    identity_.product = read->idProduct;
    identity_.serial = read->serialNumber != nullptr ? read->serialNumber : "";
    identity_.bus = io_.Get_Bus_Number(device);
    identity_.address = io_.Get_Device_Address(device);
    open_.store(true);
}

void libuvc_Processor::Open_Camera(int camera) {
    try {
        Check_Camera_Index(camera);
    } catch (const std::exception& e) {
        Raise_Error(e.what());
    }
    Log_Line("[UVC]  Opening camera", 37);
    if (open_.load()) {
        Log_Line("[UVC]  Camera already open or not going to be opened", 37);
        return;
    }
    int row = camera;
    // Opened before: the same camera, wherever the library lists it now.
    const bool known = identity_.known && camera == camera_index_;
    if (known) Exit_Library();
    Init_Library();
    if (known) {
        row = Find_Known_Camera();
        if (row < 0) Raise_Call_Error("Unable to get the descriptor", UVC_ERROR_NO_DEVICE);
    }
    Open_Row(row);
    camera_index_ = static_cast<uint16_t>(camera);
    Log_Line("[UVC]  Camera is now open", 37);
}

// ---- Formats and sizes.

void libuvc_Processor::Discover_Pixel_Formats() {
    if (device_count_ == 0 || device_handle_ == nullptr) Raise_Error(Subsystem_Error);
    formats_.clear();
    frame_formats_.clear();
    format_count_ = 0;
    std::vector<Pixel_Format_Entry> entries;
    std::vector<uvc_frame_format> frame_formats;
    const uvc_format_desc_t* format = io_.Get_Format_Descs(device_handle_);
    for (std::size_t n = 0; format != nullptr && n < Descriptor_Limit; format = format->next, ++n) {
        const std::string fourcc = Fourcc_Text(*format);
        int32_t code = 0;
        uvc_frame_format frame_format = UVC_FRAME_FORMAT_UNKNOWN;
        if (!Format_Of_Fourcc(fourcc, code, frame_format)) Raise_Error("Invalid fourcc code: " + fourcc);
        entries.push_back({Subtype_Name(format->bDescriptorSubtype), fourcc, code});
        frame_formats.push_back(frame_format);
    }
    formats_ = std::move(entries);
    frame_formats_ = std::move(frame_formats);
    format_count_ = static_cast<uint16_t>(formats_.size());
}

void libuvc_Processor::Discover_Resolutions() {
    if (device_count_ == 0 || device_handle_ == nullptr || selected_format_ < 0 ||
        static_cast<std::size_t>(selected_format_) >= frame_formats_.size())
        Raise_Error(Subsystem_Error);
    // The sizes of the format chosen.
    const uvc_format_desc_t* format = io_.Get_Format_Descs(device_handle_);
    for (int n = 0; format != nullptr && n < selected_format_; ++n) format = format->next;
    if (format == nullptr) Raise_Error(Subsystem_Error);

    std::vector<Resolution_Entry> rows;
    std::size_t n = 0;
    for (const uvc_frame_desc_t* frame = format->frame_descs; frame != nullptr && n < Descriptor_Limit;
         frame = frame->next, ++n) {
        if (frame->wWidth == 0 || frame->wHeight == 0) continue;
        rows.push_back({frame->wWidth, frame->wHeight});
    }
    Keep_Resolutions(std::move(rows));
}

// ---- The stream.

void libuvc_Processor::Apply_Frame_Setup(bool& retry_may_help) {
    retry_may_help = false;
    Log_Line("[UVC]  Initialising camera", 37);
    std::lock_guard<std::mutex> hold(lock_);
    if (device_handle_ == nullptr || selected_format_ < 0 ||
        static_cast<std::size_t>(selected_format_) >= frame_formats_.size())
        Raise_Error(Subsystem_Error);
    if (stream_handle_ != nullptr) {
        // A set-up made again replaces the stream of the last one.
        io_.Stream_Close(stream_handle_);
        stream_handle_ = nullptr;
        streaming_.store(false);
    }
    const uvc_frame_format format = frame_formats_[static_cast<std::size_t>(selected_format_)];
    stream_control_ = uvc_stream_ctrl_t{};
    uvc_error_t result =
        io_.Get_Stream_Ctrl_Format_Size(device_handle_, &stream_control_, format, frame_width_, frame_height_, 0);
    if (result != UVC_SUCCESS)
        result = io_.Get_Stream_Ctrl_Format_Size(device_handle_, &stream_control_, format, frame_width_,
                                                 frame_height_, 0);
    if (result != UVC_SUCCESS) Raise_Call_Error("Unable to get the streaming format", result);
    uvc_stream_handle_t* stream = nullptr;
    result = io_.Stream_Open_Ctrl(device_handle_, &stream, &stream_control_);
    if (result != UVC_SUCCESS || stream == nullptr) Raise_Call_Error("Unable to open stream control", result);
    stream_handle_ = stream;
    Log_Line("[UVC]  Camera initialised", 37);
}

void libuvc_Processor::Start_Streaming() {
    Log_Line("[UVC]  Starting Streaming", 37);
    std::lock_guard<std::mutex> hold(lock_);
    if (stream_handle_ == nullptr) Raise_Error(Subsystem_Error);
    const uvc_error_t result = io_.Stream_Start(stream_handle_);
    if (result != UVC_SUCCESS) {
        in_error_.store(true);
        Raise_Call_Error("Unable to start streaming", result);
    }
    Log_Line("[UVC]  Streaming Started", 37);
    // The library numbers the frames of each stream from its start.
    Restart_Frame_Sequence();
    streaming_.store(true);
}

void libuvc_Processor::Stop_Streaming() {
    std::lock_guard<std::mutex> hold(lock_);
    Log_Line("[UVC]  Stopping Streaming", 37);
    // A stream that failed to stop does not stream any more either.
    streaming_.store(false);
    const uvc_error_t result = stream_handle_ != nullptr ? io_.Stream_Stop(stream_handle_) : UVC_ERROR_INVALID_PARAM;
    if (result != UVC_SUCCESS) Raise_Call_Error("Unable to stop streaming", result);
    Log_Line("[UVC]  Streaming stopped", 37);
}

template <class Deliver>
bool libuvc_Processor::Take_Frame(Deliver deliver) {
    if (stream_handle_ == nullptr || !streaming_.load()) Raise_Call_Error(Frame_Context, UVC_ERROR_INVALID_PARAM);
    const int64_t limit_us = frame_timeout_us_.load();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const int64_t waited_us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        const int32_t step = static_cast<int32_t>(std::clamp<int64_t>(limit_us - waited_us, 1, Wait_Step_Us));
        uvc_frame_t* frame = nullptr;
        const uvc_error_t result = io_.Stream_Get_Frame(stream_handle_, &frame, step);
        if (result == UVC_SUCCESS && frame != nullptr) {
            // The library hands out the newest frame: a gap in its frame
            // numbers is the frames that came while this thread was busy.
            Note_Frame_Sequence(frame->sequence);
            deliver(*frame);
            return true;
        }
        if (result != UVC_SUCCESS && result != UVC_ERROR_TIMEOUT) Raise_Call_Error(Frame_Context, result);
        // The capture loop is ending: the fetch returns without a frame.
        if (state_ != nullptr && !state_->running.load()) return false;
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= std::chrono::microseconds(limit_us)) Raise_Call_Error(Frame_Context, UVC_ERROR_TIMEOUT);
    }
}

int libuvc_Processor::Get_Dropped_Frames(int reset) { return Dropped_Since_Reset(Sequence_Dropped_Frames(), reset); }

void libuvc_Processor::Fetch_Frame_8(uint8_t* destination) {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != nullptr && state_->exposure.load() > 10000 && exposure_range_kind_.load() == 2)
        Post_Exposure_Started();
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
    const int32_t code = pixel_format_;
    const std::size_t width = frame_width_;
    const std::size_t height = frame_height_;
    const bool taken = Take_Frame([&](const uvc_frame_t& frame) {
        const auto* data = static_cast<const uint8_t*>(frame.data);
        if (Uvc_Format::Is_Jpeg(code)) {
            Decode_Jpeg(data, destination, frame.data_bytes);
            return;
        }
        const std::size_t room = Uvc_Fetch_Bytes(code, width, height);
        if (room != 0) Copy_Whole_Frame(data, frame.data_bytes, room, destination, room);
    });
    if (!taken) {
        Note_No_Frame();
        return;
    }
    if (state_ != nullptr && state_->software_controls_saved.load())
        Apply_Video_Software_Controls(code, destination, width, height, lookup_tables_, *state_);
}

void libuvc_Processor::Fetch_Frame_16(uint16_t* destination) {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ != nullptr && state_->exposure.load() > 10000 && exposure_range_kind_.load() == 2)
        Post_Exposure_Started();
    const std::size_t samples = static_cast<std::size_t>(frame_width_) * frame_height_;
    const bool taken = Take_Frame([&](const uvc_frame_t& frame) {
        Copy_Whole_Frame(static_cast<const uint8_t*>(frame.data), frame.data_bytes, samples * 2,
                         reinterpret_cast<uint8_t*>(destination), samples * 2);
    });
    if (!taken) {
        Note_No_Frame();
        return;
    }
    uint16_t brightest = 0;
    uint16_t dimmest = 0;
    Frame_Levels_16(destination, samples, 16, state_, brightest, dimmest);
    if (brightest_ != nullptr) *brightest_ = brightest;
    if (dimmest_ != nullptr) *dimmest_ = dimmest;
}

// ---- Controls.

void libuvc_Processor::Set_Exposure(int64_t exposure) {
    Log_Line("[UVC] Discovering exposure capabilities", 37);
    if (device_handle_ == nullptr) Raise_Error(Index_Error);
    const uvc_error_t result = io_.Set_Control(device_handle_, Libuvc_Control::Exposure_Abs,
                                               std::clamp<int64_t>(exposure, 0, UINT32_MAX));
    if (long_exposure_.load()) {
        const int64_t current = state_ != nullptr ? state_->exposure.load() : 0;
        if (current < 0) Raise_Error("Integer overflow");
        // The exposure counts 100 µs units.
        frame_timeout_us_.store(std::min(current, Longest_Exposure) * 100 + Long_Exposure_Margin_Us);
    } else {
        frame_timeout_us_.store(Short_Frame_Timeout_Us);
    }
    if (result != UVC_SUCCESS) Raise_Call_Error("Unable to set camera control: Exposure", result);
    Log_Exposure_Change(Kind::Exposure, exposure, "[UVC]", true, true);
}

bool libuvc_Processor::Query_Control(int kind, int& default_value, int& maximum, int& minimum) {
    default_value = 0;
    maximum = 0;
    minimum = 0;
    if (device_handle_ == nullptr) return false;
    if (kind == Kind::Exposure || kind == Kind::Exposure_Range) {
        for (Libuvc_Control control : {Libuvc_Control::Exposure_Abs, Libuvc_Control::Exposure_Rel}) {
            int64_t d = 0;
            int64_t hi = 0;
            int64_t lo = 0;
            io_.Get_Control(device_handle_, control, d, UVC_GET_DEF);
            io_.Get_Control(device_handle_, control, hi, UVC_GET_MAX);
            const uvc_error_t last = io_.Get_Control(device_handle_, control, lo, UVC_GET_MIN);
            if (last != UVC_SUCCESS || (d == 0 && hi == 0 && lo == 0)) continue;
            default_value = To_Int(d);
            maximum = To_Int(hi);
            minimum = To_Int(lo);
            exposure_range_kind_.store(2);
            return true;
        }
        return false;
    }
    Libuvc_Control control{};
    if (Range_Control(kind, control) || kind == Kind::White_Balance_Red || kind == Kind::White_Balance_Blue) {
        int64_t d = 0;
        int64_t hi = 0;
        int64_t lo = 0;
        uvc_error_t last = UVC_SUCCESS;
        if (kind == Kind::White_Balance_Red || kind == Kind::White_Balance_Blue) {
            const bool red = kind == Kind::White_Balance_Red;
            const auto part = [&](int64_t& out, uvc_req_code request) {
                uint16_t blue = 0;
                uint16_t red_part = 0;
                const uvc_error_t r = io_.Get_White_Balance_Component(device_handle_, blue, red_part, request);
                if (r == UVC_SUCCESS) out = red ? red_part : blue;
                return r;
            };
            part(d, UVC_GET_DEF);
            part(hi, UVC_GET_MAX);
            last = part(lo, UVC_GET_MIN);
        } else {
            io_.Get_Control(device_handle_, control, d, UVC_GET_DEF);
            io_.Get_Control(device_handle_, control, hi, UVC_GET_MAX);
            last = io_.Get_Control(device_handle_, control, lo, UVC_GET_MIN);
        }
        // Three zeros: the camera has no such control.
        if (last != UVC_SUCCESS || (d == 0 && hi == 0 && lo == 0)) return false;
        default_value = To_Int(d);
        maximum = To_Int(hi);
        minimum = To_Int(lo);
        Log_Exposure_Range(kind, maximum, minimum, default_value, "UVC", false);
        return true;
    }
    if (kind == Kind::Auto_White_Balance) {
        // Whether an automatic white balance is on, and which kind it is.
        int64_t on = 0;
        if (io_.Get_Control(device_handle_, Libuvc_Control::White_Balance_Temperature_Auto, on, UVC_GET_CUR) ==
                UVC_SUCCESS &&
            on != 0) {
            white_balance_auto_kind_.store(1);
            return true;
        }
        on = 0;
        if (io_.Get_Control(device_handle_, Libuvc_Control::White_Balance_Component_Auto, on, UVC_GET_CUR) ==
                UVC_SUCCESS &&
            on != 0) {
            white_balance_auto_kind_.store(0);
            return true;
        }
        return false;
    }
    if (kind == Kind::Auto_Exposure) {
        int64_t mode = 0;
        return io_.Get_Control(device_handle_, Libuvc_Control::Ae_Mode, mode, UVC_GET_CUR) == UVC_SUCCESS &&
               mode != 0;
    }
    return false;
}

void libuvc_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    const int kind = sdk_id;
    switch (kind) {
        case Kind::Auto_White_Balance: Set_Auto_White_Balance(value); return;
        case Kind::Auto_Exposure: Set_Auto_Exposure(value); return;
        case Kind::Auto_Gain:
        case Control_Not_Available:
        case Feature_Software_Auto_Wb: return;
        default: break;
    }
    Libuvc_Control control{};
    const bool plain = Range_Control(kind, control);
    if (!plain && kind != Kind::White_Balance_Red && kind != Kind::White_Balance_Blue)
        Raise_Error("Unable to set camera control, fall-through");
    if (device_handle_ == nullptr) Raise_Error(Index_Error);

    uvc_error_t result = UVC_SUCCESS;
    if (plain) {
        // The controls are 16 bits wide; brightness and hue signed.
        const bool is_signed = kind == Kind::Brightness || kind == Kind::Hue;
        const int64_t sent = is_signed ? static_cast<int64_t>(static_cast<int16_t>(value))
                                       : static_cast<int64_t>(static_cast<uint16_t>(value));
        result = io_.Set_Control(device_handle_, control, sent);
    } else {
        // The part not being set keeps the value the user gave it, or the
        // camera's own while the user has given none.
        uint16_t blue = 0;
        uint16_t red = 0;
        io_.Get_White_Balance_Component(device_handle_, blue, red, UVC_GET_CUR);
        const int32_t kept_blue = state_ != nullptr ? state_->control_values.wb_blue.load() : Control_Not_Set;
        const int32_t kept_red = state_ != nullptr ? state_->control_values.wb_red.load() : Control_Not_Set;
        if (kind == Kind::White_Balance_Red) {
            red = static_cast<uint16_t>(value);
            if (kept_blue != Control_Not_Set) blue = static_cast<uint16_t>(kept_blue);
        } else {
            blue = static_cast<uint16_t>(value);
            if (kept_red != Control_Not_Set) red = static_cast<uint16_t>(kept_red);
        }
        result = io_.Set_White_Balance_Component(device_handle_, blue, red);
    }
    if (result != UVC_SUCCESS)
        Raise_Call_Error("Unable to set camera control number: " + std::to_string(kind), result);
    Log_Exposure_Change(kind, value, "[UVC]", false, true);
}

void libuvc_Processor::Set_Auto_White_Balance(int on) {
    if (on < 0 || on > 1) Raise_Error("Invalid white balance flag");
    if (device_handle_ == nullptr) Raise_Error(Index_Error);
    const Libuvc_Control control = white_balance_auto_kind_.load() != 0
                                       ? Libuvc_Control::White_Balance_Temperature_Auto
                                       : Libuvc_Control::White_Balance_Component_Auto;
    const uvc_error_t result = io_.Set_Control(device_handle_, control, on);
    if (result != UVC_SUCCESS) Raise_Uvc_Error(result);
}

void libuvc_Processor::Set_Auto_Exposure(int on) {
    if (on < 0 || on > 1) Raise_Error("Invalid exposure flag");
    if (device_handle_ == nullptr) Raise_Error(Index_Error);
    auto_exposure_mode_.store(on);
    if (on == 1) {
        // The camera's automatic modes, the most automatic first.
        uvc_error_t last = UVC_SUCCESS;
        for (int mode : {2, 4, 8}) {
            Log_Line("[UVC]  Trying white balance mode: " + std::to_string(mode), 37);
            last = io_.Set_Control(device_handle_, Libuvc_Control::Ae_Mode, mode);
            if (last == UVC_SUCCESS) {
                Log_Line("[UVC]  Auto exposure set, mode is " + std::to_string(mode), 37);
                return;
            }
        }
        Raise_Call_Error("Unable to set auto exposure mode", last);
    }
    const uvc_error_t result = io_.Set_Control(device_handle_, Libuvc_Control::Ae_Mode, 1);
    if (result != UVC_SUCCESS) Raise_Call_Error("Unable to set auto exposure mode", result);
    if (exposure_range_kind_.load() == 2) {
        try {
            Set_Exposure(state_ != nullptr ? state_->exposure.load() : 0);
        } catch (const std::exception&) {
            Log_Line("[UVC]  Unable to set the current exposure value", 31);
        }
    }
    Log_Line("[UVC]  Disabled auto exposure", 37);
}

bool libuvc_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& flag) {
    if (sdk_id == Control_Not_Available) return false;
    flag = 1;
    return Query_Control(sdk_id, default_value, maximum, minimum);
}

bool libuvc_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                               int& flag) {
    flag = 1;
    int d = 0;
    int hi = 0;
    int lo = 0;
    if (!Query_Control(Kind::Exposure, d, hi, lo)) return false;
    default_value = d;
    maximum = hi;
    minimum = lo;
    Log_Exposure_Range(Kind::Exposure, hi, lo, d, "UVC", true);
    return true;
}

void libuvc_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = green = blue = white_balance = 0;
}

int libuvc_Processor::Map_Control_Id(int control) {
    switch (control) {
        case 4: return Kind::Gain;
        case 5: return Kind::Gamma;
        case 6: return Kind::Brightness;
        case 7: return Kind::Contrast;
        case 8: return Kind::Sharpness;
        case 9: return Kind::Hue;
        case 10: return Kind::Saturation;
        case 11: return Kind::White_Balance_Red;
        case 13: return Kind::White_Balance_Blue;
        case 14: return Kind::White_Balance;
        case 22: return Kind::Feature_1018;
        case 36: return Kind::Feature_1016;
        case 37: return Kind::Grey_Transform;
        case 41: return Feature_Flip;
        case 45: return Kind::Auto_Gain;
        case 46: return Kind::Auto_Exposure;
        case 47: return Kind::Auto_White_Balance;
        case 54: return Kind::Feature_1020;
        case 55: return Kind::Feature_1019;
        case 77: return Feature_Exposure_Mode;
        default: return Control_Not_Available;
    }
}

bool libuvc_Processor::Is_Control_Available(int sdk_id) {
    const int32_t code = pixel_format_;
    switch (sdk_id) {
        case Kind::Feature_1016:
        case Kind::Grey_Transform: return code == Uvc_Format::Yuyv;
        case Kind::Feature_1018:
        case Feature_Exposure_Mode:
        case Control_Not_Available: return false;
        case Kind::Feature_1019:
            return code == Uvc_Format::Grey8 || code == Uvc_Format::Yuyv || Uvc_Format::Is_Jpeg(code);
        case Kind::Feature_1020: return code >= Uvc_Format::Grey8 && code <= Uvc_Format::Jpeg;
        case Feature_Flip: return true;
        case Feature_Software_Auto_Wb: return Needs_Debayer();
        default: {
            int d = 0;
            int hi = 0;
            int lo = 0;
            return Query_Control(sdk_id, d, hi, lo);
        }
    }
}

// ---- Answers by format.

int libuvc_Processor::Get_Sensor_Kind() {
    return pixel_format_ == Uvc_Format::Grey8 || pixel_format_ == Uvc_Format::Grey16 ? 2 : 0;
}

bool libuvc_Processor::Needs_Debayer() {
    return pixel_format_ != Uvc_Format::Grey8 && pixel_format_ != Uvc_Format::Grey16;
}

bool libuvc_Processor::Is_Raw_Bayer() { return pixel_format_ == Uvc_Format::Bayer8; }

void libuvc_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    // 16-bit grey is fetched as 16-bit frames: the histogram, the levels and
    // the log must know it.
    is_16_bit = pixel_format_ == Uvc_Format::Grey16;
    adc_bits = is_16_bit ? 16 : 8;
}

// ---- Reconnection and closing.

void libuvc_Processor::Reset_Connection() {
    Log_Line("[UVC]  Force closing camera", 35);
    Close_Camera();
    // The cameras as they are now.
    Exit_Library();
    Init_Library();
    int row = identity_.known ? Find_Known_Camera() : static_cast<int>(camera_index_);
    if (row < 0 || Device_Of_Row(row) == nullptr) Raise_Call_Error("Unable to get the descriptor", UVC_ERROR_NO_DEVICE);
    Open_Row(row);
    // The camera is open again; settings that do not take are reported, and
    // the camera stays open.
    try {
        Set_Auto_Exposure(auto_exposure_mode_.load());
        const int32_t gain = state_ != nullptr ? state_->control_values.gain.load() : Control_Not_Set;
        if (gain != Control_Not_Set) Set_Control(Kind::Gain, gain, "");
    } catch (const std::exception& e) {
        Log_Line(std::string("[UVC]  Unable to restore the camera's settings: ") + e.what(), 31);
    }
    Log_Line("[UVC] Force Close Successful", 35);
}

void libuvc_Processor::Close_Locked() {
    if (!open_.load()) {
        Log_Line("[UVC]  Camera already closed or not is not going to be closed", 34);
        return;
    }
    // A stream that never started is closed without being stopped.
    const bool failed_start = in_error_.exchange(false);
    if (streaming_.load() && !failed_start) {
        Log_Line("[UVC]  Stopping Streaming", 37);
        streaming_.store(false);
        const uvc_error_t result = io_.Stream_Stop(stream_handle_);
        if (result != UVC_SUCCESS)
            // The camera is closed all the same.
            Log_Line("[UVC]  Unable to stop streaming: Error is: " + std::string(io_.Error_Text(result)), 31);
        else
            Log_Line("[UVC]  Streaming stopped", 37);
    }
    streaming_.store(false);
    if (stream_handle_ != nullptr) io_.Stream_Close(stream_handle_);
    stream_handle_ = nullptr;
    if (device_handle_ != nullptr) io_.Close(device_handle_);
    device_handle_ = nullptr;
    open_.store(false);
    Exit_Library();
    Log_Line("[UVC]  Camera disconnected", 34);
}

void libuvc_Processor::Close_Camera() {
    Log_Line("[UVC]  Closing camera, waiting for lock", 37);
    std::lock_guard<std::mutex> hold(lock_);
    Close_Locked();
}

void libuvc_Processor::Class_Cleanup() {
    Close_Camera();
    frame_formats_.clear();
}

}  // namespace Korvinex
