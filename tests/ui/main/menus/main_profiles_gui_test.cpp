// The camera profile section: digital and INDI cameras are refused with the
// reason; with the stand-in ZWO camera a profile is named, saved and loaded
// back onto the camera, and a profile of another model is refused.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "ASICamera2.h"
#include "capture/cam_processor.h"
#include "core/dialog_test_support.h"
#include "core/message_box.h"
#include "kvx_sim_control.h"
#include "support/process.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

class Main_Profiles_Test : public Main_Window_Test {};

// No camera is connected here; the mode number alone decides whether a button is refused.
TEST_F(Main_Profiles_Test, ProfilesAreRefusedForDigitalAndIndiCameras) {
    Write_Settings("");
    Test_Window* w = Open();
    struct Case {
        int camera_mode;
        int button;
        const char* refusal;  // null: not refused
    };
    // The refusal depends on the mode and the button together: Manage stays available in INDI
    // mode, where New, Save and Load are refused, and Load is accepted in ZWO mode.
    const Case cases[] = {
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_New, "Profiles are not currently implemented for INDI cameras."},
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_Save, "Profiles are not currently implemented for INDI cameras."},
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_Load, "Profiles are not currently implemented for INDI cameras."},
        {Korvinex::Camera_Mode_Dslr, Main_Id::Button_Profile_Load, "Profiles are not currently implemented for DSLR cameras."},
        {Korvinex::Camera_Mode_Indi, Main_Id::Button_Profile_Manage, nullptr},
        {Korvinex::Camera_Mode_Zwo, Main_Id::Button_Profile_Load, nullptr},
    };
    for (const Case& c : cases) {
        // Packs both values into one number for the failure message: mode 2 with button 345 would
        // read 200345.
        SCOPED_TRACE(c.camera_mode * 100000 + c.button);
        Answer({});
        w->camera_mode = static_cast<int16_t>(c.camera_mode);
        wxCommandEvent click(wxEVT_BUTTON, c.button);
        w->ProcessWindowEvent(click);
        const Shown_Message* refused = Box("Not Supported");
        // For an accepted button the absence of the box is the whole check, and there is no text
        // to compare.
        if (c.refusal == nullptr) {
            EXPECT_EQ(refused, nullptr);
            continue;
        }
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->text, c.refusal);
    }
}

// The output lines of one statement run by the sqlite3 program.
std::vector<std::string> Sqlite(const std::string& file, const std::string& sql) {
    // Reads and changes the database from outside the program, so the tests see what is really
    // stored. Columns of a row come back joined by a bar, and a statement without output gives an
    // empty list.
    const Process_Result result = Run_Process({"sqlite3", "-batch", file, sql});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Asks the camera library itself, not the window, so a value counts once it has reached the
// camera. A failed call gives -1, which matches no value the tests wait for, so a wait simply goes
// on.
long Zwo_Value(int control) {
    long value = -1;
    bool automatic = false;
    if (ASIGetControlValue(0, control, &value, &automatic) != ASI_SUCCESS) return -1;
    return value;
}

// Makes members of the window class reachable from the tests by naming them in a public section.
class Profile_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    using UI__Korvinex_Capture::Parse_Typed_Exposure;
    using UI__Korvinex_Capture::Value_Slider;
};

