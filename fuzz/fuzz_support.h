#pragma once
// What the fuzz targets share: a check that stops the run with a message
// (libFuzzer then keeps the input), the input as a text, and a private
// folder for the targets whose parser reads a file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

// A promise of the code that the input broke.
#define FUZZ_CHECK(condition, what)                                                               \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            std::abort();                                                                         \
        }                                                                                         \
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

// A folder of this process's own under /tmp, removed at exit.
inline std::string& Folder_Made() {
    static std::string folder;
    return folder;
}
inline const std::string& Private_Folder() {
    std::string& folder = Folder_Made();
    if (folder.empty()) {
        char pattern[] = "/tmp/kvx_fuzz_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        FUZZ_CHECK(made != nullptr, "no private folder");
        folder = made;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder_Made(), ignored);
        });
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
