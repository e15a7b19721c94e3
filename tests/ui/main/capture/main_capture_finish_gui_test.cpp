// A capture that ends while the disk is behind: the stand-in ZWO camera at
// its full rate through the real engine, save handler, SER writer and
// capture log, into a writer that a test holds back (a disk that stalls) or
// slows to 30 MB/s (a USB stick, a card, a network share). The camera goes
// on while the file is finished, the window's thread answers throughout,
// the connection monitor takes none of it for a stalled camera, no capture
// starts that nobody asked for, and one whole file with its log is left,
// whether the capture window or the program closes meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <wx/app.h>
#include <wx/weakref.h>

#include "capture/capture_finish.h"
#include "kvx_sim_control.h"
#include "output/capture_log_reading.h"
#include "output/held_writer.h"
#include "output/output_formats.h"
#include "support/joined_thread.h"
#include "ui/capture/capture_window.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/window/main_ids.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the connection monitor gives a camera that delivers nothing
// (the short time-out; long, so that a machine too busy to hand frames on
// for a few seconds is not taken for a stalled camera), and how long the
// disk stalls at the capture's end: longer than that.
constexpr int Monitor_Seconds = 20;
constexpr auto Stall = 24s;

// The main window with the slow disk under its captures.
class Finish_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    using UI__Korvinex_Capture::capture_writer_maker;
};

// Whether the window's thread answers while the disk holds the writer: while
// the test pumps events through the watch, a thread of the watch posts an
// event to the window's thread every 20 ms, and each is to be handled before
// the disk answers again. An event that the window's thread could handle only
// after the disk answered (it waited, in a handler, on a thread that waited
// for the disk) is counted. How long events waited is kept for the report;
// on a loaded machine that depends on the machine.
class Answer_Watch {
public:
    explicit Answer_Watch(std::function<bool()> disk_held)
        : disk_held_(std::move(disk_held)), poster_([this] { Post_Every_20_Ms(); }) {}
    ~Answer_Watch() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        poster_.join();
    }
    Answer_Watch(const Answer_Watch&) = delete;
    Answer_Watch& operator=(const Answer_Watch&) = delete;

    // Pumps events until done() holds or the limit passes; true when done.
    // Every event posted meanwhile has been handled when it returns.
    bool Pump_Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            posting_ = true;
        }
        wake_.notify_all();
        const bool met = kvx_test::Pump_Until(done, limit);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            posting_ = false;
        }
        kvx_test::Pump_Until([this] { return record_->outstanding.load() == 0; }, std::chrono::minutes(2));
        return met;
    }
    void Pump_For_Span(std::chrono::milliseconds span) { Pump_Until([] { return false; }, span); }
    // What the test does now, named in the report.
    void Phase(const std::string& name) {
        std::lock_guard<std::mutex> hold(mutex_);
        phase_ = name;
    }
    // Events posted while the disk held the writer that were handled only
    // after it answered.
    int Waited_For_Disk() const { return record_->waited_for_disk.load(); }
    std::string Report() const {
        std::lock_guard<std::mutex> hold(record_->mutex);
        return std::to_string(record_->waited_for_disk.load()) + " events waited for the disk; the longest wait " +
               std::to_string(record_->longest.count()) + " ms, while " + record_->phase;
    }

private:
    struct Record {
        std::atomic<int> waited_for_disk{0};
        std::atomic<int> outstanding{0};
        mutable std::mutex mutex;  // longest, phase
        std::chrono::milliseconds longest{0};
        std::string phase;
    };

    void Post_Every_20_Ms() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait_for(hold, 20ms, [this] { return stop_; });
            if (stop_) return;
            if (!posting_) continue;
            const auto record = record_;
            const auto posted = Clock::now();
            const bool held = disk_held_();
            const std::function<bool()> disk_held = disk_held_;
            const std::string phase = phase_;
            ++record->outstanding;
            wxTheApp->CallAfter([record, posted, held, disk_held, phase] {
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - posted);
                {
                    std::lock_guard<std::mutex> lock(record->mutex);
                    if (waited > record->longest) {
                        record->longest = waited;
                        record->phase = phase;
                    }
                }
                if (held && !disk_held()) ++record->waited_for_disk;
                --record->outstanding;
            });
        }
    }

    std::function<bool()> disk_held_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
    std::mutex mutex_;  // posting_, stop_, phase_
    std::condition_variable wake_;
    bool posting_ = false;
    bool stop_ = false;
    std::string phase_ = "starting";
    std::thread poster_;
};

