// FITS files: image layouts, header keywords and the readers.
#include "output/fits_processor.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fitsio.h>
#include <map>
#include <memory>
#include <stdexcept>

#include "capture/capture_state.h"
#include "output/sample_kernels.h"
#include "output/fits_header_reading.h"
#include "output_test_support.h"
#include "support/fits_images.h"

// Under AddressSanitizer no allocation in this test program may exceed
// 1 GiB: one that does ends the program, so a reader that sizes a buffer from
// a header alone cannot pass its tests by luck of the machine's memory.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024:allocator_may_return_null=1"; }
#endif

namespace {

using Korvinex::Conversion_Piece_Samples;
using Korvinex::FITS_Processor;
using kvx_test::Fits_Header;
using kvx_test::Read_Header;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// Writes frames through FITS_Processor into a scratch folder and checks them with CFITSIO, with
// the processor's own readers and byte by byte. SetUp fills the metadata lists and the camera
// state that the header is made from; a test adjusts them, writes, and opens the result under the
// name File gives for its index. Numbering starts at 7 and goes up by one per file written. The
// reader tests build files with CFITSIO or from raw bytes, then damage them or make false claims
// in the header, and expect a refusal with a reason.
class Fits_Test : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = Settings_For(dir_.Path(), "Moon", ".fits", 7);
        Fits_Metadata& m = settings_.fits;
        // The two lists pair up by position, 14 rows each. Tests refer to rows by number: row 3 is
        // INSTRUME and row 5 is YPIXSZ.
        m.keywords = {"OBSERVER", "SITELAT", "SITELONG", "INSTRUME", "XPIXSZ", "YPIXSZ", "TELESCOP",
                      "FOCALLEN", "APERTURE", "OBJECT", "OBJCTRA", "OBJCTDEC", "FILTER", "COMMENT1"};
        m.values = {"Ann O'Neil", "51.5", "-0.1", "Not Set", "3.75", "Not Set", "Not Set",
                    "1200", "200", "Jupiter", "Not Set", "Not Set", "Red", "Not Set"};
        // The middle row has no keyword, so its value must not reach the header, while the rows
        // around it must.
        m.custom_keywords = {"FOCUS", "Not Set", "SEEING"};
        m.custom_values = {"1200", "ignored", "3"};
        state_.exposure = 1500;
        state_.exposure_units = 1000;
        state_.binning = 2;
        state_.sensor_temperature = -12.5;
        state_.pixel_size.x = 2.9;
        state_.pixel_size.y = 2.4;
        state_.camera_name = "Test Cam";
                state_.control_values.gain = 150;
        state_.control_values.black_level = 20;
        // 2024-03-09 21:04:33.045 UTC
        state_.last_frame_time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1710018273045));
    }

    // File(7, "__R") ends in /Moon__000007__R__data.fits. The number is the settings' index at the
    // time of writing.
    std::string File(int index, const char* tag = "") const {
        char name[64];
        std::snprintf(name, sizeof name, "/Moon__%06d%s__data.fits", index, tag);
        return dir_.Path() + name;
    }

    Scratch_Dir dir_;
    Capture_Settings settings_;
    Capture_State state_;
    std::string error_;
};

TEST_F(Fits_Test, SixteenBitMonoRoundTrip) {
    const auto frame = kvx_test::Pattern_16(33 * 7, 2);
    {
        FITS_Processor fits(&settings_, &state_, nullptr, 33, 7, 1, 16, &error_);
        ASSERT_TRUE(fits.Write_Frame_16(frame.data())) << error_;
    }
    const Fits_Header h = Read_Header(File(7));
    EXPECT_EQ(h.bitpix, 16);
    EXPECT_EQ(h.naxis, 2);
    EXPECT_EQ(h.axes[0], 33);
    EXPECT_EQ(h.axes[1], 7);
    // FITS has no unsigned 16-bit type: samples are stored signed with 32768 taken off, and these
    // two keywords tell a reader to add it back. A sample of 65535 is stored as 32767 and 0 as
    // -32768.
    EXPECT_EQ(h["BZERO"], "32768");
    EXPECT_EQ(h["BSCALE"], "1");

    FITS_Processor reader(true);
    std::vector<uint16_t> back;
    int w = 0, ht = 0, planes = 0, depth = 0;
    // The last argument asks for the pixels as well as the sizes; with false the buffer stays
    // empty.
    reader.Read_16(back, w, ht, planes, depth, File(7), true);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(ht, 7);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(depth, 16);
    EXPECT_EQ(back, frame);
    // The width comes from the settings' XPIXSZ. YPIXSZ is "Not Set" there, so the height is the
    // camera's 2.4.
    EXPECT_NEAR(reader.Pixel_Width(), 3.75, 1e-6);
    EXPECT_NEAR(reader.Pixel_Height(), 2.4, 1e-6);
}

