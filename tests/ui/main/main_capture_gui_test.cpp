// The capture window seen from the main window: "C&apture Data" opens it on
// a streaming camera and locks the capture and snapshot buttons, the run's
// notices reach status-bar field 5, closing it gives the buttons back, a
// snapshot raises capturing and its end puts the settings back, and the two
// run-setting menus open their dialogs.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>

#include "core/texts.h"
#include "ui/capture/capture_progress.h"
#include "ui/capture/capture_window.h"
#include "ui/main/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

class Main_Capture_Test : public Main_Window_Test {
protected:
    Test_Window* Open_Streaming() {
        Write_Settings("");
        Test_Window* window = Open();
        auto* camera = new Watched_Processor(&camera_gone_);
        camera->exposure_units = 1000;
        window->Camera_Processor = camera;
        auto* engine = new Streaming_Engine(window, &window->capture_state, camera, &window->reply_queue,
                                            &frames_, &engine_gone_);
        window->engine = engine;
        window->camera_connected.exchange(true);
        window->camera_mode = 12;
        window->Start_Capture_Thread();
        // The control column builds these; where it is not there yet, the
        // test puts the buttons and boxes the handlers act on in place.
        for (int id : {Main_Id::Button_Capture, Main_Id::Button_Take_Snapshot, Main_Id::Button_Snapshot_Config,
                       Main_Id::Button_Auto_WB})
            if (window->FindWindow(id) == nullptr) new wxButton(window, id, "button");
        for (int id : {Main_Id::Check_Flip_Horizontal, Main_Id::Check_Flip_Vertical})
            if (window->FindWindow(id) == nullptr) new wxCheckBox(window, id, "box");
        return window;
    }

    static void Click(Test_Window* window, int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        window->ProcessWindowEvent(click);
    }

    static void Notify(Test_Window* window, int id, int value) {
        wxCommandEvent notice(wxEVT_TEXT, id);
        notice.SetInt(value);
        window->ProcessWindowEvent(notice);
    }

    static UI__Capture_Dialog* Capture_Window() {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* window = dynamic_cast<UI__Capture_Dialog*>(top))
                if (!window->IsBeingDeleted()) return window;
        return nullptr;
    }

    static bool Enabled(Test_Window* window, int id) { return window->FindWindow(id)->IsEnabled(); }
    static wxString Tip(Test_Window* window, int id) { return window->FindWindow(id)->GetToolTipText(); }

    std::atomic<int> frames_{0};
    std::atomic<bool> camera_gone_{false};
    std::atomic<bool> engine_gone_{false};
};

const int Buttons[] = {Main_Id::Button_Capture, Main_Id::Button_Take_Snapshot, Main_Id::Button_Snapshot_Config};

TEST_F(Main_Capture_Test, CaptureDataOpensTheWindowAndItsCloseGivesTheButtonsBack) {
    Test_Window* window = Open_Streaming();
    ASSERT_TRUE(Pump_Until([&] { return frames_.load() > 2; }));

    Click(window, Main_Id::Button_Capture);
    UI__Capture_Dialog* capture = Capture_Window();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetTitle(), "Vuvadur");
    EXPECT_EQ(capture->GetParent(), window);
    EXPECT_TRUE(capture->IsShown());
    for (int id : Buttons) EXPECT_FALSE(Enabled(window, id)) << id;
    EXPECT_EQ(Tip(window, Main_Id::Button_Capture), Capture_Window_Open_Tip);
    EXPECT_EQ(Tip(window, Main_Id::Button_Take_Snapshot), Snapshot_Disabled_Tip);

    // A second click while it is open opens no second window.
    Click(window, Main_Id::Button_Capture);
    int open = 0;
    for (wxWindow* top : wxTopLevelWindows) open += dynamic_cast<UI__Capture_Dialog*>(top) != nullptr;
    EXPECT_EQ(open, 1);

    // Closed by the user: nothing runs, so it closes and tells the main window.
    capture->Close(false);
    ASSERT_TRUE(Pump_Until([&] { return Capture_Window() == nullptr && Enabled(window, Main_Id::Button_Capture); }));
    for (int id : Buttons) {
        EXPECT_TRUE(Enabled(window, id)) << id;
        EXPECT_EQ(Tip(window, id), "") << id;
    }
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Auto_WB));

    // It opens again afterwards, and the shutdown takes it down before the
    // engine it holds goes.
    Click(window, Main_Id::Button_Capture);
    ASSERT_NE(Capture_Window(), nullptr);
    EXPECT_TRUE(Close(window));
    EXPECT_TRUE(engine_gone_.load());
    EXPECT_EQ(Capture_Window(), nullptr);
}

