#pragma once
// Stand-ins for the preview's neighbours: a back-end that records what the
// render thread asks it to draw (and can hold the render thread inside a
// turn), the main window's software-control tables, and the engine's
// calibration and integration engines as the preview sees them.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "capture/capture_state.h"
#include "core/lookup_tables.h"
#include "display/preview_screen.h"

namespace kvx_test {

// What the render thread drew, shared between the test and its back-ends.
struct Backend_Record {
    // The helpers below lock this themselves and it is not recursive, so don't call them while
    // holding it.
    std::mutex mutex;
    std::condition_variable changed;
    int made = 0;
    int starts = 0;
    int finishes = 0;
    int resets = 0;
    int views = 0;
    int presents = 0;
    int reticles = 0;
    int rois = 0;
    int marker_preparations = 0;
    std::vector<uint8_t> picture;  // the last picture, display size
    int picture_width = 0;
    int picture_height = 0;
    int picture_resizes = 0;
    std::vector<uint8_t> markers;  // the last marker image, display size
    // Text, position and resize flag. Each Draw_Text call appends an entry, so a line drawn in
    // every turn appears repeatedly until Clear_Texts.
    std::vector<std::tuple<std::string, int, bool>> texts;
    int texture_format = 0;
    std::string start_error;  // Start throws it when not empty
    bool hold = false;        // Draw_Picture waits while set
    bool holding = false;     // the render thread waits in Draw_Picture

    // Waits until the render thread has presented n more turns.
    bool Wait_Presents(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(mutex);
        // Counted from the moment of the call: with 7 presents so far and n = 2 it waits for 9. A
        // turn already under way counts as the first. The result is false if the limit passes
        // before that.
        const int target = presents + n;
        return changed.wait_for(lock, limit, [&] { return presents >= target; });
    }
    // Set hold first; without it the render thread never stays in Draw_Picture long enough to be
    // seen here.
    bool Wait_Holding(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return holding; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = false;
        }
        // Notifies after the lock is dropped, so the woken render thread can take the mutex at
        // once.
        changed.notify_all();
    }
    std::vector<std::string> Text_Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> lines;
        for (const auto& t : texts) lines.push_back(std::get<0>(t));
        return lines;
    }
    void Clear_Texts() {
        std::lock_guard<std::mutex> lock(mutex);
        texts.clear();
    }
    // Pixel (x, y) of the last picture, bytes 0 to 2.
    std::array<int, 3> Pixel(int x, int y) {
        std::lock_guard<std::mutex> lock(mutex);
        // Rows follow each other without padding, four bytes per pixel: in a picture 4 wide, pixel
        // (3, 1) starts at (1 * 4 + 3) * 4 = 28. Nothing is range-checked, so a picture must have
        // been drawn and the point must lie inside it.
        const std::size_t p = (static_cast<std::size_t>(y) * picture_width + x) * 4;
        return {picture[p], picture[p + 1], picture[p + 2]};
    }
    std::array<int, 4> Marker(int x, int y) {
        std::lock_guard<std::mutex> lock(mutex);
        // The row length comes from the last picture, so a picture of the same display size must
        // have been recorded as well.
        const std::size_t p = (static_cast<std::size_t>(y) * picture_width + x) * 4;
        return {markers[p], markers[p + 1], markers[p + 2], markers[p + 3]};
    }
};

class Fake_Backend : public Korvinex::Preview_Backend {
public:
    Fake_Backend(Korvinex::Preview_Screen& screen, Backend_Record& record)
        : screen_(screen), record_(record) {}

    void Start() override {
        Update([&] { ++record_.starts; });
        // The start is counted before the throw, so a failed attempt still shows in starts.
        if (!record_.start_error.empty()) throw std::runtime_error(record_.start_error);
        // The screen is asked before Update takes the record's mutex, so no call into the screen
        // is made under that lock.
        const int format = screen_.Texture_Format();
        Update([&] { record_.texture_format = format; });
        screen_.Show_Message("Initialising, please wait...", 2, -1, 0);
    }
    void Finish() override {
        Update([&] { ++record_.finishes; });
    }
    void Reset_Texture() override {
        const int format = screen_.Texture_Format();
        Update([&] {
            ++record_.resets;
            record_.texture_format = format;
        });
    }
    void Update_View() override {
        // Takes the request back, so that a later true stands for a new change.
        screen_.State().view_changed.exchange(false);
        Update([&] { ++record_.views; });
    }
    void Draw_Picture(const uint8_t* image, bool resize) override {
        // Locks directly instead of using Update, because the wait below needs a unique_lock it
        // can release while the test works with the record.
        std::unique_lock<std::mutex> lock(record_.mutex);
        // When hold is off the wait returns without giving up the mutex, so no other thread ever
        // sees this brief true.
        record_.holding = true;
        record_.changed.notify_all();
        record_.changed.wait(lock, [&] { return !record_.hold; });
        record_.holding = false;
        const int w = screen_.Display_Width();
        const int h = screen_.Display_Height();
        // The image is copied because the test reads it later from another thread. It must hold
        // width * height * 4 bytes, 32 for a 4 x 2 display; the cast makes the product a size_t.
        record_.picture.assign(image, image + static_cast<std::size_t>(w) * h * 4);
        record_.picture_width = w;
        record_.picture_height = h;
        if (resize) ++record_.picture_resizes;
    }
    void Prepare_Markers() override {
        Update([&] { ++record_.marker_preparations; });
    }
    void Draw_Markers(const uint8_t* image, bool) override {
        const std::size_t n =
            static_cast<std::size_t>(screen_.Display_Width()) * screen_.Display_Height() * 4;
        Update([&] { record_.markers.assign(image, image + n); });
    }
    void Draw_Text(const std::string& text, int position, bool resize) override {
        Update([&] { record_.texts.emplace_back(text, position, resize); });
    }
    void Draw_Reticle() override {
        Update([&] { ++record_.reticles; });
    }
    void Draw_Roi() override {
        Update([&] { ++record_.rois; });
    }
    void Present() override {
        Update([&] { ++record_.presents; });
    }

private:
    // Changes the record under the mutex and notifies after releasing it, so waiting tests recheck
    // their condition against the new values. The change must not call a helper that locks the
    // record again.
    template <typename F>
    void Update(F&& change) {
        {
            std::lock_guard<std::mutex> lock(record_.mutex);
            change();
        }
        record_.changed.notify_all();
    }

