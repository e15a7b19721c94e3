// The preview's display conversion and saturation markers, on the render
// thread: the copy the capture thread left becomes the RGBA display image.

#include <GL/gl.h>
#include <SDL_pixels.h>

#include <algorithm>
#include <cstring>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/lookup_tables.h"
#include "display/preview_screen.h"

namespace Korvinex {

// Decides whether the display image holds blue or red in its first byte and returns the matching
// texture format, a GL constant in hardware mode and an SDL one otherwise. Blue comes first only
// for colour data with an output format below 3 and a depth other than 16 bits. Output format 2 at
// 8 bits gives red index 2, blue index 0 and GL_BGRA, while the same format at 16 bits gives
// GL_RGBA.
int Preview_Screen::Texture_Format() {
    const bool blue_first =
        colour_ && state_->output_format.load() < 3 && bits_.load() != 16;
    red_index_.store(blue_first ? 2 : 0);
    blue_index_.store(blue_first ? 0 : 2);
    if (blue_first) {
        if (channels_.load() == 3) Log_Line("[PREVIEW] Preview colour mode is BGR", 37);
    } else if (channels_.load() == 3 || !colour_) {
        Log_Line("[PREVIEW] Preview colour mode is RGB", 37);
    }
    if (hardware_) return blue_first ? GL_BGRA : GL_RGBA;
    // SDL names packed formats from the highest byte down, so on a little-endian machine ARGB8888
    // lies in memory as B, G, R, A and ABGR8888 as R, G, B, A, the same layouts as the GL pair.
    return static_cast<int>(blue_first ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888);
}

// A copy is converted once when it arrives (fresh) and again on a refresh,
// when a software control or transform changed while no frame comes. The
// display-only calibration and white balance change the preview's own copy,
// never the engine's frame, and only once per copy.
void Preview_Screen::Convert_Pending(bool refresh) {
    // The order is conversion, display, then copy; the marker lock is taken later, inside
    // Build_Saturation_Markers. Code that needs several of these must keep to this order or it can
    // deadlock.
    std::lock_guard<std::mutex> conversion(conversion_mutex_);
    std::lock_guard<std::mutex> display(display_mutex_);
    // A fresh copy is not written by the capture thread while it is pending;
    // a refresh reads a copy the capture thread may replace, so it holds the
    // copy lock throughout.
    std::unique_lock<std::mutex> copy(copy_mutex_, std::defer_lock);
    if (refresh) copy.lock();
    const bool fresh = copy_pending_.load();
    if (!fresh && !refresh) {
        convert_request_.store(false);
        return;
    }
    const int bits = bits_.load();
    // An empty source leaves both the pending flag and the request flag as they were, so the work
    // still counts as outstanding.
    if ((bits == 8 && source_8_.empty()) || (bits == 16 && source_16_.empty())) return;

    const int mode = state_->realtime_calibration.load();
    // The correction is written in place, and it comes before the size update so that a reduced
    // copy is sampled from corrected data.
    if (fresh && calibration_ && mode >= 10 && mode <= 12) {
        if (bits == 8)
            calibration_->Apply_8(mode, source_8_.data(), source_8_.size());
        else if (bits == 16)
            calibration_->Apply_16(mode, source_16_.data(), source_16_.size());
    }

    // Has to run before Convert, which relies on the display size and on reduced_active_ to choose
    // its input buffer.
    Update_Display_Size();
    if (bits == 8)
        Convert<uint8_t>(fresh);
    else if (bits == 16)
        Convert<uint16_t>(fresh);
    else
        Log_Line("[PREVIEW] Unable to determine bit depth, display will not function", 31);

    // Build_Saturation_Markers locks copy_mutex_ itself. A refresh already holds that
    // non-recursive lock here, so calling it then would deadlock; the existing markers stay
    // instead.
    if (!refresh && state_->saturation_markers.load() != 0) Build_Saturation_Markers();
    copy_pending_.store(false);
    convert_request_.store(false);

    // Convert rewrites the colour bytes from the source each time, so inverting afterwards does
    // not toggle the picture back on the next refresh.
    if (state_->negative_preview.load()) Apply_Negative();
    if (state_->equalise_preview.load() && bits == 16)
        Equalise_Display(display_image_.data(), display_height_.load(), display_width_.load(), 255);
    End_Frame_Message();
}

// Display-performance reduction: each side divided by the display quality.
void Preview_Screen::Update_Display_Size() {
    const int quality = state_->display_quality.load();
    const bool performance = state_->display_performance.load();
    // The exchange consumes the change flag, so one change forces one rebuild of the buffers and
    // textures.
    const bool changed = state_->display_changed.exchange(false);
    int width = frame_width_;
    int height = frame_height_;
    if (quality > 1 && performance) {
        // Integer division drops the remainder: 1000 pixels at quality 3 become 333. The lower
        // bound of 1 keeps a very small frame from ending up with an empty side.
        width = std::max(1, width / quality);
        height = std::max(1, height / quality);
    }
    const int channels = channels_.load();
    if (width != frame_width_ || height != frame_height_) {
        const std::size_t samples = static_cast<std::size_t>(width) * height * channels;
        if (bits_.load() == 8) {
            if (changed || reduced_8_.size() != samples) reduced_8_.assign(samples, 0);
            Scale_Nearest(reduced_8_.data(), source_8_.data(), frame_width_, frame_height_, width,
                          height, channels);
        } else {
            if (changed || reduced_16_.size() != samples) reduced_16_.assign(samples, 0);
            Scale_Nearest(reduced_16_.data(), source_16_.data(), frame_width_, frame_height_,
                          width, height, channels);
        }
        reduced_active_ = true;
    } else if (reduced_active_ || !reduced_8_.empty() || !reduced_16_.empty()) {
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        std::vector<uint8_t>().swap(reduced_8_);
        std::vector<uint16_t>().swap(reduced_16_);
        reduced_active_ = false;
        if (!performance) Log_Line("[PREVIEW] Display performance disabled", 37);
    }
    if (changed || width != display_width_.load() || height != display_height_.load()) {
        display_width_.store(width);
        display_height_.store(height);
        frame_texture_resize_.store(true);
        marker_texture_resize_.store(true);
    }
}

// Fills one output value per possible sample, so the cost per pixel is a single index. Without the
// software controls the table maps each value to itself.
void Preview_Screen::Build_Table_8(bool lookup, const Software_Chain& chain) {
    for (int v = 0; v < 256; ++v)
        table_8_[v] = lookup ? Display_Lookup(static_cast<uint8_t>(v), chain, *tables_)
                             : static_cast<uint8_t>(v);
}

void Preview_Screen::Build_Table_16(bool lookup, const Software_Chain& chain,
                                    const Mapping_16& mapping) {
    // Filling 65536 entries for each frame would be wasteful, so the table is kept while its
    // inputs are unchanged. The chain is compared only when lookup is on, as it has no influence
    // on the entries otherwise.
    if (!table_16_.empty() && lookup == table_16_lookup_ && mapping == table_16_mapping_ &&
        (!lookup || chain == table_16_chain_))
        return;
    table_16_.resize(65536);
    // table_8_ serves as the second stage here: a sample that maps to 200 gets the entry
    // table_8_[200]. Overwriting it does no harm, because the 8-bit path rebuilds it before each
    // use.
    if (lookup) Build_Table_8(true, chain);
    for (int s = 0; s < 65536; ++s) {
        const uint8_t v = Map_16_To_8(static_cast<uint16_t>(s), mapping);
        table_16_[s] = lookup ? table_8_[v] : v;
    }
    table_16_lookup_ = lookup;
    table_16_chain_ = chain;
    table_16_mapping_ = mapping;
}

// Turns the reduced or full-size samples into display bytes through a table, with T matching the
// bit depth. Update_Display_Size must have run first, and display_image_ must already hold four
// bytes per display pixel, since nothing here resizes it.
template <typename T>
void Preview_Screen::Convert(bool fresh) {
    const int channels = channels_.load();
    const int width = display_width_.load();
    const int height = display_height_.load();
    T* input = reduced_active_ ? Reduced<T>().data() : Source<T>().data();

    // Display-only white balance, on the preview's own copy: the reduced
    // copy is made anew for each conversion, the full-size copy is balanced
    // once when it arrives.
    if (state_->software_wb.load() == 1 && state_->debayer_mode.load() != 0 &&
        (reduced_active_ || fresh)) {
        const bool compensate = state_->wb_brightness_correction.load();
        if constexpr (sizeof(T) == 1)
            white_balance_.White_Balance_8(input, width, height, 8, channels, compensate);
        else
            white_balance_.White_Balance_16(input, width, height, 16, channels, compensate);
    }

    // The software controls: on, and not already applied to the data by the camera side.
    const bool lookup = tables_ != nullptr && state_->software_controls_active.load() &&
                        !state_->software_controls_saved.load();
    const Software_Chain chain = Read_Software_Chain(*state_);
    const uint8_t* table = nullptr;
    if constexpr (sizeof(T) == 1) {
        Build_Table_8(lookup, chain);
        table = table_8_.data();
    } else {
        // The frame's brightest and dimmest values feed the mapping, so a new frame can cause a
        // table rebuild even when no setting was touched.
        Build_Table_16(lookup, chain, Read_Mapping_16(*state_, brightest_.load(), dimmest_.load()));
        table = table_16_.data();
    }

    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    uint8_t* out = display_image_.data();
    if (channels == 1) {
        for (std::size_t p = 0; p < pixels; ++p) {
            const uint8_t v = table[input[p]];
            out[4 * p] = v;
            out[4 * p + 1] = v;
            out[4 * p + 2] = v;
        }
    } else if (channels == 3) {
        // Channels keep their input order; the format from Texture_Format tells the renderer which
        // one is red. The fourth byte is not written and keeps its earlier value.
        for (std::size_t p = 0; p < pixels; ++p) {
            out[4 * p] = table[input[3 * p]];
            out[4 * p + 1] = table[input[3 * p + 1]];
            out[4 * p + 2] = table[input[3 * p + 2]];
        }
    } else {
        Log_Line("[PREVIEW] Invalid colour mode while processing the preview display data", 31);
    }
}

// Inverts the three colour bytes, so 200 becomes 55, and leaves the fourth alone. Channel order
// does not matter, as all three are treated alike.
void Preview_Screen::Apply_Negative() {
    const std::size_t pixels =
        static_cast<std::size_t>(display_width_.load()) * display_height_.load();
    uint8_t* out = display_image_.data();
    for (std::size_t p = 0; p < pixels; ++p) {
        out[4 * p] = static_cast<uint8_t>(255 - out[4 * p]);
        out[4 * p + 1] = static_cast<uint8_t>(255 - out[4 * p + 1]);
        out[4 * p + 2] = static_cast<uint8_t>(255 - out[4 * p + 2]);
    }
}

// Every rebuild holds the marker lock, so the image is never freed or
// rewritten while it is being uploaded.
void Preview_Screen::Build_Saturation_Markers() {
    std::lock_guard<std::mutex> marker(marker_mutex_);
    // The value 2 asks for the markers to be switched off. Compare-and-exchange resets it to 0
    // only if it is still 2, so a different value stored meanwhile by another thread is not
    // overwritten.
    int switch_off = 2;
    if (state_->saturation_markers.compare_exchange_strong(switch_off, 0)) {
        std::vector<uint8_t>().swap(marker_image_);
        Log_Line("[PREVIEW] Deallocated saturation markers memory", 34);
        return;
    }
    if (marker_image_.empty()) {
        // Sized for the full frame even when the display is reduced, so a later change of display
        // quality still fits.
        marker_image_.assign(static_cast<std::size_t>(frame_width_) * frame_height_ * 4, 0);
        Log_Line("[PREVIEW] Allocated memory for the saturation markers", 33);
    }
    std::lock_guard<std::mutex> copy(copy_mutex_);
    const int channels = channels_.load();
    const int bits = bits_.load();
    if (bits == 8)
        Mark_Saturation(reduced_active_ ? reduced_8_ : source_8_, channels, bits);
    else if (bits == 16)
        Mark_Saturation(reduced_active_ ? reduced_16_ : source_16_, channels, bits);
}

template <typename T>
void Preview_Screen::Mark_Saturation(const std::vector<T>& source, int channels, int bits) {
    const std::size_t pixels =
        static_cast<std::size_t>(display_width_.load()) * display_height_.load();
    // Clearing comes before the size check, so a source that is too short leaves no markers from
    // the previous frame in the displayed area.
    std::fill(marker_image_.begin(), marker_image_.begin() + pixels * 4, 0);
    if (source.size() < pixels * channels) return;
    const int level = Saturation_Level(bits, camera_mode_, state_->adc_mapping.load(),
                                       static_cast<int>(adc_bits_),
                                       state_->saturation_threshold.load());
    // The bytes follow the display image's order: with blue first, red_index_ is 2 and the first
    // byte comes from saturation_colour[2]. Marked pixels get 255 in the fourth byte, and the rest
    // stay at 0.
    const uint8_t mark[4] = {
        static_cast<uint8_t>(state_->saturation_colour[red_index_.load()].load()),
        static_cast<uint8_t>(state_->saturation_colour[1].load()),
        static_cast<uint8_t>(state_->saturation_colour[blue_index_.load()].load()), 255};
    uint8_t* out = marker_image_.data();
    const T* in = source.data();
    // One channel at or above the level is enough to mark a colour pixel. The samples tested are
    // those before the display table, so the software controls do not affect the result.
    for (std::size_t p = 0; p < pixels; ++p) {
        bool saturated = false;
        if (channels == 1)
            saturated = in[p] >= level;
        else if (channels == 3)
            saturated = in[3 * p] >= level || in[3 * p + 1] >= level || in[3 * p + 2] >= level;
        if (saturated) std::memcpy(out + 4 * p, mark, 4);
    }
}

}  // namespace Korvinex