TEST_F(Main_Capture_Test, RunNoticesShowInTheStatusBarAndLockTheFlipsUntilTheStop) {
    Test_Window* window = Open_Streaming();
    Click(window, Main_Id::Button_Capture);
    ASSERT_NE(Capture_Window(), nullptr);

    // A frame-limit run of 100 frames at 5 s in long exposure mode.
    window->capture_settings.run_duration_opt = 0;
    window->capture_settings.run_duration_frames = 100;
    window->capture_state.exposure.store(5000 * 1000);
    window->long_exposure_mode = true;
    wxStatusBar* bar = window->GetStatusBar();
    ASSERT_NE(bar, nullptr);

    Notify(window, 1000047, 1);
    EXPECT_EQ(bar->GetStatusText(5),
              "STATUS: Captured 0  of 100 | Time Remaining = " + Duration_Text_Ms(495000, true));
    const int locked[] = {Main_Id::Check_Flip_Horizontal, Main_Id::Check_Flip_Vertical, Main_Id::Button_Auto_WB};
    for (int id : locked) EXPECT_FALSE(Enabled(window, id)) << id;

    Notify(window, 1000055, 40);
    EXPECT_EQ(bar->GetStatusText(5),
              "STATUS: Captured 40 of 100 | Time Remaining = " + Duration_Text_Ms(300000, true));

    Notify(window, 1000047, 2);
    EXPECT_EQ(bar->GetStatusText(5), "STATUS: Vuvadur Paused");
    for (int id : locked) EXPECT_FALSE(Enabled(window, id)) << id;

    Notify(window, 1000047, 0);
    EXPECT_EQ(bar->GetStatusText(5), "STATUS: Streaming");
    for (int id : locked) EXPECT_TRUE(Enabled(window, id)) << id;

    // A time-lapse run counts its intervals.
    window->capture_settings.run_duration_opt = 2;
    window->capture_settings.run_duration_tlaps_intervals = 12;
    Notify(window, 1000055, 3);
    EXPECT_EQ(bar->GetStatusText(5), "STATUS: Captured 3 of 12");
}

TEST_F(Main_Capture_Test, SnapshotRaisesCapturingAndItsEndPutsTheSettingsBack) {
    Test_Window* window = Open_Streaming();
    Capture_Settings& settings = window->capture_settings;
    settings.index = 7;
    settings.snapshot_index = 3;
    settings.snapshot_format = 5;
    settings.file_extension = 2;
    settings.extension = ".ser";
    window->capture_state.output_format.exchange(1);

    Click(window, Main_Id::Button_Take_Snapshot);
    EXPECT_TRUE(window->capture_state.capturing.load());
    EXPECT_EQ(window->capture_state.output_format.load(), 5);
    EXPECT_EQ(settings.extension, ".fts");
    EXPECT_EQ(settings.index, 3);
    EXPECT_FALSE(Enabled(window, Main_Id::Button_Take_Snapshot));
    EXPECT_FALSE(Enabled(window, Main_Id::Button_Snapshot_Config));
    EXPECT_EQ(Tip(window, Main_Id::Button_Take_Snapshot), "Snapshot in progress");

    // The engine reports the frame saved.
    window->capture_state.capturing.exchange(false);
    Notify(window, 1000068, 0);
    EXPECT_EQ(window->capture_state.output_format.load(), 1);
    EXPECT_EQ(settings.extension, ".ser");
    EXPECT_EQ(settings.index, 7);
    EXPECT_EQ(settings.snapshot_index, 4);
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Take_Snapshot));
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Snapshot_Config));

    // A write error is shown, and takes the same way back.
    Click(window, Main_Id::Button_Take_Snapshot);
    window->capture_state.capturing.exchange(false);
    const size_t before = Shown().size();
    wxCommandEvent error(wxEVT_TEXT, 1000006);
    error.SetString("Disk full");
    window->ProcessWindowEvent(error);
    ASSERT_EQ(Shown().size(), before + 1);
    EXPECT_EQ(Shown().back().caption, "Write Error");
    EXPECT_EQ(Shown().back().text, "Disk full");
    EXPECT_EQ(settings.index, 7);
    EXPECT_EQ(settings.snapshot_index, 5);
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Take_Snapshot));
}

TEST_F(Main_Capture_Test, RunSettingMenusOpenTheirDialogs) {
    Write_Settings("");
    Test_Window* window = Open();
    // The test's stand-in user answers each modal dialog and keeps its title.
    const std::pair<int, const char*> cases[] = {{Main_Id::Menu_Output_Format, "Output Options"},
                                                 {Main_Id::Menu_Run_Duration, "Run Duration"}};
    for (const auto& [menu_id, title] : cases) {
        const size_t before = Shown().size();
        wxCommandEvent menu(wxEVT_MENU, menu_id);
        window->ProcessWindowEvent(menu);
        ASSERT_EQ(Shown().size(), before + 1) << title;
        EXPECT_EQ(Shown().back().caption, title);
    }
}

}  // namespace
}  // namespace kvx_test
