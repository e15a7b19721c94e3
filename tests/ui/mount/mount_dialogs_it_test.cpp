// The site and clock dialogs against Debian's telescope simulator on a
// loopback indiserver: the site and the clock sent to the mount are read back
// with indi_getprop, and the mount's site is read into the fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "indi/indi_mnt.h"
#include "indi/indi_test_clients.h"
#include "indi/mount_test_sky.h"
#include "profiles/kvx_database.h"
#include "support/process.h"
#include "ui/mount/mount_time_dialog.h"
#include "ui/mount/settings_home.h"
#include "ui/mount/site_location_dialog.h"

namespace kvx_test {
namespace {

using Korvinex_INDI::indi_mnt;
using D = UI_GeographicalLocation;

// Drives the site and clock dialogs through scripted steps while a simulator process holds the
// mount's state, and checks the outcome by a route apart from the client under test. The fixture
// starts the server, connects a client that shares one pair of site and settings records with the
// dialogs, and waits for the mount's location and time before a test body runs. In both tests the
// first step sends to the mount, and the second polls the server until the values have arrived,
// checks the dialog against them and closes it.
const char* const Device = "Telescope Simulator";

// An element's value as indi_getprop gives it; empty when it cannot.
std::string Device_Value(const Indi_Test_Server& server, const std::string& element) {
    // With -1 indi_getprop prints the bare value instead of "device.property.element=value", so
    // only the line end has to be taken off.
    const auto read = Run_Process({"indi_getprop", "-1", "-p", std::to_string(server.Port()), element}, {}, 10000);
    // Empty stands for a failed read, so a caller that polls for a text simply finds no match and
    // asks again.
    if (read.exit_code != 0) return std::string();
    std::string value = read.output;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

// A text that std::stod cannot read, the empty one included, gives NAN. Comparisons with NAN are
// false, so a polling condition built on this stays unmet and goes on asking; the failure added
// here stays on the test even when a later reading is good.
double Device_Number(const Indi_Test_Server& server, const std::string& element) {
    const std::string text = Device_Value(server, element);
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        ADD_FAILURE() << element << " reads \"" << text << "\"";
        return NAN;
    }
}

class Mount_Dialogs_Test : public Mount_Dialog_Home {
protected:
    void SetUp() override {
        // The base points HOME at the temporary folder, so it has to run before anything opens the
        // settings database.
        Mount_Dialog_Home::SetUp();
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{"indi_simulator_telescope"});
        // A fatal failure in SetUp makes the test framework skip the test body, so the bodies can
        // use server and mount without checking them.
        ASSERT_TRUE(server->Started()) << server->Error();
        // The client gets pointers to the records in sky, and the clock test gives its dialog the
        // same settings record, so what that dialog writes there is what the client reads.
        mount = std::make_unique<Following<indi_mnt>>(*server, Device, &sky.site, &sky.settings);
        ASSERT_TRUE(mount->ready);
        // The lambda returns nothing, so an exception is its one way to tell that the location
        // cannot be had yet.
        ASSERT_TRUE(Wait_Until_Works([&] {
            double latitude, longitude, elevation;
            mount->client->Get_Location(latitude, longitude, elevation);
        }));
        ASSERT_TRUE(Wait_Until([&] { return mount->client->Has_Time(); }));
    }
    // "GEOGRAPHIC_COORD.LAT" becomes "Telescope Simulator.GEOGRAPHIC_COORD.LAT", the full name
    // indi_getprop asks for.
    std::string Element(const std::string& property_element) { return std::string(Device) + "." + property_element; }

