// "Take Snapshot": one frame of the live stream saved as TIFF, FITS or PNG
// under the object name and the snapshot index in the Snapshot folder, and
// the capture settings put back afterwards. The files are checked with the
// formats' own tools.

#include "ui/capture/snapshot_control.h"

#include <ctime>

#include "support/process.h"
#include "ui/capture/capture_fixture.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using Snapshot_Test = Capture_Window_Test;

// Drives snapshots through a fixed sequence: Prepare switches the shared settings and state over
// to a single frame, Start triggers it, the engine's messages tell that it is done, and Restore
// puts the earlier values back. The tests check the file under the dated Snapshot folder, which is
// what this date text is for, and then that the capture settings are untouched. A further test
// covers the fast preview, which Prepare has to switch off first for one camera type.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The format goes into snapshot_format and fits_extension into file_extension, which matters for
// the two FITS cases that differ only in their ending.
struct Snapshot_Case {
    const char* what;
    int format;
    int fits_extension;
    const char* file;
    std::vector<std::string> check;  // the tool and its arguments; the file follows
    const char* check_says;          // in the tool's output
};

TEST_F(Snapshot_Test, OneFileInItsFormatThenTheSettingsComeBack) {
    // The order of the rows matters: snapshot_index starts at 1 and rises with each snapshot, so
    // the numbers in the file names follow the position in this table.
    const Snapshot_Case cases[] = {
        {"TIFF", 4, 0, "Object-Name__000001__data.tiff", {"tiffinfo"}, "Image Width: 64 Image Length: 48"},
        {"FITS with the .fts choice", 5, 2, "Object-Name__000002__data.fts", {"fitsverify", "-q"}, "OK:"},
        {"FITS with the .fit choice", 5, 1, "Object-Name__000003__data.fit", {"fitsverify", "-q"}, "OK:"},
        {"PNG", 6, 0, "Object-Name__000004__data.png", {"pngcheck"}, "OK:"},
    };
    Make_Engine(2000us, true);
    // What a snapshot must change, and must put back.
    settings_.save_options_8bit = 3;
    // The starting values differ from those Prepare sets, such as capture_mode 0 against 4 and
    // debayer_algorithm 5 against 1026. With equal values, a forgotten restore would go unnoticed.
    settings_.extension = ".ser";
    settings_.index = 41;
    settings_.snapshot_index = 1;
    state_.output_format = 3;
    state_.capture_mode = 0;
    state_.adc_mapping = 0;
    state_.separate_directories = false;
    state_.directory_option = 1;
    state_.debayer_mode = 0;
    state_.save_rgb = false;
    state_.debayer_algorithm = 5;

    // One object serves all the rows, so each round also shows that Prepare works again after a
    // Restore.
    Snapshot_Control snapshot;
    EXPECT_EQ(snapshot.Record().object_name, "Object-Name");
    for (const Snapshot_Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_.snapshot_format = c.format;
        settings_.file_extension = c.fits_extension;
        // Without this, the messages of the previous snapshot would satisfy the wait below at
        // once.
        main_->got.clear();
        EXPECT_FALSE(snapshot.Prepare(main_, engine_.get(), camera_.get(), 12, settings_, state_));
        EXPECT_EQ(state_.capture_mode.load(), 4);
        EXPECT_EQ(state_.debayer_mode.load(), 2);
        EXPECT_TRUE(state_.save_rgb.load()) << "a colour camera's snapshot is saved in colour";
        EXPECT_EQ(state_.debayer_algorithm.load(), 1026);
        // Prepare only sets things up; the capture begins with Start.
        EXPECT_FALSE(state_.capturing.load());
        snapshot.Start(state_);
        // Both messages must have arrived before Restore, so that the snapshot's settings stay in
        // force until the engine has reported.
        ASSERT_TRUE(Pump_Until([this] { return main_->Has(1000068) && main_->Has(1000009); }));
        snapshot.Restore(settings_, state_);

        const std::string file = settings_.path + "/" + Today() + "/Snapshot/" + c.file;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // The file path becomes the last argument of the checking tool. Its exit code and its
        // output must both agree.
        std::vector<std::string> argv = c.check;
        argv.push_back(file);
        const Process_Result checked = Run_Process(argv);
        EXPECT_EQ(checked.exit_code, 0) << checked.output;
        EXPECT_NE(checked.output.find(c.check_says), std::string::npos) << checked.output;

        EXPECT_EQ(settings_.extension, ".ser");
        EXPECT_EQ(settings_.prefix, "Moon");
        EXPECT_EQ(settings_.index, 41) << "the capture index is left as it was";
        EXPECT_EQ(state_.output_format.load(), 3);
        EXPECT_EQ(state_.capture_mode.load(), 0);
        EXPECT_EQ(state_.adc_mapping.load(), 0);
        EXPECT_FALSE(state_.separate_directories.load());
        EXPECT_EQ(state_.directory_option.load(), 1);
        EXPECT_EQ(state_.debayer_mode.load(), 0);
        EXPECT_FALSE(state_.save_rgb.load());
        EXPECT_EQ(state_.debayer_algorithm.load(), 5);
    }
    // This index is the one setting that is not put back: 1 plus four snapshots gives 5.
    EXPECT_EQ(settings_.snapshot_index, 5) << "one more per snapshot";
    EXPECT_EQ(Files_With(settings_.path, ".tiff").size(), 1u);
    EXPECT_EQ(Files_With(settings_.path, ".png").size(), 1u);
}

