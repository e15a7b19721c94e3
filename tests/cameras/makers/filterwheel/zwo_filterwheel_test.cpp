// The ZWO EFW wheel against the stand-in library: discovery by the
// library's ids, connection, moves that wait for the wheel, the time-out of
// a wheel that never comes to rest, unplugging, and the library's errors.

#include "cameras/makers/filterwheel/zwo_filterwheel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "EFW_filter.h"
#include "kvx_sim_control.h"

namespace kvx_test {
namespace {

using Korvinex::zwo_FilterWheel;
using kvx_sim::Maker;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Describes a simulated wheel. The time per slot decides how long a move lasts: two slots at 100
// ms each take 200 ms.
kvx_sim::Wheel_Model Wheel(const char* name, int slots, std::chrono::milliseconds per_slot) {
    kvx_sim::Wheel_Model m;
    m.name = name;
    m.slots = slots;
    m.move_per_slot = per_slot;
    return m;
}

long Ms_Since(Clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Gives the text of a std::runtime_error. Exceptions of other types pass through and fail the
// test, and the fixed text for "nothing thrown" cannot be mistaken for an empty message.
std::string Message_Of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

class Zwo_Wheel_Test : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef KVX_SDK_STANDIN_ZWO_EFW
        GTEST_SKIP() << "built with the maker's own ZWO EFW library";
#endif
        kvx_sim::Reset();
        // The simulator's functions take a wheel's place, 0 or 1, while the library knows the same
        // wheels by the ids 1 and 2.
        kvx_sim::Set_Wheels({Wheel("Wheel A", 5, 100ms), Wheel("Wheel B", 7, 100ms)});
    }
    void TearDown() override { kvx_sim::Reset(); }
};

TEST_F(Zwo_Wheel_Test, NoWheelAttached) {
    kvx_sim::Set_Wheels({});
    zwo_FilterWheel wheel;
    EXPECT_EQ(Message_Of([&] { wheel.Discover_Wheels(); }), "No Filter Wheels Found");
    EXPECT_EQ(wheel.Get_Wheel_Count(), 0);
    // A library that answers a negative count lists nothing either.
    kvx_sim::Set_Wheels({Wheel("Wheel A", 5, 100ms)});
    // The last argument limits the false answer to one call. A wheel is attached this time, so the
    // empty list can come from nothing but the count of -1.
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWGetNum", -1, 1);
    EXPECT_EQ(Message_Of([&] { wheel.Discover_Wheels(); }), "No Filter Wheels Found");
}

TEST_F(Zwo_Wheel_Test, ConnectsTheWheelChosenFromTheListByItsId) {
    // With the first wheel unplugged, place 0 of the list is the wheel with id 2.
    kvx_sim::Remove_Wheel(0);
    zwo_FilterWheel wheel;
    wheel.Discover_Wheels();
    ASSERT_EQ(wheel.Get_Wheel_Count(), 1);
    EXPECT_EQ(wheel.Get_Wheel_Name(0), "Wheel B");
    wheel.Connect(0);
    // Place 0 of the discovered list is place 1 in the simulator, so this proves that the id was
    // used and not the place in the list.
    EXPECT_TRUE(kvx_sim::Wheel_Open(1));
    EXPECT_EQ(wheel.Get_Slot_Count(), 7);
    EXPECT_EQ(wheel.Get_Filter_Name(6), "Filter 7");
    EXPECT_EQ(wheel.Get_Exposure_Ratio(6), 1.0);
    EXPECT_EQ(wheel.Get_Position(), 1);
    // The list holds one wheel, so index 1 is past its end.
    EXPECT_EQ(Message_Of([&] { wheel.Connect(1); }), "Filter wheel connect error #1: Invalid Index");
    wheel.Close();
    EXPECT_FALSE(kvx_sim::Wheel_Open(1));
    // Nothing left to close.
    wheel.Close();
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Efw, "EFWClose"), 1);
}

TEST_F(Zwo_Wheel_Test, ReconnectingLetsGoOfTheFirstWheel) {
    zwo_FilterWheel wheel;
    wheel.Discover_Wheels();
    wheel.Connect(0);
    // No Close in between: Connect itself must release wheel 0 before the wheel object stands for
    // wheel 1 with its 7 slots.
    wheel.Connect(1);
    EXPECT_FALSE(kvx_sim::Wheel_Open(0));
    EXPECT_TRUE(kvx_sim::Wheel_Open(1));
    EXPECT_EQ(wheel.Get_Slot_Count(), 7);
    wheel.Close();
}

