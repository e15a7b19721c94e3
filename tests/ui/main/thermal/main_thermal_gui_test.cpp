// The Thermal section driven by the user: the cooler, fan and heater
// switches, the target temperature, the typed cooler power, the temperature
// sensor and the poll interval. The stand-in library's cooled ZWO camera
// shows what really reaches a camera, before and after a loop restart; a
// scripted camera shows the levels and failures the stand-in cannot give.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ASICamera2.h"
#include "kvx_sim_control.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// A cooled camera whose thermal answers the test chooses. Generic control
// numbers are its own ids.
class Thermal_Camera : public Watched_Processor {
public:
    using Watched_Processor::Watched_Processor;

    std::map<int, int> reads{{28, 2}};  // two temperature sensors

    bool Get_Control_Range(int id, int& default_value, int& minimum, int& maximum,
                           int&) override {
        default_value = 0;
        minimum = id == 25 ? -40 : 0;
        maximum = id == 25 ? 30 : 3;
        return true;
    }
    int Read_Control(int id) override {
        auto it = reads.find(id);
        return it == reads.end() ? 0 : it->second;
    }
    double Get_Sensor_Temperature() override { return 12.5; }

    // The sets so far, as (control, value).
    std::vector<std::pair<int, int>> Sets() const {
        std::vector<std::pair<int, int>> sets;
        for (const auto& call : controls_set) sets.emplace_back(std::get<0>(call), std::get<1>(call));
        return sets;
    }
};

class Thermal_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // The stand-in's cooled camera, connected, streaming, its first defaults sent.
    Stream_Window* Connect_Cooled() {
        const auto models = kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi);
        kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {models.at(1)});
        Stream_Window* w = Open_Stream();
        w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        EXPECT_TRUE(Pump_Until([&] { return w->capture_state.defaults_set.load(); }));
        return w;
    }

    // The scripted camera in the window, its thermal controls discovered; no engine.
    Thermal_Camera* Attach_Scripted() {
        Open_Stream();
        auto camera = std::make_unique<Thermal_Camera>(&destroyed_);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Zwo);
        camera->Set_Capture_State(&window_->capture_state);
        Thermal_Camera* raw = camera.get();
        window_->Camera_Processor = camera.release();
        window_->camera_mode = Korvinex::Camera_Mode_Zwo;
        window_->camera_connected.exchange(true);
        window_->Discover_Thermal();
        raw->controls_set.clear();
        return raw;
    }

    // What the camera holds now for a generic control.
    int On_Camera(int control) {
        Korvinex::Cam_Processor* camera = window_->Camera_Processor;
        return camera->Read_Control(camera->Map_Control_Id(control));
    }

    // The user picks an entry: the choice's own event through the event table.
    void Choose(int id, int index) {
        auto* choice = dynamic_cast<wxChoice*>(window_->FindWindow(id));
        ASSERT_NE(choice, nullptr);
        ASSERT_LT(index, int(choice->GetCount()));
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        window_->ProcessWindowEvent(event);
    }
    void Type_Power(const wxString& text) {
        window_->cooler_power_field->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, Main_Id::Field_Cooler_Power);
        enter.SetEventObject(window_->cooler_power_field);
        window_->ProcessWindowEvent(enter);
    }
    void Release_Target(int value) {
        window_->cooler_target_slider->SetValue(value);
        wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, Main_Id::Slider_Cooler_Target, value,
                            wxHORIZONTAL);
        event.SetEventObject(window_->cooler_target_slider);
        window_->ProcessWindowEvent(event);
    }

    std::atomic<bool> destroyed_{false};
};

// ---------------------------------------------------------------------------
// The cooled stand-in camera

