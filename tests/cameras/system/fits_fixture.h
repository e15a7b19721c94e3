#pragma once
// FITS images made by the tests with CFITSIO.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvx_test {

// Writes a FITS image, replacing any earlier file: planes 1 gives a two-axis
// image, otherwise a cube of that many planes (stored plane after plane).
// Sample (x, y) of plane p is the pattern's value; bitpix 8 stores bytes.
inline void Write_Fits(const std::string& path, int width, int height, int planes, int bitpix,
                       uint16_t (*pattern)(int x, int y, int p)) {
    fitsfile* file = nullptr;
    int status = 0;
    const std::string target = "!" + path;
    ASSERT_EQ(fits_create_file(&file, target.c_str(), &status), 0);
    long axes[3] = {width, height, planes};
    ASSERT_EQ(fits_create_img(file, bitpix == 8 ? BYTE_IMG : USHORT_IMG, planes == 1 ? 2 : 3, axes,
                              &status),
              0);
    std::vector<uint16_t> samples;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) samples.push_back(pattern(x, y, p));
    ASSERT_EQ(fits_write_img(file, TUSHORT, 1, static_cast<LONGLONG>(samples.size()), samples.data(),
                             &status),
              0);
    ASSERT_EQ(fits_close_file(file, &status), 0);
}

}  // namespace kvx_test
