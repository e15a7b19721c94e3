// File naming of the writer base: the grammar, the index, the refusals.
#include "output/output_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>

#include "capture/capture_state.h"
#include "output/avi_processor.h"
#include "output/bmp_processor.h"
#include "output/fits_processor.h"
#include "output/png_processor.h"
#include "output/ser_processor.h"
#include "output/tiff_processor.h"
#include "output/output_file.h"
#include "output_test_support.h"

namespace {

using Korvinex::Output_Engine;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// A writer that only names files, so the base's grammar can be read back.
class Naming_Probe : public Output_Engine {
public:
    // The path is prepared during construction, so a folder, prefix or extension that is refused
    // throws from here and no probe comes into being.
    Naming_Probe(Capture_Settings* settings, std::string* error, bool histogram = false)
        : Output_Engine(settings, error, 4, 4, 1, 8) {
        histogram_ = histogram;
        Prepare_Path(settings);
    }
    // Accepts a frame without touching the disk. The 16-bit call is left to the base on purpose of
    // the default refusal test further down.
    bool Write_Frame_8(const uint8_t*) override { return true; }
    // This is more than a getter: Next_File_Name builds a new path and normally moves the index
    // on, so two calls in a row give two different names. The tag is stored first because the name
    // is built from it.
    std::string Name(bool with_tag = false, const std::string& tag = "") {
        channel_tag_ = tag;
        Next_File_Name(with_tag);
        return Path();
    }
    using Output_Engine::Use_Last_Index;
};

// One set of naming settings with the path it must give. An empty tag also means that the name is
// asked for without a tag, and index_after is checked both in the settings and in the writer.
struct Name_Case {
    const char* what;
    const char* Sub_Folder;
    const char* prefix;
    const char* extension;
    int index;
    bool time_stamp;
    // Puts the date before the time within the stamp. It is separate from a date in Sub_Folder,
    // which is just part of the folder.
    bool date;
    bool histogram;
    const char* tag;
    const char* expected;  // after the save folder; "T" stands for a time text
    int index_after;
};

// The index is printed with six digits but wraps after 99999, so 0 follows it and not 100000. A
// colour tag stands between the time and the "__data" ending. The histogram row moves its index
// from 6 to 7 like the others because it doesn't call Use_Last_Index.
const Name_Case Name_Cases[] = {
    {"plain", "", "Moon", ".ser", 7, false, false, false, "", "/Moon__000007__data.ser", 8},
    {"date folder", "/2024-03-09", "Moon", ".ser", 7, false, false, false, "", "/2024-03-09/Moon__000007__data.ser", 8},
    {"time stamp", "", "Moon", ".ser", 7, true, false, false, "", "/Moon__000007__T__data.ser", 8},
    {"date and time stamp", "", "Moon", ".tiff", 7, true, true, false, "", "/Moon__000007__T__data.tiff", 8},
    {"histogram", "", "Moon", ".png", 6, false, false, true, "", "/Moon__000006__histogram.png", 7},
    {"colour tag", "", "Moon", ".fits", 7, true, false, false, "__R", "/Moon__000007__T__R__data.fits", 8},
    {"wrap at 99999", "", "Moon", ".ser", 99999, false, false, false, "", "/Moon__099999__data.ser", 0},
    {"index zero", "/2024-03-09/Snapshot", "Jupiter", ".png", 0, false, false, false, "",
     "/2024-03-09/Snapshot/Jupiter__000000__data.png", 1},
};

class Name_Grammar : public ::testing::TestWithParam<Name_Case> {};

TEST_P(Name_Grammar, BuildsThePathAndWritesTheNextIndexBack) {
    const Name_Case& c = GetParam();
    Capture_Settings s = Settings_For("/data", c.prefix, c.extension, c.index);
    s.Sub_Folder = c.Sub_Folder;
    s.timestamp_toggle = c.time_stamp;
    s.timestamp_adv = c.date;
    std::string error;
    Naming_Probe probe(&s, &error, c.histogram);
    // Looks at the first character of the tag: an empty string starts with its terminator, so
    // with_tag is false.
    const std::string path = probe.Name(*c.tag != 0, c.tag);

    std::string pattern = std::string("/data") + c.expected;
    const std::string time = c.date ? "\\d{4}-\\d{2}-\\d{2}__\\d{2}-\\d{2}-\\d{2}" : "\\d{2}-\\d{2}-\\d{2}";
    // Dots are escaped so that ".ser" matches a real dot only. The placeholder replaced next takes
    // its underscores with it, which is why they are put back around the time pattern: "__T__data"
    // becomes "__\d{2}-\d{2}-\d{2}__data".
    pattern = std::regex_replace(pattern, std::regex("\\."), "\\.");
    pattern = std::regex_replace(pattern, std::regex("__T__"), "__" + time + "__");
    EXPECT_TRUE(std::regex_match(path, std::regex(pattern))) << path << " !~ " << pattern;
    EXPECT_EQ(s.index, c.index_after);
    // The writer and the settings each hold an index, and the two must agree after a name is
    // taken.
    EXPECT_EQ(probe.File_Index(), c.index_after);
}

// Test names allow no spaces, so "wrap at 99999" becomes "wrap_at_99999". The descriptions must
// stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Output, Name_Grammar, ::testing::ValuesIn(Name_Cases),
                         [](const auto& info) { return std::regex_replace(info.param.what, std::regex("[^A-Za-z0-9]"), "_"); });

