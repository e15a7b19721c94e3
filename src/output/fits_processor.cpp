#include "output/fits_processor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fitsio.h>
#include <optional>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/records.h"
#include "core/texts.h"
#include "output/capture_facts.h"
#include "output/fits_tiles.h"
#include "output/output_file.h"
#include "output/sample_kernels.h"

namespace Korvinex {

namespace {

constexpr const char* Control_Names[12] = {"GAIN",     "GAMMA", "BRIGHT", "CONTRAST", "SHARP", "HUE",
                                           "SATURATE", "WB-R",  "WB-B",   "WB-G",     "WB",    "BLKLEVEL"};
constexpr long long Block = 2880;

// Header text must be printable ASCII; anything else becomes "?".
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return out;
}

bool Parse_Number(const std::string& text, double& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtod(begin, &end);
    if (end == begin || errno != 0 || !std::isfinite(value)) return false;
    while (*end == ' ') ++end;
    return *end == 0;
}

std::string Time_Text(int64_t frame_time_ns, bool utc) {
    const int64_t ms_total = frame_time_ns / 1000000;
    const std::time_t seconds = std::time_t(ms_total / 1000);
    const int ms = int(ms_total % 1000);
    std::tm t{};
    if (utc)
        gmtime_r(&seconds, &t);
    else
        localtime_r(&seconds, &t);
    char text[48];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
    std::snprintf(text + n, sizeof text - n, ".%03d", ms);
    return text;
}

const char* Pattern_Name(int32_t pattern) {
    switch (pattern) {
        case 0: return "RGGB";
        case 1: return "BGGR";
        case 2: return "GBRG";
        case 3: return "GRBG";
        default: return "Unknown";
    }
}

// The samples of the primary image the header describes and the bytes they
// take in the file; the header is one Find_Fits_Image took (two or three
// axes of 1 to 65535, a FITS sample type).
void Primary_Image_Size(const Fits_Header& header, uint64_t& samples, uint64_t& stored_bytes) {
    long long naxis = 0, bitpix = 0;
    header.Integer("NAXIS", naxis);
    header.Integer("BITPIX", bitpix);
    samples = 1;
    for (long long k = 1; k <= naxis; ++k) {
        long long axis = 0;
        header.Integer(("NAXIS" + std::to_string(k)).c_str(), axis);
        samples *= uint64_t(axis);
    }
    stored_bytes = samples * uint64_t(std::llabs(bitpix) / 8);
}

// The program's title and version for SWCREATE.
std::string Software_Creator() { return "Korvinex Vuvadur (2.1.0)"; }

}  // namespace

bool FITS_Processor::Is_Valid_Keyword(const std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    static const char* const structural[] = {"SIMPLE", "BITPIX", "EXTEND", "BZERO", "BSCALE", "END",
                                             "XTENSION", "PCOUNT", "GCOUNT", "BLANK"};
    for (const char* s : structural)
        if (name == s) return false;
    return name.compare(0, 5, "NAXIS") != 0;
}

FITS_Processor::FITS_Processor(Capture_Settings* settings, const Capture_State* state,
                               const std::vector<Control_Limits>* control_ranges, uint16_t width, uint16_t height,
                               uint16_t planes, uint16_t bits_per_sample, std::string* error_text)
    : Output_Engine(settings, error_text, width, height, planes == 3 ? 3 : 1, bits_per_sample == 16 ? 16 : 8) {
    Log_Line("[FITS] Constructing FITS Object", 33);
    state_ = state;
    axes_[0] = width;
    axes_[1] = height;
    axes_[2] = 3;
    pixels_per_plane_ = uint64_t(width) * height;
    image_type_ = bits_per_sample_ == 16 ? USHORT_IMG : BYTE_IMG;
    colour_layout_ = settings->fits_colour_type;
    // Room for a frame's samples in the files' form; 8-bit mono is written
    // straight from the frame.
    if (bits_per_sample_ == 16 || planes_ == 3)
        data_[0].reset(new uint8_t[planes_ * pixels_per_plane_ * (bits_per_sample_ == 16 ? 2 : 1)]);
    job_.owner = this;

    Log_Line("[FITS] Setting up metadata", 37);
    software_creator_ = Software_Creator();
    // The ranges and the units of the comments are the capture's; the
    // values are each frame's own (a gain changed during a capture is
    // written into the files of the frames taken with it).
    for (std::size_t i = 0; i < control_ranges_.size(); ++i)
        if (control_ranges && 4 + i < control_ranges->size()) control_ranges_[i] = (*control_ranges)[4 + i];
    display_units_ = settings->display_units;
    Log_Line("[FITS] Metadata setup", 37);

    // The ending the FITS options choose comes first.
    static const char* const fits_endings[] = {".fits", ".fit", ".fts"};
    const int chosen = settings->file_extension >= 0 && settings->file_extension <= 2 ? settings->file_extension : 0;
    extensions_ = {fits_endings[chosen], ".fits", ".fit", ".fts"};
    Prepare_Path(settings);
    Log_Parameters("[FITS] Parameters: ", width, height, planes_, pixels_per_plane_, 37);
}