// The data unit (samples and the padding to the end of the last record) is
// byte for byte what CFITSIO writes for the same pixels, written at once or
// overlapped: full-scale and zero samples, odd widths, a data unit that ends
// exactly on a record's end and one that needs nearly a whole record of zeros.
TEST_F(Fits_Test, DataUnitIsCfitsiosOwnWriteOfTheSamePixels) {
    struct Case {
        const char* name;
        uint16_t width, height, planes;
    };
    // In bytes, at two per sample: 48 x 30 gives 2880, exactly one record with no padding, and
    // 1441 samples give 2882, which leaves 2878 bytes of zeros in the second record.
    const Case cases[] = {{"mono, odd width", 67, 5, 1},
                          {"mono, ends on a record", 48, 30, 1},
                          {"mono, one sample past a record", 1441, 1, 1},
                          {"cube, odd width", 13, 11, 3}};
    // Runs on through the cases and both modes, 24 files in all, so that no name is used twice in
    // the one folder.
    int index = 7;
    for (const Case& c : cases) {
        for (const bool overlap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (overlap ? ", overlapped" : ", at once"));
            const std::size_t per_plane = std::size_t(c.width) * c.height;
            std::vector<std::vector<uint16_t>> frames;
            for (unsigned f = 0; f < 3; ++f) {
                auto frame = kvx_test::Pattern_16(per_plane * c.planes, f + 1);
                const uint16_t edges[] = {0, 65535, 32768, 32767, 1, 65534, 255, 256};
                // The edge values sit around the sign change at 32768 and the byte change at 256,
                // where a wrong offset or byte order shows. Their places shift by one with each
                // frame, which helps tell the three frames apart.
                for (std::size_t i = 0; i < std::size(edges); ++i) frame[(i * 7 + f) % frame.size()] = edges[i];
                frames.push_back(frame);
            }
            settings_.index = index;
            {
                FITS_Processor fits(&settings_, &state_, nullptr, c.width, c.height, c.planes, 16, &error_);
                if (overlap) fits.Overlap_Writes();
                for (const auto& frame : frames) ASSERT_TRUE(fits.Write_Frame_16(frame.data())) << error_;
                // Close_Container is checked before any file is opened, because with overlapped
                // writes a frame's success alone does not show that its file is finished.
                ASSERT_TRUE(fits.Close_Container(3)) << error_;
            }
            for (unsigned f = 0; f < frames.size(); ++f, ++index) {
                // CFITSIO's write: planes one after another, unsigned values.
                std::vector<uint16_t> planar(frames[f].size());
                // Sample k of pixel i moves from i * planes + k to k * per_plane + i. In the 13 x
                // 11 cube, the second colour of pixel 2 goes from 7 to 143 + 2 = 145.
                for (std::size_t i = 0; i < per_plane; ++i)
                    for (std::size_t k = 0; k < c.planes; ++k) planar[k * per_plane + i] = frames[f][i * c.planes + k];
                const std::string theirs = dir_.Path() + "/cfitsio_" + std::to_string(index) + ".fits";
                int status = 0;
                fitsfile* out = nullptr;
                long axes[3] = {c.width, c.height, c.planes};
                fits_create_diskfile(&out, theirs.c_str(), &status);
                fits_create_img(out, USHORT_IMG, c.planes == 3 ? 3 : 2, axes, &status);
                fits_write_img(out, TUSHORT, 1, LONGLONG(planar.size()), planar.data(), &status);
                fits_close_file(out, &status);
                // One check is enough for the calls above: CFITSIO routines do no work once status
                // is nonzero, and the first error stays in it.
                ASSERT_EQ(status, 0);

                // The two headers hold different keywords and may differ in length, so the
                // comparison starts where each file's data begins.
                auto data_start = [](const std::string& path) {
                    int st = 0;
                    fitsfile* in = nullptr;
                    LONGLONG head = 0, data = -1, end = 0;
                    fits_open_diskfile(&in, path.c_str(), READONLY, &st);
                    fits_get_hduaddrll(in, &head, &data, &end, &st);
                    fits_close_file(in, &st);
                    EXPECT_EQ(st, 0) << path;
                    return std::size_t(data);
                };
                const auto ours = kvx_test::Read_Bytes(File(index));
                const auto expected = kvx_test::Read_Bytes(theirs);
                const std::size_t our_start = data_start(File(index));
                const std::size_t their_start = data_start(theirs);
                ASSERT_EQ(ours.size() % 2880, 0u);
                // The lengths have to match before the comparison below, since std::equal takes it
                // for granted that the second range is as long as the first.
                ASSERT_EQ(ours.size() - our_start, expected.size() - their_start);
                EXPECT_TRUE(std::equal(ours.begin() + long(our_start), ours.end(), expected.begin() + long(their_start)))
                    << "frame " << f;
            }
        }
    }
}

