// The mount client against Debian's telescope simulator (a mount of the
// current epoch: slews, syncs, tracking, park, pier side, modes, site and
// clock) and against the test mounts: one of J2000 with what the simulator
// cannot show (refused syncs, parking positions, a clock without offset,
// stopping a slew or a move), and one whose properties lack elements.
#include "indi/indi_mnt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "indi/indi_device_builder.h"
#include "indi/indi_test_clients.h"
#include "indi/mount_test_sky.h"

namespace {

using Korvinex_INDI::indi_mnt;
using kvx_test::Failure_Of;
using kvx_test::Fixed_Sky;
using kvx_test::Following;
using kvx_test::Indi_Test_Server;
using kvx_test::Wait_Until;
using namespace std::chrono_literals;

// Events of every kind reach the same recorder, so the id has to match before the other fields of
// an event mean anything.
bool Is(const Kvx_INDI_Event& e, int id) { return e.GetId() == id; }

// A mount driver followed by a client, under the night sky of the tests.
class Mount_Test : public ::testing::Test {
protected:
    // A failed ASSERT ends only this helper, not the test, so each SetUp that calls it checks
    // HasFatalFailure before it touches the mount. The server has to run before the client follows
    // the device, and device_ is what the two device readers below look up.
    void Start(const std::string& driver, const std::string& device) {
        device_ = device;
        server = std::make_unique<Indi_Test_Server>(std::vector<std::string>{driver});
        ASSERT_TRUE(server->Started()) << server->Error();
        mount = std::make_unique<Following<indi_mnt>>(*server, device, &sky.site, &sky.settings);
        ASSERT_TRUE(mount->ready);
    }
    // Valid only after Start has succeeded; before that the pointer is empty.
    indi_mnt& Client() { return *mount->client; }
    kvx_test::INDI_Event_Recorder& Window() { return mount->window; }
    // The id is compared first, so the extra condition sees only events of that kind and can read
    // their fields without checking. The tests treat an empty result as the limit having run out;
    // long slews and parking pass their own limit.
    std::unique_ptr<Kvx_INDI_Event> Wait(int id, const std::function<bool(const Kvx_INDI_Event&)>& also =
                                                     [](const Kvx_INDI_Event&) { return true; },
                                         std::chrono::milliseconds limit = 10s) {
        return Window().Wait_For_Match([&](const Kvx_INDI_Event& e) { return Is(e, id) && also(e); }, limit);
    }
    // The texts of the sync reports so far, in order.
    std::vector<std::string> Sync_Reports() {
        // Text and Int_2 are joined, as in "SYNC mode is TRACK / 1", so that one comparison of
        // vectors checks wording, status, order and number of the reports together.
        std::vector<std::string> texts;
        for (const auto& e : Window().With_Id(INDI_Mount_Sync))
            texts.push_back(e.GetString().ToStdString() + " / " + std::to_string(e.Int_2));
        return texts;
    }
    // The tests take -1 to mean that no switch is on. The value comes from the client's copy of
    // the property, so after a command they first poll or wait for an event.
    int Device_Switch_On(const char* property) { return kvx_test::On_Index(Client().getDevice(device_.c_str()), property); }
    // A property the device has not defined reads as IPS_IDLE. A check for IPS_OK therefore proves
    // the property is there, while a check for IPS_IDLE does not.
    IPState Device_State(const char* property) {
        INDI::Property found = Client().getDevice(device_.c_str()).getProperty(property);
        return found.isValid() ? found.getState() : IPS_IDLE;
    }

