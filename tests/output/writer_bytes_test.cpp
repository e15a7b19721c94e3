// The bytes of closed files, pinned: however the writers come to produce
// their files, what ends up on disk stays what readers have been given so
// far. Each case writes known frames with a known state and compares a
// 64-bit FNV-1a digest of the file; the SER start time and time stamps are
// the clock's, so they are blanked before the digest.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "avi_test_support.h"
#include "capture/capture_state.h"
#include "output/fits_processor.h"
#include "output/ser_processor.h"
#include "output_test_support.h"

namespace {

using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// Each byte is mixed in before the multiplication, and the product wraps modulo 2^64 as unsigned
// arithmetic does. The order of the bytes counts as well as their values; empty input returns the
// starting value.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ULL;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ULL;
    }
    return h;
}

// The fixed width makes a failed comparison print in the form the case tables use. "0x", 16 digits
// and the terminator take 19 of the 24 bytes.
std::string Hex(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

// Every frame differs from the last, and its first bytes carry its number.
std::vector<uint8_t> Frame_8(std::size_t bytes, unsigned n) {
    auto f = kvx_test::Pattern_8(bytes, n);
    // The number is cut to eight bits, so frame 256 starts with 0 again in the 4100-frame AVI
    // case. The frame must hold at least one byte.
    f[0] = uint8_t(n);
    return f;
}

// A colour_id of 100 or more means three samples per pixel, anything lower one. bits chooses the
// writer call: 16 takes the 16-bit one, other values the 8-bit one.
struct Ser_Case {
    const char* name;
    uint16_t width, height;
    int32_t colour_id;
    uint16_t bits;
    int frames;
    bool time_stamps;
    uint64_t digest;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Ser_Case& c, std::ostream* out) { *out << c.name; }

class Ser_Bytes : public ::testing::TestWithParam<Ser_Case> {};

TEST_P(Ser_Bytes, ClosedFileIsUnchanged) {
    const Ser_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".ser");
    s.ser_time_stamps = c.time_stamps;
    s.observer_name = "Ann";
    s.camera_name = "Test Cam";
    s.telescope_name = "C8";
    std::string error;
    // For rgb16 this is 9 * 5 * 3 = 135 samples, or 270 bytes per frame at two bytes a sample.
    const std::size_t samples = std::size_t(c.width) * c.height * (c.colour_id >= 100 ? 3 : 1);
    // Updating the header as the capture runs leaves the closed file as it was.
    for (const bool eager : {false, true}) {
        SCOPED_TRACE(eager ? "header updated after every frame" : "header updated when due");
        // Both passes must write the file numbered 000001 that is read back below, so the index is
        // set again for each.
        s.index = 1;
        std::unique_ptr<Korvinex::SER_Processor> ser;
        if (eager)
            ser = std::make_unique<kvx_test::Eager<Korvinex::SER_Processor>>(&s, c.width, c.height, c.colour_id,
                                                                              c.bits, &error);
        else
            ser = std::make_unique<Korvinex::SER_Processor>(&s, c.width, c.height, c.colour_id, c.bits, &error);
        ASSERT_TRUE(ser->Open_Container()) << error;
        for (int f = 0; f < c.frames; ++f) {
            // The pattern vector is a temporary that lives until the end of this statement, so the
            // pointer is valid only during the call.
            const bool ok = c.bits == 16 ? ser->Write_Frame_16(kvx_test::Pattern_16(samples, unsigned(f)).data())
                                         : ser->Write_Frame_8(Frame_8(samples, unsigned(f)).data());
            ASSERT_TRUE(ok) << error;
        }
        ASSERT_TRUE(ser->Close_Container(c.frames)) << error;
        // The writer is destroyed before the file is read, so the digest covers what is left once
        // its destructor has run too.
        ser.reset();
        // The file is removed as soon as it has been read, so the second pass cannot digest what
        // the first one left behind.
        const std::string path = dir.Path() + "/Moon__000001__data.ser";
        auto b = kvx_test::Read_Bytes(path);
        ::unlink(path.c_str());
        const std::size_t frame_bytes = samples * (c.bits == 16 ? 2 : 1);
        // A SER header takes 178 bytes and the frames follow without gaps. For mono8 that is 178 +
        // 9 * 561 = 5227, and the nine time stamps of 8 bytes bring the file to 5299.
        const std::size_t frames_end = 178 + frame_bytes * std::size_t(c.frames);
        // This has to stop the test on a wrong size, because the two fills below index the buffer
        // by the expected layout.
        ASSERT_EQ(b.size(), frames_end + (c.time_stamps ? 8u * std::size_t(c.frames) : 0u));
        // Bytes 162 to 177 hold the two 8-byte start times, local and UTC, at the end of the
        // header.
        std::fill(b.begin() + 162, b.begin() + 178, 0);
        // Blanks the time stamp trailer; without time stamps frames_end is the end of the file and
        // the range is empty.
        std::fill(b.begin() + long(frames_end), b.end(), 0);
        EXPECT_EQ(Hex(Digest(b)), Hex(c.digest));
    }
}