TEST_F(Zwo_Wheel_Test, DiscoveryNamesAWheelThatCannotAnswerByItsId) {
    // The first property query fails and the second works. Wheel A therefore gets a name made from
    // its id, and discovery goes on to wheel B instead of throwing.
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWGetProperty", EFW_ERROR_MOVING, 1);
    zwo_FilterWheel wheel;
    wheel.Discover_Wheels();
    EXPECT_EQ(wheel.Get_Wheel_Name(0), "ZWO EFW (ID 1)");
    EXPECT_EQ(wheel.Get_Wheel_Name(1), "Wheel B");
}

TEST_F(Zwo_Wheel_Test, ConnectWaitsWhileTheWheelTurns) {
    zwo_FilterWheel wheel;
    wheel.Set_Poll_Interval(100ms);
    wheel.Discover_Wheels();
    // Discovery asks for properties as well, so the counts start afresh here.
    kvx_sim::Reset_Call_Counts();
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWGetProperty", EFW_ERROR_MOVING, 3);
    const auto start = Clock::now();
    wheel.Connect(0);
    // Three "moving" answers cost three pauses of 100 ms, about 300 ms, with 10 ms left for timer
    // rounding. The fourth query succeeds, hence the count of 4.
    EXPECT_GE(Ms_Since(start), 290);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Efw, "EFWGetProperty"), 4);
    EXPECT_EQ(wheel.Get_Slot_Count(), 5);
    wheel.Close();
}

TEST_F(Zwo_Wheel_Test, MoveWaitsUntilTheWheelStandsStill) {
    zwo_FilterWheel wheel;
    wheel.Discover_Wheels();
    wheel.Connect(0);
    kvx_sim::Reset_Call_Counts();
    // Two slots at 100 ms each: still turning at the first look, there at the
    // next, 500 ms later.
    const auto start = Clock::now();
    EXPECT_EQ(wheel.Move_To_Slot(2), 3);
    const long ms = Ms_Since(start);
    EXPECT_GE(ms, 450);
    EXPECT_LT(ms, 1500);
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Efw, "EFWGetPosition"), 2);
    EXPECT_EQ(kvx_sim::Wheel_Slot(0), 2);
    EXPECT_EQ(wheel.Get_Position(), 3);

    // Wheel A has slots 0 to 4, so these are the nearest values outside. The count of 1 below is
    // the good move alone: bad positions are refused before the library is asked.
    for (int bad : {-1, 5})
        EXPECT_EQ(Message_Of([&] { wheel.Move_To_Slot(bad); }), "Attempt to move the filter wheel to an invalid position.");
    EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Efw, "EFWSetPosition"), 1);
    wheel.Close();
}

TEST_F(Zwo_Wheel_Test, WheelThatNeverComesToRestTimesOut) {
    zwo_FilterWheel wheel;
    wheel.Set_Wait_Limit(1000ms);
    wheel.Discover_Wheels();
    wheel.Connect(0);
    // A jammed wheel accepts the move but keeps reporting that it turns, so nothing but the wait
    // limit can end the call.
    kvx_sim::Jam_Wheel(0, true);
    const auto start = Clock::now();
    EXPECT_EQ(Message_Of([&] { wheel.Move_To_Slot(3); }),
              "Cannot get filter wheel position: the filter wheel did not come to rest within 1 second");
    const long ms = Ms_Since(start);
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(wheel.Get_Error_Text(),
              "Cannot get filter wheel position: the filter wheel did not come to rest within 1 second");

    // Freed, it arrives where it was sent.
    kvx_sim::Jam_Wheel(0, false);
    // The timed-out move was not taken back: slot 3 was still the target, which is position 4.
    EXPECT_EQ(wheel.Get_Position(), 4);

    // A connection that waits on a wheel for ever gives up too; the wheel
    // it opened is closed by Close.
    wheel.Close();
    // Without a number of calls the answer stays in force, so the connection can never learn the
    // wheel's slots.
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWGetProperty", EFW_ERROR_MOVING);
    wheel.Set_Wait_Limit(300ms);
    wheel.Set_Poll_Interval(50ms);
    // The 300 ms limit is rounded up to "1 second" in the text.
    EXPECT_EQ(Message_Of([&] { wheel.Connect(1); }),
              "Filter wheel connect error #2: the filter wheel did not come to rest within 1 second");
    // Opening had worked before the property query gave up, so the wheel is still held although
    // Connect threw. The caller has to Close it.
    EXPECT_TRUE(kvx_sim::Wheel_Open(1));
    wheel.Close();
    EXPECT_FALSE(kvx_sim::Wheel_Open(1));
}

