// The mount panel against indiserver with Debian's telescope simulator: the
// mount's reports on the panel, GOTO to typed coordinates, "Update" and
// "Sync Mount", park and unpark read back from the device, and the meridian
// flip, refused while a capture runs and carried out otherwise.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <libindi/baseclient.h>
#include <sstream>

#include "astro/astro_clock.h"
#include "astro/maths.h"
#include "core/dialog_test_support.h"
#include "indi/indi_mnt.h"
#include "indi/library_devices.h"
#include "profiles/object_browser_dialog.h"
#include "support/message_box_recorder.h"
#include "ui/main/observatory/observatory_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

// A main window whose capture runs when the test says so.
class Mount_Window : public Observatory_Window {
public:
    using Observatory_Window::Observatory_Window;
    bool Is_Capture_Running() const override { return capturing; }
    bool capturing = false;
};

class Mount_Panel_Test : public Observatory_Test {
protected:
    void SetUp() override {
        Observatory_Test::SetUp();
        // A winter night at the default site (Greenwich): the Sun is down.
        Korvinex::Set_Astro_Clock(1705276800);  // 2024-01-15 00:00 UTC
    }
    void TearDown() override {
        Korvinex::Use_System_Clock();
        Observatory_Test::TearDown();
    }

    static void Type_Target(Mount_Window* w, const std::vector<wxString>& fields) {
        for (int i = 0; i < 6; ++i) w->Goto_Fields[i]->SetValue(fields[static_cast<size_t>(i)]);
    }
    static double Number(const Indi_Test_Server& server, const std::string& element) {
        const std::string text = Device_Value(server, element);
        return text.empty() ? NAN : std::stod(text);
    }
    // The mount's position as its client has it (degrees, J2000).
    static bool Points_At(Mount_Window* w, double ra, double dec, double tolerance) {
        double at_ra = 0.0;
        double at_dec = 0.0;
        try {
            w->INDI_Mount->Get_RA_DEC(at_ra, at_dec, 1);
        } catch (const std::exception&) {
            return false;
        }
        return std::fabs(at_ra - ra) < tolerance && std::fabs(at_dec - dec) < tolerance;
    }
};