TEST_F(Thermal_Test, SwitchesReachTheCooledCamera) {
    Stream_Window* w = Connect_Cooled();
    struct Case {
        int choice_id;
        int control;
        int selection;
        wxTextCtrl* field;
        int32_t* remembered;
    };
    const Case cases[] = {
        {Main_Id::Choice_Cooler_State, 24, 1, w->cooler_state_field, &w->cooler_state_selection},
        {Main_Id::Choice_Cooler_State, 24, 0, w->cooler_state_field, &w->cooler_state_selection},
        {Main_Id::Choice_Cooling_Fan, 32, 0, w->cooling_fan_field, &w->cooling_fan_selection},
        {Main_Id::Choice_Cooling_Fan, 32, 1, w->cooling_fan_field, &w->cooling_fan_selection},
        {Main_Id::Choice_Dew_Heater, 33, 1, w->dew_heater_field, &w->dew_heater_selection},
        {Main_Id::Choice_Dew_Heater, 33, 0, w->dew_heater_field, &w->dew_heater_selection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " := " + std::to_string(c.selection));
        // The remembered selection changes only through the switch.
        *c.remembered = 1 - c.selection;
        Choose(c.choice_id, c.selection);
        EXPECT_EQ(On_Camera(c.control), c.selection);
        EXPECT_EQ(c.field->GetValue(), "Wait...");
        EXPECT_EQ(*c.remembered, c.selection);
    }
    EXPECT_TRUE(Shown().empty());

    // The next poll shows what the camera made of it.
    Choose(Main_Id::Choice_Dew_Heater, 1);
    w->Poll_Cooler_Status();
    EXPECT_EQ(w->dew_heater_field->GetValue(), "Active");
    EXPECT_EQ(w->dew_heater_choice->GetSelection(), 1);
    EXPECT_EQ(w->cooler_state_field->GetValue(), "Cooler: OFF");
}

TEST_F(Thermal_Test, ActiveCoolerPullsTheSensorTowardTheTarget) {
    Stream_Window* w = Connect_Cooled();
    w->Poll_Cooler_Status();
    double ambient = 0.0;
    ASSERT_TRUE(w->temperature_field->GetValue().ToDouble(&ambient));
    EXPECT_EQ(w->cooler_power_field->GetValue(), "0 %");

    Release_Target(-10);
    EXPECT_EQ(On_Camera(25), -10);
    Choose(Main_Id::Choice_Cooler_State, 1);
    Pump_For(std::chrono::milliseconds(400));
    w->Poll_Cooler_Status();
    EXPECT_EQ(w->cooler_state_field->GetValue(), "Cooler: ON");
    EXPECT_EQ(w->cooler_state_choice->GetSelection(), 1);
    EXPECT_EQ(w->cooler_target_field->GetValue(), "-10");
    EXPECT_EQ(w->cooler_target_slider->GetValue(), -10);
    // Still far from the target: full power, and the sensor cooler than it was.
    EXPECT_EQ(w->cooler_power_field->GetValue(), "100 %");
    double cooled = 0.0;
    ASSERT_TRUE(w->temperature_field->GetValue().ToDouble(&cooled));
    EXPECT_LT(cooled, ambient);
    EXPECT_GT(cooled, -10.0);
    EXPECT_DOUBLE_EQ(w->capture_state.sensor_temperature.load(), cooled);
    EXPECT_TRUE(Shown().empty());
}

