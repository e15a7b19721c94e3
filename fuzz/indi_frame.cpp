// The INDI camera's image decoder, plain and tile-compressed FITS as a server
// sends them. The first byte chooses the pixel-format code, the rest is the
// image. The frame asked for is the size the image claims (so that the
// decoding itself is reached), or 8 x 6 when it claims none. An image is
// either written as a frame of exactly the asked size, or refused with a
// reason, the frame left as it was.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "indi/indi_frame_decoder.h"

using namespace Korvinex_INDI;

namespace {

// The decoder's entry for the sample size: into frame, or into one it makes
// when frame is null.
template <typename Sample>
std::string Decode_Into(Frame_Decoder& decoder, const uint8_t* image, std::size_t length,
                        const Frame_Request& request, Sample*& frame, int& count) {
    if constexpr (sizeof(Sample) == 1)
        return decoder.Decode_8(image, length, request, frame, count);
    else
        return decoder.Decode_16(image, length, request, frame, count);
}

template <typename Sample>
void Decode(Frame_Decoder& decoder, const uint8_t* image, std::size_t length, const Frame_Request& request,
            std::size_t bytes) {
    const std::size_t samples = bytes / sizeof(Sample);
    // Into a frame of the asked size, which a refused image must not touch.
    std::vector<Sample> room(samples + 1, Sample(0xA5A5));
    Sample* frame = room.data();
    int count = -1;
    const std::string refusal = Decode_Into(decoder, image, length, request, frame, count);
    FUZZ_CHECK(frame == room.data(), "the frame given was replaced");
    FUZZ_CHECK(room[samples] == Sample(0xA5A5), "a byte past the frame was written");
    if (refusal.empty()) {
        FUZZ_CHECK(count == int(bytes), "a frame of another size than asked for");
    } else {
        FUZZ_CHECK(count == -1, "a refused image gave a count");
        for (Sample s : room) FUZZ_CHECK(s == Sample(0xA5A5), "a refused image wrote into the frame");
    }
    // Into a frame the decoder makes: the same answer.
    Sample* made = nullptr;
    int made_count = -1;
    const std::string again = Decode_Into(decoder, image, length, request, made, made_count);
    std::unique_ptr<Sample[]> owned(made);
    FUZZ_CHECK(again == refusal, "the same image decoded twice gave two answers");
    FUZZ_CHECK(again.empty() == (made != nullptr), "a frame made for a refused image, or none for a read one");
    if (again.empty()) FUZZ_CHECK(std::memcmp(made, room.data(), bytes) == 0, "the same image gave two frames");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Frame_Decoder decoder;
    static Korvinex::FITS_Processor probe(true);
    const int code = data[0] % 5;
    const uint8_t* image = data + 1;
    const std::size_t length = size - 1;
    int width = 8, height = 6, planes = 0, depth = 0;
    try {
        probe.Read_Memory(image, length, nullptr, 0, width, height, planes, depth, false);
    } catch (const std::exception&) {
        width = 8;
        height = 6;
    }
    if (width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) > (std::size_t(1) << 22)) {
        width = 8;
        height = 6;
    }
    const Frame_Request request{width, height, code};
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * std::size_t(Frame_Bytes_Per_Pixel(code));
    if (code == Pixel_Raw_16 || code == Pixel_Mono_16)
        Decode<uint16_t>(decoder, image, length, request, bytes);
    else
        Decode<uint8_t>(decoder, image, length, request, bytes);
    return 0;
}