// The name is set through the reference that Record returns, and its non-ASCII letter must reach
// the file name as the same UTF-8 bytes. The index 9 is padded to six digits. The capture prefix
// must be "Moon" again afterwards, so the object name does not leak into later captures.
TEST_F(Snapshot_Test, ObjectNameNamesTheFile) {
    Make_Engine(2000us, true);
    settings_.snapshot_format = 6;
    settings_.snapshot_index = 9;
    Snapshot_Control snapshot;
    snapshot.Record().object_name = wxString::FromUTF8("M\xc3\xb6nch");
    snapshot.Prepare(main_, engine_.get(), camera_.get(), 12, settings_, state_);
    snapshot.Start(state_);
    ASSERT_TRUE(Pump_Until([this] { return main_->Has(1000009); }));
    snapshot.Restore(settings_, state_);
    EXPECT_TRUE(std::filesystem::exists(settings_.path + "/" + Today() + "/Snapshot/M\xc3\xb6nch__000009__data.png"));
    EXPECT_EQ(settings_.prefix, "Moon");
}

// The argument 3 selects the camera type with the fast preview, and read_value is what the camera
// answers when asked about it. At 0 nothing is shown or set, and Prepare returns false.
TEST_F(Snapshot_Test, AtikFastPreviewIsSwitchedOffFirst) {
    Make_Engine(2000us, false);
    Snapshot_Control snapshot;
    camera_->read_value = 0;
    EXPECT_FALSE(snapshot.Prepare(main_, engine_.get(), camera_.get(), 3, settings_, state_));
    EXPECT_EQ(dialogs_.Count("Information"), 0);
    EXPECT_EQ(camera_->Calls("Set_Control"), 0);
    // Restoring here lets the second Prepare start from the original settings, although no
    // snapshot was started.
    snapshot.Restore(settings_, state_);

    camera_->read_value = 1;
    // True tells the caller that the preview had to be switched off: the user is informed once,
    // the control is set once and the running exposure is cancelled.
    EXPECT_TRUE(snapshot.Prepare(main_, engine_.get(), camera_.get(), 3, settings_, state_));
    ASSERT_EQ(dialogs_.Count("Information"), 1);
    EXPECT_TRUE(Flat(dialogs_.Find("Information")->text).StartsWith("Fast Preview is currently active"));
    EXPECT_EQ(camera_->Calls("Set_Control"), 1);
    EXPECT_EQ(camera_->Calls("Cancel_Exposure"), 1);
    snapshot.Restore(settings_, state_);
}

}  // namespace
}  // namespace kvx_test
