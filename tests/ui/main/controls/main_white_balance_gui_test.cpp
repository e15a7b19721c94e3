// The white balance and one-touch buttons of the main window: the camera's
// automatic white balance, one-touch adjustments and the values they read
// back, the automatic USB bandwidth and speed, and the software white
// balance with its options. The stand-in library's colour ZWO camera shows
// what reaches a camera; a scripted camera shows refusals and one-touch
// controls, which the ZWO family does not offer.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include <wx/tooltip.h>

#include "ASICamera2.h"
#include "kvx_sim_control.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// A camera whose answers the test scripts; generic control numbers are its
// own ids.
class WB_Camera : public Watched_Processor {
public:
    explicit WB_Camera(std::atomic<bool>* destroyed) : Watched_Processor(destroyed) {}

    // Ids for which Has_Auto_Mode answers true. Left empty, it makes the camera report that no
    // control has an automatic mode.
    std::set<int> auto_modes;
    std::map<int, int> usb_values;  // what Get_Control_Value reads
    std::string usb_refusal;        // thrown by Get_Control_Value when set
    std::vector<std::pair<int, int>> usb_requests;  // (id, automatic)

    bool Has_Auto_Mode(int id) override { return auto_modes.count(id) != 0; }
    // The request is noted before the refusal is thrown, so a test can still see in usb_requests
    // what was asked for. An id without an entry in usb_values reads as 0, because the map's
    // operator[] creates it.
    void Get_Control_Value(int id, int& value, int automatic) override {
        usb_requests.emplace_back(id, automatic);
        if (!usb_refusal.empty()) throw std::runtime_error(usb_refusal);
        value = usb_values[id];
    }
    // Picks the values sent to one control out of the recorded Set_Control calls, oldest first.
    // The result is empty when the control was never set, so callers check that before using
    // front().
    std::vector<int> Sent(int id) const {
        std::vector<int> values;
        for (const auto& call : controls_set)
            if (std::get<0>(call) == id) values.push_back(std::get<1>(call));
        return values;
    }
};

// What the stand-in ZWO camera holds for one control.
struct Asi_Value {
    // Starts at -1, so that a value the library never filled in does not pass for a real reading
    // of 0 or more.
    long value = -1;
    bool automatic = false;
};
// Reads camera 0, the same index that Stream_Zwo opens. The check has to be an EXPECT, since
// gtest's ASSERT macros cannot be used in a function that returns a value; a failed read is
// therefore reported and the test goes on.
Asi_Value Asi(int control) {
    Asi_Value v;
    EXPECT_EQ(ASIGetControlValue(0, control, &v.value, &v.automatic), ASI_SUCCESS) << control;
    return v;
}

class White_Balance_Test : public Main_Stream_Test {
protected:
    // The library is reset only after the base class has finished, so that whatever its teardown
    // does still meets the library in the state the test left.
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // The colour ZWO camera, streaming, its first frame's defaults sent.
    Stream_Window* Stream_Zwo() {
        Stream_Window* w = Open_Stream();
        // The hook stands in for the camera dialog: it fills the slot with ZWO camera 0 and
        // returns the result of opening it. It has to be in place before Connect.
        w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        // Looked at once, without a wait, so the defaults must already have been sent by the time
        // camera_streaming turns true.
        EXPECT_TRUE(w->capture_state.defaults_set.load());
        return w;
    }

