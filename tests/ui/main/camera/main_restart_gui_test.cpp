// Changes that restart the capture loop: the frame set-up choices, the
// exposure mode, the custom resolution, the guards that refuse a change, the
// failures on the way and the notifications that ask for a restart. The
// scripted fake camera streams through a simple engine; the custom sizes run
// on the stand-in library's ZWO camera.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include <deque>
#include <sstream>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "capture/cam_processor.h"
#include "core/dialog_test_support.h"
#include "kvx_sim_control.h"
#include "output/byte_order.h"
#include "output/capture_log_reading.h"
#include "ui/capture/capture_window.h"
#include "ui/dialog_recorder.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// The fake camera, with the argument of every loop end kept.
class Loop_Camera : public Watched_Processor {
public:
    using Watched_Processor::Watched_Processor;
    void End_Camera_Loop(int final) override {
        loop_ends.push_back(final);
        Watched_Processor::End_Camera_Loop(final);
    }
    // The exposure posted before a cancel would be applied before it, and a
    // family that cancels with a short exposure would keep that one.
    bool Cancel_Exposure(int request) override {
        exposure_pending_at_cancel =
            state_ != nullptr && state_->Is_Change_Pending(Pending_Change::Exposure);
        return Watched_Processor::Cancel_Exposure(request);
    }
    std::vector<int> loop_ends;  // user-interface thread only
    bool exposure_pending_at_cancel = false;
};

class Restart_Test : public Main_Stream_Test {
protected:
    // Connects a fake camera of the camera mode with two pixel formats and
    // the generic resolution list, and waits for its frames.
    void Connect_Fake(int mode, const std::function<void(Loop_Camera&)>& setup = {}) {
        w = Open_Stream();
        w->dialog = [this, mode, setup](auto* slot) {
            auto made = std::make_unique<Loop_Camera>(&camera_gone);
            made->Set_Camera_Mode(static_cast<uint16_t>(mode));
            made->Set_Formats({{"RAW8", "RAW 8", 0}, {"RAW16", "RAW 16", 1}});
            made->Discover_Resolutions();
            if (setup) setup(*made);
            camera = made.get();
            *slot = std::move(made);
            return 0;
        };
        w->make_engine = [this] {
            ++engines_made;
            return new Streaming_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue,
                                        &frames, &engine_gone);
        };
        Connect();
        Fill_Binning();
        ASSERT_TRUE(Streaming_Again());
    }

    void Connect_Zwo() {
        w = Open_Stream();
        w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        Fill_Binning();
        ASSERT_TRUE(Streaming_Again());
    }

    // The binning entries come with the camera's controls; a plain list here.
    void Fill_Binning() {
        if (w->binning_choice->GetCount() == 0) {
            w->binning_choice->Append("1x1");
            w->binning_choice->Append("2x2");
            w->binning_choice->SetSelection(0);
            w->binning_selection = 0;
        }
    }

    // Shuts the window down before the next case opens one of its own.
    void Finish() {
        wxWeakRef<Stream_Window> ref(w);
        if (ref && !ref->IsBeingDeleted()) ref->Shutdown_Main(false);
        Pump_Until([&] { return !ref; });
        window_ = nullptr;
        w = nullptr;
        camera = nullptr;
        engines_made = 0;
    }

    bool Streaming_Again() {
        return Pump_Until([&] { return w->camera_streaming.load(); });
    }

    // The user picks an entry: the choice's own event through the event table.
    void Choose(wxChoice* choice, int index) {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        w->ProcessWindowEvent(event);
    }
    void Press(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        w->ProcessWindowEvent(event);
    }
    void Notify(int id) {
        wxCommandEvent event(wxEVT_TEXT, id);
        w->ProcessWindowEvent(event);
    }
    bool Sent_Control(int id) const {
        return std::any_of(camera->controls_set.begin(), camera->controls_set.end(),
                           [&](const auto& c) { return std::get<0>(c) == id; });
    }

    Stream_Window* w = nullptr;
    Loop_Camera* camera = nullptr;
    std::atomic<bool> camera_gone{false};
    std::atomic<bool> engine_gone{false};
    std::atomic<int> frames{0};
    int engines_made = 0;
};