    // Members are destroyed in reverse order: the client goes first, then the server, and last the
    // sky, whose site and settings were handed to the client by address.
    Fixed_Sky sky{Fixed_Sky::Night};
    std::unique_ptr<Indi_Test_Server> server;
    std::unique_ptr<Following<indi_mnt>> mount;
    std::string device_;
};

// ---- Debian's telescope simulator (current epoch) ----

class Telescope_Simulator : public Mount_Test {
protected:
    // Stops at once if Start failed, as the waits below would go through an empty mount pointer.
    void SetUp() override {
        Start("indi_simulator_telescope", "Telescope Simulator");
        if (HasFatalFailure()) return;
        // TIME_UTC and the park options come after the properties the tests use.
        ASSERT_TRUE(Wait(INDI_Mount_Park_Options));
        // The two strings are thrown away. What counts is that Get_Time no longer throws, which it
        // does as long as the clock property is missing.
        ASSERT_TRUE(kvx_test::Wait_Until_Works([&] {
            std::string utc, offset;
            Client().Get_Time(utc, offset);
        }));
    }
};

TEST_F(Telescope_Simulator, SlewsToATargetAndReportsItStandingThere) {
    // The report names the side opposite to the switch: PIER_EAST is announced as West of
    // Meridian, with Flag clear.
    auto pier = Window().Wait_For(INDI_Mount_Pier_Side, "Telescope: West of Meridian");
    ASSERT_TRUE(pier) << "PIER_EAST is on at the start";
    EXPECT_FALSE(pier->Flag);

    // The simulator stops within a few minutes of arc of its target.
    const double close = 0.2;
    // The slew is not forced, so it has to pass the horizon and Sun checks of Slew_To. The zenith
    // at night passes both.
    const double ra = sky.Zenith_Ra();
    const double dec = sky.Zenith_Dec();
    Client().Slew_To("NONE", false, ra, dec);
    ASSERT_TRUE(Wait(INDI_Mount_Position, [](const Kvx_INDI_Event& e) { return e.Flag; })) << "slewing";
    // A clear Flag alone would also fit a report from before the slew, so both coordinates must
    // lie within 0.2 degrees of the target too. The simulator needs time to travel, hence 120
    // seconds instead of the usual 10.
    auto arrived = Wait(
        INDI_Mount_Position,
        [&](const Kvx_INDI_Event& e) {
            return !e.Flag && std::fabs(e.Value_1 - ra) < close && std::fabs(e.Value_2 - dec) < close;
        },
        120s);
    ASSERT_TRUE(arrived) << "the J2000 target, back from the mount's own epoch";
    EXPECT_EQ(arrived->GetString(), "Telescope Simulator");
    // The last argument picks the unit of RA: 1 gives degrees and 0 gives hours, so 90 degrees
    // would read as 6. DEC is in degrees.
    double read_ra = 0, read_dec = 0;
    Client().Get_RA_DEC(read_ra, read_dec, 1);
    EXPECT_NEAR(read_ra, arrived->Value_1, 1e-9);
    EXPECT_NEAR(read_dec, arrived->Value_2, 1e-9);
    Client().Get_RA_DEC(read_ra, read_dec, 0);
    EXPECT_NEAR(read_ra, arrived->Value_1 / 15.0, 1e-9) << "hours";

    // The mount itself holds the target in its own epoch.
    INDI::PropertyNumber held = Client().getDevice("Telescope Simulator").getNumber("EQUATORIAL_EOD_COORD");
    // The conversion overwrites its arguments, so it works on copies and leaves the J2000 target
    // for the comparison at the end. The device holds RA in hours, which turns the tolerance of
    // 0.2 degrees into 0.2 / 15, about 0.013 hours.
    double now_ra = ra, now_dec = dec;
    Client().Maths.J2000_To_JNow(now_ra, now_dec);
    EXPECT_NEAR(held[0].getValue(), now_ra / 15.0, close / 15.0);
    EXPECT_NEAR(held[1].getValue(), now_dec, close);
    // Makes sure the two epochs really differ here. Precession is about 50 arc seconds a year, so
    // 25 years give roughly 0.35 degrees along the ecliptic; with no difference the conversion
    // would go untested.
    EXPECT_GT(std::fabs(now_ra - ra) + std::fabs(now_dec - dec), 0.1) << "precession of a quarter century";
}

TEST_F(Telescope_Simulator, SyncCompletesOnceTheMountTakesThePosition) {
    // The return to TRACK is the last of the three reports, so once it has arrived the list is
    // complete and can be compared as a whole.
    Client().Set_Sync_Mode();
    ASSERT_TRUE(Wait(INDI_Mount_Sync, [](const Kvx_INDI_Event& e) { return e.GetString() == "SYNC mode is TRACK"; }));
    EXPECT_EQ(Sync_Reports(), (std::vector<std::string>{"SYNC mode is SYNC / 0",
                                                        "Sync operation completed successfully / 0",
                                                        "SYNC mode is TRACK / 1"}));
    // If SYNC stayed on, the next coordinates sent would sync the mount instead of moving it.
    EXPECT_EQ(Device_Switch_On("ON_COORD_SET"), 0) << "back at TRACK";
}

TEST_F(Telescope_Simulator, TracksParksAndUnparks) {
    // Tracking goes on and then off, so whatever the state at the start, at least one of the two
    // commands is a real change.
    Client().Set_Tracking(true);
    EXPECT_TRUE(Wait(INDI_Mount_Tracking, [](const Kvx_INDI_Event& e) { return e.Flag; }));
    Client().Set_Tracking(false);
    EXPECT_TRUE(Wait(INDI_Mount_Tracking, [](const Kvx_INDI_Event& e) { return !e.Flag; }));

    std::vector<std::string> options;
    // No index can be -5, and a failed read leaves 0, so a value the getter did not write would
    // show.
    int selected = -5;
    Client().Get_Park_Options(options, selected);
    EXPECT_EQ(options.size(), 4u);
    // The selection does not come from the list of options: it is the index in the park switch,
    // where 0 is PARK and 1 is UNPARK.
    EXPECT_EQ(selected, 1) << "UNPARK is on";
    // Parking where it stands: no long move.
    Client().Set_Park(true, 0);
    // Int_2 is 1 for parked and 0 for unparked. A report with Flag set is not accepted as the end
    // of the operation.
    auto parked = Wait(INDI_Mount_Park, [](const Kvx_INDI_Event& e) { return e.Int_2 == 1 && !e.Flag; }, 60s);
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->GetString(), "Telescope Simulator");
    // Unparking takes an option index too, and a negative one is refused even though no option
    // gets chosen.
    Client().Set_Park(false, 0);
    EXPECT_TRUE(Wait(INDI_Mount_Park, [](const Kvx_INDI_Event& e) { return e.Int_2 == 0 && !e.Flag; }, 60s));
}

