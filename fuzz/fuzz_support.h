#pragma once
// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer then keeps the input), the input as a text or as a source of
// values, and a private folder for the targets whose parser reads a file.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvx_fuzz {

// Removes the private folder (below); safe to call more than once.
inline void Remove_Private_Folder();

// Stops the run: a promise of the code that the input broke. The private
// folder goes first, as abort() skips what atexit() would remove.
[[noreturn]] inline void Check_Failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    Remove_Private_Folder();
    std::abort();
}

}  // namespace kvx_fuzz

// A promise of the code that the input broke; what is a C string.
#define FUZZ_CHECK(condition, what)                                          \
    do {                                                                     \
        if (!(condition)) kvx_fuzz::Check_Failed((what), __FILE__, __LINE__); \
    } while (0)

namespace kvx_fuzz {

inline std::string Text(const uint8_t* data, std::size_t size) {
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut into parts at each zero byte (a text holds none); at most
// count parts, the last one taking the rest.
inline std::vector<std::string> Parts(const uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < count)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    parts.resize(count);
    return parts;
}

// Values taken from the input one after the other; past its end every
// value is zero (an empty text).
class Byte_Source {
public:
    Byte_Source(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // n bytes (at most 8), big-endian.
    uint64_t Bytes(int n) {
        uint64_t value = 0;
        for (int i = 0; i < n; ++i) value = (value << 8) | Byte();
        return value;
    }
    int32_t Int() { return int32_t(uint32_t(Bytes(4))); }
    bool Bool() { return (Byte() & 1) != 0; }
    // A finite number: a whole one with a few decimals (as users type
    // them), or any normal double.
    double Double() {
        const uint8_t form = Byte();
        if (form & 1) {
            const uint64_t bits = Bytes(8);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isnormal(value)) return value;
        }
        return double(Int()) / std::pow(10.0, form % 7);
    }
    // A text of up to max bytes, none of them zero.
    std::string Text(std::size_t max) {
        const std::size_t length = Byte() % (max + 1);
        std::string text;
        for (std::size_t i = 0; i < length && !Empty(); ++i) {
            const char c = char(Byte());
            if (c != 0) text += c;
        }
        return text;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A folder of this process's own in the temporary folder,
// "kvx_fuzz_<process id>_XXXXXX", removed at exit and when a check fails.
// A run that ended otherwise (a sanitizer's report, a time-out, a kill)
// leaves its folder behind: the next run removes every such folder of
// this user whose process is gone.
inline std::string& Folder_Made() {
    static std::string folder;
    return folder;
}

inline std::string Temporary_Folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

inline void Remove_Private_Folder() {
    std::string& folder = Folder_Made();
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
}

inline void Remove_Folders_Left_Behind(const std::string& dir) {
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    const std::string stem = "kvx_fuzz_";
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, stem.size(), stem) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + stem.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '_') continue;  // not one of ours
        const std::string path = dir + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // its process still runs
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ::closedir(listing);
}

// The first call decides where: in dir, the temporary folder by default.
inline const std::string& Private_Folder(const std::string& dir = Temporary_Folder()) {
    std::string& folder = Folder_Made();
    if (folder.empty()) {
        Remove_Folders_Left_Behind(dir);
        std::string pattern = dir + "/kvx_fuzz_" + std::to_string(::getpid()) + "_XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (made == nullptr) {
            std::fprintf(stderr, "fuzz: no private folder in %s\n", dir.c_str());
            std::abort();
        }
        folder = made;
        static const bool registered = std::atexit([] { Remove_Private_Folder(); }) == 0;
        (void)registered;
    }
    return folder;
}

// Writes the bytes to name in the private folder; the path.
inline std::string Write_File(const std::string& name, const uint8_t* data, std::size_t size) {
    const std::string path = Private_Folder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "the input's file cannot be written");
    if (size != 0) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size, "the input's file cannot be written");
    FUZZ_CHECK(std::fclose(f) == 0, "the input's file cannot be written");
    return path;
}

}  // namespace kvx_fuzz