TEST_F(Restart_Test, ChoosingTheEntryInUseDoesNothing) {
    Connect_Fake(Korvinex::Camera_Mode_Simulated);
    struct Entry {
        const char* what;
        wxChoice* choice;
    };
    const Entry entries[] = {{"pixel format", w->pixel_format_choice},
                             {"resolution", w->resolution_choice},
                             {"binning", w->binning_choice},
                             {"exposure mode", w->exposure_mode_choice}};
    Korvinex::Video_Engine* engine = w->engine;
    // The defaults the first frame sent are not the choices' doing.
    camera->controls_set.clear();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        ASSERT_NE(e.choice, nullptr);
        Choose(e.choice, e.choice->GetSelection());
        EXPECT_TRUE(camera->loop_ends.empty());
        EXPECT_EQ(w->engine, engine);
        EXPECT_EQ(engines_made, 1);
        EXPECT_TRUE(camera->controls_set.empty());
        EXPECT_TRUE(Shown().empty());
    }
}

// The loop ends, the camera takes the new set-up and is opened again, and
// the first new frame gives the controls back.
TEST_F(Restart_Test, FormatChangeRestartsTheLoopAndTheFirstFrameGivesTheControlsBack) {
    Connect_Fake(Korvinex::Camera_Mode_Simulated);
    Choose(w->pixel_format_choice, 1);
    EXPECT_EQ(camera->Get_Format_Index(), 1);
    EXPECT_EQ(camera->Calls("Open_Camera"), 1);
    EXPECT_EQ(engines_made, 2);
    EXPECT_EQ(w->format_selection, 1);
    EXPECT_TRUE(w->capture_state.colour_mode_changed.load());
    // No frame of the new loop yet: the set-up controls wait for it.
    EXPECT_FALSE(w->pixel_format_choice->IsEnabled());
    EXPECT_FALSE(w->reset_dropped_button->IsEnabled());
    EXPECT_EQ(w->feature_flags[85], 1);
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(Pending_Change::Apply_Roi));
    EXPECT_TRUE(w->restore_thermal);
    ASSERT_TRUE(Streaming_Again());
    EXPECT_TRUE(Pump_Until([&] { return w->feature_flags[85] == 0; }));
    EXPECT_TRUE(w->pixel_format_choice->IsEnabled());
    EXPECT_TRUE(w->resolution_choice->IsEnabled());
    EXPECT_TRUE(w->reset_dropped_button->IsEnabled());
    EXPECT_EQ(Field(5), "STATUS: Streaming");
    EXPECT_TRUE(Shown().empty());
}

