// The cameras attached to each simulated library, the test control, and the
// timing helpers the libraries share.
#include "sim_device.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <thread>

namespace kvx_sim {

namespace {

// Narrows the half-open range from a to b from both ends, so text of nothing but white space comes
// back empty. The casts matter because std::isspace is undefined for negative char values.
std::string Trim(std::string_view text)
{
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

} // namespace

// Sorts the value into the three kinds of setting. Unset or blank text leaves the count at -1,
// which makes Startup_Models use its default; "none" gives 0; digits alone give a count, so "12"
// becomes 8 by kMost_Devices. Other text is read as names, even "-1", since the minus sign is not
// a digit.
Startup_Setting Read_Startup_Setting(const char* variable)
{
  Startup_Setting setting;
  const char* text = std::getenv(variable);
  if (!text) return setting;
  const std::string value = Trim(text);
  const bool number = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (value == "none" || value == "NONE") {
    setting.count = 0;
  } else if (number) {
    setting.count = std::min(std::atoi(value.c_str()), kMost_Devices);
  } else if (!value.empty()) {
    setting.names_given = true;
    std::size_t start = 0;
    // The last name has no comma after it, so its end is set to the size and start then becomes
    // size + 1, which ends the loop. After a trailing comma start equals the size, where substr is
    // still valid and yields an empty name that is skipped.
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      const std::string name = Trim(std::string_view(value).substr(start, comma - start));
      if (!name.empty()) setting.names.push_back(name);
      start = comma + 1;
    }
  }
  return setting;
}

namespace {

// Sizes the array that is indexed by the Maker value itself, so Nncam has to stay the last
// enumerator.
constexpr std::size_t kMakers = static_cast<std::size_t>(Maker::Nncam) + 1;

struct Call_Rule {
  int code = 0;
  int times = 0; // calls left to answer; -1 without end
};

// What the registry holds for one maker. A camera's id is its position in `devices`, so entries
// are not erased one by one when a camera is unplugged. The transparent std::less<> lets Enter
// look a call up by string_view without building a string.
struct Maker_State {
  std::vector<Device_Ptr> devices;
  std::map<std::string, int, std::less<>> counts;
  std::map<std::string, Call_Rule, std::less<>> results;
  std::map<std::string, std::chrono::milliseconds, std::less<>> delays;
};

// One mutex guards the state of every maker. Attach takes device mutexes while this one is held,
// so the order is registry first, then device; a thread holding a device's mutex must not call a
// function that locks the registry.
struct Registry {
  std::mutex mutex;
  std::array<Maker_State, kMakers> makers;
};

const char* Environment_Name(Maker maker)
{
  switch (maker) {
  case Maker::Zwo_Asi: return "KVX_SIM_ZWO_ASI";
  case Maker::Zwo_Efw: return "KVX_SIM_ZWO_EFW";
  case Maker::Svbony: return "KVX_SIM_SVBONY";
  case Maker::Qhy: return "KVX_SIM_QHY";
  case Maker::Player_One: return "KVX_SIM_PLAYER_ONE";
  case Maker::Lumenera: return "KVX_SIM_LUMENERA";
  case Maker::Atik_Artemis: return "KVX_SIM_ATIK_ARTEMIS";
  case Maker::Atik_Camera: return "KVX_SIM_ATIK_CAMERA";
  case Maker::Altaircam: return "KVX_SIM_ALTAIRCAM";
  case Maker::Toupcam: return "KVX_SIM_TOUPCAM";
  case Maker::Omegonprocam: return "KVX_SIM_OMEGONPROCAM";
  case Maker::Starshootg: return "KVX_SIM_STARSHOOTG";
  case Maker::Nncam: return "KVX_SIM_NNCAM";
  }
  return "";
}

// Cameras a library presents when the environment says nothing: one for
// each library that simulates cameras so far.
int Default_Camera_Count(Maker maker)
{
  switch (maker) {
  case Maker::Zwo_Asi:
  case Maker::Svbony:
  case Maker::Qhy:
  case Maker::Player_One:
  case Maker::Lumenera:
  case Maker::Altaircam:
  case Maker::Toupcam:
  case Maker::Omegonprocam:
  case Maker::Starshootg:
  case Maker::Nncam:
  case Maker::Atik_Artemis:
  case Maker::Atik_Camera: return 1;
  default: return 0;
  }
}

std::vector<Camera_Model> Startup_Cameras(Maker maker)
{
  return Startup_Models(Environment_Name(maker), Catalogue(maker), Default_Camera_Count(maker));
}

// Replaces a maker's cameras; once the registry is in use, its mutex must be held. The old devices
// are marked removed first, which wakes threads waiting on them, and those threads' own Device_Ptr
// keeps the device alive until they let go. Ids start again at 0.
void Attach(Maker_State& state, const std::vector<Camera_Model>& cameras)
{
  for (const Device_Ptr& d : state.devices) d->Remove();
  state.devices.clear();
  int id = 0;
  for (const Camera_Model& m : cameras) state.devices.push_back(std::make_shared<Device>(m, id++));
}

Registry& The_Registry()
{
  // The static's initialiser runs once even if several threads arrive together, and no other
  // thread can reach the registry yet, so Attach needs no lock here. Nothing called from the
  // initialiser may call The_Registry again.
  static Registry* registry = [] {
    auto* r = new Registry; // lives for the whole process: libraries may call in during exit
    for (std::size_t i = 0; i < kMakers; ++i) Attach(r->makers[i], Startup_Cameras(static_cast<Maker>(i)));
    return r;
  }();
  return *registry;
}

Maker_State& State_Of(Registry& r, Maker maker) { return r.makers[static_cast<std::size_t>(maker)]; }

// The registry's lock ends with this function, and callers lock the device only afterwards,
// through the shared pointer they received.
Device_Ptr Find(Maker maker, int id)
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Maker_State& s = State_Of(r, maker);
  if (id < 0 || id >= static_cast<int>(s.devices.size())) return nullptr;
  return s.devices[static_cast<std::size_t>(id)];
}

} // namespace

