// Capture runs through the capture window: frame limit, time limit, manual
// runs with pause and stop, the shortcut keys, time-lapse groups (also over
// the filters of the stand-in ZWO EFW wheel), the Registax AVI limit,
// failures and closing the window.

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <functional>
#include <map>

#include <wx/dcclient.h>
#include <wx/grid.h>

#include "cameras/makers/filterwheel/zwo_filterwheel.h"
#include "kvx_sim_control.h"
#include "core/widget_test_support.h"
#include "support/framed_windows.h"
#include "ui/capture/capture_fixture.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using W = UI__Capture_Dialog;

// A time-lapse run whose groups go into files of their own, the first at
// once, each interval counted from the end of its group.
void Timelapse_In_Own_Files(Capture_Settings& settings, int groups, int frames, double seconds) {
    settings.run_duration_opt = 2;
    settings.run_duration_tlaps_intervals = groups;
    settings.run_duration_tlaps_frames = frames;
    settings.run_duration_tlaps_min = 0;
    settings.run_duration_tlaps_sec = seconds;
    settings.run_duration_tlaps_separate_files = true;
    settings.run_duration_tlaps_immediate_start = true;
    settings.run_duration_tlaps_timer_stop = true;
}

constexpr uint64_t Ser_Header = 178;
constexpr uint64_t Frame_Bytes = 64 * 48;

TEST_F(Capture_Window_Test, FrameLimitSerCaptureSavesExactlyTheFramesAskedOfAFastCamera) {
    Make_Engine(0us, true);
    Open();
    Click(W::Id_Capture);
    ASSERT_TRUE(window_->Is_Run_Active());
    EXPECT_EQ(state_.frame_limit.load(), 25);

    // The window's handlers do not run meanwhile: the capture thread ends the
    // run at the frame limit by itself, however far the counts lag behind.
    ASSERT_TRUE(Wait_For_Captures_Ended(1)) << "the capture did not end at its frame limit";
    ASSERT_TRUE(Wait_For_Idle());

    const auto files = Ser_Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Ser_Frame_Count(files[0]), 25u);
    // Header, the frames, and a time stamp per frame.
    EXPECT_EQ(std::filesystem::file_size(files[0]), Ser_Header + 25 * Frame_Bytes + 25 * 8);
    EXPECT_EQ(files[0].filename().string(), "Moon__000001__data.ser");

    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n25 frames saved and 0 dropped."));
    EXPECT_EQ(main_->Values(1000047), (std::vector<int>{1, 0}));
    EXPECT_TRUE(main_->Has(1000070));
    EXPECT_EQ(main_->Values(1000055).back(), 25);

    // The writer advanced the index; the window shows it for the next run.
    EXPECT_EQ(settings_.index, 2);
    EXPECT_EQ(Control<wxTextCtrl>(W::Id_Index)->GetValue(), "2");
    EXPECT_EQ(settings_.prefix, "Moon");
    EXPECT_EQ(state_.frame_limit.load(), 0);
    EXPECT_TRUE(Control(W::Id_Capture)->IsEnabled());
    EXPECT_FALSE(Control(W::Id_Stop)->IsEnabled());
    EXPECT_EQ(window_->Status_Text(1, 1), "Frame Limit");
}

TEST_F(Capture_Window_Test, SingleFrameRunStopsAtOnceAndTellsTheMainWindowNothing) {
    settings_.run_duration_frames = 1;
    Make_Engine(1000us, true);
    Open();
    Click(W::Id_Capture);
    EXPECT_TRUE(state_.stop_after_frame.load() || !state_.capturing.load());
    ASSERT_TRUE(Wait_For_Idle());
    const auto files = Ser_Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Ser_Frame_Count(files[0]), 1u);
    EXPECT_FALSE(main_->Has(1000070));
    EXPECT_EQ(main_->Values(1000047), (std::vector<int>{0}));
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n1 frames saved and 0 dropped."));
}

TEST_F(Capture_Window_Test, TimeLimitRunEndsWhenItsTimeIsUp) {
    settings_.run_duration_opt = 1;
    settings_.run_duration_min = 0;
    settings_.run_duration_sec = 2;
    Make_Engine(5000us, true);
    Open();
    const auto start = std::chrono::steady_clock::now();
    Click(W::Id_Capture);
    EXPECT_EQ(window_->Status_Text(0, 1), "Time Limit");
    EXPECT_EQ(window_->Status_Text(3, 0), "Time Left :");
    EXPECT_EQ(state_.frame_limit.load(), 0) << "a time-limit run has no frame limit";
    ASSERT_TRUE(Wait_For_Idle(60000ms));
    const auto taken = std::chrono::steady_clock::now() - start;
    EXPECT_GE(taken, 1900ms);
    EXPECT_LT(taken, 5000ms);

    const auto files = Ser_Files();
    ASSERT_EQ(files.size(), 1u);
    const uint32_t frames = Ser_Frame_Count(files[0]);
    EXPECT_GT(frames, 10u);
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text),
              Flat(wxString::Format("All operations have completed normally.\n\n%u frames saved and 0 dropped.", frames)));
}

