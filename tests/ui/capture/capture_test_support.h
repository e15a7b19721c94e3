#pragma once
// What the capture window tests share: a stand-in for the user at modal
// dialogs that records what was shown, an engine that saves through the real
// save handler and writers as the capture engine does, and a main window
// stand-in that records the notifications the capture window posts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/capture_state.h"
#include "capture/engine_test_support.h"
#include "capture/fake_processor.h"
#include "capture/video_engine.h"
#include "core/records.h"
#include "output/save_handler.h"
#include "support/gui_support.h"
#include "ui/dialog_recorder.h"

namespace kvx_test {

// The capture half of the capture engine as the engine does it, over the
// real save handler and writers: while Capture_State.capturing is set every
// frame is saved (the handler is made and the file opened at the first); a
// failure is posted as 1000005 (1000006 for a snapshot) and ends the capture
// without a report; after each frame the stop flag ends the capture (the
// writer closed with the count, a close failure posted as 1000005 first, then
// 1000009); otherwise the count goes out as 1000010, in a time-lapse each
// count once, the last before the end. Snapshots (capture mode
// 4) end after one frame and post 1000068.

// A point at which the capture thread waits while a test holds it there.
class Capture_Gate {
public:
    void Hold() {
        std::lock_guard<std::mutex> hold(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // The capture thread waits at the gate.
    bool Waiting() const { return waiting_.load(); }
    // On the capture thread: waits while the gate is held and the capture runs.
    void Pass(const std::atomic<bool>& running) {
        std::unique_lock<std::mutex> hold(mutex_);
        while (held_ && running.load()) {
            waiting_ = true;
            released_.wait_for(hold, std::chrono::milliseconds(10));
        }
        waiting_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::atomic<bool> waiting_{false};
};

class Run_Test_Engine : public Korvinex::Video_Engine {
public:
    Run_Test_Engine(wxEvtHandler* main_window, Capture_State* state, Fake_Processor* camera,
                    Capture_Settings* settings, std::chrono::microseconds frame_gap)
        : Video_Engine(main_window, state, camera, nullptr), settings_(settings), frame_gap_(frame_gap) {
        Setup_From_Processor();
        Compute_Colour_Mode();
        frame_.resize(size_t(frame_width_) * frame_height_ * channels_);
    }
    ~Run_Test_Engine() override { Abandon(); }

    int Run_Loop() override {
        while (state_->running.load()) {
            processor_->Fetch_Frame_8(frame_.data());
            ++frames_seen_;
            if (state_->capturing.load()) Save_Frame();
            std::this_thread::sleep_for(frame_gap_);
        }
        Abandon();
        return 0;
    }
    uint8_t* Get_Frame_8(bool) override { return frame_.data(); }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {
        channels_ = 1;
        bit_depth_ = 8;
        ser_colour_id_ = 0;
    }

    wxEvtHandler* Capture_Window() const { return Capture_Target().Window(); }
    bool Stop_Requested() const { return force_stop_.load(); }

    // Before a run: the first frame the capture is to save waits until
    // Release_Start, so that the window hears of none of its saved frames
    // before the test is ready.
    void Hold_Start() { start_gate_.Hold(); }
    // The capture thread waits with the first frame.
    bool Start_Waiting() const { return start_gate_.Waiting(); }
    void Release_Start() { start_gate_.Release(); }

    // Before a capture ends: the capture thread waits after it has posted
    // the end, before it lowers Capture_State.capturing, until Release_End.
    void Hold_End() { end_gate_.Hold(); }
    bool End_Waiting() const { return end_gate_.Waiting(); }
    void Release_End() { end_gate_.Release(); }

    std::atomic<int> frames_seen_{0};
    std::atomic<int> captures_ended_{0};

private:
    void Save_Frame() {
        const int mode = state_->capture_mode.load();
        // The first frame to be saved (in a time-lapse: once the window
        // lets a group start).
        if (saved_ == 0 && !state_->timelapse_pause.load()) Wait_For_Start();
        try {
            if (!handler_) {
                sink_ = Capture_Target();
                handler_ = std::make_unique<Save_Handler>(settings_, state_, colour_mode_, frame_width_,
                                                          frame_height_, channels_, ser_colour_id_, bit_depth_, 5);
                handler_->Build_Save_Path(camera_mode_);
                handler_->Open_Writer();
            }
            handler_->Write_Frame_8(frame_.data(), saved_);
        } catch (const std::exception& e) {
            Kvx_SendEvent_Text(sink_, e.what(), mode == 4 ? 1000006 : 1000005);
            Abandon();
            return;
        }
        After_Frame(mode);
    }

    void After_Frame(int mode) {
        if (force_stop_.exchange(false)) {
            Abandon();
            return;
        }
        if (mode == 4) {
            state_->stop_after_frame.store(true);
            Kvx_SendEvent_Id(sink_, 1000068);
        }
        if (!state_->stop_after_frame.load()) {
            if (mode != 2 || saved_ > last_posted_) Kvx_Post_Quiet_Value(sink_, saved_, 1000010);
            last_posted_ = saved_;
            return;
        }
        const int count = saved_;
        // A time-lapse group's last frame is counted too.
        if (mode == 2 && saved_ > last_posted_) Kvx_Post_Quiet_Value(sink_, saved_, 1000010);
        if (count > 0) {
            try {
                handler_->Finish_Writer(count);
            } catch (const std::exception& e) {
                Kvx_SendEvent_Text(sink_, e.what(), 1000005);
            }
        }
        Kvx_SendEvent_Value(sink_, count, 1000009);
        handler_.reset();
        Wait_For_End();
        Reset();
        ++captures_ended_;
    }

    void Wait_For_Start() { start_gate_.Pass(state_->running); }
    void Wait_For_End() { end_gate_.Pass(state_->running); }

    void Abandon() {
        if (handler_ && saved_ > 0) {
            try {
                handler_->Finish_Writer(saved_);
            } catch (const std::exception&) {
            }
        }
        handler_.reset();
        Reset();
    }

    void Reset() {
        saved_ = 0;
        last_posted_ = 0;
        state_->capturing.store(false);
        state_->stop_after_frame.store(false);
    }

    Capture_Settings* settings_;
    std::chrono::microseconds frame_gap_;
    std::vector<uint8_t> frame_;
    std::unique_ptr<Save_Handler> handler_;
    Event_Target sink_;
    int32_t saved_ = 0;
    int32_t last_posted_ = 0;
    Capture_Gate start_gate_;
    Capture_Gate end_gate_;
};

// The main window: a frame that records the notifications posted to it.
class Main_Stand_In : public wxFrame {
public:
    Main_Stand_In() : wxFrame(nullptr, wxID_ANY, "main") { Bind(wxEVT_TEXT, &Main_Stand_In::On_Event, this); }

    std::vector<Notice> got;
    std::vector<int> Values(int id) const {
        std::vector<int> values;
        for (const Notice& n : got)
            if (n.id == id) values.push_back(n.value);
        return values;
    }
    bool Has(int id) const {
        for (const Notice& n : got)
            if (n.id == id) return true;
        return false;
    }

private:
    void On_Event(wxCommandEvent& e) { got.push_back({e.GetId(), e.GetInt(), e.GetString().ToStdString()}); }
};

// A filter wheel that stands where it is told, records its moves and can
// be made to fail.
class Fake_Wheel : public Korvinex::FilterWheel_Engine {
public:
    explicit Fake_Wheel(std::vector<std::string> names, int position = 1) : position(position) {
        Set_Slots(uint16_t(names.size()));
        for (size_t i = 0; i < names.size(); ++i) Set_Filter(names[i], int(i), 1.0 + double(i));
    }
    void Discover_Wheels() override {}
    void Connect(int) override {}
    void Close() override {}
    int Move_To_Slot(int slot) override {
        if (!move_error.empty()) throw std::runtime_error(move_error);
        moves.push_back(slot);
        position = slot + 1;
        return position;
    }
    int Get_Position() override {
        if (!position_error.empty()) throw std::runtime_error(position_error);
        return position;
    }

    int position;
    std::vector<int> moves;
    std::string move_error;
    std::string position_error;
};

// A folder of the test's own, removed at the end.
class Scratch_Folder {
public:
    Scratch_Folder() {
        char pattern[] = "/tmp/kvx_capture_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~Scratch_Folder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch_Folder(const Scratch_Folder&) = delete;
    Scratch_Folder& operator=(const Scratch_Folder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Every file below the folder with the extension.
inline std::vector<std::filesystem::path> Files_With(const std::string& folder, const std::string& extension) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == extension) found.push_back(it->path());
    }
    return found;
}

}  // namespace kvx_test