    // The scripted camera connected without a capture thread, so that
    // posted changes stay pending for the test to see.
    WB_Camera* Attach() {
        Open_Stream();
        auto camera = std::make_unique<WB_Camera>(&destroyed_);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Zwo);
        camera->Set_Capture_State(&window_->capture_state);
        // A borrowed pointer, taken before release() hands the camera over. It is valid only while
        // the window keeps this camera.
        WB_Camera* raw = camera.get();
        window_->Camera_Processor = camera.release();  // the window frees it
        window_->camera_mode = Korvinex::Camera_Mode_Zwo;
        // Set last, when the processor, its capture state and the camera mode are all in place, so
        // that the window never counts as connected without a camera behind it.
        window_->camera_connected.exchange(true);
        return raw;
    }

    // The scripted camera streaming through an engine that applies changes.
    WB_Camera* Stream_Scripted() {
        // The camera is made inside the dialog hook and the engine inside the make_engine hook, so
        // both hooks must be set before Connect runs them. The returned pointer stays null if the
        // dialog hook was never called, which the caller has to check.
        Stream_Window* w = Open_Stream();
        w->dialog = [this](auto* slot) {
            auto made = std::make_unique<WB_Camera>(&destroyed_);
            made->Set_Camera_Mode(Korvinex::Camera_Mode_Simulated);
            // Noted before the move into the slot, after which made is empty.
            scripted_ = made.get();
            *slot = std::move(made);
            return 0;
        };
        // Captures the window and not the processor, because Camera_Processor is to be read when
        // the engine is made, after the dialog hook has supplied the camera.
        w->make_engine = [this, w] {
            return new Applying_Engine(w, &w->capture_state, w->Camera_Processor,
                                       &w->reply_queue, &frames_, &engine_gone_);
        };
        Connect();
        EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        return scripted_;
    }

    // Hands the event straight to the window, so its handlers have run by the time Click returns.
    // Nothing here looks at whether the button is enabled.
    void Click(int id) {
        wxWindow* button = window_->FindWindow(id);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        window_->ProcessWindowEvent(click);
    }
    // SetValue changes the box without sending an event, so the event is sent by hand, with the
    // new state in its integer as a real click would have it. This also works on a disabled box,
    // which the software white balance test uses to tick options while the balance is off.
    void Tick(wxCheckBox* check, bool on) {
        check->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
        event.SetInt(on ? 1 : 0);
        event.SetEventObject(check);
        window_->ProcessWindowEvent(event);
    }

    // The four white balance rows (general, red, green, blue).
    bool Rows_Free() const {
        // Indices 2 to 5 are general, red, green and blue, in that order. IsThisEnabled reports
        // the control's own state, whatever its parents' state is. The one-touch button is tested
        // along with the rows because it is locked and freed with them.
        for (int i = 2; i <= 5; ++i)
            if (!window_->colour_sliders[i]->IsThisEnabled() ||
                !window_->colour_fields[i]->IsThisEnabled())
                return false;
        return window_->one_touch_wb_button->IsThisEnabled();
    }
    // Not simply the opposite of Rows_Free: one locked row among free ones fails both. The
    // expected slider position follows from the range, so a minimum of 10 gives 10, while a
    // minimum of -50 gives 0.
    bool Rows_Locked_At_Auto() const {
        for (int i = 2; i <= 5; ++i)
            if (window_->colour_sliders[i]->IsThisEnabled() ||
                // At 0, or the nearest a narrower range allows.
                window_->colour_sliders[i]->GetValue() !=
                    std::max(0, window_->colour_sliders[i]->GetMin()) ||
                window_->colour_fields[i]->IsThisEnabled() ||
                window_->colour_fields[i]->GetValue() != "AUTO")
                return false;
        return !window_->one_touch_wb_button->IsThisEnabled();
    }
    wxString Auto_WB_Label() const { return window_->auto_wb_button->GetLabel(); }
    // Reads the flag in the capture state, not the label, so that tests can check that the two
    // agree.
    bool Automatic() const { return window_->capture_state.control_47_on.load(); }
    // A control without a tooltip and one with an empty tooltip both give an empty string, so a
    // comparison with "" accepts either.
    static wxString Tip(wxWindow* control) {
        wxToolTip* tip = control->GetToolTip();
        return tip == nullptr ? wxString() : tip->GetTip();
    }

    // The cameras and the engine are given the addresses of these flags and counters. As members
    // of the fixture they last until TearDown has finished.
    std::atomic<bool> destroyed_{false};
    WB_Camera* scripted_ = nullptr;  // owned by the window
    std::atomic<int> frames_{0};
    std::atomic<bool> engine_gone_{false};
};

// ---------------------------------------------------------------------------
// The camera's automatic white balance

