// The focuser panel against indiserver: moves from "Set Focus:", presets and
// "Park Focuser" with Debian's focuser simulator, the presets and limits of
// the settings database reaching the focuser, a preset or limit that is not
// stored, and with the test focuser the temperature, backlash and STOP.
#include <gtest/gtest.h>

#include "indi/indi_focuser.h"
#include "indi/indi_test_clients.h"
#include "profiles/kvx_database.h"
#include "ui/mount/focus_presets_dialog.h"
#include "ui/mount/focuser_limits_wizard.h"
#include "ui/main/observatory/observatory_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

const char* const Position = "Focuser Simulator.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION";
const char* const Maximum = "Focuser Simulator.FOCUS_MAX.FOCUS_MAX_VALUE";

class Focuser_Panel_Test : public Observatory_Test {
protected:
    void SetUp() override {
        Observatory_Test::SetUp();
        // Two presets and two limits, one of each active.
        Kvx_Database database(Kvx_Database::Focus_Database);
        database.Add_Focus_Profile("Ha", 42000);
        database.Add_Focus_Profile("OIII", 43000);
        database.Set_Active_Focus_Profile("OIII");
        database.Add_Focus_Limit("Cold", 80000);
        database.Add_Focus_Limit("Warm", 90000);
        database.Set_Active_Focus_Limit("Cold");
    }

    // Waits until the focuser stands at the position, on the device and in the panel.
    static ::testing::AssertionResult Stands_At(Observatory_Window* w, const Indi_Test_Server& server, int position) {
        const std::string text = std::to_string(position);
        if (!Device_Reaches(server, Position, text)) return ::testing::AssertionFailure() << "the device is elsewhere";
        if (!Pump_Until([&] { return w->Focuser_Position_Text->GetLabel() == text && !w->Focuser_Moving; }, 10s))
            return ::testing::AssertionFailure() << "the panel shows " << w->Focuser_Position_Text->GetLabel();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Focuser_Panel_Test, MovesFromTheFieldThePresetsAndPark) {
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Device(w, 3, server, "Focuser Simulator"));

    // The stored presets and limits, the active ones chosen; the active
    // limit is the focuser's maximum.
    ASSERT_TRUE(Device_Reaches(server, Maximum, "80000"));
    ASSERT_EQ(w->Focus_Preset_Choice->GetCount(), 2u);
    EXPECT_EQ(w->Focus_Preset_Choice->GetStringSelection(), "OIII");
    EXPECT_EQ(w->Focus_Preset_Value->GetValue(), "43000");
    EXPECT_EQ(w->Focus_Limit_Choice->GetStringSelection(), "Cold");
    for (wxWindow* control : std::initializer_list<wxWindow*>{w->Focus_Goto_Button, w->Focus_Delete_Button,
                                                              w->Focus_Update_Button, w->Focus_Limit_Delete_Button,
                                                              w->Focuser_Stop_Button, w->Focuser_Set_Spin})
        EXPECT_TRUE(control->IsEnabled()) << control->GetLabel();
    ASSERT_TRUE(Pump_Until([&] { return w->Focuser_Position_Text->GetLabel() == "50000"; }));
    EXPECT_FALSE(w->Focuser_Busy_Indicator->IsShown()) << "nothing moves yet";

    // Enter in "Set Focus:" moves there and says so.
    w->Focuser_Set_Spin->SetValue(51000);
    Enter(w->Focuser_Set_Spin);
    ASSERT_TRUE(Stands_At(w, server, 51000));
    EXPECT_TRUE(Logged(w, "Focuser requested position: 51000"));
    EXPECT_TRUE(Pump_Until([&] { return Logged(w, "Focuser is at position: 51000"); }));
    EXPECT_FALSE(w->Focuser_Busy_Indicator->IsShown());

    // The active preset.
    Click(w->Focus_Goto_Button);
    ASSERT_TRUE(Stands_At(w, server, 43000));
    EXPECT_TRUE(Logged(w, "Refocusing with profile: OIII, value: 43000"));
    EXPECT_EQ(w->Focuser_Set_Spin->GetValue(), 43000);

    // Another preset chosen becomes the active one in the database.
    Choose(w->Focus_Preset_Choice, "Ha");
    EXPECT_EQ(w->Focus_Preset_Value->GetValue(), "42000");
    std::string active;
    Kvx_Database(Kvx_Database::Focus_Database).Get_Active_Focus_Profile(active);
    EXPECT_EQ(active, "Ha");

    // A preset whose row went meanwhile: nothing is sent.
    Kvx_Database(Kvx_Database::Focus_Database).Delete_Focus_Profile("Ha");
    Click(w->Focus_Goto_Button);
    EXPECT_TRUE(Logged(w, "No focus preset data available"));
    EXPECT_FALSE(Logged(w, "Refocusing with profile: Ha"));
    Pump_For(500ms);
    EXPECT_EQ(Device_Value(server, Position), "43000");

