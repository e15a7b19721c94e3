#pragma once
// Software white balance of three-sample frames: OpenCV's gray-world
// balancer, optionally followed by a brightness compensation that brings the
// balanced frame back to the mean level of the unbalanced one. The capture
// engine and the preview each own one object and use it from one thread at a
// time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace cv {
namespace xphoto {
class GrayworldWB;
}
}  // namespace cv

class Software_Controls {
public:
    Software_Controls();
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
    // (8 for White_Balance_8, 16 for White_Balance_16). Errors are logged,
    // never thrown.
    void White_Balance_8(uint8_t* frame, int width, int height, int bits, int channels,
                         bool brightness_compensation);
    void White_Balance_16(uint16_t* frame, int width, int height, int bits, int channels,
                          bool brightness_compensation);

private:
    template <typename T>
    void Balance(T* frame, int width, int height, int channels, bool brightness_compensation);
    template <typename T>
    const T* Stored() const;
    template <typename T>
    void Store(const T* source, int width, int height);

    std::unique_ptr<uint8_t[]> store_8_;
    std::size_t store_8_samples_ = 0;
    std::unique_ptr<uint16_t[]> store_16_;
    std::size_t store_16_samples_ = 0;
    std::vector<uint8_t> table_8_;
    std::vector<uint16_t> table_16_;
    cv::Ptr<cv::xphoto::GrayworldWB> balancer_;
};