TEST_F(Capture_Window_Test, PauseHoldsTheSavingAndStopEndsAManualRun) {
    settings_.run_duration_opt = 3;
    Make_Engine(2000us, true);
    Open();
    Click(W::Id_Capture);
    auto last_count = [this] {
        const std::vector<int> v = main_->Values(1000055);
        return v.empty() ? 0 : v.back();
    };
    ASSERT_TRUE(Pump_Until([&] { return last_count() >= 5; }));

    Click(W::Id_Pause);
    EXPECT_TRUE(window_->Is_Paused());
    EXPECT_FALSE(state_.capturing.load());
    EXPECT_EQ(Control<wxButton>(W::Id_Pause)->GetLabel(), "Unpause");
    EXPECT_FALSE(Control(W::Id_Stop)->IsEnabled());
    EXPECT_TRUE(window_->Status_Text(5, 1).StartsWith("PAUSED ("));
    Pump_Events();
    EXPECT_EQ(main_->Values(1000047).back(), 2);
    Pump_For(150ms);
    const int held = last_count();
    Pump_For(200ms);
    EXPECT_EQ(last_count(), held) << "frames were saved while paused";

    Click(W::Id_Pause);
    EXPECT_FALSE(window_->Is_Paused());
    EXPECT_TRUE(state_.capturing.load());
    EXPECT_EQ(Control<wxButton>(W::Id_Pause)->GetLabel(), "Pause");
    EXPECT_TRUE(Control(W::Id_Stop)->IsEnabled());
    ASSERT_TRUE(Pump_Until([&] { return last_count() > held + 3; }));

    Click(W::Id_Stop);
    EXPECT_EQ(window_->Status_Text(1, 1), "Cancelling, please wait");
    EXPECT_FALSE(Control(W::Id_Capture)->IsEnabled());
    ASSERT_TRUE(Wait_For_Idle());

    const auto files = Ser_Files();
    ASSERT_EQ(files.size(), 1u);
    const uint32_t frames = Ser_Frame_Count(files[0]);
    EXPECT_EQ(std::filesystem::file_size(files[0]), Ser_Header + frames * Frame_Bytes + frames * 8);
    EXPECT_EQ(Flat(Report()->text),
              Flat(wxString::Format("All operations have completed normally.\n\n%u frames saved and 0 dropped.", frames)));
    EXPECT_EQ(main_->Values(1000047), (std::vector<int>{1, 2, 1, 0}));
}

TEST_F(Capture_Window_Test, ShortcutKeysActOnlyThroughEnabledButtons) {
    settings_.run_duration_opt = 3;
    Make_Engine(2000us, true);
    Open();
    Post(1000042, 80);  // Pause while idle: the button is disabled
    Post(1000042, 83);  // Stop while idle
    Pump_For(50ms);
    EXPECT_FALSE(window_->Is_Run_Active());
    EXPECT_TRUE(main_->got.empty());

    Post(1000042, 67);
    ASSERT_TRUE(Pump_Until([this] { return window_->Is_Run_Active(); }));
    Post(1000042, 80);
    ASSERT_TRUE(Pump_Until([this] { return window_->Is_Paused(); }));
    Post(1000042, 80);
    ASSERT_TRUE(Pump_Until([this] { return !window_->Is_Paused(); }));
    Post(1000042, 83);
    Post(1000042, 67);  // the capture button is disabled while the run ends
    Post(1000042, 65);  // not a shortcut
    ASSERT_TRUE(Wait_For_Idle());
    Pump_For(50ms);
    EXPECT_FALSE(window_->Is_Run_Active());
    EXPECT_EQ(main_->Values(1000047), (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(Ser_Files().size(), 1u);
}

// A run starts from "Vuvadur" or the C key only. Nothing else a user does
// in the idle window starts saving frames: not Enter after typing the
// object name or index (the toolkit hands it to the window's default
// button), and not the pause and stop keys once the wheel has moved (a pause with no run would save frames that no run
// counts, limits or ends, until the disk is full).
class Stray_Start_Test;

struct Stray_Start {
    const char* name;
    std::function<void(Stray_Start_Test&)> act;
};

void PrintTo(const Stray_Start& s, std::ostream* os) { *os << s.name; }

class Stray_Start_Test : public Capture_Window_Test, public ::testing::WithParamInterface<Stray_Start> {
public:
    // The real Enter key in the control, then a key the control shows: once
    // it shows, the toolkit has handled the Enter, and a button that Enter
    // activated shows itself pressed until the toolkit clicks it.
    void Enter_In(int id, int next_key, const std::function<bool()>& next_shown) {
        wxWindow* control = window_->FindWindow(id);
        ASSERT_NE(control, nullptr);
        widget_test::Input_Lock input;
        bool focused = false;
        for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
            if (!widget_test::Point_At(control, true)) continue;
            control->SetFocus();
            focused = Pump_Until([&] { return control->HasFocus(); }, 2000ms);
        }
        ASSERT_TRUE(focused) << "the control never held the keyboard";
        wxUIActionSimulator().Char(WXK_RETURN);
        wxUIActionSimulator().Char(next_key);
        EXPECT_TRUE(Pump_Until(next_shown, 5000ms)) << "the key after Enter never arrived";
        EXPECT_TRUE(Pump_Until([this] { return !Button_Pressed(); }));
        Pump_Events();
    }
    bool Button_Pressed() const {
        for (int id : {W::Id_Capture, W::Id_Pause, W::Id_Stop, W::Id_Close})
            if (gtk_widget_get_state_flags(static_cast<GtkWidget*>(Control(id)->GetHandle())) & GTK_STATE_FLAG_ACTIVE)
                return true;
        return false;
    }
    void Move_Filter() { Choose(W::Id_Filter, 2); }
    // A key pressed on the preview.
    void Key(int code) { Post(1000042, code); }
    wxTextCtrl* Field(int id) { return Control<wxTextCtrl>(id); }
};

const Stray_Start Stray_Starts[] = {
    {"EnterInTheObjectName",
     [](Stray_Start_Test& t) {
         t.Enter_In(W::Id_Prefix, 'x', [&t] { return t.Field(W::Id_Prefix)->GetValue().Contains("x"); });
     }},
    {"EnterInTheIndex",
     [](Stray_Start_Test& t) {
         t.Enter_In(W::Id_Index, '7', [&t] { return t.Field(W::Id_Index)->GetValue().Contains("7"); });
     }},
    {"PauseKeyAfterAFilterMove",
     [](Stray_Start_Test& t) {
         t.Move_Filter();
         t.Key(80);
     }},
    {"StopKeyAfterAFilterMove",
     [](Stray_Start_Test& t) {
         t.Move_Filter();
         t.Key(83);
     }},
};

TEST_P(Stray_Start_Test, StartsNoCapture) {
    Fake_Wheel wheel({"L", "R", "G"}, 1);
    Make_Engine(2000us, true);
    Open(12, false, &wheel);
    // On the screen, for the keys.
    window_->Move(200, 200);
    Pump_Until([&] { return window_->GetScreenPosition() == wxPoint(200, 200); });
    GetParam().act(*this);
    Pump_Events();
    EXPECT_FALSE(state_.capturing.load()) << "frames are being saved";
    EXPECT_FALSE(window_->Is_Run_Active());
    EXPECT_FALSE(Control(W::Id_Pause)->IsEnabled());
    EXPECT_FALSE(Control(W::Id_Stop)->IsEnabled());
    EXPECT_TRUE(Control(W::Id_Capture)->IsEnabled()) << "the window can no longer start a run";
    EXPECT_FALSE(main_->Has(1000047)) << "the main window was told of a run";

    // The window still starts and ends a run of its own.
    Click(W::Id_Capture);
    ASSERT_TRUE(Wait_For_Idle());
    const auto files = Ser_Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Ser_Frame_Count(files[0]), 25u);
}

