// The filter wheels attached to the simulated ZWO EFW library and their
// test control.
#include "sim_wheel.h"

#include <algorithm>

namespace kvx_sim {

namespace {

// Keeps the list of simulated filter wheels, built from the environment on first use and replaced
// as a whole by Set_Wheels or Reset_Wheels. Wheels are found by id or listed index for the
// library, and by position for the test control. A movement is just a stored arrival time, so
// Advance has to run before a slot is read. Where two locks are held, the registry's is taken
// before the wheel's; the reverse order could deadlock.
constexpr const char* kWheel_Variable = "KVX_SIM_ZWO_EFW";

struct Wheel_Registry {
  std::mutex mutex;
  std::vector<Wheel_Ptr> wheels; // in the order given; id = position + 1
};

// One wheel of the default model unless the environment says otherwise.
std::vector<Wheel_Model> Startup_Wheels() { return Startup_Models(kWheel_Variable, Wheel_Catalogue(), 1); }

// The caller holds r.mutex, except in Registry, where no other thread can reach r yet. Old wheels
// are marked removed before the list drops them, so whoever still holds one can tell that it is
// gone.
void Attach(Wheel_Registry& r, const std::vector<Wheel_Model>& models)
{
  for (const Wheel_Ptr& w : r.wheels) {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->removed = true;
  }
  r.wheels.clear();
  int id = 1;
  for (const Wheel_Model& m : models) r.wheels.push_back(std::make_shared<Wheel>(m, id++));
}

Wheel_Registry& Registry()
{
  static Wheel_Registry* registry = [] {
    auto* r = new Wheel_Registry; // lives for the whole process, like the cameras' registry
    Attach(*r, Startup_Wheels());
    return r;
  }();
  return *registry;
}

// By position in the list given to Set_Wheels.
Wheel_Ptr Wheel_Of(int wheel)
{
  Wheel_Registry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (wheel < 0 || wheel >= static_cast<int>(r.wheels.size())) return nullptr;
  return r.wheels[static_cast<std::size_t>(wheel)];
}

bool Listed(const Wheel_Ptr& w)
{
  std::lock_guard<std::mutex> lock(w->mutex);
  return !w->removed;
}

} // namespace

// ---- Wheels ----

Wheel::Wheel(const Wheel_Model& m, int wheel_id) : model(m), id(wheel_id)
{
  const int slots = std::max(model.slots, 1);
  slot = target = std::clamp(model.start_slot, 0, slots - 1);
}

void Wheel::Advance(Clock::time_point now)
{
  if (moving && !jammed && now >= arrival) {
    moving = false;
    slot = target;
  }
}

void Wheel::Start_Move(Clock::time_point now, int to)
{
  const int slots = std::max(model.slots, 1);
  // Takes the shorter way round: with 7 slots, going from 1 to 6 is 5 forward or 2 back, so 2
  // steps. Adding slots before the second remainder keeps a backward move from giving a negative
  // count.
  const int forward = ((to - slot) % slots + slots) % slots;
  const int steps = std::min(forward, slots - forward);
  target = to;
  if (steps == 0) return;
  moving = true;
  arrival = now + model.move_per_slot * steps;
}

int Listed_Wheels()
{
  Wheel_Registry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<int>(std::count_if(r.wheels.begin(), r.wheels.end(), Listed));
}

Wheel_Ptr Wheel_At(int index)
{
  Wheel_Registry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  int seen = 0;
  // A removed wheel keeps its place in the list but is skipped here: with the first of two
  // removed, index 0 gives the wheel with id 2.
  for (const Wheel_Ptr& w : r.wheels) {
    if (!Listed(w)) continue;
    if (seen++ == index) return w;
  }
  return nullptr;
}

Wheel_Ptr Wheel_By_Id(int id) { return Wheel_Of(id - 1); }

void Reset_Wheels()
{
  Wheel_Registry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Attach(r, Startup_Wheels());
}

// ---- Test control ----

void Set_Wheels(const std::vector<Wheel_Model>& wheels)
{
  Wheel_Registry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Attach(r, wheels);
}

int Wheel_Count() { return Listed_Wheels(); }

void Remove_Wheel(int wheel)
{
  if (Wheel_Ptr w = Wheel_Of(wheel)) {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->removed = true;
    w->open = false;
  }
}

void Jam_Wheel(int wheel, bool jammed)
{
  if (Wheel_Ptr w = Wheel_Of(wheel)) {
    std::lock_guard<std::mutex> lock(w->mutex);
    const Clock::time_point now = Clock::now();
    // Settled first, so a move whose arrival has already passed counts as finished and is not
    // caught by the jam.
    w->Advance(now);
    w->jammed = jammed;
    // Freed: the move that was under way ends now.
    if (!jammed && w->moving) w->arrival = now;
  }
}

bool Wheel_Open(int wheel)
{
  Wheel_Ptr w = Wheel_Of(wheel);
  if (!w) return false;
  std::lock_guard<std::mutex> lock(w->mutex);
  return w->open;
}

int Wheel_Slot(int wheel)
{
  Wheel_Ptr w = Wheel_Of(wheel);
  if (!w) return -1;
  std::lock_guard<std::mutex> lock(w->mutex);
  w->Advance(Clock::now());
  return w->moving ? -1 : w->slot;
}

} // namespace kvx_sim