// ---- Devices ----

Device::Device(const Camera_Model& m, int device_id) : model(m), id(device_id) {}

void Device::Remove()
{
  // Setting the flag under the mutex keeps a waiter from missing the notification between its
  // check of Removed() and falling asleep.
  std::lock_guard<std::mutex> lock(mutex);
  removed_.store(true);
  changed.notify_all();
}

void Device::Count_Delivered()
{
  ++delivered;
  // With a budget of 3 the third delivered frame brings it to 0 and unplugs the camera. Remove()
  // cannot be used here: it would lock the mutex the caller already holds.
  if (remove_after > 0 && --remove_after == 0) {
    remove_after = -1;
    removed_.store(true);
    changed.notify_all();
  }
}

Device_Ptr Device_By_Id(Maker maker, int id) { return Find(maker, id); }

// Index and id part ways once a camera is unplugged: of ids 0, 1 and 2 with 1 removed, index 1 is
// the camera with id 2.
Device_Ptr Device_At(Maker maker, int index)
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  int seen = 0;
  for (const Device_Ptr& d : State_Of(r, maker).devices) {
    if (d->Removed()) continue;
    if (seen++ == index) return d;
  }
  return nullptr;
}

std::optional<int> Enter(Maker maker, const char* call)
{
  std::optional<int> answer;
  std::chrono::milliseconds delay{0};
  {
    Registry& r = The_Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Maker_State& s = State_Of(r, maker);
    const std::string_view name(call);
    auto count = s.counts.find(name);
    if (count == s.counts.end())
      s.counts.emplace(std::string(name), 1);
    else
      ++count->second;
    auto d = s.delays.find(name);
    if (d != s.delays.end()) delay = d->second;
    auto rule = s.results.find(name);
    // A rule set for 2 times answers two calls and then stays in the map at 0, where it has no
    // effect; a negative number is never counted down.
    if (rule != s.results.end() && rule->second.times != 0) {
      answer = rule->second.code;
      if (rule->second.times > 0) --rule->second.times;
    }
  }
  // Sleeping after the registry's lock is released lets other calls go on during the delay. A call
  // with a set result is delayed as well.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  return answer;
}

// ---- Test control ----

void Reset()
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (std::size_t i = 0; i < kMakers; ++i) {
    Maker_State& s = r.makers[i];
    // The environment is read again here, so a variable changed since the start takes effect.
    Attach(s, Startup_Cameras(static_cast<Maker>(i)));
    s.counts.clear();
    s.results.clear();
    s.delays.clear();
  }
  Reset_Wheels();
}

void Set_Cameras(Maker maker, const std::vector<Camera_Model>& cameras)
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Attach(State_Of(r, maker), cameras);
}

int Camera_Count(Maker maker)
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto& devices = State_Of(r, maker).devices;
  return static_cast<int>(std::count_if(devices.begin(), devices.end(),
                                        [](const Device_Ptr& d) { return !d->Removed(); }));
}

void Set_Content(Maker maker, int camera, const Frame_Content& content)
{
  if (Device_Ptr d = Find(maker, camera)) {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->content = content;
  }
}

void Fail_Exposures(Maker maker, int camera, bool fail)
{
  if (Device_Ptr d = Find(maker, camera)) {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->fail_exposures = fail;
  }
}

void Skip_Frames(Maker maker, int camera, int frames)
{
  if (frames <= 0) return;
  if (Device_Ptr d = Find(maker, camera)) {
    std::lock_guard<std::mutex> lock(d->mutex);
    // Calls add up until the stream delivers its next frame. A sleeping waiter needs no notice: it
    // wakes for the frame it expected, finds the larger count and sleeps on.
    d->skip_next += frames;
  }
}

void Remove_Camera(Maker maker, int camera)
{
  if (Device_Ptr d = Find(maker, camera)) d->Remove();
}

void Remove_After_Frames(Maker maker, int camera, int frames)
{
  if (Device_Ptr d = Find(maker, camera)) {
    // This comes before the lock because Remove() takes the same mutex itself.
    if (frames <= 0) {
      d->Remove();
      return;
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    d->remove_after = frames;
  }
}

void Set_Result(Maker maker, const std::string& call, int code, int times)
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Replaces an earlier rule for the same call, along with what was left of its count.
  State_Of(r, maker).results[call] = Call_Rule{code, times};
}

