// BMP and PNG frame writers: file layout and refusals.
#include <gtest/gtest.h>

#include "output/bmp_processor.h"
#include "output/png_processor.h"
#include "output_test_support.h"

namespace {

using Korvinex::BMP_Processor;
using Korvinex::PNG_Processor;
using kvx_test::LE32;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// One geometry to check. The row and padding sizes are given as numbers rather than computed, so
// the expected layout doesn't depend on the writer's arithmetic. They must satisfy row = 3 * width
// + padding with row a multiple of four: 641 pixels take 1923 bytes, one zero byte follows, and
// the row is 1924. The factor is 3 even when planes is 1, because grey frames are stored as 24-bit
// pixels too.
struct Bmp_Case {
    uint16_t width, height, planes;
    uint32_t row, padding;
};

class Bmp_Layout : public ::testing::TestWithParam<Bmp_Case> {};

TEST_P(Bmp_Layout, HeadersRowsAndPadding) {
    const Bmp_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".bmp");
    std::string error;
    const auto frame = kvx_test::Pattern_8(std::size_t(c.width) * c.height * c.planes, 5);
    {
        // The inner block ends the writer's life before the file is read back, so the checks see
        // the file as a finished writer leaves it.
        BMP_Processor bmp(&s, c.width, c.height, c.planes, &error);
        ASSERT_TRUE(bmp.Write_Frame_8(frame.data())) << error;
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.bmp");
    const uint32_t image = c.row * c.height;
    // This must be an ASSERT: the header checks and the pixel loops index the bytes without a
    // bounds check and rely on this size. For the 5x3 case it is 54 + 3 * 16 = 102.
    ASSERT_EQ(b.size(), 54u + image);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(LE32(b, 2), 54u + image);
    EXPECT_EQ(LE32(b, 6), 0u);
    EXPECT_EQ(LE32(b, 10), 54u);
    EXPECT_EQ(LE32(b, 14), 40u);
    EXPECT_EQ(int32_t(LE32(b, 18)), c.width);
    // A negative height marks a bitmap whose rows run from top to bottom. The pixel loop below
    // depends on this, as it looks for frame row y at file row y without flipping.
    EXPECT_EQ(int32_t(LE32(b, 22)), -int32_t(c.height));
    EXPECT_EQ(kvx_test::LE16(b, 26), 1);
    EXPECT_EQ(kvx_test::LE16(b, 28), 24);
    EXPECT_EQ(LE32(b, 30), 0u);
    EXPECT_EQ(LE32(b, 34), image);
    for (uint32_t y = 0; y < c.height; ++y) {
        // Rows follow the 14 + 40 header bytes at a distance of row, not of 3 * width. In the 5x3
        // case they start at 54, 70 and 86.
        const std::size_t at = 54 + std::size_t(y) * c.row;
        for (uint32_t x = 0; x < c.width; ++x)
            for (uint32_t k = 0; k < 3; ++k) {
                // A grey sample is expected three times, once for each k. Colour bytes are
                // expected in the order they have in the frame, with no channels swapped.
                const uint8_t want =
                    c.planes == 1 ? frame[y * c.width + x] : frame[(std::size_t(y) * c.width + x) * 3 + k];
                ASSERT_EQ(b[at + 3 * x + k], want) << "row " << y << " pixel " << x;
            }
        for (uint32_t p = 0; p < c.padding; ++p) ASSERT_EQ(b[at + c.width * 3u + p], 0) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Output, Bmp_Layout,
                         ::testing::Values(Bmp_Case{640, 480, 1, 1920, 0}, Bmp_Case{641, 480, 3, 1924, 1},
                                           Bmp_Case{5, 3, 1, 16, 1}, Bmp_Case{6, 2, 3, 20, 2}),
                         [](const auto& info) {
                             // googletest needs a unique name for each case, made of letters,
                             // digits and underscores, here for example 641x480_3plane. A second
                             // case with the same width, height and planes would clash.
                             const Bmp_Case& c = info.param;
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                    std::to_string(c.planes) + "plane";
                         });

TEST(Bmp_Writer, EveryFrameIsAFileOfItsOwn) {
    Scratch_Dir dir;
    // Starting at 41 instead of the default 1 shows that the numbering follows the settings: two
    // frames from one writer must give 000041 and 000042.
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".bmp", 41);
    std::string error;
    BMP_Processor bmp(&s, 4, 4, 1, &error);
    const auto frame = kvx_test::Pattern_8(16, 0);
    ASSERT_TRUE(bmp.Write_Frame_8(frame.data()));
    ASSERT_TRUE(bmp.Write_Frame_8(frame.data()));
    EXPECT_TRUE(kvx_test::Exists(dir.Path() + "/Moon__000041__data.bmp"));
    EXPECT_TRUE(kvx_test::Exists(dir.Path() + "/Moon__000042__data.bmp"));
    uint16_t wide[16] = {};
    // The 16-bit call is refused through its return value and the shared error string, not by an
    // exception.
    EXPECT_FALSE(bmp.Write_Frame_16(wide));
    EXPECT_EQ(error, "Save format not supported for your specific settings.");
}

TEST(Bmp_Writer, CreateFailureNamesTheBitmap) {
    // Building the writer for a missing folder is expected to succeed. The failure shows only when
    // the first frame needs its file, and the error then joins the writer's own wording with the
    // system's text for ENOENT.
    Capture_Settings s = Settings_For("/nonexistent_kvx_folder", "Moon", ".bmp");
    std::string error;
    BMP_Processor bmp(&s, 4, 4, 3, &error);
    const auto frame = kvx_test::Pattern_8(48, 0);
    EXPECT_FALSE(bmp.Write_Frame_8(frame.data()));
    EXPECT_NE(error.find("Bitmap"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// The chunks of a PNG file: type and data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Png_Chunks(const std::vector<uint8_t>& b) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    // The chunks start after the 8-byte PNG signature.
    std::size_t at = 8;
    // Twelve bytes is the smallest chunk: 4 for the length, 4 for the type and 4 for the checksum,
    // with no data.
    while (at + 12 <= b.size()) {
        // PNG stores lengths with the high byte first, so the little-endian helpers of the test
        // support don't fit here.
        const uint32_t size = uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
        chunks.emplace_back(kvx_test::Text(b, at + 4, 4),
                            std::vector<uint8_t>(b.begin() + long(at + 8), b.begin() + long(at + 8 + size)));
        // The length counts the data alone. An IHDR of 13 bytes takes 25, so the next chunk starts
        // at 8 + 25 = 33.
        at += 12 + size;
    }
    return chunks;
}

TEST(Png_Writer, SixteenBitGreyIsStoredHighByteFirstUncompressed) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".png");
    std::string error;
    std::vector<uint16_t> frame(8 * 2, 0);
    // The two bytes differ, so a swapped order would show up as 0x34, 0x12.
    frame[0] = 0x1234;
    {
        PNG_Processor png(&s, 8, 2, 16, 1, &error);
        ASSERT_TRUE(png.Write_Frame_16(frame.data())) << error;
    }
    const auto b = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.png");
    ASSERT_GT(b.size(), 8u);
    const auto chunks = Png_Chunks(b);
    ASSERT_FALSE(chunks.empty());
    ASSERT_EQ(chunks[0].first, "IHDR");
    // IHDR data holds width and height in 4 bytes each, so the bit depth is at offset 8 and the
    // colour type at 9.
    EXPECT_EQ(chunks[0].second[8], 16);  // bit depth
    EXPECT_EQ(chunks[0].second[9], 0);   // grey
    // Stored zlib blocks: the first row's filter byte, then 0x12, 0x34.
    std::vector<uint8_t> idat;
    // The zlib stream may be split over several IDAT chunks, so their data is joined before any
    // offset into it is used.
    for (const auto& c : chunks)
        if (c.first == "IDAT") idat.insert(idat.end(), c.second.begin(), c.second.end());
    ASSERT_GT(idat.size(), 10u);
    // Bytes 0 and 1 are the zlib header and byte 2 opens the first deflate block. Its bits 1 and 2
    // give the block type, where 0 means stored. Four length bytes follow at 3 to 6, which puts
    // the first image byte at 7.
    EXPECT_EQ(idat[2] & 0x06, 0) << "a stored block";
    EXPECT_EQ(idat[7], 0);  // filter type of row 0
    EXPECT_EQ(idat[8], 0x12);
    EXPECT_EQ(idat[9], 0x34);
}

TEST(Png_Writer, ColourEightBitHasColourTypeTwo) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".png");
    std::string error;
    const auto frame = kvx_test::Pattern_8(7 * 3 * 3, 0);
    {
        PNG_Processor png(&s, 7, 3, 8, 3, &error);
        ASSERT_TRUE(png.Write_Frame_8(frame.data())) << error;
    }
    const auto chunks = Png_Chunks(kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.png"));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].second[8], 8);
    EXPECT_EQ(chunks[0].second[9], 2);
}

