/*
 * Supplies what camera processors share beneath their own library calls: default answers for
 * optional operations, the format and resolution tables, frame geometry, pixel conversion, log
 * lines and notifications. Set_Frame_Size fixes the binned width and height first; Set_Buffer_Size
 * and Alloc_Raw16_Buffer then derive their sizes from them, so a new frame size needs both calls
 * again. A 16-bit frame lands in the raw buffer and goes through Unpack_16, while JPEG decoding
 * and the software controls work on the 8-bit destination with the same geometry. The capture
 * state pointer may be null, and each use here falls back to a default or does nothing.
 */
#include "capture/cam_processor.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <stdexcept>
#include <turbojpeg.h>

#include "capture/capture_state.h"
#include "capture/software_tables.h"
#include "core/log.h"
#include "core/texts.h"

namespace Korvinex {

Cam_Processor::Cam_Processor() = default;

Cam_Processor::~Cam_Processor() = default;

// ---- Virtual operations with a default body.

bool Cam_Processor::Is_Long_Exposure_Mode() { return false; }
void Cam_Processor::Start_Streaming() {}
void Cam_Processor::Reserved_21() {}
void Cam_Processor::Abort_Exposure(int) {}
void Cam_Processor::Check_Size_Change() {}
void Cam_Processor::Reapply_Exposure() {}
int Cam_Processor::Get_Live_Pixel_Format() { return -1; }

void Cam_Processor::Get_Pixel_Size(double& x, double& y) {
    x = -1.0;
    y = -1.0;
}

void Cam_Processor::Apply_Frame_Setup(bool&) {}
void Cam_Processor::Fetch_Frame_8(uint8_t*) {}
void Cam_Processor::Init_Transfer_Buffers(bool&, std::string&) {}

void Cam_Processor::Fetch_Frame_16(uint16_t*) {
    throw std::runtime_error("16-bit not supported by camera");
}

void Cam_Processor::Set_Long_Exposure_Mode(int) {}
void Cam_Processor::Set_Roi() {}
// Leaves value untouched, so a caller must initialise it before asking a family that does not
// override this.
void Cam_Processor::Get_Control_Value(int, int&, int) {}
void Cam_Processor::End_Camera_Loop(int) {}
void Cam_Processor::Set_Raw_File_Name(const std::string&) {}
void Cam_Processor::Discover_Dslr_Parameters(int) {}
void Cam_Processor::Update_Max_Binning() {}
void Cam_Processor::Pause_Streaming(int) {}
int Cam_Processor::Read_Control(int) { return 0; }
int Cam_Processor::Get_Dropped_Frames(int) { return -1; }

// Turns a stream's running count into one that starts at the last reset. With count 12 and a reset
// the base becomes 12 and the answer is 0; a later 15 gives 3. A following 4 lies below the base,
// so it belongs to a new stream: the base returns to 0 and the answer is 4. A negative count
// returns before the base is touched, so one failed reading does not lose the reset.
int Cam_Processor::Dropped_Since_Reset(int count, int reset) {
    if (count < 0) return -1;
    int base = dropped_base_.load();
    if (count < base) base = 0;
    if (reset != 0) base = count;
    dropped_base_.store(base);
    return count - base;
}

void Cam_Processor::Note_Frame_Sequence(uint32_t sequence) {
    if (sequence_started_ && sequence > last_sequence_) {
        // Consecutive numbers give a gap of 0; 5 followed by 9 gives 3, for the frames 6, 7 and 8.
        // The test above keeps this unsigned subtraction from wrapping when a number repeats or
        // goes back.
        const uint32_t gap = sequence - last_sequence_ - 1;
        const int32_t counted = sequence_dropped_.load();
        // The total stops at INT32_MAX instead of overflowing, however large a jump the camera
        // reports.
        const uint32_t room = static_cast<uint32_t>(INT32_MAX - counted);
        sequence_dropped_.store(counted + static_cast<int32_t>(gap < room ? gap : room));
    }
    // Stored even when the number did not move forward, which makes it the baseline for the next
    // frame. The first frame after a restart only sets this baseline and counts nothing.
    last_sequence_ = sequence;
    sequence_started_ = true;
}
int Cam_Processor::Reserved_41() { return -1; }
int Cam_Processor::Get_Roi_Start(int&, int&) { return 0; }
// The limits are not written when the answer is false, so they mean nothing until the result has
// been checked.
bool Cam_Processor::Get_Control_Range(int, int&, int&, int&, int&) { return false; }
bool Cam_Processor::Discover_Exposure_Range(int64_t&, int64_t&, int64_t&, int&) { return false; }
bool Cam_Processor::Has_Auto_Mode(int) { return false; }
int Cam_Processor::Expose_Frame_16(uint16_t**) { return 0; }
int Cam_Processor::Expose_Frame_8(uint8_t**) { return 0; }
bool Cam_Processor::Is_Frame_Resized() { return false; }
// Unlike the other yes-or-no defaults here this one is true: a family that cannot take an exposure
// has to say so itself.
bool Cam_Processor::Can_Set_Exposure() { return true; }
bool Cam_Processor::Has_Roi_Start() { return false; }
std::string Cam_Processor::Get_Dslr_Choice_Text(int, int) { return "Error"; }
std::string Cam_Processor::Get_Dslr_Value_Text(int) { return "Error"; }

int Cam_Processor::Get_Dslr_Choice_Count(int, int& current) {
    current = 0;
    return 0;
}

// Just below absolute zero, so it cannot be mistaken for a real reading.
double Cam_Processor::Get_Sensor_Temperature() { return -273.2; }
void Cam_Processor::Query_Capabilities() {}
void Cam_Processor::Get_Jpeg_Quality() {}
void Cam_Processor::Take_Resize_Event() {}
int Cam_Processor::Query_Frame_Rates() { return -1; }
void Cam_Processor::Reserved_59() {}
void Cam_Processor::Allow_Close() {}

void Cam_Processor::Set_Pixel_Format_Code(const std::string& format) {
    Log_Line("[CAMERA] Pixel format not set for camera class, not needed in this configuration: " +
                 format,
             37);
}

int Cam_Processor::Reserved_62() { return 0; }

// The division drops the remainder, so 1001 at binning 2 becomes 500. Binning 0 leaves the size as
// it is rather than dividing by zero.
void Cam_Processor::Bin_Frame_Size(uint16_t& width, uint16_t& height, uint16_t binning) {
    if (binning == 0) return;
    width = static_cast<uint16_t>(width / binning);
    height = static_cast<uint16_t>(height / binning);
}

// ---- Accessors.

void Cam_Processor::Get_Frame_Size(uint16_t& width, uint16_t& height) const {
    width = frame_width_;
    height = frame_height_;
}

void Cam_Processor::Get_Max_Frame_Size(uint16_t& width, uint16_t& height) const {
    const uint16_t binning = binning_ == 0 ? 1 : binning_;
    width = static_cast<uint16_t>(max_width_ / binning);
    height = static_cast<uint16_t>(max_height_ / binning);
}

// The count is kept apart from the vector and a family can write either one, so the index must lie
// within both.
std::string Cam_Processor::Get_Format_Name(int index) const {
    if (index < 0 || index >= format_count_ || index >= static_cast<int>(formats_.size()))
        return "Parse Error";
    return formats_[index].name;
}

std::string Cam_Processor::Get_Format_Label(int index) const {
    if (index < 0 || index >= format_count_ || index >= static_cast<int>(formats_.size()))
        throw std::runtime_error("Internal Error, contact the software developer");
    return formats_[index].label;
}

int Cam_Processor::Get_Format_Code(int index) const {
    if (index < 0 || index >= format_count_ || index >= static_cast<int>(formats_.size()))
        throw std::runtime_error("Error getting pixel format");
    return formats_[index].code;
}

void Cam_Processor::Get_Resolution(uint16_t& width, uint16_t& height, int index) const {
    if (index < 0 || index >= resolution_count_ || index >= static_cast<int>(resolutions_.size()))
        throw std::runtime_error("---> Unable to init selected resolution mode");
    width = resolutions_[index].width;
    height = resolutions_[index].height;
}

void Cam_Processor::Set_Adc_Bits(int bits) {
    adc_bits_ = bits;
    Log_Line_Value("[CAMERA] Set ADC bit-depth to ", bits, 37);
}

void Cam_Processor::Set_Level_Outputs(uint16_t* brightest, uint16_t* dimmest) {
    brightest_ = brightest;
    dimmest_ = dimmest;
}

void Cam_Processor::Stamp_Frame_Time() {
    if (state_ == nullptr) return;
    state_->last_frame_time.store(std::chrono::system_clock::now());
}

// ---- Frame geometry and formats.

void Cam_Processor::Set_Frame_Size(uint16_t width, uint16_t height, uint16_t binning) {
    // Keeps the size before binning; the parameters themselves are reduced below.
    requested_width_ = width;
    requested_height_ = height;
    if (binning == 0) binning = 1;
    if (binning > 1) Bin_Frame_Size(width, height, binning);
    frame_width_ = width;
    frame_height_ = height;
    binning_ = binning;
}

void Cam_Processor::Set_Buffer_Size(int bytes_per_pixel) {
    // The factors are widened to unsigned 32-bit first, because two 16-bit values would otherwise
    // multiply as signed int and could overflow.
    frame_bytes_.store(static_cast<uint32_t>(frame_width_) * static_cast<uint32_t>(bytes_per_pixel) *
                       static_cast<uint32_t>(frame_height_));
    Log_Line_Value("[CAMERA] Buffer Size is now: ", bytes_per_pixel, 37);
}

void Cam_Processor::Select_Pixel_Format(int index) {
    if (index < 0 || index >= format_count_ || index >= static_cast<int>(formats_.size()))
        throw std::runtime_error("Pixel format out of bounds");
    pixel_format_ = formats_[index].code;
    format_index_ = static_cast<uint16_t>(index);
    selected_format_ = index;
    // Asked only after the code and the index are stored, since a family answers for the format
    // now selected.
    Get_Bit_Depth_Info(is_16_bit_, adc_bits_);
    Log_Line_Value("[CAMERA] Pixel format has been set to ", pixel_format_, 37);
}

void Cam_Processor::Alloc_Raw16_Buffer(uint16_t* brightest, uint16_t* dimmest, bool reallocate) {
    if (reallocate) {
        // Swapping with an empty vector releases the old memory before the new buffer is made, so
        // the two never exist together.
        std::vector<uint8_t>().swap(raw16_);
        raw16_.assign(static_cast<size_t>(frame_width_) * frame_height_ * 2, 0);
    }
    // Only the addresses are kept. Unpack_16 writes through them for each frame, so the targets
    // must outlive the fetching or be replaced by null.
    brightest_ = brightest;
    dimmest_ = dimmest;
}

bool Fit_Zwo_Video_Size(int64_t& width, int64_t& height) {
    if (width <= 0 || height <= 0) return false;
    if ((width * height) % 1024 == 0 && width % 8 == 0 && height % 2 == 0) return false;
    // Both sides lowered together by the smallest step that fits the count.
    int64_t k = 1;
    while (width - k > 0 && height - k > 0 && ((width - k) * (height - k)) % 1024 != 0) ++k;
    // 1936 x 1096 ends here: k = 16 is the first step that fits, giving 1920 x 1080, which is 2025
    // x 1024 pixels. 900 x 800 does not: k = 32 gives 868 x 768, whose width is no multiple of 8,
    // so the search below runs and finds 896 x 800.
    if ((width - k) % 8 == 0 && (height - k) % 2 == 0) {
        width -= k;
        height -= k;
        return true;
    }
    // That size has a width or height the camera refuses: take the largest
    // size below the request with a width of 8s, an even height and a count of
    // 1024s. For a height h the width must be a multiple of 8 and of
    // 1024 / gcd(h, 1024).
    const int64_t w = width - width % 8;
    const int64_t top = height - height % 2;
    int64_t best_w = 0;
    int64_t best_h = 0;
    // h * w is the most pixels this height or a lower one could give, so the search ends once that
    // no longer beats the best. For 900 x 800 the first height already fits w = 896, and 798 x 896
    // is smaller.
    for (int64_t h = top; h >= 2 && h * w > best_w * best_h; h -= 2) {
        int64_t g = 1024;
        for (int64_t a = h; a != 0;) {
            const int64_t r = g % a;
            g = a;
            a = r;
        }
        // Euclid's algorithm has left gcd(h, 1024) in g. A height of 1080 shares 8 with 1024, so
        // its width must be a multiple of 128.
        int64_t step = 1024 / g;
        if (step < 8) step = 8;  // both are powers of two
        const int64_t fitted = w - w % step;
        if (fitted * h > best_w * best_h) {
            best_w = fitted;
            best_h = h;
        }
    }
    width = best_w;
    height = best_h;
    return true;
}

// changed is only ever raised here, never cleared, so the caller must set it to false beforehand.
void Cam_Processor::Fit_Resolution(uint16_t& width, uint16_t& height, bool& changed) {
    int64_t w = width;
    int64_t h = height;
    if (camera_mode_ == Camera_Mode_Touptek) {
        // Even sizes only; the largest 16-bit size steps down instead of wrapping.
        if (w % 2 != 0) w = (w == 65535) ? w - 1 : w + 1;
        if (h % 2 != 0) h = (h == 65535) ? h - 1 : h + 1;
    } else if (camera_mode_ == Camera_Mode_Zwo && !Is_Usb3_Camera() && !Is_Long_Exposure_Mode()) {
        // A ZWO camera on USB 2 streams only frames whose pixel count is a
        // multiple of 1024; on USB 3 the plain alignment below holds.
        if (Fit_Zwo_Video_Size(w, h)) changed = true;
    } else if (w % 8 != 0) {
        changed = true;
        // The height is evened in this branch too, because the next one is skipped: 1937 x 1081
        // becomes 1936 x 1080.
        w -= w % 8;
        if (h % 2 != 0) h -= 1;
    } else if (h % 2 != 0) {
        changed = true;
        h -= 1;
    }
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
}

void Cam_Processor::Build_Resolution_List() {
    resolutions_.clear();
    int w = max_width_;
    int h = max_height_;
    // Each row is about a tenth smaller than the last, rounded down to a width of 8s and an even
    // height: 1920 x 1080 is followed by 1744 x 980. The strict comparison keeps 800 x 600 from
    // being listed twice, as it is added below.
    while (w > 800 && h > 600) {
        resolutions_.push_back({static_cast<uint16_t>(w), static_cast<uint16_t>(h)});
        w = static_cast<int>(w / 1.1);
        h = static_cast<int>(h / 1.1);
        w -= w % 8;
        h -= h % 2;
    }
    resolutions_.push_back({800, 600});
    resolutions_.push_back({640, 480});
    resolutions_.push_back({320, 240});
    resolution_count_ = static_cast<uint16_t>(resolutions_.size());
}

void Cam_Processor::Apply_Software_Controls_8(uint8_t* frame, int bytes_per_pixel) {
    if (state_ == nullptr || !state_->software_controls_saved.load()) return;
    const size_t pixels = static_cast<size_t>(frame_width_) * frame_height_;
    if (bytes_per_pixel == 3 && exchange_asked_.load()) {
        // The pass reports whether it really exchanged the colours, and that answer is what
        // Take_Red_Blue_Exchanged hands on. The plain path below leaves the note alone, as
        // Fetch_Into_8 cleared it before the fetch.
        exchanged_.store(Apply_Software_Controls_Exchanging_Red_Blue(frame, pixels, lookup_tables_, *state_));
        return;
    }
    Apply_Software_Controls(frame, pixels * static_cast<size_t>(bytes_per_pixel), lookup_tables_, *state_);
}

void Cam_Processor::Keep_Resolutions(std::vector<Resolution_Entry> rows) {
    resolutions_ = std::move(rows);
    resolution_count_ = static_cast<uint16_t>(resolutions_.size());
    // Cleared first so that a larger maximum from an earlier list cannot survive.
    max_width_ = 0;
    max_height_ = 0;
    for (const Resolution_Entry& row : resolutions_) {
        max_width_ = std::max(max_width_, row.width);
        max_height_ = std::max(max_height_, row.height);
    }
}

// ---- 16-bit unpacking.

size_t Cam_Processor::Unpack_16(uint16_t* destination) {
    const bool trim = state_ != nullptr && state_->endpoint_trim.load();
    const int mapping = state_ != nullptr ? static_cast<int>(state_->adc_mapping.load()) : 0;
    const int bits = adc_bits_;
    // Samples arrive aligned to the top of the 16-bit word; an ADC of n bits
    // leaves 16 - n empty bits at the bottom, which the shift removes.
    const int shift = (mapping == 0 && bits > 0 && bits < 16) ? 16 - bits : 0;

    uint16_t brightest = 0;
    uint16_t dimmest = 65535;
    if (!trim) {
        // Without trimming the levels are the nominal range, not measured: 12 bits give 0 to 4095.
        // Mapping 1 reports the full 16-bit range instead.
        brightest = (mapping != 1 && bits > 0 && bits < 16) ? static_cast<uint16_t>((1u << bits) - 1)
                                                            : 65535;
        dimmest = 0;
    }

    // Never read past the raw buffer when the frame size changed without a
    // new buffer.
    size_t samples = static_cast<size_t>(frame_width_) * frame_height_;
    if (samples > raw16_.size() / 2) samples = raw16_.size() / 2;

    const uint8_t* raw = raw16_.data();
    for (size_t i = 0; i < samples; ++i) {
        // Joining the bytes by hand reads little-endian words whatever the host's byte order. With
        // 12 bits and mapping 0, 0xFFF0 is then shifted by 4 to 4095.
        uint16_t sample = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        sample = static_cast<uint16_t>(sample >> shift);
        if (trim) {
            if (sample > brightest) brightest = sample;
            if (sample < dimmest) dimmest = sample;
        }
        destination[i] = sample;
    }

    if (brightest_ != nullptr) *brightest_ = brightest;
    if (dimmest_ != nullptr) *dimmest_ = dimmest;
    // Counts bytes, not samples, and is less than a full frame when the raw buffer was the smaller
    // one.
    return samples * 2;
}

// ---- JPEG decoding.

namespace {

// Shared by all processors so that the message appears once per run; atomic because they may be
// destroyed on different threads.
std::atomic<bool> Jpeg_Release_Failure_Logged{false};

}  // namespace

Cam_Processor::Jpeg_Decompressor::~Jpeg_Decompressor() {
    if (handle_ != nullptr && tjDestroy(handle_) != 0 && !Jpeg_Release_Failure_Logged.exchange(true)) {
        Log_Line("[CAMERA] Unable to deallocate the JPEG handler, memory may leak", 37);
    }
}

void* Cam_Processor::Jpeg_Decompressor::Get() {
    // A failed attempt leaves the handle null, so the next frame tries again.
    if (handle_ == nullptr) handle_ = tjInitDecompress();
    return handle_;
}

void Cam_Processor::Decode_Jpeg(const uint8_t* source, uint8_t* destination, size_t source_length) {
    const tjhandle decoder = jpeg_.Get();
    if (decoder == nullptr) throw std::runtime_error(tjGetErrorStr2(nullptr));
    if (source == nullptr || destination == nullptr || source_length == 0)
        throw std::runtime_error("No JPEG data to decode");
    // Without a capture state the order is red-green-blue.
    const bool bgr = state_ != nullptr && state_->output_format.load() < 3;
    const int result =
        tjDecompress2(decoder, source, static_cast<unsigned long>(source_length), destination, frame_width_, 0,
                      frame_height_, bgr ? TJPF_BGR : TJPF_RGB, TJFLAG_FASTDCT);
    if (result != 0) throw std::runtime_error(tjGetErrorStr2(decoder));
}

// ---- Control flags and log lines.

bool Cam_Processor::Query_Control_Flag(int control) {
    if (control < 45 || control > 47) return false;
    // Until the control panel is ready its saved switches say nothing about the camera, so the
    // family is asked instead.
    if (!controls_ready_ || state_ == nullptr) return Is_Control_Enabled(control);
    switch (control) {
        case 47: return state_->control_47_on.load();
        case 46: return state_->control_46_on.load();
        default: return state_->control_45_on.load();
    }
}

void Cam_Processor::Log_Exposure_Change(int control, int64_t value, const std::string& tag,
                                        bool is_exposure, bool convert) {
    std::string line = tag + " Camera accepted ";
    if (is_exposure && convert) {
        const int units = Get_Exposure_Units();
        // With 1000 units per millisecond, 250000 is logged as 250 milliseconds, while 400 divides
        // to 0 and is logged as 400 microseconds. A family that reports 0 units has its value
        // taken as milliseconds, which avoids a division by zero.
        const int64_t ms = units != 0 ? value / units : value;
        line += "Exposure change Value = ";
        if (ms <= 0) {
            line += std::to_string(value) + " microseconds";
        } else if (ms <= 1000) {
            line += std::to_string(ms) + " milliseconds";
        } else {
            line += Duration_Text_Ms(ms, false).ToStdString();
        }
    } else if (is_exposure) {
        line += "Exposure change Value = " + std::to_string(value) + " native";
    } else {
        line += "change: ControlID = " + std::to_string(control) + " Value = " + std::to_string(value);
    }
    Log_Line(line, 37);
}

void Cam_Processor::Log_Exposure_Range(int control, int64_t maximum, int64_t minimum,
                                       int64_t default_value, const std::string& tag,
                                       bool is_exposure) {
    // The brackets are added here, so the tag comes bare; Log_Exposure_Change prints its tag
    // exactly as given. The maximum also comes before the minimum in the parameters.
    std::string line = "[" + tag + "] Got range for ";
    if (is_exposure)
        line += "Exposure: Min = " + std::to_string(minimum);
    else
        line += "ControlID " + std::to_string(control) + " Min = " + std::to_string(minimum);
    line += " Max = " + std::to_string(maximum) + " Default = " + std::to_string(default_value);
    Log_Line(line, 37);
}

// ---- Notifications.

void Cam_Processor::Post_Exposure_Started() { Kvx_SendEvent_Id(event_target_, Event_Exposure_Started); }
void Cam_Processor::Post_Exposure_Stopped() { Kvx_SendEvent_Id(event_target_, Event_Exposure_Stopped); }
void Cam_Processor::Post_Exposure_Restarted() {
    Kvx_SendEvent_Id(event_target_, Event_Exposure_Restarted);
}
void Cam_Processor::Post_Text_Event(const std::string& text, int id) {
    Kvx_SendEvent_Text(event_target_, text, id);
}
void Cam_Processor::Post_Int_Event(int value, int id) { Kvx_SendEvent_Value(event_target_, value, id); }
void Cam_Processor::Post_Usb_Value(int value) {
    Kvx_SendEvent_Value(event_target_, value, Event_Usb_Value);
}

}  // namespace Korvinex