void Clear_Results()
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (Maker_State& s : r.makers) s.results.clear();
}

void Set_Delay(Maker maker, const std::string& call, std::chrono::milliseconds delay)
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  State_Of(r, maker).delays[call] = delay;
}

int Call_Count(Maker maker, const std::string& call)
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto& counts = State_Of(r, maker).counts;
  auto it = counts.find(call);
  return it == counts.end() ? 0 : it->second;
}

void Reset_Call_Counts()
{
  Registry& r = The_Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (Maker_State& s : r.makers) s.counts.clear();
}

std::uint64_t Frames_Delivered(Maker maker, int camera)
{
  Device_Ptr d = Find(maker, camera);
  if (!d) return 0;
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->delivered;
}

std::uint64_t Frames_Dropped(Maker maker, int camera)
{
  Device_Ptr d = Find(maker, camera);
  if (!d) return 0;
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->dropped;
}

// ---- Timing ----

void Stream_Clock::Start(Clock::time_point now, double interval_us)
{
  running_ = true;
  started_ = anchor_ = now;
  anchor_count_ = 0;
  // The floor of one microsecond keeps Completed from dividing by zero.
  interval_us_ = std::max(1.0, interval_us);
}

void Stream_Clock::Retime(Clock::time_point now, double interval_us)
{
  if (!running_) {
    interval_us_ = std::max(1.0, interval_us);
    return;
  }
  // The count must be taken before the anchor and interval change, as Completed uses both. Retimed
  // 35 ms into a 10 ms stream, it keeps 3 frames; the half-finished fourth starts over and takes
  // one full new interval.
  anchor_count_ = Completed(now);
  anchor_ = now;
  interval_us_ = std::max(1.0, interval_us);
}

std::uint64_t Stream_Clock::Completed(Clock::time_point now) const
{
  if (!running_ || now <= anchor_) return anchor_count_;
  const double us = std::chrono::duration<double, std::micro>(now - anchor_).count();
  return anchor_count_ + static_cast<std::uint64_t>(us / interval_us_);
}

Clock::time_point Stream_Clock::Completion(std::uint64_t n) const
{
  // The inverse of Completed: with 3 frames at the anchor and a 20 ms interval, frame 5 completes
  // 40 ms after the anchor. Frames already counted there give the anchor time itself.
  const double frames = n > anchor_count_ ? static_cast<double>(n - anchor_count_) : 0.0;
  return anchor_ + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double, std::micro>(frames * interval_us_));
}

double Stream_Clock::Seconds(Clock::time_point now) const
{
  return std::chrono::duration<double>(now - started_).count();
}

namespace {
constexpr double kCoolerReach = 35.0;  // degrees below ambient at full power
constexpr double kCoolerTimeS = 10.0;  // time constant of the sensor temperature
} // namespace

// Moves the temperature exponentially towards its goal for the time since the last call; the first
// call only notes the time. From 20 degrees with a target of -10, ten seconds leave 30 * exp(-1),
// about 11 degrees, to go, so it reads about 1. A target of -30 is out of reach and the goal stops
// at -15.
void Cooler_Model::Advance(Clock::time_point now)
{
  if (!started_) {
    started_ = true;
    last_ = now;
    return;
  }
  const double dt = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (dt <= 0) return;
  const double goal = on_ ? std::max(target_, ambient_ - kCoolerReach) : ambient_;
  temperature_ = goal + (temperature_ - goal) * std::exp(-dt / kCoolerTimeS);
}

void Cooler_Model::Set(Clock::time_point now, bool on, double target_c)
{
  // The time up to now has to pass under the old setting before the new one is stored.
  Advance(now);
  on_ = on;
  target_ = target_c;
}

double Cooler_Model::Temperature(Clock::time_point now)
{
  Advance(now);
  return temperature_;
}

int Cooler_Model::Power_Percent(Clock::time_point now)
{
  Advance(now);
  if (!on_) return 0;
  // Holding a temperature costs power in proportion to the difference from
  // ambient; still pulling down costs the rest.
  double hold = (ambient_ - std::max(target_, ambient_ - kCoolerReach)) / kCoolerReach * 100.0;
  // At 20 degrees ambient, holding -1 costs 21 / 35, or 60%; while the sensor is more than half a
  // degree above the target the power is 100%. A target above ambient makes `hold` negative, which
  // the clamp below turns into 0.
  double pull = temperature_ > target_ + 0.5 ? 100.0 : hold;
  return static_cast<int>(std::lround(std::clamp(std::max(hold, pull), 0.0, 100.0)));
}

double Readout_Us(std::size_t bytes, double mb_per_s)
{
  // A rate of zero or less means no readout time. Otherwise 2,073,600 bytes at 300 MB/s take 6912
  // microseconds.
  if (mb_per_s <= 0) return 0.0;
  return static_cast<double>(bytes) / mb_per_s; // bytes per microsecond = MB/s
}

} // namespace kvx_sim