// A 16-bit frame written at once goes out a piece at a time: one that fails
// after its first piece has reached the disk is reported, leaves no part of
// a file behind (nor a master's temporary file), and the next frame is
// written whole.
TEST_F(Fits_Test, WideFrameFailingPartWayLeavesNoFile) {
    // A piece and a half.
    constexpr uint16_t W = 2048;
    // Rows for one and a half pieces at W samples each, so that the write fails after some data
    // has gone out, not at the start.
    constexpr uint16_t H = uint16_t(Conversion_Piece_Samples * 3 / 2 / W);
    const auto frame = kvx_test::Pattern_16(std::size_t(W) * H, 4);
    for (const bool master : {false, true}) {
        SCOPED_TRACE(master ? "master" : "capture frame");
        Scratch_Dir dir;
        // Each round gets a folder of its own, so the checks for an empty folder and for a single
        // file see nothing from the other round.
        settings_.path = dir.Path();
        settings_.index = 7;
        {
            FITS_Processor fits(&settings_, &state_, nullptr, W, H, 1, 16, &error_);
            if (master) fits.Write_Whole_Files();
            {
                // The header and the first piece fit, the frame does not.
                kvx_test::File_Size_Limit limit(Conversion_Piece_Samples * 2 + 100000);
                // The limit is two bytes per sample of one piece plus room for the header. It ends
                // with this scope, so the second write below runs without it.
                EXPECT_FALSE(fits.Write_Frame_16(frame.data()));
            }
            EXPECT_EQ(error_, "FITS write error: File too large");
            // Looks at the whole folder and not at one name, which would miss a master's temporary
            // file.
            EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
            error_.clear();
            ASSERT_TRUE(fits.Write_Frame_16(frame.data())) << error_;
        }
        std::vector<std::filesystem::path> left;
        // Takes whatever file is there, so the test does not depend on which number the retry was
        // given.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) left.push_back(entry.path());
        ASSERT_EQ(left.size(), 1u);
        FITS_Processor reader(true);
        std::vector<uint16_t> back;
        int w = 0, ht = 0, planes = 0, depth = 0;
        reader.Read_16(back, w, ht, planes, depth, left[0].string(), true);
        EXPECT_EQ(back, frame);
        EXPECT_EQ(std::filesystem::file_size(left[0]) % 2880, 0u);
    }
}

TEST_F(Fits_Test, ColourCubeRoundTrip) {
    const auto frame = kvx_test::Pattern_8(9 * 4 * 3, 3);
    {
        FITS_Processor fits(&settings_, &state_, nullptr, 9, 4, 3, 8, &error_);
        ASSERT_TRUE(fits.Write_Frame_8(frame.data())) << error_;
    }
    const Fits_Header h = Read_Header(File(7));
    EXPECT_EQ(h.bitpix, 8);
    EXPECT_EQ(h.naxis, 3);
    EXPECT_EQ(h.axes[2], 3);
    EXPECT_EQ(h["COLRCCD"], "1");
    // A cube is one file, so the index moves by one.
    EXPECT_EQ(settings_.index, 8);

    FITS_Processor reader;
    std::vector<uint8_t> back;
    int w = 0, ht = 0, planes = 0, depth = 0;
    reader.Read_8(back, w, ht, planes, depth, File(7), true);
    EXPECT_EQ(planes, 3);
    EXPECT_EQ(depth, 8);
    // The file holds the colours plane by plane, and the reader must put them back side by side as
    // they were in the frame.
    EXPECT_EQ(back, frame);
}

TEST_F(Fits_Test, ColourTripletsAreThreeFilesWithConsecutiveIndices) {
    settings_.fits_colour_type = 1;
    std::vector<uint16_t> frame(5 * 3 * 3);
    // Each value tells its colour and its pixel: the second colour of pixel 4 is 1004. A plane in
    // the wrong file or a sample in the wrong place then shows in the number.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = uint16_t(1000 * (i % 3) + i / 3);
    {
        FITS_Processor fits(&settings_, &state_, nullptr, 5, 3, 3, 16, &error_);
        ASSERT_TRUE(fits.Write_Frame_16(frame.data())) << error_;
    }
    const char* tags[3] = {"__R", "__G", "__B"};
    for (int k = 0; k < 3; ++k) {
        // The first sample of a pixel goes to the file tagged __R, the second to __G and the third
        // to __B, numbered 7, 8 and 9.
        const std::string path = File(7 + k, tags[k]);
        EXPECT_EQ(Read_Header(path).naxis, 2) << path;
        FITS_Processor reader(true);
        std::vector<uint16_t> plane;
        int w = 0, ht = 0, planes = 0, depth = 0;
        reader.Read_16(plane, w, ht, planes, depth, path, true);
        ASSERT_EQ(plane.size(), 15u);
        for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(plane[i], 1000 * k + i) << path << " " << i;
    }
    // Three files use up three numbers, so the next one is 10.
    EXPECT_EQ(settings_.index, 10);
}