class Capture_Finish_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        gate_.Open();
        if (watchdog_.Joinable()) {
            {
                std::lock_guard<std::mutex> hold(watchdog_mutex_);
                watchdog_done_ = true;
            }
            watchdog_wake_.notify_all();
            watchdog_.Join();
        }
        // A window that was closing waits for its file, which is now let go.
        if (window_ == nullptr && main_ref_) kvx_test::Pump_Until([&] { return !main_ref_; }, std::chrono::minutes(2));
        Main_Stream_Test::TearDown();
        Korvinex::Capture_Finish::Wait_For_All(std::chrono::minutes(1));
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The window streams the stand-in ZWO camera at width x height, RAW 8,
    // saving into the test's folder through the slow disk; the connection
    // monitor resets a camera that delivers nothing for Monitor_Seconds.
    void Connect_Camera(uint16_t width, uint16_t height) {
        char pattern[] = "/tmp/kvx_finish_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        Write_Settings("",
                       "[Connection_Monitor]\ntimeout_short=" + std::to_string(Monitor_Seconds) +
                           "\ntimeout_adaptive=false\n",
                       folder_);
        w = Open_Stream<Finish_Window>();
        main_ref_ = w;
        w->capture_writer_maker = [this](int32_t format, const Korvinex::Writer_Request& request) {
            auto held = std::make_unique<Held_Writer>(Korvinex::Make_Writer(format, request), request, &gate_);
            if (bytes_per_second_ > 0) {
                const auto per_frame = std::chrono::microseconds(int64_t(request.width) * request.height *
                                                                 request.planes * 1000000 / bytes_per_second_);
                held->Before_Each_Write([per_frame] { std::this_thread::sleep_for(per_frame); });
            }
            return held;
        };
        w->dialog = [width, height](auto* slot) { return Open_Zwo_Sized(slot, width, height); };
        Connect();
        ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s));
        Answer({});
    }

    // The first ZWO camera of the stand-in at the listed size nearest to
    // width x height, RAW 8, opened as the connection dialog opens it.
    static int Open_Zwo_Sized(std::unique_ptr<Korvinex::Cam_Processor>* slot, uint16_t width, uint16_t height) {
        auto ops = Korvinex::Default_Camera_Library_Ops();
        auto camera = ops[4].make();
        ops[4].count(*camera);
        camera->Set_Camera_Mode(Korvinex::Camera_Libraries[4].camera_mode);
        camera->Open_Camera(0);
        camera->Discover_Pixel_Formats();
        camera->Select_Pixel_Format(0);
        camera->Discover_Resolutions();
        int chosen = 0;
        int64_t best = INT64_MAX;
        uint16_t chosen_w = 0, chosen_h = 0;
        for (int i = 0; i < camera->Get_Resolution_Count(); ++i) {
            uint16_t w = 0, h = 0;
            camera->Get_Resolution(w, h, i);
            const int64_t off = std::llabs(int64_t(w) * h - int64_t(width) * height);
            if (off < best) {
                best = off;
                chosen = i;
                chosen_w = w;
                chosen_h = h;
            }
        }
        camera->Set_Frame_Size(chosen_w, chosen_h, 1);
        camera->Set_Resolution_Index(static_cast<uint16_t>(chosen));
        camera->Check_Size_Change();
        *slot = std::move(camera);
        return 0;
    }

    // The capture window of a SER run of the run mode (3 manual, 0 frame limit).
    void Open_Run(int mode, int frames = 0) {
        w->capture_settings.run_duration_opt = mode;
        w->capture_settings.run_duration_frames = frames;
        capture_ = Open_Capture_Window(3);
        ASSERT_NE(capture_, nullptr);
    }

    void Click(int id) {
        ASSERT_NE(capture_, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(capture_->FindWindow(id));
        capture_->GetEventHandler()->ProcessEvent(click);
    }

    // A manual run whose writer the disk holds once it has written some
    // frames; Stop is pressed with frames waiting for the writer, and the
    // window says that the file is being finished.
    void Stop_With_The_Disk_Held() {
        Open_Run(3);
        Click(UI__Capture_Dialog::Id_Capture);
        ASSERT_TRUE(capture_->Is_Run_Active());
        ASSERT_TRUE(Pump_Until([&] { return Field(5).StartsWith("STATUS: Captured") && Shown_Count() >= 10; }, 30s));
        gate_.Close();
        ASSERT_TRUE(gate_.Wait_Until_A_Write_Waits(30s));
        const uint64_t held_at = Delivered();
        ASSERT_TRUE(Pump_Until([&] { return Delivered() >= held_at + 20; }, 30s));
        Start_Watchdog();
        watch_.Phase("stopping");
        Click(UI__Capture_Dialog::Id_Stop);
        // (Without it the test goes on: what the window then does is the fault.)
        EXPECT_TRUE(watch_.Pump_Until([&] { return capture_->Is_Finishing(); }, 30s))
            << "the window does not say that the file is being finished";
    }

    // Opens the disk in any case once a stalled run has had twice its time,
    // so that a window's thread that waits for the disk fails the test
    // rather than holds it.
    void Start_Watchdog() {
        watchdog_.Start(
            [this] {
                std::unique_lock<std::mutex> hold(watchdog_mutex_);
                if (!watchdog_wake_.wait_for(hold, 2 * Stall + 10s, [this] { return watchdog_done_; })) gate_.Open();
            },
            [this] {
                {
                    std::lock_guard<std::mutex> hold(watchdog_mutex_);
                    watchdog_done_ = true;
                }
                watchdog_wake_.notify_all();
            });
    }

    // The frames the camera handed the capture thread.
    static uint64_t Delivered() { return kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0); }
    // The count in the run's progress shown in the status bar.
    int Shown_Count() const {
        const wxString field = Field(5);
        long n = 0;
        return field.AfterFirst('d').Trim(false).BeforeFirst(' ').ToLong(&n) ? int(n) : 0;
    }

    // The disk stalls: the camera keeps delivering, the monitor resets
    // nothing and the window answers; then the disk answers again and the
    // run ends with its report.
    void Ride_Out_The_Stall() {
        const uint64_t delivered = Delivered();
        watch_.Phase("the disk stalls");
        watch_.Pump_For_Span(std::chrono::duration_cast<std::chrono::milliseconds>(Stall));
        EXPECT_GE(Delivered(), delivered + 50) << "the camera stopped while the file was finished";
        EXPECT_TRUE(capture_->Is_Run_Active()) << "the run ended before its file was whole";
        EXPECT_EQ(capture_->Status_Text(1, 1), "Finishing the file, please wait");
        EXPECT_TRUE(capture_->Status_Text(2, 1).EndsWith(" still to write")) << capture_->Status_Text(2, 1);
        gate_.Open();
        watch_.Phase("the disk catches up");
        ASSERT_TRUE(watch_.Pump_Until([&] { return !capture_->Is_Run_Active(); }, 120s));
        watch_.Phase("after the end");
    }

    // One SER file, whole, its log beside it, and nothing else was recorded.
    void Expect_One_Whole_File(uint32_t frames_at_least) {
        const std::vector<Ser_File> files = Ser_Files(folder_);
        ASSERT_EQ(files.size(), 1u) << "a second capture was recorded";
        EXPECT_GE(files[0].frames, frames_at_least);
        Expect_Whole(files[0]);
        EXPECT_EQ(files[0].size, 178 + uintmax_t(files[0].frames) * (files[0].frame_bytes + 8))
            << "the time stamps were not written";
        std::vector<std::string> logs;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
            if (entry.path().string().find("__log.txt") != std::string::npos) logs.push_back(entry.path());
        ASSERT_EQ(logs.size(), 1u);
        // The log counts the frames the file holds.
        std::vector<std::string> lines;
        std::istringstream text(Read_Text(logs[0]));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        Expect_Log_Values(Log_Values(lines), {{"Frames Captured", std::to_string(files[0].frames)}});
        last_file_frames_ = files.empty() ? 0 : files[0].frames;
    }

    void Expect_Answered_And_Not_Reset() {
        EXPECT_EQ(watch_.Waited_For_Disk(), 0) << "the window's thread stopped answering: " << watch_.Report();
        EXPECT_EQ(w->capture_state.monitor_resets.load(), 0) << "the finishing capture was taken for a stalled camera";
        EXPECT_FALSE(w->capture_state.capturing.load()) << "a capture runs that nobody asked for";
    }

    Finish_Window* w = nullptr;
    wxWeakRef<Finish_Window> main_ref_;
    UI__Capture_Dialog* capture_ = nullptr;
    std::string folder_;
    Write_Gate gate_;
    int64_t bytes_per_second_ = 0;  // 0: as fast as the disk goes
    Answer_Watch watch_{[this] { return gate_.Closed(); }};
    uint32_t last_file_frames_ = 0;
    Joined_Thread watchdog_;
    std::mutex watchdog_mutex_;
    std::condition_variable watchdog_wake_;
    bool watchdog_done_ = false;
};

