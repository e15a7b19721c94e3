// The capture window with the program's own capture engines: each maker's
// engine on its capture thread with its stand-in camera, saving through the
// real save handler and SER writer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <type_traits>
#include <wx/log.h>

#include "cameras/makers/qhy_test_support.h"
#include "cameras/makers/svb_test_support.h"
#include "cameras/makers/touptek/touptek_test_support.h"
#include "cameras/makers/zwo_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/qhy_engine.h"
#include "capture/svb_engine.h"
#include "capture/touptek_engine.h"
#include "capture/zwo_engine.h"
#include "core/dialog_test_support.h"
#include "core/reply_queue.h"
#include "output/byte_order.h"
#include "output/engine_save_port.h"
#include "sim_scene.h"
#include "ui/capture/capture_test_support.h"
#include "ui/capture/capture_window.h"
#include "capture/saving_maker.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using W = UI__Capture_Dialog;

// The recording parts of the engine tests, with the real save handler.
// One maker's camera family: its processor, engine and a small mono camera
// of its stand-in library in its 8-bit mono format.
struct Zwo_Family {
    using Processor = Korvinex::zwo_Processor;
    using Engine = Korvinex::zwo_Engine;
    static constexpr kvx_sim::Maker maker = kvx_sim::Maker::Zwo_Asi;
    // The model is used as it stands, while the other three families cut theirs to 128 by 64. The
    // test opens every family at that size.
    static kvx_sim::Camera_Model Camera() { return zwo_test::Mono_Usb2_Camera(); }
    static constexpr int mono_row = 0;
};
struct Svb_Family {
    using Processor = Korvinex::svb_Processor;
    using Engine = Korvinex::svBony_Engine;
    static constexpr kvx_sim::Maker maker = kvx_sim::Maker::Svbony;
    static kvx_sim::Camera_Model Camera() {
        kvx_sim::Camera_Model m = svb_test::Mono_Camera();
        m.width = 128;
        m.height = 64;
        return m;
    }
    // The row is handed to camera_.Open to choose the format. The file size and pixel checks count
    // one byte per pixel, so a deeper format here would fail them.
    static constexpr int mono_row = svb_test::Row_Mono_8;
};
struct Qhy_Family {
    using Processor = Korvinex::qhy_Processor;
    using Engine = Korvinex::qhy_Engine;
    static constexpr kvx_sim::Maker maker = kvx_sim::Maker::Qhy;
    static kvx_sim::Camera_Model Camera() {
        kvx_sim::Camera_Model m = qhy_test::Mono_Camera();
        m.width = 128;
        m.height = 64;
        return m;
    }
    static constexpr int mono_row = qhy_test::Row_Mono_8;
};
// The ToupTek library delivers on a thread of its own.
struct Touptek_Family {
    using Processor = touptek_test::Toupcam_Processor;
    using Engine = Korvinex::touptek_Engine;
    static constexpr kvx_sim::Maker maker = touptek_test::Library;
    static kvx_sim::Camera_Model Camera() {
        kvx_sim::Camera_Model m = touptek_test::Mono_Camera();
        m.width = 128;
        m.height = 64;
        return m;
    }
    static constexpr int mono_row = touptek_test::Row_Mono_8;
};

// Holds everything one capture needs, once per family. The window, engine and capture thread share
// camera_.state and reach each other through raw pointers into this fixture, so TearDown has to
// take them apart in a fixed order.
template <class Family>
class Capture_Makers_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, but TearDown still runs. That is why TearDown
        // tests window_, thread_, main_ and old_log_ before it uses them.
        if (kvx_sim::Catalogue(Family::maker).empty()) GTEST_SKIP() << "built with the maker's own library";
        old_log_ = wxLog::SetActiveTarget(new wxLogStderr);
        makers_test::Attach(Family::maker, {Family::Camera()});
        main_ = new Main_Stand_In();
        settings_.path = folder_.Path() + "/Korvinex_DATA";
        settings_.prefix = "Jupiter";
        settings_.index = 1;
        settings_.timestamp_toggle = false;
        settings_.save_options_8bit = 3;
        settings_.run_duration_opt = 0;
        settings_.run_duration_frames = 25;
        // The flags are shared by the whole program, and a cleared first flag suppresses the
        // completion report that the test looks for.
        Show_Again_Flags.fill(true);
    }
    // The window goes first, while the engine and state it points at still exist. The thread is
    // joined before the engine it runs in is freed, and the main window outlives the engine that
    // was given its pointer.
    void TearDown() override {
        if (window_) window_->Destroy();
        Pump_Events();
        // The thread is joinable only if the test got as far as starting it. Destroying a joinable
        // std::thread would terminate the program, so even a throw from End_Camera_Loop must not
        // skip the join.
        if (thread_.joinable()) {
            camera_.state.running = false;
            try {
                camera_.processor.End_Camera_Loop(1);
            } catch (const std::exception&) {
                // The loop ends all the same.
            }
            thread_.join();
        }
        engine_.reset();
        if (main_) main_->Destroy();
        Pump_Events();
        kvx_sim::Reset();
        // SetActiveTarget returns the target it replaces, so this puts the old log back and
        // deletes the wxLogStderr made in SetUp.
        if (old_log_) delete wxLog::SetActiveTarget(old_log_);
    }

    dialog_test::Staged_Fonts fonts_;
    Scratch_Folder folder_;
    Dialog_Recorder dialogs_;
    Main_Stand_In* main_ = nullptr;
    Capture_Settings settings_;
    makers_test::Camera<typename Family::Processor> camera_;
    Reply_Queue replies_;
    Saving_Maker maker_{&settings_};
    std::unique_ptr<typename Family::Engine> engine_;
    // The window takes the address of a base class pointer, which engine_ cannot supply. This copy
    // owns nothing and must be set before the window is built.
    Korvinex::Video_Engine* engine_ptr_ = nullptr;
    std::thread thread_;
    uint16_t frame_ms_ = 1;
    UI__Capture_Dialog* window_ = nullptr;
    wxLog* old_log_ = nullptr;
};

