/*
 * Makes a temporary folder that lives as long as its object, and gives callers a way to open a
 * file and write a whole buffer into it. Failures while making, opening or writing throw
 * std::runtime_error; the destructor ignores its own.
 */
#include "indi/ui/private_files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

Private_Temp_Folder::Private_Temp_Folder(const std::string& parent) {
    std::string pattern = (parent.empty() ? std::string("/tmp") : parent) + "/kvx_indi_XXXXXX";
    // mkdtemp writes the final name over the six X's in place, so it needs a writable,
    // zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("Unable to make a temporary folder in " + parent + " (" +
                                 std::strerror(errno) + ")");
    path_ = name.data();
}

Private_Temp_Folder::~Private_Temp_Folder() {
    // Only plain files are ever put here.
    if (DIR* folder = ::opendir(path_.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            // rmdir removes only an empty folder, so the entries go first.
            if (name != "." && name != "..") ::unlink((path_ + "/" + name).c_str());
        }
        ::closedir(folder);
    }
    ::rmdir(path_.c_str());
}

int Open_Private_File(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Unable to write " + path + " (" + std::strerror(errno) + ")");
    return fd;
}

void Write_All(int fd, const char* data, size_t size, const std::string& what) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        // A result of 0 would leave size unchanged and loop forever, so it counts as a failure.
        if (written <= 0)
            throw std::runtime_error("Unable to write " + what + " (" +
                                     (written < 0 ? std::strerror(errno) : "nothing written") + ")");
        // After a short write, say 4 of 10 bytes, the loop goes on with the other 6.
        data += written;
        size -= static_cast<size_t>(written);
    }
}