INSTANTIATE_TEST_SUITE_P(Idle_Window, Stray_Start_Test, ::testing::ValuesIn(Stray_Starts),
                         [](const ::testing::TestParamInfo<Stray_Start>& info) { return info.param.name; });

// A close that cannot be refused during a run (the window destroyed by the
// program): the capture ends with its file whole rather than running on
// with no window to count, limit or stop it.
TEST_F(Capture_Window_Test, ForcedCloseDuringARunEndsTheCapture) {
    settings_.run_duration_opt = 0;
    settings_.run_duration_frames = 1000000;
    Make_Engine(2000us, true);
    Open();
    Click(W::Id_Capture);
    ASSERT_TRUE(Pump_Until([&] {
        const std::vector<int> v = main_->Values(1000055);
        return !v.empty() && v.back() >= 5;
    }));
    window_->Close(true);
    window_ = nullptr;
    ASSERT_TRUE(Pump_Until([&] { return !state_.capturing.load(); })) << "the capture runs on without its window";
    const auto files = Ser_Files();
    ASSERT_EQ(files.size(), 1u);
    const uint32_t frames = Ser_Frame_Count(files[0]);
    EXPECT_GE(frames, 5u);
    EXPECT_EQ(std::filesystem::file_size(files[0]), Ser_Header + frames * Frame_Bytes + frames * 8);
    EXPECT_EQ(state_.frame_limit.load(), 0) << "the next capture would inherit this run's limit";
}