TEST_F(White_Balance_Test, AutomaticWhiteBalanceReachesTheZwoCameraBothWays) {
    Stream_Window* w = Stream_Zwo();
    ASSERT_EQ(w->feature_flags[47], 1);
    // The family starts in automatic white balance, and the first frame's
    // defaults told the camera so.
    ASSERT_TRUE(Automatic());
    EXPECT_TRUE(Asi(ASI_WB_R).automatic);
    EXPECT_EQ(Auto_WB_Label(), "Auto WB: ON");
    EXPECT_TRUE(Rows_Locked_At_Auto());

    // From automatic to manual. The mode, the label and the freed rows are checked straight after
    // the click, while the values read back need the event loop to run.
    Click(Main_Id::Button_Auto_WB);
    EXPECT_FALSE(Automatic());
    EXPECT_FALSE(Asi(ASI_WB_R).automatic);
    EXPECT_FALSE(Asi(ASI_WB_B).automatic);
    EXPECT_EQ(Auto_WB_Label(), "Auto WB: OFF");
    EXPECT_TRUE(Rows_Free());
    // The values the camera now uses come back into the red and blue rows.
    const long red = Asi(ASI_WB_R).value;
    const long blue = Asi(ASI_WB_B).value;
    // Locked rows stand at 0, so with a red value of 0 the wait below could succeed before
    // anything had been read back.
    ASSERT_GT(red, 0);
    // Only red is waited for. Blue is checked right after it, so the test also relies on both rows
    // being filled in the same step.
    ASSERT_TRUE(Pump_Until([&] { return w->colour_sliders[3]->GetValue() == red; }));
    EXPECT_EQ(w->colour_fields[3]->GetValue(), wxString::Format("%ld", red));
    EXPECT_EQ(w->colour_sliders[5]->GetValue(), blue);
    EXPECT_EQ(w->colour_fields[5]->GetValue(), wxString::Format("%ld", blue));

    Click(Main_Id::Button_Auto_WB);
    EXPECT_TRUE(Automatic());
    EXPECT_TRUE(Asi(ASI_WB_R).automatic);
    EXPECT_TRUE(Asi(ASI_WB_B).automatic);
    EXPECT_EQ(Auto_WB_Label(), "Auto WB: ON");
    EXPECT_TRUE(Rows_Locked_At_Auto());
    // The capture thread reads the values, but automatic rows keep "AUTO".
    Pump_For(std::chrono::milliseconds(300));
    EXPECT_TRUE(Rows_Locked_At_Auto());
    EXPECT_TRUE(Shown().empty());
}

struct Refusal_Case {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    bool start_automatic;
    // One step answers one call. An empty list leaves the camera accepting everything, as in
    // ManualAccepted.
    std::vector<Fake_Step> set_steps;  // Set_Control's answers, in turn
    const char* box;                   // the notice's text; "" none
    bool automatic_after;
    const char* logged;                // "" none
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal_Case.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const Refusal_Case& c, std::ostream* out) { *out << c.name; }

class Refusals : public White_Balance_Test, public ::testing::WithParamInterface<Refusal_Case> {};

