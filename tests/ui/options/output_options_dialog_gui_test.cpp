// The output options dialog: what it shows, what OK stores (into the record
// and from there the settings file), what it refuses and what Cancel keeps.

#include "ui/options/output_options_dialog.h"

#include <ctime>
#include <filesystem>

#include "output/bmp_processor.h"
#include "support/temp_folder.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__Options_1;
using dialog_test::Modal_Answerer;

// Works the output options dialog from inside its modal loop and checks what it leaves in the
// record it was opened on. Each test takes a fresh record from here, gives the dialog its address
// and hands Modal_Answerer the steps that run during ShowModal; the last step has to end the modal
// run. Results are compared once the dialog is gone, while boxes_ from the fixture keeps the
// message boxes shown on the way. The starting values differ from what the tests enter, so a
// stored entry can be told from one left alone.
Capture_Settings Start_Record() {
    Capture_Settings s;
    s.path = "/data/night";
    s.prefix = "Object_Name";
    s.index = 5;
    s.extension = ".tiff";
    s.timestamp_toggle = true;
    s.timestamp_std = true;
    s.timestamp_adv = false;
    s.save_directory_toggle = false;
    s.save_directory_option = 1;
    return s;
}

// One row holds the entries to type, the character set they are judged under, and either the
// refusal expected or the values expected in the record.
struct Entry_Case {
    const char* what;
    const char* path;
    // A wxString because some names are not ASCII: FromUTF8 decodes them in the table itself,
    // whatever character set the case sets later.
    const wxString prefix;
    const char* index;
    const char* locale;  // the C library's character set during the case
    // Only the beginning of the message, as the check uses StartsWith.
    const char* refusal;  // nullptr: stored
    // This and stored_index hold nullptr and 0 in refused rows, which leave the loop before either
    // is compared.
    const char* stored_prefix;
    int stored_index;
};