// The digests depend on the sizes, the frame patterns and the names set in the test, so changing
// one of those means new digests. GoogleTest needs the case names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Output, Ser_Bytes,
                         ::testing::Values(Ser_Case{"mono8", 33, 17, 0, 8, 9, true, 0x046fe7efc751ec76ULL},
                                           Ser_Case{"mono16", 31, 7, 0, 16, 5, false, 0xc4dfb97b61ea53feULL},
                                           Ser_Case{"rgb16", 9, 5, 100, 16, 4, true, 0x3d307a25d7459327ULL},
                                           Ser_Case{"bayer8", 16, 8, 8, 8, 3, false, 0xb576716a6bfcb4a8ULL}),
                         [](const auto& info) { return std::string(info.param.name); });

// A non-zero riff_frames selects the writer with small limits, and only then does span_frames have
// an effect. Both count frames and are turned into bytes in the test.
struct Avi_Case {
    const char* name;
    uint16_t width, height, planes;
    bool registax;
    uint32_t frames;
    uint32_t riff_frames;  // 0: the real limits
    uint32_t span_frames;
    uint64_t digest;
};

void PrintTo(const Avi_Case& c, std::ostream* out) { *out << c.name; }

class Avi_Bytes : public ::testing::TestWithParam<Avi_Case> {};

