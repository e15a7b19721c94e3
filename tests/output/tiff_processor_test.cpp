// TIFF files: tags, round trips through the readers, refusals.
#include "output/tiff_processor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "capture/capture_state.h"
#include "output_test_support.h"

namespace {

using Korvinex::TIFF_Processor;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

struct Tags {
    uint32_t width = 0, height = 0, rows_per_strip = 0;
    uint16_t spp = 0, bits = 0, photometric = 0, compression = 0, planar = 0, orientation = 0;
};

Tags Read_Tags(const std::string& path) {
    Tags t;
    // "c": the tags as stored, without libtiff's strip chopping on read.
    TIFF* tif = TIFFOpen(path.c_str(), "rc");
    EXPECT_NE(tif, nullptr) << path;
    if (!tif) return t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &t.rows_per_strip);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.spp);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &t.orientation);
    TIFFClose(tif);
    return t;
}

struct Frame_Case {
    uint16_t width, height, bits, planes;
    uint16_t photometric;
    uint32_t rows_per_strip;
};

class Tiff_Frames : public ::testing::TestWithParam<Frame_Case> {};

TEST_P(Tiff_Frames, TagsAndRoundTrip) {
    const Frame_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".tiff");
    Capture_State state;
    std::string error;
    const std::size_t samples = std::size_t(c.width) * c.height * c.planes;
    const auto f8 = kvx_test::Pattern_8(samples, 6);
    const auto f16 = kvx_test::Pattern_16(samples, 6);
    {
        TIFF_Processor tiff(&s, &state, c.width, c.height, c.bits, c.planes, &error);
        ASSERT_TRUE(c.bits == 16 ? tiff.Write_Frame_16(f16.data()) : tiff.Write_Frame_8(f8.data())) << error;
    }
    const std::string path = dir.Path() + "/Moon__000001__data.tiff";
    const Tags t = Read_Tags(path);
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.height, c.height);
    EXPECT_EQ(t.spp, c.planes);
    EXPECT_EQ(t.bits, c.bits);
    EXPECT_EQ(t.photometric, c.photometric);
    EXPECT_EQ(t.compression, COMPRESSION_NONE);
    EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(t.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(t.rows_per_strip, c.rows_per_strip);

    TIFF_Processor reader;
    int w = 0, h = 0, planes = 0, depth = 0;
    if (c.bits == 16) {
        std::vector<uint16_t> back;
        reader.Read_16(back, w, h, planes, depth, path, true);
        EXPECT_EQ(back, f16);
    } else {
        std::vector<uint8_t> back;
        reader.Read_8(back, w, h, planes, depth, path, true);
        EXPECT_EQ(back, f8);
    }
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(planes, c.planes);
    EXPECT_EQ(depth, c.bits);
}

INSTANTIATE_TEST_SUITE_P(Output, Tiff_Frames,
                         ::testing::Values(Frame_Case{640, 480, 8, 1, PHOTOMETRIC_MINISBLACK, 640},
                                           Frame_Case{640, 48, 8, 3, PHOTOMETRIC_RGB, 1920},
                                           Frame_Case{64, 480, 16, 1, PHOTOMETRIC_MINISBLACK, 480},
                                           Frame_Case{31, 7, 16, 3, PHOTOMETRIC_RGB, 7}),
                         [](const auto& info) {
                             const Frame_Case& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                    std::to_string(c.bits) + "bit_" + std::to_string(c.planes) + "plane";
                         });

TEST(Tiff_Writer, ImageSaversWriteTheGivenPath) {
    Scratch_Dir dir;
    TIFF_Processor saver;
    const auto wide = kvx_test::Pattern_16(64 * 480, 1);
    const std::string path16 = dir.Path() + "/solve.tiff";
    kvx_test::Write_Bytes(path16, {1, 2, 3});  // replaced
    saver.Save_Image_16(wide.data(), 64, 480, 1, 16, path16);
    EXPECT_EQ(Read_Tags(path16).rows_per_strip, 230400u);
    std::vector<uint16_t> back;
    int w = 0, h = 0, planes = 0, depth = 0;
    saver.Read_16(back, w, h, planes, depth, path16, true);
    EXPECT_EQ(back, wide);

    const auto narrow = kvx_test::Pattern_8(10 * 4 * 3, 1);
    const std::string path8 = dir.Path() + "/image.tiff";
    saver.Save_Image_8(narrow.data(), 10, 4, 3, 8, path8);
    EXPECT_EQ(Read_Tags(path8).rows_per_strip, 30u);
    EXPECT_THROW(saver.Save_Image_8(narrow.data(), 10, 4, 3, 8, dir.Path() + "/no/such/folder.tiff"),
                 std::runtime_error);
}