TEST_F(Fits_Test, HeaderKeywords) {
    state_.raw_bayer = false;
    settings_.display_units = true;
    // Indexed by control number. The gain's 0 to 300 makes 150 come out as 50%.
    std::vector<Korvinex::Control_Limits> ranges(18);
    ranges[4] = {0, 300};  // gain
    const auto frame = kvx_test::Pattern_8(16, 0);
    {
        FITS_Processor fits(&settings_, &state_, &ranges, 4, 4, 1, 8, &error_);
        ASSERT_TRUE(fits.Write_Frame_8(frame.data())) << error_;
    }
    const Fits_Header h = Read_Header(File(7));
    EXPECT_EQ(h["OBSERVER"], "Ann O'Neil");
    EXPECT_EQ(h["SITELAT"], "51.5");
    EXPECT_EQ(h["INSTRUME"], "Test Cam");
    EXPECT_NEAR(h.Number("XPIXSZ"), 3.75, 1e-6);
    EXPECT_EQ(h.comments.at("XPIXSZ"), "Pixel width in micrometres");
    EXPECT_NEAR(h.Number("YPIXSZ"), 2.4, 1e-6);  // "Not Set": the camera's pixel size
    EXPECT_EQ(h.comments.at("YPIXSZ"), "Pixel height in micrometres");
    // A telescope has no camera value to fall back on, unlike INSTRUME and YPIXSZ, so the words
    // are written as they are.
    EXPECT_EQ(h["TELESCOP"], "Not Set");
    EXPECT_EQ(h["OBJECT"], "Jupiter");
    EXPECT_EQ(h["FOCUS"], "1200");
    EXPECT_EQ(h["SEEING"], "3");
    EXPECT_FALSE(h.Has("Not Set"));
    EXPECT_EQ(h["COLRCCD"], "0");
    EXPECT_EQ(h.comments.at("COLRCCD"), "Colour = 1, Greyscale = 0");
    EXPECT_NEAR(h.Number("CCD-TEMP"), -12.5, 1e-9);
    EXPECT_EQ(h.comments.at("CCD-TEMP"), "Sensor Temperature");
    EXPECT_FALSE(h.Has("COLORTYP"));
    EXPECT_FALSE(h.Has("BAYERPAT"));
    EXPECT_EQ(h["SWCREATE"], "Korvinex Vuvadur (2.1.0)");
    // 1500 units at 1000 units per millisecond: 1.5 ms, not cut to 1 ms.
    EXPECT_NEAR(h.Number("EXPTIME"), 0.0015, 1e-9);
    EXPECT_NEAR(h.Number("EXPOSURE"), 0.0015, 1e-9);
    EXPECT_EQ(h.comments.at("EXPTIME"), "Exposure in seconds");
    EXPECT_EQ(h["XBINNING"], "2");
    EXPECT_EQ(h["YBINNING"], "2");
    EXPECT_EQ(h["DATE-OBS"], "2024-03-09T21:04:33.045");
    EXPECT_EQ(h.comments.at("DATE-OBS"), "UTC, start of observation");
    // The hour depends on the zone the test runs in, so the check covers the length and the
    // milliseconds, which are the same everywhere.
    EXPECT_EQ(h["LOCALTIM"].size(), 23u);
    EXPECT_EQ(h["LOCALTIM"].substr(19), ".045");
    EXPECT_EQ(h["LST"], "NaN");
    EXPECT_EQ(h["ROWORDER"], "BOTTOM-UP");
    EXPECT_EQ(h["GAIN"], "150");
    EXPECT_EQ(h.comments.at("GAIN"), "native (50% of range)");
    EXPECT_EQ(h["BLKLEVEL"], "20");
    EXPECT_EQ(h.comments.at("BLKLEVEL"), "native (0% of range)");  // no range known
    EXPECT_FALSE(h.Has("GAMMA"));                // -9999: the camera lacks it
}

// A sensor setup and the keywords it must give. The names of the pattern apply while the data is
// still raw; with debayer mode 2 the type is RGB and the pattern NONE.
struct Sensor_Case {
    bool colour_sensor;
    int32_t debayer_mode;
    int32_t pattern;
    const char* colour_type;  // nullptr: neither keyword
    const char* bayer_pattern;
};

TEST_F(Fits_Test, ColourKeywordsFollowTheSensor) {
    // Patterns 0 to 3 are RGGB, BGGR, GBRG and GRBG, and a number outside them, here 9, gives
    // "Unknown". The last row is a mono sensor, which must leave both keywords out.
    const Sensor_Case cases[] = {
        {true, 2, 0, "RGB", "NONE"},        {true, 0, 0, "RGGB", "RGGB"}, {true, 1, 1, "BGGR", "BGGR"},
        {true, 0, 2, "GBRG", "GBRG"},       {true, 0, 3, "GRBG", "GRBG"}, {true, 0, 9, "Unknown", "Unknown"},
        {false, 2, 0, nullptr, nullptr},
    };
    int index = 7;
    for (const Sensor_Case& c : cases) {
        state_.raw_bayer = c.colour_sensor;
        state_.debayer_mode = c.debayer_mode;
        state_.bayer_pattern = c.pattern;
        const auto frame = kvx_test::Pattern_8(16, 0);
        // One plane in each case, colour sensor or not: COLRCCD has to follow the sensor and not
        // the number of planes.
        FITS_Processor fits(&settings_, &state_, nullptr, 4, 4, 1, 8, &error_);
        ASSERT_TRUE(fits.Write_Frame_8(frame.data())) << error_;
        // Read while the processor still exists, so the file must be complete when Write_Frame_8
        // returns. The local index keeps step with the one in the settings.
        const Fits_Header h = Read_Header(File(index++));
        if (c.colour_type) {
            EXPECT_EQ(h["COLORTYP"], c.colour_type);
            EXPECT_EQ(h["BAYERPAT"], c.bayer_pattern);
            EXPECT_EQ(h["COLRCCD"], "1");
        } else {
            EXPECT_FALSE(h.Has("COLORTYP"));
            EXPECT_FALSE(h.Has("BAYERPAT"));
        }
    }
}

