#pragma once
// The software lookup tables as the main window builds them: gamma rows for
// g = 0.1 .. 7.1, contrast and brightness rows for the levels -256 .. 255.
// The vectors are exactly as long as the tables, so a read past one shows
// under AddressSanitizer.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/lookup_tables.h"

namespace kvx_test {

struct Lookup_Table_Store {
    std::vector<int32_t> gamma;
    std::vector<int32_t> contrast;
    std::vector<int32_t> brightness;
    Software_Lookup_Tables tables;

    Lookup_Table_Store() {
        using T = Software_Lookup_Tables;
        gamma.assign(static_cast<size_t>(T::Gamma_Rows) * T::Gamma_Stride, 0);
        double g = 0.1;
        for (int row = 0; row < T::Gamma_Rows; ++row, g += 0.1)
            for (int j = 0; j < 256; ++j)
                gamma[static_cast<size_t>(row) * T::Gamma_Stride + j] =
                    static_cast<int32_t>(255.0 * std::pow(j / 255.0, 1.0 / g));
        contrast.assign(static_cast<size_t>(T::Contrast_Rows) * T::Contrast_Stride, 0);
        brightness.assign(static_cast<size_t>(T::Contrast_Rows) * T::Contrast_Stride, 0);
        for (int row = 0; row < T::Contrast_Rows; ++row) {
            const int level = row - 256;
            const double f = (level + 255) * 259.0 / ((259.0 - level) * 255.0);
            for (int j = 0; j < 256; ++j) {
                const int c = static_cast<int>((j - 128) * f + 128);
                contrast[static_cast<size_t>(row) * T::Contrast_Stride + j] = std::clamp(c, 0, 255);
                brightness[static_cast<size_t>(row) * T::Contrast_Stride + j] =
                    std::clamp(level + j, 0, 255);
            }
        }
        tables.gamma = gamma.data();
        tables.contrast = contrast.data();
        tables.brightness = brightness.data();
    }

    // What the controls make of one byte, looked up the long way.
    uint8_t Expected(int v, float gain, int gamma_row, int contrast_row, int brightness_row) const {
        const float scaled = static_cast<float>(v) * gain;
        int x = scaled > 255.0f ? 255 : scaled > 0.0f ? static_cast<int>(scaled) : 0;
        x = gamma[static_cast<size_t>(gamma_row) * 256 + x] & 0xFF;
        x = contrast[static_cast<size_t>(contrast_row) * 512 + x] & 0xFF;
        x = brightness[static_cast<size_t>(brightness_row) * 512 + x] & 0xFF;
        return static_cast<uint8_t>(x);
    }
};

}  // namespace kvx_test