TEST_F(Mount_Panel_Test, GotoUpdateSyncParkAndFlip) {
    Indi_Test_Server server({"indi_simulator_telescope"});
    ASSERT_TRUE(server.Started()) << server.Error();
    // The site question "No", the two notices, then the Sun question "No".
    Mount_Window* w = Open_Stream<Mount_Window>({wxID_NO, wxID_OK, wxID_OK, wxID_NO});
    ASSERT_TRUE(Connect_Device(w, 0, server, "Telescope Simulator"));

    // The mount's first reports fill the panel.
    ASSERT_TRUE(Pump_Until([&] {
        return w->Mount_Ra_Text->GetLabel() != "No Data" && w->Mount_Track_Mode_Choice->GetCount() > 0 &&
               w->Mount_Slew_Rate_Choice->GetCount() > 0 && w->Mount_Park_Option_Choice->GetCount() > 0 &&
               w->Mount_Park_Field->GetValue() == "Mount: Unparked";
    }, 10s));
    EXPECT_EQ(w->Mount_Slew_Rate_Choice->GetCount(), 4u);
    EXPECT_EQ(w->Mount_Slew_Rate_Choice->GetSelection(), 2) << "3x is on";
    EXPECT_TRUE(Pump_Until([&] { return w->Mount_Pier_Field->GetValue() == "Telescope: West of Meridian"; }))
        << "the simulator starts on the east side of its pier";
    EXPECT_EQ(w->Mount_Update_Every_Choice->GetStringSelection(), "5M");
    EXPECT_TRUE(w->Mount_Goto_Button->IsEnabled());

    // An empty field: told, nothing sent.
    Click(w->Mount_Goto_Button);
    EXPECT_NE(Box("Missing Data"), nullptr);
    EXPECT_FALSE(w->Mount_Slewing);

    // The mount client's guard refuses a target out of range, and says why.
    Type_Target(w, {"24", "00", "00", "70", "00", "00"});
    Click(w->Mount_Goto_Button);
    EXPECT_TRUE(Logged(w, "ERROR: Unable to slew to object: RA and DEC ( out of range )"));
    EXPECT_NE(Box("Slew Error"), nullptr);

    // With the Sun up (a summer noon) the user is asked; "No" sends nothing.
    Korvinex::Set_Astro_Clock(1718971200);  // 2024-06-21 12:00 UTC
    Type_Target(w, {"10", "00", "00", "70", "00", "00"});
    Click(w->Mount_Goto_Button);
    const Shown_Message* sun = Box("SUN WARNING");
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->text.Contains("Click 'YES' to slew the mount."));
    Pump_For(1s);
    EXPECT_FALSE(w->Mount_Slewing);
    EXPECT_FALSE(Logged(w, "Slewing the telescope to"));
    Korvinex::Set_Astro_Clock(1705276800);

    // Tracking, so that the mount stays on its target.
    Click(w->Mount_Track_On_Button);
    EXPECT_TRUE(Logged(w, "Attempting to activate tracking"));
    ASSERT_TRUE(Pump_Until([&] { return w->Mount_Tracking_Field->GetValue() == "Tracking ON"; }, 10s));
    EXPECT_EQ(w->Mount_Track_On_Button->GetLabel(), "Turn Tracking OFF");
    EXPECT_EQ(w->Mount_Track_On_Button->GetId(), Main_Id::Obs_Mount_Track_Off);
    EXPECT_EQ(Device_Value(server, "Telescope Simulator.TELESCOPE_TRACK_STATE.TRACK_ON"), "On");

    // GOTO: announced, held back while slewing, lands on the target.
    Type_Target(w, {"10", "00", "00", "70", "00", "00"});
    EXPECT_EQ(w->Target_Object.Name, "Object");
    EXPECT_TRUE(w->Mount_Object_Info->GetValue().StartsWith("Object: "));
    Click(w->Mount_Goto_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->Mount_Slewing; }, 10s));
    EXPECT_TRUE(Logged(w, "Slewing the telescope to: RA: 10hrs 00m 00s DEC: 70d 00m 00s"));
    EXPECT_FALSE(w->Mount_Goto_Button->IsEnabled());
    EXPECT_FALSE(w->Mount_Sync_Button->IsEnabled());
    EXPECT_TRUE(w->Mount_Motion_Buttons[4]->IsEnabled()) << "STOP stays";
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "Slew is complete."); }, 90s));
    EXPECT_TRUE(w->Mount_Goto_Button->IsEnabled());
    EXPECT_TRUE(Points_At(w, 150.0, 70.0, 0.05));
    // The device's own (current epoch) position is the target's, precessed.
    EXPECT_NEAR(Number(server, "Telescope Simulator.EQUATORIAL_EOD_COORD.RA"), 10.0, 0.1);
    EXPECT_NEAR(Number(server, "Telescope Simulator.EQUATORIAL_EOD_COORD.DEC"), 70.0, 0.5);

    // Update: the fields from the mount.
    for (wxTextCtrl* field : w->Goto_Fields) field->ChangeValue("");
    w->Target_Object.Name = "M 81";
    Click(w->Mount_Update_Button);
    EXPECT_TRUE(Logged(w, "Successfully got the mount's current RA and DEC coordinates."));
    EXPECT_EQ(w->Target_Object.Name, "Object");
    const Korvinex_INDI::maths maths;
    auto field = [&](int i) { return std::string(w->Goto_Fields[i]->GetValue().utf8_str()); };
    EXPECT_NEAR(maths.Parse_DMS(field(0), field(1), field(2), 0), 150.0, 0.05);
    EXPECT_NEAR(maths.Parse_DMS(field(3), field(4), field(5), 1), 70.0, 0.05);

    // Sync: confirmed by the mount, which stays where it is.
    Click(w->Mount_Sync_Button);
    EXPECT_TRUE(Logged(w, "Attempting to sync the mount"));
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "Sync operation completed successfully"); }, 10s));
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "SYNC mode is TRACK"); }, 10s));
    EXPECT_TRUE(w->Mount_Sync_Button->IsEnabled());
    EXPECT_EQ(Device_Value(server, "Telescope Simulator.ON_COORD_SET.TRACK"), "On");
    EXPECT_TRUE(Points_At(w, 150.0, 70.0, 0.05));

    // The flip waits for a capture to end, and says so.
    w->capturing = true;
    Click(w->Mount_Flip_Button);
    const Shown_Message* refused = Box("Mount");
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->text.Contains("will not flip while a capture is running"));
    EXPECT_FALSE(Logged(w, "Attempting to flip the mount"));
    Pump_For(500ms);
    EXPECT_FALSE(w->Mount_Slewing);

    // Without a capture the mount slews to where it points; the pier side
    // shown is the device's.
    w->capturing = false;
    const int boxes = Count_Shown("Mount");
    Click(w->Mount_Flip_Button);
    EXPECT_TRUE(Logged(w, "Attempting to flip the mount"));
    EXPECT_EQ(Count_Shown("Mount"), boxes) << "the flip was refused";
    ASSERT_TRUE(Pump_Until([&] { return !w->Mount_Slewing && Device_Value(server, "Telescope Simulator.EQUATORIAL_EOD_COORD.RA") != ""; }, 30s));
    ASSERT_TRUE(Pump_Until([&] {
        const bool east = Device_Value(server, "Telescope Simulator.TELESCOPE_PIER_SIDE.PIER_EAST") == "On";
        return w->Mount_Pier_Field->GetValue() ==
               (east ? "Telescope: West of Meridian" : "Telescope: East of Meridian");
    }, 15s));
    EXPECT_EQ(w->Mount_Flip_Flag, w->Mount_Pier_Field->GetValue() == "Telescope: East of Meridian");

    // Park: only the park request goes out, the park position stays.
    const std::string park_ha = Device_Value(server, "Telescope Simulator.TELESCOPE_PARK_POSITION.PARK_HA");
    const std::string park_dec = Device_Value(server, "Telescope Simulator.TELESCOPE_PARK_POSITION.PARK_DEC");
    Click(w->Mount_Park_Button);
    EXPECT_EQ(w->Mount_Park_Field->GetValue(), "Parking...");
    EXPECT_FALSE(w->Mount_Park_Button->IsEnabled());
    ASSERT_TRUE(Pump_Until([&] { return w->Mount_Park_Field->GetValue() == "Mount: Parked"; }, 120s));
    EXPECT_TRUE(Pump_Until([&] { return !w->Mount_Slewing; }, 10s));
    EXPECT_EQ(Device_Value(server, "Telescope Simulator.TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(Device_Value(server, "Telescope Simulator.TELESCOPE_PARK_POSITION.PARK_HA"), park_ha);
    EXPECT_EQ(Device_Value(server, "Telescope Simulator.TELESCOPE_PARK_POSITION.PARK_DEC"), park_dec);
    EXPECT_EQ(w->Mount_Park_Button->GetLabel(), "Unpark Mount");
    EXPECT_TRUE(w->Mount_Park_Button->IsEnabled());
    // A parked mount holds GOTO and the pad back, also after its slew home.
    for (wxWindow* held : {static_cast<wxWindow*>(w->Mount_Goto_Button), static_cast<wxWindow*>(w->Mount_Sync_Button),
                           static_cast<wxWindow*>(w->Mount_Motion_Buttons[0]),
                           static_cast<wxWindow*>(w->Mount_Track_Mode_Choice)})
        EXPECT_FALSE(held->IsEnabled()) << held->GetLabel();
    EXPECT_TRUE(w->Mount_Update_Button->IsEnabled());

    // Unpark.
    Click(w->Mount_Park_Button);
    EXPECT_EQ(w->Mount_Park_Field->GetValue(), "Unparking...");
    ASSERT_TRUE(Pump_Until([&] { return w->Mount_Park_Field->GetValue() == "Mount: Unparked"; }, 30s));
    EXPECT_EQ(Device_Value(server, "Telescope Simulator.TELESCOPE_PARK.UNPARK"), "On");
    EXPECT_TRUE(w->Mount_Goto_Button->IsEnabled());
    EXPECT_EQ(w->Mount_Park_Button->GetLabel(), "Park Mount");
}

// A second client of the server that counts the mount's reports of its park
// option and its park state, in the order the server sends them.
class Park_Watcher : public INDI::BaseClient {
public:
    explicit Park_Watcher(const Indi_Test_Server& server) {
        setServer(server.Host().c_str(), static_cast<unsigned int>(server.Port()));
        watchDevice("Telescope Simulator");
        connected = connectServer();
    }
    ~Park_Watcher() override {
        disconnectServer();
        // The library's device objects hold each other; they are let go of
        // as the program's clients do.
        Korvinex_INDI::Release_Devices(*this);
    }
    bool connected = false;
    std::atomic<int> option_reports{0};
    std::atomic<int> park_reports{0};

protected:
    void updateProperty(INDI::Property property) override {
        if (property.isNameMatch("TELESCOPE_PARK_OPTION")) ++option_reports;
        if (property.isNameMatch("TELESCOPE_PARK")) ++park_reports;
    }
};

std::string File_Text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "Park mode:" sends the chosen option to the mount as it is chosen, each a
// one-shot action of the simulator (take the current position as the park
// position, the default one, write the park data, purge it); "Park Mount"
// then sends the park request alone, whatever the choice shows.
TEST_F(Mount_Panel_Test, ParkOptionIsSentAsChosenAndParkSendsOnlyThePark) {
    Indi_Test_Server server({"indi_simulator_telescope"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Mount_Window* w = Open_Stream<Mount_Window>({wxID_NO, wxID_OK, wxID_OK});
    ASSERT_TRUE(Connect_Device(w, 0, server, "Telescope Simulator"));
    Park_Watcher watcher(server);
    ASSERT_TRUE(watcher.connected);
    ASSERT_TRUE(Pump_Until([&] {
        return w->Mount_Park_Option_Choice->GetCount() == 4 && w->Mount_Park_Field->GetValue() == "Mount: Unparked";
    }, 10s));
    // The simulator starts at the pole; its default park position is HA -6, DEC 0.
    const std::string park_dec = "Telescope Simulator.TELESCOPE_PARK_POSITION.PARK_DEC";
    ASSERT_EQ(Device_Value(server, park_dec), "0");
    const std::string park_data = server.Folder() + "/.indi/ParkData.xml";

    struct Step {
        const char* option;
        std::function<bool()> done;  // what the mount did
    };
    const Step steps[] = {
        {"Current", [&] { return Device_Value(server, park_dec) == "90"; }},
        {"Write Data", [&] { return File_Text(park_data).find("90.000000") != std::string::npos; }},
        {"Default", [&] { return Device_Value(server, park_dec) == "0"; }},
        {"Purge Data", [&] {
             const std::string text = File_Text(park_data);
             return !text.empty() && text.find("<device") == std::string::npos;
         }},
        {"Current", [&] { return Device_Value(server, park_dec) == "90"; }},
    };
    int sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.option);
        Choose(w->Mount_Park_Option_Choice, step.option);
        ++sent;
        EXPECT_TRUE(Pump_Until(step.done, 20s));
        EXPECT_TRUE(Pump_Until([&] { return watcher.option_reports.load() == sent; }, 10s))
            << "one answer of the mount a choice: " << watcher.option_reports.load();
        EXPECT_EQ(Device_Value(server, "Telescope Simulator.TELESCOPE_PARK_OPTION._STATE"), "Ok");
        EXPECT_TRUE(Logged(w, wxString("Setting the mount's parking option: ") + step.option));
    }
    EXPECT_FALSE(Logged(w, "ERROR: "));

    // Park with "Current" on show: the mount answers the park request and
    // no park option; the park position stays the one set above.
    const int parks = watcher.park_reports.load();
    Click(w->Mount_Park_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->Mount_Park_Field->GetValue() == "Mount: Parked"; }, 60s));
    ASSERT_TRUE(Pump_Until([&] { return watcher.park_reports.load() > parks; }, 10s));
    EXPECT_EQ(watcher.option_reports.load(), sent);
    EXPECT_EQ(Device_Value(server, "Telescope Simulator.TELESCOPE_PARK.PARK"), "On");
    EXPECT_EQ(Device_Value(server, park_dec), "90");
}