// OK has to store all entries or none: a refused case finds even the valid ones unchanged in the
// record. A prefix over 30 characters only brings a warning elsewhere, so the 32-character name
// here is stored.
TEST_F(Option_Dialog_Test, OkStoresOrRefusesTheEntries) {
    // The index limit is inclusive: 99000 is stored and 99001 refused. The name with the bytes c3
    // b6 appears twice, refused under "C" and stored byte for byte under "C.utf8", so the refusal
    // hangs on the character set and not on the letter.
    const Entry_Case cases[] = {
        {"plain entries", "/data/moon", "M42", "17", "C", nullptr, "M42", 17},
        {"index 0", "/data/moon", "M42", "0", "C", nullptr, "M42", 0},
        {"index at the limit", "/data/moon", "M42", "99000", "C", nullptr, "M42", 99000},
        {"index over the limit", "/data/moon", "M42", "99001", "C", "File index too high, the maximum value is 99000.",
         nullptr, 0},
        {"no folder", "", "M42", "1", "C", "Please enter a path for your data.", nullptr, 0},
        {"no object name", "/data/moon", "", "1", "C", "Please enter a prefix for your file name.", nullptr, 0},
        {"no index", "/data/moon", "M42", "", "C", "Please enter an index for your file name.", nullptr, 0},
        {"a long name the user kept", "/data/moon", "abcdefghijabcdefghijabcdefghijXY", "3", "C", nullptr,
         "abcdefghijabcdefghijabcdefghijXY", 3},
        {"a name leading out of the folder", "/data/moon", "../../.config/x", "1", "C",
         "The object name cannot contain", nullptr, 0},
        {"a name with a folder in it", "/data/moon", "a/b", "1", "C", "The object name cannot contain", nullptr, 0},
        {"two dots", "/data/moon", "..", "1", "C", "The object name cannot contain", nullptr, 0},
        {"one dot", "/data/moon", ".", "1", "C", "The object name cannot contain", nullptr, 0},
        {"a control character", "/data/moon", "M42\x1b", "1", "C", "The object name cannot contain", nullptr, 0},
        {"a name the character set cannot hold", "/data/moon", wxString::FromUTF8("M\xc3\xb6nch"), "1", "C",
         "The object name holds characters", nullptr, 0},
        {"a folder the character set cannot hold", "/data/m\xc3\xb6on", "M42", "1", "C",
         "The save folder holds characters", nullptr, 0},
        {"the same name in UTF-8", "/data/moon", wxString::FromUTF8("M\xc3\xb6nch"), "1", "C.utf8", nullptr,
         "M\xc3\xb6nch", 1},
    };
    for (const Entry_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the dialog so that it outlives it. Its destructor puts the old character
        // set back at the end of each pass, also when the pass ends by continue.
        Character_Set charset(c.locale);
        Capture_Settings settings = Start_Record();
        // The recorder belongs to the fixture and lives through the whole loop. Without this, the
        // "Error" box of a refused row would still be counted in the next row that stores.
        boxes_.Clear();
        {
            D dialog("Options", &settings);
            // The closing Cancel is the way out for refused rows. Where OK stored the entries it
            // has already ended the modal run, so the number of steps run is not checked here.
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    // Decoded explicitly, since a plain char string would be converted with the C
                    // library's character set, and "C" cannot represent the letter in one of the
                    // folders.
                    Type(d->FindWindow(D::Id_Path), wxString::FromUTF8(c.path));
                    Type(d->FindWindow(D::Id_Prefix), c.prefix);
                    // Typed after the prefix, because a changed prefix sets the index back to 1.
                    // In the other order the 17 of the first row would be overwritten.
                    Type(d->FindWindow(D::Id_Index), c.index);
                    Tick(Find_Child<wxCheckBox>(d, "Use Timestamp"), false);
                    Tick(Find_Child<wxCheckBox>(d, "Save Image Sets into Separate Directories"), true);
                    // The record starts with option 1, so entry 0 shows whether the choice was
                    // stored.
                    Choose(Find_Child<wxChoice>(d), 0);
                },
                [](wxDialog* d) { Press(d, D::Id_Ok); },
                [](wxDialog* d) { Press(d, D::Id_Cancel); },
            });
            dialog.ShowModal();
        }
        const Capture_Settings untouched = Start_Record();
        if (c.refusal != nullptr) {
            const Shown_Dialog* box = boxes_.Find("Error");
            // ASSERT leaves the whole test, not just this row, and so keeps the next line from
            // reading through a null pointer.
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text.StartsWith(c.refusal)) << box->text;
            EXPECT_EQ(settings.path, untouched.path);
            EXPECT_EQ(settings.prefix, untouched.prefix);
            EXPECT_EQ(settings.index, untouched.index);
            EXPECT_TRUE(settings.timestamp_toggle);
            EXPECT_FALSE(settings.save_directory_toggle);
            continue;
        }
        EXPECT_EQ(boxes_.Count("Error"), 0);
        EXPECT_EQ(settings.path, c.path);
        EXPECT_EQ(settings.prefix, c.stored_prefix);
        EXPECT_EQ(settings.index, c.stored_index);
        EXPECT_FALSE(settings.timestamp_toggle);
        EXPECT_TRUE(settings.timestamp_std) << "a disabled choice keeps and stores its value";
        EXPECT_TRUE(settings.save_directory_toggle);
        EXPECT_EQ(settings.save_directory_option, 0);
    }
}

// Goes one step further than the record: the values are written to the settings file in the test's
// own home folder and read into a new record, so a field lost in writing or reading fails too.
TEST_F(Option_Dialog_Test, WhatOkStoresReachesTheSettingsFile) {
    Capture_Settings settings = Start_Record();
    {
        D dialog("Output Options", &settings);
        Modal_Answerer answer({
            [](wxDialog* d) {
                Type(d->FindWindow(D::Id_Path), "/srv/astro/captures");
                Type(d->FindWindow(D::Id_Prefix), "Saturn");
                Type(d->FindWindow(D::Id_Index), "250");
                auto* date_form = Find_Child<wxRadioButton>(d, "YY_MM_DD__HH_MM_SS");
                // SetValue sends no event, so OK has to read the button's state itself. Selecting
                // this button clears the other one of its group, which is why timestamp_std is
                // expected false below.
                date_form->SetValue(true);
                Tick(Find_Child<wxCheckBox>(d, "Save Image Sets into Separate Directories"), true);
                Choose(Find_Child<wxChoice>(d), 1);
            },
            [](wxDialog* d) { Press(d, D::Id_Ok); },
        });
        dialog.ShowModal();
    }
    const Capture_Settings read = Stored_And_Read_Back(settings);
    EXPECT_EQ(read.path, "/srv/astro/captures");
    EXPECT_EQ(read.prefix, "Saturn");
    EXPECT_EQ(read.index, 250);
    EXPECT_TRUE(read.timestamp_toggle);
    EXPECT_FALSE(read.timestamp_std);
    EXPECT_TRUE(read.timestamp_adv);
    EXPECT_TRUE(read.save_directory_toggle);
    EXPECT_EQ(read.save_directory_option, 1);
}

