// The calibration frames dialog with the program's own capture engine: the
// ZWO engine on its capture thread with the stand-in camera, the real
// calibration engine, save handler and writers. Frames are gathered into a
// master on disk, and masters are loaded back, refused or applied.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <thread>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "cameras/makers/zwo_test_support.h"
#include "capture/zwo_engine.h"
#include "core/dialog_test_support.h"
#include "core/reply_queue.h"
#include "output/fits_processor.h"
#include "output/tiff_processor.h"
#include "processing/calibration_engine.h"
#include "ui/capture/calibration_frames_dialog.h"
#include "ui/capture/capture_test_support.h"
#include "capture/saving_maker.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using D = UI__Calibration_Frames;

// The real save handler and calibration engine.
class Calibrating_Maker : public Saving_Maker {
public:
    using Saving_Maker::Saving_Maker;
    std::unique_ptr<Korvinex::Calibration_Port> Make_Calibration_Engine(Capture_State* state, uint16_t width,
                                                                        uint16_t height, int channels, int bits,
                                                                        const Software_Lookup_Tables* tables) override {
        return std::make_unique<Calibration_Engine>(state, width, height, channels, bits, tables);
    }
};

// A frame read back from disk: its samples widened to 16 bits.
struct Read_Frame {
    int width = 0, height = 0, planes = 0, depth = 0;
    std::vector<uint16_t> samples;
};

Read_Frame Read_Back(const std::filesystem::path& file, bool sixteen) {
    Read_Frame f;
    const bool fits = file.extension() == ".fits";
    if (sixteen) {
        if (fits)
            Korvinex::FITS_Processor(true).Read_16(f.samples, f.width, f.height, f.planes, f.depth, file, true);
        else
            Korvinex::TIFF_Processor().Read_16(f.samples, f.width, f.height, f.planes, f.depth, file, true);
    } else {
        std::vector<uint8_t> bytes;
        if (fits)
            Korvinex::FITS_Processor(true).Read_8(bytes, f.width, f.height, f.planes, f.depth, file, true);
        else
            Korvinex::TIFF_Processor().Read_8(bytes, f.width, f.height, f.planes, f.depth, file, true);
        f.samples.assign(bytes.begin(), bytes.end());
    }
    return f;
}