// A ToupTek camera keeps its frame size over a loop end only when the
// size did not change.
TEST_F(Restart_Test, TouptekLoopEndsKeepTheFrameOnlyForAFormatChange) {
    Connect_Fake(Korvinex::Camera_Mode_Touptek);
    struct Step {
        const char* what;
        wxChoice* choice;
        int index;
        int loop_end;
    };
    const Step steps[] = {{"pixel format", w->pixel_format_choice, 1, 1},
                          {"resolution", w->resolution_choice, 1, 0},
                          {"binning", w->binning_choice, 1, 0},
                          {"pixel format after the size changes", w->pixel_format_choice, 0, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Choose(s.choice, s.index);
        ASSERT_FALSE(camera->loop_ends.empty());
        EXPECT_EQ(camera->loop_ends.back(), s.loop_end);
        ASSERT_TRUE(Streaming_Again());
    }
    EXPECT_EQ(camera->loop_ends.size(), 4u);
}

TEST_F(Restart_Test, LongExposureMustEndBeforeTheChange) {
    struct Case {
        const char* what;
        int mode;
        bool camera_long_mode;
        bool cancel_fails;
        const char* warning;  // nullptr: the change goes through
    };
    const Case cases[] = {
        {"ZWO camera still streaming", Korvinex::Camera_Mode_Zwo, false, false,
         "You must drop the exposure to below 1000 ms to change this value."},
        {"exposure that cannot be cancelled", Korvinex::Camera_Mode_Zwo, true, true,
         "Unable to cancel the exposure the current exposure.\n\nYou must drop the exposure to "
         "below 1000 ms to change this value."},
        {"ZWO exposure cancelled", Korvinex::Camera_Mode_Zwo, true, false, nullptr},
        {"other cameras need only the cancel", Korvinex::Camera_Mode_Simulated, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect_Fake(c.mode, [&](Loop_Camera& made) {
            made.long_exposure = c.camera_long_mode;
            if (c.cancel_fails) made.Script("Cancel_Exposure", {Fake_Step::Text("busy")});
        });
        w->long_exposure_mode = true;
        Choose(w->pixel_format_choice, 1);
        if (c.warning != nullptr) {
            const Shown_Message* box = Box("Warning");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text, c.warning);
            EXPECT_EQ(w->pixel_format_choice->GetSelection(), 0);
            EXPECT_EQ(w->format_selection, 0);
            EXPECT_TRUE(camera->loop_ends.empty());
            EXPECT_EQ(camera->Get_Format_Index(), 0);
            EXPECT_FALSE(w->exposure_timer->Is_Paused());
        } else {
            EXPECT_TRUE(Shown().empty());
            EXPECT_EQ(camera->Calls("Cancel_Exposure"), 1);
            EXPECT_EQ(w->format_selection, 1);
            EXPECT_EQ(camera->Get_Format_Index(), 1);
            EXPECT_EQ(engines_made, 2);
        }
        Finish();
    }
}

// A refused change never reaches the camera; an accepted one is sent before
// the loop ends, and the exposure is posted after the cancel that follows.
TEST_F(Restart_Test, ExposureModeReachesTheCameraOnlyWhenAccepted) {
    Connect_Fake(Korvinex::Camera_Mode_Zwo);
    ASSERT_EQ(w->exposure_mode_choice->GetSelection(), 1);

    w->long_exposure_mode = true;  // the camera itself still streams: refused
    Choose(w->exposure_mode_choice, 0);
    EXPECT_NE(Box("Warning"), nullptr);
    EXPECT_FALSE(Sent_Control(21));
    EXPECT_EQ(w->exposure_mode_choice->GetSelection(), 1);
    EXPECT_EQ(w->exposure_mode_selection, 1);
    EXPECT_TRUE(camera->loop_ends.empty());

    w->long_exposure_mode = false;
    camera->Script("Set_Control", {Fake_Step::Code(5)});  // the camera cannot change now
    Answer({});
    Choose(w->exposure_mode_choice, 0);
    const Shown_Message* info = Box("Information");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->text.StartsWith("In order to change this value, please drop the exposure"));
    EXPECT_EQ(w->exposure_mode_choice->GetSelection(), 1);
    EXPECT_EQ(w->exposure_mode_selection, 1);
    EXPECT_TRUE(camera->loop_ends.empty());

    camera->controls_set.clear();
    w->capture_state.exposure.store(250000);
    Choose(w->exposure_mode_choice, 0);
    ASSERT_EQ(camera->controls_set.size(), 1u);
    EXPECT_EQ(std::get<0>(camera->controls_set[0]), 21);
    EXPECT_EQ(std::get<1>(camera->controls_set[0]), 0);
    EXPECT_EQ(w->exposure_mode_selection, 0);
    const std::vector<std::string> log = camera->Call_Log();
    const auto at = [&](const std::string& op) {
        return std::find(log.rbegin(), log.rend(), op).base() - log.begin();
    };
    EXPECT_LT(at("Set_Control"), at("End_Camera_Loop"));
    EXPECT_LT(at("Open_Camera"), at("Cancel_Exposure"));
    EXPECT_FALSE(camera->exposure_pending_at_cancel);
    EXPECT_TRUE(w->capture_state.Is_Change_Pending(Pending_Change::Exposure));
    EXPECT_EQ(w->capture_state.exposure.load(), 250000);
    ASSERT_TRUE(Streaming_Again());

    // Accepted, but the loop does not end: the camera gets its old mode back.
    camera->controls_set.clear();
    camera->Script("End_Camera_Loop", {Fake_Step::Text("stuck")});
    Answer({});
    Choose(w->exposure_mode_choice, 1);
    ASSERT_NE(Box("Critical Error"), nullptr);
    ASSERT_EQ(camera->controls_set.size(), 2u);
    EXPECT_EQ(std::get<1>(camera->controls_set[0]), 1);
    EXPECT_EQ(std::get<1>(camera->controls_set[1]), 0);
    EXPECT_EQ(w->exposure_mode_choice->GetSelection(), 0);
    EXPECT_EQ(w->exposure_mode_selection, 0);
}

