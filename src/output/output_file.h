#pragma once
// The one way the writers create and write their files: created exclusively
// (an existing name is never followed or truncated), written with plain
// system calls whose every result is checked, closed with the close result
// checked. A whole file (a master frame) is written under a temporary name in
// the same folder and takes its own name only when it has been closed, so
// that its name never shows a part of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>

namespace Korvinex {

// The system's text for an error number; empty when the system gives none.
std::string System_Error_Text(int error_number);

class Output_File {
public:
    Output_File() = default;
    ~Output_File();
    Output_File(const Output_File&) = delete;
    Output_File& operator=(const Output_File&) = delete;

    // Creates the file at path for writing. When the name exists and replace
    // is off, logs the writer's tag followed by "File already exists,
    // terminating capture. The full path was: " and the path, and throws
    // OverWrite_Exception. With replace on an existing file is truncated (a
    // whole file replaces it when it is closed). Any other failure returns
    // false with errno set.
    bool Create(const std::string& path, const std::string& tag, bool replace = false, bool whole = false);

    bool Is_Open() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Appends at the current end; false (errno set) unless every byte went out.
    bool Write(const void* data, std::size_t size);
    // Appends two pieces with one call (a chunk header and its data).
    bool Write_Two(const void* first, std::size_t first_size, const void* second, std::size_t second_size);
    // Appends up to eight pieces with one call: each write call costs a
    // file system several microseconds of its own, whatever its size.
    bool Write_Parts(const iovec* parts, int count);
    // Writes at a given offset without moving the append position.
    bool Write_At(const void* data, std::size_t size, int64_t offset);
    // Moves the append position forward over a gap that is filled later.
    bool Skip(int64_t size);

    // Cuts the file back to size and appends from there (drops a partial write).
    bool Truncate_To(int64_t size);

    // Offset at which the next appended byte lands.
    int64_t Position() const { return position_; }

    // Closes the file; false (errno set) when the close reported an error. A
    // whole file then takes its name; when it cannot (the name has been taken
    // meanwhile: EEXIST), nothing is left of it.
    bool Close();

    // Closes and removes a file that could not be written whole, so that no
    // broken file is left among the frames; errno is kept. A file closed
    // successfully is kept.
    void Discard();

private:
    std::string path_;
    std::string temporary_path_;  // whole files: the name written under
    int fd_ = -1;
    int64_t position_ = 0;
    bool replace_ = false;
    // Our file is on disk and not finished: Discard removes it.
    bool unfinished_ = false;
};

// Writes whole buffers into a descriptor, retrying short writes and signals.
bool Write_Fully(int fd, const void* data, std::size_t size);

// The most memory an image read from a file may take: 2 GiB.
constexpr uint64_t Max_Image_Bytes = uint64_t(1) << 31;

// Why the image a file's header describes cannot be loaded, or an empty text
// when it can: its samples (samples × bytes_in_file, from data_start on)
// must lie within the file's real length, and once in memory (samples ×
// bytes_in_memory) within Max_Image_Bytes. Checked before anything is
// allocated, so that a header of a few bytes cannot claim gigabytes.
std::string Image_Size_Problem(uint64_t samples, uint64_t bytes_in_file, uint64_t bytes_in_memory,
                               uint64_t data_start, uint64_t file_size);

}  // namespace Korvinex