class Calibration_Dialog_Test : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
        GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
        old_log_ = wxLog::SetActiveTarget(new wxLogStderr);
        zwo_test::Attach({zwo_test::Mono_Usb2_Camera()});
        // A noisy sky: every frame differs, so the mean is a real mean.
        kvx_sim::Frame_Content sky;
        sky.kind = kvx_sim::Content::Sky;
        sky.noise = true;
        kvx_sim::Set_Content(kvx_sim::Maker::Zwo_Asi, 0, sky);
        main_ = new Main_Stand_In();
        settings_.path = folder_.Path() + "/Korvinex_DATA";
        settings_.prefix = "Jupiter";
        settings_.extension = ".ser";
        settings_.index = 7;
        settings_.timestamp_toggle = false;
        settings_.save_directory_toggle = true;
        settings_.save_options_8bit = 3;
        Show_Again_Flags.fill(true);
    }
    void TearDown() override {
        Close_Dialog();
        if (thread_.joinable()) {
            camera_.state.running = false;
            thread_.join();
        }
        engine_.reset();
        if (main_) main_->Destroy();
        Pump_Events();
        kvx_sim::Reset();
        if (old_log_) delete wxLog::SetActiveTarget(old_log_);
    }

    // The stand-in camera streams 128 x 64 frames in the format row (0 MONO 8, 1 MONO 16).
    void Stream(int row) {
        camera_.Open(row, 128, 64, 1, false);
        camera_.state.output_format = 3;
        engine_ = std::make_unique<Korvinex::zwo_Engine>(main_, &camera_.state, &camera_.processor, &replies_);
        engine_->Init_Preview(nullptr, maker_);
        thread_ = std::thread([this] { engine_->Main_Thread(); });
        ASSERT_TRUE(Pump_Until([this] { return camera_.state.streaming.load(); }));
    }

    D* Open(int kind, bool load) {
        dialog_ = new D(main_, "Calibration Frames", &settings_, &status_, &camera_.processor, engine_.get(),
                        &camera_.state, kind, load ? 1 : 0, 1, false, 16001);
        dialog_->Move(4000, 4000);
        dialog_->Show();
        Pump_Events();
        return dialog_;
    }
    void Close_Dialog() {
        delete dialog_;
        dialog_ = nullptr;
        Pump_Events();
    }

    template <class T = wxWindow>
    T* Control(int id) const {
        return dynamic_cast<T*>(dialog_->FindWindow(id));
    }
    void Click(int id) {
        wxWindow* control = dialog_->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(click);
    }
    void Tick(int id, bool on) {
        auto* box = Control<wxCheckBox>(id);
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(on);
        box->GetEventHandler()->ProcessEvent(event);
    }
    // The dialog's text fields, found by their position among its text
    // fields: 0 the level, 1 the exposure (flats), then path, file name,
    // frames, master path.
    wxTextCtrl* Field(const wxString& value_now) const {
        for (wxWindow* w : All(dialog_))
            if (auto* text = dynamic_cast<wxTextCtrl*>(w))
                if (text->GetValue() == value_now) return text;
        return nullptr;
    }
    static std::vector<wxWindow*> All(wxWindow* parent) {
        std::vector<wxWindow*> found;
        for (wxWindow* child : parent->GetChildren()) {
            found.push_back(child);
            for (wxWindow* w : All(child)) found.push_back(w);
        }
        return found;
    }
    wxArrayString Status_Lines() const {
        for (wxWindow* w : All(dialog_))
            if (auto* list = dynamic_cast<wxListBox*>(w)) return list->GetStrings();
        return {};
    }
    Calibration_Engine* Engine_Calibration() const {
        return dynamic_cast<Calibration_Engine*>(engine_->Peek_Calibration_Engine());
    }
    void Gather_Five(int row, int format, const std::string& extension, bool sixteen);
    bool Wait_For_End() {
        return Pump_Until([this] { return !dialog_->Is_Capture_Running(); }, 20s);
    }

    // The frame files and the master among the files with the extension.
    void Split_Files(const std::string& extension, std::vector<std::filesystem::path>& frames,
                     std::filesystem::path& master) const {
        frames.clear();
        master.clear();
        for (const auto& file : Files_With(settings_.path, extension)) {
            if (file.filename().string().find("master") != std::string::npos)
                master = file;
            else
                frames.push_back(file);
        }
        std::sort(frames.begin(), frames.end());
    }

    // Every master sample is the truncated mean of that sample in the frames.
    static void Expect_Mean_Of(const std::filesystem::path& master_file, const std::vector<std::filesystem::path>& frames,
                               bool sixteen) {
        ASSERT_FALSE(frames.empty());
        const Read_Frame master = Read_Back(master_file, sixteen);
        EXPECT_EQ(master.width, 128);
        EXPECT_EQ(master.height, 64);
        EXPECT_EQ(master.depth, sixteen ? 16 : 8);
        std::vector<uint64_t> sums(master.samples.size(), 0);
        std::vector<uint16_t> first;
        bool differ = false;
        for (const auto& file : frames) {
            const Read_Frame f = Read_Back(file, sixteen);
            ASSERT_EQ(f.samples.size(), sums.size()) << file;
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += f.samples[i];
            if (first.empty())
                first = f.samples;
            else
                differ = differ || f.samples != first;
        }
        for (size_t i = 0; i < sums.size(); ++i)
            ASSERT_EQ(master.samples[i], sums[i] / frames.size()) << "sample " << i;
        if (frames.size() > 1) {
            EXPECT_TRUE(differ) << "the frames should not all be alike";
        }
    }

    dialog_test::Staged_Fonts fonts_;
    Scratch_Folder folder_;
    Dialog_Recorder dialogs_;
    Main_Stand_In* main_ = nullptr;
    Capture_Settings settings_;
    Calibration_Setup status_;
    zwo_test::Camera camera_;
    Reply_Queue replies_;
    Calibrating_Maker maker_{&settings_};
    std::unique_ptr<Korvinex::zwo_Engine> engine_;
    std::thread thread_;
    D* dialog_ = nullptr;
    wxLog* old_log_ = nullptr;
};

