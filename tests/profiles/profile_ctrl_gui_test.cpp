// The camera profile controller: a profile checked against the connected
// camera, written from the camera's state and applied back, value by value,
// with the rules that skip a value (automatic modes, controls the camera
// lacks, software controls off, 8-bit formats, mono cameras) and the values
// the camera or the main window refuse, which are noted and do not stop the
// walk. The camera is a scripted processor; the main window a recorder.

#include "profiles/profile_ctrl.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "capture/capture_state.h"
#include "capture/fake_processor.h"
#include "profiles/database_fixture.h"
#include "support/log_capture.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

// The main window as the controller sees it: each call recorded; the numbers
// in `refuse` throw as a refused change would. Like the window, it switches
// the automatic modes in the capture state, unless the camera refuses them.
class Recording_Window : public Profile_Control_Target {
public:
    explicit Recording_Window(Capture_State& state) : state(state) {}
    void Apply_Profile_Control(int number, int64_t value) override {
        calls.emplace_back(number, value);
        if (refuse.count(number)) throw std::runtime_error("the window refused it");
        if (refuse_mode.count(number)) return;
        if (number == 45) state.control_45_on = value != 0;
        if (number == 46) state.control_46_on = value != 0;
        if (number == 47) state.control_47_on = value != 0;
    }
    Capture_State& state;
    std::vector<std::pair<int, int64_t>> calls;
    std::set<int> refuse;
    std::set<int> refuse_mode;

    bool Called(int number) const {
        for (const auto& call : calls)
            if (call.first == number) return true;
        return false;
    }
};

class Profile_Controller : public Database_Test {
protected:
    void SetUp() override {
        Database_Test::SetUp();
        frame_ = new wxFrame(nullptr, wxID_ANY, "profiles");
        for (int i = 0; i < 19; ++i) {
            sliders_.push_back(new wxSlider(frame_, wxID_ANY, 0, 0, 1000));
            texts_.push_back(new wxTextCtrl(frame_, wxID_ANY));
        }
        camera_.Set_Format_Text("RAW8");
        ranges_[4] = {0, 300, 50};
        for (int n : {3, 4, 5, 6, 1, 2, 11, 12, 13, 14, 45, 46, 47, 37, 40}) flags_[n] = 1;
        state_.exposure = 20000;
        state_.control_values.gain = 150;
        state_.control_values.gamma = 40;
        state_.control_values.black_level = 7;
        state_.software_controls_active = true;
        state_.software_gamma = 22;
        state_.software_brightness = 300;
        state_.software_gain = 1.5f;
        state_.bayer_pattern = 1;
        state_.greyscale = true;
    }
    void TearDown() override {
        frame_->Destroy();
        Database_Test::TearDown();
    }

    std::unique_ptr<profile_ctrl> Controller(bool percent = false) {
        auto controller = std::make_unique<profile_ctrl>(nullptr);
        controller->Set_Context(&state_, &camera_, flags_, ranges_, Exposure_Limits{32, 60000000}, percent);
        return controller;
    }
    // A new profile has its rows before the camera's values are written into it.
    void Add_Sky() { profiles_db().Add_Profile("Sky"); }
    // Saves the state as profile "Sky", then puts other values in place.
    void Save_And_Disturb() {
        Add_Sky();
        Controller()->Update_Profile("Sky", true);
        state_.exposure = 1;
        state_.control_values.gain = 1;
        state_.control_values.gamma = 1;
        state_.software_gamma = 1;
        state_.software_gain = 1.0f;
        state_.greyscale = false;
    }
    void Apply_All(profile_ctrl& c) {
        const profile_ctrl::Sliders camera(sliders_.begin(), sliders_.begin() + 12);
        const profile_ctrl::Texts camera_texts(texts_.begin(), texts_.begin() + 12);
        const profile_ctrl::Sliders functions(sliders_.begin() + 12, sliders_.begin() + 15);
        const profile_ctrl::Texts function_texts(texts_.begin() + 12, texts_.begin() + 15);
        const profile_ctrl::Sliders software(sliders_.begin() + 15, sliders_.end());
        const profile_ctrl::Texts software_texts(texts_.begin() + 15, texts_.end());
        c.Apply_Auto_Controls(window_, "Sky");
        c.Apply_Camera_Controls(camera, camera_texts, "Sky");
        c.Apply_Functions(window_, functions, function_texts, "Sky");
        c.Apply_Software_Controls(window_, software, software_texts, "Sky");
        c.Apply_Preview_Performance(window_, "Sky");
        c.Apply_Exposure(window_, "Sky");
    }
    std::vector<int> Sent(int id) const {
        std::vector<int> values;
        for (const auto& call : camera_.controls_set)
            if (std::get<0>(call) == id) values.push_back(std::get<1>(call));
        return values;
    }

