// The simulated ZWO EFW library answers as the filter wheel relies on:
// wheels from the environment, listing by index and ids, properties, moves
// that take their time, refusals, jammed and unplugged wheels.
#include "EFW_filter.h"
#include "kvx_sim_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvx_sim::Maker;
using kvx_sim::Wheel_Model;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Fields not named here keep their Wheel_Model defaults. The start slot is 0 unless given, so the
// tests can count slot distances from 0.
Wheel_Model Wheel(const char* name, int slots, std::chrono::milliseconds per_slot, int start = 0)
{
  Wheel_Model m;
  m.name = name;
  m.slots = slots;
  m.move_per_slot = per_slot;
  m.start_slot = start;
  return m;
}

class Zwo_Efw : public ::testing::Test {
protected:
  // A skip leaves SetUp at once and the test body is not run. Otherwise the variable goes before
  // the reset, so that wheels named in the caller's environment are not set up.
  void SetUp() override
  {
#ifndef KVX_SDK_STANDIN_ZWO_EFW
    GTEST_SKIP() << "built with the maker's own ZWO EFW library";
#endif
    unsetenv("KVX_SIM_ZWO_EFW");
    kvx_sim::Reset();
  }
  void TearDown() override
  {
    unsetenv("KVX_SIM_ZWO_EFW");
    kvx_sim::Reset();
  }

  // Walks the indexes, turns each into an id and reads the properties by id, without opening a
  // wheel. Name and slot count are joined, so "ZWO EFW Sim 7" with 7 slots becomes "ZWO EFW Sim
  // 7/7".
  static std::vector<std::string> Listed()
  {
    std::vector<std::string> names;
    const int count = EFWGetNum();
    for (int i = 0; i < count; ++i) {
      int id = -1;
      EXPECT_EQ(EFWGetID(i, &id), EFW_SUCCESS);
      EFW_INFO info{};
      EXPECT_EQ(EFWGetProperty(id, &info), EFW_SUCCESS);
      EXPECT_EQ(info.ID, id);
      names.push_back(std::string(info.Name) + "/" + std::to_string(info.slotNum));
    }
    return names;
  }

  static int Position(int id)
  {
    // Neither a slot nor the -1 of a turning wheel, so an output that was not written shows up.
    int position = -99;
    EXPECT_EQ(EFWGetPosition(id, &position), EFW_SUCCESS);
    return position;
  }

  // How long the wheel reports "moving" after the move was started.
  static long Move_Ms(int id, int slot)
  {
    // Taken before the command, so the command's own time counts too. The loop gives up after 5 s,
    // and a wheel that never arrives then fails the caller's upper limit instead of hanging the
    // test.
    const auto start = Clock::now();
    EXPECT_EQ(EFWSetPosition(id, slot), EFW_SUCCESS);
    while (Position(id) == -1 && Clock::now() - start < 5s) std::this_thread::sleep_for(2ms);
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }
};

TEST_F(Zwo_Efw, WheelsFromTheEnvironment)
{
  struct Case {
    const char* setting; // null: not set
    std::vector<std::string> listed;
  };
  // A number gives that many wheels of the default model, and a list gives wheels by name in its
  // order. The space after a comma is ignored, and an unknown name is dropped without losing the
  // others.
  const Case cases[] = {
      {nullptr, {"ZWO EFW Sim 5/5"}},
      {"none", {}},
      {"2", {"ZWO EFW Sim 5/5", "ZWO EFW Sim 5/5"}},
      {"ZWO EFW Sim 8, ZWO EFW Sim 7", {"ZWO EFW Sim 8/8", "ZWO EFW Sim 7/7"}},
      {"No Such Wheel,ZWO EFW Sim 7", {"ZWO EFW Sim 7/7"}},
  };
  for (const Case& c : cases) {
    if (c.setting)
      setenv("KVX_SIM_ZWO_EFW", c.setting, 1);
    else
      unsetenv("KVX_SIM_ZWO_EFW");
    // The reset must follow the change of the variable, because it makes the simulator take up the
    // new setting.
    kvx_sim::Reset();
    EXPECT_EQ(Listed(), c.listed) << (c.setting ? c.setting : "(not set)");
    EXPECT_EQ(kvx_sim::Wheel_Count(), static_cast<int>(c.listed.size()));
  }
  // Wheels are not cameras.
  EXPECT_EQ(kvx_sim::Camera_Count(Maker::Zwo_Efw), 0);
}

TEST_F(Zwo_Efw, IdsAreNotListingIndexesAndOutliveUnplugging)
{
  kvx_sim::Set_Wheels({Wheel("A", 5, 10ms), Wheel("B", 7, 10ms)});
  int id = 0;
  ASSERT_EQ(EFWGetID(0, &id), EFW_SUCCESS);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(EFWGetID(1, &id), EFW_SUCCESS);
  EXPECT_EQ(id, 2);
  // With two wheels the indexes are 0 and 1, so 2 is the first one refused.
  EXPECT_EQ(EFWGetID(2, &id), EFW_ERROR_INVALID_INDEX);
  EXPECT_EQ(EFWGetID(0, nullptr), EFW_ERROR_INVALID_VALUE);
  EFW_INFO info{};
  EXPECT_EQ(EFWGetProperty(0, &info), EFW_ERROR_INVALID_ID);
  EXPECT_EQ(EFWOpen(3), EFW_ERROR_INVALID_ID);

  ASSERT_EQ(EFWOpen(1), EFW_SUCCESS);
  // The simulator's own calls count wheels from 0, while the library's ids start at 1: wheel 0
  // here is id 1.
  EXPECT_TRUE(kvx_sim::Wheel_Open(0));
  kvx_sim::Remove_Wheel(0);
  EXPECT_EQ(EFWGetNum(), 1);
  // The listing closes up; the remaining wheel keeps its id.
  ASSERT_EQ(EFWGetID(0, &id), EFW_SUCCESS);
  EXPECT_EQ(id, 2);
  // An id that was once given out answers "removed", unlike 0 and 3 above, which never belonged to
  // a wheel and are invalid.
  EXPECT_EQ(EFWGetProperty(1, &info), EFW_ERROR_REMOVED);
  EXPECT_EQ(EFWOpen(1), EFW_ERROR_REMOVED);
  EXPECT_EQ(EFWClose(1), EFW_ERROR_REMOVED);
  EXPECT_FALSE(kvx_sim::Wheel_Open(0));
}