TEST(Tiff_Writer, SolverImageReplacesCaptureFrameRefuses) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "solve", ".tiff", 0);
    const std::string path = dir.Path() + "/solve__000000__data.tiff";
    kvx_test::Write_Bytes(path, {1, 2, 3});
    Capture_State state;
    std::string error;
    const auto frame = kvx_test::Pattern_8(16, 0);
    {
        TIFF_Processor capture(&s, &state, 4, 4, 8, 1, &error);
        EXPECT_THROW(capture.Write_Frame_8(frame.data()), Korvinex::OverWrite_Exception);
    }
    EXPECT_EQ(kvx_test::Read_Bytes(path).size(), 3u);
    // A snapshot's path is prepared too, but its file is never replaced.
    s.index = 0;
    state.snapshot = true;
    state.capture_mode = 4;
    {
        TIFF_Processor snapshot(&s, &state, 4, 4, 8, 1, &error);
        EXPECT_THROW(snapshot.Write_Frame_8(frame.data()), Korvinex::OverWrite_Exception);
    }
    EXPECT_EQ(kvx_test::Read_Bytes(path).size(), 3u);
    s.index = 0;
    state.capture_mode = 5;
    TIFF_Processor solver(&s, &state, 4, 4, 8, 1, &error);
    ASSERT_TRUE(solver.Write_Frame_8(frame.data())) << error;
    EXPECT_GT(kvx_test::Read_Bytes(path).size(), 16u);
}

TEST(Tiff_Writer, HistogramPictureTakesTheLastIndex) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".tiff", 42);
    std::string error;
    const auto rgb = kvx_test::Pattern_8(8 * 2 * 3, 0);
    {
        TIFF_Processor histogram(&s, 8, 2, &error);
        ASSERT_TRUE(histogram.Write_Frame_8(rgb.data())) << error;
    }
    EXPECT_TRUE(kvx_test::Exists(dir.Path() + "/Moon__000041__histogram.tiff"));
    EXPECT_EQ(s.index, 42);
}

// Writes a TIFF the writers never make, for the reader's refusals.
void Make_Tiff(const std::string& path, uint16_t spp, uint16_t bits, uint16_t planar, uint16_t compression) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const uint32_t w = 8, h = 4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (spp == 4) {
        uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uint8_t> row(std::size_t(TIFFScanlineSize(tif)), 7);
    const int samples = planar == PLANARCONFIG_SEPARATE ? spp : 1;
    for (int sample = 0; sample < samples; ++sample)
        for (uint32_t r = 0; r < h; ++r) ASSERT_GE(TIFFWriteScanline(tif, row.data(), r, uint16_t(sample)), 0);
    TIFFClose(tif);
}

TEST(Tiff_Reader, RefusesWhatItCannotRead) {
    Scratch_Dir dir;
    struct Case {
        const char* file;
        uint16_t spp, bits, planar, compression;
        const char* message;
    } cases[] = {
        {"planar.tiff", 3, 8, PLANARCONFIG_SEPARATE, COMPRESSION_NONE,
         "TIFF Planar unsupported.\n\nPlease submit a TIFF in RGBRGBRGB and not RRRGGGBBB."},
        {"alpha.tiff", 4, 8, PLANARCONFIG_CONTIG, COMPRESSION_NONE,
         "This TIFF seems to have transparency.\n\nTransparency is not supported for calibration frames."},
        {"lzw.tiff", 1, 8, PLANARCONFIG_CONTIG, COMPRESSION_LZW,
         "This TIFF seems to be compressed.\n\nCompression is not supported for calibration frames."},
        {"twelve.tiff", 1, 12, PLANARCONFIG_CONTIG, COMPRESSION_NONE, "Invalid bit depth"},
    };
    TIFF_Processor reader;
    for (const Case& c : cases) {
        const std::string path = dir.Path() + "/" + c.file;
        Make_Tiff(path, c.spp, c.bits, c.planar, c.compression);
        std::vector<uint16_t> buffer;
        int w = 0, h = 0, planes = 0, depth = 0;
        try {
            reader.Read_16(buffer, w, h, planes, depth, path, true);
            ADD_FAILURE() << c.file << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.file;
        }
    }
    // With the switch off a 12-bit file still answers its size.
    std::vector<uint16_t> none;
    int w = 0, h = 0, planes = 0, depth = 0;
    reader.Read_16(none, w, h, planes, depth, dir.Path() + "/twelve.tiff", false);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(depth, 12);
    EXPECT_TRUE(none.empty());

    // Larger than any frame the program handles.
    {
        const std::string wide = dir.Path() + "/wide.tiff";
        TIFF* tif = TIFFOpen(wide.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 70000u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        std::vector<uint8_t> row(70000, 1);
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), 0, 0), 0);
        TIFFClose(tif);
        std::vector<uint8_t> buffer;
        try {
            reader.Read_8(buffer, w, h, planes, depth, wide, true);
            ADD_FAILURE() << "a 70000-pixel row was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "The TIFF image size is not supported.");
        }
        EXPECT_TRUE(buffer.empty());
    }

    // Not a TIFF at all, and no file.
    const std::string garbage = dir.Path() + "/garbage.tiff";
    kvx_test::Write_Bytes(garbage, std::vector<uint8_t>(100, 'x'));
    for (const std::string& path : {garbage, dir.Path() + "/missing.tiff"}) {
        try {
            reader.Read_16(none, w, h, planes, depth, path, true);
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("TIFF Open Error\n\n", 0), 0u) << e.what();
            EXPECT_GT(std::string(e.what()).size(), 17u) << "no reason given";
        }
    }
}

