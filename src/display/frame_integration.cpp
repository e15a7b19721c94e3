/*
 * Sums frames into 16-bit cycles and turns each completed cycle into an RGBA picture. Allocate
 * must come before the first Add_Frame_8; frames are then added until the cycle length is reached,
 * after which ready_ makes further frames ignored until a reset or a new allocation.
 * Integration_Display reaches the same object through the engine's slot, and Integration_Stretch
 * supplies the value shown for each sum.
 */
#include "display/frame_integration.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/lookup_tables.h"
#include "display/display_mapping.h"
#include "display/preview_screen.h"

namespace Korvinex {
namespace {

// lock_ guards the buffers, their dimensions and the cycle's range. The flag and the two counters
// are atomic, so Has_Result, Frames_Added and Set_Frame_Count work without waiting for a frame
// being added or drawn.
class Frame_Integration : public Integration_Port {
public:
    Frame_Integration(Capture_State* state, const Software_Lookup_Tables* tables)
        : state_(state), tables_(tables) {
        Log_Line("[INTEGRATION] Frame integration object created", 33);
    }
    ~Frame_Integration() override { Log_Line("[INTEGRATION] Frame integration object destroyed", 34); }

    void Set_Frame_Count(int frames) override {
        cycle_length_.store(frames);
        frames_added_.store(0);
    }

    // A new allocation starts a new cycle: a result left from before the
    // last release is not saved or shown as an empty frame.
    void Allocate(uint16_t width, uint16_t height, int channels) override {
        std::lock_guard<std::mutex> hold(lock_);
        width_ = width;
        height_ = height;
        // Every count other than 3 is handled as one sample per pixel, so Add_Frame_8 and
        // Draw_Result need to know only two layouts.
        channels_ = channels == 3 ? 3 : 1;
        sums_.assign(size_t(width) * height * size_t(channels_), 0);
        display_.assign(size_t(width) * height * 4, 0);
        frames_added_.store(0);
        ready_.store(false);
        Log_Line("[INTEGRATION] Memory allocated", 33);
    }

    bool Has_Result() const override { return ready_.load(); }
    int Frames_Added() const { return frames_added_.load(); }

    // The lock covers only the lookup. The pointer stays valid until the next Allocate or Release,
    // and the caller must not use it beyond that.
    const uint16_t* Sum_Buffer() override {
        std::lock_guard<std::mutex> hold(lock_);
        return sums_.empty() ? nullptr : sums_.data();
    }

    void Reset() override {
        std::lock_guard<std::mutex> hold(lock_);
        Reset_Locked();
    }

    void Release() override {
        std::lock_guard<std::mutex> hold(lock_);
        // Has_Result reports true after a release, while Sum_Buffer gives null and Draw_Result
        // still returns false because both look at whether sums_ is empty. Allocate lowers the
        // flag again.
        ready_.store(true);
        if (state_ != nullptr) state_->integration.exchange(false);
        // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
        std::vector<uint16_t>().swap(sums_);
        std::vector<uint8_t>().swap(display_);
        Log_Line("[INTEGRATION] Memory deallocated", 34);
    }

    // The frame must hold at least as many samples as sums_, since no length is passed.
    void Add_Frame_8(const uint8_t* frame) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (frame == nullptr || sums_.empty() || ready_.load()) return;
        // For a length of 4 the counter admits three frames, and the fourth finds 3 < 3 false and
        // completes the cycle. With a length of 1 or less the first frame completes it with all
        // sums still zero.
        if (frames_added_.load() < cycle_length_.load() - 1) {
            for (size_t i = 0; i < sums_.size(); ++i)
                sums_[i] = static_cast<uint16_t>(sums_[i] + frame[i]);
            frames_added_.fetch_add(1);
            return;
        }
        // The emptiness check above makes both iterators safe to dereference. The range is stored
        // before ready_ is raised, so a set flag goes with a finished range.
        const auto range = std::minmax_element(sums_.begin(), sums_.end());
        smallest_ = *range.first;
        largest_ = *range.second;
        ready_.store(true);
    }

