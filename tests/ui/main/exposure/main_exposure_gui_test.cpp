// The exposure controls of the main window with a connected camera: the
// slider and the stand-in ZWO camera, long exposures with a scripted camera
// (the question above 150 seconds, long exposure mode, the cancel and the
// countdown), cameras that apply exposures only at the release or cannot set
// them by value, and typed exposures.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <wx/msgdlg.h>
#include <wx/tooltip.h>

#include "ASICamera2.h"
#include "capture/cam_processor.h"
#include "core/drawn_widgets.h"
#include "core/yq_widgets.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

constexpr int64_t Ms = 1000;  // camera units per millisecond of the cameras here

// A camera with an exposure range of its own whose long exposure mode and
// cancel can be scripted. Its cancel may set a short exposure of its own, as
// cameras do that cancel by switching to 1 ms: it first lets the capture
// thread take a change already handed over, so that a change posted before
// the cancel is overwritten for sure.
class Exposure_Camera : public Fake_Processor {
public:
    int64_t range_default = 100 * Ms;
    int64_t range_min = 32;
    int64_t range_max = 2000000 * Ms;  // 33 minutes 20 seconds
    int range_step = 1;
    std::deque<std::string> long_mode_errors;  // thrown by the next calls, in turn
    std::deque<bool> cancel_answers;           // answers of the next cancels; then true
    int64_t cancel_sets_exposure = 0;          // 0: the cancel leaves the exposure
    const Capture_State* state = nullptr;

    std::atomic<int> long_mode_calls{0};
    std::atomic<int> cancel_calls{0};
    std::atomic<int64_t> camera_exposure{0};

    bool Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                 int& step) override {
        default_value = range_default;
        minimum = range_min;
        maximum = range_max;
        step = range_step;
        return true;
    }
    void Set_Long_Exposure_Mode(int on) override {
        ++long_mode_calls;
        if (!long_mode_errors.empty()) {
            const std::string text = long_mode_errors.front();
            long_mode_errors.pop_front();
            throw std::runtime_error(text);
        }
        long_exposure = on != 0;
    }
    bool Cancel_Exposure(int) override {
        ++cancel_calls;
        if (cancel_sets_exposure != 0) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (state != nullptr && state->Is_Change_Pending(3) &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Set_Exposure(cancel_sets_exposure);
        }
        if (cancel_answers.empty()) return true;
        const bool answer = cancel_answers.front();
        cancel_answers.pop_front();
        return answer;
    }
    void Set_Exposure(int64_t value) override {
        camera_exposure.store(value);
        Fake_Processor::Set_Exposure(value);
    }
};

// Stands in for the user: Yes/No questions take the scripted answers in turn
// and a question nobody expected fails the test (answered No); every other
// box is answered OK.
class Question_Recorder : public Message_Box_Recorder {
public:
    explicit Question_Recorder(std::deque<int> answers) : questions_(std::move(answers)) {}

protected:
    int Enter(wxDialog* dialog) override {
        const int ok = Message_Box_Recorder::Enter(dialog);
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box == nullptr || (box->GetMessageDialogStyle() & wxYES_NO) == 0) return ok;
        if (questions_.empty()) {
            ADD_FAILURE() << "question not expected: " << box->GetMessage();
            return wxID_NO;
        }
        const int answer = questions_.front();
        questions_.pop_front();
        return answer;
    }

private:
    std::deque<int> questions_;
};

class Main_Exposure_Test : public Main_Stream_Test {
protected:
    // Connects the scripted camera; the engine applies the changes when asked.
    Stream_Window* Connect_Camera(std::deque<int> questions = {}, bool applying = false) {
        Stream_Window* w = Open_Stream();
        Answer(std::move(questions));
        w->dialog = [this](auto* slot) {
            auto camera = std::make_unique<Exposure_Camera>();
            camera->Set_Camera_Mode(Korvinex::Camera_Mode_Simulated);
            if (setup_) setup_(*camera);
            camera_ = camera.get();
            *slot = std::move(camera);
            return 0;
        };
        w->make_engine = [this, w, applying]() -> Korvinex::Video_Engine* {
            if (applying)
                return new Applying_Engine(w, &w->capture_state, w->Camera_Processor,
                                           &w->reply_queue, &frames_, &engine_gone_);
            return new Streaming_Engine(w, &w->capture_state, w->Camera_Processor,
                                        &w->reply_queue, &frames_, &engine_gone_);
        };
        Connect();
        EXPECT_NE(camera_, nullptr);
        if (camera_ != nullptr) camera_->state = &w->capture_state;
        EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        return w;
    }
    void Answer(std::deque<int> questions) {
        // Shown() starts afresh with each script.
        recorder_.reset();
        recorder_ = std::make_unique<Question_Recorder>(std::move(questions));
    }