// Five dark frames gathered from the camera: five files and their mean as
// the master, then the dialog puts the user's file naming back.
void Calibration_Dialog_Test::Gather_Five(int row, int format, const std::string& extension, bool sixteen) {
    Stream(row);
    D* d = Open(D::Kind_Dark, false);
    EXPECT_EQ(d->GetTitle(), "Calibration Frames - Dark Frames");
    EXPECT_EQ(Status_Lines().Last(), "Ready to capture calibration frames");
    Control<wxChoice>(D::Id_Format)->SetSelection(format);
    wxTextCtrl* frames = Field("20");
    ASSERT_NE(frames, nullptr);

    // A count below one would never end: refused.
    frames->ChangeValue("0");
    Click(D::Id_Capture);
    EXPECT_EQ(Flat(dialogs_.Shown().back().text), "Please enter a number of frames of at least 1.");
    EXPECT_FALSE(d->Is_Capture_Running());

    frames->ChangeValue("5");
    Click(D::Id_Capture);
    ASSERT_TRUE(d->Is_Capture_Running());
    EXPECT_FALSE(Control(D::Id_Ok)->IsEnabled());
    ASSERT_TRUE(Wait_For_End());

    std::vector<std::filesystem::path> saved;
    std::filesystem::path master;
    Split_Files(extension, saved, master);
    ASSERT_EQ(saved.size(), 5u);
    ASSERT_FALSE(master.empty()) << "no master written";
    Expect_Mean_Of(master, saved, sixteen);
    const Shown_Dialog* report = dialogs_.Find("Complete");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(Flat(report->text), Flat("Calibration Vuvadur complete.\n\n5 frames have been saved together with the "
                                       "average into the path specified."));
    EXPECT_TRUE(Control(D::Id_Ok)->IsEnabled());
    // No temporary file is left beside the master.
    for (const auto& entry : std::filesystem::directory_iterator(master.parent_path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    // The dialog goes: the naming of the user's captures comes back, the
    // chosen format stays for the next calibration.
    Click(D::Id_Cancel);
    EXPECT_TRUE(d->Has_Ended());
    Close_Dialog();
    EXPECT_EQ(settings_.path, folder_.Path() + "/Korvinex_DATA");
    EXPECT_EQ(settings_.prefix, "Jupiter");
    EXPECT_EQ(settings_.extension, ".ser");
    EXPECT_EQ(settings_.index, 7);
    EXPECT_EQ(camera_.state.output_format.load(), 3);
    EXPECT_EQ(settings_.calibration_frame_format, format);
    // Nothing loaded: the calibration engine went with the dialog.
    EXPECT_EQ(engine_->Peek_Calibration_Engine(), nullptr);
}

TEST_F(Calibration_Dialog_Test, EightBitDarkFramesBecomeTheirMeanAsTiff) { Gather_Five(0, 1, ".tiff", false); }

TEST_F(Calibration_Dialog_Test, SixteenBitDarkFramesBecomeTheirMeanAsFits) { Gather_Five(1, 0, ".fits", true); }

// Stop ends the capture with what was saved: the master is their mean, the
// dialog stays until the engine has written it, and it reports once.
TEST_F(Calibration_Dialog_Test, StopKeepsTheFramesSavedAndTheirMean) {
    Stream(0);
    D* d = Open(D::Kind_Bias, false);
    EXPECT_FALSE(Control(D::Id_Side)->IsEnabled()) << "bias frames are never loaded";
    Field("20")->ChangeValue("100000");
    Click(D::Id_Capture);
    ASSERT_TRUE(d->Is_Capture_Running());
    ASSERT_TRUE(Pump_Until([this] { return Files_With(settings_.path, ".fits").size() >= 3; }, 20s));
    Click(D::Id_Stop);
    EXPECT_EQ(Status_Lines().Last(), "Cancelling, please wait");
    // Until the engine has finished, the dialog cannot go.
    Click(D::Id_Cancel);
    EXPECT_FALSE(d->Has_Ended());
    EXPECT_EQ(dialogs_.Shown().back().caption, "Warning");
    ASSERT_TRUE(Wait_For_End());

    std::vector<std::filesystem::path> saved;
    std::filesystem::path master;
    Split_Files(".fits", saved, master);
    ASSERT_GE(saved.size(), 3u);
    ASSERT_FALSE(master.empty());
    Expect_Mean_Of(master, saved, false);
    EXPECT_EQ(dialogs_.Count("Complete"), 0);
    ASSERT_EQ(dialogs_.Count("Cancelled"), 1);
    EXPECT_EQ(Flat(dialogs_.Find("Cancelled")->text),
              Flat("Calibration Vuvadur has been cancelled.\n\n" + std::to_string(saved.size()) +
                   " frames have been saved."));
    Pump_For(200ms);
    EXPECT_EQ(dialogs_.Count("Cancelled"), 1) << "one report";
}

// Masters that do not fit are refused with their reason and nothing is
// applied; one that fits is installed and its correction switched on.
TEST_F(Calibration_Dialog_Test, LoadedMastersAreCheckedInstalledAndActivated) {
    Stream(0);
    D* d = Open(D::Kind_Dark, true);
    EXPECT_EQ(Status_Lines()[0], "Calibration Frame Requirements");
    EXPECT_EQ(Status_Lines()[1], "---> 8-bit Greyscale");
    EXPECT_FALSE(Control(D::Id_Activate)->IsEnabled());
    const std::string dir = folder_.Path();
    Korvinex::TIFF_Processor writer;
    const std::vector<uint8_t> mono(128 * 64, 5), wide_rgb(128 * 64 * 3, 5), small(64 * 64, 5);
    const std::vector<uint16_t> mono_16(128 * 64, 5);
    writer.Save_Image_8(small.data(), 64, 64, 1, 8, dir + "/small.tif");
    writer.Save_Image_8(wide_rgb.data(), 128, 64, 3, 8, dir + "/colour.tif");
    writer.Save_Image_16(mono_16.data(), 128, 64, 1, 16, dir + "/deep.tif");
    writer.Save_Image_8(mono.data(), 128, 64, 1, 8, dir + "/dark.Tiff");
    writer.Save_Image_8(mono.data(), 128, 64, 1, 8, dir + "/dark.tif");

    struct Refused {
        const char* file;
        const char* caption;
        const char* start;
    };
    for (const Refused& r : {Refused{"small.tif", "Notice", "The resolution of your calibration frame"},
                             Refused{"colour.tif", "Warning", "You are currently configured to capture greyscale"},
                             Refused{"deep.tif", "Warning", "You are currently configured to capture 8-bit data"},
                             Refused{"dark.Tiff", "Error", "Invalid calibration frame"},
                             Refused{"missing.tif", "Error", "Invalid calibration frame"}}) {
        SCOPED_TRACE(r.file);
        EXPECT_FALSE(d->Load_Master_File(dir + "/" + r.file));
        EXPECT_EQ(dialogs_.Shown().back().caption, r.caption);
        EXPECT_TRUE(dialogs_.Shown().back().text.StartsWith(r.start)) << dialogs_.Shown().back().text;
        EXPECT_NE(Field("Invalid Calibration Frame"), nullptr);
        EXPECT_FALSE(Engine_Calibration()->Has_Dark_Master());
        EXPECT_FALSE(Control(D::Id_Activate)->IsEnabled());
        EXPECT_EQ(camera_.state.realtime_calibration.load(), 6);
    }

    ASSERT_TRUE(d->Load_Master_File(dir + "/dark.tif"));
    EXPECT_TRUE(Engine_Calibration()->Has_Dark_Master());
    EXPECT_EQ(Status_Lines().Last(), "Dark Calibration Frame: Loaded");
    EXPECT_FALSE(Control(D::Id_Locate)->IsEnabled());
    EXPECT_EQ(camera_.state.realtime_calibration.load(), 6) << "installing does not switch it on";
    Tick(D::Id_Activate, true);
    EXPECT_EQ(camera_.state.realtime_calibration.load(), 8);
    Click(D::Id_Ok);
    EXPECT_TRUE(d->Has_Ended());
    EXPECT_TRUE(status_.dark_loaded);
    EXPECT_TRUE(status_.dark_on);
    EXPECT_EQ(status_.dark_file_name, dir + "/dark.tif");
    EXPECT_FALSE(status_.flat_loaded);
    EXPECT_NE(engine_->Peek_Calibration_Engine(), nullptr) << "kept for the loaded master";
}

// Cancel leaves the engine's masters as they were when the dialog opened:
// a loaded dark removed and replaced comes back, a flat loaded where there
// was none goes.
TEST_F(Calibration_Dialog_Test, CancelRestoresTheMastersOfTheOpening) {
    Stream(0);
    const std::string dir = folder_.Path();
    Korvinex::TIFF_Processor writer;
    const std::vector<uint8_t> first(128 * 64, 5), second(128 * 64, 9), flat(128 * 64, 100);
    writer.Save_Image_8(first.data(), 128, 64, 1, 8, dir + "/first.tif");
    writer.Save_Image_8(second.data(), 128, 64, 1, 8, dir + "/second.tif");
    writer.Save_Image_8(flat.data(), 128, 64, 1, 8, dir + "/flat.tif");

    D* d = Open(D::Kind_Dark, true);
    ASSERT_TRUE(d->Load_Master_File(dir + "/first.tif"));
    Tick(D::Id_Activate, true);
    Click(D::Id_Ok);
    Close_Dialog();
    ASSERT_TRUE(status_.dark_on);
    const std::vector<int32_t> first_levels(128 * 64, 5);
    ASSERT_EQ(Engine_Calibration()->Dark_Master(), first_levels);
    const int dark_on = camera_.state.realtime_calibration.load();

    // Removed, another loaded, cancelled.
    d = Open(D::Kind_Dark, true);
    dialogs_.Set_Answers({wxID_YES});
    Click(D::Id_Deactivate);
    EXPECT_EQ(camera_.state.realtime_calibration.load(), 6) << "the removed dark no longer applies";
    ASSERT_TRUE(d->Load_Master_File(dir + "/second.tif"));
    ASSERT_EQ(Engine_Calibration()->Dark_Master(), std::vector<int32_t>(128 * 64, 9));
    dialogs_.Set_Answers({wxID_YES});
    Click(D::Id_Cancel);
    ASSERT_TRUE(d->Has_Ended());
    Close_Dialog();
    EXPECT_EQ(Engine_Calibration()->Dark_Master(), first_levels);
    EXPECT_EQ(camera_.state.realtime_calibration.load(), dark_on);
    EXPECT_TRUE(status_.dark_loaded);
    EXPECT_EQ(status_.dark_file_name, dir + "/first.tif");

    // A flat where there was none, cancelled: none again, the dark untouched.
    d = Open(D::Kind_Flat, true);
    ASSERT_TRUE(d->Load_Master_File(dir + "/flat.tif"));
    ASSERT_TRUE(Engine_Calibration()->Has_Flat_Master());
    dialogs_.Set_Answers({wxID_YES});
    Click(D::Id_Cancel);
    ASSERT_TRUE(d->Has_Ended());
    Close_Dialog();
    EXPECT_FALSE(Engine_Calibration()->Has_Flat_Master());
    EXPECT_EQ(Engine_Calibration()->Dark_Master(), first_levels);
    EXPECT_EQ(camera_.state.realtime_calibration.load(), dark_on);
    EXPECT_FALSE(status_.flat_loaded);
}

// A load that turned the masters blue first for the 8-bit AVI and BMP
// formats is undone with them: the order of the opening comes back with
// its master.
TEST_F(Calibration_Dialog_Test, CancelRestoresTheColourOrderOfTheOpening) {
    kvx_sim::Camera_Model colour = zwo_test::Colour_Camera();
    colour.width = 128;
    colour.height = 64;
    zwo_test::Attach({colour});
    Stream(2);  // RGB24
    const std::string dir = folder_.Path();
    std::vector<uint8_t> first(128 * 64 * 3), second(128 * 64 * 3);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<uint8_t>(1 + i % 3);   // red 1, green 2, blue 3
        second[i] = static_cast<uint8_t>(7 + i % 3);
    }
    Korvinex::TIFF_Processor writer;
    writer.Save_Image_8(first.data(), 128, 64, 3, 8, dir + "/first.tif");
    writer.Save_Image_8(second.data(), 128, 64, 3, 8, dir + "/second.tif");

    D* d = Open(D::Kind_Dark, true);
    ASSERT_TRUE(d->Load_Master_File(dir + "/first.tif"));
    Click(D::Id_Ok);
    Close_Dialog();
    ASSERT_EQ(Engine_Calibration()->Colour_Order(), 1);
    const std::vector<int32_t> first_levels = Engine_Calibration()->Dark_Master();
    ASSERT_EQ(std::vector<int32_t>(first_levels.begin(), first_levels.begin() + 3), (std::vector<int32_t>{1, 2, 3}));

    // Saved as AVI from now on: the next load turns every master.
    settings_.save_options_8bit = 1;
    d = Open(D::Kind_Dark, true);
    dialogs_.Set_Answers({wxID_YES});
    Click(D::Id_Deactivate);
    ASSERT_TRUE(d->Load_Master_File(dir + "/second.tif"));
    ASSERT_EQ(Engine_Calibration()->Colour_Order(), 0);
    dialogs_.Set_Answers({wxID_YES});
    Click(D::Id_Cancel);
    ASSERT_TRUE(d->Has_Ended());
    Close_Dialog();
    EXPECT_EQ(Engine_Calibration()->Colour_Order(), 1);
    EXPECT_EQ(Engine_Calibration()->Dark_Master(), first_levels);
}

// A flat without light would black out every frame: refused.
TEST_F(Calibration_Dialog_Test, FlatWithoutLightIsRefused) {
    Stream(0);
    D* d = Open(D::Kind_Flat, true);
    std::vector<uint8_t> black(128 * 64, 0);
    black[0] = 200;
    Korvinex::TIFF_Processor().Save_Image_8(black.data(), 128, 64, 1, 8, folder_.Path() + "/flat.tif");
    EXPECT_FALSE(d->Load_Master_File(folder_.Path() + "/flat.tif"));
    EXPECT_EQ(dialogs_.Shown().back().caption, "Error");
    EXPECT_FALSE(Engine_Calibration()->Has_Flat_Master());
    // The flat aid shows the mean level of the frames, in percent.
    EXPECT_TRUE(camera_.state.measure_level.load());
    EXPECT_TRUE(Pump_Until([this] {
        for (wxWindow* w : All(dialog_))
            if (auto* text = dynamic_cast<wxTextCtrl*>(w))
                if (text->GetValue().EndsWith("%")) return true;
        return false;
    }));
    Close_Dialog();
    EXPECT_FALSE(camera_.state.measure_level.load());
}

}  // namespace
}  // namespace kvx_test