TEST_F(Zwo_Efw, MovesTakeTheShorterWayRoundAtTheModelsPace)
{
  kvx_sim::Set_Wheels({Wheel("A", 5, 60ms, 0)});
  ASSERT_EQ(EFWOpen(1), EFW_SUCCESS);
  EXPECT_EQ(Position(1), 0);

  // 0 to 2: two slots; 2 to 4: two; 4 to 0: one, through the end of the ring.
  const struct {
    int to;
    long steps;
  } moves[] = {{2, 2}, {4, 2}, {0, 1}, {0, 0}};
  for (const auto& m : moves) {
    const long ms = Move_Ms(1, m.to);
    // Two slots at 60 ms are 120 ms, so 115 to just under 370 ms is accepted. The 5 ms below allow
    // for rounding, the 250 ms above for polling and a busy machine.
    EXPECT_GE(ms, m.steps * 60 - 5) << "to " << m.to;
    EXPECT_LT(ms, m.steps * 60 + 250) << "to " << m.to;
    EXPECT_EQ(Position(1), m.to);
    EXPECT_EQ(kvx_sim::Wheel_Slot(0), m.to);
  }

  // While it turns: no position, no properties, no second move.
  ASSERT_EQ(EFWSetPosition(1, 3), EFW_SUCCESS);
  // From 0 to 3 is two slots backwards, 120 ms, and the checks below have to run within that time.
  EXPECT_EQ(Position(1), -1);
  EXPECT_EQ(kvx_sim::Wheel_Slot(0), -1);
  EFW_INFO info{};
  EXPECT_EQ(EFWGetProperty(1, &info), EFW_ERROR_MOVING);
  EXPECT_EQ(EFWSetPosition(1, 1), EFW_ERROR_MOVING);
}

TEST_F(Zwo_Efw, RefusesClosedWheelsAndBadValues)
{
  kvx_sim::Set_Wheels({Wheel("A", 5, 10ms)});
  int position = 0;
  EXPECT_EQ(EFWGetPosition(1, &position), EFW_ERROR_CLOSED);
  EXPECT_EQ(EFWSetPosition(1, 1), EFW_ERROR_CLOSED);
  EXPECT_EQ(EFWClose(1), EFW_ERROR_CLOSED);
  ASSERT_EQ(EFWOpen(1), EFW_SUCCESS);
  // Five slots are numbered 0 to 4, so 5 is the first value past the end.
  EXPECT_EQ(EFWSetPosition(1, 5), EFW_ERROR_INVALID_VALUE);
  EXPECT_EQ(EFWSetPosition(1, -1), EFW_ERROR_INVALID_VALUE);
  EXPECT_EQ(EFWGetPosition(1, nullptr), EFW_ERROR_INVALID_VALUE);
  EXPECT_EQ(EFWClose(1), EFW_SUCCESS);
  EXPECT_FALSE(kvx_sim::Wheel_Open(0));

  // Results set by the test come first.
  ASSERT_EQ(EFWOpen(1), EFW_SUCCESS);
  // Clears the calls made above, so that the count at the end covers just the two that follow.
  kvx_sim::Reset_Call_Counts();
  // The last argument limits the forced result to one call: the first read fails, the second
  // succeeds, and both are counted.
  kvx_sim::Set_Result(Maker::Zwo_Efw, "EFWGetPosition", EFW_ERROR_ERROR_STATE, 1);
  EXPECT_EQ(EFWGetPosition(1, &position), EFW_ERROR_ERROR_STATE);
  EXPECT_EQ(EFWGetPosition(1, &position), EFW_SUCCESS);
  EXPECT_EQ(kvx_sim::Call_Count(Maker::Zwo_Efw, "EFWGetPosition"), 2);
}

TEST_F(Zwo_Efw, JammedWheelTurnsUntilFreedAndUnpluggedWheelStaysMoving)
{
  kvx_sim::Set_Wheels({Wheel("A", 5, 10ms), Wheel("B", 5, 10ms)});
  ASSERT_EQ(EFWOpen(1), EFW_SUCCESS);
  kvx_sim::Jam_Wheel(0, true);
  ASSERT_EQ(EFWSetPosition(1, 3), EFW_SUCCESS);
  // Two slots at 10 ms need 20 ms, so after 100 ms only the jam can keep the wheel turning.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Position(1), -1);
  kvx_sim::Jam_Wheel(0, false);
  // Read without a wait: the time spent jammed counts towards the move, so the freed wheel is at
  // its target at once.
  EXPECT_EQ(Position(1), 3);

  ASSERT_EQ(EFWOpen(2), EFW_SUCCESS);
  ASSERT_EQ(EFWSetPosition(2, 2), EFW_SUCCESS);
  kvx_sim::Remove_Wheel(1);
  // Starts at 0 so that the -1 below must come from the failing call. Code that looks at the
  // position alone sees a wheel still moving.
  int position = 0;
  EXPECT_EQ(EFWGetPosition(2, &position), EFW_ERROR_REMOVED);
  EXPECT_EQ(position, -1);
}

} // namespace