TEST_F(Capture_Finish_Test, StopWhileTheDiskStallsFinishesTheFileAsTheCameraGoesOn) {
    Connect_Camera(640, 480);
    ASSERT_NO_FATAL_FAILURE(Stop_With_The_Disk_Held());
    ASSERT_NO_FATAL_FAILURE(Ride_Out_The_Stall());
    Expect_Answered_And_Not_Reset();
    ASSERT_NO_FATAL_FAILURE(Expect_One_Whole_File(10));
    EXPECT_EQ(Count_Shown("Complete"), 1);
    EXPECT_EQ(Field(5), "STATUS: Streaming");

    // The capture window closes after the finish; the camera streams on.
    capture_->Close();
    ASSERT_TRUE(Pump_Until([&] { return !w->capture_dialog_open; }));
    const uint64_t delivered = Delivered();
    EXPECT_TRUE(Pump_Until([&] { return Delivered() > delivered + 10; }, 30s));
    Expect_One_Whole_File(10);
}

TEST_F(Capture_Finish_Test, AFrameLimitOnADiskOf30MegabytesASecondEndsWithOneWholeFile) {
    bytes_per_second_ = 30'000'000;
    Connect_Camera(1280, 960);
    Open_Run(0, 200);
    Start_Log();
    Click(UI__Capture_Dialog::Id_Capture);
    ASSERT_TRUE(capture_->Is_Run_Active());
    // The run under way (its start lays the windows out for the run).
    ASSERT_TRUE(Pump_Until([&] { return Shown_Count() >= 1 || capture_->Is_Finishing(); }, 60s));
    // The camera makes 200 frames far faster than the disk takes them: the
    // capture ends at its limit with most of them still to write.
    watch_.Phase("recording to the limit");
    EXPECT_TRUE(watch_.Pump_Until([&] { return capture_->Is_Finishing() || !capture_->Is_Run_Active(); }, 60s));
    EXPECT_TRUE(capture_->Is_Finishing()) << "the disk kept up: nothing was left to finish";
    const uint64_t delivered = Delivered();
    watch_.Phase("the file is finished");
    ASSERT_TRUE(watch_.Pump_Until([&] { return !capture_->Is_Run_Active(); }, 120s));
    watch_.Phase("after the end");
    const std::string log = Stop_Log();
    EXPECT_GE(Delivered(), delivered + 30) << "the camera stopped while the file was finished";
    Expect_Answered_And_Not_Reset();
    ASSERT_NO_FATAL_FAILURE(Expect_One_Whole_File(200));
    EXPECT_EQ(last_file_frames_, 200u);
    EXPECT_EQ(Count_Shown("Complete"), 1);
    // The capture of the run started once.
    size_t starts = 0;
    for (size_t at = log.find("Vuvadur Started"); at != std::string::npos; at = log.find("Vuvadur Started", at + 1))
        ++starts;
    EXPECT_EQ(starts, 2u) << "the run's start and the capture's start, once each";
}

