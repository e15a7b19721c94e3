// The filter wheel engine: the working copy of names and ratios, the manual
// wheel, and the filter wheel file written whole and read only when it
// holds exactly the filters of the connected wheel.

#include "cameras/makers/filterwheel/filterwheel_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include "cameras/makers/filterwheel/wheel_test_support.h"
#include "core/settings_fixture.h"

namespace kvx_test {
namespace {

using Korvinex::FilterWheel_Engine;

// Checks the filter wheel engine without any dialog: slot names and ratios in memory, the manual
// wheel, and saving and loading the filter wheel file. Message_Of turns a thrown runtime_error
// into its text, so refusals can be compared like values; an exception of another type passes
// through and fails the test. The file tests write exact bytes into the fixture's folder, load
// them into a wheel with a known number of slots, and then check that a refusal left both the
// wheel and the file as they were.
std::string Message_Of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Builds the expected path on its own, so the engine's Filter_File_Path can be checked against it,
// and lets a test put any bytes there.
class Filter_File_Test : public Settings_Home_Test {
protected:
    std::string Path() const { return Folder() + "/filter_wheel"; }
    void Write(const std::string& bytes) {
        boost::filesystem::create_directories(Folder());
        Write_Bytes(Path(), bytes);
    }
    // Names and ratios of a wheel, in slot order.
    static std::vector<std::string> Names(const FilterWheel_Engine& w) {
        // Collects the names of all slots, so one comparison also catches a change in a slot the
        // test did not touch.
        std::vector<std::string> names;
        for (int i = 0; i < w.Get_Slot_Count(); ++i) names.push_back(w.Get_Filter_Name(i));
        return names;
    }
    static std::vector<double> Ratios(const FilterWheel_Engine& w) {
        std::vector<double> ratios;
        for (int i = 0; i < w.Get_Slot_Count(); ++i) ratios.push_back(w.Get_Exposure_Ratio(i));
        return ratios;
    }
};

TEST(Filter_Wheel_Engine, WorkingCopyOfNamesAndRatios) {
    Slots_Wheel wheel(5);
    EXPECT_EQ(wheel.Get_Slot_Count(), 5);
    EXPECT_EQ(wheel.Get_Filter_Name(0), "Filter 1");
    EXPECT_EQ(wheel.Get_Filter_Name(4), "Filter 5");
    EXPECT_EQ(wheel.Get_Exposure_Ratio(4), 1.0);
    // The two values just outside the valid range, which is 0 to 4 for five slots. Both getters
    // and the setter have to refuse them.
    for (int bad : {-1, 5}) {
        EXPECT_EQ(Message_Of([&] { wheel.Get_Filter_Name(bad); }), "Invalid Filter Index") << bad;
        EXPECT_EQ(Message_Of([&] { wheel.Get_Exposure_Ratio(bad); }), "Invalid Filter Index") << bad;
        EXPECT_EQ(Message_Of([&] { wheel.Set_Filter("X", bad, 2.0); }), "Invalid Filter Index") << bad;
    }
    wheel.Set_Filter("Red", 1, 1.5);
    EXPECT_EQ(wheel.Get_Filter_Name(1), "Red");
    EXPECT_EQ(wheel.Get_Exposure_Ratio(1), 1.5);

    // A second connection starts from the defaults again.
    wheel.Connect(7);
    EXPECT_EQ(wheel.Get_Filter_Name(1), "Filter 2");
    EXPECT_EQ(wheel.Get_Filter_Name(6), "Filter 7");

    // No wheel is known until Discover_Wheels has run, so asking for a name before that throws.
    EXPECT_EQ(wheel.Get_Wheel_Count(), 0);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_TRUE(Message_Of([&] { wheel.Get_Wheel_Name(0); }).rfind("Some of your filter wheels", 0) == 0);
    wheel.Discover_Wheels();
    EXPECT_EQ(wheel.Get_Wheel_Name(0), "Test Wheel");

    // Only the low 8 bits of the tick are kept.
    for (auto [value, kept] : {std::pair{1, 1}, {0, 0}, {256, 0}, {257, 1}}) {
        // 256 is 0x100 and its low byte is 0, so it counts as not ticked; 257 is 0x101 and keeps
        // 1.
        wheel.Set_Use_Ratios(value);
        EXPECT_EQ(wheel.Get_Use_Ratios(), kept) << value;
    }
}

TEST(Filter_Wheel_Engine, ManualWheelHasNoSlotsAndNoPosition) {
    Korvinex::generic_FilterWheel wheel;
    // Only the search throws for the manual wheel. Connecting works, and position and move answer
    // -1.
    EXPECT_EQ(Message_Of([&] { wheel.Discover_Wheels(); }), "*** Driver not yet supported ***");
    wheel.Connect(0);
    EXPECT_EQ(wheel.Get_Slot_Count(), 0);
    EXPECT_EQ(wheel.Get_Position(), -1);
    EXPECT_EQ(wheel.Move_To_Slot(0), -1);
}

TEST_F(Filter_File_Test, SavedFileReadsBackExactly) {
    Slots_Wheel wheel(5);
    wheel.Save_Filter_File();
    EXPECT_EQ(FilterWheel_Engine::Filter_File_Path(), Path());
    EXPECT_EQ(Read_Bytes(Path()),
              "Do not manually edit this file\nFilter 1\nFilter 2\nFilter 3\nFilter 4\nFilter 5\n1\n1\n1\n1\n1\n");

    wheel.Set_Filter("Red", 0, 2.5);
    // Ratios are written with six significant digits: one third becomes 0.333333 and 1234567
    // becomes 1.23457e+06.
    wheel.Set_Filter("H-alpha 7nm", 2, 1.0 / 3.0);
    wheel.Set_Filter("Lum", 4, 1234567.0);
    wheel.Save_Filter_File();
    EXPECT_EQ(Read_Bytes(Path()),
              "Do not manually edit this file\nRed\nFilter 2\nH-alpha 7nm\nFilter 4\nLum\n"
              "2.5\n1\n0.333333\n1\n1.23457e+06\n");

    // A new wheel starts with default names, so the values found after loading can only come from
    // the file.
    Slots_Wheel fresh(5);
    fresh.Load_Filter_File();
    EXPECT_EQ(Names(fresh), (std::vector<std::string>{"Red", "Filter 2", "H-alpha 7nm", "Filter 4", "Lum"}));
    const std::vector<double> ratios = Ratios(fresh);
    // The ratios as rounded in the file, not as set: 1.23457e+06 reads back as 1234570.
    const std::vector<double> expected = {2.5, 1.0, 0.333333, 1.0, 1234570.0};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(ratios[i], expected[i]) << i;

    // A file without a final line feed reads the same.
    std::string text = Read_Bytes(Path());
    text.pop_back();
    Write(text);
    Slots_Wheel again(5);
    again.Load_Filter_File();
    EXPECT_EQ(Names(again), Names(fresh));
}

// A file's bytes and the start of the message it must cause. Only the start is compared, so the
// rest of the wording may change.
struct Refusal_Case {
    const char* what;
    std::string file;
    const char* text;  // the start of the refusal
};

TEST_F(Filter_File_Test, FilesNotWrittenForThisWheelAreRefusedAndChangeNothing) {
    const std::string header = "Do not manually edit this file\n";
    const std::string names3 = "L\nR\nG\n";
    const std::string names5 = "L\nR\nG\nB\nHa\n";
    const std::string ratios5 = "1\n2\n2\n2.5\n4\n";
    const Refusal_Case cases[] = {
        {"an empty file", "", "The filter wheel file holds 0 lines where a wheel of 5 slots needs 11"},
        {"a file cut short after three names", header + names3, "The filter wheel file holds 4 lines"},
        {"a file of a three-slot wheel", header + names3 + "1\n2\n3\n", "The filter wheel file holds 7 lines"},
        {"a file of a seven-slot wheel", header + names5 + "V\nI\n" + ratios5 + "1\n1\n",
         "The filter wheel file holds 15 lines"},
        {"more than 25 lines", header + std::string(30, '\n'), "The filter wheel file holds 31 lines"},
        {"a ratio of zero", header + names5 + "1\n0\n2\n2.5\n4\n", "Line 8 of the filter wheel file holds no exposure"},
        {"a negative ratio", header + names5 + "1\n2\n2\n-2.5\n4\n", "Line 10 of the filter wheel file"},
        {"a ratio that is not a number", header + names5 + "1\n2\nabc\n2.5\n4\n", "Line 9 of the filter wheel file"},
        {"a ratio followed by text", header + names5 + "1\n2\n2\n2.5x\n4\n", "Line 10 of the filter wheel file"},
        {"a ratio that is infinite", header + names5 + "inf\n2\n2\n2.5\n4\n", "Line 7 of the filter wheel file"},
        {"an empty name", header + "L\n\nG\nB\nHa\n" + ratios5, "Line 3 of the filter wheel file holds no usable"},
        {"lines ended by CR LF", "Do not manually edit this file\r\nL\r\nR\r\nG\r\nB\r\nHa\r\n1\r\n2\r\n2\r\n2.5\r\n4\r\n",
         "Line 2 of the filter wheel file holds no usable"},
        {"a file larger than the limit", header + std::string(FilterWheel_Engine::Filter_File_Limit, 'x'),
         "The filter wheel file is larger than 64 KB"},
    };
    for (const Refusal_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.file);
        Slots_Wheel wheel(5);
        // A value that is neither a default nor in any of the files. It would be lost if loading
        // reset the wheel first or stored lines before the whole file had been checked.
        wheel.Set_Filter("Mine", 1, 1.5);
        const std::string message = Message_Of([&] { wheel.Load_Filter_File(); });
        EXPECT_EQ(message.rfind(c.text, 0), 0u) << message;
        EXPECT_EQ(Names(wheel), (std::vector<std::string>{"Filter 1", "Mine", "Filter 3", "Filter 4", "Filter 5"}));
        EXPECT_EQ(Ratios(wheel), (std::vector<double>{1.0, 1.5, 1.0, 1.0, 1.0}));
    }
    // The same lines are taken when they fit the wheel.
    Write(header + names5 + ratios5);
    // Shows that the refusals above come from the altered lines and not from the shared pieces of
    // text.
    Slots_Wheel wheel(5);
    wheel.Load_Filter_File();
    EXPECT_EQ(Names(wheel), (std::vector<std::string>{"L", "R", "G", "B", "Ha"}));
    EXPECT_EQ(Ratios(wheel), (std::vector<double>{1.0, 2.0, 2.0, 2.5, 4.0}));
}

TEST_F(Filter_File_Test, MissingFileAndFifoAreReportedWithoutWaiting) {
    Slots_Wheel wheel(3);
    EXPECT_EQ(Message_Of([&] { wheel.Load_Filter_File(); }), "No such file or directory");
    // The message is thrown and also kept in the wheel, so a caller can still ask for it later.
    EXPECT_EQ(wheel.Get_Last_Error(), "No such file or directory");

    // A pipe at the file's name is refused at once, not waited on.
    Make_Folder();
    // Opening a pipe for reading normally blocks until someone opens it for writing, so an engine
    // that simply opened the file would hang this test.
    ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
    EXPECT_EQ(Message_Of([&] { wheel.Load_Filter_File(); }), "The filter wheel file is not a regular file.");
    EXPECT_EQ(wheel.Get_Filter_Name(0), "Filter 1");
}

TEST_F(Filter_File_Test, FailedSaveKeepsTheOldFileAndSaysWhy) {
    Slots_Wheel wheel(2);
    // A first successful save provides the bytes that must survive the failed one.
    wheel.Save_Filter_File();
    const std::string before = Read_Bytes(Path());

    // A name holding a line break would shift every later line.
    wheel.Set_Filter("Red\nGreen", 0, 2.0);
    // Set_Filter accepts the line break and only saving refuses it. The message quotes the name up
    // to the break, followed by dots.
    EXPECT_EQ(Message_Of([&] { wheel.Save_Filter_File(); }).rfind("The filter name \"Red...\" holds a line break", 0),
              0u);
    EXPECT_EQ(Read_Bytes(Path()), before);

    // A file that cannot be replaced (here a folder at its name).
    wheel.Set_Filter("Red", 0, 2.0);
    // The file must be removed first, since mkdir fails when the name is already in use.
    ASSERT_EQ(std::remove(Path().c_str()), 0);
    ASSERT_EQ(::mkdir(Path().c_str(), 0700), 0);
    const std::string message = Message_Of([&] { wheel.Save_Filter_File(); });
    EXPECT_EQ(message, "Is a directory");
    EXPECT_EQ(wheel.Get_Last_Error(), message);
}

}  // namespace
}  // namespace kvx_test