TEST_F(Restart_Test, UnsupportedFormatWithdrawsTheRowsButLeavesTheFormatChoice) {
    Connect_Fake(Korvinex::Camera_Mode_Simulated);
    // After a restart's first frame every set-up control is usable.
    Choose(w->pixel_format_choice, 1);
    ASSERT_TRUE(Streaming_Again());
    ASSERT_TRUE(Pump_Until([&] { return w->resolution_choice->IsEnabled(); }));
    Notify(Main_Id::Note_Unsupported_Format);
    for (int i = 0; i <= 77; ++i) EXPECT_EQ(w->feature_flags[i], i == 74 ? 1 : 0) << "entry " << i;
    EXPECT_EQ(w->feature_flags[78], 1);
    EXPECT_TRUE(w->pixel_format_choice->IsEnabled());
    EXPECT_FALSE(w->resolution_choice->IsEnabled());
    EXPECT_FALSE(w->binning_choice->IsEnabled());
    EXPECT_FALSE(w->reset_dropped_button->IsEnabled());

    // Another format: the restart brings the camera's rows back.
    Choose(w->pixel_format_choice, 0);
    EXPECT_EQ(w->feature_flags[78], 0);
    EXPECT_EQ(camera->Get_Format_Index(), 0);
    ASSERT_TRUE(Streaming_Again());
    EXPECT_EQ(w->feature_flags[74], 1);
}