TEST_F(Capture_Window_Test, UnwritableSaveFolderReportsTheErrorAndNoCompletion) {
    // Root is not held back by permissions: a plain file then stands where
    // the folder should be.
    const std::string folder = folder_.Path() + "/locked";
    if (geteuid() == 0) {
        std::ofstream(folder) << "not a folder";
    } else {
        ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    }
    settings_.path = folder;
    Fake_Wheel wheel({"Red", "Green", "Blue"}, 1);
    Make_Engine(1000us, true);
    Open(12, false, &wheel);
    Click(W::Id_Capture);
    EXPECT_EQ(settings_.prefix, "Moon_Red");
    ASSERT_TRUE(Wait_For_Idle());
    Pump_For(100ms);

    const Shown_Dialog* error = dialogs_.Find("Critical Error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.StartsWith("Unable to create directories.")) << error->text;
    EXPECT_EQ(Report(), nullptr) << "a failed capture was reported as complete";
    EXPECT_EQ(settings_.prefix, "Moon") << "the filter name stays on the prefix";
    EXPECT_EQ(main_->Values(1000047).back(), 0);
    EXPECT_TRUE(Control(W::Id_Capture)->IsEnabled());
    EXPECT_FALSE(state_.capturing.load());
    EXPECT_EQ(state_.frame_limit.load(), 0);
}

TEST_F(Capture_Window_Test, WriterErrorAtCloseIsNotFollowedByASuccessReport) {
    settings_.run_duration_opt = 3;
    Open();
    Click(W::Id_Capture);
    ASSERT_TRUE(window_->Is_Run_Active());
    // The engine's order: the frames counted on their way to the file, the
    // close failure, then the end of the capture with what the file holds.
    Post(1000010, 12);
    Pump_Events();
    EXPECT_EQ(window_->GetTitle(), "12");
    Post(1000005, 0, "Unable to finalise the SER container object.");
    Pump_Events();
    EXPECT_EQ(window_->GetTitle(), "Vuvadur") << "the title still counts a run that has ended";
    Post(1000009, 10);
    Pump_For(100ms);
    EXPECT_EQ(dialogs_.Count("Critical Error"), 1);
    EXPECT_EQ(Report(), nullptr);
    EXPECT_EQ(dialogs_.Count("Warning Message"), 0);
    EXPECT_FALSE(window_->Is_Run_Active());
    EXPECT_EQ(main_->Values(1000047).back(), 0);
    // The last count the main window is given is the end's: what the file holds.
    EXPECT_EQ(main_->Values(1000055), (std::vector<int>{12, 10}));
    EXPECT_EQ(window_->GetTitle(), "Vuvadur");

    // The next run that ends well is reported again.
    Click(W::Id_Capture);
    Post(1000009, 7);
    Pump_For(100ms);
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n7 frames saved and 0 dropped."));
}

TEST_F(Capture_Window_Test, RunThatSavesNothingWarns) {
    settings_.run_duration_opt = 3;
    Open();
    Click(W::Id_Capture);
    Post(1000009, 0);
    Pump_For(100ms);
    const Shown_Dialog* warning = dialogs_.Find("Warning Message");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text, "Warning\n\nNo frames have been captured.");
    EXPECT_EQ(Report(), nullptr);
}

TEST_F(Capture_Window_Test, CompletionReportCanBeSwitchedOffUntilRestart) {
    settings_.run_duration_opt = 3;
    Open();
    Show_Again_Flags[0] = false;  // ticked "Don't show again (until restart)"
    Click(W::Id_Capture);
    Post(1000009, 4);
    Pump_For(100ms);
    EXPECT_EQ(Report(), nullptr);
    EXPECT_FALSE(window_->Is_Run_Active());
}

TEST_F(Capture_Window_Test, RegistaxAviStopsBeforeTwoGigabytes) {
    dialogs_.Set_Answers({wxID_YES});
    settings_.run_duration_frames = 1000;
    Open(12, false, nullptr, 1920, 1080, 3);
    Choose(W::Id_Save_Format, 1);
    EXPECT_EQ(settings_.save_options_8bit, 1);
    EXPECT_EQ(settings_.extension, ".avi");
    EXPECT_EQ(state_.output_format.load(), 1);
    EXPECT_EQ(dialogs_.Count("Korvinex Vuvadur Warning Message"), 2) << "the question and the notice";

    Click(W::Id_Capture);
    EXPECT_EQ(state_.byte_limit.load(), Registax_Avi_Budget);
    // (336 + 1) x 1920 x 1080 x 3 bytes pass the budget.
    Post(1000009, 337);
    Pump_For(100ms);
    ASSERT_NE(Report(), nullptr);
    EXPECT_TRUE(Flat(Report()->text).StartsWith(Flat("Registax Optimised AVI Completed.\n\nData collection ended")));
    EXPECT_TRUE(Report()->text.EndsWith("337 frames saved and 0 dropped.")) << Report()->text;
    EXPECT_EQ(state_.byte_limit.load(), 0);

    dialogs_.Clear();
    Click(W::Id_Capture);
    Post(1000009, 336);
    Pump_For(100ms);
    ASSERT_NE(Report(), nullptr);
    EXPECT_TRUE(Flat(Report()->text).StartsWith("All operations have completed normally."));
}

TEST_F(Capture_Window_Test, TimelapseGroupsGoIntoFilesOfTheirOwn) {
    Timelapse_In_Own_Files(settings_, 2, 3, 1.0);
    frame_ms_ = 30;
    Make_Engine(30000us, true);
    Open();
    Click(W::Id_Capture);
    EXPECT_EQ(window_->Status_Text(0, 1), "Timelapse");
    ASSERT_TRUE(Wait_For_Idle(60000ms));

    const auto files = Ser_Files();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) EXPECT_EQ(Ser_Frame_Count(file), 3u) << file;
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n6 frames saved and 0 dropped."));
    EXPECT_FALSE(state_.timelapse_pause.load());
}

// A time-lapse group ends at its size on the capture thread, however late
// the window hears of its frames: here the window handles no event at all
// from the moment its first tick has started the first group (the group's
// first frame waits until then), while the camera goes on at full speed.
struct Late_Window_Case {
    const char* name;
    bool own_files;
    std::vector<uint32_t> frames_per_file;
    friend void PrintTo(const Late_Window_Case& c, std::ostream* out) { *out << c.name; }
};

