/*
 * Creates, writes and finishes files with plain system calls, leaving the cause of a failure in
 * errno. Output_File holds one descriptor: Create opens it, the append calls advance its offset
 * and position_ together, and Close or Discard ends it. The writes share one loop that carries on
 * after a short write. A whole file lives under a temporary name until Close gives it the real
 * one; an empty temporary_path_ marks an ordinary file.
 */
#include "output/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "core/log.h"
#include "output/output_engine.h"

namespace Korvinex {

std::string System_Error_Text(int error_number) {
    if (error_number == 0) return {};
    char buffer[256];
    // The GNU form returns the text, which may or may not be in our buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

namespace {

// Calls write_some(bytes already out) until total bytes went out: a call
// interrupted by a signal is made again, one that writes nothing fails with
// EIO.
template <typename Write_Some>
bool Write_Until_Done(std::size_t total, Write_Some write_some) {
    std::size_t done_total = 0;
    while (done_total < total) {
        // Of 10000 bytes, a first call that takes 4096 is followed by one starting at 4096. A
        // total of 0 makes no call and succeeds.
        const ssize_t done = write_some(done_total);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        done_total += static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace

bool Write_Fully(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    return Write_Until_Done(size, [&](std::size_t at) { return ::write(fd, p + at, size - at); });
}

// data_start is compared first because the unsigned subtraction would wrap for a start past the
// end. 10000 samples of 2 bytes from offset 2880 need 22880 bytes, so a file of 22879 is refused.
std::string Image_Size_Problem(uint64_t samples, uint64_t bytes_in_file, uint64_t bytes_in_memory,
                               uint64_t data_start, uint64_t file_size) {
    // Every factor is at most 65535 × 65535 × 3 samples of 8 bytes: no
    // product here overflows.
    if (data_start > file_size || samples * bytes_in_file > file_size - data_start)
        return "The file is shorter than the image its header describes.";
    if (samples * bytes_in_memory > Max_Image_Bytes)
        return "The image is larger than " + std::to_string(Max_Image_Bytes >> 20) + " MiB.";
    return {};
}

// An ordinary file still open here is closed but keeps its name and whatever was written; Discard
// is what removes it.
Output_File::~Output_File() {
    if (fd_ >= 0) ::close(fd_);
    // A whole file given up half way leaves nothing behind.
    if (unfinished_ && !temporary_path_.empty()) ::unlink(temporary_path_.c_str());
}

namespace {

[[noreturn]] void Refuse_Existing(const std::string& path, const std::string& tag) {
    Log_Line(tag + "File already exists, terminating capture. The full path was: " + path, 37);
    throw OverWrite_Exception();
}

int Open_Retrying(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A free name beside path for writing a whole file: "." + the file's name +
// a suffix, created exclusively.
int Create_Temporary(const std::string& path, std::string& temporary) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned n = counter.fetch_add(1);
        // The process id separates programs and the counter separates files within one:
        // "/data/M.fits" may become "/data/.M.fits.321-0.part". Staying in the same folder keeps
        // the later rename within one file system.
        temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
        const int fd = Open_Retrying(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW);
        // Only a taken name is worth trying another number; after 100 of them errno is still
        // EEXIST.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the finished file its name; without replace an existing name is
// never overwritten (EEXIST).
bool Publish(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two errors mean the exclusive rename is not supported; any other, EEXIST included, is
    // final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the exclusive rename: a hard link refuses an
    // existing name as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // Neither (FAT): rename while the name is still free.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool Output_File::Create(const std::string& path, const std::string& tag, bool replace, bool whole) {
    if (fd_ >= 0) {
        errno = EBUSY;
        return false;
    }
    int fd;
    std::string temporary;
    if (whole) {
        struct stat st;
        // Refusing here stops the capture before any data is written; without replace, Publish
        // guards the name again at Close. lstat also sees a link whose target is gone.
        if (!replace && ::lstat(path.c_str(), &st) == 0) Refuse_Existing(path, tag);
        fd = Create_Temporary(path, temporary);
    } else {
        // O_EXCL makes the test for an existing name and the creation one step. With replace,
        // O_TRUNC drops the old content at once, whereas a whole file leaves it until Close.
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
        flags |= replace ? O_TRUNC : O_EXCL;
        fd = Open_Retrying(path, flags);
        if (fd < 0 && errno == EEXIST && !replace) Refuse_Existing(path, tag);
    }
    if (fd < 0) return false;
    fd_ = fd;
    path_ = path;
    temporary_path_ = temporary;
    replace_ = replace;
    position_ = 0;
    unfinished_ = true;
    return true;
}

// After a failed write position_ still marks the end of the last complete append, though some
// bytes may have gone out; Truncate_To(Position()) cuts those off.
bool Output_File::Write(const void* data, std::size_t size) {
    if (!Write_Fully(fd_, data, size)) return false;
    position_ += static_cast<int64_t>(size);
    return true;
}

bool Output_File::Write_Two(const void* first, std::size_t first_size, const void* second,
                            std::size_t second_size) {
    const iovec parts[2] = {{const_cast<void*>(first), first_size}, {const_cast<void*>(second), second_size}};
    return Write_Parts(parts, 2);
}

bool Output_File::Write_Parts(const iovec* parts_in, int count) {
    iovec parts[8];
    if (count < 0 || count > 8) {
        errno = EINVAL;
        return false;
    }
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        parts[i] = parts_in[i];
        total += parts[i].iov_len;
    }
    const bool written = Write_Until_Done(total, [&](std::size_t) {
        const ssize_t done = ::writev(fd_, parts, count);
        // Step over what went out; rarely more than one turn.
        std::size_t left = done > 0 ? static_cast<std::size_t>(done) : 0;
        // With pieces of 8 and 100 bytes and 50 written, the first shrinks to 0 and the second
        // moves on by 42 with 58 left. After an error left is 0 and nothing moves.
        for (int i = 0; i < count; ++i) {
            iovec& part = parts[i];
            const std::size_t take = left < part.iov_len ? left : part.iov_len;
            part.iov_base = static_cast<char*>(part.iov_base) + take;
            part.iov_len -= take;
            left -= take;
        }
        return done;
    });
    if (!written) return false;
    position_ += static_cast<int64_t>(total);
    return true;
}

// Progress is added to the offset: at offset 100 with 30 bytes out, the next call writes at 130.
// position_ stays as it is.
bool Output_File::Write_At(const void* data, std::size_t size, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    return Write_Until_Done(size, [&](std::size_t at) {
        return ::pwrite(fd_, p + at, size - at, static_cast<off_t>(offset + static_cast<int64_t>(at)));
    });
}

// No bytes are written, so a gap at the very end does not lengthen the file until something is
// written behind it.
bool Output_File::Skip(int64_t size) {
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) return false;
    position_ += size;
    return true;
}

bool Output_File::Truncate_To(int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
    // ftruncate leaves the descriptor's offset alone; without the seek the next append would land
    // at the old offset, behind a hole.
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return false;
    position_ = size;
    return true;
}

bool Output_File::Close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    // close() must not be retried on Linux, even after EINTR.
    const bool closed = ::close(fd) == 0;
    // A failed close leaves unfinished_ set here, so a following Discard still removes the file.
    if (temporary_path_.empty()) {
        if (closed) unfinished_ = false;
        return closed;
    }
    if (closed && Publish(temporary_path_, path_, replace_)) {
        unfinished_ = false;
        return true;
    }
    // unlink may change errno, and the caller needs the reason for the failed close or rename.
    const int error = errno;
    ::unlink(temporary_path_.c_str());
    unfinished_ = false;
    errno = error;
    return false;
}

// Works after a failed Close too. For a whole file just the temporary name goes, so a file it was
// to replace stays as it was.
void Output_File::Discard() {
    const int error = errno;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (unfinished_) ::unlink(temporary_path_.empty() ? path_.c_str() : temporary_path_.c_str());
    unfinished_ = false;
    errno = error;
}

}  // namespace Korvinex