TEST_F(Telescope_Simulator, ListsAndChoosesModesAndRates) {
    std::vector<std::string> modes;
    int selected = -5;
    Client().Get_Tracking_Modes(modes, selected);
    EXPECT_EQ(modes.size(), 4u);
    EXPECT_EQ(selected, 0);
    // The simulator starts at mode 0, so choosing 1 is a visible change.
    Client().Set_Tracking_Mode(1);
    EXPECT_TRUE(Wait(INDI_Mount_Track_Mode, [](const Kvx_INDI_Event& e) { return e.Int_2 == 1; }));
    // Four modes have the indices 0 to 3, which makes 4 the first one past the end. The slew rates
    // below test the other end with -1.
    EXPECT_EQ(Failure_Of([&] { Client().Set_Tracking_Mode(4); }),
              "E10 ( Unable to set the tracking mode ) - Unable to set tracking mode, value out of range");

    std::vector<std::string> rates;
    Client().Get_Slew_Rates(rates, selected);
    EXPECT_EQ(rates, (std::vector<std::string>{"Guide", "Centering", "Find", "Max"})) << "the labels";
    EXPECT_EQ(selected, 2);
    // The getter does not empty the vector it is given: four labels and four more make eight. A
    // caller that keeps its vector between calls must clear it first, or the rates are listed
    // twice.
    Client().Get_Slew_Rates(rates, selected);
    EXPECT_EQ(rates.size(), 8u) << "appended to";
    // Rate 2 was selected above, so 0 is a real change.
    Client().Set_Slew_Rate(0);
    EXPECT_TRUE(Wait(INDI_Mount_Slew_Rate, [](const Kvx_INDI_Event& e) { return e.Int_2 == 0; }));
    EXPECT_EQ(Failure_Of([&] { Client().Set_Slew_Rate(-1); }),
              "E11 ( Unable to set the slew rate ) - Unable to set tracking rate, value out of range");
}