TEST_F(Option_Dialog_Test, CancelAndTheCloseBoxStoreNothing) {
    // Both ways out run against the same edits, each with its own record and dialog.
    for (int way : {0, 1}) {
        SCOPED_TRACE(way == 0 ? "Cancel" : "close box");
        Capture_Settings settings = Start_Record();
        {
            D dialog("Options", &settings);
            Modal_Answerer answer({
                [](wxDialog* d) {
                    Type(d->FindWindow(D::Id_Prefix), "Changed");
                    Type(d->FindWindow(D::Id_Index), "77");
                },
                [way](wxDialog* d) {
                    // Close() sends the close event that the window's close box sends, which is a
                    // different path from the Cancel button's.
                    if (way == 0)
                        Press(d, D::Id_Cancel);
                    else
                        d->Close();
                },
            });
            dialog.ShowModal();
        }
        EXPECT_EQ(settings.prefix, "Object_Name");
        EXPECT_EQ(settings.index, 5);
    }
}

// With the stamp off, the example is the prefix, the index padded to six digits, "data" and the
// extension, so index 5 gives 000005. Leaving out the stamp also keeps the expected text free of
// the clock.
TEST_F(Option_Dialog_Test, OpeningShowsTheStoredIndexAndTheExample) {
    Capture_Settings settings = Start_Record();
    settings.timestamp_toggle = false;
    wxString index_shown, example, example_after_typing, index_after_typing;
    // Both start as true, so the checks for false pass only if the step really ran and found the
    // controls disabled.
    bool radios_enabled = true;
    bool naming_enabled = true;
    {
        D dialog("Options", &settings);
        Modal_Answerer answer({
            [&](wxDialog* d) {
                index_shown = dynamic_cast<wxTextCtrl*>(d->FindWindow(D::Id_Index))->GetValue();
                example = dialog.Example_Text();
                radios_enabled = Find_Child<wxRadioButton>(d)->IsEnabled();
                naming_enabled = Find_Child<wxChoice>(d)->IsEnabled();
                // Only the prefix is typed; the index field and the example must follow by
                // themselves before the next lines read them.
                Type(d->FindWindow(D::Id_Prefix), "Mars");
                index_after_typing = dynamic_cast<wxTextCtrl*>(d->FindWindow(D::Id_Index))->GetValue();
                example_after_typing = dialog.Example_Text();
            },
            [](wxDialog* d) { Press(d, D::Id_Cancel); },
        });
        dialog.ShowModal();
    }
    EXPECT_EQ(index_shown, "5");
    EXPECT_EQ(example, "Object_Name__000005__data.tiff");
    EXPECT_FALSE(radios_enabled);
    EXPECT_FALSE(naming_enabled);
    EXPECT_EQ(index_after_typing, "1") << "a new object name starts a new numbering";
    EXPECT_EQ(example_after_typing, "Mars__000001__data.tiff");
    EXPECT_EQ(boxes_.Message_Boxes(), 0);
}