    Korvinex::Preview_Screen& screen_;
    Backend_Record& record_;
};

inline Korvinex::Backend_Maker Recording_Backends(Backend_Record& record) {
    return [&record](Korvinex::Preview_Screen& screen) -> std::unique_ptr<Korvinex::Preview_Backend> {
        {
            std::lock_guard<std::mutex> lock(record.mutex);
            // Counts each back-end as it is made, before its Start is called.
            ++record.made;
        }
        return std::make_unique<Fake_Backend>(screen, record);
    };
}

// The main window's software-control tables, built from their definitions.
class Lookup_Tables {
public:
    Lookup_Tables()
        : gamma_(71 * 256), contrast_(512 * 512), brightness_(512 * 512) {
        for (int i = 0; i < 71; ++i) {
            // Row i stands for gamma 0.1 * (i + 1), so row 9 is 1.0 and row 19 is 2.0. The cast
            // below cuts off fractions: in row 19 the value 64 becomes 127.75 and is stored as
            // 127.
            const double g = 0.1 * (i + 1);
            for (int j = 0; j < 256; ++j)
                gamma_[i * 256 + j] = static_cast<int32_t>(std::pow(j / 255.0, 1.0 / g) * 255.0);
        }
        for (int r = 0; r < 512; ++r) {
            const double c = r - 256;
            // Row 256 has c = 0 and a factor of 1, which changes nothing. Row 511 has factor
            // 129.5, turning 127 into 0 and 129 into 255. The divisor can't reach zero, as c stops
            // at 255.
            const double f = (c + 255) * 259 / ((259 - c) * 255);
            // Rows are 512 entries apart but only the first 256 are filled; the others stay zero.
            for (int j = 0; j < 256; ++j) {
                contrast_[r * 512 + j] =
                    std::clamp(static_cast<int32_t>((j - 128) * f + 128), 0, 255);
                // Row 256 is neutral. Row 266 adds 10, so 250 would give 260 and is clamped to
                // 255.
                brightness_[r * 512 + j] = std::clamp(j + r - 256, 0, 255);
            }
        }
        // These pointers lead into this object's vectors, so it must outlive every user of tables,
        // and a copy would still point at the original's data.
        tables.gamma = gamma_.data();
        tables.contrast = contrast_.data();
        tables.brightness = brightness_.data();
    }
    // Makes gamma row `row` map every value to itself.
    void Identity_Gamma(int row) {
        // Writes into the storage tables.gamma points at, so users see the change directly. The
        // row must be 0 to 70; it is not checked.
        for (int j = 0; j < 256; ++j) gamma_[row * 256 + j] = j;
    }

    Software_Lookup_Tables tables;

private:
    std::vector<int32_t> gamma_;
    std::vector<int32_t> contrast_;
    std::vector<int32_t> brightness_;
};

// Subtracts a dark level of 10 from every sample of each display copy in
// dark mode (11) and counts the calls.
class Dark_Calibration_Link : public Korvinex::Display_Calibration {
public:
    Dark_Calibration_Link(std::atomic<int>& calls, std::size_t samples) : calls_(calls), samples_(samples) {}
    void Apply_8(int mode, uint8_t* frame, std::size_t samples) override {
        ++calls_;
        // The call has been counted by now, so the counter also includes frames left unchanged for
        // another mode or size.
        if (mode != 11 || samples != samples_) return;
        // The subtraction is done in int, so a sample of 4 gives -6 and is raised to 0 instead of
        // wrapping to 250.
        for (std::size_t i = 0; i < samples_; ++i)
            frame[i] = static_cast<uint8_t>(std::max(0, frame[i] - 10));
    }
    // 16-bit frames are counted but keep their values.
    void Apply_16(int, uint16_t*, std::size_t) override { ++calls_; }

private:
    // The counter belongs to the test, which can read it while another thread makes calls; being
    // atomic, it needs no lock.
    std::atomic<int>& calls_;
    std::size_t samples_;
};

// Set by the test and read through Integration_Link. Fill image before setting ready, since ready
// alone decides whether it is drawn.
struct Integration_State {
    std::mutex mutex;
    bool ready = false;
    int added = 0;
    std::vector<uint8_t> image;  // RGBA, frame size
};

class Integration_Link : public Korvinex::Display_Integration {
public:
    explicit Integration_Link(Integration_State& s) : s_(s) {}
    bool Draw_Result(const std::function<void(const uint8_t*)>& draw) override {
        // The lock is held while draw runs, so the image can't change under it. For the same
        // reason draw must not call Frames_Added, which would lock the mutex again.
        std::lock_guard<std::mutex> lock(s_.mutex);
        // Before a result is ready, draw is not called and false tells the caller that nothing was
        // drawn.
        if (!s_.ready) return false;
        draw(s_.image.data());
        return true;
    }
    int Frames_Added() override {
        std::lock_guard<std::mutex> lock(s_.mutex);
        return s_.added;
    }

private:
    Integration_State& s_;
};

}  // namespace kvx_test
