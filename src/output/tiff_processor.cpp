/*
 * Writes frames and single images as uncompressed, interleaved TIFF through libtiff, and reads
 * such images back for calibration. Both ways of saving create an Output_File, let Write_Tiff fill
 * it through a duplicate descriptor, then close it, and discard it when a step fails. Reading goes
 * through Read_Image, which checks the header first and asks its caller for memory only when
 * samples are wanted. libtiff's error text is collected in a string per open file and joined to
 * the system's error text, so errno is saved before each cleanup call.
 */
#include "output/tiff_processor.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "core/log.h"
#include "output/capture_facts.h"
#include "output/output_file.h"

namespace Korvinex {

namespace {

// libtiff's messages for one file go into this text instead of standard error.
int Keep_Tiff_Message(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    // Only the first message is kept, as later ones tend to be consequences of it. Text beyond 511
    // characters is cut off by vsnprintf.
    auto* text = static_cast<std::string*>(user_data);
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    if (text->empty()) *text = std::string(module ? module : "libtiff") + ": " + message;
    // A nonzero answer tells libtiff the message is dealt with, so its global handler is not
    // called as well.
    return 1;
}

int Drop_Tiff_Warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options_Deleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The handler holds the bare pointer, so the string must outlive the TIFF opened with these
// options. The result is null when libtiff has no memory for it.
std::unique_ptr<TIFFOpenOptions, Options_Deleter> Options_For(std::string* messages) {
    std::unique_ptr<TIFFOpenOptions, Options_Deleter> options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Keep_Tiff_Message, messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Drop_Tiff_Warning, nullptr);
    }
    return options;
}

struct Tiff_Layout {
    uint32_t width, height;
    uint16_t planes, bits;
    uint32_t rows_per_strip_request;  // handed to TIFFDefaultStripSize; 0: one strip of height rows
};

// Writes one image into an open descriptor. False with message (and errno)
// when libtiff or the system refused.
template <typename Sample>
bool Write_Tiff(int fd, const std::string& name, const Sample* samples, const Tiff_Layout& layout,
                std::string& message) {
    const int own = ::dup(fd);  // libtiff closes its own descriptor; ours reports the close
    if (own < 0) return false;
    auto options = Options_For(&message);
    TIFF* tif = TIFFFdOpenExt(own, name.c_str(), "w", options.get());
    if (!tif) {
        // libtiff leaves the descriptor open when opening fails, so the duplicate is closed here.
        // That close may change errno, which the caller turns into text.
        const int error = errno;
        ::close(own);
        errno = error;
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.planes);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (layout.planes == 1) TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    if (layout.planes == 3) TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // The compression tag has to be set before this, because a codec may adjust the strip size.
    // Without compression a nonzero request comes back unchanged: 100 for an image of 480 rows
    // gives five strips, the last of 80 rows.
    const uint32_t rows_per_strip =
        layout.rows_per_strip_request ? TIFFDefaultStripSize(tif, layout.rows_per_strip_request) : layout.height;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip);

    // Counted in samples, not bytes, since it moves a Sample pointer. The widening comes first so
    // that the row offset is computed in std::size_t.
    const std::size_t row = std::size_t(layout.width) * layout.planes;
    for (uint32_t r = 0; r < layout.height; ++r) {
        if (TIFFWriteScanline(tif, const_cast<Sample*>(samples + r * row), r, 0) < 0) {
            // TIFFClose does file work of its own and could replace the error that stopped the
            // row.
            const int error = errno;
            TIFFClose(tif);
            errno = error;
            return false;
        }
    }
    // TIFFClose returns nothing, so the directory is written here, where a failure such as a full
    // disk can still be answered.
    const bool ok = TIFFWriteDirectory(tif) == 1;
    const int error = errno;
    TIFFClose(tif);
    errno = error;
    return ok;
}

// Joins what the system said with what libtiff said, as "system text (libtiff text)". Either one
// may be empty, and then the other stands alone without brackets.
std::string With_Message(const std::string& system_text, const std::string& message) {
    if (message.empty()) return system_text;
    if (system_text.empty()) return message;
    return system_text + " (" + message + ")";
}

// Saves one image to path, replacing any file there; throws "Save error: ..."
// when it cannot.
template <typename Sample>
void Save_Tiff_Image(const Sample* buffer, const Tiff_Layout& layout, const std::string& path) {
    Output_File file;
    if (!file.Create(path, "[TIFF] ", true)) throw std::runtime_error("Save error: " + System_Error_Text(errno));
    std::string message;
    // Close is tried only after a complete write, and its failure counts as a failed save too.
    // errno is read before Discard can change it.
    if (!Write_Tiff(file.Descriptor(), path, buffer, layout, message) || !file.Close()) {
        const int error = errno;
        file.Discard();
        throw std::runtime_error("Save error: " + With_Message(System_Error_Text(error), message));
    }
}

}  // namespace

