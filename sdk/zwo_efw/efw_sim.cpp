// Simulated ZWO EFW filter wheel library: the wheels of the shared
// simulation (sdk/sim), which turn one slot per model's move time.
#include "EFW_filter.h"

#include <cstring>

#include "sim_wheel.h"

namespace {

using kvx_sim::Clock;
using kvx_sim::Maker;
using kvx_sim::Wheel_Ptr;

// Every call passes the test hook first; a result set by the test is answered.
#define EFW_ENTER(name)                                                  \
  if (auto injected = kvx_sim::Enter(Maker::Zwo_Efw, name)) return *injected

// The open wheel with this id, with its lock taken; the code to answer
// otherwise (unknown, unplugged or not open).
int Open_Wheel(int id, Wheel_Ptr& wheel, std::unique_lock<std::mutex>& lock)
{
  wheel = kvx_sim::Wheel_By_Id(id);
  if (!wheel) return EFW_ERROR_INVALID_ID;
  lock = std::unique_lock<std::mutex>(wheel->mutex);
  if (wheel->removed) return EFW_ERROR_REMOVED;
  if (!wheel->open) return EFW_ERROR_CLOSED;
  wheel->Advance(Clock::now());
  return EFW_SUCCESS;
}

} // namespace

extern "C" {

const char* EFWGetSDKVersion(void) { return "1, 7, 0"; }

int EFWGetNum(void)
{
  EFW_ENTER("EFWGetNum");
  return kvx_sim::Listed_Wheels();
}

int EFWGetID(int index, int* id)
{
  EFW_ENTER("EFWGetID");
  if (!id) return EFW_ERROR_INVALID_VALUE;
  Wheel_Ptr wheel = kvx_sim::Wheel_At(index);
  if (!wheel) return EFW_ERROR_INVALID_INDEX;
  *id = wheel->id;
  return EFW_SUCCESS;
}

int EFWGetProperty(int id, EFW_INFO* info)
{
  EFW_ENTER("EFWGetProperty");
  if (!info) return EFW_ERROR_INVALID_VALUE;
  Wheel_Ptr wheel = kvx_sim::Wheel_By_Id(id);
  if (!wheel) return EFW_ERROR_INVALID_ID;
  std::lock_guard<std::mutex> lock(wheel->mutex);
  if (wheel->removed) return EFW_ERROR_REMOVED;
  wheel->Advance(Clock::now());
  if (wheel->moving) return EFW_ERROR_MOVING;
  std::memset(info, 0, sizeof *info);
  info->ID = wheel->id;
  std::strncpy(info->Name, wheel->model.name.c_str(), sizeof info->Name - 1);
  info->slotNum = wheel->model.slots;
  return EFW_SUCCESS;
}

int EFWOpen(int id)
{
  EFW_ENTER("EFWOpen");
  Wheel_Ptr wheel = kvx_sim::Wheel_By_Id(id);
  if (!wheel) return EFW_ERROR_INVALID_ID;
  std::lock_guard<std::mutex> lock(wheel->mutex);
  if (wheel->removed) return EFW_ERROR_REMOVED;
  wheel->open = true;
  return EFW_SUCCESS;
}

int EFWClose(int id)
{
  EFW_ENTER("EFWClose");
  Wheel_Ptr wheel;
  std::unique_lock<std::mutex> lock;
  const int code = Open_Wheel(id, wheel, lock);
  if (code != EFW_SUCCESS) return code;
  wheel->open = false;
  return EFW_SUCCESS;
}

int EFWSetPosition(int id, int slot)
{
  EFW_ENTER("EFWSetPosition");
  Wheel_Ptr wheel;
  std::unique_lock<std::mutex> lock;
  const int code = Open_Wheel(id, wheel, lock);
  if (code != EFW_SUCCESS) return code;
  if (slot < 0 || slot >= wheel->model.slots) return EFW_ERROR_INVALID_VALUE;
  if (wheel->moving) return EFW_ERROR_MOVING;
  wheel->Start_Move(Clock::now(), slot);
  return EFW_SUCCESS;
}

int EFWGetPosition(int id, int* slot)
{
  EFW_ENTER("EFWGetPosition");
  if (!slot) return EFW_ERROR_INVALID_VALUE;
  Wheel_Ptr wheel;
  std::unique_lock<std::mutex> lock;
  const int code = Open_Wheel(id, wheel, lock);
  // An unplugged wheel leaves the position at "moving".
  if (code == EFW_ERROR_REMOVED) *slot = -1;
  if (code != EFW_SUCCESS) return code;
  *slot = wheel->moving ? -1 : wheel->slot;
  return EFW_SUCCESS;
}

}