    Capture_State state_;
    Fake_Processor camera_;
    uint8_t flags_[90] = {};
    Control_Range ranges_[Control_Range_Count];
    Recording_Window window_{state_};
    wxFrame* frame_ = nullptr;
    std::vector<wxSlider*> sliders_;
    std::vector<wxTextCtrl*> texts_;
    Message_Box_Recorder boxes_;
};

TEST_F(Profile_Controller, SavedValuesComeBackOnTheCameraTheSlidersAndTheState) {
    Save_And_Disturb();
    auto c = Controller(true);
    ASSERT_TRUE(c->Validate_Profile("Sky"));
    Log_Stderr_Capture log;
    Apply_All(*c);
    const std::string text = log.Text();

    // Gain 150 of 0 to 300: the slider and the camera get the value, the
    // field its percentage.
    EXPECT_EQ(Sent(4), std::vector<int>{150});
    EXPECT_EQ(sliders_[0]->GetValue(), 150);
    EXPECT_EQ(texts_[0]->GetValue(), "50 %");
    EXPECT_EQ(state_.control_values.gain.load(), 150);
    EXPECT_EQ(state_.control_values.gamma.load(), 40);
    // White balance shows native numbers.
    EXPECT_EQ(texts_[7]->GetValue(), std::to_string(state_.control_values.wb_red.load()));
    // Software values, scaled for their fields.
    EXPECT_EQ(texts_[16]->GetValue(), "2.2");
    EXPECT_EQ(texts_[17]->GetValue(), "45");
    EXPECT_FLOAT_EQ(state_.software_gain.load(), 1.5f);
    EXPECT_EQ(state_.software_gamma.load(), 22);
    // Choice-backed values reach the main window; the exposure last of all.
    EXPECT_TRUE(window_.Called(37));
    EXPECT_TRUE(state_.greyscale.load());
    ASSERT_FALSE(window_.calls.empty());
    EXPECT_EQ(window_.calls.back(), (std::pair<int, int64_t>{3, 20000}));
    EXPECT_EQ(state_.exposure.load(), 20000);
    EXPECT_TRUE(c->Refused_Values().empty());

    // What this camera lacks or this mode rules out is skipped and said.
    for (const char* line : {"Not applying profile control: Black Level (not supported in configuration)",
                             "Not applying profile control: 16-bit Transform (not supported in configuration)",
                             "Not applying profile control: 16-bit Coefficient (not supported in configuration)",
                             "Not applying profile control: Debayer Pattern (not supported in configuration)"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_FALSE(window_.Called(999011));
    EXPECT_FALSE(window_.Called(999006));
}

TEST_F(Profile_Controller, AutomaticModesAndSwitchedOffSoftwareControlsSkipTheirValues) {
    state_.control_45_on = true;  // automatic gain
    state_.control_46_on = true;  // automatic exposure
    state_.software_controls_active = false;
    Save_And_Disturb();
    state_.control_45_on = false;
    state_.control_46_on = false;
    state_.software_controls_active = true;
    auto c = Controller();
    Log_Stderr_Capture log;
    Apply_All(*c);
    const std::string text = log.Text();

    // The modes are applied first, so the gain and exposure see them.
    EXPECT_TRUE(state_.control_45_on.load());
    EXPECT_NE(text.find("[PROFILES] Not applying Gain auto is enabled"), std::string::npos) << text;
    EXPECT_NE(text.find("[PROFILES] Not applying Exposure (auto is enabled)"), std::string::npos) << text;
    EXPECT_TRUE(Sent(4).empty());
    EXPECT_EQ(state_.exposure.load(), 1);
    // "Software Control: Active" stored off switches them off before the rest is looked at.
    EXPECT_FALSE(state_.software_controls_active.load());
    for (const char* label : {"Save", "Gain", "Gamma", "Brightness", "Contrast"})
        EXPECT_NE(text.find(std::string("Not applying profile control: Software Control: ") + label +
                            " (software controls inactive)"),
                  std::string::npos)
            << label;
    EXPECT_EQ(state_.software_gamma.load(), 1);
}

TEST_F(Profile_Controller, RefusedValuesAreNotedAndTheWalkGoesOn) {
    state_.control_47_on = true;
    Save_And_Disturb();
    state_.control_47_on = false;
    // The camera keeps automatic white balance off, refuses the gain, and
    // the window refuses the greyscale transform.
    window_.refuse_mode = {47};
    camera_.Script("Set_Control", {Fake_Step::Text("Unable to set control ID 4")});
    window_.refuse = {37};
    auto c = Controller();
    Log_Stderr_Capture log;
    Apply_All(*c);
    const std::string text = log.Text();
    EXPECT_EQ(c->Refused_Values(), (std::vector<std::string>{"Auto Control (White Balance): the camera refused the mode",
                                                             "Gain: Unable to set control ID 4",
                                                             "Greyscale Transform: the window refused it"}));
    EXPECT_NE(text.find("[PROFILES] Error setting control Gain\n\nUnable to set control ID 4"), std::string::npos);
    // The refused values keep their old state; the next ones are applied.
    EXPECT_EQ(state_.control_values.gain.load(), 1);
    EXPECT_FALSE(state_.greyscale.load());
    EXPECT_EQ(Sent(5), std::vector<int>{40});
    EXPECT_EQ(state_.exposure.load(), 20000);
}

TEST_F(Profile_Controller, ProfilesWithMissingOrOddValuesApplyWhatTheyHold) {
    // Added but never written, then given only a gain group and an exposure
    // beyond 32 bits.
    profiles_db().Add_Profile("Sky");
    Sqlite(Folder() + "/kvx_profiles.db",
           "UPDATE KVX_PROFILES_CAMERA SET GAIN_VALUE = 99, GAIN_ID = 4, GAIN_SUPT = 1, GAMMA_ID = 5, "
           "EXPOSURE_VALUE = 3000000000, EXPOSURE_ID = 3, EXPOSURE_SUPT = 1");
    auto c = Controller();
    Apply_All(*c);
    EXPECT_EQ(Sent(4), std::vector<int>{99});
    EXPECT_TRUE(Sent(5).empty());
    EXPECT_EQ(state_.exposure.load(), 3000000000LL);
    ASSERT_FALSE(window_.calls.empty());
    EXPECT_EQ(window_.calls.back(), (std::pair<int, int64_t>{3, 3000000000LL}));
}

TEST_F(Profile_Controller, AProfileForAnotherCameraFormatOrSizeIsRefused) {
    Add_Sky();
    Controller()->Update_Profile("Sky", true);
    struct Case {
        const char* stored_camera;
        const char* format;  // of the connected camera
        uint16_t width, height;
        const char* log_line;  // null: accepted
    };
    const Case cases[] = {
        {"ZWO ASI9000MM", "RAW8", 64, 48,
         "[PROFILES] Invalid Profile: Profile is configured for ZWO ASI9000MM camera but Fake Camera is connected"},
        {"", "RAW8", 64, 48, "[PROFILES] Invalid Profile: Profile is configured for  camera but Fake Camera is connected"},
        {"Fake Camera", "RAW16", 64, 48,
         "[PROFILES] Invalid Profile: Profile is configured for RAW8 pixel format but RAW16 is in use"},
        {"Fake Camera", "RAW8", 64, 40,
         "[PROFILES] Invalid Profile: Profile is configured for 64x48  but 64x40 is in use"},
        {"Fake Camera", "RAW8", 32, 48,
         "[PROFILES] Invalid Profile: Profile is configured for 64x48  but 32x48 is in use"},
        {"Fake Camera", "RAW8", 64, 48, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.stored_camera) + " " + k.format + " " + std::to_string(k.width) + "x" +
                     std::to_string(k.height));
        Sqlite(Folder() + "/kvx_profiles.db",
               std::string("UPDATE KVX_PROFILES_PRIMARY SET CAMERA_NAME = '") + k.stored_camera + "'");
        Fake_Processor connected(k.width, k.height);
        connected.Set_Format_Text(k.format);
        profile_ctrl c(nullptr);
        c.Set_Context(&state_, &connected, flags_, ranges_, Exposure_Limits{32, 1000}, false);
        Message_Box_Recorder boxes;
        Log_Stderr_Capture log;
        const bool valid = c.Validate_Profile("Sky");
        const std::string text = log.Text();
        EXPECT_EQ(valid, k.log_line == nullptr);
        if (k.log_line == nullptr) {
            EXPECT_TRUE(boxes.Shown().empty());
            continue;
        }
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, "Invalid Configuration");
        EXPECT_NE(text.find(k.log_line), std::string::npos) << text;
    }
}

