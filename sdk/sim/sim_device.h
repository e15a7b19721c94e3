// What the simulated libraries share: the cameras attached to each library,
// the hook every library function passes first, and the timing of frames,
// exposures and coolers.
#ifndef KVX_SDK_SIM_DEVICE_H
#define KVX_SDK_SIM_DEVICE_H

#include "kvx_sim_control.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvx_sim {

using Clock = std::chrono::steady_clock;

// One attached camera. A library keeps its own state for the camera in
// `library_state` and guards it, and the fields below, with `mutex`; waits
// use `changed`, which is notified whenever something may end a wait
// (unplugging included).
class Device {
public:
  Device(const Camera_Model& model, int id);

  const Camera_Model model;
  const int id;

  std::mutex mutex;
  std::condition_variable changed;

  // Written under `mutex`.
  Frame_Content content;
  bool fail_exposures = false;
  int remove_after = -1; // frames left before it unplugs itself; -1 never
  std::uint64_t delivered = 0;
  std::uint64_t dropped = 0;
  int skip_next = 0; // video frames the stream is to lose next

  bool Removed() const { return removed_.load(); }
  // Unplugs the camera and wakes every wait. Takes `mutex`.
  void Remove();
  // Counts one delivered frame and unplugs the camera when its budget ran
  // out. Called with `mutex` held.
  void Count_Delivered();

  // The library's state for this camera, made on first use. Call with
  // `mutex` held; one library uses one type.
  template <class T> T& State()
  {
    if (!library_state_) library_state_ = std::make_shared<T>();
    return *static_cast<T*>(library_state_.get());
  }

private:
  std::atomic<bool> removed_{false};
  std::shared_ptr<void> library_state_;
};

using Device_Ptr = std::shared_ptr<Device>;

// The camera with this id (its position in the attached list), null when
// there is none. Unplugged cameras are still found.
Device_Ptr Device_By_Id(Maker maker, int id);
// The index-th camera of the listing (unplugged cameras skipped), null
// when there is none.
Device_Ptr Device_At(Maker maker, int index);

// Every simulated library function passes here first: the call is counted,
// any delay set for it is waited out, and when a test set a result for it
// that result is answered and the function must return it at once.
std::optional<int> Enter(Maker maker, const char* call);

// A video stream: frames complete one interval apart from its start.
class Stream_Clock {
public:
  void Start(Clock::time_point now, double interval_us);
  // A new interval from now on; frames completed so far stay counted.
  void Retime(Clock::time_point now, double interval_us);
  void Stop() { running_ = false; }
  bool Running() const { return running_; }
  // Frames completed by `now`.
  std::uint64_t Completed(Clock::time_point now) const;
  // When frame number n (counted from 1) completes.
  Clock::time_point Completion(std::uint64_t n) const;
  double Interval_Us() const { return interval_us_; }
  // Seconds since the stream started.
  double Seconds(Clock::time_point now) const;

private:
  bool running_ = false;
  Clock::time_point started_{};
  Clock::time_point anchor_{};
  std::uint64_t anchor_count_ = 0;
  double interval_us_ = 1000.0;
};

// Sensor temperature under a regulated cooler, followed lazily.
class Cooler_Model {
public:
  explicit Cooler_Model(double ambient_c = 20.0) : ambient_(ambient_c), temperature_(ambient_c) {}
  void Set(Clock::time_point now, bool on, double target_c);
  double Temperature(Clock::time_point now);
  int Power_Percent(Clock::time_point now);

private:
  void Advance(Clock::time_point now);
  double ambient_;
  double temperature_;
  bool on_ = false;
  double target_ = 0.0;
  bool started_ = false;
  Clock::time_point last_{};
};

// Devices a library presents at most.
constexpr int kMost_Devices = 8;

// What an environment variable KVX_SIM_<MAKER> asks for: nothing (count -1,
// no names), a number of default devices, or model names in order.
struct Startup_Setting {
  int count = -1;
  bool names_given = false;
  std::vector<std::string> names;
};
Startup_Setting Read_Startup_Setting(const char* variable);

// The models the variable asks for, found by name in the catalogue (a name
// it does not hold is reported on standard error), or default_count of the
// catalogue's first model; kMost_Devices at the most.
template <class Model>
std::vector<Model> Startup_Models(const char* variable, const std::vector<Model>& catalogue, int default_count)
{
  const Startup_Setting setting = Read_Startup_Setting(variable);
  std::vector<Model> models;
  if (setting.names_given) {
    for (const std::string& name : setting.names) {
      if (static_cast<int>(models.size()) >= kMost_Devices) break;
      auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                [&](const Model& m) { return m.name == name; });
      if (found != catalogue.end())
        models.push_back(*found);
      else
        std::fprintf(stderr, "%s: no simulated model named \"%s\"\n", variable, name.c_str());
    }
    return models;
  }
  const int count = catalogue.empty() ? 0 : setting.count < 0 ? default_count : setting.count;
  for (int i = 0; i < count; ++i) models.push_back(catalogue.front());
  return models;
}

// The wheels of the environment or the default (part of Reset()).
void Reset_Wheels();

// Readout time of one frame of `bytes` at `mb_per_s` (microseconds).
double Readout_Us(std::size_t bytes, double mb_per_s);

} // namespace kvx_sim

#endif