FITS_Processor::FITS_Processor() : FITS_Processor(false) {}

FITS_Processor::FITS_Processor(bool quiet) : Output_Engine(nullptr, nullptr, 0, 0, 0, 0), quiet_(quiet) {
    if (!quiet_) Log_Line("[FITS] Constructing FITS Object", 33);
}

FITS_Processor::~FITS_Processor() {
    if (!behind_.Stop()) Log_Line("[FITS] Unable to write the last frame: " + behind_error_, 31);
    std::free(header_buffer_);
    if (!quiet_) Log_Line("[FITS] Destroying FITS Object", 34);
}

std::string FITS_Processor::Fits_Error_Text(int status) const {
    char text[FLEN_STATUS] = {0};
    fits_get_errstatus(status, text);
    return std::string("There was an error in the FITS routine. ") + text + ": " + System_Error_Text(errno);
}

bool FITS_Processor::Write_Frame_8(const uint8_t* frame) {
    if (bits_per_sample_ != 8) return Output_Engine::Write_Frame_16(nullptr);
    return Write_Frame(frame);
}

bool FITS_Processor::Write_Frame_16(const uint16_t* frame) {
    if (bits_per_sample_ != 16) return Output_Engine::Write_Frame_16(frame);
    return Write_Frame(frame);
}

void FITS_Processor::Overlap_Writes() {
    if (overlap_ || !data_[0]) return;  // 8-bit mono goes out straight from the frame
    data_[1].reset(new uint8_t[planes_ * pixels_per_plane_ * (bits_per_sample_ == 16 ? 2 : 1)]);
    overlap_ = true;
}

bool FITS_Processor::Overlapped_Writes_Done(bool tell) {
    if (!behind_.Wait()) overlap_failed_ = true;
    if (!overlap_failed_) return true;
    Set_Error(behind_error_);
    // A write or a close that answers false has told the engine, which ends
    // the capture; an update only logs, so the failure is kept for the next.
    if (tell) overlap_failed_ = false;
    return false;
}

bool FITS_Processor::Update_Container() { return Overlapped_Writes_Done(false); }

bool FITS_Processor::Close_Container(int32_t) {
    if (!behind_.Stop()) overlap_failed_ = true;
    if (!overlap_failed_) return true;
    overlap_failed_ = false;
    Set_Error(behind_error_);
    return false;
}

template <typename Sample>
bool FITS_Processor::Write_Frame(const Sample* frame) {
    // Masters are written whole at once, and so is everything before
    // Overlap_Writes; the frame in flight, if any, goes out first.
    const bool overlapped = overlap_ && !whole_files_ && data_[0];
    if (!overlapped && !Overlapped_Writes_Done(true)) return false;
    // The samples as FITS keeps them: bytes as they are, 16-bit values offset
    // by 32768 and high byte first; colour as three planes.
    const std::size_t n = std::size_t(pixels_per_plane_);
    const std::size_t plane_bytes = n * sizeof(Sample);
    const void* data = frame;
    if (sizeof(Sample) == 2 || planes_ == 3) {
        Sample* out = reinterpret_cast<Sample*>(data_[overlapped ? data_slot_ : 0].get());
        if constexpr (sizeof(Sample) == 1) {
            Split_Planes_8(frame, out, out + n, out + 2 * n, n);
        } else {
            if (planes_ == 1) {
                // Written at once, the samples are converted a piece at a
                // time as they go out (Write_File).
                if (overlapped) To_Fits_16(frame, out, n);
            } else {
                Split_Planes_Fits_16(frame, out, out + n, out + 2 * n, n);
            }
        }
        data = out;
    }
    if (overlapped) {
        // The frame before this one was being written meanwhile; its
        // failure is this call's.
        if (!Overlapped_Writes_Done(true)) return false;
        return Start_Files(static_cast<const uint8_t*>(data), plane_bytes);
    }
    if (planes_ == 1) {
        if constexpr (sizeof(Sample) == 2) return Write_File(data_[0].get(), plane_bytes, 2, false, frame);
        return Write_File(data, plane_bytes, 2, false);
    }
    if (colour_layout_ != 1) return Write_File(data, 3 * plane_bytes, 3, false);

    static const char* const tags[3] = {"__R", "__G", "__B"};
    for (int k = 0; k < 3; ++k) {
        channel_tag_ = tags[k];
        if (!Write_File(static_cast<const uint8_t*>(data) + k * plane_bytes, plane_bytes, 2, true)) return false;
    }
    return true;
}

