#pragma once
// Korvinex::BMP_Processor: every saved 8-bit frame as an uncompressed 24-bit
// Windows bitmap, rows top first (negative height). Grey frames are written
// as three equal bytes per pixel; colour samples are stored in the order in
// which they arrive (blue first for this format).

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_engine.h"

namespace Korvinex {

class BMP_Processor : public Output_Engine {
public:
    BMP_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, uint16_t planes,
                  std::string* error_text);
    ~BMP_Processor() override;

    bool Write_Frame_8(const uint8_t* frame) override;

    static constexpr uint32_t Header_Size = 54;
    // Bytes of one file row: width × 3, padded to a multiple of 4.
    static uint32_t Row_Bytes(uint16_t width) { return (uint32_t(width) * 3 + 3) & ~3u; }

private:
    bool mono_ = false;
    // The whole file of the next frame, headers included: one write per file.
    std::vector<uint8_t> image_;
};

}  // namespace Korvinex
