// The numbers a profile takes, and an export file's bytes read whole or
// refused whole. The form and the import through the dialog are in
// equipment_profile_dialog_gui_test.cpp.
#include "profiles/equipment_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace std::string_literals;

// The texts the form's typing filter lets through and SQLite writes back
// for a real, and look-alikes that strtod would also read.
TEST(Equipment_Rules, NumbersAreWholeDecimalTexts) {
    // The texts are std::string and not C strings, so that the two with a zero byte keep their
    // full length. A sign is taken in the exponent, as in "1.0e+20", but not in front of the
    // number; "1e999" has the right form but is too large for a double.
    const struct {
        std::string text;
        bool taken;
        double value;
    } cases[] = {
        {"1000", true, 1000.0},     {"1000.0", true, 1000.0}, {"0.63", true, 0.63},
        {".5", true, 0.5},          {"5.", true, 5.0},        {"1.0e+20", true, 1e20},
        {"2E3", true, 2000.0},      {"0x7f0", false, 0},      {"-500", false, 0},
        {"+500", false, 0},         {" 500", false, 0},       {"500 ", false, 0},
        {"1.2.3", false, 0},        {"inf", false, 0},        {"nan", false, 0},
        {"1e999", false, 0},        {"1e", false, 0},         {".", false, 0},
        {"", false, 0},             {"0\0junk"s, false, 0},   {"5\0"s, false, 0},
    };
    for (const auto& c : cases) {
        // Starts from a value that no accepted case has, so a reader that returned true without
        // setting it would be caught.
        double value = -1.0;
        EXPECT_EQ(Read_Decimal_Number(c.text, value), c.taken) << "[" << c.text << "]";
        if (c.taken) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Equipment_Rules, AnExportIsReadWholeOrRefusedWhole) {
    // Ten fields make two profiles; fields 6 to 10 become profiles[1]. Empty input, checked below,
    // is a file with no profiles and not an error.
    const auto profiles = Read_Equipment_Export("Refractor,500.0,80.0,NONE,NONE,SCT,2000.0,203.0,0.63,2.0,");
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1].name, "SCT");
    EXPECT_EQ(profiles[1].reducer, "0.63");
    EXPECT_EQ(profiles[1].barlow, "2.0");
    EXPECT_TRUE(Read_Equipment_Export("").empty());

    // Fields and profiles are counted from 1 through the whole file: the name of the second
    // profile is field 5 + 1 = 6. The last case is one byte over the limit.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } refused[] = {
        {"a zero byte in a number", "A,0\0junk,80,NONE,NONE,"s, "Field 2 of the file holds a zero byte"},
        {"a zero byte in a name", "Good,500,80,NONE,NONE,B\0,500,80,NONE,NONE,"s, "Field 6 of the file holds a zero byte"},
        {"a zero reducer after a good profile", "Good,500,80,NONE,NONE,B,500,80,0,NONE,",
         "Profile 2 (\"B\") is not an equipment profile: Focal reducer values must be greater than 0."},
        {"four fields", "A,500,80,NONE", "The file holds 4 fields"},
        {"oversized", std::string(Equipment_Import_Limit + 1, ','), "larger than 1024 KiB"},
    };
    for (const auto& c : refused) {
        try {
            // A refusal is an exception, so the caller gets no list at all, not even the good
            // profile that came first.
            Read_Equipment_Export(c.bytes);
            ADD_FAILURE() << c.what << ": taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
