// The digital camera processor's decoders: a camera raw file into its Bayer
// mosaic (one 16-bit sample a pixel, each the sensor's own filter colour)
// with LibRaw, and a JPEG photograph or preview image into three 8-bit
// samples a pixel with TurboJPEG. Both write into the engine's buffer, which
// is made anew only when the image size changes.

#include <cstring>
#include <string>

#include <libraw/libraw.h>
#include <turbojpeg.h>

#include "cameras/system/dslr_processor.h"
#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Decode_Raw throws this through Raise_Error_Text with full false, so it reaches the caller as it
// stands, without the battery hint or the power cycle advice.
const char* const Raw_Mismatch_Text =
    "JPEG / RAW Mismatch.\n\nMake sure that the DSLR is configured to use RAW. This value can be "
    "changed from the 'Camera Setup' control group.\n\nThis message could also indiate an "
    "unsupported raw format.";
const char* const Jpeg_Mismatch_Text =
    "JPEG / RAW Mismatch.\n\nMake sure that the camera is configured for JPEG. This value can be "
    "changed from the 'Camera Setup' control group";

// The decoder's per-file buffers are released on every way out; the decoder
// itself stays for the next file.
struct Recycle_On_Exit {
    // A null pointer disarms the destructor. Decode_Raw needs that when it destroys the decoder
    // itself, because the guard would otherwise call recycle on a deleted object.
    LibRaw* decoder;
    ~Recycle_On_Exit() {
        if (decoder != nullptr) decoder->recycle();
    }
};

// LibRaw's filter colours: 0 red, 1 green, 2 blue, 3 the second green.
char Colour_Letter(int colour) {
    // The default takes in both greens, 1 and 3, so Raw_Bayer_Pattern can compare plain
    // four-letter patterns.
    switch (colour) {
        case 0: return 'R';
        case 2: return 'B';
        default: return 'G';
    }
}

}  // namespace

// The old buffer is reused only if the engine still holds the very pointer delivered last time and
// the count matches; a pointer swapped by the engine fails the test. The count is in elements, not
// bytes, and says nothing of the shape: 6000 x 4000 and 4000 x 6000 share a buffer. A fresh buffer
// starts zeroed and belongs to the engine.
template <typename T>
T* dslr_Processor::Frame_Buffer(T** destination, std::size_t count, Delivered& delivered) {
    if (*destination != nullptr && *destination == delivered.at && delivered.count == count)
        return *destination;
    // The engine frees the buffer it held once no reader can pick it.
    T* fresh = new T[count]();
    *destination = fresh;
    delivered.at = fresh;
    delivered.count = count;
    return fresh;
}

// Returns only for an acceptable size and throws otherwise. Both decoders call it before they
// narrow the sides to 16 bits and before they allocate. The product is taken in 64 bits, since
// 70000 x 70000 is 4,900,000,000 and would wrap in 32.
void dslr_Processor::Check_Image_Size(int width, int height, const char* what) {
    if (width > 0 && height > 0 && width <= Dslr_Max_Side && height <= Dslr_Max_Side &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= Dslr_Max_Pixels)
        return;
    Raise_Error(std::string("The camera's ") + what + " has a size of " + std::to_string(width) + " x " +
                std::to_string(height) + ", which cannot be taken as a frame.");
}

bool dslr_Processor::Check_Frame_Size() {
    // Width sits in the upper 16 bits and height in the lower, so one atomic value holds both:
    // 6000 x 4000 gives 393,220,000, and the same sides swapped give another value. Set_Frame_Size
    // has to run first.
    const uint32_t size = (static_cast<uint32_t>(frame_width_) << 16) | frame_height_;
    if (size == last_size_.load()) {
        // Only frame_resized_ follows the latest frame. resize_pending_ is left standing here, and
        // Expose_Frame_16 and Expose_Frame_8 return 1 for as long as it is set.
        frame_resized_.store(false);
        return false;
    }
    last_size_.store(size);
    resize_pending_.store(true);
    resize_seen_.store(true);
    frame_resized_.store(true);
    Log_Line("[DSLR] Triggered frame resize event because width or height of the dslr data has changed", 37);
    return true;
}

// ---- Camera raw files.