class Late_Window_Test : public Capture_Window_Test, public ::testing::WithParamInterface<Late_Window_Case> {};

TEST_P(Late_Window_Test, TimelapseGroupsEndAtTheirSize) {
    const Late_Window_Case& c = GetParam();
    Timelapse_In_Own_Files(settings_, 2, 3, 1.0);
    settings_.run_duration_tlaps_separate_files = c.own_files;
    frame_ms_ = 30;
    Make_Engine(1000us, true);
    engine_->Hold_Start();
    Open();
    Click(W::Id_Capture);
    ASSERT_TRUE(Pump_Until([this] { return engine_->Start_Waiting(); }, 25000ms));
    ASSERT_FALSE(state_.timelapse_pause.load()) << "the window's tick started the first group";

    // The window is held up from here: the group's end must come from the
    // capture thread, long before the camera has made dozens of frames more.
    const int seen = engine_->frames_seen_.load();
    engine_->Release_Start();
    auto group_ended = [&] {
        return state_.timelapse_pause.load() && (!c.own_files || engine_->captures_ended_.load() >= 1);
    };
    ASSERT_TRUE(Wait_Without_Events([&] { return group_ended() || engine_->frames_seen_.load() >= seen + 60; }));
    EXPECT_TRUE(group_ended()) << "the group went on while the window was held up";
    if (c.own_files) {
        EXPECT_FALSE(state_.capturing.load()) << "no capture is open between two groups";
        const auto files = Ser_Files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(Ser_Frame_Count(files[0]), 3u);
    }

    ASSERT_TRUE(Wait_For_Idle(60000ms));
    std::vector<uint32_t> frames;
    for (const auto& file : Ser_Files()) frames.push_back(Ser_Frame_Count(file));
    EXPECT_EQ(frames, c.frames_per_file);
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n6 frames saved and 0 dropped."));
    EXPECT_FALSE(state_.timelapse_pause.load());
    EXPECT_EQ(state_.group_limit.load(), 0) << "the run's limits are cleared at its end";
}

INSTANTIATE_TEST_SUITE_P(Capture_Window_Test, Late_Window_Test,
                         ::testing::Values(Late_Window_Case{"OwnFiles", true, {3, 3}},
                                           Late_Window_Case{"OneFile", false, {6}}),
                         [](const ::testing::TestParamInfo<Late_Window_Case>& info) { return info.param.name; });

// Two runs of two groups each, the wheel turned between them. The window is
// held up while each group is captured (its first frame waits until the
// window's tick has started it), so every group must end at its size on the
// capture thread however late the window hears of it, into a file named
// after the filter in place.
TEST_F(Capture_Window_Test, TimelapseGroupsOverTwoFiltersNameTheirFilesAfterEach) {
    kvx_sim::Reset();
    kvx_sim::Wheel_Model model;
    model.move_per_slot = 50ms;
    kvx_sim::Set_Wheels({model});
    Korvinex::zwo_FilterWheel wheel;
    wheel.Discover_Wheels();
    wheel.Connect(0);
    wheel.Set_Filter("Red", 0, 1.0);
    wheel.Set_Filter("Green", 1, 1.0);

    Timelapse_In_Own_Files(settings_, 2, 3, 1.0);
    frame_ms_ = 30;
    Make_Engine(1000us, true);
    Open(12, false, &wheel);
    ASSERT_EQ(Control<wxChoice>(W::Id_Filter)->GetStringSelection(), "Red");

    // One run: each group is let go with the window held up, and has closed
    // its own file of three frames before the camera has made dozens more.
    auto run_held_groups = [&](const std::string& filter) {
        engine_->Hold_Start();
        Click(W::Id_Capture);
        for (int group = 1; group <= 2; ++group) {
            const std::string where = filter + " group " + std::to_string(group);
            ASSERT_TRUE(Pump_Until([this] { return engine_->Start_Waiting(); }, 25000ms)) << where;
            const int ended = engine_->captures_ended_.load();
            const int seen = engine_->frames_seen_.load();
            engine_->Release_Start();
            auto group_ended = [&] { return state_.timelapse_pause.load() && engine_->captures_ended_.load() > ended; };
            ASSERT_TRUE(
                Wait_Without_Events([&] { return group_ended() || engine_->frames_seen_.load() >= seen + 60; }))
                << where;
            ASSERT_TRUE(group_ended()) << where << " went on while the window was held up";
            // The next group's first frame waits for the window again.
            if (group < 2) engine_->Hold_Start();
            std::vector<uint32_t> frames;
            for (const auto& file : Ser_Files())
                if (file.filename().string().rfind("Moon_" + filter + "_", 0) == 0)
                    frames.push_back(Ser_Frame_Count(file));
            EXPECT_EQ(frames, std::vector<uint32_t>(size_t(group), 3u)) << where;
        }
        ASSERT_TRUE(Wait_For_Idle(60000ms)) << filter;
        ASSERT_NE(Report(), nullptr) << filter;
        EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n6 frames saved and 0 dropped."))
            << filter;
    };

    // Two groups through the red filter; the wheel turns; two through the green.
    run_held_groups("Red");
    if (HasFatalFailure()) return;
    Choose(W::Id_Filter, 1);
    EXPECT_EQ(kvx_sim::Wheel_Slot(0), 1);
    EXPECT_EQ(wheel.Get_Position(), 2);
    dialogs_.Clear();
    run_held_groups("Green");
    if (HasFatalFailure()) return;
    EXPECT_EQ(settings_.prefix, "Moon");

    std::map<std::string, int> files_per_filter;
    for (const auto& file : Ser_Files()) {
        const std::string name = file.filename().string();
        EXPECT_EQ(Ser_Frame_Count(file), 3u) << name;
        if (name.rfind("Moon_Red", 0) == 0) ++files_per_filter["Red"];
        else if (name.rfind("Moon_Green", 0) == 0) ++files_per_filter["Green"];
        else ADD_FAILURE() << "a file named after no filter: " << name;
    }
    EXPECT_EQ(files_per_filter, (std::map<std::string, int>{{"Green", 2}, {"Red", 2}}));
    wheel.Close();
    kvx_sim::Reset();
}