TEST_F(Fits_Test, ShortMetadataListsStillGiveTheWholeHeader) {
    // Rows 0 to 2 keep a value. INSTRUME is row 3, so it is left out altogether and does not take
    // the camera's name as it would for "Not Set".
    settings_.fits.values.resize(3);  // keywords has 14 rows, values 3
    // A reading of -255 stands for a camera without a temperature sensor, which the header gives
    // as a text and not as a number.
    state_.sensor_temperature = -255;
    const auto frame = kvx_test::Pattern_8(16, 0);
    {
        FITS_Processor fits(&settings_, &state_, nullptr, 4, 4, 1, 8, &error_);
        ASSERT_TRUE(fits.Write_Frame_8(frame.data())) << error_;
    }
    const Fits_Header h = Read_Header(File(7));
    EXPECT_EQ(h["SITELONG"], "-0.1");
    EXPECT_FALSE(h.Has("INSTRUME"));
    // These do not come from the metadata lists and must be written even though those ran out
    // early.
    for (const char* k : {"COLRCCD", "CCD-TEMP", "SWCREATE", "EXPTIME", "DATE-OBS", "LOCALTIM", "LST", "ROWORDER"})
        EXPECT_TRUE(h.Has(k)) << k;
    EXPECT_EQ(h["CCD-TEMP"], "Not Supported");
}

TEST_F(Fits_Test, HeaderThatCannotBeCompletedIsAnError) {
    settings_.fits.values[5] = "Not Set";  // YPIXSZ from the camera
    state_.pixel_size.y = std::nan("");             // which CFITSIO cannot write
    const auto frame = kvx_test::Pattern_8(16, 0);
    FITS_Processor fits(&settings_, &state_, nullptr, 4, 4, 1, 8, &error_);
    // A header error makes the call fail but keeps the file, unlike a failed write of the samples,
    // which removes it.
    EXPECT_FALSE(fits.Write_Frame_8(frame.data()));
    EXPECT_NE(error_.find("The FITS header could not be completed: There was an error in the FITS routine. "),
              std::string::npos)
        << error_;
    EXPECT_NE(error_.find("YPIXSZ"), std::string::npos) << error_;
    // The rest of the header and the image are there.
    const Fits_Header h = Read_Header(File(7));
    // ROWORDER shows that writing went on after the keyword that failed.
    EXPECT_TRUE(h.Has("ROWORDER"));
}

TEST_F(Fits_Test, InvalidKeywordsAreNotWritten) {
    // Refused in turn for lower case and a blank, for a structural name, for 10 characters where a
    // keyword has room for 8, for another structural name, and for the word that closes a header.
    // OK_KEY is the one to keep.
    settings_.fits.custom_keywords = {"my key", "NAXIS1", "TOOLONGKEY", "BITPIX", "OK_KEY", "END"};
    // Header text is limited to printable ASCII, so the control byte and the byte above 127 in
    // "kept" each become a question mark.
    settings_.fits.custom_values = {"1", "999", "2", "32", "kept\x01\xe9", "x"};
    const auto frame = kvx_test::Pattern_8(16, 0);
    {
        FITS_Processor fits(&settings_, &state_, nullptr, 4, 4, 1, 8, &error_);
        ASSERT_TRUE(fits.Write_Frame_8(frame.data())) << error_;
    }
    const Fits_Header h = Read_Header(File(7));
    // The image's own size and depth show that the custom 999 and 32 did not replace them.
    EXPECT_EQ(h.axes[0], 4);
    EXPECT_EQ(h.bitpix, 8);
    EXPECT_EQ(h["OK_KEY"], "kept??");
    EXPECT_FALSE(h.Has("TOOLONGKEY"));
    EXPECT_TRUE(FITS_Processor::Is_Valid_Keyword("DATE-OBS"));
    EXPECT_FALSE(FITS_Processor::Is_Valid_Keyword("date"));
    // Refused by its name alone; whether the image has a third axis makes no difference.
    EXPECT_FALSE(FITS_Processor::Is_Valid_Keyword("NAXIS3"));
}

