#pragma once
// Memory that holds the first thread to read it until the test lets it go:
// the pages are registered with userfaultfd and left without contents, so a
// read of them stops in the kernel. Wait_Until_Touched returns once a thread
// is held there; Fill gives the pages their bytes and lets it go on. A copy
// out of this memory (a frame handed to a queue) is thereby held in the
// middle, at a point the test chooses, without any timing.
//
// The destructor lets a held thread go (with zeros) before the memory is
// unmapped; a thread that may be held is joined with Release as its release,
// so that a test that fails early does not leave it held.

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvx_test {

class Paused_Pages {
public:
    explicit Paused_Pages(std::size_t bytes) {
        const long page = ::sysconf(_SC_PAGESIZE);
        page_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
        bytes_ = std::max<std::size_t>((bytes + page_ - 1) / page_ * page_, page_);
        fd_ = static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
        if (fd_ < 0) {
            why_ = std::string("userfaultfd: ") + std::strerror(errno);
            return;
        }
        uffdio_api api{};
        api.api = UFFD_API;
        if (::ioctl(fd_, UFFDIO_API, &api) != 0) {
            why_ = std::string("UFFDIO_API: ") + std::strerror(errno);
            return;
        }
        void* memory = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            why_ = std::string("mmap: ") + std::strerror(errno);
            return;
        }
        memory_ = static_cast<uint8_t*>(memory);
        uffdio_register reg{};
        reg.range.start = reinterpret_cast<unsigned long>(memory_);
        reg.range.len = bytes_;
        reg.mode = UFFDIO_REGISTER_MODE_MISSING;
        if (::ioctl(fd_, UFFDIO_REGISTER, &reg) != 0) {
            why_ = std::string("UFFDIO_REGISTER: ") + std::strerror(errno);
            return;
        }
        registered_ = true;
    }
    ~Paused_Pages() {
        Release();
        if (memory_ != nullptr) ::munmap(memory_, bytes_);
        if (fd_ >= 0) ::close(fd_);
    }
    Paused_Pages(const Paused_Pages&) = delete;
    Paused_Pages& operator=(const Paused_Pages&) = delete;

    // False where the system refuses userfaultfd; Why() says what refused.
    bool Available() const { return registered_; }
    const std::string& Why() const { return why_; }
    const void* Data() const { return memory_; }
    std::size_t Size() const { return bytes_; }

    // Waits until a thread is held reading the pages; false after the limit
    // (a test that never reads them fails rather than hangs).
    bool Wait_Until_Touched(std::chrono::milliseconds limit) {
        if (!registered_) return false;
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1) return false;
        uffd_msg message{};
        return ::read(fd_, &message, sizeof message) == static_cast<ssize_t>(sizeof message) &&
               message.event == UFFD_EVENT_PAGEFAULT;
    }

    // Gives every page its bytes (the rest zeros) and lets a held thread go on.
    bool Fill(const std::vector<uint8_t>& bytes) {
        if (!registered_ || filled_) return false;
        std::vector<uint8_t> contents(bytes_, 0);
        std::copy_n(bytes.begin(), std::min(bytes.size(), bytes_), contents.begin());
        uffdio_copy copy{};
        copy.dst = reinterpret_cast<unsigned long>(memory_);
        copy.src = reinterpret_cast<unsigned long>(contents.data());
        copy.len = bytes_;
        filled_ = ::ioctl(fd_, UFFDIO_COPY, &copy) == 0;
        return filled_;
    }
    // Lets a held thread go on with zeros, unless the pages were filled.
    void Release() {
        if (registered_ && !filled_) Fill({});
    }

private:
    std::size_t page_ = 4096;
    std::size_t bytes_ = 0;
    int fd_ = -1;
    uint8_t* memory_ = nullptr;
    bool registered_ = false;
    bool filled_ = false;
    std::string why_;
};

}  // namespace kvx_test
