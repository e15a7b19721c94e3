#pragma once
// The capture window with its neighbours: the main window stand-in, the
// shared records, a scripted camera and an engine that saves through the real
// writers, run on its own capture thread when a test asks for it.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "capture/motion_settings.h"
#include "core/dialog_test_support.h"
#include "core/records.h"
#include "output/byte_order.h"
#include "support/gui_support.h"
#include "ui/capture/capture_test_support.h"
#include "ui/capture/capture_window.h"

namespace kvx_test {

class Capture_Window_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // A toolkit log message would otherwise wait for a user at the exit.
        old_log_ = wxLog::SetActiveTarget(new wxLogStderr);
        main_ = new Main_Stand_In();
        settings_.path = folder_.Path() + "/Korvinex_DATA";
        settings_.prefix = "Moon";
        settings_.index = 1;
        settings_.timestamp_toggle = false;
        settings_.save_directory_toggle = true;
        settings_.save_options_8bit = 3;  // SER
        settings_.run_duration_opt = 0;
        settings_.run_duration_frames = 25;
        settings_.auto_minimise = false;
        state_.motion_settings = &motion_;
        Show_Again_Flags.fill(true);
        camera_ = std::make_unique<Fake_Processor>(64, 48);
    }

    void TearDown() override {
        Close_Window();
        thread_.reset();
        engine_ptr_ = nullptr;
        engine_.reset();
        main_->Destroy();
        Pump_Events();
        Show_Again_Flags.fill(true);
        delete wxLog::SetActiveTarget(old_log_);
    }

    // An engine that delivers a frame every gap; started on its thread when asked.
    void Make_Engine(std::chrono::microseconds gap, bool start_thread) {
        engine_ = std::make_unique<Run_Test_Engine>(main_, &state_, camera_.get(), &settings_, gap);
        engine_ptr_ = engine_.get();
        if (start_thread) thread_ = std::make_unique<Capture_Thread>(*engine_, state_, *camera_);
    }

    UI__Capture_Dialog* Open(uint16_t camera_mode = 12, bool sixteen = false, Korvinex::FilterWheel_Engine* wheel = nullptr,
                             uint16_t width = 64, uint16_t height = 48, uint16_t channels = 1) {
        if (!engine_) Make_Engine(std::chrono::microseconds(2000), false);
        window_ = new UI__Capture_Dialog(main_, "Vuvadur", &settings_, &state_, &engine_ptr_, wheel, camera_.get(),
                                         width, height, channels, camera_mode, wheel != nullptr, &frame_ms_);
        window_->Setup_Save_Formats(sixteen, "Fake Camera");
        window_->Load_Settings();
        // Off the screen, out of the way of tests that work with the pointer.
        window_->Move(4000, 4000);
        window_->Show();
        Pump_Events();
        return window_;
    }

    void Close_Window() {
        if (window_ == nullptr) return;
        window_->Destroy();
        window_ = nullptr;
        Pump_Events();
    }

    template <class T = wxWindow>
    T* Control(int id) const {
        return dynamic_cast<T*>(window_->FindWindow(id));
    }

    // Clicks a button as the user does.
    void Click(int id) {
        wxWindow* button = window_->FindWindow(id);
        ASSERT_NE(button, nullptr) << "no control " << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    // Chooses an entry as the user does: the choice's own event follows.
    void Choose(int id, int index) {
        auto* choice = Control<wxChoice>(id);
        ASSERT_NE(choice, nullptr) << "no choice " << id;
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->GetEventHandler()->ProcessEvent(event);
    }

    // A notification as the engine, the main window or the preview posts it.
    void Post(int id, int value, const wxString& text = wxString()) {
        wxCommandEvent event(wxEVT_TEXT, id);
        event.SetInt(value);
        event.SetString(text);
        window_->GetEventHandler()->QueueEvent(event.Clone());
    }

    void Set_Text(int id, const wxString& text) { Control<wxTextCtrl>(id)->SetValue(text); }

    bool Wait_For_Idle(std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
        return Pump_Until([this] { return !window_->Is_Run_Active(); }, limit);
    }

    // Waits without handling events (the window's handlers do not run, as
    // in a window held up by the desktop) until done() holds.
    template <class Done>
    bool Wait_Without_Events(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits without handling events until the engine has ended this many captures.
    bool Wait_For_Captures_Ended(int count, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
        return Wait_Without_Events([&] { return engine_->captures_ended_.load() >= count; }, limit);
    }

    std::vector<std::filesystem::path> Ser_Files() const { return Files_With(settings_.path, ".ser"); }

    // The frame count in a SER file's header.
    static uint32_t Ser_Frame_Count(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        uint8_t header[42] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        return Korvinex::Get_LE32(header + 38);
    }

    const Shown_Dialog* Report() const { return dialogs_.Find("Complete"); }

    // The program's message box uses the installed application face.
    dialog_test::Staged_Fonts fonts_;
    Scratch_Folder folder_;
    Dialog_Recorder dialogs_;
    Main_Stand_In* main_ = nullptr;
    Capture_Settings settings_;
    Capture_State state_;
    Motion_Settings motion_;
    std::unique_ptr<Fake_Processor> camera_;
    std::unique_ptr<Run_Test_Engine> engine_;
    Korvinex::Video_Engine* engine_ptr_ = nullptr;
    std::unique_ptr<Capture_Thread> thread_;
    uint16_t frame_ms_ = 20;
    UI__Capture_Dialog* window_ = nullptr;
    wxLog* old_log_ = nullptr;
};

}  // namespace kvx_test