    // Park goes home, to 0.
    Click(w->Focuser_Park_Button);
    EXPECT_EQ(w->Focuser_Set_Spin->GetValue(), 0);
    ASSERT_TRUE(Stands_At(w, server, 0));
    EXPECT_TRUE(Logged(w, "Focuser moving to the home position"));

    // Another limit: the focuser's maximum and the field's range follow.
    Choose(w->Focus_Limit_Choice, "Warm");
    ASSERT_TRUE(Device_Reaches(server, Maximum, "90000"));
    EXPECT_EQ(w->Focuser_Set_Spin->GetMax(), 90000);
    // A limit whose row went meanwhile sends nothing and keeps the range.
    Kvx_Database(Kvx_Database::Focus_Database).Delete_Focus_Limit("Cold");
    Choose(w->Focus_Limit_Choice, "Cold");
    EXPECT_EQ(w->Focuser_Set_Spin->GetMax(), 90000);
    Pump_For(500ms);
    EXPECT_EQ(Device_Value(server, Maximum), "90000");

    // The device disconnected: readouts back to "No Data", controls off.
    Click(w->Focuser_Panel.device_button);
    ASSERT_TRUE(Pump_Until([&] { return w->Focuser_Panel.device_button->GetLabel() == "Connect"; }, 10s));
    EXPECT_EQ(w->Focuser_Position_Text->GetLabel(), "No Data");
    EXPECT_EQ(w->Focuser_Max_Text->GetLabel(), "No Data");
    EXPECT_FALSE(w->Focuser_Set_Spin->IsEnabled());
    EXPECT_FALSE(w->Focus_Goto_Button->IsEnabled());
}