// The window's tick may be handled after the capture thread has ended a
// group, before the frames it posted: here after the run's last group. The
// window starts no group it has not heard the one before end, and none past
// the run's count.
TEST_F(Capture_Window_Test, TickBeforeTheLastGroupIsHeardStartsNoGroupMore) {
    Timelapse_In_Own_Files(settings_, 2, 3, 1.0);
    frame_ms_ = 30;
    Make_Engine(1000us, true);
    engine_->Hold_Start();
    Open();
    Click(W::Id_Capture);
    for (int group = 1; group <= 2; ++group) {
        ASSERT_TRUE(Pump_Until([this] { return engine_->Start_Waiting(); }, 25000ms)) << "group " << group;
        engine_->Release_Start();
        ASSERT_TRUE(Wait_For_Captures_Ended(group)) << "group " << group;
        if (group == 1) engine_->Hold_Start();
    }
    // The last group has ended; the window has heard none of its frames.
    Kvx_TimerEvent tick(Kvx_TimerEvent_Type, W::Id_Timer);
    window_->ProcessWindowEvent(tick);
    EXPECT_FALSE(state_.capturing.load()) << "the tick started a group the run does not have";

    ASSERT_TRUE(Wait_For_Idle(60000ms));
    EXPECT_FALSE(state_.capturing.load()) << "a capture goes on after the run";
    EXPECT_EQ(engine_->captures_ended_.load(), 2);
    std::vector<uint32_t> frames;
    for (const auto& file : Ser_Files()) frames.push_back(Ser_Frame_Count(file));
    EXPECT_EQ(frames, (std::vector<uint32_t>{3, 3}));
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n6 frames saved and 0 dropped."));
}

// The window may start the next group while the capture thread is still
// closing the group before, which lowers capturing after it has posted its
// end: the group the window started is captured all the same.
TEST_F(Capture_Window_Test, GroupStartedAsTheGroupBeforeClosesIsCaptured) {
    Timelapse_In_Own_Files(settings_, 2, 3, 1.0);
    frame_ms_ = 30;
    Make_Engine(1000us, true);
    engine_->Hold_End();
    Open();
    Click(W::Id_Capture);
    // The window hears the first group end and starts the second while the
    // capture thread has not yet lowered capturing.
    ASSERT_TRUE(Pump_Until([this] { return engine_->End_Waiting() && !state_.timelapse_pause.load(); }, 25000ms));
    engine_->Release_End();

    ASSERT_TRUE(Wait_For_Idle(60000ms));
    std::vector<uint32_t> frames;
    for (const auto& file : Ser_Files()) frames.push_back(Ser_Frame_Count(file));
    EXPECT_EQ(frames, (std::vector<uint32_t>{3, 3}));
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n6 frames saved and 0 dropped."));
    // The capture thread lowers capturing after it has posted the end.
    ASSERT_TRUE(Wait_For_Captures_Ended(2));
    EXPECT_FALSE(state_.capturing.load());
}

TEST_F(Capture_Window_Test, StopBetweenTimelapseGroupsReportsAtOnce) {
    Timelapse_In_Own_Files(settings_, 5, 3, 30.0);
    frame_ms_ = 30;
    Make_Engine(30000us, true);
    Open();
    Click(W::Id_Capture);
    // The first group is captured at the first tick and closed into its file.
    ASSERT_TRUE(Pump_Until([this] { return engine_->captures_ended_.load() == 1; }, 25000ms));
    Pump_For(100ms);
    ASSERT_FALSE(state_.capturing.load());
    Click(W::Id_Stop);
    ASSERT_TRUE(Wait_For_Idle(15000ms));  // well inside the 30 s pause
    ASSERT_NE(Report(), nullptr);
    EXPECT_EQ(Flat(Report()->text), Flat("All operations have completed normally.\n\n3 frames saved and 0 dropped."));
    EXPECT_EQ(Ser_Files().size(), 1u);
}