void dslr_Processor::Decode_Raw(uint16_t** buffer, const uint8_t* data, std::size_t size) {
    if (!raw_decoder_) raw_decoder_ = std::make_unique<LibRaw>(0);
    LibRaw& decoder = *raw_decoder_;
    Recycle_On_Exit recycle{&decoder};
    // LibRaw reads the buffer and never writes it.
    int result = decoder.open_buffer(const_cast<uint8_t*>(data), size);
    // An unsupported file also costs the decoder: it is dropped here and the next call makes a new
    // one. Raise_Error_Text throws, so nothing below runs.
    if (result == LIBRAW_FILE_UNSUPPORTED) {
        recycle.decoder = nullptr;
        raw_decoder_.reset();
        Raise_Error_Text(Raw_Mismatch_Text, false);
    }
    if (result != LIBRAW_SUCCESS)
        Raise_Error_Code(libraw_strerror(result), "An error occurred while opening the raw buffer.", true);
    result = decoder.unpack();
    if (result != LIBRAW_SUCCESS)
        Raise_Error_Code(libraw_strerror(result), "An error occurred while unpacking the raw buffer.", true);

    // These sizes are read before processing and fix the frame; Decode_Raw_Mosaic refuses the
    // image if processing changes them.
    const int width = decoder.imgdata.sizes.iwidth;
    const int height = decoder.imgdata.sizes.iheight;
    Check_Image_Size(width, height, "raw image");
    Set_Frame_Size(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1);
    Check_Frame_Size();
    Decode_Raw_Mosaic(buffer, width, height);
    Set_Buffer_Size(2);

    // Both pointers must be set for either to be written. With endpoint_trim the two limits start
    // at opposite ends, so the first sample replaces both: 300, 1200, 800 gives 1200 and 300.
    // Without it the full 16-bit range is reported and no sample is read.
    if (brightest_ != nullptr && dimmest_ != nullptr) {
        if (state_ != nullptr && state_->endpoint_trim.load()) {
            uint16_t high = 0;
            uint16_t low = 65535;
            const uint16_t* samples = *buffer;
            const std::size_t count = std::size_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height);
            for (std::size_t i = 0; i < count; ++i) {
                if (samples[i] > high) high = samples[i];
                if (samples[i] < low) low = samples[i];
            }
            *brightest_ = high;
            *dimmest_ = low;
        } else {
            *brightest_ = 65535;
            *dimmest_ = 0;
        }
    }
}

// Needs a file already opened and unpacked in raw_decoder_. It returns 1 on success and throws on
// every failure.
int dslr_Processor::Decode_Raw_Mosaic(uint16_t** buffer, int width, int height) {
    LibRaw& decoder = *raw_decoder_;
    libraw_output_params_t& out = decoder.imgdata.params;
    out.use_camera_wb = 1;
    out.output_color = 1;
    out.output_bps = 16;
    out.highlight = 0;
    out.user_qual = 0;
    out.no_auto_bright = 0;
    // LibRaw must not fill in the missing colours from neighbouring pixels, because the loop below
    // picks one channel a pixel. The gamma pair of 1.0 and 1.0 asks for a linear curve. The
    // parameters have to be set before the processing calls that read them.
    out.no_interpolation = 1;
    out.gamm[0] = 1.0;
    out.gamm[1] = 1.0;
    int result = decoder.raw2image_ex(0);
    if (result != LIBRAW_SUCCESS)
        Raise_Error_Code(libraw_strerror(result), "An error occurred while processing the raw buffer.", true);
    result = decoder.dcraw_process();
    if (result != LIBRAW_SUCCESS)
        Raise_Error_Code(libraw_strerror(result), "An error occurred while preparing the raw buffer.", true);
    // The processed image must still be the size the frame was given.
    const ushort(*image)[4] = decoder.imgdata.image;
    // The loop indexes the image by the width and height passed in, so a smaller image would be
    // read past its end. The test comes before Frame_Buffer, so a failure here leaves the engine's
    // buffer alone.
    if (image == nullptr || decoder.imgdata.sizes.iwidth != width || decoder.imgdata.sizes.iheight != height)
        Raise_Error("The raw image changed its size while it was processed.");

    const std::size_t pixels = std::size_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height);
    uint16_t* samples = Frame_Buffer(buffer, pixels, delivered_16_);
    const bool mosaic = decoder.imgdata.idata.filters != 0;
    const int colours = decoder.imgdata.idata.colors;
    for (int r = 0; r < height; ++r) {
        const std::size_t row = static_cast<std::size_t>(r) * static_cast<unsigned>(width);
        for (int c = 0; c < width; ++c) {
            const ushort* pixel = image[row + static_cast<unsigned>(c)];
            // The filter colour selects the channel: at a red site (0), a pixel of 1200, 0, 0, 0
            // gives 1200. Without a filter, -1 leads to the other branches, where 900, 1200, 1500
            // becomes 1200. That sum is taken in 32 bits, as three samples can reach 196,605.
            const int colour = mosaic ? decoder.COLOR(r, c) : -1;
            if (colour >= 0 && colour <= 3) {
                samples[row + static_cast<unsigned>(c)] = pixel[colour];
            } else if (colours <= 1) {
                samples[row + static_cast<unsigned>(c)] = pixel[0];
            } else {
                // A sensor without a colour filter: its grey.
                samples[row + static_cast<unsigned>(c)] =
                    static_cast<uint16_t>((uint32_t{pixel[0]} + pixel[1] + pixel[2]) / 3);
            }
        }
    }
    // The pattern is worked out only while it is still -1, and has to be read here, before
    // Decode_Raw's guard recycles the file.
    if (bayer_pattern_ == -1) bayer_pattern_ = Raw_Bayer_Pattern();
    return 1;
}