TEST_P(Refusals, TheModeInForceStaysShownAndTheNextClickTriesAgain) {
    const Refusal_Case& c = GetParam();
    WB_Camera* camera = Attach();
    if (c.start_automatic) {
        // Brings the window into automatic mode without a click. The read-back that this may leave
        // pending is cleared, so that the check further down sees only what the click requested.
        window_->capture_state.control_47_on.exchange(true);
        window_->White_Balance(true);
        window_->capture_state.Clear_Pending_Change(Pending_Change::Read_Back_White_Balance);
    }
    // Cleared and scripted only after the set-up, so that the set-up's own calls are not counted
    // and do not use up an answer meant for the click.
    camera->controls_set.clear();
    camera->Script("Set_Control", c.set_steps);
    Start_Log();
    Click(Main_Id::Button_Auto_WB);
    const std::string log = Stop_Log();

    // Tests the first character, because comparing the pointers themselves would say nothing about
    // the text.
    if (*c.box != '\0') {
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].caption, "Notice");
        EXPECT_EQ(Shown()[0].text, c.box);
    } else {
        EXPECT_TRUE(Shown().empty());
    }
    if (*c.logged != '\0') {
        EXPECT_TRUE(Contains(log, c.logged)) << log;
    }
    EXPECT_EQ(Automatic(), c.automatic_after);
    EXPECT_EQ(Auto_WB_Label(), c.automatic_after ? "Auto WB: ON" : "Auto WB: OFF");
    EXPECT_TRUE(c.automatic_after ? Rows_Locked_At_Auto() : Rows_Free());
    // The values are read back only when the camera took the new mode.
    const bool changed = c.automatic_after != c.start_automatic;
    // OnePushRefused goes from automatic to manual, so a read-back is pending although its second
    // step failed. ManualRefused stays automatic, so none is.
    EXPECT_EQ(window_->capture_state.Is_Change_Pending(Pending_Change::Read_Back_White_Balance),
              changed);
    // A camera that kept automatic mode is not asked for a one-push balance.
    if (c.start_automatic && !changed) {
        EXPECT_TRUE(camera->Sent(51).empty());
    }

    // The next click asks for the other mode again.
    camera->controls_set.clear();
    // The scripted answers are used up by now, so this request is accepted.
    Click(Main_Id::Button_Auto_WB);
    EXPECT_EQ(Automatic(), !c.automatic_after);
    ASSERT_FALSE(camera->Sent(47).empty());
    // The request must be the opposite of the mode in force: after ManualRefused the mode is still
    // automatic and 0 goes out again, after ManualAccepted it is manual and 1 goes out.
    EXPECT_EQ(camera->Sent(47).front(), c.automatic_after ? 0 : 1);
}

// Going to manual sets control 47 and then control 51, and the steps answer in that order. In
// OnePushRefused the plain Answer therefore serves 47 and the text refuses 51, which leads to a
// log line and no notice. A notice ends with the camera's own text or, for a bare code such as 7,
// with "Camera error code 7".
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        Refusal_Case{"AutomaticRefused", false, {Fake_Step::Text("no automatic balance")},
                     "The camera rejected your automatic white balance request. Falling back to "
                     "the previous value.\n\nno automatic balance",
                     false, ""},
        Refusal_Case{"AutomaticRefusedWithACode", false, {Fake_Step::Code(7)},
                     "The camera rejected your automatic white balance request. Falling back to "
                     "the previous value.\n\nCamera error code 7",
                     false, ""},
        Refusal_Case{"ManualRefused", true, {Fake_Step::Text("stuck in automatic")},
                     "The camera rejected your manual white balance request. Falling back to the "
                     "previous value.\n\nstuck in automatic",
                     true, ""},
        // Only the one-push step fails: the camera is in manual mode all the same.
        Refusal_Case{"OnePushRefused", true,
                     {Fake_Step::Answer(), Fake_Step::Text("no one-push")}, "", false,
                     "[UI] Unable to run one touch white balance: no one-push"},
        Refusal_Case{"ManualAccepted", true, {}, "", false, ""}),
    [](const ::testing::TestParamInfo<Refusal_Case>& info) { return info.param.name; });

TEST_F(White_Balance_Test, ManualModeAsksForOnePushOnlyOfACameraThatOffersIt) {
    WB_Camera* camera = Attach();
    window_->capture_state.control_47_on.exchange(true);
    window_->White_Balance(true);
    // White_Balance(true) may send to the camera itself, so the record is emptied before the click
    // whose calls are counted.
    camera->controls_set.clear();
    Click(Main_Id::Button_Auto_WB);
    EXPECT_EQ(camera->controls_set.size(), 2u);
    EXPECT_EQ(camera->Sent(47), std::vector<int>{0});
    EXPECT_EQ(camera->Sent(51), std::vector<int>{1});

    // With control 51 missing the same click must send one value instead of two, and the mode must
    // still change to manual.
    camera->missing_controls = {51};
    window_->White_Balance(true);
    camera->controls_set.clear();
    Click(Main_Id::Button_Auto_WB);
    EXPECT_FALSE(Automatic());
    EXPECT_EQ(camera->Sent(47), std::vector<int>{0});
    EXPECT_EQ(camera->controls_set.size(), 1u);
}