class Main_Zwo_Profiles_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        // The base fixture goes first, so the simulated cameras are reset after it has finished
        // with the stream.
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // Returns a window that is streaming from one simulated camera. Each test calls this first,
    // since the profile buttons act on the connected camera.
    Profile_Window* Connect_Zwo() {
        kvx_sim::Reset();
        // Just one camera is offered, so index 0 in the dialog below and in Zwo_Value both mean
        // this one.
        kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi)[0]});
        auto* w = Open_Stream<Profile_Window>();
        Answer({});
        // Takes the place of the camera choice dialog and opens the camera straight into the
        // window's slot.
        w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        // Streaming starts on another thread, so the flag is waited for while events keep running.
        EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        return w;
    }

    // A control changed by the user, once the capture thread has sent it.
    void Change(Profile_Window* w, int code, int asi_control, int value) {
        // The change is only queued here. Waiting for the camera to report it keeps a later save
        // or load from overtaking it.
        w->capture_state.Post_Control_Change(code, value);
        EXPECT_TRUE(Pump_Until([&] { return Zwo_Value(asi_control) == value; })) << code;
    }

    void Click(Profile_Window* w, int button) {
        wxCommandEvent click(wxEVT_BUTTON, button);
        w->ProcessWindowEvent(click);
    }

    // "New" with the name typed into the dialog and "Add" pressed.
    void New_Profile(Profile_Window* w, const wxString& name) {
        Let_Dialogs_Open();
        dialog_test::Modal_Answerer answer(std::vector<std::pair<wxString, dialog_test::Modal_Answerer::Step>>{
            {"Create New Profile", [&](wxDialog* dialog) {
                 // The entry field is found by its type among the dialog's direct children; with
                 // several, the last would be used.
                 wxTextCtrl* entry = nullptr;
                 for (wxWindow* child : dialog->GetChildren())
                     if (auto* text = dynamic_cast<wxTextCtrl*>(child)) entry = text;
                 ASSERT_NE(entry, nullptr);
                 entry->SetValue(name);
                 dialog_test::Click(dialog, 101);
             }}});
        // The dialog runs inside this call, so the answerer has to be set up before it and stay
        // alive until it returns.
        Click(w, Main_Id::Button_Profile_New);
        EXPECT_EQ(answer.Steps_Run(), 1u);
        // Goes back to recorded boxes and drops those seen so far, so a test can look for boxes of
        // its next step.
        Answer({});
    }

    std::string Db_File() const { return Settings_Dir() + "/kvx_profiles.db"; }
};

TEST_F(Main_Zwo_Profiles_Test, SavedProfileLoadsBackOntoTheCamera) {
    Profile_Window* w = Connect_Zwo();
    // The camera's name is read through this pointer below, so a null must end the test here.
    ASSERT_NE(w->Camera_Processor, nullptr);
    // No profile yet: only "New" is offered.
    EXPECT_EQ(w->profile_choice->GetStringSelection(), "No Profiles Defined");
    EXPECT_FALSE(w->profile_buttons[1]->IsEnabled());

    // Distinct values for gain, brightness and exposure, so a mix-up of columns would show in the
    // stored row.
    Change(w, Pending_Change::Gain, ASI_GAIN, 321);
    Change(w, Pending_Change::Brightness, ASI_OFFSET, 17);
    // Typed in milliseconds and held by the camera in microseconds: 40 becomes 40000.
    w->Parse_Typed_Exposure(40);
    ASSERT_TRUE(Pump_Until([&] { return Zwo_Value(ASI_EXPOSURE) == 40000; }));

    // The quote in the name would end an SQL string early if it were pasted into a statement
    // unescaped.
    New_Profile(w, "p'2");
    // The name is stored and found as typed, and the camera's values written into it.
    EXPECT_EQ(Sqlite(Db_File(), "SELECT PROFILE_NAME, CAMERA_NAME, GAIN_VALUE, BRIGHTNESS_VALUE FROM "
                                "KVX_PROFILES_PRIMARY JOIN KVX_PROFILES_CAMERA USING (PROFILE_NAME)"),
              std::vector<std::string>{"p'2|" + w->Camera_Processor->Get_Camera_Name() + "|321|17"});
    EXPECT_EQ(Sqlite(Db_File(), "SELECT EXPOSURE_VALUE FROM KVX_PROFILES_CAMERA"), std::vector<std::string>{"40000"});
    EXPECT_EQ(Sqlite(Db_File(), "SELECT PROFILE_CURRENT FROM KVX_PROFILES_CURRENT"), std::vector<std::string>{"p'2"});
    EXPECT_EQ(w->profile_choice->GetStringSelection(), "p'2");
    EXPECT_TRUE(w->profile_buttons[1]->IsEnabled());

    // The user moves on; loading the profile puts everything back.
    Change(w, Pending_Change::Gain, ASI_GAIN, 50);
    Change(w, Pending_Change::Brightness, ASI_OFFSET, 3);
    // All three values now differ from the stored ones; otherwise the load could do nothing and
    // still pass.
    w->Parse_Typed_Exposure(15);
    ASSERT_TRUE(Pump_Until([&] { return Zwo_Value(ASI_EXPOSURE) == 15000; }));
    Start_Log();
    Click(w, Main_Id::Button_Profile_Load);
    // The exposure is the one waited for. Gain and brightness are read right after without a wait
    // of their own, so they must have been sent by then.
    EXPECT_TRUE(Pump_Until([&] { return Zwo_Value(ASI_EXPOSURE) == 40000; }));
    const std::string log = Stop_Log();
    EXPECT_EQ(Zwo_Value(ASI_GAIN), 321);
    EXPECT_EQ(Zwo_Value(ASI_OFFSET), 17);
    // A load has to bring the camera, the capture record and the slider to the same value, so each
    // is checked.
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 321);
    EXPECT_EQ(w->capture_state.exposure.load(), 40000);
    EXPECT_EQ(w->Value_Slider(Main_Id::Slider_Gain)->GetValue(), 321);
    EXPECT_TRUE(Contains(log, "Successfully applied profile values for profile: p'2")) << log;
    EXPECT_EQ(Box("Critical Error"), nullptr);
    EXPECT_EQ(Box("Warning"), nullptr);
}