TEST_F(Focuser_Panel_Test, WithoutPresetsTheirButtonsAreOff) {
    {
        Kvx_Database database(Kvx_Database::Focus_Database);
        database.Delete_Focus_Profile("Ha");
        database.Delete_Focus_Profile("OIII");
    }
    Indi_Test_Server server({"indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Device(w, 3, server, "Focuser Simulator"));
    EXPECT_EQ(w->Focus_Preset_Choice->GetCount(), 0u);
    EXPECT_TRUE(w->Focus_Preset_Value->IsEmpty());
    EXPECT_TRUE(Logged(w, "No focus preset data available"));
    for (wxWindow* button : {w->Focus_Goto_Button, w->Focus_Delete_Button, w->Focus_Update_Button})
        EXPECT_FALSE(button->IsEnabled()) << button->GetLabel();
    EXPECT_TRUE(w->Focus_Add_Button->IsEnabled());
}

TEST_F(Focuser_Panel_Test, TheTestFocuserShowsTemperatureAndTakesBacklashAndStop) {
    // No limit of the database's for this focuser's smaller range.
    Kvx_Database(Kvx_Database::Focus_Database).Set_Active_Focus_Limit("NONE");
    Indi_Test_Server server({KVX_TEST_FOCUSER});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Device(w, 3, server, "Test Focuser"));
    // -3.7 degrees shows as whole degrees.
    ASSERT_TRUE(Pump_Until([&] { return w->Focuser_Temperature_Text->GetLabel() == wxString::FromUTF8("-3°C"); }));
    ASSERT_TRUE(Pump_Until([&] { return w->Focuser_Backlash_Field->GetValue() == "25"; }));
    EXPECT_FALSE(w->Focuser_Backlash_Check->GetValue());

    // Ticking the box switches the compensation on with the present steps.
    w->Focuser_Backlash_Check->SetValue(true);
    Use(w->Focuser_Backlash_Check, wxEVT_CHECKBOX);
    EXPECT_TRUE(w->Focuser_Backlash_Field->IsEnabled());
    EXPECT_TRUE(Device_Reaches(server, "Test Focuser.FOCUS_BACKLASH_TOGGLE.INDI_ENABLED", "On"));
    EXPECT_TRUE(Pump_Until([&] { return Logged(w, "Backlash toggle is: ON"); }));

    // Steps typed with trailing letters: the leading digits count.
    w->Focuser_Backlash_Field->ChangeValue("250x");
    Enter(w->Focuser_Backlash_Field);
    EXPECT_TRUE(Logged(w, "Changing backlash setting to: 250"));
    EXPECT_TRUE(Device_Reaches(server, "Test Focuser.FOCUS_BACKLASH_STEPS.FOCUS_BACKLASH_VALUE", "250"));
    EXPECT_TRUE(Pump_Until([&] { return Logged(w, "Backlash value is: 250"); }));

    // A slow move stopped half way.
    auto* client = static_cast<Korvinex_INDI::indi_focuser*>(w->Client(3));
    kvx_test::Send_Number(*client, "Test Focuser", "TEST_SPEED", "STEPS_PER_TICK", 5);
    w->Focuser_Set_Spin->SetValue(4000);
    Enter(w->Focuser_Set_Spin);
    ASSERT_TRUE(Pump_Until([&] { return w->Focuser_Moving; }, 10s));
    EXPECT_TRUE(w->Focuser_Busy_Indicator->IsShown()) << "a move asked for shows the indicator";
    EXPECT_TRUE(Logged(w, "Focuser is moving to position: 4000"));
    Click(w->Focuser_Stop_Button);
    EXPECT_TRUE(Logged(w, "Stopping focus movement"));
    ASSERT_TRUE(Pump_Until([&] { return !w->Focuser_Moving; }, 10s));
    EXPECT_TRUE(Pump_Until([&] { return Logged(w, "Focuser manually stopped."); }));
    EXPECT_FALSE(w->Focuser_Busy_Indicator->IsShown());
    EXPECT_NE(Device_Value(server, "Test Focuser.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION"), "4000");
}

TEST_F(Focuser_Panel_Test, AddsAPresetAndSetsUpLimitsThroughTheirDialogs) {
    Kvx_Database(Kvx_Database::Focus_Database).Set_Active_Focus_Limit("NONE");
    Indi_Test_Server server({KVX_TEST_FOCUSER});
    ASSERT_TRUE(server.Started()) << server.Error();
    Observatory_Window* w = Open_Observatory();
    ASSERT_TRUE(Connect_Device(w, 3, server, "Test Focuser"));
    ASSERT_TRUE(Pump_Until([&] { return w->Focuser_Position_Text->GetLabel() == "1000"; }));
    Let_Dialogs_Open();

    // "ADD" stores the focuser's position under the typed name and lists it.
    {
        dialog_test::Modal_Answerer answer(std::vector<std::pair<wxString, dialog_test::Modal_Answerer::Step>>{
            {"Focus Profiles", [](wxDialog* d) {
                 auto* presets = static_cast<UI_FocusProfiles*>(d);
                 EXPECT_EQ(presets->value_label->GetLabel(), "1000");
                 presets->name_entry->ChangeValue("Near");
                 dialog_test::Click(d, UI_FocusProfiles::Id_Add);
             }}});
        Click(w->Focus_Add_Button);
        EXPECT_EQ(answer.Steps_Run(), 1u);
    }
    EXPECT_EQ(w->Focus_Preset_Choice->GetStringSelection(), "Near");
    EXPECT_EQ(w->Focus_Preset_Value->GetValue(), "1000");

    // The wizard gets the focuser's reports while it runs, and its limit
    // becomes the panel's active one.
    auto* client = static_cast<Korvinex_INDI::indi_focuser*>(w->Client(3));
    {
        dialog_test::Modal_Answerer answer(std::vector<std::pair<wxString, dialog_test::Modal_Answerer::Step>>{
            {"Setup Focuser Limits", [&](wxDialog* d) {
                 auto* wizard = static_cast<UI_Focuser_Limits*>(d);
                 EXPECT_EQ(w->Focuser_Limits_Dialog, d);
                 dialog_test::Click(d, UI_Focuser_Limits::Id_Next);
                 dialog_test::Click(d, UI_Focuser_Limits::Id_Next);
                 wizard->max_spin->SetValue(3000);
                 wxSpinEvent move(wxEVT_SPINCTRL, UI_Focuser_Limits::Id_Max_Spin);
                 move.SetEventObject(wizard->max_spin);
                 wizard->max_spin->GetEventHandler()->ProcessEvent(move);
                 EXPECT_TRUE(Pump_Until([&] { return wizard->max_current->GetLabel() == "3000"; }, 20s))
                     << wizard->max_current->GetLabel();
                 EXPECT_TRUE(Pump_Until([&] { return !wizard->FindWindow(UI_Focuser_Limits::Id_Stop_Max)->IsEnabled(); },
                                        10s))
                     << "the stop report";
                 dialog_test::Click(d, UI_Focuser_Limits::Id_Set_Max);
                 dialog_test::Click(d, UI_Focuser_Limits::Id_Next);
                 wizard->name_entry->ChangeValue("Short tube");
                 dialog_test::Click(d, UI_Focuser_Limits::Id_Add);
                 dialog_test::Click(d, UI_Focuser_Limits::Id_Close);
             }}});
        Click(w->Focus_Limits_Button);
        EXPECT_EQ(answer.Steps_Run(), 1u);
    }
    EXPECT_EQ(w->Focuser_Limits_Dialog, nullptr);
    EXPECT_EQ(w->Focus_Limit_Choice->GetStringSelection(), "Short tube");
    EXPECT_TRUE(Device_Reaches(server, "Test Focuser.FOCUS_MAX.FOCUS_MAX_VALUE", "3000"));
    EXPECT_TRUE(Pump_Until([&] { return client->Get_Position() == 3000; }));
    Answer({});  // the server going away at the end is told in a box
}

}  // namespace
}  // namespace kvx_test