    // Members are destroyed in reverse order: the client goes first, then the server it talks to,
    // then the records it points at. Keep this order when adding members.
    Fixed_Sky sky{Fixed_Sky::Night};
    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following<indi_mnt>> mount;
};

TEST_F(Mount_Dialogs_Test, TheSiteGoesToTheMountInMetresAndComesBack) {
    // The stored latitude of 1 is far from the 51 sent below, so the query at the end can tell
    // whether sending also wrote to the profile.
    Kvx_Database(Kvx_Database::Location_Data).Save_Location("Home", 1, 2, 3, 0);
    sky.site.profile_name = "Home";
    Run_Dialog<D>(new D(&sky.site, mount->client.get()), {[&](D* d) {
                      EXPECT_TRUE(d->FindWindow(D::Id_Set_Mount)->IsEnabled());
                      // Out of range: refused, nothing sent.
                      d->latitude_text[0]->ChangeValue("91");
                      dialog_test::Click(d, D::Id_Set_Mount);
                      ASSERT_EQ(Messages().size(), 1u);
                      EXPECT_EQ(Messages()[0],
                                "Invalid entry. Your Latitide and/or Longitude value is out of range.\n\nCheck your "
                                "latitude and longitude values and try again.");
                      // 51 + 28/60 + 36.67/3600 = 51.476853 and 10 + 30/60 = 10.5, the degrees
                      // expected from the server in the next step.
                      const char* latitude[3] = {"51", "28", "36.67"};
                      const char* longitude[3] = {"10", "30", "00"};
                      for (int i = 0; i < 3; ++i) {
                          d->latitude_text[i]->ChangeValue(latitude[i]);
                          d->longitude_text[i]->ChangeValue(longitude[i]);
                      }
                      d->elevation_text->ChangeValue("328");
                      // 328 feet must arrive as 100 metres to within 0.01. Dividing by 3.28 gives
                      // 100, while 328 * 0.3048 gives 99.974 and would miss the tolerance unless
                      // it were rounded.
                      d->unit_choice->SetSelection(1);  // feet
                      dialog_test::Click(d, D::Id_Set_Mount);
                      // Still the one box of the refusal: the accepted values raise no further
                      // message.
                      EXPECT_EQ(Messages().size(), 1u);
                  },
                  [&](D* d) {
                      // The elevation is polled for, then latitude and longitude are read once.
                      // That is enough because all three are elements of one INDI property, which
                      // is sent as a whole.
                      EXPECT_TRUE(Pump_Until(
                          [&] { return std::fabs(Device_Number(*server, Element("GEOGRAPHIC_COORD.ELEV")) - 100) < 0.01; },
                          std::chrono::seconds(10)));
                      EXPECT_NEAR(Device_Number(*server, Element("GEOGRAPHIC_COORD.LAT")), 51.476853, 1e-4);
                      EXPECT_NEAR(Device_Number(*server, Element("GEOGRAPHIC_COORD.LONG")), 10.5, 1e-4);
                      // Reading it back fills the fields, the elevation in metres.
                      for (int i = 0; i < 3; ++i) d->latitude_text[i]->ChangeValue("");
                      // The server having the new site does not mean the client has heard of it.
                      // Without this second wait the button could fill the fields from the older
                      // location.
                      EXPECT_TRUE(Pump_Until(
                          [&] {
                              double la, lo, el;
                              mount->client->Get_Location(la, lo, el);
                              return std::fabs(el - 100) < 0.01;
                          },
                          std::chrono::seconds(10)));
                      // The latitude fields were emptied and the elevation field still held 328
                      // feet, so "51", "28", "100" and "Metres" can come only from this click.
                      dialog_test::Click(d, D::Id_Get_Mount);
                      EXPECT_EQ(d->latitude_text[0]->GetValue(), "51");
                      EXPECT_EQ(d->latitude_text[1]->GetValue(), "28");
                      EXPECT_EQ(d->longitude_text[0]->GetValue(), "10");
                      EXPECT_EQ(d->longitude_text[1]->GetValue(), "30");
                      EXPECT_EQ(d->elevation_text->GetValue(), "100");
                      EXPECT_EQ(d->unit_choice->GetStringSelection(), "Metres");
                      EXPECT_EQ(d->east_west->GetStringSelection(), "E");
                      d->Close();
                  }});
    // Sending is not storing.
    EXPECT_EQ(Query("SELECT Latitude FROM Geographical WHERE Profile_Name = 'Home'"), std::vector<std::string>{"1"});
}

// Answers the date and time question from a prepared value instead of opening the picker, so that
// no second modal dialog interrupts the steps. The test has to fill in the answer before a step
// presses the button that asks for it.
class Picking_Clock : public UI_MountTime {
public:
    using UI_MountTime::UI_MountTime;
    Picked_Date_Time answer;

protected:
    // 0 is what the picker gives when its pick is used; closing it gives 1.
    int Pick_Date_Time(Picked_Date_Time& picked) override {
        picked = answer;
        return 0;
    }
};

TEST_F(Mount_Dialogs_Test, APickedTimeReachesTheMountsClock) {
    Adv_Config& config = sky.settings;  // the record the mount client reads
    // The test starts from the other time source, so finding mode 1 at the end shows that the
    // dialog stored the switch.
    config.utc_mode = 0;
    config.dst_mode = 1;
    config.dst_offset_manual = 1.0;
    auto* dialog = new Picking_Clock(mount->client.get(), &config);
    // The zone's 1 hour and the daylight saving's 1 hour make local time 2 hours ahead: 23:05:07
    // is 21:05:07 UTC on the same date.
    dialog->answer = {2025, 3, 9, 23, 5, 7, 1.0};  // local, an hour of daylight saving on top
    // The template argument is given so that the steps take the base dialog; it would otherwise be
    // deduced as Picking_Clock.
    Run_Dialog<UI_MountTime>(dialog, {[&](UI_MountTime* d) {
                                 // SetSelection raises no event, so the choice event is built and
                                 // sent by hand. The source is switched before the time is picked
                                 // and the clock sent.
                                 d->source_choice->SetSelection(1);
                                 wxCommandEvent manual(wxEVT_CHOICE, UI_MountTime::Id_Source_Choice);
                                 manual.SetInt(1);
                                 d->ProcessWindowEvent(manual);
                                 dialog_test::Click(d, UI_MountTime::Id_Set_Date_Time);
                                 dialog_test::Click(d, UI_MountTime::Id_Set_Mount_Clock);
                             },
                             [&](UI_MountTime* d) {
                                 EXPECT_TRUE(Pump_Until(
                                     [&] {
                                         return Device_Value(*server, Element("TIME_UTC.UTC")) ==
                                                "2025-03-09T21:05:07";
                                     },
                                     std::chrono::seconds(10)))
                                     << Device_Value(*server, Element("TIME_UTC.UTC"));
                                 // The mount gets the whole offset, zone and daylight saving
                                 // together: 1 + 1 = 2.
                                 EXPECT_EQ(Device_Value(*server, Element("TIME_UTC.OFFSET")), "2");
                                 const wxString lines = wxJoin(d->log_list->GetStrings(), '\n');
                                 EXPECT_TRUE(lines.Contains("[MOUNT] Successfully set the Mount's date and time"))
                                     << lines;
                                 EXPECT_TRUE(lines.Contains("[MOUNT] LOCAL TIME  : 2025-03-09 23:05:07")) << lines;
                                 // The mount's row shows what it now holds.
                                 d->zone_choice->SetSelection(1);
                                 // No choice event is sent for the zone here, so the poll waits
                                 // for the dialog to take up the new selection by itself.
                                 // Selection 1 is UTC, hence 21 and not the local 23.
                                 EXPECT_TRUE(Pump_Until([&] { return d->mount_time->GetValue() == "21:05:07"; },
                                                        std::chrono::seconds(5)))
                                     << d->mount_time->GetValue();
                                 dialog_test::Click(d, UI_MountTime::Id_OK);
                             }});
    EXPECT_EQ(config.utc_mode, 1);
    // The record keeps the zone's hour without daylight saving, and below it the local hour 23 as
    // picked, not the UTC hour 21 that was sent.
    EXPECT_DOUBLE_EQ(config.utc_offset_manual, 1.0);
    EXPECT_EQ(config.dt_last_set_hour, 23);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace kvx_test
