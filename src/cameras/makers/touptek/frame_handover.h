#pragma once
// Hands whole frames from a camera library's own delivery thread to the
// capture thread.
//
// Three buffers of one frame each: the delivery thread fills one, the newest
// whole frame waits in the second, and the capture thread copies out of the
// third. Each thread works on its own buffer outside the lock; handing a
// frame over and taking one only exchange buffers under it, so neither
// thread ever waits for the other's copy. A frame arriving while the
// capture thread is busy replaces the one waiting, so a fetch always gets
// the newest frame, and never one that is half written; the frames replaced
// so, never taken, are counted (Replaced).
//
// The capture thread sizes the buffers, with the delivery held: once Hold
// returns no fill is under way and none starts until Resume, so no frame is
// ever written into a buffer that is going. Hold, Resume, Release and Take
// belong to the capture thread (or to whoever owns the camera when no
// capture thread runs); Deliver to the delivery thread; Wake and
// Wait_For_Wake to any thread.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace Korvinex {

class Frame_Handover {
public:
    // What became of a frame offered by the delivery thread.
    enum class Delivery { Handed_Over, Held, Refused };

    // Stops taking frames; returns once a fill under way has ended.
    void Hold() {
        std::unique_lock<std::mutex> hold(mutex_);
        accepting_ = false;
        fill_ended_.wait(hold, [this] { return !filling_now_; });
    }
    // Takes frames of `bytes` again, into buffers of that size (made anew
    // only when the size changed); nothing is waiting.
    void Resume(size_t bytes) {
        std::lock_guard<std::mutex> hold(mutex_);
        for (std::vector<uint8_t>& buffer : buffers_)
            if (buffer.size() != bytes) std::vector<uint8_t>(bytes, 0).swap(buffer);
        frame_bytes_ = bytes;
        fresh_ = false;
        accepting_ = true;
    }
    // Holds the delivery and frees the buffers.
    void Release() {
        std::unique_lock<std::mutex> hold(mutex_);
        accepting_ = false;
        fill_ended_.wait(hold, [this] { return !filling_now_; });
        fresh_ = false;
        frame_bytes_ = 0;
        for (std::vector<uint8_t>& buffer : buffers_) std::vector<uint8_t>().swap(buffer);
    }
    // Bytes of the frames taken now; 0 while none were sized.
    size_t Frame_Bytes() {
        std::lock_guard<std::mutex> hold(mutex_);
        return frame_bytes_;
    }

    // Delivery thread: fill(buffer, bytes) writes one whole frame of `bytes`
    // and answers whether it did; that frame is then the newest. Held: no
    // frames are taken now (nothing was filled, or the delivery was held
    // while filling); Refused: the fill failed. The fill must not throw.
    template <class Fill>
    Delivery Deliver(Fill&& fill) {
        uint8_t* buffer = nullptr;
        size_t bytes = 0;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!accepting_ || frame_bytes_ == 0) return Delivery::Held;
            filling_now_ = true;
            buffer = buffers_[filling_].data();
            bytes = frame_bytes_;
        }
        // Only this thread touches the filling buffer, and Hold waits for it.
        const bool filled = fill(buffer, bytes);
        Delivery delivery = Delivery::Refused;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            filling_now_ = false;
            if (filled) {
                delivery = Delivery::Held;
                if (accepting_) {
                    std::swap(filling_, newest_);
                    if (fresh_) ++replaced_;  // the one waiting is never taken
                    fresh_ = true;
                    delivery = Delivery::Handed_Over;
                }
            }
        }
        fill_ended_.notify_all();
        return delivery;
    }

    // Copies the newest frame not yet taken into the destination, at most
    // `bytes` of it; false when no new frame is waiting.
    bool Take(void* destination, size_t bytes) {
        size_t reading = 0;
        size_t length = 0;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!fresh_) return false;
            std::swap(reading_, newest_);
            fresh_ = false;
            reading = reading_;
            length = bytes < frame_bytes_ ? bytes : frame_bytes_;
        }
        // The delivery thread never touches the buffer being read.
        std::memcpy(destination, buffers_[reading].data(), length);
        return true;
    }
    // Frames that were replaced by a newer one before they were taken.
    uint64_t Replaced() {
        std::lock_guard<std::mutex> hold(mutex_);
        return replaced_;
    }
    // Forgets the frame waiting, if any.
    void Drop() {
        std::lock_guard<std::mutex> hold(mutex_);
        fresh_ = false;
    }

    // Ends the current or next Wait_For_Wake at once.
    void Wake() {
        {
            std::lock_guard<std::mutex> hold(wake_mutex_);
            woken_ = true;
        }
        woken_signal_.notify_all();
    }
    // Waits until Wake is called, at most `limit`; a Wake that came before
    // the wait ends it at once.
    void Wait_For_Wake(std::chrono::microseconds limit) {
        std::unique_lock<std::mutex> hold(wake_mutex_);
        woken_signal_.wait_for(hold, limit, [this] { return woken_; });
        woken_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable fill_ended_;
    // Apart from the buffers' lock, so that a wake never waits for a fill.
    std::mutex wake_mutex_;
    std::condition_variable woken_signal_;
    std::array<std::vector<uint8_t>, 3> buffers_;
    size_t filling_ = 0;
    size_t newest_ = 1;
    size_t reading_ = 2;
    size_t frame_bytes_ = 0;
    bool fresh_ = false;
    uint64_t replaced_ = 0;
    bool accepting_ = false;
    bool filling_now_ = false;  // the delivery thread is writing its buffer
    bool woken_ = false;  // under wake_mutex_
};

}  // namespace Korvinex