// In CFITSIO's extended names a leading "!" means overwrite and "[1]" selects an extension. Read
// that way, the file would end up under another name or not open, both when written and when read
// back.
TEST_F(Fits_Test, FileNamesAreTakenLiterally) {
    // Characters that CFITSIO's file-name syntax would act on.
    settings_.prefix = "!M[1]";
    const auto frame = kvx_test::Pattern_8(16, 0);
    {
        FITS_Processor fits(&settings_, &state_, nullptr, 4, 4, 1, 8, &error_);
        ASSERT_TRUE(fits.Write_Frame_8(frame.data())) << error_;
    }
    const std::string path = dir_.Path() + "/!M[1]__000007__data.fits";
    ASSERT_TRUE(kvx_test::Exists(path));
    FITS_Processor reader(true);
    std::vector<uint8_t> back;
    int w = 0, h = 0, planes = 0, depth = 0;
    reader.Read_8(back, w, h, planes, depth, path, true);
    EXPECT_EQ(back, frame);
}

TEST_F(Fits_Test, ExistingFileIsRefused) {
    // One byte is enough to occupy the name and to show afterwards whether the file was touched.
    kvx_test::Write_Bytes(File(7), {1});
    const auto frame = kvx_test::Pattern_8(16, 0);
    FITS_Processor fits(&settings_, &state_, nullptr, 4, 4, 1, 8, &error_);
    // An existing file is signalled by an exception and not by a false return, so a caller has to
    // handle both.
    EXPECT_THROW(fits.Write_Frame_8(frame.data()), Korvinex::OverWrite_Exception);
    EXPECT_EQ(kvx_test::Read_Bytes(File(7)).size(), 1u);
}

TEST_F(Fits_Test, ReaderChecksBeforeReading) {
    const auto frame = kvx_test::Pattern_8(20 * 10, 0);
    {
        FITS_Processor fits(&settings_, &state_, nullptr, 20, 10, 1, 8, &error_);
        ASSERT_TRUE(fits.Write_Frame_8(frame.data())) << error_;
    }
    FITS_Processor reader(true);
    int w = 0, h = 0, planes = 0, depth = 0;
    std::vector<uint16_t> none;
    // With false the call gives the sizes and leaves the buffer empty, so a caller can check them
    // before it makes room.
    reader.Read_16(none, w, h, planes, depth, File(7), false);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(depth, 8);
    EXPECT_TRUE(none.empty());

    // Read_16 of an 8-bit file: depth 8 and byte samples, which callers refuse by the depth.
    std::vector<uint16_t> bytes;
    // The 200 bytes are packed two to each 16-bit element and not widened, which is why the
    // comparison below is by bytes. A caller that skipped the depth check would take pairs of
    // pixels for one sample.
    reader.Read_16(bytes, w, h, planes, depth, File(7), true);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(std::memcmp(bytes.data(), frame.data(), frame.size()), 0);

    // Into a caller's room: refused when it is too small, nothing written.
    std::vector<uint16_t> room(50, 0xBEEF);
    // The size is given in samples: 50 of them are 100 bytes, and the image needs 200. The filler
    // value shows whether anything was written before the refusal.
    try {
        reader.Read_16(room.data(), room.size(), w, h, planes, depth, File(7), true);
        ADD_FAILURE() << "a 200-byte image went into 100 bytes";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unable to open FITS file.\n\n", 0), 0u) << e.what();
    }
    for (uint16_t v : room) ASSERT_EQ(v, 0xBEEF);
    // 100 samples are exactly 200 bytes, the smallest room that must be accepted.
    std::vector<uint16_t> fits_room(100);
    reader.Read_16(fits_room.data(), fits_room.size(), w, h, planes, depth, File(7), true);
    EXPECT_EQ(std::memcmp(fits_room.data(), frame.data(), frame.size()), 0);
}

TEST_F(Fits_Test, ReaderRefusesCorruptAndUnsupportedFiles) {
    const std::string garbage = dir_.Path() + "/garbage.fits";
    // Longer than one 2880-byte record, so the refusal has to come from the content and not from a
    // file too short for a header.
    kvx_test::Write_Bytes(garbage, std::vector<uint8_t>(4000, 'x'));
    // One axis, and three axes of four planes.
    auto make = [&](const std::string& path, int naxis, long long* axes) {
        int status = 0;
        fitsfile* f = nullptr;
        fits_create_diskfile(&f, path.c_str(), &status);
        fits_create_imgll(f, BYTE_IMG, naxis, axes, &status);
        // Axes beyond naxis count as 1 and are not read, since the array for one axis has a single
        // entry. The line gives 10 samples and the four planes give 64.
        std::vector<uint8_t> data(std::size_t(axes[0] * (naxis > 1 ? axes[1] : 1) * (naxis > 2 ? axes[2] : 1)));
        fits_write_img(f, TBYTE, 1, LONGLONG(data.size()), data.data(), &status);
        fits_close_file(f, &status);
        ASSERT_EQ(status, 0);
    };
    long long line[1] = {10};
    long long four[3] = {4, 4, 4};
    make(dir_.Path() + "/line.fits", 1, line);
    make(dir_.Path() + "/four.fits", 3, four);
    const std::string missing = dir_.Path() + "/missing.fits";

    FITS_Processor reader(true);
    for (const std::string& path : {garbage, dir_.Path() + "/line.fits", dir_.Path() + "/four.fits", missing}) {
        std::vector<uint16_t> buffer;
        int w = 0, h = 0, planes = 0, depth = 0;
        try {
            reader.Read_16(buffer, w, h, planes, depth, path, true);
            ADD_FAILURE() << path << " was read";
        } catch (const std::runtime_error& e) {
            // The shared start is checked and the rest left open, because each of these files
            // fails for a different reason.
            EXPECT_EQ(std::string(e.what()).rfind("Unable to open FITS file.\n\n", 0), 0u) << e.what();
        }
    }
}