TEST(Png_Writer, HistogramFormReplacesItsPictureFrameWriterRefuses) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".png", 42);
    // The histogram belongs to the capture just finished, so with the settings at 42 its picture
    // carries 41.
    const std::string picture = dir.Path() + "/Moon__000041__histogram.png";
    kvx_test::Write_Bytes(picture, {'o', 'l', 'd'});
    std::string error;
    const auto rgb = kvx_test::Pattern_8(4 * 4 * 3, 0);
    {
        PNG_Processor histogram(&s, 4, 4, &error);
        ASSERT_TRUE(histogram.Write_Frame_8(rgb.data())) << error;
    }
    // The old content was 3 bytes and a PNG signature alone takes 8, so a larger size proves the
    // picture was replaced.
    EXPECT_GT(kvx_test::Read_Bytes(picture).size(), 8u);
    EXPECT_EQ(s.index, 42);

    kvx_test::Write_Bytes(dir.Path() + "/Moon__000042__data.png", {'o', 'l', 'd'});
    PNG_Processor frames(&s, 4, 4, 8, 3, &error);
    // Unlike the histogram form, the frame form uses the current index, 42, and throws on an
    // existing file instead of returning false.
    EXPECT_THROW(frames.Write_Frame_8(rgb.data()), Korvinex::OverWrite_Exception);
    EXPECT_EQ(kvx_test::Read_Bytes(dir.Path() + "/Moon__000042__data.png").size(), 3u);
}