struct Refusal_Case {
    const char* what;
    const char* prefix;
    const char* index;
    const char* caption;  // nullptr: the run starts
    const char* text;
};

TEST_F(Capture_Window_Test, StartRefusesBadNamesAndIndexes) {
    const Refusal_Case cases[] = {
        {"index at the limit", "Moon", "99000", nullptr, ""},
        {"index over the limit", "Moon", "99001", "Error", "File index too high, the maximum value is 99000."},
        {"no prefix", "", "1", "Warning", "Please enter a value in the file prefix field"},
        {"no index", "Moon", "", "Warning", "Please enter a value in the file index field"},
        {"prefix of 31 characters", "abcdefghijabcdefghijabcdefghijk", "1", "Warning",
         "Warning.\n\nThe file prefix cannot be longer than 30 characters"},
        {"prefix leading out of the folder", "../../evening", "1", "Error", "The object name cannot contain"},
        {"prefix with a control character", "Moon\tlate", "1", "Error", "The object name cannot contain"},
        {"prefix of two dots", "..", "1", "Error", "The object name cannot contain"},
    };
    settings_.run_duration_opt = 3;
    Open();
    for (const Refusal_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set_Text(W::Id_Prefix, c.prefix);
        Set_Text(W::Id_Index, c.index);
        dialogs_.Clear();
        const std::string prefix_before = settings_.prefix;
        Click(W::Id_Capture);
        if (c.caption == nullptr) {
            EXPECT_TRUE(window_->Is_Run_Active());
            EXPECT_TRUE(dialogs_.Shown().empty());
            EXPECT_EQ(settings_.index, 99000);
            Post(1000009, 0);
            Pump_For(50ms);
            state_.capturing = false;  // as the engine leaves it at the end
            continue;
        }
        EXPECT_FALSE(window_->Is_Run_Active());
        EXPECT_FALSE(state_.capturing.load());
        ASSERT_EQ(dialogs_.Shown().size(), 1u);
        EXPECT_EQ(dialogs_.Shown()[0].caption, c.caption);
        EXPECT_TRUE(dialogs_.Shown()[0].text.StartsWith(c.text)) << dialogs_.Shown()[0].text;
        EXPECT_EQ(settings_.prefix, prefix_before);
    }

    // A name the character set cannot hold is neither stored nor used.
    const std::string old_locale = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    Set_Text(W::Id_Prefix, "Moon");
    Set_Text(W::Id_Prefix, wxString::FromUTF8("M\xc3\xb6nch"));
    EXPECT_EQ(settings_.prefix, "Moon");
    dialogs_.Clear();
    Click(W::Id_Capture);
    std::setlocale(LC_CTYPE, old_locale.c_str());
    EXPECT_FALSE(window_->Is_Run_Active());
    ASSERT_NE(dialogs_.Find("Error"), nullptr);
    EXPECT_TRUE(dialogs_.Find("Error")->text.StartsWith("The object name holds characters"));
}

TEST_F(Capture_Window_Test, FormatChecksAtStart) {
    settings_.run_duration_opt = 3;
    // SER from a digital camera.
    Open(4);
    Click(W::Id_Capture);
    EXPECT_FALSE(window_->Is_Run_Active());
    ASSERT_NE(dialogs_.Find("Warning"), nullptr);
    EXPECT_TRUE(dialogs_.Find("Warning")->text.StartsWith("SER and AVI formats are not currently supported for DSLR"));
    Close_Window();

    // SER of an integrated stream.
    dialogs_.Clear();
    state_.integration = true;
    Open();
    Click(W::Id_Capture);
    EXPECT_FALSE(window_->Is_Run_Active());
    ASSERT_NE(dialogs_.Find("Warning"), nullptr);
    EXPECT_TRUE(dialogs_.Find("Warning")->text.StartsWith("SER format is not currently supported for frame integrated"));
    state_.integration = false;
    Close_Window();

    // TIFF into the root of the data folder: the notice, whose Cancel refuses.
    dialogs_.Clear();
    settings_.save_options_8bit = 4;
    settings_.save_directory_toggle = false;
    Open();
    Click(W::Id_Capture);
    EXPECT_EQ(dialogs_.Count("Information"), 1);
    EXPECT_TRUE(window_->Is_Run_Active()) << "OK starts the run";
}

TEST_F(Capture_Window_Test, ClosingDuringARunIsRefusedUntilForced) {
    settings_.run_duration_opt = 3;
    Make_Engine(2000us, false);
    Open();
    EXPECT_EQ(engine_->Capture_Window(), window_);
    Click(W::Id_Capture);

    EXPECT_TRUE(window_->Can_Close()) << "a run refuses the main window's close";
    EXPECT_TRUE(dialogs_.Shown().empty());
    window_->Close();
    Pump_Events();
    ASSERT_NE(dialogs_.Find("Warning"), nullptr);
    EXPECT_EQ(dialogs_.Find("Warning")->text,
              "You are currently collecting data, please stop the capture before continuing.");
    EXPECT_FALSE(main_->Has(1000040));

    Click(W::Id_Stop);  // the engine of this test never reports the end
    dialogs_.Set_Answers({wxID_NO});
    window_->Close();
    Pump_Events();
    EXPECT_EQ(dialogs_.Count("Warning Message"), 1);
    EXPECT_FALSE(main_->Has(1000040));

    dialogs_.Set_Answers({wxID_YES});
    window_->Close();
    window_ = nullptr;
    Pump_Events();
    Pump_Events();
    EXPECT_TRUE(main_->Has(1000040));
    EXPECT_TRUE(engine_->Stop_Requested()) << "the engine would report to a window that is gone";
    EXPECT_EQ(engine_->Capture_Window(), nullptr) << "the engine still points at the closed window";
    EXPECT_EQ(state_.frame_limit.load(), 0);
}

