#pragma once
// Software white balance of three-sample frames: the gray-world balance of
// OpenCV's xphoto module (each channel scaled by the largest channel sum over
// its own, counting only pixels that are not too saturated), optionally
// followed by a brightness compensation that brings the balanced frame back
// to the mean level of the unbalanced one. The sums and the scaling are
// shared out over a worker pool; the result is the one OpenCV's balancer
// gives for the whole frame, but for frames so large that its 32-bit byte
// sums would wrap, and frames where no pixel counts (see White_Balance_8).
// The capture engine and the preview each own one object and use it from one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/worker_pool.h"

class Software_Controls {
public:
    // threads: how many threads share one frame, the calling thread
    // included; 0 uses every core through the shared pool, 1 keeps all work
    // on the caller.
    explicit Software_Controls(unsigned threads = 0);
    ~Software_Controls();

    Software_Controls(const Software_Controls&) = delete;
    Software_Controls& operator=(const Software_Controls&) = delete;

    // Copy one frame of width x height x 3 samples into the store of that
    // bit depth (bits 8 or 16; any other value stores nothing).
    void Store_Frame_8(const uint8_t* source, int bits, int width, int height);
    void Store_Frame_16(const uint16_t* source, int bits, int width, int height);

    // Balance a frame of width x height pixels in place. channels must be 3
    // (a one-channel frame is logged and left alone); the channel order does
    // not matter. bits is the frame's sample size and must match the call
    // (8 for White_Balance_8, 16 for White_Balance_16). A frame in which no
    // pixel can be counted (every one black or too saturated) is left as it
    // is. Errors are logged, never thrown.
    void White_Balance_8(uint8_t* frame, int width, int height, int bits, int channels,
                         bool brightness_compensation);
    void White_Balance_16(uint16_t* frame, int width, int height, int bits, int channels,
                          bool brightness_compensation);

private:
    template <typename T>
    void Balance(T* frame, int width, int height, int channels, bool brightness_compensation);
    template <typename T>
    T* Store_Of(std::size_t samples);
    template <typename T>
    void Store(const T* source, int width, int height);

    std::unique_ptr<uint8_t[]> store_8_;
    std::size_t store_8_samples_ = 0;
    std::unique_ptr<uint16_t[]> store_16_;
    std::size_t store_16_samples_ = 0;
    std::vector<uint8_t> table_8_;
    std::vector<uint16_t> table_16_;
    Pool_Choice pool_;
};
