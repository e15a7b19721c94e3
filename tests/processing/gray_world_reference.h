#pragma once
// The software white balance as it was computed on one thread before the
// work was shared out: OpenCV's gray-world balancer over the whole frame
// (saturation threshold 0.99), then the brightness compensation against the
// unbalanced frame's mean. Kept to compare the shared-out form with.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/xphoto/white_balance.hpp>

namespace kvx_test {

template <typename T>
void Reference_White_Balance(T* frame, int width, int height, bool compensate) {
    const std::size_t n = static_cast<std::size_t>(width) * height * 3;
    const std::vector<T> unbalanced(compensate ? frame : frame + n, frame + n);
    cv::Mat image(height, width, sizeof(T) == 1 ? CV_8UC3 : CV_16UC3, frame);
    cv::Ptr<cv::xphoto::GrayworldWB> balancer = cv::xphoto::createGrayworldWB();
    balancer->setSaturationThreshold(0.99f);
    balancer->balanceWhite(image, image);
    if (!compensate) return;

    unsigned long long before = 0, after = 0;
    for (std::size_t i = 0; i < n; ++i) {
        before += unbalanced[i];
        after += frame[i];
    }
    if (after / n == 0) return;
    const double factor = static_cast<double>(before) / static_cast<double>(after);
    if (std::fabs(factor - 1.0) <= 0.01) return;
    constexpr double kMax = std::numeric_limits<T>::max();
    for (std::size_t i = 0; i < n; ++i) {
        const double scaled = static_cast<double>(frame[i]) * factor + 0.5;
        frame[i] = static_cast<T>(scaled >= kMax ? kMax : scaled);
    }
}

}  // namespace kvx_test