TEST(Png_Writer, LibpngErrorIsReportedNotFatal) {
    // A width of zero is an error inside libpng (png_set_IHDR): it must come
    // back as an error text, never end the program.
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".png");
    std::string error;
    // Construction with a width of zero goes through; the error is expected from the first written
    // frame.
    PNG_Processor png(&s, 0, 4, 8, 1, &error);
    uint8_t frame[4] = {};
    EXPECT_FALSE(png.Write_Frame_8(frame));
    EXPECT_NE(error.find("PNG encoding error: "), std::string::npos) << error;
    EXPECT_FALSE(kvx_test::Exists(dir.Path() + "/Moon__000001__data.png")) << "no broken file is left";
}

TEST(Png_Writer, WriteFailureIsReportedAndLeavesNoFile) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".png");
    std::string error;
    PNG_Processor png(&s, 64, 64, 8, 1, &error);
    const auto frame = kvx_test::Pattern_8(64 * 64, 0);
    {
        // The 4096 samples don't fit in 1000 bytes. The limit holds for the whole process, so its
        // block ends before anything else is checked.
        kvx_test::File_Size_Limit limit(1000);
        EXPECT_FALSE(png.Write_Frame_8(frame.data()));
    }
    EXPECT_EQ(error, "File too large writing PNG file");
    EXPECT_FALSE(kvx_test::Exists(dir.Path() + "/Moon__000001__data.png"));
}

TEST(Bmp_Writer, WriteFailureIsReportedAndLeavesNoFile) {
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".bmp");
    std::string error;
    BMP_Processor bmp(&s, 64, 64, 1, &error);
    const auto frame = kvx_test::Pattern_8(64 * 64, 0);
    {
        // The bitmap would need 54 + 64 * 192 = 12342 bytes, so the write breaks off after the
        // file has been created.
        kvx_test::File_Size_Limit limit(1000);
        EXPECT_FALSE(bmp.Write_Frame_8(frame.data()));
    }
    // The system's text comes last here, whereas the PNG writer puts it first.
    EXPECT_EQ(error, "Windows Bitmap write error: File too large");
    EXPECT_FALSE(kvx_test::Exists(dir.Path() + "/Moon__000001__data.bmp"));
}

}  // namespace
