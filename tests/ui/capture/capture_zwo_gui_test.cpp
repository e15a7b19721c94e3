// The capture window with the program's own capture engine: the ZWO engine
// on its capture thread with the stand-in camera, saving through the real
// save handler and SER writer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <wx/log.h>

#include "cameras/vendor/zwo_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/zwo_engine.h"
#include "core/dialog_test_support.h"
#include "core/reply_queue.h"
#include "output/byte_order.h"
#include "output/engine_save_port.h"
#include "ui/capture/capture_test_support.h"
#include "ui/capture/capture_window.h"
#include "capture/saving_maker.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using W = UI__Capture_Dialog;

// Runs one capture of 25 frames from the click on the capture button to the finished SER file and
// the closing report. The engine works on its own thread, while the test thread owns the windows
// and must pump events for their handlers to run. Both sides meet in camera_.state, whose flags
// start, end and report the work. The engine has to be streaming before the window is built, and
// the teardown takes things apart in the order of their dependencies.
class Capture_Zwo_Test : public ::testing::Test {
protected:
    // A skip here still leads to TearDown, with the window, main window, engine and old log target
    // all unset, which is why each is tested there before use.
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
        GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
        // Log messages go to stderr instead of the toolkit's log dialogs. The previous target is
        // kept so that TearDown can reinstate it.
        old_log_ = wxLog::SetActiveTarget(new wxLogStderr);
        zwo_test::Attach({zwo_test::Mono_Usb2_Camera()});
        main_ = new Main_Stand_In();
        settings_.path = folder_.Path() + "/Korvinex_DATA";
        settings_.prefix = "Jupiter";
        settings_.index = 1;
        settings_.timestamp_toggle = false;
        settings_.save_options_8bit = 3;
        settings_.run_duration_opt = 0;
        settings_.run_duration_frames = 25;
        Show_Again_Flags.fill(true);
    }
    // The window goes first, because it holds pointers to the engine, the camera state and the
    // settings. Destroy only schedules the deletion, so events are pumped to carry it out.
    // Clearing running lets the engine thread return; the engine may be freed only after the join,
    // and the main window it points to only after that.
    void TearDown() override {
        if (window_) window_->Destroy();
        Pump_Events();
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

    dialog_test::Staged_Fonts fonts_;
    Scratch_Folder folder_;
    Dialog_Recorder dialogs_;
    Main_Stand_In* main_ = nullptr;
    Capture_Settings settings_;
    zwo_test::Camera camera_;
    Reply_Queue replies_;
    Saving_Maker maker_{&settings_};
    std::unique_ptr<Korvinex::zwo_Engine> engine_;
    // The window receives the address of this pointer, so it must be a member that outlives the
    // window, as must frame_ms_.
    Korvinex::Video_Engine* engine_ptr_ = nullptr;
    std::thread thread_;
    uint16_t frame_ms_ = 1;
    UI__Capture_Dialog* window_ = nullptr;
    wxLog* old_log_ = nullptr;
};

TEST_F(Capture_Zwo_Test, TwentyFiveFrameSerCaptureFromTheStandInCamera) {
    camera_.Open(0, 128, 64, 1, false);
    engine_ = std::make_unique<Korvinex::zwo_Engine>(main_, &camera_.state, &camera_.processor, &replies_);
    engine_ptr_ = engine_.get();
    engine_->Init_Preview(nullptr, maker_);
    thread_ = std::thread([this] { engine_->Main_Thread(); });
    ASSERT_TRUE(Pump_Until([this] { return camera_.state.streaming.load(); }));

    window_ = new UI__Capture_Dialog(main_, "Vuvadur", &settings_, &camera_.state, &engine_ptr_, nullptr,
                                     &camera_.processor, 128, 64, uint16_t(engine_->Get_Channels()), 1, false,
                                     &frame_ms_);
    window_->Setup_Save_Formats(camera_.processor.Is_16_Bit_Format(), camera_.processor.Get_Camera_Name());
    window_->Load_Settings();
    window_->Move(4000, 4000);
    window_->Show();
    Pump_Events();

    // The click is processed directly in the window's handler, so the run must already be active
    // when ProcessEvent returns.
    wxCommandEvent click(wxEVT_BUTTON, W::Id_Capture);
    click.SetEventObject(window_->FindWindow(W::Id_Capture));
    window_->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(window_->Is_Run_Active());

    // The engine ends the capture at its frame limit by itself; the window's
    // handlers do not run meanwhile.
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The deadline turns a capture that never ends into a test failure instead of a hang.
    while (camera_.state.capturing.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(camera_.state.capturing.load()) << "the capture did not end at its frame limit";
    // Only now are events pumped again, and the window learns of the end.
    ASSERT_TRUE(Pump_Until([this] { return !window_->Is_Run_Active(); }));

    const auto files = Files_With(settings_.path, ".ser");
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    // Just enough of the header to reach the frame count, 4 bytes in little-endian order at offset
    // 38.
    uint8_t header[42] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(Korvinex::Get_LE32(header + 38), 25u);
    // A 178-byte SER header, then 25 frames of 128 x 64 one-byte pixels with an 8-byte time stamp
    // each: 178 + 25 * 8200 = 205178 bytes.
    EXPECT_EQ(std::filesystem::file_size(files[0]), 178u + 25u * (128u * 64u + 8u));
    const Shown_Dialog* report = dialogs_.Find("Complete");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(Flat(report->text), Flat("All operations have completed normally.\n\n25 frames saved and 0 dropped."));
    EXPECT_EQ(main_->Values(1000047), (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace kvx_test
