// What the simulated camera libraries share besides the attached devices:
// the frame renderer, a camera's table of controls, and the waits for the
// next frame of a video stream or the end of an exposure.
#ifndef KVX_SDK_SIM_CAMERA_H
#define KVX_SDK_SIM_CAMERA_H

#include "sim_device.h"
#include "sim_scene.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace kvx_sim {

// Frames are drawn here, under a lock of their own: a library draws with its
// device mutex released, so control calls from another thread never wait for
// a frame copy.
class Renderer {
public:
  explicit Renderer(const Camera_Model& model) : generator_(model) {}
  void Draw(const Frame_Geometry& geometry, const Exposure_Settings& settings,
            const Frame_Content& content, double seconds, unsigned char* out);

private:
  std::mutex mutex_;
  Frame_Generator generator_;
};

// One control of a camera as its library lists it.
struct Control {
  int id;
  const char* name;
  const char* description;
  long min;
  long max;
  long def;
  bool auto_supported;
  bool writable;
  long value;
  bool is_auto;
};

// The geometry of a region of the binned sensor whose 16-bit samples carry
// the ADC value in their top bits, as every simulated library delivers them.
Frame_Geometry Region_Geometry(int width, int height, int bin, int x, int y, Pixel_Layout layout);

// Hands a frame out: counts it as delivered, lets go of the device's lock
// and draws the frame into `out`, whose size the caller checked.
void Deliver(Device& d, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Renderer>& renderer,
             Frame_Geometry geometry, Exposure_Settings settings, Frame_Content content, double seconds,
             unsigned char* out);

// Fills a list of the library's record: the values, then `end` when there is
// room for it (a zero-ended list gets 0, a list with an end mark its mark).
template <std::size_t N>
void Fill_List(int (&list)[N], const std::vector<int>& values, int end)
{
  std::size_t n = 0;
  for (int v : values)
    if (n + 1 < N) list[n++] = v;
  list[n] = end;
}

// Adds a control at its default value, automatic mode off.
void Add_Control(std::vector<Control>& controls, int id, const char* name, const char* description,
                 long min, long max, long def, bool auto_supported, bool writable);
Control* Find_Control(std::vector<Control>& controls, int id);
long Value_Of(const std::vector<Control>& controls, int id, long fallback);

// The capability record of the control at `index` (the ZWO and SVBONY
// records share their field names); false past the end of the list.
template <class Caps>
bool Fill_Caps(const std::vector<Control>& controls, int index, Caps& caps)
{
  if (index < 0 || index >= static_cast<int>(controls.size())) return false;
  const Control& c = controls[static_cast<std::size_t>(index)];
  std::memset(&caps, 0, sizeof caps);
  std::strncpy(caps.Name, c.name, sizeof caps.Name - 1);
  std::strncpy(caps.Description, c.description, sizeof caps.Description - 1);
  caps.MaxValue = c.max;
  caps.MinValue = c.min;
  caps.DefaultValue = c.def;
  caps.IsAutoSupported = c.auto_supported;
  caps.IsWritable = c.writable;
  caps.ControlType = c.id;
  return true;
}

// Reads a control's value and automatic flag; the sensor temperature (in
// tenths of a degree) and the cooler power come from the cooler. Null when
// the camera has no such control.
const Control* Read_Control(std::vector<Control>& controls, int id, Cooler_Model& cooler, int temperature_id,
                            int power_id, long& value);

// Writes a control, brought into its range; false when the camera has no
// such control or it is read only.
bool Write_Control(std::vector<Control>& controls, int id, long value, bool is_auto);

// A camera's device, locked, with the library's state for it; empty when
// the library has no camera of that id.
template <class State>
struct Locked_Camera {
  Device_Ptr device;
  std::unique_lock<std::mutex> lock;
  State* cam = nullptr;
};

template <class State>
Locked_Camera<State> Lock_Camera(Maker maker, int id)
{
  Locked_Camera<State> c;
  c.device = Device_By_Id(maker, id);
  if (!c.device) return c;
  c.lock = std::unique_lock<std::mutex>(c.device->mutex);
  c.cam = &c.device->template State<State>();
  return c;
}

// How a wait ended.
enum class Wait_End {
  Ready,   // the frame or exposure is there
  Timeout, // the deadline passed first
  Removed, // the camera was unplugged
  Ended    // the stream, exposure or session was ended by another call
};

// `now` moved on by a number of microseconds.
Clock::time_point After_Us(Clock::time_point now, double us);

// Waits, with the device's mutex held in `lock` (released while asleep),
// until the video stream has completed a frame beyond the `fetched` ones
// (and beyond the frames it is to lose, Skip_Frames). `still_on` is asked
// after every wake-up, under the lock; false ends the wait (the stream
// stopped, the camera closed). On Ready, `fetched` is the newest completed
// frame and the frames skipped count as dropped: a library keeps only the
// newest frame.
template <class Still_On>
Wait_End Wait_Video_Frame(Device& d, std::unique_lock<std::mutex>& lock, const Stream_Clock& video,
                          std::uint64_t& fetched, Clock::time_point deadline, Still_On still_on)
{
  for (;;) {
    if (d.Removed()) return Wait_End::Removed;
    if (!still_on()) return Wait_End::Ended;
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = deadline;
    if (video.Running()) {
      const std::uint64_t lost = static_cast<std::uint64_t>(std::max(d.skip_next, 0));
      const std::uint64_t completed = video.Completed(now);
      if (completed > fetched + lost) {
        d.dropped += completed - fetched - 1;
        d.skip_next = 0;
        fetched = completed;
        return Wait_End::Ready;
      }
      wake = std::min(deadline, video.Completion(fetched + lost + 1));
    }
    if (now >= deadline) return Wait_End::Timeout;
    d.changed.wait_until(lock, wake);
  }
}

// Waits, as above, until the time `end` has come.
template <class Still_On>
Wait_End Wait_Until(Device& d, std::unique_lock<std::mutex>& lock, Clock::time_point end,
                    Clock::time_point deadline, Still_On still_on)
{
  for (;;) {
    if (d.Removed()) return Wait_End::Removed;
    if (!still_on()) return Wait_End::Ended;
    const Clock::time_point now = Clock::now();
    if (now >= end) return Wait_End::Ready;
    if (now >= deadline) return Wait_End::Timeout;
    d.changed.wait_until(lock, std::min(end, deadline));
  }
}

} // namespace kvx_sim

#endif
