// The INDI camera's image decoder, plain and tile-compressed FITS as a server
// sends them. The first byte chooses the pixel-format code (byte % 5), the
// rest is the image, or a recipe of one that CFITSIO writes (fits_recipe.h;
// there a first byte from 128 on chooses the code that fits the image). The frame
// asked for is the size the image claims (so that the decoding itself is
// reached), or 8 x 6 when it claims none. An image is either written as a
// frame of exactly the asked size, or refused with a reason, the frame left
// as it was; a picture CFITSIO made is written as the samples that were
// encoded when its depth and planes fit the code and its samples the
// frame's range, and refused otherwise.
#include <cstring>
#include <memory>
#include <vector>

#include "fits_recipe.h"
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

// expected: the frame the image must give, or null when it must be refused
// (or when nothing is known of it: known false).
template <typename Sample>
void Decode(Frame_Decoder& decoder, const uint8_t* image, std::size_t length, const Frame_Request& request,
            std::size_t bytes, bool known, const kvx_fuzz::Expected_Image* expected, const char* what) {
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
    if (known) {
        if (expected != nullptr && !refusal.empty()) std::fprintf(stderr, "%s: %s\n", what, refusal.c_str());
        FUZZ_CHECK(refusal.empty() == (expected != nullptr),
                   expected != nullptr ? "an image that fits the frame is refused"
                                       : "an image that does not fit the frame, or its range, is decoded");
        if (expected != nullptr && std::memcmp(room.data(), expected->samples.data(), bytes) != 0) {
            kvx_fuzz::Report_Difference(what, *expected, reinterpret_cast<const uint8_t*>(room.data()));
            FUZZ_CHECK(false, "the frame's samples are not those encoded");
        }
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

void Decode_Any(Frame_Decoder& decoder, const uint8_t* image, std::size_t length, const Frame_Request& request,
                bool known, const kvx_fuzz::Expected_Image* expected, const char* what) {
    const int code = request.pixel_format;
    const std::size_t bytes =
        std::size_t(request.width) * std::size_t(request.height) * std::size_t(Frame_Bytes_Per_Pixel(code));
    if (code == Pixel_Raw_16 || code == Pixel_Mono_16)
        Decode<uint16_t>(decoder, image, length, request, bytes, known, expected, what);
    else
        Decode<uint8_t>(decoder, image, length, request, bytes, known, expected, what);
}

// The code a camera of the image's kind streams: RGB for three planes of
// bytes, the raw or mono code of the depth otherwise (raw when odd).
int Fitting_Code(const kvx_fuzz::Fits_Recipe& r, uint8_t choice) {
    if (r.planes == 3) return Pixel_Rgb_24;
    if (r.Depth() == 8) return (choice & 1) ? Pixel_Raw_8 : Pixel_Mono_8;
    return (choice & 1) ? Pixel_Raw_16 : Pixel_Mono_16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Frame_Decoder decoder;
    const uint8_t* image = data + 1;
    const std::size_t length = size - 1;

    kvx_fuzz::Fits_Recipe recipe;
    if (kvx_fuzz::Read_Recipe(image, length, recipe)) {
        const int code = data[0] < 128 ? data[0] % 5 : Fitting_Code(recipe, data[0]);
        const kvx_fuzz::Made_Images made = kvx_fuzz::Make_Images(recipe);
        const bool eight = code == Pixel_Raw_8 || code == Pixel_Mono_8 || code == Pixel_Rgb_24;
        const bool fits = (code == Pixel_Rgb_24) == (recipe.planes == 3) && recipe.Depth() == (eight ? 8 : 16);
        const kvx_fuzz::Expected_Image* expected = fits && !made.expected.refused ? &made.expected : nullptr;
        const Frame_Request request{recipe.width, recipe.height, code};
        for (const kvx_fuzz::Made_Image& made_image : made.images) {
            const kvx_fuzz::Exact_Bytes exact(made_image.bytes);
            Decode_Any(decoder, exact.data.get(), exact.size, request, true, expected, made_image.what);
        }
        return 0;
    }

    static Korvinex::FITS_Processor probe(true);
    const int code = data[0] % 5;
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
    Decode_Any(decoder, image, length, Frame_Request{width, height, code}, false, nullptr, "the input");
    return 0;
}