TEST_F(Profile_Controller, ChoiceListsTheProfilesAndSelectsTheCurrentOne) {
    wxChoice* choice = new wxChoice(frame_, wxID_ANY);
    choice->Append("left over");
    profile_ctrl c(nullptr);
    EXPECT_EQ(c.Populate_Choice(choice), 0);
    EXPECT_EQ(choice->GetCount(), 0u);
    profiles_db db;
    db.Add_Profile("Moon");
    db.Add_Profile("p'2");
    db.Set_Current_Profile("gone");
    EXPECT_EQ(c.Populate_Choice(choice), 2);
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
    c.Set_Current_Profile("p'2");
    EXPECT_EQ(c.Populate_Choice(choice), 2);
    EXPECT_EQ(choice->GetStringSelection(), "p'2");
}

TEST(Profile_Function_Values, StoredValuesMapToChoiceEntries) {
    const int cases[][3] = {
        {999007, 2, 1}, {999007, 64, 9}, {999007, 1, 0},  {999007, 3, 0},   {999009, 1024, 0}, {999009, 1026, 2},
        {999009, 1027, 3}, {999010, 0, 1}, {999010, 2, 0}, {999010, 1, 2},   {999011, 2, 2},    {999011, -1, 3},
        {999011, 4, 3},  {40, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profile_ctrl::Map_Function_Value(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

}  // namespace
}  // namespace kvx_test