// The local time zone for the life of the object.
class Time_Zone {
public:
    // The old value is copied before setenv may replace the text getenv points to, and tzset makes
    // the C library take up the new zone.
    explicit Time_Zone(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    // An unset TZ and an empty one are different states, so had_ decides between restoring the
    // variable and removing it.
    ~Time_Zone() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// The example is the name the next file gets: a writer given the same
// settings and the same moment names its next file exactly so, in each form
// of the stamp. The zone puts the local hour at 5, where a stamp not padded
// to two digits differs.
TEST_F(Option_Dialog_Test, TheExampleIsTheNameTheNextFileGets) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // In a POSIX zone string the offset is what is added to local time to get UTC. At 14 h UTC
    // this builds "KVX9", and 14 - 9 = 5; at 2 h it builds "KVX-3", and 2 + 3 = 5.
    const Time_Zone zone("KVX" + std::to_string(utc.tm_hour - 5));
    struct Form {
        const char* what;
        bool stamped;
        bool with_date;
    };
    for (const Form& form : {Form{"no stamp", false, false}, Form{"time", true, false},
                             Form{"date and time", true, true}}) {
        SCOPED_TRACE(form.what);
        Capture_Settings settings = Start_Record();
        Temp_Folder folder("kvx_example");
        settings.path = folder.Path();
        settings.index = 22;
        // Has to agree with the BMP writer used below, as the example takes its ending from this
        // setting.
        settings.extension = ".bmp";
        settings.timestamp_toggle = form.stamped;
        settings.timestamp_std = !form.with_date;
        settings.timestamp_adv = form.with_date;
        wxString example;
        // The second in which the example was built. It becomes the frame's time further down, so
        // both names come from one moment.
        std::time_t shown_at = 0;
        {
            D dialog("Options", &settings);
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    // Shown again until the clock stayed within one second
                    // throughout, so that the second shown is known.
                    auto* radio = Find_Child<wxRadioButton>(d, form.with_date ? "YY_MM_DD__HH_MM_SS" : "HH_MM_SS");
                    std::time_t before = 0;
                    do {
                        before = std::time(nullptr);
                        // Sent only to have the example built again. The button itself is not set,
                        // as the record already selected the form when the dialog opened.
                        wxCommandEvent click(wxEVT_RADIOBUTTON, D::Id_Stamp_Form);
                        click.SetEventObject(radio);
                        radio->GetEventHandler()->ProcessEvent(click);
                        example = dialog.Example_Text();
                        shown_at = std::time(nullptr);
                    } while (before != shown_at);
                },
                [](wxDialog* d) { Press(d, D::Id_Cancel); },
            });
            dialog.ShowModal();
        }
        std::tm local{};
        localtime_r(&shown_at, &local);
        // Guards the premise of the test: at an hour of two digits, a stamp without padding would
        // look the same as a padded one.
        ASSERT_EQ(local.tm_hour, 5) << "the zone did not take";

        std::string error;
        Korvinex::BMP_Processor writer(&settings, 2, 2, 1, &error);
        Korvinex::Frame_Facts facts;
        // The cast keeps the product in 64 bits: 1700000000 seconds become 1.7e18 nanoseconds,
        // below the limit of about 9.2e18.
        facts.taken_ns = int64_t(shown_at) * 1000000000;
        // Handed over before the write, so that the frame's time is known when the file gets its
        // name.
        writer.Set_Frame_Facts(&facts);
        const uint8_t frame[4] = {1, 2, 3, 4};
        ASSERT_TRUE(writer.Write_Frame_8(frame)) << error;
        // The example carries no folder, so only the last part of the path is compared.
        const std::string written = std::filesystem::path(writer.Path()).filename().string();
        EXPECT_EQ(example.utf8_string(), written);
        EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/" + written));
    }
}

TEST_F(Option_Dialog_Test, LongPrefixWarnsAtEveryChange) {
    Capture_Settings settings = Start_Record();
    settings.prefix = "abcdefghijabcdefghijabcdefghijX";  // 31, from an edited settings file
    {
        D dialog("Options", &settings);
        // The first text has 32 characters and warns; the second has exactly 30, the longest
        // allowed, and must add no warning.
        Modal_Answerer answer({
            [](wxDialog* d) { Type(d->FindWindow(D::Id_Prefix), "abcdefghijabcdefghijabcdefghijXY"); },
            [](wxDialog* d) { Type(d->FindWindow(D::Id_Prefix), "abcdefghijabcdefghijabcdefghij"); },
            [](wxDialog* d) { Press(d, D::Id_Cancel); },
        });
        dialog.ShowModal();
    }
    // Twice while opening (the object name, then the index), once more when typing.
    EXPECT_EQ(boxes_.Count("Warning"), 3);
    EXPECT_EQ(Flat(boxes_.Find("Warning")->text), Flat("Warning.\n\nThe file prefix cannot be longer than 30 characters"));
}

}  // namespace
}  // namespace kvx_test
