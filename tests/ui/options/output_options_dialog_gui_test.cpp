// The output options dialog: what it shows, what OK stores (into the record
// and from there the settings file), what it refuses and what Cancel keeps.

#include "ui/options/output_options_dialog.h"

#include <ctime>
#include <regex>

#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__Options_1;
using dialog_test::Modal_Answerer;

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

struct Entry_Case {
    const char* what;
    const char* path;
    const wxString prefix;
    const char* index;
    const char* locale;  // the C library's character set during the case
    const char* refusal;  // nullptr: stored
    const char* stored_prefix;
    int stored_index;
};

TEST_F(Option_Dialog_Test, OkStoresOrRefusesTheEntries) {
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
        Character_Set charset(c.locale);
        Capture_Settings settings = Start_Record();
        boxes_.Clear();
        {
            D dialog("Options", &settings);
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    Type(d->FindWindow(D::Id_Path), wxString::FromUTF8(c.path));
                    Type(d->FindWindow(D::Id_Prefix), c.prefix);
                    Type(d->FindWindow(D::Id_Index), c.index);
                    Tick(Find_Child<wxCheckBox>(d, "Use Timestamp"), false);
                    Tick(Find_Child<wxCheckBox>(d, "Save Image Sets into Separate Directories"), true);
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

TEST_F(Option_Dialog_Test, OpeningShowsTheStoredIndexAndTheExample) {
    Capture_Settings settings = Start_Record();
    settings.timestamp_toggle = false;
    wxString index_shown, example, example_after_typing, index_after_typing;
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

TEST_F(Option_Dialog_Test, ExampleCarriesTheTimeStampInItsForm) {
    Capture_Settings settings = Start_Record();
    wxString time_form, date_form;
    {
        D dialog("Options", &settings);
        Modal_Answerer answer({
            [&](wxDialog* d) {
                time_form = dialog.Example_Text();
                auto* date = Find_Child<wxRadioButton>(d, "YY_MM_DD__HH_MM_SS");
                date->SetValue(true);
                wxCommandEvent click(wxEVT_RADIOBUTTON, D::Id_Stamp_Form);
                click.SetEventObject(date);
                date->GetEventHandler()->ProcessEvent(click);
                date_form = dialog.Example_Text();
            },
            [](wxDialog* d) { Press(d, D::Id_Cancel); },
        });
        dialog.ShowModal();
    }
    // Numbers without leading zeros: 9-5-7, 2023-3-4__9-5-7.
    EXPECT_TRUE(std::regex_match(time_form.ToStdString(),
                                 std::regex(R"(Object_Name__000005__\d{1,2}-\d{1,2}-\d{1,2}__data\.tiff)")))
        << time_form;
    EXPECT_TRUE(std::regex_match(date_form.ToStdString(),
                                 std::regex(R"(Object_Name__000005__\d{4}-\d{1,2}-\d{1,2}__\d{1,2}-\d{1,2}-\d{1,2}__data\.tiff)")))
        << date_form;
}

TEST_F(Option_Dialog_Test, LongPrefixWarnsAtEveryChange) {
    Capture_Settings settings = Start_Record();
    settings.prefix = "abcdefghijabcdefghijabcdefghijX";  // 31, from an edited settings file
    {
        D dialog("Options", &settings);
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