// Exposures that are no whole number of milliseconds reach the camera as stored.
TEST_F(Main_Zwo_Profiles_Test, ExposuresBelowAndBetweenMillisecondsAreRestoredExactly) {
    Profile_Window* w = Connect_Zwo();
    New_Profile(w, "Planet");
    // In microseconds: 500 is half a millisecond, 1500 is one and a half, and 25000 is a whole 25.
    // Rounding to milliseconds would spoil the first two.
    for (int64_t stored : {int64_t(500), int64_t(1500), int64_t(25000)}) {
        SCOPED_TRACE(stored);
        // Moves the camera to 10000 before each pass, a value not in the list, so the wait below
        // cannot be met by what the pass before left behind.
        w->Parse_Typed_Exposure(10);
        ASSERT_TRUE(Pump_Until([&] { return Zwo_Value(ASI_EXPOSURE) == 10000; }));
        // Put straight into the database, past the window's own entry. There is a single profile,
        // so the statement needs no condition.
        Sqlite(Db_File(), "UPDATE KVX_PROFILES_CAMERA SET EXPOSURE_VALUE = " + std::to_string(stored));
        Answer({});
        Start_Log();
        Click(w, Main_Id::Button_Profile_Load);
        EXPECT_TRUE(Pump_Until([&] { return Zwo_Value(ASI_EXPOSURE) == stored; }));
        const std::string log = Stop_Log();
        // The record must hold the exact value too, not one rounded on its way through the
        // controls.
        EXPECT_EQ(w->capture_state.exposure.load(), stored) << log;
        EXPECT_EQ(Box("Invalid Entry"), nullptr);
    }
}