TEST_F(Zwo_Wheel_Test, UnpluggedWheelFailsAtOnceAndClosesQuietly) {
    zwo_FilterWheel wheel;
    wheel.Discover_Wheels();
    wheel.Connect(0);
    // Unplugged while it turns: the library keeps saying "moving" with its
    // "removed" answer, which must end the wait.
    kvx_sim::Jam_Wheel(0, true);
    // The library is called directly, with id 1 for place 0, because Move_To_Slot would block on
    // the jammed wheel.
    ASSERT_EQ(EFWSetPosition(1, 4), EFW_SUCCESS);
    kvx_sim::Remove_Wheel(0);
    const auto start = Clock::now();
    EXPECT_EQ(Message_Of([&] { wheel.Get_Position(); }), "Cannot get filter wheel position: Filter Wheel Removed");
    // Well under the usual 500 ms between two looks, so the removal is noticed at the first look
    // and not after a pause.
    EXPECT_LT(Ms_Since(start), 200);
    EXPECT_EQ(Message_Of([&] { wheel.Move_To_Slot(1); }), "Unable to move the filter wheel: Filter Wheel Removed");
    wheel.Close();
}

TEST_F(Zwo_Wheel_Test, LibraryErrorsBecomeTexts) {
    // The table goes past both ends of the known codes: -1 and 10 get the same text as 6 and 8, so
    // an unknown code still gives a readable message.
    const std::pair<int, const char*> texts[] = {
        {0, "Success"},       {1, "Invalid Index"},          {2, "Invalid ID"},
        {3, "Invalid Value"}, {4, "Filter Wheel Removed"},   {5, "Filter Wheel is Moving"},
        {6, "Filter wheel Jammed / Undefined Error"},         {7, "General Error"},
        {8, "Filter wheel Jammed / Undefined Error"},         {9, "Filter Wheel Closed"},
        {-1, "Filter wheel Jammed / Undefined Error"},        {10, "Filter wheel Jammed / Undefined Error"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(zwo_FilterWheel::Efw_Error_Text(code), text) << code;

    zwo_FilterWheel wheel;
    // Each fault below lasts for one call, so the same action can be repeated and then succeeds.
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWGetID", EFW_ERROR_INVALID_INDEX, 1);
    EXPECT_EQ(Message_Of([&] { wheel.Discover_Wheels(); }), "Filter wheel initialisation error #1: Invalid Index");
    wheel.Discover_Wheels();
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWOpen", EFW_ERROR_CLOSED, 1);
    EXPECT_EQ(Message_Of([&] { wheel.Connect(0); }), "Filter wheel connect error #1: Filter Wheel Closed");
    EXPECT_EQ(wheel.Get_Error_Text(), "Filter wheel connect error #1: Filter Wheel Closed");
    // The number in the message tells the stage: #1 is opening the wheel, #2 is reading its
    // properties.
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWGetProperty", EFW_ERROR_GENERAL_ERROR, 1);
    EXPECT_EQ(Message_Of([&] { wheel.Connect(0); }), "Filter wheel connect error #2: General Error");
    // Connecting again works without a Close, even after the attempt that failed at stage 2.
    wheel.Connect(0);
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWSetPosition", EFW_ERROR_ERROR_STATE, 1);
    EXPECT_EQ(Message_Of([&] { wheel.Move_To_Slot(1); }),
              "Unable to move the filter wheel: Filter wheel Jammed / Undefined Error");
    kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWClose", EFW_ERROR_GENERAL_ERROR, 1);
    EXPECT_EQ(Message_Of([&] { wheel.Close(); }), "Unable to close the filter wheel: General Error");
    // A failed close must not forget the wheel: it still counts as open, so the second Close
    // reaches the library again and releases it.
    EXPECT_TRUE(kvx_sim::Wheel_Open(0));
    wheel.Close();
    EXPECT_FALSE(kvx_sim::Wheel_Open(0));
}

}  // namespace
}  // namespace kvx_test
