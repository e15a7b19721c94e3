/*
 * Makes or finds the folder first and judges afterwards what stands at that path, so a folder that
 * was already there must pass the same test as a new one.
 */
#include "solver/solver_folder.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string Private_Solver_Folder(const std::string& base) {
    struct stat info {};
    if (base.empty() || ::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error("The temporary save path is not a folder: " + base);
    // A base of "/tmp//" gives "/tmp/korvinex-solver-1000" for user id 1000.
    std::string folder = base;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/korvinex-solver-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Unable to create the folder " + folder + ": " + std::strerror(errno));
    // lstat does not follow a link, so a link fails the folder test below.
    if (::lstat(folder.c_str(), &info) != 0)
        throw std::runtime_error("Unable to read the folder " + folder + ": " + std::strerror(errno));
    // 0077 masks the group and other bits: 0700 passes, 0750 fails.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        throw std::runtime_error("The folder " + folder +
                                 " is not a private folder of this user; remove it or choose "
                                 "another temporary save path.");
    return folder;
}