bool FITS_Processor::Start_Files(const uint8_t* data, std::size_t plane_bytes) {
    static const char* const tags[3] = {"__R", "__G", "__B"};
    const bool triplets = planes_ == 3 && colour_layout_ == 1;
    const int files = triplets ? 3 : 1;
    // Files of this frame already created are removed when a later one fails.
    auto give_up = [&](int created) {
        for (int k = 0; k < created; ++k) pending_[k].file.Discard();
    };
    for (int k = 0; k < files; ++k) {
        Pending_File& f = pending_[k];
        if (triplets) channel_tag_ = tags[k];
        Next_File_Name(triplets);
        try {
            // Its bytes go out after this call has returned, while the
            // capture goes on: the file is written under a temporary name and
            // takes its own when it is whole, so that a capture that dies
            // meanwhile leaves no part of a file under a frame's name.
            if (!f.file.Create(Path(), "[FITS] ", false, true)) {
                Set_Error(Fits_Error_Text(FILE_NOT_CREATED));
                give_up(k);
                return false;
            }
        } catch (...) {
            give_up(k);
            throw;
        }
        f.header_failure.clear();
        if (!Make_Header(triplets || planes_ == 1 ? 2 : 3, f.header, f.header_failure)) {
            give_up(k + 1);
            return false;
        }
        f.data = data + (triplets ? k * plane_bytes : 0);
        f.bytes = triplets ? plane_bytes : planes_ * plane_bytes;
    }
    pending_count_ = files;
    data_slot_ ^= 1;
    behind_.Start(job_);
    return true;
}

bool FITS_Processor::Write_Pending() {
    // On the writer's thread: the files' bytes and their close. A file that
    // cannot be written whole is removed, and so are the frame's files after it.
    static const uint8_t zeros[Block] = {};
    for (int k = 0; k < pending_count_; ++k) {
        Pending_File& f = pending_[k];
        const iovec parts[3] = {{f.header.data(), f.header.size()},
                                {const_cast<uint8_t*>(f.data), f.bytes},
                                {const_cast<uint8_t*>(zeros), std::size_t((Block - f.bytes % Block) % Block)}};
        std::string failure;
        if (!f.file.Write_Parts(parts, 3)) {
            failure = "FITS write error: " + System_Error_Text(errno);
            f.file.Discard();
        } else if (!f.file.Close()) {
            failure = "FITS close error: " + System_Error_Text(errno);
        } else if (!f.header_failure.empty()) {
            // The image is on disk, but its header is not what the user asked for.
            failure = "The FITS header could not be completed: " + f.header_failure;
        }
        if (!failure.empty()) {
            for (int later = k + 1; later < pending_count_; ++later) pending_[later].file.Discard();
            behind_error_ = failure;
            return false;
        }
    }
    return true;
}