using Families = ::testing::Types<Zwo_Family, Svb_Family, Qhy_Family, Touptek_Family>;
struct Family_Names {
    template <class Family>
    static std::string GetName(int) {
        if (std::is_same_v<Family, Zwo_Family>) return "Zwo";
        if (std::is_same_v<Family, Svb_Family>) return "Svbony";
        if (std::is_same_v<Family, Touptek_Family>) return "Touptek";
        // The last name is the fallback: a family added to the list without a branch of its own
        // would also be reported as Qhy.
        return "Qhy";
    }
};
TYPED_TEST_SUITE(Capture_Makers_Test, Families, Family_Names);

TYPED_TEST(Capture_Makers_Test, TwentyFiveFrameSerCaptureFromTheStandInCamera) {
    this->camera_.Open(TypeParam::mono_row, 128, 64, 1, false);
    this->engine_ = std::make_unique<typename TypeParam::Engine>(this->main_, &this->camera_.state,
                                                                 &this->camera_.processor, &this->replies_);
    this->engine_ptr_ = this->engine_.get();
    // The save handler maker is handed over before the capture thread starts, so Main_Thread never
    // runs without it.
    this->engine_->Init_Preview(nullptr, this->maker_);
    this->thread_ = std::thread([this] { this->engine_->Main_Thread(); });
    ASSERT_TRUE(Pump_Until([this] { return this->camera_.state.streaming.load(); }));

    auto* window = new UI__Capture_Dialog(this->main_, "Vuvadur", &this->settings_, &this->camera_.state,
                                          &this->engine_ptr_, nullptr, &this->camera_.processor, 128, 64,
                                          uint16_t(this->engine_->Get_Channels()), 1, false, &this->frame_ms_);
    // Stored at once, so that TearDown destroys the window even when a later assertion leaves the
    // test early.
    this->window_ = window;
    window->Setup_Save_Formats(this->camera_.processor.Is_16_Bit_Format(), this->camera_.processor.Get_Camera_Name());
    window->Load_Settings();
    window->Move(4000, 4000);
    window->Show();
    Pump_Events();

    wxCommandEvent click(wxEVT_BUTTON, W::Id_Capture);
    click.SetEventObject(window->FindWindow(W::Id_Capture));
    // ProcessEvent runs the button's handler before it returns, so the run can be checked on the
    // next line without pumping events.
    window->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(window->Is_Run_Active());

    // The engine ends the capture at its frame limit by itself; the window's
    // handlers do not run meanwhile.
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Sleeping instead of pumping keeps the window's handlers out of it. The 10 s bound turns a
    // capture that never ends into a failed assertion rather than a hang.
    while (this->camera_.state.capturing.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(this->camera_.state.capturing.load()) << "the capture did not end at its frame limit";
    ASSERT_TRUE(Pump_Until([window] { return !window->Is_Run_Active(); }));

    const auto files = Files_With(this->settings_.path, ".ser");
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    uint8_t header[42] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // The frame count is the four bytes at offset 38, the last of the 42 read.
    EXPECT_EQ(Korvinex::Get_LE32(header + 38), 25u);
    // A 178 byte header, then 8192 bytes of pixels and an 8 byte time stamp for each frame: 178 +
    // 25 x 8200 = 205178.
    EXPECT_EQ(std::filesystem::file_size(files[0]), 178u + 25u * (128u * 64u + 8u));
    // The frames hold the camera's flat luminance.
    const int luminance =
        kvx_sim::Luminance(makers_test::Red_Level, makers_test::Green_Level, makers_test::Blue_Level) >> 4;
    std::vector<char> first(128 * 64);
    in.seekg(178);
    in.read(first.data(), static_cast<std::streamsize>(first.size()));
    // The cast through uint8_t matters where char is signed: a sample of 200 would otherwise
    // compare as -56. The first and last pixels together show that the frame starts and ends where
    // expected.
    EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(first[0])), luminance);
    EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(first.back())), luminance);
    const Shown_Dialog* report = this->dialogs_.Find("Complete");
    ASSERT_NE(report, nullptr);
    // The frames the camera dropped while it recorded, as the engine counted them.
    const int dropped = this->camera_.state.dropped_frames.load();
    // The drop count is read from the engine's state rather than fixed at 0, because the camera
    // may drop frames without the 25 saved ones being affected.
    EXPECT_EQ(Flat(report->text), Flat("All operations have completed normally.\n\n25 frames saved and " +
                                       std::to_string(dropped) + " dropped."));
    // The main window hears 1 when the run starts and 0 when it ends, once each and in that order.
    EXPECT_EQ(this->main_->Values(1000047), (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace kvx_test
