#pragma once
// The histogram's copy of the frames the capture engine shows.
//
// The histogram thread lends the feed a buffer and asks for a frame; the
// capture thread offers every frame it hands to the preview and copies it
// into that buffer only while a frame is asked for and the histogram is not
// reading the buffer at that moment. The capture thread never waits for the
// histogram: a frame that finds the buffer busy, or nothing asked for, is
// not copied. The copy is whole (no frame is read while the capture thread
// rewrites it) and lives in the histogram's own memory, so a change of the
// engine's buffers never leaves the histogram reading freed memory.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Korvinex {

class Histogram_Feed {
public:
    // What the buffer holds: samples interleaved, width x height pixels of
    // channels samples of sample_bytes bytes each (1 or 2).
    struct Frame {
        uint16_t width = 0;
        uint16_t height = 0;
        int channels = 0;
        int sample_bytes = 0;
        // Copied since the histogram last held the buffer.
        bool fresh = false;

        std::size_t Bytes() const {
            return static_cast<std::size_t>(width) * height * channels * sample_bytes;
        }
    };

    // ---- Histogram side; each call may wait for a copy in progress.

    // The buffer frames are copied into, capacity bytes long; no frame is
    // asked for yet.
    void Lend(void* buffer, std::size_t capacity);
    // After it returns the feed no longer touches the buffer.
    void Take_Back();
    // Raises or withdraws the request for the next frame.
    void Ask(bool wanted) { wanted_.store(wanted, std::memory_order_release); }
    // Runs use(frame, buffer) with the buffer held: the capture thread copies
    // nothing into it meanwhile. The frame's fresh flag is spent.
    template <class Use>
    void Hold(Use&& use) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Frame frame = frame_;
        frame_.fresh = false;
        use(frame, buffer_);
    }
    // A frame larger than the buffer was offered since the last call.
    bool Take_Oversized() { return oversized_.exchange(false); }

    // ---- Capture side; never waits, never allocates.

    // Copies the frame when one is asked for and the buffer is free.
    void Offer(const void* frame, uint16_t width, uint16_t height, int channels, int sample_bytes);

private:
    std::mutex mutex_;
    std::atomic<bool> wanted_{false};
    std::atomic<bool> oversized_{false};
    // Guarded by mutex_.
    void* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    Frame frame_;
};

}  // namespace Korvinex