TEST_P(Avi_Bytes, ClosedFileIsUnchanged) {
    const Avi_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".avi");
    s.avi_frame_rate = 25;
    std::string error;
    const uint32_t f = uint32_t(c.width) * c.height * c.planes;
    // Updating the sizes and indexes as the capture runs leaves the closed
    // file as it was.
    for (const bool eager : {false, true}) {
        SCOPED_TRACE(eager ? "container updated after every frame" : "container updated when due");
        s.index = 1;
        std::unique_ptr<Korvinex::AVI_Processor> avi;
        // The extra half frame keeps the limit off an exact multiple of the frame size: extended
        // gets 10 * 512 + 256 = 5376 bytes. With riff_frames at 0 the value is computed but not
        // passed on.
        const uint32_t limit = c.riff_frames * f + f / 2;
        // Widened before multiplying, so the product is formed in 64 bits; first_index_full gives
        // 1000000 * 512 = 512000000.
        const uint64_t span = uint64_t(c.span_frames) * f;
        // Four writers come from two choices, small or real limits and eager or normal updating.
        // All are driven through the same base pointer and must give the same digest for a case.
        if (c.riff_frames && eager)
            avi = std::make_unique<kvx_test::Eager<kvx_test::Small_Avi>>(&s, c.width, c.height, c.planes, c.registax,
                                                                         &error, limit, span);
        else if (c.riff_frames)
            avi = std::make_unique<kvx_test::Small_Avi>(&s, c.width, c.height, c.planes, c.registax, &error, limit,
                                                        span);
        else if (eager)
            avi = std::make_unique<kvx_test::Eager<Korvinex::AVI_Processor>>(&s, c.width, c.height, 0, c.planes,
                                                                             c.registax, &error);
        else
            avi = std::make_unique<Korvinex::AVI_Processor>(&s, c.width, c.height, 0, c.planes, c.registax, &error);
        ASSERT_TRUE(avi->Open_Container()) << error;
        for (uint32_t i = 0; i < c.frames; ++i) ASSERT_TRUE(avi->Write_Frame_8(Frame_8(f, i).data())) << error;
        ASSERT_TRUE(avi->Close_Container(int32_t(c.frames))) << error;
        avi.reset();
        const std::string path = dir.Path() + "/Moon__000001__data.avi";
        // Nothing is blanked here, unlike in the SER test: the whole AVI file has to be
        // reproducible.
        EXPECT_EQ(Hex(Digest(kvx_test::Read_Bytes(path))), Hex(c.digest));
        ::unlink(path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Output, Avi_Bytes,
                         ::testing::Values(Avi_Case{"mono", 33, 17, 1, false, 12, 0, 0, 0xf02a301ac95629cfULL},
                                           Avi_Case{"colour_registax", 20, 10, 3, true, 5, 0, 0, 0xc46fc55054fffa03ULL},
                                           Avi_Case{"extended", 32, 16, 1, false, 95, 10, 35, 0xbcbe5cc4030eb928ULL},
                                           Avi_Case{"first_index_full", 32, 16, 1, false, 4100, 3000, 1000000, 0x0ee42e4a4480f57cULL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three planes with colour_layout 1 give one file per colour; the other combinations give one file
// per frame.
struct Fits_Case {
    const char* name;
    uint16_t width, height, planes, bits;
    int colour_layout;
    uint64_t digest;  // of the files of one frame, one after another
};

void PrintTo(const Fits_Case& c, std::ostream* out) { *out << c.name; }

class Fits_Bytes : public ::testing::TestWithParam<Fits_Case> {
protected:
    void SetUp() override {
        // LOCALTIM is the local time of the frame.
        const char* tz = std::getenv("TZ");
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        old_tz_ = tz ? tz : "";
        // Tells an unset TZ from an empty one, so that TearDown can restore either.
        had_tz_ = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // GoogleTest also calls this after a failed ASSERT, so the process-wide time zone does not
    // leak into later tests.
    void TearDown() override {
        if (had_tz_)
            ::setenv("TZ", old_tz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::string old_tz_;
    bool had_tz_ = false;
};

TEST_P(Fits_Bytes, ClosedFilesAreUnchanged) {
    const Fits_Case c = GetParam();
    Scratch_Dir dir;
    // Numbering starts at 7, which the file names built below count up from.
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".fits", 7);
    s.fits_colour_type = c.colour_layout;
    // Keywords and values are parallel lists matched by position. The apostrophe in the observer's
    // name exercises FITS string quoting, where a quote inside a string is doubled.
    s.fits.keywords = {"OBSERVER", "XPIXSZ", "YPIXSZ", "INSTRUME", "TELESCOP", "OBJECT"};
    s.fits.values = {"Ann O'Neil", "3.75", "Not Set", "Not Set", "Not Set", "Jupiter"};
    s.fits.custom_keywords = {"FOCUS"};
    s.fits.custom_values = {"1200"};
    Capture_State state;
    state.exposure = 1500;
    state.exposure_units = 1000;
    state.binning = 2;
    state.sensor_temperature = -12.5;
    state.pixel_size.x = 2.9;
    state.pixel_size.y = 2.4;
    state.camera_name = "Test Cam";
    state.raw_bayer = c.planes == 3;
    state.debayer_mode = 2;
    state.control_values.gain = 150;
    // A fixed time with a 45 ms fraction keeps the frame's time the same on every run.
    state.last_frame_time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1710018273045));
    std::string error;
    const std::size_t samples = std::size_t(c.width) * c.height * c.planes;
    {
        // The inner block destroys the writer before its files are read.
        Korvinex::FITS_Processor fits(&s, &state, nullptr, c.width, c.height, c.planes, c.bits, &error);
        for (unsigned f = 0; f < 2; ++f) {
            const bool ok = c.bits == 16 ? fits.Write_Frame_16(kvx_test::Pattern_16(samples, f).data())
                                         : fits.Write_Frame_8(Frame_8(samples, f).data());
            ASSERT_TRUE(ok) << error;
        }
    }
    std::vector<uint8_t> all;
    // Two frames of three planes make six files, numbered 7 to 12 with the tags R, G, B, R, G, B;
    // otherwise there are two, numbered 7 and 8.
    const int files = c.planes == 3 && c.colour_layout == 1 ? 6 : 2;
    const char* const tags[3] = {"__R", "__G", "__B"};
    for (int k = 0; k < files; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "/Moon__%06d%s__data.fits", 7 + k, files == 6 ? tags[k % 3] : "");
        const auto b = kvx_test::Read_Bytes(dir.Path() + name);
        // Checked first, since a size of 0 would pass the block test below.
        ASSERT_FALSE(b.empty()) << name;
        // FITS files are made of 2880-byte blocks. Testing each file by itself also catches two
        // wrong sizes that would add up to a whole block.
        ASSERT_EQ(b.size() % 2880, 0u) << name;
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(Hex(Digest(all)), Hex(c.digest));
}

// mono8_whole_block has 60 * 48 = 2880 data bytes, exactly one block with nothing to pad; mono8
// has 851 and needs padding.
INSTANTIATE_TEST_SUITE_P(Output, Fits_Bytes,
                         ::testing::Values(Fits_Case{"mono8", 37, 23, 1, 8, 0, 0xff6fec3a1d6a34b4ULL},
                                           Fits_Case{"mono8_whole_block", 60, 48, 1, 8, 0, 0x2478e43b6dfb4495ULL},
                                           Fits_Case{"mono16", 37, 23, 1, 16, 0, 0x47f5fe8b503a4481ULL},
                                           Fits_Case{"cube8", 13, 11, 3, 8, 0, 0x4d8b0c2ec5525700ULL},
                                           Fits_Case{"cube16", 13, 11, 3, 16, 0, 0x5ac3a01733402fbdULL},
                                           Fits_Case{"triplets8", 13, 11, 3, 8, 1, 0xef27a653cb65021eULL},
                                           Fits_Case{"triplets16", 13, 11, 3, 16, 1, 0x4d3744ab1bda5c55ULL}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