// The camera is opened afresh by a loop restart and comes back with its own
// defaults; the user's thermal settings go back to it with the first frame,
// and a switch the user never touched keeps the camera's own setting.
TEST_F(Thermal_Test, ThermalSettingsSurviveALoopRestart) {
    Stream_Window* w = Connect_Cooled();
    Choose(Main_Id::Choice_Cooler_State, 1);
    Choose(Main_Id::Choice_Dew_Heater, 1);
    Release_Target(-15);
    w->Poll_Cooler_Status();
    ASSERT_EQ(w->cooler_target_slider->GetValue(), -15);

    w->capture_state.defaults_set.exchange(false);
    Choose(Main_Id::Choice_Pixel_Format, 3);
    ASSERT_TRUE(w->restore_thermal);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load() && !w->restore_thermal; }));
    EXPECT_EQ(On_Camera(24), 1);
    EXPECT_EQ(On_Camera(33), 1);
    EXPECT_EQ(On_Camera(25), -15);
    // This camera starts with its fan on: the cooler keeps its fan.
    EXPECT_EQ(On_Camera(32), 1);
    // The poll that followed shows them.
    EXPECT_EQ(w->cooler_state_field->GetValue(), "Cooler: ON");
    EXPECT_EQ(w->cooling_fan_field->GetValue(), "Active");
    EXPECT_EQ(w->dew_heater_field->GetValue(), "Active");
    EXPECT_EQ(w->cooler_target_slider->GetValue(), -15);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Thermal_Test, CameraRefusalsAreReported) {
    Stream_Window* w = Connect_Cooled();
    // This camera regulates its cooler power itself.
    Type_Power("40");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Error");
    EXPECT_TRUE(Shown()[0].style & wxICON_ERROR);
    EXPECT_TRUE(Shown()[0].text.StartsWith(
        "Unable to set the cooler power, the exact error is detailed below:\n\n.Unable to set "
        "control ID"));
    EXPECT_EQ(w->cooler_power_field->GetValue(), "40");

    // A switch the library refuses keeps the last selection that reached it.
    Choose(Main_Id::Choice_Cooling_Fan, 0);
    w->Poll_Cooler_Status();
    kvx_sim::Set_Result(kvx_sim::Maker::Zwo_Asi, "ASISetControlValue", ASI_ERROR_GENERAL_ERROR);
    Choose(Main_Id::Choice_Cooling_Fan, 1);
    kvx_sim::Clear_Results();
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1].caption, "Warning");
    EXPECT_TRUE(Shown()[1].style & wxICON_WARNING);
    EXPECT_TRUE(Shown()[1].text.StartsWith("Unable to change the status of the cooler fan\n\n"));
    EXPECT_EQ(w->cooling_fan_selection, 0);
    EXPECT_EQ(On_Camera(32), 0);
    EXPECT_EQ(w->cooling_fan_field->GetValue(), "Inactive");
}

// ---------------------------------------------------------------------------
// The scripted camera

TEST_F(Thermal_Test, LevelsAreSentAndFailedSwitchesKeepTheRememberedLevel) {
    Thermal_Camera* camera = Attach_Scripted();
    struct Case {
        int choice_id;
        int control;
        int32_t* remembered;
        const char* warning;
    };
    const Case cases[] = {
        {Main_Id::Choice_Cooling_Fan, 32, &window_->cooling_fan_selection,
         "Unable to change the status of the cooler fan\n\n"},
        {Main_Id::Choice_Dew_Heater, 33, &window_->dew_heater_selection,
         "Unable to change the status of the dew heater\n\n"},
        {Main_Id::Choice_Cooler_State, 24, &window_->cooler_state_selection,
         "Unable to change the status of the cooler\n\n"},
    };
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const int level = c.control == 24 ? 1 : 3;
        camera->controls_set.clear();
        Choose(c.choice_id, level);
        EXPECT_EQ(camera->Sets(), (std::vector<std::pair<int, int>>{{c.control, level}}));
        EXPECT_EQ(*c.remembered, level);

        // A library that throws text, and one that throws a bare code.
        for (const Fake_Step& failure : {Fake_Step::Text("the camera is busy"), Fake_Step::Code(-7)}) {
            camera->Script("Set_Control", {failure});
            Choose(c.choice_id, 0);
            ASSERT_EQ(Shown().size(), ++boxes);
            const Shown_Message& box = Shown().back();
            EXPECT_EQ(box.caption, "Warning");
            const wxString detail = failure.kind == Fake_Step::Kind::Throw_Text
                                        ? "the camera is busy"
                                        : "Camera error code -7";
            EXPECT_EQ(box.text, wxString(c.warning) + detail);
            EXPECT_EQ(*c.remembered, level);
        }
    }
}