TEST_F(Telescope_Simulator, TakesTheSiteAndTheClock) {
    // The mount counts longitude eastward from 0 to 360, so -10 is sent as 360 - 10 = 350, which
    // the report shows. Get_Location turns it back, 350 - 360 = -10.
    Client().Set_Location(48.5, -10.0, 100.0);
    EXPECT_TRUE(Window().Wait_For(INDI_Mount_Site,
                                  "Geographic coordinates set to: Latitude: 48.5 Longitude: 350 Elevation: 100 metres"));
    double latitude = 0, longitude = 0, elevation = 0;
    Client().Get_Location(latitude, longitude, elevation);
    EXPECT_DOUBLE_EQ(latitude, 48.5);
    EXPECT_DOUBLE_EQ(longitude, -10.0);
    EXPECT_DOUBLE_EQ(elevation, 100.0);

    // The settings are changed after the client was built, and Set_Time still has to use them. The
    // offset is their sum, 5.0 + 0.5 = 5.5; the half hour would expose a daylight part that is
    // dropped or a value cut to whole hours.
    sky.settings.Utc_Offset = 5.0;
    sky.settings.Dst_Hours = 0.5;
    Date_Time moment;
    moment.year = 2026;
    moment.month = 3;
    moment.day = 5;
    moment.hour = 7;
    moment.minute = 8;
    moment.second = 9;
    // The moment is sent as it stands, padded with zeros and not shifted by the offset, which
    // travels as a separate element.
    EXPECT_EQ(Client().Set_Time(moment), "2026-03-05T07:08:09");
    std::string utc, offset;
    // Get_Time reads what the mount last reported, so it can return the old time until the answer
    // to Set_Time is in.
    EXPECT_TRUE(Wait_Until([&] {
        Client().Get_Time(utc, offset);
        return utc == "2026-03-05T07:08:09";
    }));
    // Compared as a number, since the driver may write the same offset with other digits, such as
    // 5.50.
    EXPECT_DOUBLE_EQ(std::stod(offset), 5.5);
    // A second, different time gives the report a text of its own to wait for. The first clock
    // report after following a mount is not passed on, as the clock test of the J2000 mount shows,
    // so the time set first may not appear as an event.
    moment.second = 10;
    Client().Set_Time(moment);
    auto reported = Window().Wait_For(INDI_Mount_Time, "2026-03-05T07:08:10");
    ASSERT_TRUE(reported);
    EXPECT_DOUBLE_EQ(std::stod(reported->Text_3.ToStdString()), 5.5);
}

TEST_F(Telescope_Simulator, AMoveLastsUntilStopReleasesTheMotion) {
    Client().Move(0);
    EXPECT_TRUE(Wait_Until([&] { return Device_Switch_On("TELESCOPE_MOTION_NS") == 0; })) << "MOTION_NORTH";
    // A move north switches one axis only; the other must stay untouched.
    EXPECT_EQ(Device_Switch_On("TELESCOPE_MOTION_WE"), -1);
    std::this_thread::sleep_for(300ms);
    // Stop has two ways: a mount seen slewing gets an abort, and otherwise the motion switches are
    // released. Here the second is due.
    Client().Stop();
    EXPECT_TRUE(Wait_Until([&] { return Device_Switch_On("TELESCOPE_MOTION_NS") == -1; }));
    EXPECT_EQ(Device_State("TELESCOPE_ABORT_MOTION"), IPS_IDLE) << "a move is not aborted";
}

// ---- The J2000 test mount ----

class J2000_Mount : public Mount_Test {
protected:
    // Only the park options are awaited. TIME_UTC may still be missing at this point, so the clock
    // test waits for it on its own.
    void SetUp() override {
        Start(KVX_TEST_MOUNT, "Test Mount");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Wait(INDI_Mount_Park_Options));
    }
    // Returns once the new value shows in the client's copy, so that a sync sent next meets the
    // new setting. The validity check covers the time before the property is defined.
    void Refuse_Syncs(bool refuse) {
        kvx_test::Send_Number(Client(), "Test Mount", "TEST_SYNC", "REFUSE", refuse ? 1 : 0);
        ASSERT_TRUE(Wait_Until([&] {
            INDI::PropertyNumber setting = Client().getDevice("Test Mount").getNumber("TEST_SYNC");
            return setting.isValid() && setting[0].getValue() == (refuse ? 1 : 0);
        }));
    }
};

