#include "processing/software_controls.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <opencv2/xphoto/white_balance.hpp>

namespace {

template <typename T>
struct Sample_Traits;
template <>
struct Sample_Traits<uint8_t> {
    static constexpr int kMatType = CV_8UC3;
};
template <>
struct Sample_Traits<uint16_t> {
    static constexpr int kMatType = CV_16UC3;
};

// Sum of n samples, in blocks short enough for 32-bit partial sums (which
// the compiler turns into vector code).
template <typename T>
unsigned long long Sum_Of(const T* data, std::size_t n) {
    constexpr std::size_t kBlock = sizeof(T) == 1 ? (std::size_t{1} << 24) : (std::size_t{1} << 16);
    unsigned long long sum = 0;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t end = std::min(n, start + kBlock);
        uint32_t part = 0;
        for (std::size_t i = start; i < end; ++i) part += data[i];
        sum += part;
    }
    return sum;
}

// Scales every sample so that the balanced frame's mean comes back to the
// unbalanced frame's mean. The gray-world balancer only ever lowers
// channels, so the factor is 1 or more; within one percent of 1 the frame
// is left as it is. Each sample value maps through one table.
template <typename T>
void Compensate(T* frame, std::size_t n, unsigned long long sum_before, unsigned long long sum_after,
                std::vector<T>& table) {
    const double factor = static_cast<double>(sum_before) / static_cast<double>(sum_after);
    if (std::fabs(factor - 1.0) <= 0.01) return;
    constexpr double kMax = std::numeric_limits<T>::max();
    table.resize(std::size_t{1} << (8 * sizeof(T)));
    for (std::size_t v = 0; v < table.size(); ++v) {
        const double scaled = static_cast<double>(v) * factor + 0.5;
        table[v] = static_cast<T>(scaled >= kMax ? kMax : scaled);
    }
    for (std::size_t i = 0; i < n; ++i) frame[i] = table[frame[i]];
}

}  // namespace

Software_Controls::Software_Controls() = default;

Software_Controls::~Software_Controls() = default;

template <typename T>
void Software_Controls::Store(const T* source, int width, int height) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    if constexpr (sizeof(T) == 1) {
        if (!store_8_ || store_8_samples_ < n) {
            store_8_.reset(new uint8_t[n]);
            store_8_samples_ = n;
            Log_Line("[SOFTWARE_CONTROL] Allocated 8-bit buffer", 37);
        }
        std::memcpy(store_8_.get(), source, n);
    } else {
        if (!store_16_ || store_16_samples_ < n) {
            store_16_.reset(new uint16_t[n]);
            store_16_samples_ = n;
            Log_Line("[SOFTWARE_CONTROL] Allocated 16-bit buffer", 37);
        }
        std::memcpy(store_16_.get(), source, n * sizeof(uint16_t));
    }
}

template <typename T>
const T* Software_Controls::Stored() const {
    if constexpr (sizeof(T) == 1) {
        return store_8_.get();
    } else {
        return store_16_.get();
    }
}

void Software_Controls::Store_Frame_8(const uint8_t* source, int bits, int width, int height) {
    if (source == nullptr || width <= 0 || height <= 0) return;
    if (bits == 8) Store(source, width, height);
    // A 16-bit request through the byte pointer would read past the frame.
}

void Software_Controls::Store_Frame_16(const uint16_t* source, int bits, int width, int height) {
    if (source == nullptr || width <= 0 || height <= 0) return;
    if (bits == 16) Store(source, width, height);
}

template <typename T>
void Software_Controls::Balance(T* frame, int width, int height, int channels, bool brightness_compensation) {
    if (channels != 3) {
        Log_Line("[SOFTWARE_CTRL] Colour mode is not equal to 3", 31);
        return;
    }
    if (frame == nullptr || width <= 0 || height <= 0) return;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    try {
        if (brightness_compensation) Store(frame, width, height);

        // The balancer scales each sample on its own, so it can work on the
        // frame in place: the matrix only wraps the caller's buffer.
        cv::Mat image(height, width, Sample_Traits<T>::kMatType, frame);
        if (!balancer_) {
            balancer_ = cv::xphoto::createGrayworldWB();
            balancer_->setSaturationThreshold(0.99f);
        }
        balancer_->balanceWhite(image, image);
        if (image.data != reinterpret_cast<uchar*>(frame)) std::memcpy(frame, image.data, n * sizeof(T));

        if (brightness_compensation) {
            const unsigned long long before = Sum_Of(Stored<T>(), n);
            const unsigned long long after = Sum_Of(frame, n);
            const unsigned long long mean_before = before / n, mean_after = after / n;
            if (mean_after == 0) {
                Log_Line("[SOFTWARE_CTRL] block error: changed = " + std::to_string(mean_after) +
                             " original = " + std::to_string(mean_before),
                         31);
            } else {
                if constexpr (sizeof(T) == 1) {
                    Compensate(frame, n, before, after, table_8_);
                } else {
                    Compensate(frame, n, before, after, table_16_);
                }
            }
        }
    } catch (const cv::Exception&) {
        Log_Line("[SOFTWARE_CTRL] Error 1 processing Kvx white balance control", 31);
    } catch (...) {
        Log_Line("[SOFTWARE_CTRL] Error 2 processing Kvx white balance control", 31);
    }
}

void Software_Controls::White_Balance_8(uint8_t* frame, int width, int height, int, int channels,
                                        bool brightness_compensation) {
    Balance(frame, width, height, channels, brightness_compensation);
}

void Software_Controls::White_Balance_16(uint16_t* frame, int width, int height, int, int channels,
                                         bool brightness_compensation) {
    Balance(frame, width, height, channels, brightness_compensation);
}