// The object list finds an object in the installed catalogue; its GOTO
// slews the mount there and the panel's fields take the object's position.
TEST_F(Mount_Panel_Test, ObjectListSlewsTheMountToTheChosenObject) {
    Indi_Test_Server server({"indi_simulator_telescope"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Mount_Window* w = Open_Stream<Mount_Window>({wxID_NO, wxID_OK, wxID_OK});
    ASSERT_TRUE(Connect_Device(w, 0, server, "Telescope Simulator"));
    ASSERT_TRUE(Pump_Until([&] { return w->Mount_Park_Field->GetValue() == "Mount: Unparked"; }, 10s));
    Click(w->Mount_Track_On_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->Mount_Tracking_Field->GetValue() == "Tracking ON"; }, 10s));

    // From here message boxes are answered and the browser is worked by hand.
    recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{}, true);
    dialog_test::Modal_Answerer answer({[](wxDialog* dialog) {
        auto* browser = static_cast<UI_Objects*>(dialog);
        browser->search_field->SetValue("M42");
        for (long row = 0; row < browser->result_list->GetItemCount(); ++row)
            if (browser->result_list->GetItemText(row, 1) == "M42")
                browser->result_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        ASSERT_TRUE(browser->goto_button->IsEnabled());
        dialog_test::Click(browser, UI_Objects::Id_Goto);
    }});
    Click(w->Mount_Objects_Button);
    EXPECT_EQ(answer.Steps_Run(), 1u);
    EXPECT_EQ(w->Target_Object.Name, "M42");
    const double ra = w->Target_Object.Ra;
    const double dec = w->Target_Object.Dec;
    EXPECT_NEAR(ra, 83.82, 0.05);
    EXPECT_NEAR(dec, -5.39, 0.05);
    EXPECT_EQ(w->Goto_Fields[0]->GetValue(), "5");
    ASSERT_TRUE(Pump_Until([&] { return Logged(w, "Slew is complete."); }, 90s));
    EXPECT_TRUE(Points_At(w, ra, dec, 0.05));
}