TEST_F(Capture_Window_Test, ClosingWhenIdleTellsTheMainWindowAndLeavesTheEngine) {
    Make_Engine(2000us, false);
    state_.adc_mapping = 0;
    Open(12, true);  // the 16-bit list: SER keeps samples as delivered
    EXPECT_EQ(state_.adc_mapping.load(), 1);
    EXPECT_FALSE(window_->Can_Close());
    Pump_Events();
    EXPECT_TRUE(main_->Has(1000040));
    window_->Close();
    window_ = nullptr;
    Pump_Events();
    EXPECT_EQ(engine_->Capture_Window(), nullptr);
    EXPECT_EQ(state_.adc_mapping.load(), 0) << "the window's mapping outlived it";
}

// The capture has taken its last frame but the writer is behind: the window
// says that the file is being finished and how many frames are left, the
// run can neither be paused nor stopped nor started again, and the window
// may close meanwhile (the file is finished without it).
TEST_F(Capture_Window_Test, AFileBeingFinishedIsShownAndTheWindowMayClose) {
    settings_.run_duration_opt = 3;
    Make_Engine(2000us, false);
    Open();
    Click(W::Id_Capture);
    Post(Capture_Window_Event::Capture_Finishing, 129);
    Pump_Events();
    EXPECT_EQ(window_->Status_Text(1, 1), "Finishing the file, please wait");
    EXPECT_EQ(window_->Status_Text(2, 1), "129 frames still to write");
    EXPECT_TRUE(window_->Is_Run_Active()) << "the run ends when the file is whole";
    for (int id : {W::Id_Capture, W::Id_Pause, W::Id_Stop}) EXPECT_FALSE(Control(id)->IsEnabled()) << id;
    Post(Capture_Window_Event::Capture_Finishing, 1);
    Pump_Events();
    EXPECT_EQ(window_->Status_Text(2, 1), "1 frame still to write");
    EXPECT_FALSE(window_->Can_Close()) << "the main window may close while the file is finished";

    window_->Close();
    window_ = nullptr;
    Pump_Events();
    Pump_Events();
    EXPECT_TRUE(dialogs_.Shown().empty()) << "nothing was asked";
    EXPECT_TRUE(main_->Has(1000040));
    EXPECT_FALSE(engine_->Stop_Requested()) << "a capture whose file is finished has nothing to stop";
    EXPECT_EQ(engine_->Capture_Window(), nullptr);
}

// The texts that replace the run's status when it is stopped and when its
// file is finished show whole in the status grid's column at every font size.
class Capture_Window_Texts : public Capture_Window_Test, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        Capture_Window_Test::TearDown();
        Font_Size_Addition = 0;
    }
    static wxGrid* Grid_In(wxWindow* window) {
        if (auto* grid = dynamic_cast<wxGrid*>(window)) return grid;
        for (wxWindow* child : window->GetChildren())
            if (wxGrid* grid = Grid_In(child)) return grid;
        return nullptr;
    }
    // Every text of the value column is as narrow as its column, and the
    // column lies inside the part of the grid that shows.
    void Expect_Values_Whole() {
        wxGrid* grid = Grid_In(window_);
        ASSERT_NE(grid, nullptr);
        wxClientDC dc(grid->GetGridWindow());
        for (int row = 0; row < grid->GetNumberRows(); ++row) {
            const wxString text = grid->GetCellValue(row, 1);
            if (text.empty()) continue;
            dc.SetFont(grid->GetCellFont(row, 1));
            EXPECT_LE(dc.GetTextExtent(text).GetWidth(), grid->GetColSize(1)) << text;
        }
        EXPECT_LE(grid->GetColSize(0) + grid->GetColSize(1), grid->GetGridWindow()->GetClientSize().GetWidth())
            << "the value column runs out of the grid";
    }
};

TEST_P(Capture_Window_Texts, StopAndFinishShowWhole) {
    Font_Size_Addition = GetParam();
    settings_.run_duration_opt = 0;
    Make_Engine(2000us, false);
    Open();
    Click(W::Id_Capture);
    Click(W::Id_Stop);
    Pump_Events();
    EXPECT_EQ(window_->Status_Text(1, 1), "Cancelling, please wait");
    Expect_Values_Whole();
    Post(Capture_Window_Event::Capture_Finishing, 12345);
    Pump_Events();
    EXPECT_EQ(window_->Status_Text(2, 1), "12345 frames still to write");
    Expect_Values_Whole();
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Capture_Window_Texts, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return Font_Case_Name("Status", info.param);
                         });

}  // namespace
}  // namespace kvx_test