// ---------------------------------------------------------------------------
// One-touch adjustments

TEST_F(White_Balance_Test, OneTouchAsksTheCameraAndRequestsTheReadBack) {
    WB_Camera* camera = Attach();
    // Each button belongs to one control and to one pending change that asks for the read-back.
    // Control 51 is the one that is also set on the way from automatic to manual.
    const struct {
        int button;
        int control;
        int read_back;
    } cases[] = {{Main_Id::Button_One_Touch_Gain, 49, 70},
                 {Main_Id::Button_One_Touch_Exposure, 50, 71},
                 {Main_Id::Button_One_Touch_WB, 51, 72}};
    for (const auto& c : cases) {
        camera->controls_set.clear();
        Click(c.button);
        EXPECT_EQ(camera->Sent(c.control), std::vector<int>{1}) << c.button;
        EXPECT_EQ(camera->controls_set.size(), 1u) << c.button;
        EXPECT_TRUE(window_->capture_state.Is_Change_Pending(c.read_back)) << c.button;
        // No capture thread runs after Attach, so the change has to be cleared by hand. One left
        // over would also spoil the Has_Pending_Change check at the end.
        window_->capture_state.Clear_Pending_Change(c.read_back);
    }
    EXPECT_TRUE(Shown().empty());

    // A refusal is reported, and nothing is read back.
    camera->Script("Set_Control", {Fake_Step::Text("busy exposing")});
    Click(Main_Id::Button_One_Touch_Gain);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Warning");
    EXPECT_EQ(Shown()[0].text, "One touch control failed.\n\nbusy exposing");
    EXPECT_FALSE(window_->capture_state.Has_Pending_Change());
}

TEST_F(White_Balance_Test, OneTouchValuesComeBackIntoTheRows) {
    WB_Camera* camera = Stream_Scripted();
    ASSERT_NE(camera, nullptr);
    Stream_Window* w = window_;
    // The camera's order is red, green, blue, general, while the rows run general, red, green,
    // blue. Entry 3 (24) thus belongs in row 2 and entry 0 (61) in row 3. The four values differ,
    // so a mix-up shows.
    camera->white_balance[0] = 61;  // red
    camera->white_balance[1] = 42;  // green
    camera->white_balance[2] = 83;  // blue
    camera->white_balance[3] = 24;  // general
    camera->read_value = 310;       // the gain the camera settled on
    // The ranges must contain the scripted values, up to 83 here and 310 for the gain, or the
    // sliders could not stand at them.
    for (int i = 2; i <= 5; ++i) w->colour_sliders[i]->SetRange(0, 100);
    w->gain_slider->SetRange(0, 500);

    Click(Main_Id::Button_One_Touch_WB);
    // Waits for red alone. The loop below then expects the other three rows to be there already.
    ASSERT_TRUE(Pump_Until([&] { return w->colour_sliders[3]->GetValue() == 61; }));
    const struct {
        int index;
        int value;
    } rows[] = {{2, 24}, {3, 61}, {4, 42}, {5, 83}};
    for (const auto& r : rows) {
        EXPECT_EQ(w->colour_sliders[r.index]->GetValue(), r.value) << r.index;
        EXPECT_EQ(w->colour_fields[r.index]->GetValue(), wxString::Format("%d", r.value))
            << r.index;
    }

    Click(Main_Id::Button_One_Touch_Gain);
    ASSERT_TRUE(Pump_Until([&] { return w->gain_slider->GetValue() == 310; }));
    EXPECT_EQ(w->gain_field->GetValue(), "310");
    // The value read back must reach the stored gain as well as the slider and the field.
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 310);
    w->Master_Reset();
}

// ---------------------------------------------------------------------------
// Automatic USB bandwidth and speed