// With "set the mount's clock" on, a mount that connects gets the
// computer's clock with the window's offset, set from the window's thread.
TEST_F(Mount_Panel_Test, AConnectingMountGetsTheClockWhenAskedTo) {
    Indi_Test_Server server({"indi_simulator_telescope"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Mount_Window* w = Open_Stream<Mount_Window>({wxID_NO, wxID_OK, wxID_OK});
    w->Advanced_Config.utc_auto_set_mount = true;
    w->Advanced_Config.Utc_Offset = 5.0;
    w->Advanced_Config.Dst_Hours = 0.75;
    ASSERT_TRUE(Connect_Device(w, 0, server, "Telescope Simulator"));
    EXPECT_TRUE(Device_Reaches(server, "Telescope Simulator.TIME_UTC.OFFSET", "5.75"));
}

TEST_F(Mount_Panel_Test, ReportsOfOtherKindsAndMalformedClocksChangeNothing) {
    Mount_Window* w = Open_Stream<Mount_Window>();
    // A mount report with another kind's number.
    Kvx_INDI_Event* other = New_INDI_Event(INDI_Mount_Position, INDI_Kind_Focuser);
    other->Value_1 = 10.0;
    other->Value_2 = 20.0;
    w->GetEventHandler()->QueueEvent(other);
    // A mount clock without its T.
    Kvx_INDI_Event* clock = New_INDI_Event(INDI_Mount_Time, INDI_Kind_Mount);
    clock->SetString("2024-05-06 21:30:00");
    clock->Text_3 = "2";
    w->GetEventHandler()->QueueEvent(clock);
    Pump_For(300ms);
    EXPECT_EQ(w->Mount_Ra_Text->GetLabel(), "No Data");
    EXPECT_TRUE(Logged(w, "[INDI-MNT] EVENT ERROR: "));
    EXPECT_FALSE(Logged(w, "Mount time has been set to"));

    Kvx_INDI_Event* position = New_INDI_Event(INDI_Mount_Position, INDI_Kind_Mount);
    position->Value_1 = 83.633;
    position->Value_2 = -0.5;
    w->GetEventHandler()->QueueEvent(position);
    Pump_For(300ms);
    EXPECT_EQ(w->Mount_Ra_Text->GetLabel(), "5h 34m 31.92s");
    EXPECT_EQ(w->Mount_Dec_Text->GetLabel(), Korvinex_INDI::maths().Format_Coordinate_W(1, true, false, -0.5));
    EXPECT_TRUE(w->Mount_Dec_Text->GetLabel().StartsWith("-0")) << "the sign of a declination above -1";
}

}  // namespace
}  // namespace kvx_test
