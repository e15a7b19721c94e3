// The steps that the families' loops call on the capture thread for every
// frame or every turn: control changes, bayer pattern and colour mode, flips,
// grey mapping, mean level, the hand-offs to calibration, demosaic, white
// balance and preview, the exposure delay and the counting of failures.
//
// Nothing here allocates or logs per frame: the flip buffers and the grey
// buffer are made once and grow only when a larger frame needs them; log
// lines belong to changes and failures.

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "capture/cam_processor.h"
#include "capture/frame_flip.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/texts.h"

namespace Korvinex {

// Truncates to whole milliseconds: 999.9 ms gives 999. It reads the steady clock, so a change of
// the system time doesn't disturb the result.
int Elapsed_Ms(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

// Zero frames, or a span that is not positive, gives 0.0 instead of a division by zero; 50 frames
// in 2 seconds give 25.0.
double Frames_Per_Second(int64_t frames, std::chrono::steady_clock::duration span) {
    const double seconds = std::chrono::duration<double>(span).count();
    return frames > 0 && seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

void Video_Engine::Post_Frame_Time(int turn_ms, std::chrono::steady_clock::time_point since) {
    // One clock reading serves twice: the posted microseconds end at exactly the moment kept in
    // last_frame_at_.
    const auto now = Capture_Clock();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - since).count();
    last_frame_at_ = now;
    frame_clock_started_ = true;
    Kvx_Post_Quiet_Values(main_target_, turn_ms, static_cast<long>(micros), Event_Frame_Time);
}

namespace {

const char* const Unhandled_Control_Text =
    "[PROC]: An unhandled exception occurred while setting the camera control, control was: ";

// The four bayer patterns by number.
constexpr char Pattern_Letters[4][5] = {"RGGB", "BGGR", "GBRG", "GRBG"};

// Compares four letters without the terminator. Letters that match no entry give 3, the same
// number as GRBG, so the result is a valid index in either case.
int Pattern_Of(const char* letters) {
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(letters, Pattern_Letters[i], 4) == 0) return i;
    return 3;
}

// The mean over all samples, truncated: samples 1 and 2 give 1. An empty or null frame gives 0.
template <class Sample>
int Mean_Of(const Sample* frame, std::size_t n) {
    if (n == 0 || frame == nullptr) return 0;
    // 64 bits wide, because 65538 samples of 65535 already exceed a 32-bit sum, and a 16-bit frame
    // can hold far more than that.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += frame[i];
    return static_cast<int>(sum / n);
}

}  // namespace

void Video_Engine::Show_Preview_Message(const std::string& text, int seconds) {
    if (preview_) preview_->Show_Message(text, 2, seconds, 0);
}

// ---- Control changes.

void Video_Engine::Apply_Pending_Controls() {
    // Each code is taken before it is applied: a change posted meanwhile
    // waits for the next turn. The bayer re-detection is left for the loop.
    for (int32_t code = state_->Take_Pending_Change(); code != Pending_Change::None;
         code = state_->Take_Pending_Change())
        Apply_Pending_Control(code);
}

// Codes that have a value field of their own share one path: the value is read here, at the time
// of applying, and goes out under the camera's id for that control. The remaining codes need steps
// of their own and go through the switch. An unknown code has already been taken from the pending
// changes, so it is logged and dropped.
void Video_Engine::Apply_Pending_Control(int32_t code) {
    if (std::atomic<int32_t>* field = state_->Control_Field(code)) {
        Apply_Control(processor_->Map_Control_Id(code), field->load(), Control_Name(code));
        return;
    }
    switch (code) {
        case Pending_Change::Exposure: Apply_Exposure(); return;
        case Pending_Change::Apply_Roi: Apply_Roi(); return;
        case Pending_Change::Read_Back_Gain:
        case Pending_Change::Read_Back_Exposure:
        case Pending_Change::Read_Back_White_Balance: Read_Back_Controls(code); return;
        default: Log_Line("[PROC] Invalid control, resetting", 35);
    }
}

// Exceptions end here, because one that reached Frame_Loop_Turn would end the whole frame loop
// over a single refused control. The failure count starts again from zero before the attempt,
// whether or not the camera then accepts the value.
void Video_Engine::Apply_Control(int sdk_id, int value, const std::string& name) {
    failure_count_.store(0);
    try {
        processor_->Set_Control(sdk_id, value, name);
    } catch (const std::exception& e) {
        Show_Preview_Message(name + ": Not Responding: " + e.what(), 2);
        Log_Line("[PROC] Control Not Responding (" + std::string(e.what()) +
                     ")  control number: " + std::to_string(sdk_id),
                 31);
    } catch (...) {
        Log_Line_Value(Unhandled_Control_Text, sdk_id, 31);
    }
}

// In Camera_Mode_Uvc, on a camera that can set its exposure, the first attempt normally settles
// the matter: success returns below, and a standard exception raises exposure_refused and returns.
// An exception of another type leaves applied false and falls through to the general attempt,
// which other cameras reach directly.
void Video_Engine::Apply_Exposure() {
    const int64_t exposure = state_->exposure.load();
    bool applied = false;
    if (processor_->Can_Set_Exposure() && camera_mode_ == Camera_Mode_Uvc) {
        try {
            processor_->Set_Exposure(exposure);
            applied = true;
        } catch (const std::exception& e) {
            Show_Preview_Message(std::string("Exposure: Not Responding: ") + e.what(), 2);
            state_->exposure_refused.store(true);
            return;
        } catch (...) {
            Log_Line(std::string(Unhandled_Control_Text) + "Exposure", 31);
        }
    }
    if (applied) return;
    failure_count_.store(0);
    try {
        processor_->Set_Exposure(exposure);
    } catch (const std::exception& e) {
        Show_Preview_Message(std::string("Exposure: Not Responding: ") + e.what(), 2);
        Log_Line("[PROC] Control Not Responding (" + std::string(e.what()) + ")  control was exposure",
                 31);
    } catch (...) {
        Log_Line(std::string(Unhandled_Control_Text) + "Exposure", 31);
    }
}

void Video_Engine::Apply_Roi() {
    // Set_Roi runs before the starts are checked, and a failure returns before the check, so the
    // stored starts then stay as they were.
    if (!state_->roi_enabled.load()) return;
    try {
        processor_->Set_Roi();
    } catch (...) {
        Show_Preview_Message("ROI: Not Responding...", 2);
        return;
    }
    // The clamped start is applied with the next change.
    struct Axis {
        // A reference to the shared state, so that a clamped start is written back where the next
        // change reads it.
        std::atomic<int32_t>& start;
        int limit;
        const char* text;
    };
    // The limit is the largest start at which the frame still fits: a maximum width of 1920 and a
    // frame width of 1280 give 640. A start of 700 is stored as 640 and one of -5 as 0.
    const Axis axes[] = {
        {state_->roi_x, static_cast<int>(max_width_) - frame_width_, "ROI: Width Limit Reached"},
        {state_->roi_y, static_cast<int>(max_height_) - frame_height_, "ROI: Height Limit Reached"}};
    for (const Axis& axis : axes) {
        const int start = axis.start.load();
        // Reaching the limit exactly also shows the message, as does a start of 0 in the branch
        // below.
        if (start >= axis.limit) {
            Show_Preview_Message(axis.text, 1);
            axis.start.store(axis.limit);
        } else if (start < 1) {
            Show_Preview_Message(axis.text, 1);
            axis.start.store(0);
        }
    }
}

// Copies values from the camera into the shared state. In each case the store comes before the
// event, so that a receiver reading the state finds the new value. An exception is logged and the
// loop goes on, without the event.
void Video_Engine::Read_Back_Controls(int code) {
    try {
        switch (code) {
            case Pending_Change::Read_Back_White_Balance: {
                int red = 0, green = 0, blue = 0, balance = 0;
                processor_->Get_White_Balance(red, green, blue, balance);
                Control_Values& values = state_->control_values;
                values.wb_red.store(red);
                values.wb_green.store(green);
                values.wb_blue.store(blue);
                values.white_balance.store(balance);
                // The values above are stored either way; just the event depends on this flag.
                if (!state_->control_47_on.load())
                    Kvx_SendEvent_Id(main_target_, Event_White_Balance_Read);
                break;
            }
            case Pending_Change::Read_Back_Gain:
                // The pending-change code for gain doubles as the key to the camera's own id, the
                // same mapping that Apply_Pending_Control uses when it sets a control.
                state_->control_values.gain.store(
                    processor_->Read_Control(processor_->Map_Control_Id(Pending_Change::Gain)));
                Kvx_SendEvent_Id(main_target_, Event_Gain_Read);
                break;
            case Pending_Change::Read_Back_Exposure:
                state_->exposure.store(
                    processor_->Read_Control(processor_->Map_Control_Id(Pending_Change::Exposure)));
                Kvx_SendEvent_Id(main_target_, Event_Exposure_Read);
                break;
            default: break;
        }
    } catch (const std::exception& e) {
        Log_Line(std::string("[PROC] Failed to get control value after one-touch, error is : ") +
                     e.what(),
                 31);
    } catch (...) {
        Log_Line("[PROC] Failed to get control value after one-touch, no further error message available",
                 31);
    }
}

// ---- Colour mode.

int Video_Engine::Redetect_Bayer() {
    // For frames that are not raw bayer nothing is changed, neither the shared pattern nor the
    // engine's copy.
    if (!state_->raw_bayer.load()) return 0;
    int result = state_->bayer_pattern.load();
    if (state_->auto_bayer.load()) {
        // Camera answers 0 to 2 are used as they are; every other answer is taken as 3, GRBG,
        // which keeps the index inside the table.
        const int camera = processor_->Get_Bayer_Pattern();
        const char* in = Pattern_Letters[camera >= 0 && camera <= 2 ? camera : 3];
        char out[5] = {};
        // The letters describe a cell of two by two pixels, row by row. A mirror swaps its
        // columns, upside down swaps its rows, and a rotation by 180 degrees does both: RGGB
        // becomes GRBG, GBRG and BGGR in turn.
        switch (state_->flip_mode.load()) {
            case 0: std::memcpy(out, in, 4); break;
            case 1: out[0] = in[1]; out[1] = in[0]; out[2] = in[3]; out[3] = in[2]; break;
            case 2: out[0] = in[2]; out[1] = in[3]; out[2] = in[0]; out[3] = in[1]; break;
            default: out[0] = in[3]; out[1] = in[2]; out[2] = in[1]; out[3] = in[0]; break;
        }
        // The demosaic writes red, green, blue; for the blue-green-red file
        // formats it is given the pattern with red and blue exchanged.
        const int pattern = Pattern_Of(out);
        const bool blue_first = state_->output_format.load() <= 2;
        // The table pairs its patterns so that the lowest bit exchanges red and blue: 0 RGGB with
        // 1 BGGR, 2 GBRG with 3 GRBG. Camera pattern 0 with a mirror gives 3, and a blue-first
        // format turns that into 2. Reordering the table would break this.
        result = blue_first ? (pattern ^ 1) : pattern;
        Log_Line(std::string("[PROC] Bayer pattern is: ") + out, 37);
        if (blue_first)
            Log_Line("[PROC] Using BGR file format (AVI or Widows Bitmap, flipping bayer pattern to match",
                     37);
    }
    // Receivers hear of the pattern when it differs from the stored one, so repeated detections
    // with the same result send no event.
    if (result != state_->bayer_pattern.load()) {
        Kvx_SendEvent_Value(main_target_, result, Event_Bayer_Pattern);
        state_->bayer_pattern.store(result);
    }
    // The engine's own copy is what Hand_Off_Colour gives to the demosaic. It is set here even
    // with automatic detection off, which is how a pattern stored in the shared state reaches the
    // demosaic.
    bayer_pattern_ = result;
    return result;
}

// Colour ids of the SER file format: 0 is mono, 8 to 11 are raw bayer and 100 is RGB. A raw mosaic
// has one sample per pixel and so one channel, whatever its pattern.
void Video_Engine::Compute_Ser_Colour_Id() {
    if (!processor_->Needs_Debayer()) {
        ser_colour_id_ = 0;
        channels_ = 1;
        return;
    }
    if (state_->save_rgb.load()) {
        ser_colour_id_ = 100;
        channels_ = 3;
        return;
    }
    // SER numbers the patterns in another order than Pattern_Letters, so the id cannot be had by
    // adding 8: pattern 3, GRBG, is id 9. Pattern 1 and unexpected numbers take the default.
    switch (state_->bayer_pattern.load()) {
        case 0: ser_colour_id_ = 8; break;    // RGGB
        case 2: ser_colour_id_ = 10; break;   // GBRG
        case 3: ser_colour_id_ = 9; break;    // GRBG
        default: ser_colour_id_ = 11; break;  // BGGR
    }
    channels_ = 1;
}

// Kind 3 is what the colour hand-off passes; the mono hand-off passes 1 and is logged as greyscale
// without the colour mode being computed.
void Video_Engine::Log_Colour_Mode(int kind) {
    if (kind != 3) {
        Log_Line("[PROC] Colour mode is Greyscale", 37);
        return;
    }
    Compute_Colour_Mode();
    // Formats up to 2 are the blue-first ones, the same limit as in Redetect_Bayer. An 8-bit frame
    // of three channels is therefore logged as BGR for format 2 and as RGB for format 3.
    if (bit_depth_ != 8 || (channels_ == 3 && state_->output_format.load() > 2))
        Log_Line("[PROC] Colour mode is RGB", 37);
    else if (channels_ == 3)
        Log_Line("[PROC] Colour mode is BGR", 37);
    else
        Log_Line("[PROC] Colour mode is RAW", 37);
}

// ---- Flip, grey, mean.

void Video_Engine::Flip_Frame(unsigned char* frame, int channels, int bit_width,
                              int bytes_per_pixel, int flip_mode) {
    // Flip_Copy needs buffers that do not overlap, so the flipped frame is built in a scratch
    // buffer and then copied back over the original.
    if (frame == nullptr || channels <= 0) return;
    const std::size_t width = frame_width_;
    const std::size_t height = frame_height_;
    const std::size_t samples = width * height * static_cast<std::size_t>(channels);
    unsigned char* scratch = nullptr;
    std::size_t sample_bytes = 0;
    if (bit_width == 8) {
        // Made on first use; grows only when a frame with more channels comes.
        if (flip_buffer_8_.size() < samples) {
            flip_buffer_8_.resize(samples);
            Log_Line("[PROC] Allocated temporary 8-bit buffer for flipping", 33);
        }
        // Taken after the resize, which may move the buffer's memory.
        scratch = flip_buffer_8_.data();
        sample_bytes = 1;
    } else if (bit_width == 16) {
        if (flip_buffer_16_.size() < samples) {
            flip_buffer_16_.resize(samples);
            Log_Line("[PROC] Allocated temporary 16-bit buffer for flipping", 33);
        }
        scratch = reinterpret_cast<unsigned char*>(flip_buffer_16_.data());
        sample_bytes = 2;
    } else {
        // A bit width other than 8 or 16 has no scratch buffer, and the frame stays unflipped.
        return;
    }
    if (samples == 0) return;

    // Bytes that move as one unit, so that the channels of a pixel keep their order: three
    // channels of 16 bits make 6 bytes, and a row of 640 such pixels 3840.
    const std::size_t pixel = sample_bytes * static_cast<std::size_t>(channels);
    const std::size_t row = width * pixel;
    // Every mode here moves pixels; 0 is never asked for.
    Flip_Copy(frame, scratch, width, height, pixel, flip_mode == 0 ? 3 : flip_mode);
    // The smaller of the caller's size and the flipped size is copied back, so that neither buffer
    // is overrun when the two disagree. A bytes_per_pixel of zero or less copies nothing.
    const std::size_t asked = bytes_per_pixel > 0 ? width * height * static_cast<std::size_t>(bytes_per_pixel) : 0;
    std::memcpy(frame, scratch, asked < row * height ? asked : row * height);
}

void Video_Engine::Flip_Frame_8(uint8_t* frame, int channels, int bit_width, int bytes_per_pixel,
                                int flip_mode) {
    Flip_Frame(frame, channels, bit_width, bytes_per_pixel, flip_mode);
}

// The scratch buffer is chosen by bit_width and not by the pointer type, so the caller must pass
// the width that matches its samples.
void Video_Engine::Flip_Frame_16(uint16_t* frame, int channels, int bit_width, int bytes_per_pixel,
                                 int flip_mode) {
    Flip_Frame(reinterpret_cast<unsigned char*>(frame), channels, bit_width, bytes_per_pixel,
               flip_mode);
}

void Video_Engine::Rgb_To_Grey(const uint8_t* rgb, std::vector<uint8_t>& grey, bool blue_first) {
    const std::size_t pixels = static_cast<std::size_t>(frame_width_) * frame_height_;
    // The vector grows but does not shrink, so after a larger frame its size exceeds the current
    // pixel count; readers must go by the frame's dimensions.
    if (grey.size() < pixels) grey.resize(pixels);
    if (rgb == nullptr) return;
    // Whole hundredths, so that the truncation is that of the exact weighted sum.
    const unsigned first = blue_first ? 7 : 21;
    const unsigned last = blue_first ? 21 : 7;
    const uint8_t* p = rgb;
    uint8_t* out = grey.data();
    for (std::size_t i = 0; i < pixels; ++i, p += 3)
        out[i] = static_cast<uint8_t>((first * p[0] + 72u * p[1] + last * p[2]) / 100u);
}

// The channels are averaged together without weights. A channel count of zero or less makes the
// sample count 0 and so stores a mean of 0.
void Video_Engine::Measure_Mean_8(const uint8_t* frame, int channels) {
    const std::size_t n = static_cast<std::size_t>(channels > 0 ? channels : 0) * frame_width_ * frame_height_;
    mean_level_.store(Mean_Of(frame, n));
}

void Video_Engine::Measure_Mean_16(const uint16_t* frame, int channels) {
    const std::size_t n = static_cast<std::size_t>(channels > 0 ? channels : 0) * frame_width_ * frame_height_;
    mean_level_.store(Mean_Of(frame, n));
}

// ---- The getters' corrected copy.

bool Video_Engine::Corrected_Frame(uint8_t*& frame) {
    // False leaves the caller's pointer untouched. True means that the corrected copy is the one
    // to show, yet the pointer is null when no calibration engine exists, so callers have to check
    // both. Modes 7 to 9 are handled in Calibrate_Frame and give false here.
    if (state_->realtime_calibration.load() <= 9 || !state_->show_calibration.load()) return false;
    std::lock_guard<std::mutex> hold(calibration_mutex_);
    frame = calibration_engine_ ? const_cast<uint8_t*>(calibration_engine_->Corrected_Buffer_8()) : nullptr;
    return true;
}

bool Video_Engine::Corrected_Frame(uint16_t*& frame) {
    if (state_->realtime_calibration.load() <= 9 || !state_->show_calibration.load()) return false;
    std::lock_guard<std::mutex> hold(calibration_mutex_);
    frame = calibration_engine_ ? const_cast<uint16_t*>(calibration_engine_->Corrected_Buffer_16()) : nullptr;
    return true;
}

// ---- Hand-offs.

namespace {

// The parts' calls for one sample size, so that one hand-off serves 8-bit
// and 16-bit frames.
template <typename T>
struct Sample_Calls;

// Members of the ports, called through ->* on the raw pointer from get(), since a unique_ptr has
// no such operator. The general template has no body, so a hand-off for another sample type does
// not compile.
template <>
struct Sample_Calls<uint8_t> {
    static constexpr auto Flat = &Calibration_Port::Apply_Flat_8;
    static constexpr auto Dark = &Calibration_Port::Apply_Dark_8;
    static constexpr auto Dark_Flat = &Calibration_Port::Apply_Dark_Flat_8;
    static constexpr auto Demosaic = &Demosaic_Port::Demosaic_8;
    static constexpr auto White_Balance = &White_Balance_Port::White_Balance_8;
    static constexpr auto Take_Frame = &Preview_Port::Take_Frame_8;
};

// Must offer the same names as the 8-bit set, because the hand-offs use them without knowing the
// sample type.
template <>
struct Sample_Calls<uint16_t> {
    static constexpr auto Flat = &Calibration_Port::Apply_Flat_16;
    static constexpr auto Dark = &Calibration_Port::Apply_Dark_16;
    static constexpr auto Dark_Flat = &Calibration_Port::Apply_Dark_Flat_16;
    static constexpr auto Demosaic = &Demosaic_Port::Demosaic_16;
    static constexpr auto White_Balance = &White_Balance_Port::White_Balance_16;
    static constexpr auto Take_Frame = &Preview_Port::Take_Frame_16;
};

}  // namespace

template <typename T>
void Video_Engine::Calibrate_Frame(T* frame, int mode, int channels) {
    using Calls = Sample_Calls<T>;
    // Mode 7 applies the flat, 8 the dark and 9 both; other values leave the frame as it is.
    if (mode < 7 || mode > 9) return;
    // Held from the check of the engine pointer to the end of the call, under the same mutex with
    // which Corrected_Frame reads that pointer.
    std::lock_guard<std::mutex> hold(calibration_mutex_);
    if (!calibration_engine_) return;
    // Masters made for another layout would be read past their end or
    // applied to the wrong samples: such a frame stays as it is.
    const std::size_t samples = std::size_t{frame_width_} * frame_height_ * static_cast<std::size_t>(channels);
    if (calibration_engine_->Frame_Samples() != samples) return;
    if (mode == 8)
        (calibration_engine_.get()->*Calls::Dark)(frame, 1);
    else if (mode == 9)
        (calibration_engine_.get()->*Calls::Dark_Flat)(frame, 1);
    else
        (calibration_engine_.get()->*Calls::Flat)(frame, 1);
}

template <typename T>
void Video_Engine::Hand_Off_Mono(T* frame, int bit_width) {
    // A new frame is in hand and has not been saved yet.
    frame_in_hand_saved_ = false;
    // The exchange reads and clears the flag in one step, so a change flagged while the mode is
    // being logged is kept for the next frame.
    if (state_->colour_mode_changed.exchange(false)) Log_Colour_Mode(1);
    // Calibration runs ahead of the preview and the histogram, so both are given the frame after
    // this step.
    Calibrate_Frame(frame, state_->realtime_calibration.load(), 1);
    if (preview_)
        (preview_.get()->*Sample_Calls<T>::Take_Frame)(frame, 1, bit_width, brightest_, dimmest_);
    histogram_feed_.Offer(frame, frame_width_, frame_height_, 1, sizeof(T));
    // Raised last, once the preview and the histogram have been served.
    state_->new_frame.store(true);
}

// The template bodies are defined in this source file, so callers elsewhere use plain members like
// this one, which fix the sample type.
void Video_Engine::Hand_Off_8(uint8_t* frame, int bit_width) { Hand_Off_Mono(frame, bit_width); }

void Video_Engine::Hand_Off_16(uint16_t* frame, int bit_width) {
    Hand_Off_Mono(frame, bit_width);
}

template <typename T>
void Video_Engine::Hand_Off_Colour(T* raw, T* rgb, int bit_width, int demosaic) {
    using Calls = Sample_Calls<T>;
    frame_in_hand_saved_ = false;
    if (state_->colour_mode_changed.exchange(false)) {
        // Has to come before the demosaic below, which reads the bayer_pattern_ set here.
        Redetect_Bayer();
        if (preview_) preview_->Request_Reset();
        Log_Colour_Mode(3);
    }
    // Held to the end of the hand-off. Calibrate_Frame takes calibration_mutex_ inside it, so code
    // that needs both must lock them in this order or risk a deadlock.
    std::lock_guard<std::mutex> hold(processing_mutex_);
    // Read once, so that the demosaic and the later choice between raw and rgb agree even when the
    // setting changes in the middle of a frame.
    const int debayer_mode = state_->debayer_mode.load();
    if (demosaic == 1 && debayer_mode != 0 && demosaic_)
        (demosaic_.get()->*Calls::Demosaic)(raw, rgb, bayer_pattern_, debayer_mode,
                                            state_->debayer_algorithm.load(), frame_width_,
                                            frame_height_, state_->adc_mapping.load(), adc_bits_);
    // 16-bit frames reach this hand-off with a bit width of 16, so they are
    // not white-balanced.
    const bool raw_bayer = state_->raw_bayer.load();
    // Works on the rgb buffer and therefore follows the demosaic. For raw bayer it needs debayer
    // mode 2; for other frames debayer_ decides.
    if (bit_width != 16 && state_->software_wb.load() == 2 && white_balance_ &&
        ((debayer_mode == 2 && raw_bayer) || (!raw_bayer && debayer_.load())))
        (white_balance_.get()->*Calls::White_Balance)(rgb, frame_width_, frame_height_, bit_depth_,
                                                      3, state_->wb_refresh.load());
    const int calibration = state_->realtime_calibration.load();
    if (demosaic == 1 && debayer_mode == 0) {
        // Not demosaiced: the raw frame is the frame, calibrated and shown.
        Calibrate_Frame(raw, calibration, 1);
        if (preview_)
            (preview_.get()->*Calls::Take_Frame)(raw, 1, bit_width, brightest_, dimmest_);
        histogram_feed_.Offer(raw, frame_width_, frame_height_, 1, sizeof(T));
    } else {
        // Taken for frames just demosaiced and for those that arrive with demosaic other than 1.
        // The channel count of 3 must agree in all three calls, as Calibrate_Frame compares it
        // with the size of the masters.
        Calibrate_Frame(rgb, calibration, 3);
        if (preview_)
            (preview_.get()->*Calls::Take_Frame)(rgb, 3, bit_width, brightest_, dimmest_);
        histogram_feed_.Offer(rgb, frame_width_, frame_height_, 3, sizeof(T));
    }
    state_->new_frame.store(true);
}

void Video_Engine::Hand_Off_Bayer_8(uint8_t* raw, uint8_t* rgb, int bit_width, int demosaic) {
    Hand_Off_Colour(raw, rgb, bit_width, demosaic);
}

void Video_Engine::Hand_Off_Bayer_16(uint16_t* raw, uint16_t* rgb, int bit_width, int demosaic) {
    Hand_Off_Colour(raw, rgb, bit_width, demosaic);
}

void Video_Engine::Expire_Frame_Message() {
    if (preview_) preview_->Expire_Frame_Message();
}

// ---- Exposure delay.

int Video_Engine::Exposure_Delay(std::chrono::steady_clock::time_point turn_start,
                                 Event_Target target) {
    using std::chrono::milliseconds;
    // Zero switches the delay off, a negative value waits for a trigger, and a positive one counts
    // down in seconds. The result 1 lets the turn go on to fetch a frame; 0 ends the turn, and a
    // running capture then saves the frame in hand.
    const int delay = state_->exposure_delay.load();

    if (delay == 0) {
        // Pause_Streaming(0) pauses and Pause_Streaming(1) resumes; delay_paused_ remembers across
        // turns which came last, so the camera is not left paused when the delay is switched off.
        if (delay_paused_) {
            processor_->Pause_Streaming(1);
            delay_paused_ = false;
        }
        state_->delay_enabled.store(false);
        Kvx_Post_Quiet_Value(target, Delay_Switched_Off, Event_Exposure_Delay);
        Log_Line("[PROC] Disabling exposure delay", 37);
        return 1;
    }

    if (delay < 0) {
        Kvx_Post_Quiet_Value(target, Delay_Waiting_For_Trigger, Event_Exposure_Delay);
        if (!delay_paused_) {
            processor_->Pause_Streaming(0);
            delay_paused_ = true;
        }
        if (!state_->delay_trigger.load()) {
            // Up to a second, cut short by the trigger or a stop.
            for (int waited = 0; waited < 1000; waited += 10) {
                if (state_->delay_trigger.load() || !state_->running.load()) break;
                std::this_thread::sleep_for(milliseconds(10));
            }
            // The trigger is not spent here: one that cut the wait short is still set on the next
            // turn, which then exposes.
            return 0;
        }
        processor_->Pause_Streaming(1);
        delay_paused_ = false;
        // Spent with this exposure, so that one trigger does not release a second one.
        state_->delay_trigger.store(false);
        Log_Line("[PROC] Exposing the camera", 37);
        return 1;
    }

    Kvx_Post_Quiet_Value(target, delay, Event_Exposure_Delay);
    // A capture that starts during the countdown ends it, so that the frame
    // in hand is saved once; a capture that was already running waits for
    // the countdown before each exposure like any other turn.
    const bool capturing_before = state_->capturing.load();
    auto tick = std::chrono::steady_clock::now();
    for (;;) {
        // A changed delay ends this countdown without an exposure, and the next turn begins with
        // the new value. The camera stays paused meanwhile, as delay_paused_ records.
        if (!state_->running.load() || state_->exposure_delay.load() != delay) return 0;
        if (!capturing_before && state_->capturing.load()) return 0;
        if (!delay_paused_) {
            processor_->Pause_Streaming(0);
            delay_paused_ = true;
        }
        // Counted from the start of the turn, not from the entry to this method. A trigger ends
        // the countdown early.
        const int elapsed = Elapsed_Ms(turn_start);
        if (elapsed >= delay * 1000 || state_->delay_trigger.load()) break;
        if (Elapsed_Ms(tick) > 999) {
            // Posts the seconds left about once a second: with a delay of 5 and 2003 ms elapsed,
            // 3.
            Kvx_Post_Quiet_Value(target, delay - elapsed / 1000, Event_Exposure_Delay);
            tick = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    if (delay_paused_) {
        processor_->Pause_Streaming(1);
        delay_paused_ = false;
    }
    state_->delay_trigger.store(false);
    return 1;
}

// ---- Failures.

int Video_Engine::Count_Exposure_Failure(std::unique_lock<std::mutex>& frame_lock,
                                         const std::string& reason, int code) {
    // Released before the file update, the messages and the pause, so that other threads don't
    // wait for the engine during them.
    if (frame_lock.owns_lock()) frame_lock.unlock();
    // No frame came: the file of a running capture is brought up to the
    // frames in it now, before the user may be asked what to do.
    if (save_handler_) save_handler_->Update_Container();
    // fetch_add returns the count before this failure, so the first failure reads 1.
    const int count = failure_count_.fetch_add(1) + 1;
    std::string text = Replace_All(reason, "\n\n", true) + ": Count = " + std::to_string(count);

    // This code is counted and shown, but it skips the limit, the log and the pause below.
    if (code == -2) {
        text += " (if active, the connection monitor will reset the camera soon)";
        Show_Preview_Message(text, -1);
        return 0;
    }
    if (code < 1000 && code != -1) {
        Show_Preview_Message(text, -1);
        // The 201st failure in a row gives up: -1 tells the caller to stop. Apply_Control and the
        // general attempt in Apply_Exposure set the count back to zero, so a control change starts
        // the run anew.
        if (count > 200) {
            error_text_ = text;
            Kvx_SendEvent_Text_Value(main_target_, text, -1, Event_Connection_Failure);
            return -1;
        }
    } else if (count == state_->error_after_frames.load()) {
        // For -1 and codes from 1000 up. The test is for equality, so a threshold of 5 reports the
        // fifth failure and stays quiet on the sixth; these codes do not end the loop here.
        Show_Preview_Message(text, -1);
        Kvx_SendEvent_Text(main_target_, text, Event_Connection_Failure);
    }
    Log_Line("Exposure Failed: " + text, 31);
    // Keeps a camera that fails at once from turning the loop into a busy spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

void Video_Engine::Report_Unsupported_Format(std::unique_lock<std::mutex>& frame_lock) {
    static const std::string text = "Pixel format not currently supported";
    Show_Preview_Message(text, -1);
    // The message is shown on each call, while the event goes out once for as long as the flag
    // stays set. An error text already present is kept and sent in place of the general one.
    if (!unsupported_reported_) {
        unsupported_reported_ = true;
        if (error_text_.empty()) error_text_ = text;
        Kvx_SendEvent_Text(main_target_, error_text_, Event_Unsupported_Format);
    }
    // Unlocked before the pause, so that others can take the engine while the loop idles.
    if (frame_lock.owns_lock()) frame_lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace Korvinex