int dslr_Processor::Raw_Bayer_Pattern() {
    LibRaw& decoder = *raw_decoder_;
    if (decoder.imgdata.idata.filters == 0) {
        Log_Line("[DSLR] The camera reports no colour filter pattern", 37);
        return 0;
    }
    // The colours of the first two rows of the frame as delivered, read at
    // the four corner pixels of the pattern; a second green counts as green.
    std::string letters;
    // Position / 2 is the row and position % 2 the column, so the order is (0,0), (0,1), (1,0),
    // (1,1). Colours 1, 0, 2, 3 spell GRBG and return 3.
    for (const int position : {0, 1, 2, 3}) {
        const int colour = decoder.COLOR(position / 2, position % 2);
        letters += Colour_Letter(colour);
        Log_Line(std::string("[DSLR] Bayer Pattern: ") +
                     (colour == 0 ? "Red" : colour == 2 ? "Blue" : "Green"),
                 37);
    }
    Log_Line("[DSLR] Bayer pattern is: " + letters, 37);
    if (letters == "RGGB") return 0;
    if (letters == "BGGR") return 1;
    if (letters == "GBRG") return 2;
    if (letters == "GRBG") return 3;
    Log_Line("[DSLR] Unknown Bayer pattern, taken as RGGB", 31);
    return 0;
}

// ---- JPEG images.

void dslr_Processor::Decode_Jpeg(uint8_t** buffer, const uint8_t* data, std::size_t size) {
    // The handle is made with the object and destroyed on every way out, thrown errors included. A
    // failed release is passed to Report_Status as a minor error rather than raised from the
    // destructor.
    struct Decompressor {
        dslr_Processor& owner;
        tjhandle handle = tjInitDecompress();
        ~Decompressor() {
            if (handle != nullptr && tjDestroy(handle) != 0)
                owner.Report_Status(0, Dslr_Jpeg_Not_Released, "Deallocating jpeg object");
        }
    } jpeg{*this};
    if (jpeg.handle == nullptr)
        Raise_Error_Code(tjGetErrorStr2(nullptr), "Unable to obtain image size.", true);

    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colour_space = 0;
    if (tjDecompressHeader3(jpeg.handle, data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colour_space) != 0) {
        const std::string text = tjGetErrorStr2(jpeg.handle);
        // Only the start of the text is compared, because libjpeg goes on to name the bytes it
        // found. The text was copied into a string, so it outlives the handle.
        if (text.rfind("Not a JPEG file", 0) == 0) Raise_Error_Text(Jpeg_Mismatch_Text, false);
        Raise_Error_Code(text, "Unable to obtain image size.", true);
    }
    Check_Image_Size(width, height, "JPEG image");
    Set_Frame_Size(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 1);
    Check_Frame_Size();

    // Three bytes a pixel and three spare: 6000 x 4000 asks for 72,000,003.
    const std::size_t count = std::size_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height) * 3 + 3;
    uint8_t* pixels = Frame_Buffer(buffer, count, delivered_8_);
    Set_Buffer_Size(3);
    // The AVI and BMP outputs store blue first.
    const int format = state_ != nullptr ? state_->output_format.load() : 3;
    const int order = format >= 0 && format <= 2 ? TJPF_BGR : TJPF_RGB;
    // A pitch of 0 means rows packed at width * 3 bytes, which is the layout the buffer was sized
    // for. The frame size and the engine's buffer have already been updated if this throws.
    if (tjDecompress2(jpeg.handle, data, static_cast<unsigned long>(size), pixels, width, 0, height, order,
                      TJFLAG_FASTDCT) != 0)
        Raise_Error_Code(tjGetErrorStr2(jpeg.handle),
                         "An error occurred while trying to decompress the JPEG image.", true);
}

}  // namespace Korvinex
