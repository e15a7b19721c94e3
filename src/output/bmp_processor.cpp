/*
 * Turns 8-bit frames into bitmap files through one buffer that holds a whole file. The constructor
 * sizes that buffer and fills in the 54-byte header once, since width, height and depth stay the
 * same for the object's life. Write_Frame_8 then overwrites only the pixel bytes, takes the next
 * file name and writes the buffer out in one go. A failure leaves its text through Set_Error and
 * returns false.
 */
#include "output/bmp_processor.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/log.h"
#include "output/byte_order.h"
#include "output/output_file.h"

namespace Korvinex {

BMP_Processor::BMP_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, uint16_t planes,
                             std::string* error_text)
    : Output_Engine(settings, error_text, width, height, 3, 8) {
    Log_Line("[BMP] Constructing BMP Object", 33);
    extensions_ = {".bmp"};
    mono_ = planes == 1;
    const uint32_t row = Row_Bytes(width);
    // Width 5 and height 4 give rows of 16 bytes (15 plus one of padding), 64 image bytes and a
    // file of 118.
    const uint32_t image_bytes = row * height;
    image_.assign(Header_Size + std::size_t(image_bytes), 0);

    uint8_t* h = image_.data();
    h[0] = 'B';
    h[1] = 'M';
    Put_LE32(h + 2, Header_Size + image_bytes);
    Put_LE32(h + 6, 0);
    Put_LE32(h + 10, Header_Size);
    Put_LE32(h + 14, 40);
    Put_LE32(h + 18, width);
    // Stored as two's complement: a height of 480 becomes 0xFFFFFE20, which readers take as -480.
    Put_LE32(h + 22, uint32_t(-int32_t(height)));
    Put_LE16(h + 26, 1);
    Put_LE16(h + 28, 24);
    Put_LE32(h + 30, 0);
    Put_LE32(h + 34, image_bytes);

    Prepare_Path(settings);
    Log_Parameters("[BMP] Parameters: ", width, height, 3, uint64_t(width) * height * 3, 37);
}

BMP_Processor::~BMP_Processor() { Log_Line("[BMP] Destroyed BMP Object", 34); }

bool BMP_Processor::Write_Frame_8(const uint8_t* frame) {
    // Rows into the file image; the padding bytes stay zero.
    const uint32_t row = Row_Bytes(width_);
    uint8_t* out = image_.data() + Header_Size;
    for (uint32_t y = 0; y < height_; ++y, out += row) {
        if (mono_) {
            const uint8_t* in = frame + std::size_t(y) * width_;
            for (uint32_t x = 0; x < width_; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        } else {
            std::memcpy(out, frame + std::size_t(y) * width_ * 3, std::size_t(width_) * 3);
        }
    }

    Next_File_Name(false);
    Output_File file;
    if (!file.Create(Path(), "[BMP] ")) {
        Set_Error("Unable to create the Windows Bitmap file: " + System_Error_Text(errno));
        return false;
    }
    if (!file.Write(image_.data(), image_.size())) {
        file.Discard();
        Set_Error("Windows Bitmap write error: " + System_Error_Text(errno));
        return false;
    }
    if (!file.Close()) {
        // unlink may change errno, so the reason for the failed close is kept first.
        const int error = errno;
        ::unlink(Path().c_str());
        Set_Error("Windows Bitmap close error: " + System_Error_Text(error));
        return false;
    }
    return true;
}

}  // namespace Korvinex