// A little-endian TIFF of one directory that claims an uncompressed
// width x height image of three 16-bit samples per pixel in one strip, and
// holds none of it. A larger length makes the file that long without
// storing anything (a sparse file).
std::size_t Write_Claiming_Tiff(const std::string& path, uint32_t width, uint32_t height, uint64_t length = 0) {
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](uint16_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
    const uint16_t entries = 10;
    const uint32_t bits_at = 8 + 2 + 12 * entries + 4;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag), put16(type), put32(count);
        if (type == 3 && count == 1)
            put16(uint16_t(value)), put16(0);
        else
            put32(value);
    };
    put16(entries);
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bits_at);  // BitsPerSample: 16, 16, 16
    entry(259, 3, 1, 1);        // no compression
    entry(262, 3, 1, 2);        // RGB
    entry(273, 4, 1, bits_at + 6);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, height);
    entry(279, 4, 1, 0xFFFFFFFF);
    entry(284, 3, 1, 1);
    put32(0);
    put16(16), put16(16), put16(16);
    kvx_test::Write_Bytes(path, b);
    if (length > b.size()) truncate(path.c_str(), off_t(length));
    return b.size();
}

TEST(Tiff_Reader, HeaderClaimingMoreThanTheFileHoldsIsRefusedBeforeAnyAllocation) {
    Scratch_Dir dir;
    const std::string path = dir.Path() + "/claim.tiff";
    // 140 bytes claiming 65535 x 65535 x 3 16-bit samples (25.8 GB).
    EXPECT_EQ(Write_Claiming_Tiff(path, 65535, 65535), 140u);
    TIFF_Processor reader;
    for (const bool read : {false, true}) {
        std::vector<uint16_t> buffer;
        int w = 0, h = 0, planes = 0, depth = 0;
        EXPECT_EQ(kvx_test::Error_Of([&] { reader.Read_16(buffer, w, h, planes, depth, path, read); }),
                  "TIFF Open Error\n\nThe file is shorter than the image its header describes.");
        EXPECT_TRUE(buffer.empty());
        EXPECT_EQ(w, 0);
    }
    // The rows are there (a sparse file), but would take more memory than
    // any image may.
    Write_Claiming_Tiff(path, 65535, 65535, 256 + 65535ULL * 65535 * 6);
    std::vector<uint8_t> bytes;
    int w = 0, h = 0, planes = 0, depth = 0;
    EXPECT_EQ(kvx_test::Error_Of([&] { reader.Read_8(bytes, w, h, planes, depth, path, true); }),
              "TIFF Open Error\n\nThe image is larger than 2048 MiB.");
    // A small image whose rows are missing.
    Write_Claiming_Tiff(path, 20, 10);
    EXPECT_EQ(kvx_test::Error_Of([&] { reader.Read_8(bytes, w, h, planes, depth, path, true); }),
              "TIFF Open Error\n\nThe file is shorter than the image its header describes.");
    EXPECT_TRUE(bytes.empty());
}

TEST(Tiff_Writer, WriteFailureIsReportedAndLeavesNoFile) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".tiff");
    Capture_State state;
    std::string error;
    TIFF_Processor tiff(&s, &state, 64, 64, 16, 1, &error);
    const auto frame = kvx_test::Pattern_16(64 * 64, 0);
    {
        kvx_test::File_Size_Limit limit(2000);
        EXPECT_FALSE(tiff.Write_Frame_16(frame.data()));
    }
    EXPECT_EQ(error.rfind("TIFF Write Error: File too large", 0), 0u) << error;
    EXPECT_FALSE(kvx_test::Exists(dir.Path() + "/Moon__000001__data.tiff"));
}

}  // namespace