bool FITS_Processor::Make_Header(int axes_count, std::string& header, std::string& header_failure) {
    // CFITSIO lays out the header in memory; the samples never pass through
    // it. It never opens a file by name here, so nothing in the name can be
    // read as CFITSIO's extended file-name syntax.
    int status = 0;
    fitsfile* fits = nullptr;
    fits_create_memfile(&fits, &header_buffer_, &header_buffer_size_, Block * 4, std::realloc, &status);
    fits_create_imgll(fits, image_type_, axes_count, axes_, &status);
    if (!status) Write_Header(fits, header_failure);
    char* cards = nullptr;
    int keys = 0;
    if (!status) fits_hdr2str(fits, 0, nullptr, 0, &cards, &keys, &status);
    if (!status && cards) {
        // The keyword records and END, then blanks to the end of the block.
        header.assign(cards);
        header.resize(std::size_t((header.size() + Block - 1) / Block * Block), ' ');
    }
    const int failure = status;
    status = 0;
    if (cards) fits_free_memory(cards, &status);
    status = 0;
    if (fits) fits_close_file(fits, &status);
    fits_clear_errmsg();
    if (failure) {
        last_fits_error_ = Fits_Error_Text(failure);
        Set_Error(last_fits_error_);
        return false;
    }
    return true;
}

bool FITS_Processor::Write_File(const void* data, std::size_t data_bytes, int axes_count, bool with_tag,
                                const uint16_t* convert) {
    Next_File_Name(with_tag);
    Output_File file;
    if (!Create_File(file, "[FITS] ")) {
        Set_Error(Fits_Error_Text(FILE_NOT_CREATED));
        return false;
    }
    std::string header;
    std::string header_failure;
    if (!Make_Header(axes_count, header, header_failure)) {
        file.Discard();
        return false;
    }

    // Header, samples and zeros to the end of the block go out with one
    // call: each call costs the file system more than its bytes.
    static const uint8_t zeros[Block] = {};
    const iovec padding = {const_cast<uint8_t*>(zeros), std::size_t((Block - data_bytes % Block) % Block)};
    bool written = true;
    if (!convert) {
        const iovec parts[3] = {{header.data(), header.size()}, {const_cast<void*>(data), data_bytes}, padding};
        written = file.Write_Parts(parts, 3);
    } else {
        // 16-bit samples converted a piece at a time through the start of
        // data, so that the write finds them still in the processor's cache.
        // The header goes with the first piece, the padding with the last.
        uint16_t* piece = static_cast<uint16_t*>(const_cast<void*>(data));
        const std::size_t samples = data_bytes / 2;
        std::size_t done = 0;
        do {
            const std::size_t n = std::min(Conversion_Piece_Samples, samples - done);
            To_Fits_16(convert + done, piece, n);
            iovec parts[3];
            int count = 0;
            if (done == 0) parts[count++] = {header.data(), header.size()};
            parts[count++] = {piece, n * 2};
            done += n;
            if (done == samples) parts[count++] = padding;
            written = file.Write_Parts(parts, count);
        } while (written && done < samples);
    }
    if (!written) {
        file.Discard();
        Set_Error("FITS write error: " + System_Error_Text(errno));
        return false;
    }
    if (!file.Close()) {
        Set_Error("FITS close error: " + System_Error_Text(errno));
        return false;
    }
    if (!header_failure.empty()) {
        // The image is on disk, but its header is not what the user asked for.
        Set_Error("The FITS header could not be completed: " + header_failure);
        return false;
    }
    return true;
}