TEST_F(J2000_Mount, WorksWithoutPrecession) {
    auto first = Wait(INDI_Mount_Position);
    ASSERT_TRUE(first);
    // 6 hours times 15 is exactly 90 degrees. The comparison can be exact because a J2000 mount's
    // coordinates go through no conversion of epoch.
    EXPECT_DOUBLE_EQ(first->Value_1, 90.0) << "RA 6 h";
    EXPECT_DOUBLE_EQ(first->Value_2, 20.0);
    auto pier = Wait(INDI_Mount_Pier_Side);
    ASSERT_TRUE(pier);
    // A pier side with no switch on is a valid report with an empty text. It becomes an error only
    // when the switch itself is missing, as on the sparse mount.
    EXPECT_EQ(pier->GetString(), "") << "neither side";
    EXPECT_FALSE(pier->Flag);

    const double ra = sky.Zenith_Ra();
    Client().Slew_To("Zenith", false, ra, sky.Zenith_Dec());
    EXPECT_TRUE(Wait(INDI_Mount_Position, [&](const Kvx_INDI_Event& e) {
        return !e.Flag && std::fabs(e.Value_1 - ra) < 1e-9 && std::fabs(e.Value_2 - sky.Zenith_Dec()) < 1e-9;
    }));
    // In the INDI standard EQUATORIAL_COORD holds J2000 and EQUATORIAL_EOD_COORD the current
    // epoch, so the target has to arrive here unchanged apart from the division by 15.
    INDI::PropertyNumber held = Client().getDevice("Test Mount").getNumber("EQUATORIAL_COORD");
    EXPECT_NEAR(held[0].getValue(), ra / 15.0, 1e-12);
}

TEST_F(J2000_Mount, StopAbortsASlew) {
    Client().Slew_To("NONE", false, sky.Zenith_Ra(), sky.Zenith_Dec());
    // Stop goes by the state last reported, so the slewing report must be in first; otherwise it
    // would release the motion switches instead of aborting.
    ASSERT_TRUE(Wait(INDI_Mount_Position, [](const Kvx_INDI_Event& e) { return e.Flag; }));
    Client().Stop();
    EXPECT_TRUE(Wait_Until([&] { return Device_State("TELESCOPE_ABORT_MOTION") == IPS_OK; })) << "ABORT sent";
    // Gives a slew that was not really stopped time to arrive. Without the pause DEC could still
    // read 20, its starting value, just because it was checked too early.
    std::this_thread::sleep_for(700ms);
    double ra = 0, dec = 0;
    Client().Get_RA_DEC(ra, dec, 1);
    EXPECT_DOUBLE_EQ(dec, 20.0) << "the slew never arrived";
}

TEST_F(J2000_Mount, StopEndsAMoveWithoutAborting) {
    Client().Move(2);
    ASSERT_TRUE(Wait(INDI_Mount_Position, [](const Kvx_INDI_Event& e) { return e.Flag; })) << "moving";
    // Directions are numbered across two properties: 0 is the first switch of the north-south one,
    // and 2 is the second switch of the west-east one.
    EXPECT_EQ(Device_Switch_On("TELESCOPE_MOTION_WE"), 1) << "MOTION_EAST";
    // Drops the resting reports from before the move, so that the clear Flag awaited next can only
    // come from after it.
    Window().Clear();
    Client().Stop();
    EXPECT_TRUE(Wait(INDI_Mount_Position, [](const Kvx_INDI_Event& e) { return !e.Flag; }));
    EXPECT_EQ(Device_Switch_On("TELESCOPE_MOTION_WE"), -1);
    EXPECT_EQ(Device_State("TELESCOPE_ABORT_MOTION"), IPS_IDLE);
}

TEST_F(J2000_Mount, ASyncTheMountRefusesIsReportedAsFailed) {
    Refuse_Syncs(true);
    Client().Set_Sync_Mode();
    ASSERT_TRUE(Wait(INDI_Mount_Sync, [](const Kvx_INDI_Event& e) { return e.GetString() == "SYNC mode is TRACK"; }));
    // A refusal is told by Int_2 being 1 in the middle report. The mode returns to TRACK all the
    // same, so a refused sync does not leave the mount in SYNC.
    EXPECT_EQ(Sync_Reports(),
              (std::vector<std::string>{"SYNC mode is SYNC / 0",
                                        "Sync operation failed. The mount refused the sync position / 1",
                                        "SYNC mode is TRACK / 1"}));

    // Sync_Reports collects everything recorded, so without this the second list would have six
    // entries. The same client is used again to show that a refusal does not spoil the next sync.
    Window().Clear();
    Refuse_Syncs(false);
    Client().Set_Sync_Mode();
    ASSERT_TRUE(Wait(INDI_Mount_Sync, [](const Kvx_INDI_Event& e) { return e.GetString() == "SYNC mode is TRACK"; }));
    EXPECT_EQ(Sync_Reports(), (std::vector<std::string>{"SYNC mode is SYNC / 0",
                                                        "Sync operation completed successfully / 0",
                                                        "SYNC mode is TRACK / 1"}));
}