TEST_F(Main_Zwo_Profiles_Test, ProfileOfAnotherModelIsRefusedAndNothingApplied) {
    Profile_Window* w = Connect_Zwo();
    // Three gains are kept apart in this test: 222 when the profile is made, 60 on the camera at
    // the time of loading, and 250 in the profile. Whichever one turns up at the end tells what
    // happened.
    Change(w, Pending_Change::Gain, ASI_GAIN, 222);
    New_Profile(w, "Other");
    // The profile is made for the connected camera and then given another model's name, so the
    // name is what the refusal turns on.
    Sqlite(Db_File(), "UPDATE KVX_PROFILES_PRIMARY SET CAMERA_NAME = 'ZWO ASI9000MM'");
    Change(w, Pending_Change::Gain, ASI_GAIN, 60);
    Sqlite(Db_File(), "UPDATE KVX_PROFILES_CAMERA SET GAIN_VALUE = 250");

    Start_Log();
    Click(w, Main_Id::Button_Profile_Load);
    const std::string log = Stop_Log();
    EXPECT_NE(Box("Invalid Configuration"), nullptr);
    EXPECT_TRUE(Contains(log, "Profile is configured for ZWO ASI9000MM camera but " +
                                  w->Camera_Processor->Get_Camera_Name() + " is connected"))
        << log;
    EXPECT_TRUE(Contains(log, "Apply profile failed, profile not valid for the connected camera")) << log;
    // That nothing is sent cannot be waited for, so the capture thread gets some time in which a
    // wrongly queued change would show.
    Pump_For(std::chrono::milliseconds(200));
    EXPECT_EQ(Zwo_Value(ASI_GAIN), 60);
    EXPECT_EQ(w->capture_state.control_values.gain.load(), 60);
}

TEST_F(Main_Zwo_Profiles_Test, SaveAsksFirstAndAChoiceSetsTheCurrentProfile) {
    Profile_Window* w = Connect_Zwo();
    New_Profile(w, "One");
    New_Profile(w, "Two");
    Change(w, Pending_Change::Gain, ASI_GAIN, 123);
    // Setting the selection from code sends no event, so the choice event is sent by hand.
    w->profile_choice->SetStringSelection("One");
    wxCommandEvent chosen(wxEVT_CHOICE, Main_Id::Choice_Profile);
    w->ProcessWindowEvent(chosen);
    EXPECT_EQ(Sqlite(Db_File(), "SELECT PROFILE_CURRENT FROM KVX_PROFILES_CURRENT"), std::vector<std::string>{"One"});

    // Runs the query anew at each call, so it can be compared before and after each save.
    const auto stored_gain = [&] {
        return Sqlite(Db_File(), "SELECT GAIN_VALUE FROM KVX_PROFILES_CAMERA WHERE PROFILE_NAME = 'One'");
    };
    const std::vector<std::string> before = stored_gain();
    // If the stored gain were 123 already, the checks after the save could not tell a write from
    // no write.
    ASSERT_NE(before, std::vector<std::string>{"123"});

    // "Save" answered No writes nothing; answered Yes it writes.
    Answer({});
    // With no answers given the question counts as declined, so the stored gain must stay as it
    // was.
    Click(w, Main_Id::Button_Profile_Save);
    EXPECT_NE(Box("Update Profile"), nullptr);
    EXPECT_EQ(stored_gain(), before);

    Let_Dialogs_Open();
    {
        // The block ends the answerer's life before the boxes go back to being recorded.
        dialog_test::Modal_Answerer answer(std::vector<std::pair<wxString, dialog_test::Modal_Answerer::Step>>{
            {"Update Profile", [](wxDialog* box) { dialog_test::Click(box, YQ_MB_Id_Yes); }}});
        Click(w, Main_Id::Button_Profile_Save);
        EXPECT_EQ(answer.Steps_Run(), 1u);
    }
    Answer({});
    EXPECT_EQ(stored_gain(), std::vector<std::string>{"123"});
    // Both profiles were made at the same camera gain, so the other one must still hold the old
    // value: the save touches the current profile alone.
    EXPECT_EQ(Sqlite(Db_File(), "SELECT GAIN_VALUE FROM KVX_PROFILES_CAMERA WHERE PROFILE_NAME = 'Two'"), before);
}

}  // namespace
}  // namespace kvx_test