    // Fills the picture from a completed cycle and hands it to draw, all
    // under the lock, so that a release on another thread cannot free it
    // while it is drawn. False while no cycle is complete.
    bool Draw_Result(const std::function<void(const uint8_t*)>& draw) {
        std::lock_guard<std::mutex> hold(lock_);
        if (!ready_.load() || sums_.empty() || state_ == nullptr) return false;
        const size_t pixels = size_t(width_) * height_;
        const bool tables = state_->software_controls_active.load() && tables_ != nullptr &&
                            tables_->gamma != nullptr && tables_->contrast != nullptr &&
                            tables_->brightness != nullptr;
        // Every sum of the cycle lies in 0 to largest: each is stretched once.
        shown_.resize(size_t(largest_) + 1);
        // The 32-bit counter matters: with largest_ at 65535 a 16-bit one would wrap to 0 and the
        // loop would not end.
        for (uint32_t sum = 0; sum <= largest_; ++sum) {
            int value = Integration_Stretch(*state_, sum, largest_, smallest_);
            if (tables) value = Apply_Software_Tables(value);
            shown_[sum] = static_cast<uint8_t>(value);
        }
        for (size_t p = 0; p < pixels; ++p) {
            uint8_t* out = &display_[p * 4];
            const uint16_t* in = &sums_[p * size_t(channels_)];
            if (channels_ == 3) {
                out[0] = shown_[in[0]];
                out[1] = shown_[in[1]];
                out[2] = shown_[in[2]];
            } else {
                out[0] = out[1] = out[2] = shown_[in[0]];
            }
            out[3] = 255;
        }
        // While capturing or gathering calibration frames the engine starts
        // the next cycle once it has saved this one.
        if (!state_->capturing.load() && state_->calibration_gather.load() == 0) Reset_Locked();
        // The reset clears the sums but not display_, so the picture is still whole here. lock_ is
        // held and not recursive, so draw must not call back into a method that takes it.
        draw(display_.data());
        return true;
    }

private:
    // The caller must already hold lock_; taking it again here would deadlock Draw_Result and
    // Reset. The old range may stay, as it is read only while ready_ is set.
    void Reset_Locked() {
        std::fill(sums_.begin(), sums_.end(), 0);
        frames_added_.store(0);
        ready_.store(false);
    }

    // value must lie in 0..255, which Integration_Stretch ensures, because it is used directly as
    // a column. Draw_Result has checked the three table pointers before calling.
    int Apply_Software_Tables(int value) const {
        auto row = [](int position, int rows) { return std::clamp(position, 0, rows - 1); };
        const int gamma = row(state_->software_gamma.load(), Software_Lookup_Tables::Gamma_Rows);
        const int contrast =
            row(state_->software_contrast.load(), Software_Lookup_Tables::Contrast_Rows);
        const int brightness =
            row(state_->software_brightness.load(), Software_Lookup_Tables::Brightness_Rows);
        const int g = tables_->gamma[gamma * Software_Lookup_Tables::Gamma_Stride + value] & 0xFF;
        const int c = tables_->contrast[contrast * Software_Lookup_Tables::Contrast_Stride + g] & 0xFF;
        return tables_->brightness[brightness * Software_Lookup_Tables::Brightness_Stride + c] & 0xFF;
    }

    Capture_State* state_;
    const Software_Lookup_Tables* tables_;
    std::mutex lock_;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    int channels_ = 1;
    std::vector<uint16_t> sums_;
    std::vector<uint8_t> display_;
    std::vector<uint8_t> shown_;  // the shown value of each sum of the cycle
    // The range of the sums, set when a cycle completes; largest_ also fixes the size of shown_.
    uint32_t largest_ = 0;
    uint32_t smallest_ = 65535;
    std::atomic<bool> ready_{false};
    std::atomic<int> frames_added_{0};
    std::atomic<int> cycle_length_{0};
};

class Integration_Display : public Display_Integration {
public:
    explicit Integration_Display(const std::unique_ptr<Integration_Port>* slot) : slot_(slot) {}