TEST_F(White_Balance_Test, UsbButtonsSwitchTheZwoCameraAndTheSliders) {
    Stream_Window* w = Stream_Zwo();
    // The last two members point into the window's live state, so each read through them after a
    // click sees the new value. Both rows can thus go through the same steps.
    const struct {
        const char* name;
        int button_id;
        int asi_control;
        wxButton* button;
        yqSlider* slider;
        wxTextCtrl* field;
        std::atomic<int32_t>* stored;
        bool* automatic;
    } rows[] = {{"bandwidth", Main_Id::Button_Usb_Bandwidth_Auto, ASI_BANDWIDTHOVERLOAD,
                 w->usb_bandwidth_auto_button, w->usb_bandwidth_slider, w->usb_bandwidth_field,
                 &w->capture_state.control_values.bandwidth, &w->usb_bandwidth_auto},
                {"speed", Main_Id::Button_Usb_Speed_Auto, ASI_HIGH_SPEED_MODE,
                 w->usb_speed_auto_button, w->usb_speed_slider, w->usb_speed_field,
                 &w->capture_state.control_values.high_speed_mode, &w->usb_speed_auto}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Automatic from the first frame on: the camera decides.
        ASSERT_TRUE(*r.automatic);
        EXPECT_TRUE(Asi(r.asi_control).automatic);
        EXPECT_FALSE(r.slider->IsThisEnabled());
        EXPECT_FALSE(r.field->IsEditable());

        // Manual: the camera gets the stored value and the slider is free.
        const int stored = r.stored->load();
        // A value that was never set is not sent to the camera, so the comparison below would have
        // nothing to show.
        ASSERT_NE(stored, Control_Not_Set);
        Click(r.button_id);
        EXPECT_FALSE(*r.automatic);
        EXPECT_EQ(r.button->GetLabel(), "Off");
        EXPECT_EQ(Tip(r.slider), "");
        EXPECT_FALSE(Asi(r.asi_control).automatic);
        EXPECT_EQ(Asi(r.asi_control).value, stored);
        EXPECT_TRUE(r.slider->IsThisEnabled());
        EXPECT_EQ(r.slider->GetValue(), stored);
        EXPECT_TRUE(r.field->IsEditable());
        EXPECT_EQ(r.field->GetValue(), wxString::Format("%d", stored));

        // Automatic again: locked, showing the camera's own value.
        Click(r.button_id);
        EXPECT_TRUE(*r.automatic);
        EXPECT_EQ(r.button->GetLabel(), "Auto");
        EXPECT_EQ(Tip(r.slider), "Click the 'Auto' button to allow changes");
        // Read after the click, because in automatic mode the row must follow what the camera
        // holds now and not the stored value.
        const Asi_Value camera = Asi(r.asi_control);
        EXPECT_TRUE(camera.automatic);
        EXPECT_FALSE(r.slider->IsThisEnabled());
        EXPECT_EQ(r.slider->GetValue(), camera.value);
        EXPECT_FALSE(r.field->IsEditable());
        EXPECT_EQ(r.field->GetValue(), wxString::Format("%ld", camera.value));
    }
}

