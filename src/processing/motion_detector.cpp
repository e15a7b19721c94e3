#include "processing/motion_detector.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include "capture/capture_state.h"
#include "capture/motion_settings.h"
#include "core/log.h"
#include "processing/bayer_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVX_MOTION_X86 1
#endif

namespace Korvinex {

namespace {

#ifdef KVX_MOTION_X86
// Grey levels of three-byte pixels, 16 at a time; exactly Grey_Of, the
// division by 100 done as a multiply by 20972 and a shift by 21 (equal for
// every sum up to 25500). Returns the pixels done; the caller does the rest.
__attribute__((target("ssse3"))) std::size_t Grey_Run_Ssse3(const uint8_t* rgb, uint8_t* out, std::size_t pixels) {
    // Four pixels of a 16-byte load into four 32-bit slots, their fourth byte zero.
    const __m128i pick = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i weights = _mm_setr_epi8(21, 72, 7, 0, 21, 72, 7, 0, 21, 72, 7, 0, 21, 72, 7, 0);
    const __m128i hundredth = _mm_set1_epi16(20972);
    std::size_t i = 0;
    // Each load reads four bytes past its four pixels: stop two pixels early.
    for (; i + 18 <= pixels; i += 16) {
        const uint8_t* p = rgb + 3 * i;
        __m128i pairs[4];
        for (int k = 0; k < 4; ++k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12 * k));
            pairs[k] = _mm_maddubs_epi16(_mm_shuffle_epi8(bytes, pick), weights);
        }
        const __m128i low = _mm_srli_epi16(_mm_mulhi_epu16(_mm_hadd_epi16(pairs[0], pairs[1]), hundredth), 5);
        const __m128i high = _mm_srli_epi16(_mm_mulhi_epu16(_mm_hadd_epi16(pairs[2], pairs[3]), hundredth), 5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    return i;
}
#endif

std::size_t Grey_Run(const uint8_t* rgb, uint8_t* out, std::size_t pixels) {
#ifdef KVX_MOTION_X86
    if (Cpu_Vector_Level() != Vector_Level::None) return Grey_Run_Ssse3(rgb, out, pixels);
#endif
    (void)rgb;
    (void)out;
    (void)pixels;
    return 0;
}

}  // namespace

Motion_Detector::Motion_Detector(uint16_t frame_width, uint16_t frame_height, const Capture_State* state,
                                 wxEvtHandler* window)
    : state_(state),
      test_window_(Kvx_Guarded_Target(window)),
      detect_width_(frame_width),
      detect_height_(frame_height),
      frame_width_(frame_width),
      frame_height_(frame_height) {}

Motion_Detector::~Motion_Detector() { Log_Line("[MOTION] Memory Deallocated", 34); }

int Motion_Detector::Noise_Threshold(int32_t noise_compensation) {
    switch (noise_compensation) {
        case 1: return 30;
        case 2: return 35;
        case 3: return 40;
        case 4: return 60;
        default: return 25;
    }
}

void Motion_Detector::Set_Sample_Bits(int bits) { sample_shift_ = std::clamp(bits, 8, 16) - 8; }

void Motion_Detector::Load_Frame(const uint8_t* frame, int channels) { Load(frame, channels); }

void Motion_Detector::Load_Frame_16(const uint16_t* frame, int channels) { Load(frame, channels); }

void Motion_Detector::Set_Detection_Size(int width, int height) {
    if (width == detect_width_ && height == detect_height_) return;
    // The picture compared changed its size: the next comparison starts from
    // a new reference instead of reading past the old one.
    detect_width_ = width;
    detect_height_ = height;
    reference_.clear();
}

template <typename Sample>
void Motion_Detector::Load(const Sample* frame, int channels) {
    input_ = nullptr;
    if (frame == nullptr || frame_width_ <= 0 || frame_height_ <= 0) return;
    channels_ = channels == 3 ? 3 : 1;
    const Motion_Settings* settings = state_ != nullptr ? state_->motion_settings : nullptr;
    // "Scaled Frame" reduces frames whose width or height is above 640.
    const bool scaled = settings != nullptr && settings->performance.load() != 0 &&
                        (frame_width_ > Scaled_Width || frame_height_ > Scaled_Width);
    if (scaled) {
        Set_Detection_Size(Scaled_Width, Scaled_Height);
        Scale_Down(frame);
        if (channels_ == 3) {
            Make_Grey(scaled_.data(), std::size_t(Scaled_Width) * Scaled_Height);
            input_ = grey_.data();
        } else {
            input_ = scaled_.data();
        }
        return;
    }
    Set_Detection_Size(frame_width_, frame_height_);
    const std::size_t pixels = std::size_t(frame_width_) * frame_height_;
    if (channels_ == 3) {
        Make_Grey(frame, pixels);
        input_ = grey_.data();
    } else if constexpr (std::is_same_v<Sample, uint8_t>) {
        input_ = frame;  // compared in place
    } else {
        Reduce(frame, pixels);
        input_ = grey_.data();
    }
}

// A sample brought to 8 bits.
template <typename Sample>
static inline unsigned Byte_Of(Sample sample, int shift) {
    if constexpr (std::is_same_v<Sample, uint8_t>) {
        (void)shift;
        return sample;
    } else {
        const unsigned v = unsigned(sample) >> shift;
        return v > 255u ? 255u : v;
    }
}

template <typename Sample>
void Motion_Detector::Scale_Down(const Sample* frame) {
    if (scale_columns_.empty()) {
        // Nearest sample: scaled pixel (col, row) takes the frame's pixel at
        // column trunc(col / sx) and row trunc(row / sy), sx and sy the two
        // scale factors. Worked out once, as the frame size never changes.
        const double sx = double(Scaled_Width) / frame_width_;
        const double sy = double(Scaled_Height) / frame_height_;
        scale_columns_.resize(Scaled_Width);
        scale_rows_.resize(Scaled_Height);
        for (int col = 0; col < Scaled_Width; ++col)
            scale_columns_[col] = std::min<uint32_t>(uint32_t(col / sx), uint32_t(frame_width_ - 1));
        for (int row = 0; row < Scaled_Height; ++row)
            scale_rows_[row] = std::min<uint32_t>(uint32_t(row / sy), uint32_t(frame_height_ - 1));
    }
    const std::size_t size = std::size_t(Scaled_Width) * Scaled_Height * channels_;
    if (scaled_.size() != size) scaled_.assign(size, 0);
    const int shift = sample_shift_;
    uint8_t* out = scaled_.data();
    for (int row = 0; row < Scaled_Height; ++row) {
        const Sample* line = frame + std::size_t(scale_rows_[row]) * frame_width_ * channels_;
        if (channels_ == 3) {
            for (int col = 0; col < Scaled_Width; ++col, out += 3) {
                const Sample* p = line + std::size_t(scale_columns_[col]) * 3;
                out[0] = uint8_t(Byte_Of(p[0], shift));
                out[1] = uint8_t(Byte_Of(p[1], shift));
                out[2] = uint8_t(Byte_Of(p[2], shift));
            }
        } else {
            for (int col = 0; col < Scaled_Width; ++col) *out++ = uint8_t(Byte_Of(line[scale_columns_[col]], shift));
        }
    }
}

template <typename Sample>
void Motion_Detector::Make_Grey(const Sample* image, std::size_t pixels) {
    if (grey_.size() != pixels) grey_.assign(pixels, 0);
    const int shift = sample_shift_;
    uint8_t* out = grey_.data();
    if constexpr (std::is_same_v<Sample, uint8_t>) {
        (void)shift;
        Grey_Image(image, out, pixels);
    } else {
        for (std::size_t i = 0; i < pixels; ++i, image += 3)
            out[i] = Grey_Of(Byte_Of(image[0], shift), Byte_Of(image[1], shift), Byte_Of(image[2], shift));
    }
}

void Motion_Detector::Grey_Image(const uint8_t* rgb, uint8_t* grey, std::size_t pixels) {
    std::size_t i = Grey_Run(rgb, grey, pixels);
    for (rgb += 3 * i; i < pixels; ++i, rgb += 3) grey[i] = Grey_Of(rgb[0], rgb[1], rgb[2]);
}

template <typename Sample>
void Motion_Detector::Reduce(const Sample* frame, std::size_t samples) {
    if (grey_.size() != samples) grey_.assign(samples, 0);
    const int shift = sample_shift_;
    uint8_t* out = grey_.data();
    for (std::size_t i = 0; i < samples; ++i) out[i] = uint8_t(Byte_Of(frame[i], shift));
}

bool Motion_Detector::Detect() { return Detect_8(); }

namespace {

// Pixels that rose over the reference by more than the threshold; with
// follow the reference then takes the input.
uint32_t Count_Rises(const uint8_t* input, uint8_t* reference, std::size_t n, uint8_t threshold, bool follow) {
    uint32_t count = 0;
    if (follow) {
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t in = input[i];
            const uint8_t rise = in > reference[i] ? uint8_t(in - reference[i]) : 0;
            count += rise > threshold;
            reference[i] = in;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t in = input[i];
            const uint8_t rise = in > reference[i] ? uint8_t(in - reference[i]) : 0;
            count += rise > threshold;
        }
    }
    return count;
}

}  // namespace

