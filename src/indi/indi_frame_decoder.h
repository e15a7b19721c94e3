#pragma once
// Turns the image an INDI camera sent (a FITS file held in memory) into the
// capture engine's frame. The image comes from a server that may be remote
// and is not authenticated, so its header decides nothing by itself: the
// frame read says which size and pixel format the stream runs, and an image
// of another size, depth or plane count, or one whose data is shorter than
// its header says, is refused with the reason before a byte is written.

#include <cstddef>
#include <cstdint>
#include <string>

#include "indi/indi_frame_request.h"
#include "output/fits_processor.h"

namespace Korvinex_INDI {

class Frame_Decoder {
public:
    Frame_Decoder();

    // Decodes the image into the buffer of the request: one byte a sample for
    // codes 0 and 1, three bytes a pixel (red, green, blue) for code 4. A
    // null buffer is made (new[]) for exactly the request's frame, and the
    // caller owns it from then on; a buffer that is passed in must be one
    // made here for the same request. Answers an empty text when the frame
    // was written, else why the image was refused.
    std::string Decode_8(const uint8_t* image, std::size_t length, const Frame_Request& request,
                         uint8_t*& buffer, int& count);
    // The same with 16-bit samples for codes 2 and 3.
    std::string Decode_16(const uint8_t* image, std::size_t length, const Frame_Request& request,
                          uint16_t*& buffer, int& count);
    // The size the header of the last image gave (0 by 0 when it could not
    // be read), whether or not the image was taken.
    int Last_Width() const { return last_width_; }
    int Last_Height() const { return last_height_; }

private:
    // Checks the image's header against the request; the bytes the frame
    // takes, or 0 with the reason in refusal.
    std::size_t Check(const uint8_t* image, std::size_t length, const Frame_Request& request,
                      std::string& refusal);
    template <typename Sample>
    std::string Decode(const uint8_t* image, std::size_t length, const Frame_Request& request, Sample*& buffer,
                       int& count);

    Korvinex::FITS_Processor reader_;
    int last_width_ = 0;
    int last_height_ = 0;
};

}  // namespace Korvinex_INDI