TEST_F(J2000_Mount, ParksOnAParkingPosition) {
    std::vector<std::string> options;
    int selected = -5;
    Client().Get_Park_Options(options, selected);
    // This mount lists its options in PARKING_POSITION, where the simulator uses
    // TELESCOPE_PARK_OPTION; the client has to handle both.
    EXPECT_EQ(options, (std::vector<std::string>{"HOME", "ZENITH"}));
    EXPECT_EQ(selected, 1) << "UNPARK is on";
    // Two options have the indices 0 and 1, so 2 is the first that is refused.
    EXPECT_EQ(Failure_Of([&] { Client().Set_Park(true, 2); }),
              "E12 ( Unable to park the mount ) - Park option out of range");
    Client().Set_Park(true, 1);
    EXPECT_TRUE(Wait(INDI_Mount_Park, [](const Kvx_INDI_Event& e) { return e.Int_2 == 1; }));
    EXPECT_EQ(Device_Switch_On("PARKING_POSITION"), 1);
    Client().Set_Park(false, 0);
    EXPECT_TRUE(Wait(INDI_Mount_Park, [](const Kvx_INDI_Event& e) { return e.Int_2 == 0; }));
    EXPECT_EQ(Device_Switch_On("PARKING_POSITION"), 1) << "unparking leaves the option alone";
}

TEST_F(J2000_Mount, AClockWithoutOffsetIsNeitherReadNorSet) {
    // Its reports still arrive, with no offset; the first after following
    // the mount is not passed on.
    ASSERT_TRUE(Wait_Until([&] { return Client().getDevice("Test Mount").getText("TIME_UTC").isValid(); }));
    // Two times are sent because the first report is swallowed: only the one ending in 10 arrives,
    // which the count of 1 confirms below.
    for (const char* utc : {"2026-03-05T07:08:09", "2026-03-05T07:08:10"})
        kvx_test::Send_Text(Client(), "Test Mount", "TIME_UTC", "UTC", utc);
    auto reported = Window().Wait_For(INDI_Mount_Time, "2026-03-05T07:08:10");
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->Text_3, "");
    EXPECT_EQ(Window().Count(INDI_Mount_Time), 1u);

    std::string utc, offset;
    // The UTC element is there, but reading needs both elements and fails as a whole when the
    // offset is missing. Setting follows the same rule under a code of its own.
    EXPECT_EQ(Failure_Of([&] { Client().Get_Time(utc, offset); }),
              "E8a ( Unable to get date / time from mount ) - IUFindText output is null");
    EXPECT_EQ(Failure_Of([&] { Client().Set_Time(Date_Time{2026, 3, 5, 7, 8, 9}); }),
              "E8b ( Unable to set date / time to the mount ) - IUFindText output is null");
}

TEST_F(J2000_Mount, AMountGoingAwayInTheMiddleOfASlewLeavesNothingToUse) {
    Client().Slew_To("NONE", false, sky.Zenith_Ra(), sky.Zenith_Dec());
    ASSERT_TRUE(Wait(INDI_Mount_Position, [](const Kvx_INDI_Event& e) { return e.Flag; }));
    // The server is told to stop the driver while it runs on, so the client loses the device but
    // keeps its connection.
    ASSERT_TRUE(server->Send(std::string("stop ") + KVX_TEST_MOUNT + "\n"));
    ASSERT_TRUE(Window().Wait_For(INDI_Device_Removed, "Test Mount"));
    double ra = 1, dec = 1;
    // Polled, because the coordinates may still be readable for a moment after the removal is
    // reported.
    EXPECT_TRUE(Wait_Until([&] {
        return Failure_Of([&] { Client().Get_RA_DEC(ra, dec, 1); }) ==
               "E7 ( Unable to get RA and DEC values ) - INumberVectorProperty is null";
    }));
    // Forced, so no Sun question can come up; the zenith passes the horizon check and the slew
    // gets as far as the missing coordinates.
    EXPECT_EQ(Failure_Of([&] { Client().Slew_To("NONE", true, sky.Zenith_Ra(), sky.Zenith_Dec()); }),
              "E1 ( Unable to slew the mount ) - INumberVectorProperty is null");
    // No resting report came before the device vanished, so Stop still takes the way for a slew
    // and fails with E3a, not with the E3b of a move.
    EXPECT_EQ(Failure_Of([&] { Client().Stop(); }),
              "E3a ( Unable to stop the slew ) - ISwitchVectorProperty is null")
        << "the mount was last seen slewing";
}