TEST_F(Fits_Test, HeaderClaimingMoreThanTheFileHoldsIsRefusedBeforeAnyAllocation) {
    struct Case {
        const char* name;
        int bitpix;
        std::vector<long long> axes;
        uint64_t length;  // of the file; sparse beyond the header
        const char* reason;
    };
    // The length is tested before the size limit: the first case breaks both rules and must report
    // the short file. 100 x 100 bytes need 10,000 and the file has 9,999; as 32-bit floats they
    // need 40,000 and it has 39,999, so the width of a sample comes from bitpix without its sign.
    // The last file has the full length and gets as far as the memory limit.
    const std::vector<Case> cases = {
        // 2,880 bytes claiming 65535 x 65535 x 3 16-bit samples (25.8 GB).
        {"huge claim", 16, {65535, 65535, 3}, 2880, "The file is shorter than the image its header describes."},
        {"short data", 8, {100, 100}, 2880 + 9999, "The file is shorter than the image its header describes."},
        {"float samples", -32, {100, 100}, 2880 + 39999, "The file is shorter than the image its header describes."},
        // The samples are there, but would take more memory than any image may.
        {"too large", 16, {65535, 65535, 3}, 2880 + 65535ULL * 65535 * 6, "The image is larger than 2048 MiB."},
    };
    FITS_Processor reader(true);
    // Counted before the loop so that a file left open by any of the refusals shows up at the end.
    const int descriptors = kvx_test::Open_Descriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Path() + "/claim.fits";
        kvx_test::Write_Fits_Header_Only(path, c.bitpix, c.axes, c.length);
        // Asking for the sizes alone must be refused too, or a caller could make room from a claim
        // that the file does not bear out.
        for (const bool read : {false, true}) {
            std::vector<uint16_t> buffer;
            int w = 0, h = 0, planes = 0, depth = 0;
            EXPECT_EQ(kvx_test::Error_Of([&] { reader.Read_16(buffer, w, h, planes, depth, path, read); }),
                      std::string("Unable to open FITS file.\n\n") + c.reason);
            EXPECT_TRUE(buffer.empty());
            // A refusal leaves the caller's width as it was.
            EXPECT_EQ(w, 0);
            uint16_t room[4];
            EXPECT_THROW(reader.Read_16(room, 4, w, h, planes, depth, path, read), std::runtime_error);
        }
        ::unlink(path.c_str());
    }
    // Every failure closed its file.
    EXPECT_EQ(kvx_test::Open_Descriptors(), descriptors);
}

