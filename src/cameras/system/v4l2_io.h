#pragma once
// The system calls through which the V4L2 processor reaches video device
// nodes: open, close, ioctl, mmap and munmap, and the wait for a filled
// buffer (poll) that keeps a stalled device from holding the capture thread.
// Each answers as the system call does: -1 (or MAP_FAILED) with errno set on
// failure. The processor uses the kernel's calls unless it is handed another
// set (the tests' fake devices).

#include <cstddef>
#include <sys/types.h>

namespace Korvinex {

class V4l2_Io {
public:
    virtual ~V4l2_Io() = default;

    virtual int Open(const char* path, int flags) = 0;
    virtual int Close(int fd) = 0;
    // Interrupted calls are made again.
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void* Map(std::size_t length, int protection, int flags, int fd, off_t offset) = 0;
    virtual int Unmap(void* address, std::size_t length) = 0;
    // Waits up to timeout_ms for the device to have a filled buffer: 1 when
    // it has, 0 when the time ran out, -1 with errno on failure.
    virtual int Wait_For_Frame(int fd, int timeout_ms) = 0;
};

// The kernel's calls.
class System_V4l2_Io : public V4l2_Io {
public:
    int Open(const char* path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    void* Map(std::size_t length, int protection, int flags, int fd, off_t offset) override;
    int Unmap(void* address, std::size_t length) override;
    int Wait_For_Frame(int fd, int timeout_ms) override;
};

// The process's one set of kernel calls.
V4l2_Io& System_V4l2();

}  // namespace Korvinex
