#include "output/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

bool Write_Fully(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, p, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

Output_File::~Output_File() {
    if (fd_ >= 0) ::close(fd_);
}

bool Output_File::Create(const std::string& path, const std::string& tag, bool replace) {
    if (fd_ >= 0) {
        errno = EBUSY;
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    flags |= replace ? O_TRUNC : O_EXCL;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST && !replace) {
            Log_Line(tag + "File already exists, terminating capture. The full path was: " + path, 37);
            throw OverWrite_Exception();
        }
        return false;
    }
    fd_ = fd;
    path_ = path;
    position_ = 0;
    return true;
}

bool Output_File::Write(const void* data, std::size_t size) {
    if (!Write_Fully(fd_, data, size)) return false;
    position_ += static_cast<int64_t>(size);
    return true;
}

bool Output_File::Write_Two(const void* first, std::size_t first_size, const void* second,
                            std::size_t second_size) {
    iovec parts[2] = {{const_cast<void*>(first), first_size}, {const_cast<void*>(second), second_size}};
    std::size_t total = first_size + second_size;
    std::size_t done_total = 0;
    while (done_total < total) {
        const ssize_t done = ::writev(fd_, parts, 2);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        done_total += static_cast<std::size_t>(done);
        // Step over what went out; rarely more than one turn.
        std::size_t left = static_cast<std::size_t>(done);
        for (iovec& part : parts) {
            const std::size_t take = left < part.iov_len ? left : part.iov_len;
            part.iov_base = static_cast<char*>(part.iov_base) + take;
            part.iov_len -= take;
            left -= take;
        }
    }
    position_ += static_cast<int64_t>(total);
    return true;
}

bool Output_File::Write_At(const void* data, std::size_t size, int64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        p += done;
        offset += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool Output_File::Skip(int64_t size) {
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_CUR) < 0) return false;
    position_ += size;
    return true;
}

bool Output_File::Truncate_To(int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return false;
    position_ = size;
    return true;
}

bool Output_File::Close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    // close() must not be retried on Linux, even after EINTR.
    return ::close(fd) == 0;
}

void Output_File::Discard() {
    const int error = errno;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }
    errno = error;
}

}  // namespace Korvinex