// A loop that cannot end, or a camera that does not open again, is reported;
// no new engine starts, and the choices show what the camera has.
TEST_F(Restart_Test, FailedRestartIsReportedAndStartsNoEngine) {
    struct Case {
        const char* what;
        const char* operation;
        Fake_Step step;
        const char* text;
        bool engine_kept;
    };
    const Case cases[] = {
        // The old engine goes on every path: the thread is joined first.
        {"loop end fails", "End_Camera_Loop", Fake_Step::Text("stuck"),
         "Unable to end the camera loop.\n\nYou must now restart the software and power cycle "
         "the camera.\n\nstuck",
         false},
        {"reopen throws a code", "Open_Camera", Fake_Step::Code(7),
         "The camera has failed to connect, you can either wait for the connection monitor to "
         "reset the camera or you can restart the software. You must disconnect and reconnect the "
         "camera before continuing.\n\nCamera error code 7",
         false},
        {"reopen throws a text", "Open_Camera", Fake_Step::Text("gone"),
         "The camera has failed to connect, you can either wait for the connection monitor to "
         "reset the camera or you can restart the software. You must disconnect and reconnect the "
         "camera before continuing.\n\ngone",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect_Fake(Korvinex::Camera_Mode_Simulated);
        camera->Script(c.operation, {c.step});
        const int old = w->resolution_choice->GetSelection();
        Choose(w->resolution_choice, old == 0 ? 1 : 0);
        const Shown_Message* box = Box("Critical Error");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(engines_made, 1);
        EXPECT_EQ(w->engine != nullptr, c.engine_kept);
        EXPECT_EQ(engine_gone.load(), !c.engine_kept);
        EXPECT_EQ(w->capture_thread, nullptr);
        EXPECT_FALSE(w->capture_state.running.load());
        EXPECT_EQ(w->resolution_choice->GetSelection(), old);
        EXPECT_EQ(w->resolution_selection, old);
        EXPECT_EQ(camera->Get_Resolution_Index(), old);
        Pump_For(std::chrono::milliseconds(100));
        EXPECT_FALSE(w->camera_streaming.load());
        Finish();
    }
}

TEST_F(Restart_Test, CalibrationQuestionCanRefuseTheChange) {
    Connect_Fake(Korvinex::Camera_Mode_Simulated);
    w->calibration_setup.flat_loaded = true;
    w->calibration_setup.flat_on = true;
    Answer({wxID_NO});
    Choose(w->pixel_format_choice, 1);
    ASSERT_NE(Box("WARNING"), nullptr);
    EXPECT_TRUE(w->calibration_setup.flat_loaded);
    EXPECT_EQ(w->pixel_format_choice->GetSelection(), 0);
    EXPECT_TRUE(camera->loop_ends.empty());

    Answer({wxID_YES});
    Choose(w->pixel_format_choice, 1);
    EXPECT_FALSE(w->calibration_setup.flat_loaded);
    EXPECT_FALSE(w->calibration_setup.flat_on);
    EXPECT_EQ(Field(4), "CALIBRATION: NONE");
    EXPECT_EQ(w->format_selection, 1);
    EXPECT_EQ(camera->Get_Format_Index(), 1);
    ASSERT_TRUE(Streaming_Again());
}

// An INDI camera's own format change restarts with the set-up it has; new
// V4L2 buffer settings restart only a streaming V4L2 camera.
TEST_F(Restart_Test, NotificationsRestartTheLoopForTheirCameras) {
    struct Case {
        const char* what;
        int mode;
        int note;
        bool restarts;
        int format_after;
    };
    const Case cases[] = {
        {"INDI format changed", Korvinex::Camera_Mode_Indi, Main_Id::Note_INDI_Format_Changed, true, 0},
        {"V4L2 buffers changed", Korvinex::Camera_Mode_Uvc, Main_Id::Note_V4L2_Reinitialise, true, 1},
        {"V4L2 buffers, other camera", Korvinex::Camera_Mode_Simulated, Main_Id::Note_V4L2_Reinitialise,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect_Fake(c.mode);
        // Picked but not yet applied: only a restart that applies the
        // selected set-up takes it.
        w->pixel_format_choice->SetSelection(1);
        Notify(c.note);
        EXPECT_EQ(camera->Calls("Open_Camera"), c.restarts ? 1 : 0);
        EXPECT_EQ(engines_made, c.restarts ? 2 : 1);
        EXPECT_EQ(camera->Get_Format_Index(), c.format_after);
        if (c.restarts) {
            EXPECT_TRUE(Streaming_Again());
        }
        Finish();
    }
}

TEST_F(Restart_Test, DroppedFrameResetNeedsAStream) {
    w = Open_Stream();
    w->dropped_frames_field->SetValue("5");
    Press(Main_Id::Button_Reset_Dropped);
    EXPECT_EQ(w->dropped_frames_field->GetValue(), "5");
    EXPECT_TRUE(Shown().empty());
    Finish();

    Connect_Fake(Korvinex::Camera_Mode_Simulated);
    w->dropped_frames_field->SetValue("5");
    Press(Main_Id::Button_Reset_Dropped);
    EXPECT_EQ(w->dropped_frames_field->GetValue(), "0");
}

// The "Dropped Frames:" field holds the count of the camera connected: a
// camera that disconnects, another that connects in its place, or one that
// connects after the last was lost leaves no count of the camera before it,
// not even one its engine posted just before it ended.
TEST_F(Restart_Test, DroppedFrameCountGoesWithItsCamera) {
    enum class Then { Disconnect, Connect_Another, Connect_After_Loss };
    struct Case {
        const char* what;
        Then then;
    };
    const Case cases[] = {
        {"the camera disconnects", Then::Disconnect},
        {"another camera connects in its place", Then::Connect_Another},
        {"a camera connects after the last was lost", Then::Connect_After_Loss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.then != Then::Connect_After_Loss) {
            Connect_Fake(Korvinex::Camera_Mode_Simulated);
            wxCommandEvent shown(wxEVT_TEXT, Main_Id::Note_Dropped_Frames);
            shown.SetInt(7);
            w->ProcessWindowEvent(shown);
            ASSERT_EQ(w->dropped_frames_field->GetValue(), "7");
            // The engine's last count, still waiting in the window's queue.
            wxCommandEvent late(wxEVT_TEXT, Main_Id::Note_Dropped_Frames);
            late.SetInt(9);
            w->GetEventHandler()->QueueEvent(late.Clone());
        }
        recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{wxID_YES});
        if (c.then == Then::Disconnect) {
            wxCommandEvent click(wxEVT_MENU, Main_Id::Menu_Disconnect_Camera);
            w->On_Disconnect_Camera(click);
            Pump_Events();
        } else if (c.then == Then::Connect_Another) {
            // The connection dialog is modal: the window's queue is handled
            // while it is open.
            auto first = w->dialog;
            w->dialog = [first](auto* slot) {
                Pump_Events();
                return first(slot);
            };
            Connect();
            ASSERT_TRUE(Streaming_Again());
        } else {
            // The window as a lost camera left it, its count still shown,
            // when the connection dialog hands over the next camera.
            Connect_Fake(Korvinex::Camera_Mode_Simulated, [this](Loop_Camera&) {
                w->dropped_frames = 7;
                w->dropped_frames_field->ChangeValue("7");
            });
        }
        Pump_Events();
        EXPECT_EQ(w->dropped_frames_field->GetValue(), "0");
        EXPECT_EQ(w->dropped_frames, 0);
        Finish();
    }
}

// The custom resolution dialog as the user answers it, on the stand-in ZWO
// camera.
class Custom_Resolution_Test : public Restart_Test {
protected:
    // Works the next custom resolution dialog: the size typed, validated
    // (the fields then hold the fitted pair, kept here) and OK; or Cancel
    // when width is null.
    void Answer_Dialog(const char* width, const char* height) {
        recorder_.reset();
        dialogs_ = std::make_unique<Dialog_Recorder>(std::deque<int>{}, true);
        std::vector<dialog_test::Modal_Answerer::Step> steps;
        if (width == nullptr) {
            steps.push_back([](wxDialog* d) { dialog_test::Click(d, 10001); });
        } else {
            steps.push_back([=](wxDialog* d) {
                dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("width", d))->SetValue(width);
                dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("height", d))->SetValue(height);
                dialog_test::Click(d, 10002);
                fitted_width_ = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("width", d))->GetValue();
                fitted_height_ = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("height", d))->GetValue();
            });
            steps.push_back([](wxDialog* d) { dialog_test::Click(d, 10000); });
        }
        answerer_ = std::make_unique<dialog_test::Modal_Answerer>(steps);
    }
    void TearDown() override {
        answerer_.reset();
        dialogs_.reset();
        Restart_Test::TearDown();
    }
    wxString Frame_Size() const {
        uint16_t width = 0;
        uint16_t height = 0;
        w->Camera_Processor->Get_Frame_Size(width, height);
        return wxString::Format("%u x %u", unsigned(width), unsigned(height));
    }

    std::unique_ptr<Dialog_Recorder> dialogs_;
    std::unique_ptr<dialog_test::Modal_Answerer> answerer_;
    wxString fitted_width_, fitted_height_;
};