bool FITS_Processor::Write_Header(void* handle, std::string& failure) {
    fitsfile* fits = static_cast<fitsfile*>(handle);
    // The facts of the frame as it was handed over; read now for a frame
    // written as it is taken.
    const Frame_Facts* given = Given_Facts();
    const Frame_Facts facts = given != nullptr ? *given : Read_Frame_Facts(*state_);
    const Fits_Metadata& meta = settings_->fits;

    // Each keyword is written on its own status, so one failure does not
    // silently stop the rest; the first failure is kept for the caller.
    auto check = [&](int status, const std::string& keyword) {
        if (!status) return;
        const std::string text = Fits_Error_Text(status) + " (" + keyword + ")";
        Log_Line("[FITS] Unable to write FITS metadata: " + text, 31);
        if (failure.empty()) failure = text;
        last_fits_error_ = text;
        fits_clear_errmsg();
    };
    auto put_text = [&](const std::string& keyword, const std::string& value, const char* comment) {
        int status = 0;
        std::string v = Printable(value);
        fits_write_key(fits, TSTRING, keyword.c_str(), const_cast<char*>(v.c_str()), comment, &status);
        check(status, keyword);
    };
    auto put_int = [&](const char* keyword, int value, const char* comment) {
        int status = 0;
        fits_write_key(fits, TINT, keyword, &value, comment, &status);
        check(status, keyword);
    };
    auto put_float = [&](const char* keyword, float value, const char* comment) {
        int status = 0;
        fits_write_key(fits, TFLOAT, keyword, &value, comment, &status);
        check(status, keyword);
    };
    auto skip = [&](const std::string& keyword) {
        Log_Line("[FITS] Keyword \"" + keyword + "\" is not a valid FITS keyword and was not written", 35);
    };

    const std::size_t rows = std::min(meta.keywords.size(), meta.values.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string& keyword = meta.keywords[i];
        const std::string& value = meta.values[i];
        if (!Is_Valid_Keyword(keyword)) {
            skip(keyword);
        } else if (keyword == "XPIXSZ" || keyword == "YPIXSZ") {
            const bool x = keyword == "XPIXSZ";
            double number = 0;
            if (!Parse_Number(value, number)) number = x ? facts.pixel_x : facts.pixel_y;
            put_float(keyword.c_str(), float(number), x ? "Pixel width in micrometres" : "Pixel height in micrometres");
        } else if (keyword == "INSTRUME" && value == "Not Set") {
            put_text(keyword, Read_Camera_Name(*state_), nullptr);
        } else {
            put_text(keyword, value, nullptr);
        }
    }
    const std::size_t custom = std::min(meta.custom_keywords.size(), meta.custom_values.size());
    for (std::size_t i = 0; i < custom; ++i) {
        const std::string& keyword = meta.custom_keywords[i];
        if (keyword == "Not Set") continue;
        if (!Is_Valid_Keyword(keyword))
            skip(keyword);
        else
            put_text(keyword, meta.custom_values[i], nullptr);
    }

    put_int("COLRCCD", planes_ == 3 || facts.colour_sensor ? 1 : 0, "Colour = 1, Greyscale = 0");
    if (facts.sensor_temperature == -255) {
        put_text("CCD-TEMP", "Not Supported", nullptr);
    } else {
        int status = 0;
        double t = facts.sensor_temperature;
        fits_write_key(fits, TDOUBLE, "CCD-TEMP", &t, "Sensor Temperature", &status);
        check(status, "CCD-TEMP");
    }
    if (facts.colour_sensor) {
        const bool debayered = facts.debayer_mode == 2;
        put_text("COLORTYP", debayered ? "RGB" : Pattern_Name(facts.bayer_pattern), nullptr);
        put_text("BAYERPAT", debayered ? "NONE" : Pattern_Name(facts.bayer_pattern), nullptr);
    }
    put_text("SWCREATE", software_creator_, nullptr);
    const double units = facts.exposure_units > 0 ? facts.exposure_units : 1;
    const float seconds = float(double(facts.exposure) / units / 1000.0);
    put_float("EXPTIME", seconds, "Exposure in seconds");
    put_float("EXPOSURE", seconds, "Exposure in seconds");
    put_int("XBINNING", facts.binning, "X Binning value");
    put_int("YBINNING", facts.binning, "Y Binning value");
    // The camera's time of the frame; a frame never stamped by the camera
    // takes the time it was handed over.
    int64_t when = facts.frame_time_ns > 0 ? facts.frame_time_ns : facts.taken_ns;
    if (when <= 0) when = int64_t(std::time(nullptr)) * 1000000000;
    put_text("DATE-OBS", Time_Text(when, true), "UTC, start of observation");
    put_text("LOCALTIM", Time_Text(when, false), "Local time, start of observation");
    put_text("LST", "NaN", "Local Sidereal Time (LST)");
    put_text("ROWORDER", "BOTTOM-UP", nullptr);

    for (std::size_t i = 0; i < facts.controls.size(); ++i) {
        const int32_t value = facts.controls[i];
        if (value == -9999) continue;
        const Control_Limits& range = control_ranges_[i];
        const std::string comment =
            display_units_ ? "native (" +
                                 std::to_string(Percent_Of_Range(float(range.minimum), float(range.maximum),
                                                                 float(value))) +
                                 "% of range)"
                           : std::to_string(value);
        put_int(Control_Names[i], value, comment.c_str());
    }
    return failure.empty();
}