TEST_F(Fits_Test, PrimaryHeaderWithGroupParametersIsRefusedInMemoryAndOnDisk) {
    // An 8 x 6 image CFITSIO wrote, its header then given group parameters
    // that place its samples 4 GB on: CFITSIO would read them there, far
    // past the bytes of a file held in memory.
    std::size_t size = 2880;
    // Allocated with malloc because CFITSIO grows the buffer with the realloc it is given below.
    // It may move it, so memory and size are read again after closing, and std::free releases it.
    void* memory = std::malloc(size);
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_memfile(&f, &memory, &size, 2880, std::realloc, &status);
    long axes[2] = {8, 6};
    fits_create_img(f, BYTE_IMG, 2, axes, &status);
    std::vector<uint8_t> samples(48, 7);
    fits_write_img(f, TBYTE, 1, 48, samples.data(), &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> good(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    std::free(memory);
    FITS_Processor reader(true);
    // The first row leaves the file unchanged and must read without error, which shows that the
    // refusals come from the card alone. A plain image has PCOUNT 0 and GCOUNT 1; even a PCOUNT of
    // 1 would shift the samples and has to be refused.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"PCOUNT", "4294967295"}, {"PCOUNT", "1"}, {"GCOUNT", "2"}}) {
        SCOPED_TRACE(key + " " + value);
        std::vector<uint8_t> file = good;
        if (!key.empty()) kvx_test::Set_Card(file, 0, key, value);
        const std::string path = dir_.Path() + "/groups.fits";
        {
            std::FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
            std::fclose(out);
        }
        // Starts as zeros, unlike the samples of 7, so the check after a refusal can tell that
        // nothing was copied.
        std::vector<uint8_t> room(48, 0);
        std::vector<uint8_t> disk;
        int w = 0, h = 0, planes = 0, depth = 0;
        const std::string in_memory = kvx_test::Error_Of(
            [&] { reader.Read_Memory(file.data(), file.size(), room.data(), room.size(), w, h, planes, depth, true); });
        const std::string on_disk = kvx_test::Error_Of([&] { reader.Read_8(disk, w, h, planes, depth, path, true); });
        if (key.empty()) {
            EXPECT_EQ(in_memory, "<no error>");
            EXPECT_EQ(on_disk, "<no error>");
            EXPECT_EQ(room, samples);
            EXPECT_EQ(disk, samples);
        } else {
            const std::string refusal =
                "Unable to open FITS file.\n\nThe FITS header describes data other than its image.";
            EXPECT_EQ(in_memory, refusal);
            EXPECT_EQ(on_disk, refusal);
            EXPECT_EQ(room, std::vector<uint8_t>(48, 0));
        }
    }
}

TEST_F(Fits_Test, FileWhoseLastRecordIsCutShortReadsFromDiskAsFromMemory) {
    // A 5 x 4 colour image of 16-bit samples CFITSIO wrote, its file then
    // cut before the end of its last 2880-byte record, as writers that do
    // not pad the data leave it: read alike from disk and from memory while
    // every sample is there, refused alike once one is missing.
    std::size_t size = 2880;
    void* memory = std::malloc(size);
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_memfile(&f, &memory, &size, 2880, std::realloc, &status);
    long axes[3] = {5, 4, 3};
    fits_create_img(f, USHORT_IMG, 3, axes, &status);
    std::vector<uint16_t> planar(60);
    // The values are all different and reach 59 x 1093 + 7 = 64494, so they fit 16 bits and some
    // lie above 32767, where the unsigned offset matters.
    for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = uint16_t(i * 1093 + 7);
    fits_write_img(f, TUSHORT, 1, 60, planar.data(), &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> whole(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
    std::free(memory);
    // One record of header and one of data; the cut positions below are worked out from this.
    ASSERT_EQ(whole.size(), 2u * 2880);
    // The order the readers return: sample p of pixel i comes from p * 20 + i in the file, there
    // being 20 pixels per plane.
    std::vector<uint16_t> interleaved(60);
    for (std::size_t i = 0; i < 20; ++i)
        for (std::size_t p = 0; p < 3; ++p) interleaved[i * 3 + p] = planar[p * 20 + i];

    // 60 samples of two bytes are 120 bytes, so the last one ends at 3000; what follows up to 5760
    // is padding.
    const std::size_t samples_end = 2880 + 120;
    struct Cut {
        std::size_t length;
        bool read;
    };
    // Cut right after the last sample, in the middle of the padding, and one byte into the last
    // sample.
    const Cut cuts[] = {{samples_end, true}, {samples_end + 1000, true}, {samples_end - 1, false}};
    FITS_Processor reader(true);
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut.length));
        // A copy of just this length, so the bytes after the cut are not there for a reader in
        // memory to fall back on.
        const std::vector<uint8_t> file(whole.begin(), whole.begin() + std::ptrdiff_t(cut.length));
        const std::string path = dir_.Path() + "/cut.fits";
        kvx_test::Write_Bytes(path, file);
        std::vector<uint16_t> from_disk, room(60, 0);
        int w = 0, h = 0, planes = 0, depth = 0;
        const std::string on_disk =
            kvx_test::Error_Of([&] { reader.Read_16(from_disk, w, h, planes, depth, path, true); });
        // Read_Memory takes its room in bytes, 120 for 60 samples, where Read_16 counts samples.
        const std::string in_memory = kvx_test::Error_Of(
            [&] { reader.Read_Memory(file.data(), file.size(), room.data(), 120, w, h, planes, depth, true); });
        if (cut.read) {
            EXPECT_EQ(on_disk, "<no error>");
            EXPECT_EQ(in_memory, "<no error>");
            EXPECT_EQ(from_disk, interleaved);
            EXPECT_EQ(room, interleaved);
        } else {
            const std::string refusal =
                "Unable to open FITS file.\n\nThe file is shorter than the image its header describes.";
            EXPECT_EQ(on_disk, refusal);
            EXPECT_EQ(in_memory, refusal);
        }
    }
}

TEST_F(Fits_Test, FileWithoutPixelSizesReadsMinusOne) {
    // Written by CFITSIO directly, so neither the fixture's metadata nor the camera's pixel size
    // gets into the header.
    const std::string path = dir_.Path() + "/plain.fits";
    int status = 0;
    fitsfile* f = nullptr;
    long long axes[2] = {3, 2};
    fits_create_diskfile(&f, path.c_str(), &status);
    fits_create_imgll(f, USHORT_IMG, 2, axes, &status);
    uint16_t data[6] = {1, 2, 3, 4, 5, 65535};
    fits_write_img(f, TUSHORT, 1, 6, data, &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);

    FITS_Processor reader(true);
    std::vector<uint16_t> back;
    int w = 0, h = 0, planes = 0, depth = 0;
    reader.Read_16(back, w, h, planes, depth, path, true);
    EXPECT_EQ(back, std::vector<uint16_t>(data, data + 6));
    // -1 tells a caller that the file gives no pixel size; the image itself still reads normally.
    EXPECT_EQ(reader.Pixel_Width(), -1);
    EXPECT_EQ(reader.Pixel_Height(), -1);
}

}  // namespace
