// The mount client's guard on slews, and its operations before any mount has
// defined its properties: what is refused, with which text, in which order.
#include "indi/indi_mnt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "indi/indi_test_clients.h"
#include "indi/mount_test_sky.h"

namespace {

using Korvinex_INDI::indi_mnt;
using Korvinex_INDI::Sun_Exception;
using kvx_test::Failure_Of;
using kvx_test::Fixed_Sky;

const std::string Out_Of_Range = "RA and DEC ( out of range )";
const std::string Below = "The selected object is currently below your local horizon.\n\n";
// With no mount behind the client this is the best result a slew can have: it shows that every
// check before the coordinates was passed.
const std::string No_Vector = "E1 ( Unable to slew the mount ) - INumberVectorProperty is null";
const std::string Near_Sun =
    "WARNING: This slew will take you within 30 degrees of the Sun.\n\nEnsure that all safety precautions are "
    "taken.\n\nClick 'YES' to slew the mount.";
const std::string Sun_Up =
    "WARNING: The Sun is above the horizon.\n\nEnsure that all safety precautions are taken.\n\nClick 'YES' to "
    "slew the mount.";

// What a slew ended with: the Sun warning, a refusal's text, or "" when it
// went through.
struct Outcome {
    // Keeps a question, which the caller may answer by slewing again with force, apart from a
    // refusal, which force does not lift.
    bool sun = false;
    std::string text;
};

// The handler for the Sun warning stands first, so it also wins if that type derives from
// runtime_error. Anything else that is thrown leaves the function and fails the test.
Outcome Slew(indi_mnt& mount, const std::string& object, bool force, double ra, double dec) {
    Outcome outcome;
    try {
        mount.Slew_To(object, force, ra, dec);
    } catch (const Sun_Exception& e) {
        outcome.sun = true;
        outcome.text = e.what();
    } catch (const std::runtime_error& e) {
        outcome.text = e.what();
    }
    return outcome;
}

// The order is range, horizon, Sun, then the mount's properties. Force skips the Sun question
// alone: a target out of range or below the horizon is refused either way.
TEST(Indi_Mount_Slew_Guard, RefusesInItsOrder) {
    // The mount has defined nothing, so a slew that passes every test ends at
    // the missing coordinates (E1).
    struct Case {
        const char* what;
        std::time_t moment;
        std::string object;
        bool force;
        // Degrees; where the case needs the sky of the moment, filled below.
        double ra;
        double dec;
        bool sun;
        std::string text;
    };
    // Every ordered comparison with NaN is false, so a check written as "below 0 or at least 360"
    // would let it through. These cases hold the guard to accepting only what is inside the range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string never = "Never Rises at this Location";
    // RA runs from 0 up to but not including 360, while DEC includes both ends, so RA 0 with DEC
    // 90 is accepted. A DEC of -80 never rises at Greenwich: at a latitude of 51.5 it climbs to 90
    // - 51.5 - 80 = -41.5 degrees at best. The table is not const because the loop fills in some
    // coordinates.
    std::vector<Case> cases = {
        {"RA of 360", Fixed_Sky::Night, "NONE", false, 360.0, 10.0, false, Out_Of_Range},
        {"negative RA", Fixed_Sky::Night, "NONE", false, -0.001, 10.0, false, Out_Of_Range},
        {"DEC above 90", Fixed_Sky::Night, "NONE", false, 10.0, 90.001, false, Out_Of_Range},
        {"DEC below -90", Fixed_Sky::Night, "NONE", true, 10.0, -90.001, false, Out_Of_Range},
        {"RA not a number", Fixed_Sky::Night, "NONE", true, nan, 10.0, false, Out_Of_Range},
        {"DEC not a number", Fixed_Sky::Night, "NONE", true, 10.0, nan, false, Out_Of_Range},
        // Never rising at Greenwich; by day, and forced: no Sun question.
        {"named, below", Fixed_Sky::Noon, "Target", false, 90.0, -80.0, false,
         Below + "Target ( Rises at: " + never + " )"},
        {"named, below, forced", Fixed_Sky::Noon, "Target", true, 90.0, -80.0, false,
         Below + "Target ( Rises at: " + never + " )"},
        {"bare, below", Fixed_Sky::Night, "NONE", false, 90.0, -80.0, false,
         Below + "RA: 06h 00m 00.00s DEC: -80\xC2\xB0 00m 00.00s\nRises at: " + never},
        // Above the horizon by day.
        {"zenith by day", Fixed_Sky::Noon, "NONE", false, -1, -1, true, Sun_Up},
        {"near the Sun", Fixed_Sky::Noon, "NONE", false, -2, -2, true, Near_Sun},
        {"zenith by day, forced", Fixed_Sky::Noon, "NONE", true, -1, -1, false, No_Vector},
        {"zenith by night", Fixed_Sky::Night, "NONE", false, -1, -1, false, No_Vector},
        {"RA 0, DEC 90 by night", Fixed_Sky::Night, "NONE", false, 0.0, 90.0, false, No_Vector},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixed_Sky sky(c.moment);
        // Each case gets its own sky and client, so no state of one slew can reach the next.
        indi_mnt mount(nullptr, &sky.site, &sky.settings);
        // An RA of exactly -1 or -2 is a marker for a position worked out from the moment's sky.
        // The negative RA under test is -0.001 for that reason; a case with -1 would be replaced
        // by the zenith.
        if (c.ra == -1) {
            c.ra = sky.Zenith_Ra();
            c.dec = sky.Zenith_Dec();
        } else if (c.ra == -2) {
            // 15 degrees north of the Sun, which stands 32 degrees high.
            mount.Maths.Body_Position("Sun", c.ra, c.dec);
            // 15 degrees is inside the limit of 30, and the Sun is up as well, so this case shows
            // that the nearness warning comes first. The zenith is 90 - 32 = 58 degrees from the
            // Sun and gets only the warning about the Sun being up.
            c.dec += 15.0;
        }
        const Outcome outcome = Slew(mount, c.object, c.force, c.ra, c.dec);
        EXPECT_EQ(outcome.sun, c.sun);
        EXPECT_EQ(outcome.text, c.text);
    }
}

TEST(Indi_Mount, EveryOperationFailsWithItsCodeWithoutItsProperties) {
    Fixed_Sky sky(Fixed_Sky::Night);
    indi_mnt mount(nullptr, &sky.site, &sky.settings);
    // The outputs start with values that are not zero, so that the checks at the end can tell a
    // cleared output from an untouched one.
    double ra = 5, dec = 5, a = 0, b = 0, c = 0;
    std::vector<std::string> labels;
    int selected = 7;
    struct Case {
        const char* operation;
        std::function<void()> call;
        std::string text;
    };
    const std::string switch_null = "ISwitchVectorProperty is null";
    const std::string number_null = "INumberVectorProperty is null";
    // A park option of -1 is refused for its range before the park switch is looked up, whereas 0
    // passes and ends at the missing switch with E12b. Stop has seen no slew, so it takes the way
    // that releases a move and fails with E3b.
    const Case cases[] = {
        {"Move", [&] { mount.Move(0); }, "E2 ( Unable to move the mount ) - " + switch_null},
        {"Stop", [&] { mount.Stop(); }, "E3b | ( Unable to stop the mount moving ) - " + switch_null},
        {"Get_Tracking_Modes", [&] { mount.Get_Tracking_Modes(labels, selected); },
         "E4 ( Unable to get tracking mode ) - " + switch_null},
        {"Get_Slew_Rates", [&] { mount.Get_Slew_Rates(labels, selected); },
         "E5 ( Unable to get slew rates ) - " + switch_null},
        {"Get_Park_Options", [&] { mount.Get_Park_Options(labels, selected); },
         "E6 ( Unable to get park options ) - " + switch_null},
        {"Get_RA_DEC", [&] { mount.Get_RA_DEC(ra, dec, 1); }, "E7 ( Unable to get RA and DEC values ) - " + number_null},
        {"Get_Location", [&] { mount.Get_Location(a, b, c); }, "E8 ( Unable to get coordinates ) - " + number_null},
        {"Set_Tracking", [&] { mount.Set_Tracking(true); },
         "E9 ( Unable to change the mount's tracking state ) - " + switch_null},
        {"Set_Tracking_Mode", [&] { mount.Set_Tracking_Mode(0); },
         "E10 ( Unable to set the tracking mode ) - " + switch_null},
        {"Set_Slew_Rate", [&] { mount.Set_Slew_Rate(0); }, "E11 ( Unable to set the slew rate ) - " + switch_null},
        {"Set_Park -1", [&] { mount.Set_Park(true, -1); }, "E12 ( Unable to park the mount ) - Park option out of range"},
        {"Set_Park unpark -1", [&] { mount.Set_Park(false, -1); },
         "E12a ( Unable to unpark the mount ) - Park option out of range"},
        {"Set_Park", [&] { mount.Set_Park(false, 0); }, "E12b ( Unable to change the park state ) - " + switch_null},
        {"Set_Location", [&] { mount.Set_Location(1, 2, 3); }, "E13 ( Unable to set coordinates ) - " + number_null},
        {"Set_Sync_Mode", [&] { mount.Set_Sync_Mode(); }, "E14 ( Unable to Sync mount ) - " + switch_null},
    };
    // The calls run in the order of the table on one client and share labels and selected, so the
    // checks below see what all of them left behind.
    for (const Case& k : cases) EXPECT_EQ(Failure_Of(k.call), k.text) << k.operation;
    EXPECT_EQ(ra, 0.0) << "E7 clears the outputs";
    EXPECT_EQ(dec, 0.0);
    EXPECT_EQ(selected, 0) << "the list readers set 0 on failure";
    // The list readers append, so an empty vector shows that they fail before adding a label.
    EXPECT_TRUE(labels.empty());
}

}  // namespace