TEST_F(Custom_Resolution_Test, CancelledDialogPutsTheChoiceBackWithoutARestart) {
    Connect_Zwo();
    const int custom = static_cast<int>(w->resolution_choice->GetCount()) - 1;
    ASSERT_EQ(w->resolution_choice->GetString(custom), "Custom Resolution");
    const int old = w->resolution_choice->GetSelection();
    w->binning_choice->SetSelection(1);
    w->binning_selection = 1;
    w->binning_level = 2;
    const uint64_t threads = w->capture_threads_started;
    const wxString size = Frame_Size();

    Answer_Dialog(nullptr, nullptr);
    Choose(w->resolution_choice, custom);
    EXPECT_EQ(dialogs_->Count("Custom Resolution"), 1);
    EXPECT_EQ(w->resolution_choice->GetSelection(), old);
    EXPECT_EQ(w->resolution_selection, old);
    EXPECT_EQ(w->feature_flags[69], 0);
    // The binning went back to 1x1 before the dialog opened.
    EXPECT_EQ(w->binning_choice->GetSelection(), 0);
    EXPECT_EQ(w->binning_level, 1);
    EXPECT_EQ(w->capture_threads_started, threads);
    EXPECT_TRUE(w->camera_streaming.load());
    EXPECT_EQ(Frame_Size(), size);
}

TEST_F(Custom_Resolution_Test, AcceptedSizeRestartsTheCameraWithIt) {
    Connect_Zwo();
    const int custom = static_cast<int>(w->resolution_choice->GetCount()) - 1;
    const uint64_t threads = w->capture_threads_started;

    Answer_Dialog("1000", "750");
    Choose(w->resolution_choice, custom);
    ASSERT_FALSE(fitted_width_.empty());
    EXPECT_EQ(w->custom_width, wxAtoi(fitted_width_));
    EXPECT_EQ(w->custom_height, wxAtoi(fitted_height_));
    EXPECT_EQ(w->resolution_selection, custom);
    EXPECT_EQ(w->feature_flags[69], 1);
    EXPECT_EQ(w->capture_threads_started, threads + 1);
    ASSERT_TRUE(Streaming_Again());
    EXPECT_EQ(Frame_Size(), fitted_width_ + " x " + fitted_height_);

    // The button beside the choice opens it again for another size.
    Answer_Dialog("640", "480");
    Press(Main_Id::Button_Custom_Resolution);
    EXPECT_EQ(w->capture_threads_started, threads + 2);
    ASSERT_TRUE(Streaming_Again());
    EXPECT_EQ(Frame_Size(), "640 x 480");
    EXPECT_EQ(dialogs_->Message_Boxes(), 0);
}