TEST_F(Thermal_Test, TypedCoolerPowerIsCheckedBeforeItIsSent) {
    Thermal_Camera* camera = Attach_Scripted();
    struct Case {
        const char* typed;
        int sent;  // -1: refused, nothing sent
        const char* shown;
    };
    const Case cases[] = {{"101", -1, "101"},  {"-5", -1, "-5"}, {"40", 40, "40 %"},
                          {"55 %", 55, "55 %"}, {"0", 0, "0 %"},  {"4294967336", -1, "4294967336"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        camera->controls_set.clear();
        const size_t boxes = Shown().size();
        Type_Power(c.typed);
        EXPECT_EQ(window_->cooler_power_field->GetValue(), c.shown);
        if (c.sent < 0) {
            EXPECT_TRUE(camera->Sets().empty());
            ASSERT_EQ(Shown().size(), boxes + 1);
            EXPECT_EQ(Shown().back().caption, "Warning");
            EXPECT_EQ(Shown().back().text,
                      "Invalid value.\n\n Please enter a value between 0 and 100");
        } else {
            EXPECT_EQ(camera->Sets(), (std::vector<std::pair<int, int>>{{26, c.sent}}));
            EXPECT_EQ(Shown().size(), boxes);
        }
    }

    camera->Script("Set_Control", {Fake_Step::Text("cooler fault")});
    Type_Power("30");
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back().caption, "Error");
    EXPECT_EQ(Shown().back().text,
              "Unable to set the cooler power, the exact error is detailed below:\n\n.cooler fault");
    EXPECT_EQ(window_->cooler_power_field->GetValue(), "30");
}

TEST_F(Thermal_Test, TemperatureSensorChoice) {
    Thermal_Camera* camera = Attach_Scripted();
    ASSERT_EQ(window_->temperature_sensor_choice->GetCount(), 2u);
    Choose(Main_Id::Choice_Temperature_Sensor, 1);
    EXPECT_EQ(camera->Sets(), (std::vector<std::pair<int, int>>{{30, 1}}));
    EXPECT_EQ(window_->temperature_field->GetValue(), "Wait...");
    EXPECT_TRUE(Shown().empty());

    window_->Poll_Cooler_Status();
    camera->Script("Set_Control", {Fake_Step::Text("no such sensor")});
    Choose(Main_Id::Choice_Temperature_Sensor, 0);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].caption, "Warning");
    EXPECT_EQ(Shown()[0].text, "Unable to change the temperature sensor:\n\nno such sensor");
    EXPECT_EQ(window_->temperature_field->GetValue(), "12.5");

    // A camera without a sensor choice is never asked.
    camera->controls_set.clear();
    camera->missing_controls = {30};
    Choose(Main_Id::Choice_Temperature_Sensor, 1);
    EXPECT_TRUE(camera->Sets().empty());
}

// ---------------------------------------------------------------------------
// The poll interval

TEST_F(Thermal_Test, UpdateIntervalSetsThePollPeriod) {
    Open_Stream();
    ASSERT_EQ(window_->cooler_timer, nullptr);
    const struct {
        int selection;
        int period_ms;
    } cases[] = {{3, 30000}, {0, 1000}, {1, 5000}, {2, 10000}, {wxNOT_FOUND, 30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        window_->cooler_update_choice->SetSelection(c.selection);
        Start_Log();
        wxCommandEvent event(wxEVT_CHOICE, Main_Id::Choice_Cooler_Update);
        event.SetEventObject(window_->cooler_update_choice);
        window_->ProcessWindowEvent(event);
        const std::string log = Stop_Log();
        ASSERT_NE(window_->cooler_timer, nullptr);
        EXPECT_TRUE(window_->cooler_timer->Is_Running());
        EXPECT_LE(window_->cooler_timer->Remaining_Ms(), c.period_ms);
        EXPECT_GT(window_->cooler_timer->Remaining_Ms(), c.period_ms - 500);
        EXPECT_TRUE(Contains(log, "[EVENTS] Cooler / Temperature update set at " +
                                      std::to_string(c.period_ms / 1000) + " seconds"))
            << log;
    }
}

}  // namespace
}  // namespace kvx_test
