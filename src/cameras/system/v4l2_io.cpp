/*
 * Passes the V4L2 processor's device calls on to the kernel, with close-on-exec added when opening
 * and interrupted ioctls repeated.
 */
#include "cameras/system/v4l2_io.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Korvinex {

int System_V4l2_Io::Open(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); }

int System_V4l2_Io::Close(int fd) { return ::close(fd); }

int System_V4l2_Io::Ioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

void* System_V4l2_Io::Map(std::size_t length, int protection, int flags, int fd, off_t offset) {
    return ::mmap(nullptr, length, protection, flags, fd, offset);
}

int System_V4l2_Io::Unmap(void* address, std::size_t length) { return ::munmap(address, length); }

int System_V4l2_Io::Wait_For_Frame(int fd, int timeout_ms) {
    pollfd watched{};
    watched.fd = fd;
    watched.events = POLLIN;
    const int result = ::poll(&watched, 1, timeout_ms);
    // An interrupted wait counts as time run out, so the caller simply waits again and can look
    // for a stop in between.
    if (result <= 0) return result == 0 || errno == EINTR ? 0 : -1;
    // Readable, or in error: the dequeue that follows says which.
    return 1;
}

// The object is made on the first call and shared by later callers; it holds no state of its own.
V4l2_Io& System_V4l2() {
    static System_V4l2_Io io;
    return io;
}

}  // namespace Korvinex
