#pragma once
// The photographs the digital camera tests hand the fake cameras: DNG camera
// raw files written with libtiff and JPEG files written with TurboJPEG, each
// made of known colours.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <tiffio.h>
#include <turbojpeg.h>

namespace kvx_test {

// The colours of a made photograph, as camera raw levels (of 4095) or
// JPEG samples.
struct Test_Colours {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// A DNG file of a colour-filter sensor: order names the filters of the two
// first rows ("RGGB", "BGGR", "GBRG", "GRBG"); every site holds the level of
// its colour. The camera's colour matrix is the one of linear sRGB and its
// white balance neutral, so the processed levels keep their proportions.
inline std::string Make_Dng(const std::string& path, const std::string& order, int width, int height,
                            Test_Colours colours) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return {};
    auto level = [&](char letter) {
        return letter == 'R' ? colours.red : letter == 'G' ? colours.green : colours.blue;
    };
    uint8_t pattern[4];
    for (int i = 0; i < 4; ++i) pattern[i] = order[static_cast<size_t>(i)] == 'R' ? 0 : order[static_cast<size_t>(i)] == 'G' ? 1 : 2;
    uint16_t dimensions[2] = {2, 2};
    uint8_t version[4] = {1, 4, 0, 0};
    float matrix[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                       0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
    float neutral[3] = {1.0f, 1.0f, 1.0f};
    uint32_t white = 4095;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_MAKE, "Korvinex");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Sensor");
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dimensions);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Korvinex Test Sensor");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) row[static_cast<size_t>(c)] = level(order[static_cast<size_t>((r % 2) * 2 + c % 2)]);
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(r), 0);
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A JPEG of the size in one colour (no chroma subsampling, best quality).
inline std::string Make_Jpeg(int width, int height, Test_Colours colours) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = static_cast<uint8_t>(colours.red);
        rgb[i + 1] = static_cast<uint8_t>(colours.green);
        rgb[i + 2] = static_cast<uint8_t>(colours.blue);
    }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::string jpeg;
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 100, 0) == 0)
        jpeg.assign(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

}  // namespace kvx_test
