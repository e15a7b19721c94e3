// FITS files as astronomy software reads them: fitsverify finds nothing to
// report and astropy reads the header values and the pixels we wrote.
#include "output/fits_processor.h"

#include <gtest/gtest.h>

#include <chrono>

#include "capture/capture_state.h"
#include "output_test_support.h"
#include "support/process.h"

namespace {

using Korvinex::FITS_Processor;
using kvx_test::Run_Process;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// Writes one frame for each combination of planes, bit depth and colour layout, then lets two
// outside programs judge the files. The parameter table at the end supplies a Verify_Case, and the
// test body fills settings and state, writes the frame through FITS_Processor and works out the
// file names. fitsverify then checks each file, and astropy prints header values, shape, type and
// one pixel of the first, which are compared as text. Both programs must be installed for the test
// to pass.
struct Verify_Case {
    const char* what;
    uint16_t planes;
    uint16_t bits;
    int colour_layout;
    int files;
};

class Fits_Verify : public ::testing::TestWithParam<Verify_Case> {};

TEST_P(Fits_Verify, FitsverifyAndAstropyAccept) {
    const Verify_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".fits", 1);
    // For three planes, 0 writes one file holding a cube and 1 writes three files, one per colour.
    s.fits_colour_type = c.colour_layout;
    Fits_Metadata& m = s.fits;
    // Keywords and values pair up by position, so both lists need the same length and order.
    m.keywords = {"OBSERVER", "SITELAT", "INSTRUME", "XPIXSZ", "YPIXSZ", "TELESCOP", "OBJECT", "COMMENT1"};
    // The apostrophe has to be escaped inside a FITS string, and the 95-character comment is
    // longer than one 80-column card. INSTRUME and YPIXSZ are "Not Set" and take the camera's name
    // and pixel size, while TELESCOP keeps the words.
    m.values = {"Ann O'Neil", "51.5", "Not Set", "3.75", "Not Set", "Not Set", "M 42", "a long comment " +
                                                                                          std::string(80, 'x')};
    m.custom_keywords = {"FOCUS"};
    m.custom_values = {"1200"};
    Capture_State state;
    state.exposure = 2500;
    state.exposure_units = 10;  // 250 ms
    state.binning = 1;
    state.raw_bayer = c.planes == 3;
    state.debayer_mode = 2;
    state.sensor_temperature = -10.25;
    state.pixel_size.x = 2.9;
    state.pixel_size.y = 2.9;
    state.camera_name = "Test Cam";
        state.control_values.gain = 300;
    state.last_frame_time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1710018273045));

    const uint16_t w = 40, h = 30;
    std::string error;
    const std::size_t samples = std::size_t(w) * h * c.planes;
    {
        FITS_Processor fits(&s, &state, nullptr, w, h, c.planes, c.bits, &error);
        if (c.bits == 16)
            ASSERT_TRUE(fits.Write_Frame_16(kvx_test::Pattern_16(samples, 1).data())) << error;
        else
            ASSERT_TRUE(fits.Write_Frame_8(kvx_test::Pattern_8(samples, 1).data())) << error;
    }
    // One file is number 1 with no tag. Three files take numbers 1 to 3 as well as a colour tag,
    // so green is Moon__000002__G__data.fits.
    std::vector<std::string> paths;
    for (int i = 0; i < c.files; ++i) {
        const char* tag = c.files == 3 ? (i == 0 ? "__R" : i == 1 ? "__G" : "__B") : "";
        char name[64];
        std::snprintf(name, sizeof name, "/Moon__%06d%s__data.fits", 1 + i, tag);
        paths.push_back(dir.Path() + name);
    }
    for (const std::string& path : paths) {
        // A mere warning fails the test too, not just an error.
        const auto verify = Run_Process({"fitsverify", "-q", path});
        EXPECT_EQ(verify.exit_code, 0) << verify.output;
        EXPECT_NE(verify.output.find("verification OK"), std::string::npos) << verify.output;
        EXPECT_EQ(verify.output.find("warning"), std::string::npos) << verify.output;
    }

    // astropy: header values, the data's shape and type, and one pixel.
    const char* script =
        "import sys\n"
        "from astropy.io import fits\n"
        "h = fits.open(sys.argv[1])[0]\n"
        "d = h.data\n"
        "for k in ['OBSERVER','INSTRUME','XPIXSZ','YPIXSZ','TELESCOP','OBJECT','FOCUS','COLRCCD','CCD-TEMP',"
        "'EXPTIME','DATE-OBS','GAIN','ROWORDER','SWCREATE']:\n"
        "    print(k, '=', repr(h.header.get(k)))\n"
        "print('shape', '=', d.shape)\n"
        "print('dtype', '=', d.dtype)\n"
        "print('pixel', '=', int(d.flat[1]))\n";
    // With -c, sys.argv[1] is the first argument after the script. Of three colour files, this
    // opens the red one.
    const auto py = Run_Process({"/usr/bin/python3", "-c", script, paths[0]});
    ASSERT_EQ(py.exit_code, 0) << py.output;
    const std::string& out = py.output;
    // Python's repr turns to double quotes because the name holds an apostrophe. The line ends in
    // the searched texts pin the whole value; YPIXSZ goes without one, which leaves room for
    // further digits after 2.9.
    EXPECT_NE(out.find("OBSERVER = \"Ann O'Neil\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("INSTRUME = 'Test Cam'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("XPIXSZ = 3.75\n"), std::string::npos) << out;
    EXPECT_NE(out.find("YPIXSZ = 2.9"), std::string::npos) << out;
    EXPECT_NE(out.find("TELESCOP = 'Not Set'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("OBJECT = 'M 42'\n"), std::string::npos) << out;
    // A custom value is written as a string even when it looks like a number, hence the quotes,
    // which GAIN does not have.
    EXPECT_NE(out.find("FOCUS = '1200'\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.planes == 3 ? "COLRCCD = 1\n" : "COLRCCD = 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("CCD-TEMP = -10.25\n"), std::string::npos) << out;
    EXPECT_NE(out.find("EXPTIME = 0.25\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DATE-OBS = '2024-03-09T21:04:33.045'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("GAIN = 300\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ROWORDER = 'BOTTOM-UP'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SWCREATE = 'Korvinex Vuvadur (2.1.0)'\n"), std::string::npos) << out;
    // numpy lists the axes in reverse of the header: 40 x 30 x 3 in the file reads as (3, 30, 40).
    const bool cube = c.planes == 3 && c.colour_layout == 0;
    const std::string shape = cube ? "shape = (3, 30, 40)\n" : "shape = (30, 40)\n";
    EXPECT_NE(out.find(shape), std::string::npos) << out;
    EXPECT_NE(out.find(c.bits == 16 ? "dtype = uint16\n" : "dtype = uint8\n"), std::string::npos) << out;
    // Element 1 of the first plane: the second pixel's first sample.
    const int second = c.bits == 16 ? kvx_test::Pattern_16(samples, 1)[c.planes] : kvx_test::Pattern_8(samples, 1)[c.planes];
    // A colour frame keeps a pixel's samples side by side while the file keeps planes apart, so
    // the file's element 1 is the frame's sample 3. For mono it is sample 1.
    EXPECT_NE(out.find("pixel = " + std::to_string(second) + "\n"), std::string::npos) << out;
}

// The file count must agree with the layout: three for separate colours, otherwise one. The name
// becomes part of the test's name, so it has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Output, Fits_Verify,
                         ::testing::Values(Verify_Case{"mono8", 1, 8, 0, 1}, Verify_Case{"mono16", 1, 16, 0, 1},
                                           Verify_Case{"cube8", 3, 8, 0, 1}, Verify_Case{"cube16", 3, 16, 0, 1},
                                           Verify_Case{"triplets8", 3, 8, 1, 3},
                                           Verify_Case{"triplets16", 3, 16, 1, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
