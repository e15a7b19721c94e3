#pragma once
// JPEG frames made with the library itself, for the decoding tests.

#include <cstdint>
#include <turbojpeg.h>
#include <vector>

namespace kvx_test {

// Encodes width x height pixels of three bytes, red first; empty when the
// library refuses.
inline std::vector<uint8_t> Encode_Jpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                        int subsampling = TJSAMP_444, int quality = 100) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, subsampling,
                                   quality, 0);
    std::vector<uint8_t> out;
    if (result == 0) out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

}  // namespace kvx_test