// ---- The mount whose properties lack elements ----

class Sparse_Mount : public Mount_Test {
protected:
    void SetUp() override {
        Start(KVX_TEST_MOUNT_SPARSE, "Sparse Mount");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Wait(INDI_Mount_Park_Options));
    }
};

TEST_F(Sparse_Mount, ReportsWhatItsPropertiesLack) {
    struct Expected {
        int id;
        const char* text;
    };
    // A fault found in an incoming report has no caller to throw to, so it arrives as an event.
    // Its text reads "is null", where the operations in the next test throw "output is null".
    for (const Expected& e : {Expected{INDI_Mount_Position_Error, "RA and DEC READ error - IUFindNumber is null"},
                              Expected{INDI_Mount_Tracking_Error, "Track State READ error - IUFindSwitch is null"},
                              Expected{INDI_Mount_Pier_Side_Error, "Pier side READ error - IUFindSwitch is null"}})
        EXPECT_TRUE(Window().Wait_For(e.id, e.text)) << e.text;
    // A position with a missing element is not passed on in part.
    EXPECT_EQ(Window().Count(INDI_Mount_Position), 0u);
}

TEST_F(Sparse_Mount, RefusesBeforeSendingWhatItCannotDo) {
    double ra = 0, dec = 0;
    struct Case {
        const char* operation;
        std::function<void()> call;
        std::string text;
    };
    // The calls capture ra and dec by reference and run only in the loop below, so both variables
    // are declared ahead of the table.
    const Case cases[] = {
        {"Slew_To", [&] { Client().Slew_To("NONE", false, sky.Zenith_Ra(), sky.Zenith_Dec()); },
         "E1 ( Unable to slew the mount ) - IUFindNumber output is null"},
        {"Get_RA_DEC", [&] { Client().Get_RA_DEC(ra, dec, 1); },
         "E7 ( Unable to get RA and DEC values ) - IUFindNumber output is null"},
        {"Move", [&] { Client().Move(0); }, "E2 ( Unable to move the mount ) - IUFindSwitch output is null"},
        {"Set_Tracking", [&] { Client().Set_Tracking(true); },
         "E9 ( Unable to change the mount's tracking state ) - IUFindSwitch output is null"},
        {"Set_Sync_Mode", [&] { Client().Set_Sync_Mode(); },
         "E14 ( Unable to Sync mount ) - IUFindSwitch output is null"},
        {"Set_Park", [&] { Client().Set_Park(true, 0); },
         "E12 ( Unable to park the mount ) - IUFindSwitch output is null"},
    };
    for (const Case& c : cases) EXPECT_EQ(Failure_Of(c.call), c.text) << c.operation;
    // That nothing was sent cannot be waited for, so a wrongly sent command gets half a second to
    // show in the properties.
    std::this_thread::sleep_for(500ms);
    // The park switch has to be looked up before the option is sent; in the other order a refused
    // park would leave a changed option behind.
    EXPECT_EQ(Device_Switch_On("TELESCOPE_PARK_OPTION"), -1) << "a mount that cannot park gets no park option";
    EXPECT_EQ(Device_Switch_On("TELESCOPE_MOTION_WE"), -1) << "a failed move sends nothing";
}

TEST_F(Sparse_Mount, WaitsForTheClockAtMostFiveSeconds) {
    std::string utc, offset;
    const auto start = std::chrono::steady_clock::now();
    // The text has no E code in front, which tells a clock that never appeared from one that lacks
    // an element (E8a).
    EXPECT_EQ(Failure_Of([&] { Client().Get_Time(utc, offset); }), "timeout waiting for ITextVectorProperty: TIME_UTC");
    const auto waited = std::chrono::steady_clock::now() - start;
    // The 51 waits add up to 5.1 seconds, just above the lower limit. The upper one is wide to
    // leave room for a slow machine.
    EXPECT_GE(waited, 5s) << "51 waits of 100 ms";
    EXPECT_LT(waited, 30s);
}

}  // namespace