// The "Settings" button beside the resolution stays usable while the capture
// window is open, and its restart frees the engine the window was given: the
// window must let it go, take the new one, and run its captures on it.
TEST_F(Custom_Resolution_Test, CaptureWindowTakesTheNewEngineAfterARestart) {
    Connect_Zwo();
    const int custom = static_cast<int>(w->resolution_choice->GetCount()) - 1;
    Answer_Dialog("1000", "750");
    Choose(w->resolution_choice, custom);
    ASSERT_TRUE(Streaming_Again());

    answerer_.reset();
    dialogs_.reset();
    Answer({});
    w->capture_settings.run_duration_opt = 0;  // a frame limit
    w->capture_settings.run_duration_frames = 3;
    Press(Main_Id::Button_Capture);
    UI__Capture_Dialog* capture = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* found = dynamic_cast<UI__Capture_Dialog*>(top)) capture = found;
    ASSERT_NE(capture, nullptr);
    const Korvinex::Video_Engine* first = w->engine;

    Answer_Dialog("640", "480");
    Press(Main_Id::Button_Custom_Resolution);
    ASSERT_TRUE(Streaming_Again());
    ASSERT_EQ(Frame_Size(), "640 x 480");
    answerer_.reset();
    dialogs_.reset();
    Answer({});
    EXPECT_NE(w->engine, first) << "the restart made a new engine";

    // A new save format is set on the engine's masters; then a run of three
    // frames, which only the engine's notices end.
    auto* format = dynamic_cast<wxChoice*>(capture->FindWindow(UI__Capture_Dialog::Id_Save_Format));
    ASSERT_NE(format, nullptr);
    format->SetSelection(3);  // SER
    wxCommandEvent chosen(wxEVT_CHOICE, UI__Capture_Dialog::Id_Save_Format);
    chosen.SetEventObject(format);
    chosen.SetInt(3);
    format->GetEventHandler()->ProcessEvent(chosen);
    wxCommandEvent start(wxEVT_BUTTON, UI__Capture_Dialog::Id_Capture);
    start.SetEventObject(capture->FindWindow(UI__Capture_Dialog::Id_Capture));
    capture->GetEventHandler()->ProcessEvent(start);
    ASSERT_TRUE(capture->Is_Run_Active());
    EXPECT_TRUE(Pump_Until([&] { return !capture->Is_Run_Active() && !w->capture_state.capturing.load(); },
                           std::chrono::seconds(20)))
        << "the run never heard of its frames";

    std::vector<std::string> files;
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(Data_Dir(), ignored), end; it != end;
         it.increment(ignored))
        if (it->path().extension() == ".ser") files.push_back(it->path());
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    std::vector<uint8_t> header(178);
    in.read(reinterpret_cast<char*>(header.data()), 178);
    ASSERT_TRUE(in);
    EXPECT_EQ(Korvinex::Get_LE32(header.data() + 26), 640u);
    EXPECT_EQ(Korvinex::Get_LE32(header.data() + 30), 480u);
    EXPECT_EQ(Korvinex::Get_LE32(header.data() + 38), 3u) << "frames in the file";
}

// A SER capture of the capture window on the stand-in ZWO camera, through
// the real engine and save handler.
class Capture_Restart_Test : public Restart_Test {
protected:
    // Opens the capture window and starts a run that only Stop ends.
    void Start_Run() {
        Connect_Zwo();
        Answer({});
        w->capture_settings.run_duration_opt = 3;  // by hand
        capture = Open_Capture_Window(3);  // SER
        ASSERT_NE(capture, nullptr);
        Click_Capture_Window(UI__Capture_Dialog::Id_Capture);
        ASSERT_TRUE(capture->Is_Run_Active());
        // Frames reach the file: its header counts them as they are written.
        ASSERT_TRUE(Pump_Until([&] {
            const std::vector<Ser_File> files = Ser_Files();
            return files.size() == 1 && files[0].frames >= 3;
        }, std::chrono::seconds(20)));
        first_engine = w->engine;
        threads = w->capture_threads_started;
    }

    void Click_Capture_Window(int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(capture->FindWindow(id));
        capture->GetEventHandler()->ProcessEvent(click);
    }

    std::vector<Ser_File> Ser_Files() const { return kvx_test::Ser_Files(Data_Dir()); }