// The base class gets normalised values: any plane count but 3 becomes 1 and any depth but 16
// becomes 8. Later code must therefore use planes_ and bits_per_sample_, not the arguments.
TIFF_Processor::TIFF_Processor(Capture_Settings* settings, const Capture_State* state, uint16_t width,
                               uint16_t height, uint16_t bits_per_sample, uint16_t planes, std::string* error_text)
    : Output_Engine(settings, error_text, width, height, planes == 3 ? 3 : 1, bits_per_sample == 16 ? 16 : 8) {
    Log_Line("[TIFF] Constructing TIFF Object, constructor 1", 33);
    extensions_ = {".tif", ".tiff"};
    // The cast comes first because the product overflows an int: 65535 * 65535 is already
    // 4294836225.
    frame_samples_ = int64_t(width) * height * planes_;
    Prepare_Path(settings);
    // Decided once here, so all frames of this object follow the same rule. Without a state,
    // existing files are not replaced.
    overwrite_ = state && Solver_Path_Prepared(*state);
    Log_Parameters("[TIFF] Parameters: ", width, height, planes_, uint64_t(frame_samples_), 37);
}

// Fixed at three planes of 8 bits, so frames reach the file through Write_Frame_8. overwrite_
// keeps its default of false.
TIFF_Processor::TIFF_Processor(Capture_Settings* settings, uint16_t width, uint16_t height, std::string* error_text)
    : Output_Engine(settings, error_text, width, height, 3, 8) {
    Log_Line("[TIFF] Constructing TIFF Object, constructor 2", 33);
    extensions_ = {".tif", ".tiff"};
    frame_samples_ = int64_t(width) * height * 3;
    histogram_ = true;
    Prepare_Path(settings);
    Use_Last_Index();
}

// The engine is left without settings or size, since saving and reading take all they need from
// their arguments.
TIFF_Processor::TIFF_Processor() : Output_Engine(nullptr, nullptr, 0, 0, 0, 0) {
    Log_Line("[TIFF] Constructing TIFF Object, constructor 3", 33);
}

TIFF_Processor::~TIFF_Processor() { Log_Line("[TIFF] Destroyed TIFF Object", 34); }

bool TIFF_Processor::Write_Frame_8(const uint8_t* frame) {
    if (bits_per_sample_ != 8) return Output_Engine::Write_Frame_16(nullptr);
    return Write_Frame(frame);
}

// A writer set up for another depth leaves the call to the base class, so Write_Frame gets samples
// whose size agrees with bits_per_sample_.
bool TIFF_Processor::Write_Frame_16(const uint16_t* frame) {
    if (bits_per_sample_ != 16) return Output_Engine::Write_Frame_16(frame);
    return Write_Frame(frame);
}

template <typename Sample>
bool TIFF_Processor::Write_Frame(const Sample* frame) {
    // Each frame gets its own file, so the name has to move on before Create_File uses it.
    Next_File_Name(false);
    Output_File file;
    if (!Create_File(file, "[TIFF] ", overwrite_)) {
        Set_Error(System_Error_Text(errno));
        return false;
    }
    const bool wide = sizeof(Sample) == 2;
    // A 16-bit frame asks for 0 and becomes one strip of the full height; an 8-bit frame hands its
    // samples per row to TIFFDefaultStripSize.
    const Tiff_Layout layout{width_, height_, planes_, bits_per_sample_, wide ? 0u : uint32_t(width_) * planes_};
    std::string message;
    if (!Write_Tiff(file.Descriptor(), Path(), frame, layout, message)) {
        const int error = errno;
        file.Discard();
        Set_Error("TIFF Write Error: " + With_Message(System_Error_Text(error), message));
        return false;
    }
    // The system may report a write error only at the close, so the frame counts as saved only
    // after this.
    if (!file.Close()) {
        const int error = errno;
        file.Discard();
        Set_Error("TIFF Write Error: " + System_Error_Text(error));
        return false;
    }
    return true;
}

void TIFF_Processor::Save_Image_16(const uint16_t* buffer, int width, int height, int planes, int bits,
                                   const std::string& path) {
    Save_Tiff_Image(buffer,
               Tiff_Layout{uint32_t(width), uint32_t(height), uint16_t(planes), uint16_t(bits),
                           uint32_t(height) * uint32_t(height)},
               path);
}

void TIFF_Processor::Save_Image_8(const uint8_t* buffer, int width, int height, int planes, int bits,
                                  const std::string& path) {
    Save_Tiff_Image(buffer,
               Tiff_Layout{uint32_t(width), uint32_t(height), uint16_t(planes), uint16_t(bits),
                           uint32_t(width) * uint32_t(planes)},
               path);
}

