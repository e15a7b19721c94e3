#pragma once
// Korvinex::FITS_Processor: every saved frame as a FITS image through
// CFITSIO, with the observer's metadata, the camera's settings and the time
// of the frame in the header; colour frames as one three-plane cube or as
// three mono files tagged "__R", "__G", "__B". The reader forms load FITS
// images (calibration masters, solver images, the simulated camera).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/output_engine.h"
#include "output/fits_tiles.h"
#include "output/output_file.h"
#include "output/write_behind.h"

struct Capture_State;

namespace Korvinex {

// The range of one camera control: minimum and maximum.
struct Control_Limits {
    int32_t minimum = -9999;
    int32_t maximum = -9999;
};

class FITS_Processor : public Output_Engine {
public:
    // Writer. control_ranges is indexed by generic control number (4 gain to
    // 15 black level are read) and may be null.
    FITS_Processor(Capture_Settings* settings, const Capture_State* state,
                   const std::vector<Control_Limits>* control_ranges, uint16_t width, uint16_t height,
                   uint16_t planes, uint16_t bits_per_sample, std::string* error_text);
    // Readers; the quiet one logs neither its construction nor its end.
    FITS_Processor();
    explicit FITS_Processor(bool quiet);
    ~FITS_Processor() override;

    bool Write_Frame_8(const uint8_t* frame) override;
    bool Write_Frame_16(const uint16_t* frame) override;
    // 16-bit and colour frames: each frame's pass into the files' form
    // overlaps the write of the frame before it. The frames' files are
    // named and created at once (under temporary names, which they give up
    // for their own when they are whole); only their bytes go out later.
    void Overlap_Writes() override;
    // Waits for the files in flight; false (error text set) when one of them
    // could not be written whole.
    bool Update_Container() override;
    bool Close_Container(int32_t frame_count) override;

    // Reads the image at path. With read off only width, height, planes and
    // depth (BITPIX) are returned. With read on the samples are read at the
    // file's depth (bytes for BITPIX 8, unsigned 16-bit otherwise; a
    // three-plane image interleaved) into the vector, which is sized to fit.
    // Throws std::runtime_error ("Unable to open FITS file.") on failure.
    void Read_8(std::vector<uint8_t>& buffer, int& width, int& height, int& planes, int& depth,
                const std::string& path, bool read);
    void Read_16(std::vector<uint16_t>& buffer, int& width, int& height, int& planes, int& depth,
                 const std::string& path, bool read);
    // The same into the caller's room of capacity samples; an image that
    // does not fit is refused before anything is read into it.
    void Read_16(uint16_t* buffer, std::size_t capacity, int& width, int& height, int& planes, int& depth,
                 const std::string& path, bool read);
    // The same for a FITS file held in memory (length bytes at data, which
    // are only read, never past length), at the file's depth, into the
    // caller's room of capacity bytes. An image whose data would run past
    // the end of the memory, or that does not fit the room, is refused
    // before anything is read. Both forms also read tile-compressed images
    // (".fits.fz"), whose image is the first extension: those are checked
    // and decoded by the program itself (output/fits_tiles.h), never by
    // CFITSIO, and a refused one leaves the room as it was. Disk files must
    // be regular files.
    void Read_Memory(const void* data, std::size_t length, void* buffer, std::size_t capacity, int& width,
                     int& height, int& planes, int& depth, bool read);

    // XPIXSZ and YPIXSZ of the last read; -1 when the file had none.
    double Pixel_Width() const { return pixel_width_; }
    double Pixel_Height() const { return pixel_height_; }

    // The keyword names accepted in the header: 1 to 8 of A-Z, 0-9, "-", "_",
    // and none of the structural keywords that CFITSIO writes itself.
    static bool Is_Valid_Keyword(const std::string& name);

private:
    // A file created and given its header, whose bytes go out on the
    // writer's thread.
    struct Pending_File {
        Output_File file;
        std::string header;
        std::string header_failure;
        const uint8_t* data = nullptr;
        std::size_t bytes = 0;
    };
    struct Files_Job : Write_Behind::Job {
        FITS_Processor* owner = nullptr;
        bool Run() override { return owner->Write_Pending(); }
    };

    template <typename Sample>
    bool Write_Frame(const Sample* frame);
    // Names, creates and heads the frame's files (one, or three planes of
    // plane_bytes each) and hands their bytes to the writer's thread.
    bool Start_Files(const uint8_t* data, std::size_t plane_bytes);
    bool Write_Pending();
    // Waits for the write in flight; false (error text set) while an
    // overlapped write's failure has not been told by a write or a close
    // (tell: this call tells it).
    bool Overlapped_Writes_Done(bool tell);
    // One file: its header and the given samples, already in the file's
    // form; or, with convert, the 16-bit samples there, converted on the way
    // through the room at data.
    bool Write_File(const void* data, std::size_t data_bytes, int axes_count, bool with_tag,
                    const uint16_t* convert = nullptr);
    // The file's header, whole blocks: false with the error text set when
    // CFITSIO cannot make it; keyword failures go to header_failure.
    bool Make_Header(int axes_count, std::string& header, std::string& header_failure);
    bool Write_Header(void* fits, std::string& failure);
    // A file by its path, or a file held in memory.
    struct Image_Source {
        const std::string* path = nullptr;
        const void* data = nullptr;
        std::size_t length = 0;
    };
    template <typename Room>
    void Read_Image(const Image_Source& source, bool read, int& width, int& height, int& planes, int& depth,
                    Room&& room);
    std::string Fits_Error_Text(int status) const;

    bool quiet_ = false;
    long long axes_[3] = {0, 0, 3};
    uint64_t pixels_per_plane_ = 0;
    int image_type_ = 8;
    int colour_layout_ = 0;
    double pixel_width_ = -1;
    double pixel_height_ = -1;
    // The ranges of the twelve control keywords (gain to black level), and
    // whether their comments give a value's place in its range.
    std::array<Control_Limits, 12> control_ranges_{};
    bool display_units_ = false;
    std::string software_creator_;
    std::string last_fits_error_;
    const Capture_State* state_ = nullptr;
    // The samples of one frame in the files' form, on their way to them;
    // two when writes overlap: one is written while the next is filled.
    std::unique_ptr<uint8_t[]> data_[2];
    int data_slot_ = 0;
    bool overlap_ = false;
    bool overlap_failed_ = false;  // kept: every later call tells it
    std::string behind_error_;     // the failure of an overlapped write
    Pending_File pending_[3];
    int pending_count_ = 0;
    Files_Job job_;
    // CFITSIO's memory file in which each header is laid out; CFITSIO grows
    // it with realloc to the size of the whole file, though only the header
    // is written into it.
    void* header_buffer_ = nullptr;
    std::size_t header_buffer_size_ = 0;
    // Kept from image to image by a reader: the copy of a file in memory
    // padded to whole records, and one piece of a colour plane on its way
    // to the interleaved frame.
    std::vector<uint8_t> padded_;
    std::vector<uint8_t> planar_;
    // A plain image whose scaling may not fit the samples it is read as,
    // on its way to the caller's room.
    std::vector<uint8_t> staged_;
    // The headers of the last image looked at, whose room the next one's
    // cards are read into.
    Fits_Headers headers_;
    // Last: ends (waiting for the files in flight) before what it writes.
    Write_Behind behind_;
};

}  // namespace Korvinex