    // The user's actions, through the window's event table.
    void Drag(int64_t value, wxEventType type = wxEVT_SCROLL_THUMBTRACK) {
        window_->exposure_slider->Set_Value64(value);
        wxScrollEvent event(type, Main_Id::Slider_Exposure, window_->exposure_slider->GetValue());
        event.SetEventObject(window_->exposure_slider);
        window_->ProcessWindowEvent(event);
    }
    void Release(int64_t value) { Drag(value, wxEVT_SCROLL_THUMBRELEASE); }
    void Choose(const wxString& item) {
        wxChoice* choice = window_->exposure_scale_choice;
        const int index = choice->FindString(item);
        ASSERT_NE(index, wxNOT_FOUND) << item;
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, Main_Id::Choice_Exposure_Scale);
        event.SetInt(index);
        event.SetString(item);
        event.SetEventObject(choice);
        window_->ProcessWindowEvent(event);
    }
    void Type(const wxString& text) {
        window_->exposure_field->ChangeValue(text);
        wxCommandEvent event(wxEVT_TEXT_ENTER, Main_Id::Field_Exposure);
        event.SetString(text);
        event.SetEventObject(window_->exposure_field);
        window_->ProcessWindowEvent(event);
    }

    wxString Scale() const { return window_->exposure_scale_choice->GetStringSelection(); }
    int64_t Slider() const { return window_->exposure_slider->Get_Value64(); }
    wxString Field_Text() const { return window_->exposure_field->GetValue(); }
    wxString Slider_Tip() const {
        wxToolTip* tip = window_->exposure_slider->GetToolTip();
        return tip == nullptr ? wxString() : tip->GetTip();
    }
    int64_t Exposure() const { return window_->capture_state.exposure.load(); }
    bool Exposure_Pending() const { return window_->capture_state.Is_Change_Pending(3); }
    // The exposure change as the capture thread takes it.
    void Take_Change() { window_->capture_state.Clear_Pending_Change(3); }

    std::function<void(Exposure_Camera&)> setup_;
    Exposure_Camera* camera_ = nullptr;
    std::atomic<int> frames_{0};
    std::atomic<bool> engine_gone_{false};
};

// ---- The stand-in ZWO camera: what the slider shows reaches the camera.

int64_t Zwo_Exposure() {
    long value = -1;
    bool automatic = false;
    if (ASIGetControlValue(0, ASI_EXPOSURE, &value, &automatic) != 0) return -1;
    return value;
}

TEST_F(Main_Exposure_Test, ZwoSliderDragReachesTheCamera) {
    Stream_Window* w = Open_Stream();
    Answer({});
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));

    // A microsecond camera of up to 2000 s: the scale starts at 1 to 1000 ms.
    wxChoice* scale = w->exposure_scale_choice;
    ASSERT_GT(scale->GetCount(), 4u);
    EXPECT_EQ(scale->GetString(0), "Microseconds");
    EXPECT_EQ(scale->GetString(scale->GetCount() - 1), "Text Entry Mode");
    EXPECT_EQ(Scale(), "Range: 1 to 1000 ms");
    EXPECT_TRUE(w->exposure_field->IsEditable());
    EXPECT_EQ(w->feature_flags[19], 1);
    EXPECT_EQ(w->feature_flags[20], 1);
    EXPECT_EQ(w->exposure_slider->Get_Max64(), 1000 * Ms);
    EXPECT_EQ(Exposure(), Slider());

    // Dragging applies every step as a short exposure; the camera follows.
    for (int64_t ms : {250, 40}) {
        Drag(ms * Ms);
        EXPECT_EQ(Exposure(), ms * Ms);
        EXPECT_EQ(Field_Text(), wxString::Format("%d ms", int(ms)));
        EXPECT_TRUE(Pump_Until([&] { return Zwo_Exposure() == ms * Ms; })) << ms;
    }
    // Releasing a short exposure adds nothing.
    Release(40 * Ms);
    EXPECT_FALSE(w->long_exposure_mode);
    EXPECT_EQ(Exposure(), 40 * Ms);

    // Microseconds: the slider counts camera units below one millisecond.
    Choose("Microseconds");
    EXPECT_EQ(w->exposure_slider->Get_Max64(), 1 * Ms);
    EXPECT_EQ(Exposure(), 1 * Ms);  // 40 ms lies above the range
    Drag(500);
    EXPECT_EQ(Exposure(), 500);
    EXPECT_EQ(Field_Text(), "500 us");
    EXPECT_TRUE(Pump_Until([&] { return Zwo_Exposure() == 500; }));
    // Back to milliseconds: 500 µs lies below the range and becomes 1 ms,
    // not 500 ms.
    Choose("Range: 1 to 100 ms");
    EXPECT_EQ(Exposure(), 1 * Ms);
    EXPECT_EQ(Field_Text(), "1 ms");
    EXPECT_TRUE(Pump_Until([&] { return Zwo_Exposure() == 1 * Ms; }));
    // And a value inside the new range keeps its length when the slider
    // changes the units of its positions.
    Choose("Microseconds");
    EXPECT_EQ(Slider(), 1 * Ms);
    EXPECT_EQ(Exposure(), 1 * Ms);
    EXPECT_EQ(Count_Shown("Warning"), 0);
}

