// The snapshot dialog: what it shows, what OK stores, what it refuses, and
// the dialogs it opens.

#include "ui/options/snapshot_config_dialog.h"

#include "ui/options/option_dialog_openers.h"
#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI_SnapShot_Prefix;
using dialog_test::Modal_Answerer;

wxTextCtrl* Index_Field(wxWindow* d) { return Named<wxTextCtrl>(d, D::Index_Name); }
wxChoice* Format_Choice(wxWindow* d) { return dynamic_cast<wxChoice*>(d->FindWindow(D::Id_Format)); }

struct Snapshot_Case {
    const char* what;
    wxString name;
    const char* index;
    int format_row;
    const char* refusal;  // nullptr: stored
    int stored_format;
};

TEST_F(Option_Dialog_Test, SnapshotOkStoresOrRefuses) {
    const Snapshot_Case cases[] = {
        {"TIFF", "Jupiter", "3", 0, nullptr, 4},
        {"FITS", "Jupiter", "3", 1, nullptr, 5},
        {"PNG with a large index", "M31 core", "123456", 2, nullptr, 6},
        {"no name", "", "3", 0, "You must enter a value for the object name", 0},
        {"no index", "Jupiter", "", 0, "You must enter a value for the file name index", 0},
        {"a name leading out of the folder", "../../tmp/x", "3", 0, "The object name cannot contain", 0},
        {"a name with a line break", "Jupiter\nnorth", "3", 0, "The object name cannot contain", 0},
    };
    for (const Snapshot_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Capture_Settings settings;
        settings.snapshot_format = 4;
        settings.snapshot_index = 7;
        wxString object_name = "Object-Name";
        boxes_.Clear();
        {
            D dialog(&settings, &object_name, &settings.snapshot_index);
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    Type(d->FindWindow(D::Id_Name), c.name);
                    Type(Index_Field(d), c.index);
                    Choose(Format_Choice(d), c.format_row);
                },
                [](wxDialog* d) { Press(d, D::Id_Ok); },
                [](wxDialog* d) { Press(d, D::Id_Cancel); },
            });
            dialog.ShowModal();
        }
        if (c.refusal != nullptr) {
            const Shown_Dialog* box = boxes_.Find("Error");
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text.StartsWith(c.refusal)) << box->text;
            EXPECT_EQ(object_name, "Object-Name");
            EXPECT_EQ(settings.snapshot_index, 7);
            EXPECT_EQ(settings.snapshot_format, 4);
            continue;
        }
        EXPECT_EQ(boxes_.Message_Boxes(), 0);
        EXPECT_EQ(object_name, c.name);
        EXPECT_EQ(settings.snapshot_index, atoi(c.index));
        EXPECT_EQ(settings.snapshot_format, c.stored_format);
    }
}

TEST_F(Option_Dialog_Test, SnapshotDialogShowsTheStoredValues) {
    struct Shown {
        wxString name, index;
        int row;
        bool metadata;
    };
    for (const auto& [format, row, metadata] : std::vector<std::tuple<int, int, bool>>{
             {4, 0, false}, {5, 1, true}, {6, 2, false}, {9, 2, false}}) {
        SCOPED_TRACE(format);
        Capture_Settings settings;
        settings.snapshot_format = format;
        settings.snapshot_index = 12;
        wxString object_name = "Object-Name";
        Shown seen{};
        wxString index_after_typing;
        bool metadata_after_choosing_fits = false;
        {
            D dialog(&settings, &object_name, &settings.snapshot_index);
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    seen = {dynamic_cast<wxTextCtrl*>(d->FindWindow(D::Id_Name))->GetValue(),
                            Index_Field(d)->GetValue(), Format_Choice(d)->GetSelection(),
                            d->FindWindow(D::Id_Metadata)->IsEnabled()};
                    Type(d->FindWindow(D::Id_Name), "Venus");
                    index_after_typing = Index_Field(d)->GetValue();
                    Choose(Format_Choice(d), 1);
                    metadata_after_choosing_fits = d->FindWindow(D::Id_Metadata)->IsEnabled();
                },
                [](wxDialog* d) { d->Close(); },
            });
            dialog.ShowModal();
        }
        EXPECT_EQ(seen.name, "Object-Name");
        EXPECT_EQ(seen.index, "12") << "the stored index, although the name resets it on the way in";
        EXPECT_EQ(seen.row, row);
        EXPECT_EQ(seen.metadata, metadata);
        EXPECT_EQ(index_after_typing, "0");
        EXPECT_TRUE(metadata_after_choosing_fits);
        EXPECT_EQ(object_name, "Object-Name") << "the close box stores nothing";
        EXPECT_EQ(settings.snapshot_format, format);
    }
}

TEST_F(Option_Dialog_Test, SnapshotDialogOpensTheMetadataAndOutputOptions) {
    Capture_Settings settings;
    settings.snapshot_format = 5;
    settings.prefix = "Capture_Name";
    wxString object_name = "Object-Name";
    int metadata_opened = 0;
    const auto built_in = Dialog_Openers().fits;
    Dialog_Openers().fits = [&](wxWindow*, Capture_Settings* s) {
        EXPECT_EQ(s, &settings);
        ++metadata_opened;
    };
    wxString name_after, index_after;
    bool options_seen = false;
    {
        D dialog(&settings, &object_name, &settings.snapshot_index);
        // Each step waits for the dialog it names: the output options dialog
        // opens from a queued click, a moment after the step that queues it.
        using Titled = std::vector<std::pair<wxString, Modal_Answerer::Step>>;
        Modal_Answerer answer(Titled{
            {"Snapshot Configuration", [](wxDialog* d) { Press(d, D::Id_Metadata); }},
            // Queued, so that the step has ended before the inner dialog's
            // modal loop starts and the next steps can reach it.
            {"Snapshot Configuration",
             [](wxDialog* d) {
                 wxCommandEvent click(wxEVT_BUTTON, D::Id_Change_Path);
                 click.SetEventObject(d->FindWindow(D::Id_Change_Path));
                 d->GetEventHandler()->QueueEvent(click.Clone());
             }},
            {"Output Options",
             [&](wxDialog* options) {
                 // The output options dialog shows over the snapshot dialog;
                 // cancelled, it still hands back the capture prefix.
                 options_seen = true;
                 Press(options, 10001);
             }},
            {"Snapshot Configuration",
             [&](wxDialog* d) {
                 name_after = dynamic_cast<wxTextCtrl*>(d->FindWindow(D::Id_Name))->GetValue();
                 index_after = Index_Field(d)->GetValue();
                 Press(d, D::Id_Cancel);
             }},
        });
        dialog.ShowModal();
    }
    Dialog_Openers().fits = built_in;
    EXPECT_EQ(metadata_opened, 1);
    EXPECT_TRUE(options_seen);
    EXPECT_EQ(name_after, "Capture_Name");
    EXPECT_EQ(index_after, "0");
    EXPECT_EQ(object_name, "Object-Name");
}

}  // namespace
}  // namespace kvx_test
