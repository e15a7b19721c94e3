#pragma once
// Helpers shared by the writer tests: a scratch folder, capture settings that
// point into it, and file reading.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <filesystem>

#include "core/records.h"
#include "output/byte_order.h"

namespace kvx_test {

class Scratch_Dir {
public:
    Scratch_Dir() {
        char pattern[] = "/tmp/kvx_output_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~Scratch_Dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch_Dir(const Scratch_Dir&) = delete;
    Scratch_Dir& operator=(const Scratch_Dir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Settings that name files "<dir>/<prefix>__<index>__data<ext>", time stamps off.
inline Capture_Settings Settings_For(const std::string& dir, const std::string& prefix, const std::string& extension,
                                     int32_t index = 1) {
    Capture_Settings s;
    s.path = dir;
    s.Sub_Folder.clear();
    s.prefix = prefix;
    s.extension = extension;
    s.index = index;
    s.timestamp_toggle = false;
    s.timestamp_adv = false;
    return s;
}

inline std::vector<uint8_t> Read_Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Write_Bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t LE32(const std::vector<uint8_t>& b, std::size_t at) { return Korvinex::Get_LE32(&b[at]); }
inline uint16_t LE16(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline uint64_t LE64(const std::vector<uint8_t>& b, std::size_t at) { return Korvinex::Get_LE64(&b[at]); }
inline std::string Text(const std::vector<uint8_t>& b, std::size_t at, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(&b[at]), n);
}

// A frame whose bytes follow a pattern that differs from frame to frame.
inline std::vector<uint8_t> Pattern_8(std::size_t bytes, unsigned seed) {
    std::vector<uint8_t> f(bytes);
    for (std::size_t i = 0; i < bytes; ++i) f[i] = uint8_t(i * 7 + seed * 13);
    return f;
}

inline std::vector<uint16_t> Pattern_16(std::size_t samples, unsigned seed) {
    std::vector<uint16_t> f(samples);
    for (std::size_t i = 0; i < samples; ++i) f[i] = uint16_t(i * 257 + seed * 4099);
    return f;
}

// Limits the size of files this process writes, so that a write fails the
// way it fails on a full disk (with EFBIG instead of ENOSPC).
class File_Size_Limit {
public:
    explicit File_Size_Limit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit now = old_;
        now.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~File_Size_Limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// A video writer that brings its container on disk up to date after every
// frame instead of at most twice a second.
template <class Writer>
class Eager : public Writer {
public:
    template <class... Args>
    explicit Eager(Args&&... args) : Writer(std::forward<Args>(args)...) {
        this->Use_Container_Update_Interval(std::chrono::milliseconds(0));
    }
};

// A FITS file whose one header block claims an image of the given axes and
// holds none of its samples. A larger length makes the file that long
// without storing anything (a sparse file), so that the samples would be
// there and only the size of the image can be refused.
inline void Write_Fits_Header_Only(const std::string& path, int bitpix, const std::vector<long long>& axes,
                                   uint64_t length = 2880) {
    std::string header;
    auto card = [&](const std::string& key, const std::string& value) {
        char text[81];
        std::snprintf(text, sizeof text, "%-8s= %20s", key.c_str(), value.c_str());
        std::string c = text;
        c.resize(80, ' ');
        header += c;
    };
    card("SIMPLE", "T");
    card("BITPIX", std::to_string(bitpix));
    card("NAXIS", std::to_string(axes.size()));
    for (std::size_t i = 0; i < axes.size(); ++i) card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i]));
    if (bitpix == 16) {
        card("BZERO", "32768");
        card("BSCALE", "1");
    }
    header += std::string("END").append(77, ' ');
    header.resize(2880, ' ');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), std::streamsize(header.size()));
    out.close();
    if (length > header.size()) truncate(path.c_str(), off_t(length));
}

// The text of the std::runtime_error the call throws, or "<no error>".
template <class Call>
std::string Error_Of(Call&& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// The number of descriptors this process has open.
inline int Open_Descriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kvx_test
