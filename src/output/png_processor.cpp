/*
 * Saves frames as PNG by building the complete file in memory and then handing it to the disk in
 * one write. A constructor fixes the sample layout and sizes the buffers; each frame is then
 * copied into pixels_, given its file name, and encoded and stored by Write_File. The pixel, row
 * and output buffers are shared by all frames of a writer, so one object handles one frame at a
 * time. Failures come back as false, with the reason left through Set_Error.
 */
#include "output/png_processor.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>
#include <unistd.h>

#include "core/log.h"
#include "output/output_file.h"

namespace Korvinex {

namespace {

// What the libpng callbacks share with the encoder. Plain data only: the
// error callback leaves through longjmp.
struct Png_Job {
    std::vector<uint8_t>* out;
    // Carries a failed allocation out of the catch block in Png_Write, so that the jump happens
    // after the handler has ended.
    bool out_of_memory;
    char message[256];
};

// libpng requires that this callback does not return, so it jumps back to the setjmp in
// Encode_Png. The text is copied first, cut to 255 characters if longer, because Write_File reads
// it after the jump.
void Png_Error(png_structp png, png_const_charp text) {
    auto* job = static_cast<Png_Job*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", text ? text : "unknown libpng error");
    png_longjmp(png, 1);
}

void Png_Warning(png_structp, png_const_charp text) {
    Log_Line(std::string("[PNG] libpng warning: ") + (text ? text : ""), 35);
}

void Png_Write(png_structp png, png_bytep data, png_size_t size) {
    auto* job = static_cast<Png_Job*>(png_get_io_ptr(png));
    try {
        job->out->insert(job->out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        job->out_of_memory = true;
    }
    // png_error leaves through longjmp, which must not jump out of a live exception handler; hence
    // the flag and the call down here.
    if (job->out_of_memory) png_error(png, "not enough memory for the PNG data");
}

// Memory output has nothing to flush, but with a null flush function libpng would use its default,
// which treats the io pointer as a FILE.
void Png_Flush(png_structp) {}

// Encodes the rows into job->out. False with job->message on any libpng error.
bool Encode_Png(png_bytepp rows, uint32_t width, uint32_t height, int depth, int colour_type, Png_Job* job) {
    // The job is registered here for the error callback and again in png_set_write_fn for the
    // write callback, so both reach the same struct.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, Png_Error, Png_Warning);
    if (!png) {
        std::snprintf(job->message, sizeof job->message, "png_create_write_struct allocation failed");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(job->message, sizeof job->message, "png_create_info_struct allocation failed");
        return false;
    }
    // Errors raised by the calls below land here a second time with the value 1. The pointers png
    // and info are not changed after this point, so they are still valid for the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job, Png_Write, Png_Flush);
    // Level 0 makes zlib emit stored blocks, the case the reserve in Allocate_Rows is sized for.
    png_set_compression_level(png, 0);
    png_set_IHDR(png, info, width, height, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    // The rows already hold 16-bit samples most significant byte first.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Plane counts other than 3 become 1, and depths other than 16 become 8: a request for 12 bits
// gives an 8-bit writer.
PNG_Processor::PNG_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, uint16_t bits_per_sample,
                             uint16_t planes, std::string* error_text)
    : Output_Engine(settings, error_text, width, height, planes == 3 ? 3 : 1, bits_per_sample == 16 ? 16 : 8) {
    Log_Line("[PNG] Engine constructing PNG object", 33);
    colour_type_ = planes_ == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    bytes_per_sample_ = bits_per_sample_ == 16 ? 2 : 1;
    // Must follow bytes_per_sample_: 1920 x 1080 with 3 planes of 16 bits gives rows of 11520
    // bytes, 12441600 in all.
    Allocate_Rows();
    extensions_ = {".png"};
    Prepare_Path(settings);
    Log_Parameters("[PNG] Parameters: ", width, height, planes_, uint64_t(width) * height * planes_ * bytes_per_sample_,
                   37);
}

PNG_Processor::PNG_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, std::string* error_text)
    : Output_Engine(settings, error_text, width, height, 3, 8) {
    Log_Line("[PNG] Constructing PNG Object, constructor 2", 33);
    colour_type_ = PNG_COLOR_TYPE_RGB;
    bytes_per_sample_ = 1;
    histogram_ = true;
    // The picture is a PNG file whatever the capture's own format.
    fixed_extension_ = ".png";
    Prepare_Path(settings);
    Use_Last_Index();
    Allocate_Rows();
    overwrite_ = true;
}

PNG_Processor::~PNG_Processor() { Log_Line("[PNG] Destroyed PNG Object", 34); }

// rows_ keeps raw pointers into pixels_, so resizing pixels_ anywhere else would leave them
// dangling.
void PNG_Processor::Allocate_Rows() {
    const std::size_t row_bytes = std::size_t(width_) * planes_ * bytes_per_sample_;
    pixels_.assign(row_bytes * height_, 0);
    rows_.resize(height_);
    for (std::size_t r = 0; r < height_; ++r) rows_[r] = pixels_.data() + r * row_bytes;
    // Stored blocks add a few bytes per 64 KiB, each IDAT chunk twelve.
    encoded_.reserve(pixels_.size() + height_ + pixels_.size() / 1024 + 4096);
}

bool PNG_Processor::Write_Frame_8(const uint8_t* frame) {
    if (bytes_per_sample_ != 1) return Output_Engine::Write_Frame_16(nullptr);
    // The frame must hold at least width x height x planes bytes, as the length comes from the
    // buffer and not from the caller.
    if (!pixels_.empty()) std::memcpy(pixels_.data(), frame, pixels_.size());
    Next_File_Name(false);
    return Write_File();
}

bool PNG_Processor::Write_Frame_16(const uint16_t* frame) {
    if (bytes_per_sample_ != 2) return Output_Engine::Write_Frame_16(frame);
    // PNG stores samples most significant byte first.
    const std::size_t samples = pixels_.size() / 2;
    uint8_t* out = pixels_.data();
    for (std::size_t i = 0; i < samples; ++i) {
        // Shifting gives the same bytes on any host: 0x1234 is stored as 0x12, then 0x34.
        out[2 * i] = uint8_t(frame[i] >> 8);
        out[2 * i + 1] = uint8_t(frame[i]);
    }
    Next_File_Name(false);
    return Write_File();
}

bool PNG_Processor::Write_File() {
    Output_File file;
    if (!file.Create(Path(), "[PNG] ", overwrite_)) {
        Set_Error(System_Error_Text(errno) + " writing PNG file");
        return false;
    }
    // Clearing keeps the capacity, so later frames normally need no new allocation.
    encoded_.clear();
    Png_Job job{&encoded_, false, {0}};
    if (!Encode_Png(rows_.data(), width_, height_, bits_per_sample_, colour_type_, &job)) {
        // The file was created before encoding began, so a failure from here on has to remove it.
        file.Discard();
        Set_Error(std::string("PNG encoding error: ") + job.message);
        return false;
    }
    if (!file.Write(encoded_.data(), encoded_.size())) {
        file.Discard();
        Set_Error(System_Error_Text(errno) + " writing PNG file");
        return false;
    }
    if (!file.Close()) {
        // Saved first, since unlink may overwrite errno.
        const int error = errno;
        ::unlink(Path().c_str());
        Set_Error(System_Error_Text(error) + " closing PNG file");
        return false;
    }
    return true;
}

}  // namespace Korvinex