TEST_F(Capture_Finish_Test, TheCaptureWindowClosedDuringTheFinishLeavesTheFileWhole) {
    Connect_Camera(640, 480);
    ASSERT_NO_FATAL_FAILURE(Stop_With_The_Disk_Held());
    wxWeakRef<UI__Capture_Dialog> window(capture_);
    const size_t shown_before = Shown().size();
    capture_->Close();
    ASSERT_TRUE(watch_.Pump_Until([&] { return !window; }, 10s)) << "the window refused to close";
    capture_ = nullptr;
    for (size_t i = shown_before; i < Shown().size(); ++i)
        ADD_FAILURE() << "closing asked the user: " << Shown()[i].caption << ": " << Shown()[i].text;
    watch_.Pump_For_Span(2000ms);
    gate_.Open();
    ASSERT_TRUE(watch_.Pump_Until([&] { return Korvinex::Capture_Finish::Running() == 0; }, 120s));
    Pump_Events();
    Expect_Answered_And_Not_Reset();
    ASSERT_NO_FATAL_FAILURE(Expect_One_Whole_File(10));
}

// SIGTERM: the close that nobody may refuse waits for the file with the
// window answering, then the program goes.
TEST_F(Capture_Finish_Test, ClosingTheProgramDuringAStalledFinishWaitsWithTheWindowAnswering) {
    Connect_Camera(640, 480);
    ASSERT_NO_FATAL_FAILURE(Stop_With_The_Disk_Held());
    wxWeakRef<Finish_Window> main_window(w);
    // The window goes by itself once its file is whole.
    window_ = nullptr;
    // The close comes as the program's signal handling brings it, as an event.
    watch_.Phase("closing");
    wxTheApp->CallAfter([main_window] {
        if (main_window) main_window->Close(true);
    });
    // The close ends the camera's threads (none of which waits for the
    // disk), then waits for the file with the window answering.
    ASSERT_TRUE(Pump_Until([&] { return !main_window || main_window->shutdown_waits_for_files; }, 60s))
        << "the close did not wait for the file";
    watch_.Phase("waiting for the file to close");
    watch_.Pump_For_Span(3000ms);
    ASSERT_TRUE(main_window) << "the program went before its file was whole";
    EXPECT_EQ(main_window->GetStatusBar()->GetStatusText(5), "STATUS: Finishing the capture file before closing");
    gate_.Open();
    ASSERT_TRUE(watch_.Pump_Until([&] { return !main_window; }, 120s)) << "the program did not close";
    EXPECT_EQ(watch_.Waited_For_Disk(), 0) << "the window's thread stopped answering: " << watch_.Report();
    ASSERT_NO_FATAL_FAILURE(Expect_One_Whole_File(10));
}