template <typename Room>
void FITS_Processor::Read_Image(const Image_Source& source, bool read, int& width, int& height, int& planes,
                                int& depth, Room&& room) {
    // CFITSIO keeps the addresses of a memory file's pointer and size, reads
    // through them while the file is open and writes back through them when
    // it is closed: both must outlive the handle below.
    void* memory = nullptr;
    std::size_t memory_size = 0;
    // The handle is closed on every way out, exceptions included.
    struct Open_Fits {
        fitsfile* fits = nullptr;
        ~Open_Fits() {
            int ignored = 0;
            if (fits) fits_close_file(fits, &ignored);
        }
    } file;
    struct File_Descriptor {
        int fd = -1;
        ~File_Descriptor() {
            if (fd >= 0) ::close(fd);
        }
    };
    auto fail = [&](const std::string& reason) {
        fits_clear_errmsg();
        throw std::runtime_error("Unable to open FITS file.\n\n" + reason);
    };
    int status = 0;
    auto check = [&]() {
        if (!status) return;
        char text[FLEN_STATUS] = {0};
        fits_get_errstatus(status, text);
        Log_Line("[FITS] Unable to open fits file, the status code was: " + std::string(text) +
                     " | Code is: " + std::to_string(status),
                 31);
        fail(text);
    };

    try {
        // Our own look at the headers first: a tile-compressed image is read
        // here, never by CFITSIO, and only a plain primary image goes on to
        // CFITSIO.
        File_Descriptor descriptor;
        // Made in place, so that an image in memory is looked at without
        // allocating (the headers' room is the reader's own, kept).
        std::optional<File_Fits_Bytes> file_bytes;
        Memory_Fits_Bytes memory_bytes(source.data, source.length);
        Fits_Bytes* given = &memory_bytes;
        if (source.path != nullptr) {
            descriptor.fd = ::open(source.path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            struct stat st;
            if (descriptor.fd < 0 || ::fstat(descriptor.fd, &st) != 0) fail(System_Error_Text(errno));
            if (!S_ISREG(st.st_mode)) fail("The file is not a regular file.");
            file_bytes.emplace(descriptor.fd, uint64_t(st.st_size));
            given = &*file_bytes;
        }
        Tiled_Image tiled;
        try {
            if (Find_Fits_Image(*given, tiled, headers_) == Fits_Image_Place::Tiled) {
                width = int(tiled.axes[0]);
                height = int(tiled.axes[1]);
                planes = tiled.naxis == 2 ? 1 : 3;
                depth = tiled.bitpix;
                const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(planes);
                const std::size_t sample_size = depth == 8 ? 1 : 2;
                const std::string problem = Image_Size_Problem(count, 0, sample_size, 0, 0);
                if (!problem.empty()) throw std::runtime_error(problem);
                if (!read) return;
                pixel_width_ = tiled.pixel_width;
                pixel_height_ = tiled.pixel_height;
                void* out = room(count * sample_size);
                if (!out)
                    fail("The image of " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                         std::to_string(planes) + " samples is larger than the buffer it is read into.");
                std::vector<uint8_t> tiles_room;
                const uint8_t* tiles = given->View(tiled.table_start,
                                                   std::size_t(tiled.data_end - tiled.table_start), tiles_room);
                if (tiles == nullptr) throw std::runtime_error("The file is shorter than the image its header describes.");
                Decode_Tiled_Image(tiled, tiles, out);
                return;
            }
        } catch (const std::runtime_error& e) {
            if (source.path != nullptr) Log_Line("[FITS] Unable to open fits file " + *source.path + ": " + e.what(), 31);
            fail(e.what());
        }
        given = nullptr;

        // CFITSIO reads whole 2880-byte records, and from a disk file it
        // refuses one whose last record is cut short even when every sample
        // is there (writers that do not pad the data leave such files). Those
        // are read from memory like an image held there: the file's bytes up
        // to the end of the image its header describes, when that image is
        // one the reader takes (a larger one is refused below).
        const void* memory_data = source.data;
        uint64_t length = source.length;
        bool from_disk = source.path != nullptr;
        if (from_disk) {
            length = file_bytes->Size();
            uint64_t samples = 0, stored_bytes = 0;
            Primary_Image_Size(headers_.primary, samples, stored_bytes);
            if (length % Block != 0 && samples * 2 <= Max_Image_Bytes) {
                length = std::min<uint64_t>(length, uint64_t(Fits_Header::Max_Records) * uint64_t(Block) + stored_bytes);
                memory_data = file_bytes->View(0, std::size_t(length), padded_);
                if (memory_data == nullptr) fail("The file could not be read.");
                from_disk = false;
            }
        }
        if (from_disk) {
            // Taken literally: no CFITSIO extended file-name syntax in a user's path.
            fits_open_diskfile(&file.fits, source.path->c_str(), READONLY, &status);
        } else {
            // A file that does not end on a record's end is read from a copy
            // padded with zeros, so that nothing past the given length is ever
            // touched. The copy's room is kept for the next image.
            const void* data = memory_data;
            memory_size = std::size_t(length);
            if (memory_size % Block != 0) {
                memory_size = (memory_size / Block + 1) * Block;
                if (memory_data != padded_.data()) {
                    if (padded_.size() < memory_size) padded_.resize(memory_size);
                    std::memcpy(padded_.data(), memory_data, std::size_t(length));
                } else {
                    padded_.resize(memory_size);
                }
                std::memset(padded_.data() + length, 0, memory_size - std::size_t(length));
                data = padded_.data();
            }
            // Opened read-only: CFITSIO neither writes nor grows the memory.
            memory = const_cast<void*>(data);
            fits_open_memfile(&file.fits, "", READONLY, &memory, &memory_size, 0, nullptr, &status);
        }
        check();
        int bitpix = 0, naxis = 0;
        long long axes[3] = {0, 0, 0};
        fits_get_img_paramll(file.fits, 3, &bitpix, &naxis, axes, &status);
        check();
        if (naxis != 2 && !(naxis == 3 && axes[2] == 3))
            fail("The image must have two axes, or three with three colour planes.");
        if (axes[0] <= 0 || axes[1] <= 0 || axes[0] > 65535 || axes[1] > 65535)
            fail("The image size is not supported.");
        const std::size_t per_plane = std::size_t(axes[0]) * std::size_t(axes[1]);
        const std::size_t count = per_plane * (naxis == 2 ? 1 : 3);
        const bool bytes = bitpix == BYTE_IMG;
        const std::size_t sample_size = bytes ? 1 : 2;

        // The samples the header claims must be in the file, and fit in memory.
        LONGLONG head_start = 0, data_start = 0, data_end = 0;
        fits_get_hduaddrll(file.fits, &head_start, &data_start, &data_end, &status);
        check();
        // The header describes the image's samples and nothing more: a
        // primary header with group parameters (PCOUNT, GCOUNT, in any
        // letters) would have CFITSIO read its samples from beyond them, far
        // past the bytes there are.
        const uint64_t image_bytes = uint64_t(count) * uint64_t(std::abs(bitpix) / 8);
        LONGLONG group_parameters = 0, groups = 1;
        int group_status = 0;
        if (fits_read_key(file.fits, TLONGLONG, "PCOUNT", &group_parameters, nullptr, &group_status) != 0)
            group_parameters = 0;
        group_status = 0;
        if (fits_read_key(file.fits, TLONGLONG, "GCOUNT", &groups, nullptr, &group_status) != 0) groups = 1;
        fits_clear_errmsg();
        if (group_parameters != 0 || groups != 1 || data_end < data_start ||
            uint64_t(data_end - data_start) != (image_bytes + Block - 1) / Block * Block)
            fail("The FITS header describes data other than its image.");
        // The samples of a plain image lie in the file as they are.
        const std::string problem = Image_Size_Problem(count, uint64_t(std::abs(bitpix) / 8), sample_size,
                                                       uint64_t(data_start), length);
        if (!problem.empty()) {
            Log_Line("[FITS] Unable to open fits file " + (source.path != nullptr ? *source.path : std::string("in memory")) +
                         ": " + problem,
                     31);
            fail(problem);
        }

        width = int(axes[0]);
        height = int(axes[1]);
        planes = naxis == 2 ? 1 : 3;
        depth = bitpix;
        if (!read) return;

        pixel_width_ = pixel_height_ = -1;
        double value = 0;
        int key_status = 0;
        if (fits_read_key(file.fits, TDOUBLE, "XPIXSZ", &value, nullptr, &key_status) == 0) pixel_width_ = value;
        key_status = 0;
        if (fits_read_key(file.fits, TDOUBLE, "YPIXSZ", &value, nullptr, &key_status) == 0) pixel_height_ = value;
        fits_clear_errmsg();

        uint8_t* out = static_cast<uint8_t*>(room(count * sample_size));
        if (!out)
            fail("The image of " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                 std::to_string(planes) + " samples is larger than the buffer it is read into.");
        // Samples stored as the program writes them (bytes, or 16-bit ones
        // offset by 32768) always fit their type and are read straight into
        // the room. Any other scaling may not fit, and CFITSIO says so only
        // part way through: such an image is read into a room of the
        // reader's own and copied once it is whole, so that a refused image
        // leaves the caller's room as it was.
        double scale = 1, zero = 0;
        int scale_status = 0;
        if (fits_read_key(file.fits, TDOUBLE, "BSCALE", &scale, nullptr, &scale_status) != 0) scale = 1;
        scale_status = 0;
        if (fits_read_key(file.fits, TDOUBLE, "BZERO", &zero, nullptr, &scale_status) != 0) zero = 0;
        fits_clear_errmsg();
        // CFITSIO scales by what it read of the header when it opened the
        // file, which may differ from what a keyword look-up finds (a
        // keyword spelt in small letters): it is told the scaling to use.
        fits_set_bscale(file.fits, scale, zero, &status);
        check();
        const bool fitting = scale == 1 && ((bitpix == BYTE_IMG && zero == 0) || (bitpix == SHORT_IMG && zero == 32768));
        uint8_t* const room_given = out;
        if (!fitting) {
            if (staged_.size() < count * sample_size) staged_.resize(count * sample_size);
            out = staged_.data();
        }
        const int type = bytes ? TBYTE : TUSHORT;
        if (planes == 1) {
            fits_read_img(file.fits, type, 1, LONGLONG(count), nullptr, out, nullptr, &status);
            check();
        } else {
            // Plane after plane, a piece at a time: pixel i gets the samples
            // i of planes 1, 2 and 3.
            const std::size_t piece = std::size_t(1) << 16;
            const std::size_t room = std::min(piece, per_plane) * sample_size;
            if (planar_.size() < room) planar_.resize(room);
            uint8_t* const planar = planar_.data();
            for (std::size_t k = 0; k < 3; ++k) {
                for (std::size_t done = 0; done < per_plane; done += piece) {
                    const std::size_t n = std::min(piece, per_plane - done);
                    fits_read_img(file.fits, type, LONGLONG(k * per_plane + done + 1), LONGLONG(n), nullptr,
                                  planar, nullptr, &status);
                    check();
                    for (std::size_t i = 0; i < n; ++i)
                        std::memcpy(out + (3 * (done + i) + k) * sample_size, planar + i * sample_size,
                                    sample_size);
                }
            }
        }
        if (!fitting) std::memcpy(room_given, out, count * sample_size);
    } catch (const std::runtime_error&) {
        throw;
    } catch (const std::bad_alloc&) {
        fail("There is not enough memory for the image.");
    } catch (const std::exception& e) {
        fail(e.what());
    }
    fits_close_file(file.fits, &status);
    file.fits = nullptr;
    check();
}

void FITS_Processor::Read_8(std::vector<uint8_t>& buffer, int& width, int& height, int& planes, int& depth,
                            const std::string& path, bool read) {
    Read_Image(Image_Source{&path}, read, width, height, planes, depth, [&](std::size_t bytes) -> void* {
        buffer.assign(bytes, 0);
        return buffer.data();
    });
}

void FITS_Processor::Read_16(std::vector<uint16_t>& buffer, int& width, int& height, int& planes, int& depth,
                             const std::string& path, bool read) {
    Read_Image(Image_Source{&path}, read, width, height, planes, depth, [&](std::size_t bytes) -> void* {
        buffer.assign((bytes + 1) / 2, 0);
        return buffer.data();
    });
}

void FITS_Processor::Read_16(uint16_t* buffer, std::size_t capacity, int& width, int& height, int& planes,
                             int& depth, const std::string& path, bool read) {
    Read_Image(Image_Source{&path}, read, width, height, planes, depth,
               [&](std::size_t bytes) -> void* { return buffer && bytes <= capacity * 2 ? buffer : nullptr; });
}

void FITS_Processor::Read_Memory(const void* data, std::size_t length, void* buffer, std::size_t capacity,
                                 int& width, int& height, int& planes, int& depth, bool read) {
    Image_Source source;
    source.data = data;
    source.length = length;
    Read_Image(source, read, width, height, planes, depth,
               [&](std::size_t bytes) -> void* { return buffer && bytes <= capacity ? buffer : nullptr; });
}

}  // namespace Korvinex