    bool Draw_Result(const std::function<void(const uint8_t*)>& draw) override {
        Frame_Integration* integration = Engine();
        return integration != nullptr && integration->Draw_Result(draw);
    }
    int Frames_Added() override {
        Frame_Integration* integration = Engine();
        return integration != nullptr ? integration->Frames_Added() : 0;
    }

private:
    // The engine makes its integration once, before integration is first
    // switched on, and keeps it for its own life.
    Frame_Integration* Engine() const {
        // The cast gives null for an empty slot and for another implementation of the port; the
        // callers then report no picture and 0 frames.
        return slot_ != nullptr ? dynamic_cast<Frame_Integration*>(slot_->get()) : nullptr;
    }
    const std::unique_ptr<Integration_Port>* slot_;
};

}  // namespace

int Integration_Stretch(const Capture_State& state, uint32_t sum, uint32_t largest,
                        uint32_t smallest) {
    const int32_t v = state.brightness_16.load() * static_cast<int32_t>(sum);
    const double high = largest;
    const double low = smallest;
    const double k = state.transform_coefficient.load();
    double result = 0.0;
    switch (state.display_transform.load()) {
        // The sum is shown unscaled and without the multiplier, so everything from 255 up is
        // white.
        case 0: result = sum; break;
        case 2:
            // The live preview's ArcSinH stretch, with its stretch and black
            // point, over the cycle's range.
            return Map_16_To_8(static_cast<uint16_t>(std::min<uint32_t>(sum, 65535)),
                               Read_Mapping_16(state, static_cast<int>(largest),
                                               static_cast<int>(smallest)));
        // Scaled from zero, not from smallest: with multiplier 1, sum 500 of a largest 1000 gives
        // 127.5, shown as 127. An all-black cycle gives 0 / 0 and ends as 0.
        case 1: result = v / high * 255.0; break;
        // With multiplier 1 the largest sum makes the quotient exactly 1; a smallest sum of 510
        // then takes off 2, which leaves 253.
        case 3: result = std::asinh(v / high / k) / std::asinh(1.0 / k) * 255.0 - low / 255.0; break;
        case 4: {
            const double a = std::asinh(v / high / k) / std::asinh(1.0 / k);
            result = std::asinh(a / k) / std::asinh(1.0 / k) * 255.0 - low / 255.0;
            break;
        }
        case 7: {
            // With multiplier 1 and a range of 0 to 1000, sum 10 gives r = 1 / 3, shown as 28.
            // Draw_Result also asks for sums below smallest, where the unsigned difference wraps,
            // but no sample of the cycle looks those entries up.
            const double r = std::log10(static_cast<double>(static_cast<uint32_t>(v) - smallest)) /
                             std::log10(static_cast<double>(largest - smallest));
            result = 255.0 * r * r;
            break;
        }
        default: result = 0.0; break;
    }
    // This must precede the clamp, which lets NaN through to an undefined conversion to int.
    if (!std::isfinite(result)) return 0;
    return static_cast<int>(std::clamp(std::trunc(result), 0.0, 255.0));
}

// state and tables are borrowed and must outlive the returned object. With a null state frames are
// still summed, but Draw_Result returns false.
std::unique_ptr<Integration_Port> Make_Frame_Integration(Capture_State* state,
                                                         const Software_Lookup_Tables* tables) {
    return std::make_unique<Frame_Integration>(state, tables);
}

std::unique_ptr<Display_Integration> Make_Integration_Display(
    const std::unique_ptr<Integration_Port>* slot) {
    return std::make_unique<Integration_Display>(slot);
}

}  // namespace Korvinex