// 2023-03-04 09:05:07 in a zone of UTC: every field below 10.
TEST(Output_Naming, TheNameOfAFileAtAKnownMoment) {
    const char* old_zone = std::getenv("TZ");
    // The value is copied because setenv may change the storage getenv points to. Afterwards
    // old_zone serves only to tell an unset variable from a set one.
    const std::string kept = old_zone != nullptr ? old_zone : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // This is 19420 whole days plus 32707 seconds, and 32707 = 9 * 3600 + 5 * 60 + 7. The
    // single-digit fields show whether each is padded with a zero.
    const std::time_t moment = 1677920707;
    using Korvinex::File_Name_Parts;
    struct Case {
        const char* what;
        File_Name_Parts parts;
        const char* name;
    };
    // Fills in what the cases share. The moment is set even when stamped is false, so the
    // unstamped cases also show that it is then left out of the name.
    const auto parts = [&](int32_t index, bool stamped, bool with_date, const char* tag, const char* suffix) {
        File_Name_Parts p;
        p.prefix = "Object_Name";
        p.index = index;
        p.stamped = stamped;
        p.with_date = with_date;
        p.when = moment;
        p.tag = tag;
        p.suffix = suffix;
        p.extension = ".fits";
        return p;
    };
    const Case cases[] = {
        {"no stamp", parts(22, false, false, "", "__data"), "Object_Name__000022__data.fits"},
        {"time", parts(22, true, false, "", "__data"), "Object_Name__000022__09-05-07__data.fits"},
        {"date and time", parts(22, true, true, "", "__data"), "Object_Name__000022__2023-03-04__09-05-07__data.fits"},
        {"colour plane", parts(7, true, false, "__G", "__data"), "Object_Name__000007__09-05-07__G__data.fits"},
        {"histogram", parts(6, false, false, "", "__histogram"), "Object_Name__000006__histogram.fits"},
        {"the last index", parts(99999, false, false, "", "__data"), "Object_Name__099999__data.fits"},
    };
    // File_Name is called without a writer here, so the cases cover the text alone: no folder and
    // no index moving on.
    for (const Case& c : cases) EXPECT_EQ(Korvinex::File_Name(c.parts), c.name) << c.what;

    // A writer names its file so, at the moment its frame was taken.
    Capture_Settings s = Settings_For("/data", "Object_Name", ".ser", 22);
    s.timestamp_toggle = true;
    std::string error;
    Naming_Probe probe(&s, &error);
    Korvinex::Frame_Facts facts;
    // The cast comes before the multiplication so that it is done in 64 bits. The result, about
    // 1.68e18, is within the int64_t range.
    facts.taken_ns = int64_t(moment) * 1000000000;
    // The facts must be set before the name is asked for; the stamp then comes from the frame's
    // time and not from the clock.
    probe.Set_Frame_Facts(&facts);
    EXPECT_EQ(probe.Name(), "/data/Object_Name__000022__09-05-07__data.ser");

    // The zone belongs to the whole process, so it is put back for the tests that follow, and
    // removed if it was not set before. The checks above are EXPECT and not ASSERT, so a failed
    // one still gets this far.
    if (old_zone != nullptr)
        ::setenv("TZ", kept.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(Output_Naming, TimeStampIsTheLocalClock) {
    Capture_Settings s = Settings_For("/data", "Moon", ".ser", 7);
    s.timestamp_toggle = true;
    s.timestamp_adv = true;
    std::string error;
    Naming_Probe probe(&s, &error);
    // No frame facts are set in this test, so the writer has to take the time from the clock.
    const std::time_t before = std::time(nullptr);
    const std::string path = probe.Name();
    std::tm local{};
    localtime_r(&before, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    // Only the date is compared, as the seconds may move on between the two clock readings. The
    // underscores on both sides make sure it stands as a part of its own.
    EXPECT_NE(path.find(std::string("__") + date + "__"), std::string::npos) << path;
}

TEST(Output_Naming, EachNameTakesTheNextIndex) {
    Capture_Settings s = Settings_For("/data", "Moon", ".fits", 7);
    std::string error;
    Naming_Probe probe(&s, &error);
    // The tag doesn't make colour planes share a number: each plane is a file with its own index,
    // so three planes starting at 7 leave the settings at 10.
    EXPECT_EQ(probe.Name(true, "__R"), "/data/Moon__000007__R__data.fits");
    EXPECT_EQ(probe.Name(true, "__G"), "/data/Moon__000008__G__data.fits");
    EXPECT_EQ(probe.Name(true, "__B"), "/data/Moon__000009__B__data.fits");
    EXPECT_EQ(s.index, 10);
}

TEST(Output_Naming, RawFileNameKeepsTheIndexForTheFrameFile) {
    Capture_Settings s = Settings_For("/data", "Moon", ".tiff", 7);
    s.Sub_Folder = "/2024-03-09";
    std::string error;
    Naming_Probe probe(&s, &error);
    probe.Raw_File_Name();
    // The raw name differs from a frame's name: it lies in a DSLR_RAW folder below the subfolder,
    // has a single dash before the index and carries no extension.
    EXPECT_EQ(probe.Raw_File_Path(), "/data/2024-03-09/DSLR_RAW/Moon-000007__data");
    // The next capture does not take the raw file's index, should this one end here.
    EXPECT_EQ(s.index, 8);
    // The frame file that follows takes the raw file's number 7, so the two can be paired. The
    // index was already moved on for the raw file and must not move again, so it stays at 8 and
    // doesn't reach 9.
    EXPECT_EQ(probe.Name(), "/data/2024-03-09/Moon__000007__data.tiff");
    EXPECT_EQ(s.index, 8);
}

TEST(Output_Naming, RawFilesWithoutFrameFilesTakeTheirOwnIndexes) {
    // Frames written into one container, or not written at all, leave the
    // index where it is: each raw file still gets a name of its own.
    Capture_Settings s = Settings_For("/data", "Moon", ".ser", 7);
    std::string error;
    Naming_Probe probe(&s, &error);
    // The container takes 7, which leaves 8 for the first raw file.
    EXPECT_EQ(probe.Name(), "/data/Moon__000007__data.ser");
    std::vector<std::string> raws;
    for (int i = 0; i < 3; ++i) {
        // With no frame name taken in between, each call must move on by itself. Repeating the
        // same index would give several raw files one name.
        probe.Raw_File_Name();
        raws.push_back(probe.Raw_File_Path());
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"/data/DSLR_RAW/Moon-000008__data", "/data/DSLR_RAW/Moon-000009__data",
                                              "/data/DSLR_RAW/Moon-000010__data"}));
    EXPECT_EQ(s.index, 11);
}

TEST(Output_Naming, HistogramPictureTakesTheLastIndexAndLeavesTheSettings) {
    Capture_Settings s = Settings_For("/data", "Moon", ".png", 42);
    std::string error;
    Naming_Probe probe(&s, &error, true);
    // Steps back to the index of the capture that has just ended, 42 to 41. The name taken after
    // it must not write an index back, or the next capture would start from the wrong number.
    probe.Use_Last_Index();
    EXPECT_EQ(probe.Name(), "/data/Moon__000041__histogram.png");
    EXPECT_EQ(s.index, 42);
}

TEST(Output_Naming, NameTagChangesTheWritersPrefixOnly) {
    Capture_Settings s = Settings_For("/data", "Flat", ".tiff", 12);
    std::string error;
    Naming_Probe probe(&s, &error);
    // The tag goes into the writer's own copy of the prefix. If it reached the settings, the next
    // writer would start from "Flat_master" and add the tag again.
    probe.Add_Name_Tag("_master");
    EXPECT_EQ(probe.Name(), "/data/Flat_master__000012__data.tiff");
    EXPECT_EQ(s.prefix, "Flat");
    // A second master of a later capture is not "Flat_master_master".
    Naming_Probe later(&s, &error);
    later.Add_Name_Tag("_master");
    // The index, unlike the prefix, is carried over through the settings: the first name used 12,
    // so this one gets 13.
    EXPECT_EQ(later.Name(), "/data/Flat_master__000013__data.tiff");
}

struct Refusal_Case {
    const char* what;
    std::string path;
    std::string prefix;
    std::string extension;
};

TEST(Output_Naming, RefusesNamesThatDoNotFitOrLeaveTheFolder) {
    // The first folder is the slash plus 199 letters, 200 characters and so one too many. The
    // 220-letter prefix would give a plain name of 6 + 220 + 18 = 244 characters, yet it is
    // refused at construction, before any name is asked for.
    const Refusal_Case cases[] = {
        {"folder over 199 characters", "/" + std::string(199, 'd'), "Moon", ".ser"},
        {"path over 254 characters", "/data", std::string(220, 'p'), ".ser"},
        {"prefix with a slash", "/data", "../../etc/Moon", ".ser"},
        {"extension with a slash", "/data", "Moon", ".ser/x"},
    };
    for (const Refusal_Case& c : cases) {
        Capture_Settings s = Settings_For(c.path, c.prefix, c.extension, 3);
        std::string error;
        try {
            Naming_Probe probe(&s, &error);
            // Reached only when the constructor doesn't throw. ADD_FAILURE, unlike FAIL, lets the
            // loop go on to the remaining cases.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(std::string(e.what()).empty()) << c.what;
        }
        // A refused name must not use up a number.
        EXPECT_EQ(s.index, 3) << c.what;
    }
    // The longest accepted stem still leaves room for every tail.
    Capture_Settings fits = Settings_For("/data", std::string(180, 'p'), ".fits", 3);
    // Both stamp settings are switched on to get the longest tail. The path is then 6 for the
    // folder, 180 for the prefix, 8 for the index, 22 for date and time, 3 for the tag, 6 for
    // "__data" and 5 for ".fits", 230 in all.
    fits.timestamp_toggle = fits.timestamp_adv = true;
    std::string error;
    Naming_Probe probe(&fits, &error);
    EXPECT_LE(probe.Name(true, "__R").size(), Output_Engine::Max_Path);
}

TEST(Output_Naming, WriteFrame16IsRefusedByDefault) {
    Capture_Settings s = Settings_For("/data", "Moon", ".bmp");
    std::string error;
    Naming_Probe probe(&s, &error);
    uint16_t frame[16] = {};
    // The probe overrides only the 8-bit call, so this runs the base's version, which returns
    // false and sets the error string given at construction.
    EXPECT_FALSE(probe.Write_Frame_16(frame));
    EXPECT_EQ(error, "Save format not supported for your specific settings.");
}

TEST(Output_File, ExistingTargetThrowsOverwriteAndIsLeftAlone) {
    Scratch_Dir dir;
    const std::string path = dir.Path() + "/Moon__000001__data.bmp";
    kvx_test::Write_Bytes(path, {'k', 'e', 'e', 'p'});
    Capture_Settings s = Settings_For(dir.Path(), "Moon", ".bmp", 1);
    std::string error;
    Korvinex::BMP_Processor writer(&s, 4, 4, 1, &error);
    uint8_t frame[16] = {};
    // A try block is used instead of EXPECT_THROW because the message itself is checked.
    try {
        writer.Write_Frame_8(frame);
        FAIL() << "no exception";
    } catch (const Korvinex::OverWrite_Exception& e) {
        EXPECT_NE(std::string(e.what()).find("File already exists in the specified directory."), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(".\n\nThe capture session has been terminated"), std::string::npos);
    }
    // Comparing the bytes, not just the existence, shows that the old file was neither emptied nor
    // partly overwritten.
    EXPECT_EQ(kvx_test::Read_Bytes(path), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(s.index, 2);  // the index has advanced past the refused name
}

TEST(Output_File, ExistingSymlinkIsNotFollowed) {
    Scratch_Dir dir;
    const std::string target = dir.Path() + "/victim";
    kvx_test::Write_Bytes(target, {'x'});
    const std::string link = dir.Path() + "/Moon__000001__data.bmp";
    // The link has the name the writer would use and points to a file that exists. Opening it in
    // the ordinary way would write into that other file.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    Korvinex::Output_File file;
    EXPECT_THROW(file.Create(link, "[BMP] "), Korvinex::OverWrite_Exception);
    // A link counts as an existing name, and the file behind it keeps its content.
    EXPECT_EQ(kvx_test::Read_Bytes(target), std::vector<uint8_t>{'x'});
    // Replacing (the plate-solver image) refuses a link instead of writing through it.
    EXPECT_FALSE(file.Create(link, "[TIFF] ", true));
    // With replace on, the refusal comes as a false return and not as an exception, and the target
    // must again be untouched.
    EXPECT_EQ(kvx_test::Read_Bytes(target), std::vector<uint8_t>{'x'});
}

}  // namespace

namespace {

using Korvinex::AVI_Processor;
using Korvinex::FITS_Processor;
using Korvinex::PNG_Processor;
using Korvinex::SER_Processor;
using Korvinex::TIFF_Processor;

// The ending a writer gives its files when the settings still name another
// format's ending (a motion test run starts without the capture window, which
// keeps the two in step).
struct Ending_Case {
    // Each row pairs the ending left in the settings with the one the file must get.
    const char* format;
    const char* settings_extension;
    // Goes into the settings' file_extension. It matters when a FITS writer can't use the ending
    // in the settings: with ".tiff" there, the value 1 gives ".fit".
    int fits_extension;
    const char* ending;
};

// An ending that already suits the format is kept exactly, even in capitals, as the ".TIF" row
// shows. One that belongs to another format is replaced, so a TIFF writer given ".ser" uses
// ".tif".
const Ending_Case Ending_Cases[] = {
    {"SER", ".tiff", 0, ".ser"},  {"AVI", ".tiff", 0, ".avi"},   {"BMP", ".ser", 0, ".bmp"},
    {"TIFF", ".ser", 0, ".tif"},  {"TIFF", ".tiff", 0, ".tiff"}, {"TIFF", ".TIF", 0, ".TIF"},
    {"FITS", ".tiff", 1, ".fit"}, {"FITS", ".fts", 0, ".fts"},   {"PNG", ".avi", 0, ".png"},
};

std::unique_ptr<Output_Engine> Make_Writer(const std::string& format, Capture_Settings* s, Capture_State* state,
                                           std::string* error) {
    // Each writer is built for the same 4x4 frame with 8 bits a sample, though the constructors
    // order their arguments differently. A name that matches none of the tests ends at the PNG
    // writer, so a misspelt format in the table would not be reported here.
    if (format == "SER") return std::make_unique<SER_Processor>(s, 4, 4, 0, 8, error);
    if (format == "AVI") return std::make_unique<AVI_Processor>(s, 4, 4, 1, 1, false, error);
    if (format == "BMP") return std::make_unique<Korvinex::BMP_Processor>(s, 4, 4, 1, error);
    if (format == "TIFF") return std::make_unique<TIFF_Processor>(s, state, 4, 4, 8, 1, error);
    if (format == "FITS") return std::make_unique<FITS_Processor>(s, state, nullptr, 4, 4, 1, 8, error);
    return std::make_unique<PNG_Processor>(s, 4, 4, 8, 1, error);
}

class Writer_Ending : public ::testing::TestWithParam<Ending_Case> {};

TEST_P(Writer_Ending, FilesCarryTheirFormatsEnding) {
    const Ending_Case c = GetParam();
    Scratch_Dir dir;
    Capture_Settings s = Settings_For(dir.Path(), "Moon", c.settings_extension);
    s.file_extension = c.fits_extension;
    Capture_State state;
    std::string error;
    // Sixteen bytes, one for each pixel of the 4x4 frame that Make_Writer sets up.
    const std::vector<uint8_t> frame(16, 100);
    {
        auto writer = Make_Writer(c.format, &s, &state, &error);
        // The same three steps run for video and still formats, through the base class alone.
        // Writers of single images must therefore accept opening and closing a container as well.
        ASSERT_TRUE(writer->Open_Container()) << error;
        ASSERT_TRUE(writer->Write_Frame_8(frame.data())) << error;
        ASSERT_TRUE(writer->Close_Container(1)) << error;
    }
    std::vector<std::string> names;
    // Listing the folder, instead of looking for the expected name, shows what a wrong ending
    // looks like and also catches a second or leftover file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], std::string("Moon__000001__data") + c.ending);
    // The writer corrects the ending for its own files only; the settings keep the one they had.
    EXPECT_EQ(s.extension, c.settings_extension);
}

INSTANTIATE_TEST_SUITE_P(Each_Writer, Writer_Ending, ::testing::ValuesIn(Ending_Cases),
                         [](const ::testing::TestParamInfo<Ending_Case>& info) {
                             // The row number is needed because formats repeat: the three TIFF
                             // rows become TIFF_3, TIFF_4 and TIFF_5.
                             return std::string(info.param.format) + "_" + std::to_string(info.index);
                         });

}  // namespace
