#pragma once
// Korvinex::PNG_Processor: every saved frame as a PNG file through libpng
// (grey or RGB, 8 or 16 bits, stored without compression); in its histogram
// form one RGB picture of the histogram, replacing an older picture of the
// same name.

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_engine.h"

namespace Korvinex {

class PNG_Processor : public Output_Engine {
public:
    // Frame writer.
    PNG_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, uint16_t bits_per_sample,
                  uint16_t planes, std::string* error_text);
    // Histogram picture: 8 bits, RGB, named with the index of the file
    // written last, the suffix "__histogram" and the extension ".png" (the
    // settings' extension is not used).
    PNG_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, std::string* error_text);
    ~PNG_Processor() override;

    bool Write_Frame_8(const uint8_t* frame) override;
    bool Write_Frame_16(const uint16_t* frame) override;

private:
    void Allocate_Rows();
    bool Write_File();

    int colour_type_ = 0;
    uint16_t bytes_per_sample_ = 1;
    bool overwrite_ = false;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t*> rows_;
    std::vector<uint8_t> encoded_;
};

}  // namespace Korvinex