    UI__Capture_Dialog* capture = nullptr;
    const Korvinex::Video_Engine* first_engine = nullptr;
    uint64_t threads = 0;
};

// A capture keeps its stream: every change that would restart the camera
// loop is refused with the program's words while it records, and the run
// goes on into its one file at its one size.
TEST_F(Capture_Restart_Test, ChangesThatRestartTheStreamWaitUntilTheCaptureEnds) {
    Start_Run();
    const Ser_File before = Ser_Files().at(0);
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"exposure mode", [&] { Choose(w->exposure_mode_choice, w->exposure_mode_selection == 0 ? 1 : 0); }},
        {"resolution", [&] { Choose(w->resolution_choice, w->resolution_selection == 0 ? 1 : 0); }},
        {"custom resolution", [&] { Press(Main_Id::Button_Custom_Resolution); }},
        {"binning", [&] { Choose(w->binning_choice, w->binning_selection == 0 ? 1 : 0); }},
        {"drawn region", [&] {
             w->capture_state.roi_size.width.store(320);
             w->capture_state.roi_size.height.store(240);
             Notify(Main_Id::Note_Roi_Request);
         }},
    };
    const int exposure_mode = w->exposure_mode_choice->GetSelection();
    const int resolution = w->resolution_choice->GetSelection();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const size_t shown = Shown().size();
        c.change();
        ASSERT_EQ(Shown().size(), shown + 1);
        EXPECT_EQ(Shown().back().caption, "Warning");
        EXPECT_EQ(Shown().back().text, "You are currently collecting data, please stop the capture before continuing.");
        EXPECT_EQ(w->engine, first_engine);
        EXPECT_EQ(w->capture_threads_started, threads);
        EXPECT_TRUE(capture->Is_Run_Active());
    }
    EXPECT_EQ(w->exposure_mode_choice->GetSelection(), exposure_mode);
    EXPECT_EQ(w->resolution_choice->GetSelection(), resolution);

    const uint32_t counted = Ser_Files().at(0).frames;
    ASSERT_TRUE(Pump_Until([&] { return Ser_Files().at(0).frames > counted; }, std::chrono::seconds(20)))
        << "the run goes on";
    Click_Capture_Window(UI__Capture_Dialog::Id_Stop);
    ASSERT_TRUE(Pump_Until([&] { return !capture->Is_Run_Active() && !w->capture_state.capturing.load(); },
                           std::chrono::seconds(20)));
    const std::vector<Ser_File> files = Ser_Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].width, before.width);
    EXPECT_EQ(files[0].height, before.height);
    Expect_Whole(files[0]);
}

// A change the camera made itself cannot be refused: the capture ends first,
// whole and with its log, the capture window says why, and only then does
// the stream restart, with no capture on the new engine.
TEST_F(Capture_Restart_Test, ACameraChangeEndsTheCaptureWholeBeforeTheRestart) {
    Start_Run();
    Notify(Main_Id::Note_INDI_Format_Changed);

    const Shown_Message* box = Box("Critical Error");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text.StartsWith("The camera changed its frame format or size while a capture was running"))
        << box->text;
    EXPECT_EQ(capture->GetTitle(), "Vuvadur") << "the title still counts a run that has ended";
    EXPECT_FALSE(capture->Is_Run_Active());
    EXPECT_FALSE(w->capture_state.capturing.load());
    EXPECT_NE(w->engine, first_engine);
    ASSERT_TRUE(Streaming_Again());
    const uint64_t delivered = kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0);
    ASSERT_TRUE(Pump_Until([&] { return kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0) >= delivered + 5; },
                           std::chrono::seconds(20)));
    Pump_Events();

    const std::vector<Ser_File> files = Ser_Files();
    ASSERT_EQ(files.size(), 1u) << "no second file on the new engine";
    EXPECT_GE(files[0].frames, 3u);
    Expect_Whole(files[0]);
    // The log beside the file counts what the file holds.
    std::vector<std::string> logs;
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(Data_Dir(), ignored), end; it != end;
         it.increment(ignored))
        if (it->path().string().find("__log.txt") != std::string::npos) logs.push_back(it->path());
    ASSERT_EQ(logs.size(), 1u);
    std::vector<std::string> lines;
    std::istringstream text(Read_Text(logs[0]));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    Expect_Log_Values(Log_Values(lines), {{"Frames Captured", std::to_string(files[0].frames)}});
}

}  // namespace
}  // namespace kvx_test
