// What the AVI, FITS and SER dialogs set reaches the files written next, as
// other programs read them: ffprobe finds the AVI rate chosen, fitsverify and
// astropy find the FITS header rows typed, and the SER header holds the three
// texts in their 40-byte fields.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <wx/choice.h>

#include "capture/capture_state.h"
#include "output/avi_processor.h"
#include "output/fits_processor.h"
#include "output/output_test_support.h"
#include "output/ser_processor.h"
#include "support/process.h"
#include "ui/options/avi_frame_rate_dialog.h"
#include "ui/options/fits_metadata_dialog.h"
#include "ui/options/options_test_support.h"
#include "ui/options/ser_metadata_dialog.h"

namespace kvx_test {
namespace {

// Sets options through the real dialogs, writes small files with the matching processor, and reads
// those files back with outside tools or byte by byte. Each test keeps one settings record for the
// whole path: the dialog fills it on OK, and the processor takes it by address. The processor
// lives in an inner block, so it is destroyed before the file is examined. Output goes to a
// scratch folder, under names made from the base name, a six-digit index and "__data".
constexpr uint16_t W = 32;
// A frame is 32 x 24 = 768 pixels, and at 8 bits that is 768 bytes, the figure behind the SER size
// check.
constexpr uint16_t H = 24;

class Metadata_Files : public Option_Dialog_Test {
protected:
    Scratch_Dir dir_;
};

// The first number is the row in the rate list and the second the frames per second it stands for:
// row 2 is 15, row 6 is 60 and row 0 is 5. Reordering the dialog's list breaks these pairs.
TEST_F(Metadata_Files, AviRateChosenIsTheStreamRate) {
    for (const auto& [row, fps] : std::vector<std::pair<int, int>>{{2, 15}, {6, 60}, {0, 5}}) {
        SCOPED_TRACE(fps);
        Capture_Settings s = Settings_For(dir_.Path(), "Rate" + std::to_string(fps), ".avi");
        Run_Self_Closing(new UI__Options_AVI("AVI Options", &s),
                         {[row = row](wxDialog* d) {
                              // The row is captured by a fresh copy because C++17 does not let a
                              // lambda capture a structured binding directly.
                              Choose(dynamic_cast<wxChoice*>(d->FindWindow(UI__Options_AVI::Id_Rate)), row);
                          },
                          [](wxDialog* d) { Press(d, UI__Options_AVI::Id_Ok); }});
        std::string error;
        {
            Korvinex::AVI_Processor avi(&s, W, H, 10, 1, false, &error);
            ASSERT_TRUE(avi.Open_Container()) << error;
            for (unsigned i = 0; i < 10; ++i) ASSERT_TRUE(avi.Write_Frame_8(Pattern_8(W * H, i).data())) << error;
            // The count passed at closing equals the ten frames written above.
            ASSERT_TRUE(avi.Close_Container(10)) << error;
        }
        const std::string path = dir_.Path() + "/Rate" + std::to_string(fps) + "__000001__data.avi";
        // The last format options strip the section wrapper and the key, leaving just the rate as
        // a fraction, for example "15/1".
        const auto probe = Run_Process({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=r_frame_rate", "-of", "default=nw=1:nk=1", path});
        ASSERT_EQ(probe.exit_code, 0) << probe.output;
        double num = 0, den = 1;
        // Both halves must be read, hence the 2. The quotient is then compared with a small
        // tolerance, as a rate may be stored as a fraction that is not exact.
        ASSERT_EQ(std::sscanf(probe.output.c_str(), "%lf/%lf", &num, &den), 2) << probe.output;
        EXPECT_NEAR(num / den, fps, 0.001) << probe.output;
    }
}

// Follows typed text through the dialog, the record and the FITS writer to a header that two
// independent readers accept.
TEST_F(Metadata_Files, FitsRowsTypedAreTheHeaderKeywords) {
    using D = UI_Options_FITS;
    Capture_Settings s = Settings_For(dir_.Path(), "M42", ".fits");
    s.fits.Read_File();  // no files yet: every row "Not Set"
    const auto field = [](wxDialog* d, const std::string& name) { return Named<wxTextCtrl>(d, name.c_str()); };
    // The event goes straight to the dialog with the button's id, so the page handler runs without
    // the button being looked up or its own state changed.
    const auto radio = [](wxDialog* d, int page) {
        wxCommandEvent event(wxEVT_RADIOBUTTON, D::Id_Page_Main + page);
        d->GetEventHandler()->ProcessEvent(event);
    };
    Run_Self_Closing(new D("FITS Metadata", &s),
                     {[&](wxDialog* d) {
                          Type(field(d, D::Value_Prefix + std::string("0")), "Ann O'Neil");
                          Type(field(d, D::Value_Prefix + std::string("4")), "3.76");
                          Type(field(d, D::Value_Prefix + std::string("6")), "C11 EdgeHD");
                          Type(field(d, D::Value_Prefix + std::string("9")), "M 42");
                          // This text has 48 + 60 = 108 characters, more than the 80 of a header
                          // card, so the writer has to cope with a comment that does not fit on
                          // one.
                          Type(field(d, D::Value_Prefix + std::string("13")),
                               "a comment longer than one header card can hold, " + std::string(60, 'x'));
                          radio(d, 1);
                          // Four custom rows with different fates: FOCUS and SEEING reach the
                          // header, "lower" is not a legal keyword, and NAXIS1 belongs to the
                          // image itself. SEEING also carries an apostrophe and a slash, both of
                          // which have a meaning in a card.
                          Type(field(d, D::Custom_Keyword_Prefix + std::string("1")), "FOCUS");
                          Type(field(d, D::Custom_Value_Prefix + std::string("1")), "1200");
                          Type(field(d, D::Custom_Keyword_Prefix + std::string("2")), "lower");
                          Type(field(d, D::Custom_Value_Prefix + std::string("2")), "not FITS");
                          Type(field(d, D::Custom_Keyword_Prefix + std::string("3")), "NAXIS1");
                          Type(field(d, D::Custom_Value_Prefix + std::string("3")), "999");
                          Type(field(d, D::Custom_Keyword_Prefix + std::string("4")), "SEEING");
                          Type(field(d, D::Custom_Value_Prefix + std::string("4")), "it's 2/5");
                      },
                      [](wxDialog* d) { Press(d, D::Id_Ok); }});

    Capture_State state;
    state.exposure = 2500;
    state.exposure_units = 10;
    // The expected INSTRUME value comes from here and not from a typed row.
    state.camera_name = "Test Cam";
    std::string error;
    {
        Korvinex::FITS_Processor fits(&s, &state, nullptr, W, H, 1, 8, &error);
        ASSERT_TRUE(fits.Write_Frame_8(Pattern_8(W * H, 3).data())) << error;
    }
    const std::string path = dir_.Path() + "/M42__000001__data.fits";
    // Both the exit status and the wording are checked, so a run that ends normally without a
    // verdict fails as well.
    const auto verify = Run_Process({"fitsverify", "-q", path});
    EXPECT_EQ(verify.exit_code, 0) << verify.output;
    EXPECT_NE(verify.output.find("verification OK"), std::string::npos) << verify.output;

    // Values are printed with repr to show their type: XPIXSZ appears as the number 3.76, while
    // the custom FOCUS appears as the quoted text '1200'. Python switches to double quotes when
    // the text holds an apostrophe. A keyword that is absent prints None.
    const char* script =
        "import sys\n"
        "from astropy.io import fits\n"
        "h = fits.open(sys.argv[1])[0].header\n"
        "for k in ['OBSERVER','XPIXSZ','TELESCOP','OBJECT','FOCUS','SEEING','SITELAT','NAXIS1','INSTRUME']:\n"
        "    print(k, '=', repr(h.get(k)))\n"
        "print('lower' , '=', repr(h.get('LOWER')))\n"
        "print('comment', '=', repr(str(h.get('COMMENT1'))[:20]))\n";
    const auto py = Run_Process({"/usr/bin/python3", "-c", script, path});
    ASSERT_EQ(py.exit_code, 0) << py.output;
    const std::string& out = py.output;
    // The closing line break makes each match exact at its end: "NAXIS1 = 32" could otherwise also
    // match a longer number. SITELAT was never filled in and is still written, as 'Not Set'.
    for (const char* line :
         {"OBSERVER = \"Ann O'Neil\"\n", "XPIXSZ = 3.76\n", "TELESCOP = 'C11 EdgeHD'\n", "OBJECT = 'M 42'\n",
          "FOCUS = '1200'\n", "SEEING = \"it's 2/5\"\n", "SITELAT = 'Not Set'\n",
          // A keyword FITS reserves or does not allow is left out.
          "NAXIS1 = 32\n", "lower = None\n", "INSTRUME = 'Test Cam'\n", "comment = 'a comment longer tha'\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// Covers both ends of the field width: short texts that need filling up, and texts of exactly
// forty characters that leave no room for a blank or a terminator.
TEST_F(Metadata_Files, SerTextsFillTheirFortyByteFields) {
    using D = UI_Options_SER;
    struct Case {
        const char* what;
        std::string telescope, camera, observer;
        bool stamps;
    };
    const std::vector<Case> cases = {
        {"short texts, no time stamps", "C11", "ASI224MC", "Ann O'Neil", false},
        {"texts of forty characters, time stamps", std::string(40, 'T'), std::string(40, 'C'), std::string(40, 'O'),
         true},
    };
    int index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index goes into the settings here and into the expected file name below, where it is
        // raised only after use. The two must agree: the first case reads 000001, the second
        // 000002.
        Capture_Settings s = Settings_For(dir_.Path(), "Jupiter", ".ser", index);
        Run_Self_Closing(new D("Observer Information", &s),
                         {[&](wxDialog* d) {
                              Type(Named<wxTextCtrl>(d, D::Telescope_Name), c.telescope);
                              Type(Named<wxTextCtrl>(d, D::Camera_Name), c.camera);
                              Type(Named<wxTextCtrl>(d, D::Observer_Name), c.observer);
                              Tick(dynamic_cast<wxCheckBox*>(d->FindWindow(D::Id_Time_Stamps)), c.stamps);
                          },
                          [](wxDialog* d) { Press(d, D::Id_Ok); }});
        std::string error;
        {
            Korvinex::SER_Processor ser(&s, W, H, 0, 8, &error);
            ASSERT_TRUE(ser.Open_Container()) << error;
            for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(ser.Write_Frame_8(Pattern_8(W * H, i).data())) << error;
            ASSERT_TRUE(ser.Close_Container(3)) << error;
        }
        char name[64];
        std::snprintf(name, sizeof name, "/Jupiter__%06d__data.ser", index++);
        const std::vector<uint8_t> file = Read_Bytes(dir_.Path() + name);
        // The header is 178 bytes long. This must hold before the fields are cut out, since
        // reading past the end of a shorter file would be undefined.
        ASSERT_GE(file.size(), 178u);
        const auto field = [&](std::size_t at) { return std::string(file.begin() + long(at), file.begin() + long(at) + 40); };
        // The text may not exceed forty characters, because the unsigned subtraction would wrap
        // round to a huge count. "Ann O'Neil" has ten and gets thirty blanks.
        const auto padded = [](const std::string& text) { return text + std::string(40 - text.size(), ' '); };
        // The three fields follow each other without a gap: 42 + 40 = 82 and 82 + 40 = 122. Their
        // order in the file is observer, camera, telescope, unlike the order of typing.
        EXPECT_EQ(field(42), padded(c.observer));
        EXPECT_EQ(field(82), padded(c.camera));
        EXPECT_EQ(field(122), padded(c.telescope));
        // Three frames give 178 + 3 x 768 = 2482 bytes. With time stamps, eight bytes a frame
        // follow, making 2506.
        EXPECT_EQ(file.size(), 178u + 3 * W * H + (c.stamps ? 3 * 8 : 0));

        // ffprobe reads the file the header describes.
        const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                        "stream=nb_read_frames", "-of", "default=nw=1:nk=1",
                                        dir_.Path() + name});
        // Counting frames makes ffprobe actually decode the file, so "3" confirms that the image
        // data can be read and not just the header.
        EXPECT_EQ(probe.exit_code, 0) << probe.output;
        EXPECT_EQ(probe.output, "3\n");
    }
}

}  // namespace
}  // namespace kvx_test