template <typename Room>
void TIFF_Processor::Read_Image(const std::string& path, bool read, int& width, int& height, int& planes, int& depth,
                                Room&& room) {
    std::string message;
    auto options = Options_For(&message);
    // libtiff can refuse a malformed header without any system call failing; an errno left from
    // earlier work would then be reported as the cause.
    errno = 0;
    TIFF* tif = TIFFOpenExt(path.c_str(), "r", options.get());
    if (!tif) throw std::runtime_error("TIFF Open Error\n\n" + With_Message(System_Error_Text(errno), message));
    // Declared after the message and the options, so it is destroyed first: the handler's string
    // still exists while TIFFClose runs, also when a check below throws.
    std::unique_ptr<TIFF, void (*)(TIFF*)> hold(tif, TIFFClose);

    uint32_t w = 0, h = 0;
    uint16_t bits = 1, spp = 1, photometric = 0, compression = 1, planar = 1;
    // TIFFGetField leaves its variable alone when the tag is absent, so a missing width or height
    // stays 0 and is refused below. The defaulted calls fill in the standard's value instead.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);

    if (planar != PLANARCONFIG_CONTIG)
        throw std::runtime_error("TIFF Planar unsupported.\n\nPlease submit a TIFF in RGBRGBRGB and not RRRGGGBBB.");
    // Leaves 0, 1 and 3 samples per pixel; 0 is refused by the size test below.
    if (spp == 2 || spp > 3)
        throw std::runtime_error(
            "This TIFF seems to have transparency.\n\nTransparency is not supported for calibration frames.");
    if (compression != COMPRESSION_NONE)
        throw std::runtime_error(
            "This TIFF seems to be compressed.\n\nCompression is not supported for calibration frames.");
    if (w == 0 || h == 0 || w > 65535 || h > 65535 || spp == 0)
        throw std::runtime_error("The TIFF image size is not supported.");

    // An uncompressed image needs its rows in the file, and room in memory:
    // a header of a few bytes must not make the reader ask for gigabytes.
    const tmsize_t scanline = TIFFScanlineSize(tif);
    struct stat st;
    if (scanline <= 0 || ::fstat(TIFFFileno(tif), &st) != 0)
        throw std::runtime_error("The TIFF image size is not supported.");
    const std::size_t row_samples = std::size_t(w) * spp;
    // Bytes a sample counts for in the size check. That check runs before the depth test, so
    // depths that are refused later, such as 12, need a value here too.
    const uint64_t sample_bytes = bits <= 8 ? 1 : 2;
    const std::string problem =
        Image_Size_Problem(h, uint64_t(scanline), row_samples * sample_bytes, 0, uint64_t(st.st_size));
    if (!problem.empty()) {
        Log_Line("[TIFF] Unable to read " + path + ": " + problem, 31);
        throw std::runtime_error("TIFF Open Error\n\n" + problem);
    }

    // The caller's values are set only after the header has passed, so an exception up to here
    // leaves them as they were.
    width = int(w);
    height = int(h);
    planes = spp;
    depth = bits;
    // A header-only call ends before the depth test and can therefore return a depth that a full
    // read refuses.
    if (!read) return;
    if (bits != 8 && bits != 16) throw std::runtime_error("Invalid bit depth");

    const std::size_t sample_size = bits / 8;
    // The copy below takes this many bytes out of each scanline; a shorter one would make it read
    // past the row buffer.
    if (scanline < tmsize_t(row_samples * sample_size)) throw std::runtime_error("Unable to read tiff file");
    uint8_t* out = nullptr;
    std::vector<uint8_t> row;
    try {
        out = static_cast<uint8_t*>(room(std::size_t(h) * row_samples * sample_size));
        // TIFFReadScanline writes a whole scanline, which may be longer than the samples wanted,
        // so it gets a buffer of its own size.
        row.resize(std::size_t(scanline));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Unable to allocate enough memory for the TIFF file");
    }
    for (uint32_t r = 0; r < h; ++r) {
        if (TIFFReadScanline(tif, row.data(), r, 0) < 0) throw std::runtime_error("Unable to read tiff file");
        // Rows are packed without gaps: with 1000 RGB pixels of 16 bits, row 2 starts at byte 2 *
        // 3000 * 2 = 12000.
        std::memcpy(out + std::size_t(r) * row_samples * sample_size, row.data(), row_samples * sample_size);
    }
}

// The buffer is sized in bytes whatever the depth, so a 16-bit file fills two elements per sample
// and the caller has to look at depth. With read off it is not touched.
void TIFF_Processor::Read_8(std::vector<uint8_t>& buffer, int& width, int& height, int& planes, int& depth,
                            const std::string& path, bool read) {
    Read_Image(path, read, width, height, planes, depth, [&](std::size_t bytes) -> void* {
        buffer.assign(bytes, 0);
        return buffer.data();
    });
}

void TIFF_Processor::Read_16(std::vector<uint16_t>& buffer, int& width, int& height, int& planes, int& depth,
                             const std::string& path, bool read) {
    Read_Image(path, read, width, height, planes, depth, [&](std::size_t bytes) -> void* {
        // Rounded up so that an odd byte count fits: an 8-bit file of 25 samples takes 13
        // elements, with its bytes packed two to an element.
        buffer.assign((bytes + 1) / 2, 0);
        return buffer.data();
    });
}

}  // namespace Korvinex
