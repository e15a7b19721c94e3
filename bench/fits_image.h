#pragma once
// A FITS file as an INDI camera driver sends it: header, big-endian samples
// (16-bit ones offset by BZERO 32768), padded to whole 2880-byte blocks.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvx_bench {

inline std::vector<uint8_t> Fits_Image(int width, int height, int planes, int bits) {
    std::string header;
    const auto card = [&](const char* key, const std::string& value) {
        char text[81];
        std::snprintf(text, sizeof text, "%-8s= %20s", key, value.c_str());
        std::string line(text);
        header += line + std::string(80 - line.size(), ' ');
    };
    card("SIMPLE", "T");
    card("BITPIX", std::to_string(bits));
    card("NAXIS", planes == 3 ? "3" : "2");
    card("NAXIS1", std::to_string(width));
    card("NAXIS2", std::to_string(height));
    if (planes == 3) card("NAXIS3", "3");
    if (bits == 16) card("BZERO", "32768");
    header += "END" + std::string(77, ' ');
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::vector<uint8_t> file(header.begin(), header.end());
    const size_t bytes = size_t(width) * height * planes * (bits / 8);
    for (size_t i = 0; i < bytes; ++i) file.push_back(uint8_t(i * 7 + (i >> 11)));
    file.resize((file.size() + 2879) / 2880 * 2880, 0);
    return file;
}

}  // namespace kvx_bench