bool Motion_Detector::Detect_8() {
    last_count_ = 0;
    if (input_ == nullptr) return false;
    const Motion_Settings* settings = state_ != nullptr ? state_->motion_settings : nullptr;
    const Motion_Values values = settings != nullptr ? settings->Load() : Motion_Values();
    const std::size_t n = std::size_t(detect_width_) * detect_height_;

    if (reference_.size() != n) {
        // The first frame becomes the reference and so never shows motion.
        reference_.assign(input_, input_ + n);
    } else {
        const bool dynamic = values.background_mode == 0;
        const uint32_t count = Count_Rises(input_, reference_.data(), n,
                                           uint8_t(Noise_Threshold(values.noise_compensation)), dynamic);
        last_count_ = int32_t(std::min<uint32_t>(count, INT32_MAX));
    }

    if (last_count_ > values.sensitivity) {
        // Logged once as motion starts, not for every frame that shows it.
        if (!hold_) Log_Line_Value("[MOTION] Detected: ", last_count_, 37);
        hold_ = true;
        // After motion stops the frames kept are counted again from here.
        hold_count_ = 0;
        if (values.test_running) Kvx_Post_Quiet_Value(test_window_, last_count_, Event_Motion_Detected);
        return true;
    }
    if (!hold_) return false;
    if (values.frames_after <= 1) {
        hold_ = false;
        hold_count_ = 0;
        return false;
    }
    ++hold_count_;
    if (hold_count_ < values.frames_after) return true;
    hold_ = false;
    hold_count_ = 0;
    return false;
}

}  // namespace Korvinex
