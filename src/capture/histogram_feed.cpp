/*
 * Moves single frames from the capture thread into a buffer lent by the histogram: a raised
 * request lets Offer copy one frame, and the copy lowers the request again.
 */
#include "capture/histogram_feed.h"

#include <cstring>

namespace Korvinex {

void Histogram_Feed::Lend(void* buffer, std::size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_ = buffer;
    capacity_ = buffer != nullptr ? capacity : 0;
    // The description of the earlier copy does not apply to the new buffer.
    frame_ = Frame{};
    wanted_.store(false);
    oversized_.store(false);
}

void Histogram_Feed::Take_Back() { Lend(nullptr, 0); }

void Histogram_Feed::Offer(const void* frame, uint16_t width, uint16_t height, int channels,
                           int sample_bytes) {
    if (frame == nullptr || !wanted_.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || buffer_ == nullptr) return;
    Frame offered;
    offered.width = width;
    offered.height = height;
    offered.channels = channels;
    offered.sample_bytes = sample_bytes;
    const std::size_t bytes = offered.Bytes();
    if (bytes > capacity_) {
        // The request stays raised, so a later frame that fits can still answer it.
        oversized_.store(true);
        return;
    }
    std::memcpy(buffer_, frame, bytes);
    offered.fresh = true;
    frame_ = offered;
    wanted_.store(false);
}

}  // namespace Korvinex