// The monitor resets the camera while the file is finished (a camera that
// did stall meanwhile): the capture that was ending is not started again.
TEST_F(Capture_Finish_Test, AResetDuringTheFinishStartsNoCapture) {
    Connect_Camera(640, 480);
    ASSERT_NO_FATAL_FAILURE(Stop_With_The_Disk_Held());
    // The monitor's reset comes as its timer's event.
    watch_.Phase("resetting the camera");
    auto reset = std::make_shared<std::pair<bool, bool>>(false, false);  // done; still finishing after it
    wxWeakRef<Finish_Window> window(w);
    wxWeakRef<UI__Capture_Dialog> capture(capture_);
    wxTheApp->CallAfter([reset, window, capture] {
        if (!window || !capture) return;
        window->Connection_Monitor_Failure();
        reset->second = capture->Is_Finishing();
        reset->first = true;
    });
    ASSERT_TRUE(watch_.Pump_Until([&] { return reset->first; }, 120s));
    // The reset did not wait for the disk, which still holds the writer.
    EXPECT_TRUE(reset->second) << "the reset waited for the file to be finished";
    EXPECT_EQ(w->capture_state.monitor_resets.load(), 1);
    const uint64_t delivered = Delivered();
    // The camera comes back (its first frame starts the stream's controls
    // again on the window's thread); the window answers from then on.
    ASSERT_TRUE(watch_.Pump_Until([&] { return Delivered() > delivered + 20 && w->feature_flags[88] == 0; }, 30s))
        << "the camera did not come back";
    watch_.Phase("the camera streams again");
    gate_.Open();
    ASSERT_TRUE(watch_.Pump_Until([&] { return !capture_->Is_Run_Active(); }, 120s));
    // Frames go on after the end: none of them is saved.
    const uint64_t ended_at = Delivered();
    ASSERT_TRUE(watch_.Pump_Until([&] { return Delivered() > ended_at + 50; }, 30s));
    EXPECT_EQ(watch_.Waited_For_Disk(), 0) << "the window's thread stopped answering: " << watch_.Report();
    EXPECT_FALSE(w->capture_state.capturing.load()) << "a capture runs that nobody asked for";
    EXPECT_TRUE(capture_->FindWindow(UI__Capture_Dialog::Id_Capture)->IsEnabled());
    ASSERT_NO_FATAL_FAILURE(Expect_One_Whole_File(10));
}

}  // namespace
}  // namespace kvx_test
