#pragma once
// Korvinex::TIFF_Processor: every saved frame as an uncompressed TIFF file
// through libtiff; a given image saved to a given path; uncompressed TIFF
// images read back (calibration masters, solver images).

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_engine.h"

struct Capture_State;

namespace Korvinex {

class TIFF_Processor : public Output_Engine {
public:
    // Frame writer. While the main window takes an image for the plate
    // solver in a folder it prepared, an existing file is replaced.
    TIFF_Processor(Capture_Settings* settings, const Capture_State* state, uint16_t width, uint16_t height,
                   uint16_t bits_per_sample, uint16_t planes, std::string* error_text);
    // Histogram picture: 8 bits, RGB, named with the index of the file
    // written last and the suffix "__histogram".
    TIFF_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, std::string* error_text);
    // Reader and saver.
    TIFF_Processor();
    ~TIFF_Processor() override;

    bool Write_Frame_8(const uint8_t* frame) override;
    bool Write_Frame_16(const uint16_t* frame) override;

    // Write the buffer to path (no naming, no existence test: an existing
    // file is replaced). Throw std::runtime_error on failure.
    void Save_Image_16(const uint16_t* buffer, int width, int height, int planes, int bits, const std::string& path);
    void Save_Image_8(const uint8_t* buffer, int width, int height, int planes, int bits, const std::string& path);

    // Read an uncompressed, interleaved TIFF of 1 or 3 samples per pixel.
    // With read off only the four values are returned. With read on the
    // samples are read at the file's depth (8-bit files as bytes, 16-bit as
    // 16-bit samples) into the vector, which is sized to fit. Throw
    // std::runtime_error on failure.
    void Read_8(std::vector<uint8_t>& buffer, int& width, int& height, int& planes, int& depth,
                const std::string& path, bool read);
    void Read_16(std::vector<uint16_t>& buffer, int& width, int& height, int& planes, int& depth,
                 const std::string& path, bool read);

private:
    template <typename Sample>
    bool Write_Frame(const Sample* frame);
    template <typename Room>
    void Read_Image(const std::string& path, bool read, int& width, int& height, int& planes, int& depth, Room&& room);

    int64_t frame_samples_ = 0;
    bool overwrite_ = false;
};

}  // namespace Korvinex