TEST_F(White_Balance_Test, UsbRefusalIsLoggedAndTheRowKept) {
    WB_Camera* camera = Attach();
    // Sets the row up as it looks in automatic mode, locked at 35, so that any change made by the
    // refused click would show.
    window_->usb_bandwidth_slider->SetRange(0, 100);
    window_->usb_bandwidth_slider->SetValue(35);
    window_->usb_bandwidth_slider->Enable(false);
    window_->capture_state.control_values.bandwidth.exchange(35);
    camera->usb_refusal = "bandwidth locked";
    Start_Log();
    Click(Main_Id::Button_Usb_Bandwidth_Auto);
    const std::string log = Stop_Log();
    EXPECT_TRUE(
        Contains(log, "[MAIN] Unable to set automatic value for the USB controlbandwidth locked"))
        << log;
    // One request, for control 1 with automatic off. It is on record although it was refused, and
    // the empty controls_set shows that nothing was sent after the refusal.
    EXPECT_EQ(camera->usb_requests, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(camera->controls_set.empty());
    EXPECT_FALSE(window_->usb_bandwidth_slider->IsThisEnabled());
    EXPECT_EQ(window_->usb_bandwidth_slider->GetValue(), 35);

    // A manual value never set is not sent; the camera's own is kept.
    camera->usb_refusal.clear();
    // The camera answers 1 for control 2, the USB speed. With no stored value to send, that 1 must
    // end up both in the stored value and in the field.
    camera->usb_values[2] = 1;
    window_->capture_state.control_values.high_speed_mode.exchange(Control_Not_Set);
    Click(Main_Id::Button_Usb_Speed_Auto);
    EXPECT_TRUE(camera->controls_set.empty());
    EXPECT_EQ(window_->capture_state.control_values.high_speed_mode.load(), 1);
    EXPECT_EQ(window_->usb_speed_field->GetValue(), "1");
}

// ---------------------------------------------------------------------------
// Software white balance

TEST_F(White_Balance_Test, SoftwareWhiteBalanceModesFollowTheButtonAndOptions) {
    Attach();
    Capture_State& s = window_->capture_state;
    wxCheckBox* save = window_->software_wb_save_check;
    wxCheckBox* brightness = window_->software_wb_brightness_check;
    EXPECT_EQ(window_->software_wb_button->GetLabel(), "Kvx Auto WB: OFF");
    EXPECT_FALSE(save->IsThisEnabled());
    EXPECT_FALSE(brightness->IsThisEnabled());

    // The log runs from here until the balance is on again, and the messages are looked up only at
    // the end, so their order is not checked.
    Start_Log();
    Click(Main_Id::Button_Software_WB);
    EXPECT_EQ(window_->software_wb_button->GetLabel(), "Kvx Auto WB: ON");
    EXPECT_TRUE(save->IsThisEnabled());
    EXPECT_TRUE(brightness->IsThisEnabled());
    EXPECT_EQ(s.software_wb.load(), 1);  // display only

    Tick(save, true);
    EXPECT_EQ(s.software_wb.load(), 2);  // saved data too
    Tick(save, false);
    EXPECT_EQ(s.software_wb.load(), 1);
    Tick(save, true);
    Tick(brightness, false);
    EXPECT_FALSE(s.wb_brightness_correction.load());
    Tick(brightness, true);
    EXPECT_TRUE(s.wb_brightness_correction.load());

    Click(Main_Id::Button_Software_WB);
    EXPECT_EQ(window_->software_wb_button->GetLabel(), "Kvx Auto WB: OFF");
    EXPECT_EQ(s.software_wb.load(), 0);
    EXPECT_FALSE(save->IsThisEnabled());
    EXPECT_FALSE(brightness->IsThisEnabled());
    // While off the options change nothing.
    Tick(brightness, false);
    // The box is now clear, yet the stored flag keeps the value it had when the balance was
    // switched off.
    EXPECT_TRUE(s.wb_brightness_correction.load());
    Tick(save, true);
    EXPECT_EQ(s.software_wb.load(), 0);

    // On again with the saved-data option still ticked.
    Click(Main_Id::Button_Software_WB);
    // Mode 2 at once and not 1: switching on takes the state of the save box into account.
    EXPECT_EQ(s.software_wb.load(), 2);
    const std::string log = Stop_Log();
    for (const char* line :
         {"[MAIN] Kvx White activated", "[MAIN] Kvx white balance will save corrected data",
          "[MAIN] Kvx white balance will NOT save corrected data",
          "[MAIN] Kvx white balance brightness correction activated",
          "[MAIN] Kvx white balance brightness NOT correction activated",
          "[MAIN] Kvx White balance disabled"})
        EXPECT_TRUE(Contains(log, line)) << line;
    EXPECT_TRUE(Shown().empty());

    // A master reset switches it off: the button and options say so.
    window_->Master_Reset();
    EXPECT_EQ(s.software_wb.load(), 0);
    EXPECT_EQ(window_->software_wb_button->GetLabel(), "Kvx Auto WB: OFF");
    // Unlike a plain switch-off, which leaves the tick for the next time, the reset also clears
    // the box.
    EXPECT_FALSE(save->GetValue());
    EXPECT_FALSE(save->IsThisEnabled());
    EXPECT_FALSE(brightness->IsThisEnabled());
}

TEST_F(White_Balance_Test, SavedDataNeedsFullDebayerOnABayerCamera) {
    Attach();
    Capture_State& s = window_->capture_state;
    wxCheckBox* save = window_->software_wb_save_check;
    s.raw_bayer.exchange(true);
    Click(Main_Id::Button_Software_WB);
    const struct {
        int debayer_mode;
        bool accepted;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    for (const auto& c : cases) {
        // A new recorder for each case, so that Shown() holds only this case's message and the
        // count of 1 is exact.
        recorder_ = std::make_unique<Message_Box_Recorder>();
        s.debayer_mode.exchange(c.debayer_mode);
        // Unticked first, so that each case starts from display-only mode with a clear box,
        // whatever the case before left.
        Tick(save, false);
        Tick(save, true);
        // A refused tick must be taken back on the box too, not just ignored: in modes 0 and 1 it
        // ends clear and software_wb stays at 1.
        EXPECT_EQ(save->GetValue(), c.accepted) << c.debayer_mode;
        EXPECT_EQ(s.software_wb.load(), c.accepted ? 2 : 1) << c.debayer_mode;
        if (c.accepted) {
            EXPECT_TRUE(Shown().empty());
        } else {
            ASSERT_EQ(Shown().size(), 1u) << c.debayer_mode;
            EXPECT_EQ(Shown()[0].caption, "Invalid Configuration");
            EXPECT_EQ(Shown()[0].text, "You must select 'Debayer FULL' to use this option.");
        }
    }
    // Ticked in full mode, then off, then the debayer mode changed: back on,
    // the option no longer fits and balances the display only.
    Click(Main_Id::Button_Software_WB);
    // Changed while the balance is off, so only the check made on switching on can notice that the
    // tick no longer fits.
    s.debayer_mode.exchange(1);
    Click(Main_Id::Button_Software_WB);
    EXPECT_EQ(s.software_wb.load(), 1);
    EXPECT_FALSE(save->GetValue());
}

TEST_F(White_Balance_Test, RedrawWhenNoNewFrameMayComeSoon) {
    Attach();
    // A redraw is expected if either condition holds: a long exposure or the DSLR mode. The first
    // case has neither.
    const struct {
        bool long_exposure;
        int16_t camera_mode;
        bool redraw;
    } cases[] = {{false, Korvinex::Camera_Mode_Zwo, false},
                 {true, Korvinex::Camera_Mode_Zwo, true},
                 {false, Korvinex::Camera_Mode_Dslr, true}};
    for (const auto& c : cases) {
        window_->long_exposure_mode = c.long_exposure;
        window_->camera_mode = c.camera_mode;
        // The button is clicked once per case, so the balance goes on, off and on again. In the
        // second case the brightness box is therefore ticked while the balance is off, and the
        // redraw is expected all the same.
        for (int id : {Main_Id::Button_Software_WB, Main_Id::Check_Software_WB_Brightness}) {
            // Cleared before each action, so that a request left by the one before cannot count
            // for this one.
            window_->capture_state.refresh_preview.exchange(false);
            if (id == Main_Id::Button_Software_WB)
                Click(id);
            else
                Tick(window_->software_wb_brightness_check, true);
            EXPECT_EQ(window_->capture_state.refresh_preview.load(), c.redraw)
                << c.long_exposure << " " << c.camera_mode << " " << id;
        }
    }
    // Goes back to the mode that Attach set, so that the teardown does not meet the DSLR mode of
    // the last case on a scripted ZWO camera.
    window_->camera_mode = Korvinex::Camera_Mode_Zwo;
    window_->long_exposure_mode = false;
}

}  // namespace
}  // namespace kvx_test