// ---- Long exposures.

TEST_F(Main_Exposure_Test, LongRangeEntersLongExposureModeAndCountsDown) {
    Stream_Window* w = Connect_Camera();
    EXPECT_EQ(Scale(), "Range: 1 to 1000 ms");
    EXPECT_EQ(Field_Text(), "100 ms");
    EXPECT_EQ(Exposure(), 100 * Ms);
    // As for a camera with automatic exposure and gain.
    w->auto_exposure_button->Show();
    w->auto_gain_button->Show();

    // The value lies below the range: it starts at 2 minutes, applied at once.
    Choose("Range: 2 to 5 Minutes");
    EXPECT_EQ(w->exposure_slider->Get_Min64(), 120000 * Ms);
    EXPECT_EQ(w->exposure_slider->Get_Max64(), 300000 * Ms);
    EXPECT_EQ(Field_Text(), "2m 0s");
    EXPECT_EQ(camera_->long_mode_calls.load(), 1);
    EXPECT_TRUE(camera_->long_exposure);
    EXPECT_TRUE(w->long_exposure_mode);
    EXPECT_FALSE(w->auto_exposure_button->IsShown());
    EXPECT_FALSE(w->auto_gain_button->IsShown());
    EXPECT_EQ(camera_->cancel_calls.load(), 1);
    EXPECT_EQ(w->progress_bar->Get_Text(), "Exposure Starting, Please Wait...");
    EXPECT_EQ(w->progress_bar->Get_Range(), 120000);
    EXPECT_EQ(w->progress_bar->Get_Value(), 120000);
    EXPECT_EQ(w->exposure_remaining_ms, 120000);
    EXPECT_EQ(w->feature_flags[84], 0);
    EXPECT_TRUE(w->capture_state.stream_confirmed.load());
    EXPECT_EQ(Exposure(), 120000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    EXPECT_TRUE(w->exposure_timer->Is_Running());
    EXPECT_TRUE(w->progress_timer->Is_Running());
    EXPECT_EQ(w->exposure_range_index, w->exposure_scale_choice->GetSelection());
    EXPECT_TRUE(w->restart_with_gain_check->IsShown());
    w->exposure_timer->Stop();
    w->progress_timer->Stop();
    Take_Change();

    // Dragging inside a long range waits for the release; the release
    // applies without entering long exposure mode again.
    Drag(200000 * Ms);
    EXPECT_EQ(Field_Text(), "3m 20s");
    EXPECT_EQ(Slider_Tip(), "Exposure is not applied until the slider is released.");
    EXPECT_FALSE(Exposure_Pending());
    EXPECT_EQ(Count_Shown("Warning"), 0);
    Answer({wxID_YES});
    Release(200000 * Ms);
    EXPECT_EQ(Count_Shown("Warning"), 1);
    EXPECT_EQ(Exposure(), 200000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    EXPECT_EQ(camera_->long_mode_calls.load(), 1);
    EXPECT_EQ(camera_->cancel_calls.load(), 2);
    EXPECT_EQ(w->progress_bar->Get_Range(), 200000);
}

TEST_F(Main_Exposure_Test, ReleaseAbove150SecondsAsksAndNoRestoresRangeAndValue) {
    Stream_Window* w = Connect_Camera();
    Choose("Range: 2 to 5 Minutes");
    ASSERT_TRUE(w->long_exposure_mode);
    const int long_range = w->exposure_scale_choice->GetSelection();

    // 150 000 ms applies without a question.
    Release(150000 * Ms);
    EXPECT_EQ(Exposure(), 150000 * Ms);
    EXPECT_EQ(camera_->cancel_calls.load(), 2);
    EXPECT_EQ(Count_Shown("Warning"), 0);
    Take_Change();

    // 150 001 ms asks; No leaves everything as it was applied.
    Answer({wxID_NO});
    Drag(150001 * Ms);
    Release(150001 * Ms);
    ASSERT_EQ(Count_Shown("Warning"), 1);
    EXPECT_EQ(Shown().back().text, "Exposure is: 2m 30s\n\nDo you want to apply this exposure?");
    EXPECT_NE(Shown().back().style & wxICON_QUESTION, 0);
    EXPECT_EQ(w->exposure_scale_choice->GetSelection(), long_range);
    EXPECT_EQ(Slider(), 150000 * Ms);
    EXPECT_EQ(Exposure(), 150000 * Ms);
    EXPECT_EQ(Field_Text(), "2m 30s");
    EXPECT_FALSE(Exposure_Pending());
    EXPECT_EQ(camera_->cancel_calls.load(), 2);

    // A longer range moves the value to its start and asks; No puts the
    // previous range back with its bounds, and the value.
    Answer({wxID_NO});
    Choose("Range: 5 to 10 Minutes");
    EXPECT_EQ(Count_Shown("Warning"), 1);
    EXPECT_EQ(w->exposure_scale_choice->GetSelection(), long_range);
    EXPECT_EQ(w->exposure_slider->Get_Min64(), 120000 * Ms);
    EXPECT_EQ(w->exposure_slider->Get_Max64(), 300000 * Ms);
    EXPECT_TRUE(w->exposure_slider->IsEnabled());
    EXPECT_EQ(Slider(), 150000 * Ms);
    EXPECT_FALSE(Exposure_Pending());
    EXPECT_EQ(camera_->cancel_calls.load(), 2);

    // Yes applies it.
    Answer({wxID_YES});
    Choose("Range: 5 to 10 Minutes");
    EXPECT_EQ(Count_Shown("Warning"), 1);
    EXPECT_EQ(Exposure(), 300000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    EXPECT_EQ(camera_->cancel_calls.load(), 3);
    EXPECT_EQ(w->exposure_range_index, w->exposure_scale_choice->GetSelection());
}

TEST_F(Main_Exposure_Test, OneSecondIsShortWhileDraggingAndLongAtTheRelease) {
    Stream_Window* w = Connect_Camera();
    Take_Change();
    Drag(1000 * Ms);
    EXPECT_EQ(Field_Text(), "1000 ms");
    EXPECT_EQ(Exposure(), 1000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    EXPECT_FALSE(w->long_exposure_mode);
    Take_Change();
    Release(1000 * Ms);
    EXPECT_TRUE(w->long_exposure_mode);
    EXPECT_EQ(camera_->long_mode_calls.load(), 1);
    EXPECT_EQ(camera_->cancel_calls.load(), 1);
    EXPECT_EQ(Exposure(), 1000 * Ms);
    EXPECT_TRUE(Exposure_Pending());

    // A long range that holds the typed value keeps it and applies it.
    Type("20s");
    EXPECT_EQ(camera_->cancel_calls.load(), 2);
    Choose("Range: 1 to 30 sec");
    EXPECT_EQ(Slider(), 20000 * Ms);
    EXPECT_EQ(Exposure(), 20000 * Ms);
    EXPECT_EQ(camera_->cancel_calls.load(), 3);
    EXPECT_EQ(w->feature_flags[89], 0);
    EXPECT_TRUE(w->exposure_slider->IsEnabled());
}

// Cameras that cancel by setting a short exposure of their own (1 ms here)
// end with the user's exposure: it is handed over only after the cancel.
TEST_F(Main_Exposure_Test, CancelThatSetsAShortExposureLeavesTheUsersExposure) {
    setup_ = [](Exposure_Camera& camera) { camera.cancel_sets_exposure = 1 * Ms; };
    Stream_Window* w = Connect_Camera({}, true);
    auto camera_settles_at = [&](int64_t value) {
        if (!Pump_Until([&] { return camera_->camera_exposure.load() == value; })) return false;
        Pump_For(std::chrono::milliseconds(100));
        return camera_->camera_exposure.load() == value;
    };

    // Entering long exposure mode.
    Choose("Range: 1 to 30 sec");
    ASSERT_TRUE(w->long_exposure_mode);
    EXPECT_TRUE(camera_settles_at(1000 * Ms));
    // A new long exposure while one runs.
    Release(20000 * Ms);
    EXPECT_EQ(camera_->cancel_calls.load(), 2);
    EXPECT_TRUE(camera_settles_at(20000 * Ms));
    // Back to a short exposure: the cancel ends long exposure mode.
    Choose("Range: 1 to 500 ms");
    EXPECT_EQ(camera_->cancel_calls.load(), 3);
    EXPECT_FALSE(w->long_exposure_mode);
    EXPECT_TRUE(camera_settles_at(500 * Ms));
}

TEST_F(Main_Exposure_Test, CameraThatRefusesLongModeOrCancelStillGetsTheExposure) {
    setup_ = [](Exposure_Camera& camera) {
        camera.long_mode_errors = {"Long exposure mode is not available now"};
        camera.cancel_answers = {false, false, true};
    };
    Stream_Window* w = Connect_Camera();
    // As for a camera with automatic exposure and gain.
    w->auto_exposure_button->Show();
    w->auto_gain_button->Show();

    // Long exposure mode refused: the error is shown, the mode stays off, the
    // automatic buttons stay, and the exposure still goes to the camera.
    Choose("Range: 1 to 30 sec");
    EXPECT_EQ(Count_Shown("Error"), 1);
    EXPECT_EQ(Shown().back().text, "Long exposure mode is not available now");
    EXPECT_FALSE(w->long_exposure_mode);
    EXPECT_TRUE(w->auto_exposure_button->IsShown());
    EXPECT_TRUE(w->auto_gain_button->IsShown());
    EXPECT_EQ(camera_->cancel_calls.load(), 1);
    EXPECT_EQ(Exposure(), 1000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    // The running exposure could not be cancelled: its count starts once.
    EXPECT_EQ(w->feature_flags[84], 1);
    EXPECT_EQ(w->progress_bar->Get_Range(), 1000);
    EXPECT_EQ(w->exposure_remaining_ms, 1000);

    // The next release asks for the mode again; a second refused cancel
    // leaves the count of the running exposure alone.
    Release(20000 * Ms);
    EXPECT_EQ(camera_->long_mode_calls.load(), 2);
    EXPECT_TRUE(w->long_exposure_mode);
    EXPECT_EQ(w->feature_flags[84], 1);
    EXPECT_EQ(w->progress_bar->Get_Range(), 1000);
    EXPECT_EQ(w->exposure_remaining_ms, 1000);
    EXPECT_EQ(Exposure(), 20000 * Ms);

    // A cancel that works starts the new count.
    Release(25000 * Ms);
    EXPECT_EQ(camera_->long_mode_calls.load(), 2);
    EXPECT_EQ(w->feature_flags[84], 0);
    EXPECT_EQ(w->progress_bar->Get_Range(), 25000);
    EXPECT_EQ(w->exposure_remaining_ms, 25000);
    EXPECT_EQ(Exposure(), 25000 * Ms);
}

// ---- Cameras that take exposures only at the release, or not by value.

TEST_F(Main_Exposure_Test, ApplyOnReleaseTakesEveryExposureAtTheReleaseAsShort) {
    Stream_Window* w = Connect_Camera();
    Take_Change();
    w->capture_state.exposure_refused.store(true);

    Drag(500 * Ms);
    EXPECT_EQ(Field_Text(), "500 ms");
    EXPECT_EQ(Slider_Tip(), "Exposure is not applied until the slider is released.");
    EXPECT_EQ(Exposure(), 100 * Ms);
    EXPECT_FALSE(Exposure_Pending());
    Drag(1000 * Ms);
    EXPECT_EQ(Field_Text(), "1 s");
    Release(1000 * Ms);
    EXPECT_EQ(Exposure(), 1000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    Take_Change();

    // A long range too: no long exposure mode, no question, no countdown.
    Choose("Range: 5 to 10 Minutes");
    EXPECT_EQ(Exposure(), 300000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    EXPECT_FALSE(w->long_exposure_mode);
    EXPECT_EQ(camera_->long_mode_calls.load(), 0);
    EXPECT_EQ(camera_->cancel_calls.load(), 0);
    EXPECT_FALSE(w->exposure_timer->Is_Running());
    EXPECT_EQ(Count_Shown("Warning"), 0);
}

TEST_F(Main_Exposure_Test, CameraThatCannotSetByValueShowsNativeValuesOnly) {
    setup_ = [](Exposure_Camera& camera) {
        camera.can_set_exposure = false;
        camera.exposure_units = 10;
        camera.range_default = 200;
        camera.range_min = 1;
        camera.range_max = 5000;
    };
    Stream_Window* w = Connect_Camera();
    ASSERT_EQ(w->exposure_scale_choice->GetCount(), 1u);
    EXPECT_EQ(Scale(), "Native");
    EXPECT_FALSE(w->exposure_field->IsEditable());
    EXPECT_EQ(Field_Text(), "200");
    EXPECT_EQ(w->feature_flags[20], 0);
    Take_Change();

    // Raw values, applied while the slider moves, whatever their length.
    Drag(1230);
    EXPECT_EQ(Field_Text(), "1230");
    EXPECT_EQ(Exposure(), 1230);
    EXPECT_TRUE(Exposure_Pending());
    Take_Change();
    Release(1230);
    EXPECT_FALSE(Exposure_Pending());
    EXPECT_FALSE(w->long_exposure_mode);
    // Typing does nothing.
    Type("10s");
    EXPECT_EQ(Exposure(), 1230);
    EXPECT_TRUE(w->exposure_slider->IsEnabled());
    Choose("Native");
    EXPECT_EQ(Exposure(), 1230);
    EXPECT_FALSE(Exposure_Pending());
}

// ---- Typed exposures.

TEST_F(Main_Exposure_Test, TypedExposuresRuleTheSliderUntilARangeIsChosen) {
    const wxString locked = "Disable text entry mode to change this control";
    Stream_Window* w = Connect_Camera();
    Take_Change();

    // Two minutes: text entry mode, long exposure mode, no question.
    Type("2m");
    EXPECT_EQ(Scale(), "Text Entry Mode");
    EXPECT_EQ(w->feature_flags[89], 1);
    EXPECT_EQ(w->exposure_slider->Get_Max64(), 2000000 * Ms);
    EXPECT_EQ(Slider(), 120000 * Ms);
    EXPECT_EQ(Exposure(), 120000 * Ms);
    EXPECT_TRUE(Exposure_Pending());
    EXPECT_TRUE(w->long_exposure_mode);
    EXPECT_EQ(w->feature_flags[79], 1);
    EXPECT_FALSE(w->exposure_slider->IsEnabled());
    EXPECT_EQ(Slider_Tip(), locked);
    Take_Change();

    // Above 150 s: asked once; No puts the applied exposure back in the field.
    Answer({wxID_NO});
    Type("151s");
    EXPECT_EQ(Count_Shown("Warning"), 1);
    EXPECT_EQ(Field_Text(), "2m 0s");
    EXPECT_EQ(Slider(), 120000 * Ms);
    EXPECT_FALSE(Exposure_Pending());
    Type("150s");
    EXPECT_EQ(Count_Shown("Warning"), 1);
    EXPECT_EQ(Exposure(), 150000 * Ms);
    Take_Change();

    // Refused entries leave the exposure alone.
    const int cancels = camera_->cancel_calls.load();
    Type("500us");
    EXPECT_EQ(Count_Shown("Data Input Error"), 1);
    Type("15");
    Type("0s");
    EXPECT_EQ(Count_Shown("Invalid Entry"), 2);
    Type("40m");  // beyond the camera's 33 minutes
    EXPECT_EQ(Count_Shown("Invalid Entry"), 3);
    EXPECT_EQ(Field_Text(), "2m 30s");
    EXPECT_EQ(Exposure(), 150000 * Ms);
    EXPECT_FALSE(Exposure_Pending());
    EXPECT_EQ(camera_->cancel_calls.load(), cancels);
    EXPECT_FALSE(w->exposure_slider->IsEnabled());

    // A short exposure typed in long exposure mode cancels the running one.
    Type("250ms");
    EXPECT_EQ(Exposure(), 250 * Ms);
    EXPECT_EQ(Field_Text(), "250 ms");
    EXPECT_FALSE(w->long_exposure_mode);
    EXPECT_EQ(camera_->cancel_calls.load(), cancels + 1);

    // Choosing a range frees the slider again.
    Choose("Range: 1 to 1000 ms");
    EXPECT_EQ(w->feature_flags[89], 0);
    EXPECT_TRUE(w->exposure_slider->IsEnabled());
    EXPECT_EQ(Slider_Tip(), "");
    EXPECT_EQ(Slider(), 250 * Ms);
    EXPECT_EQ(w->exposure_slider->Get_Max64(), 1000 * Ms);
}

}  // namespace
}  // namespace kvx_test
