// What the simulated camera libraries share besides the attached devices.
#include "sim_camera.h"

#include <algorithm>
#include <cmath>

namespace kvx_sim {

void Renderer::Draw(const Frame_Geometry& geometry, const Exposure_Settings& settings,
                    const Frame_Content& content, double seconds, unsigned char* out)
{
  // The lock spans the whole render, so threads sharing this renderer take turns with generator_.
  std::lock_guard<std::mutex> lock(mutex_);
  generator_.Render(geometry, settings, content, seconds, out);
}

void Add_Control(std::vector<Control>& controls, int id, const char* name, const char* description,
                 long min, long max, long def, bool auto_supported, bool writable)
{
  // The current value starts at the default, with auto off.
  controls.push_back({id, name, description, min, max, def, auto_supported, writable, def, false});
}

// The pointer aims into the vector, so adding a control can invalidate it.
Control* Find_Control(std::vector<Control>& controls, int id)
{
  for (Control& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

long Value_Of(const std::vector<Control>& controls, int id, long fallback)
{
  for (const Control& c : controls)
    if (c.id == id) return c.value;
  return fallback;
}

Frame_Geometry Region_Geometry(int width, int height, int bin, int x, int y, Pixel_Layout layout)
{
  Frame_Geometry g;
  g.width = width;
  g.height = height;
  g.bin = bin;
  g.start_x = x;
  g.start_y = y;
  g.layout = layout;
  // Samples fill 16 bits from the top: a 12-bit 4095 becomes 4095 << 4 = 65520.
  g.msb_aligned = true;
  return g;
}

// The caller must hold the lock, which is released on return. Geometry, settings and content are
// copies, so the slow drawing runs unlocked and later changes to the caller's values can't reach
// it.
void Deliver(Device& d, std::unique_lock<std::mutex>& lock, const std::shared_ptr<Renderer>& renderer,
             Frame_Geometry geometry, Exposure_Settings settings, Frame_Content content, double seconds,
             unsigned char* out)
{
  const std::shared_ptr<Renderer> keep = renderer; // the session may go once the lock does
  d.Count_Delivered();
  lock.unlock();
  keep->Draw(geometry, settings, content, seconds, out);
}

// Temperature and power come from the cooler model at this moment, not from the stored value. An
// unknown id returns null and leaves value untouched.
const Control* Read_Control(std::vector<Control>& controls, int id, Cooler_Model& cooler, int temperature_id,
                            int power_id, long& value)
{
  const Control* c = Find_Control(controls, id);
  if (!c) return nullptr;
  const Clock::time_point now = Clock::now();
  if (id == temperature_id)
    value = std::lround(cooler.Temperature(now) * 10.0);
  else if (id == power_id)
    value = cooler.Power_Percent(now);
  else
    value = c->value;
  return c;
}

bool Write_Control(std::vector<Control>& controls, int id, long value, bool is_auto)
{
  Control* c = Find_Control(controls, id);
  if (!c || !c->writable) return false;
  // Out-of-range values are clamped, not refused: with a range of 0 to 500, 600 stores 500 and
  // still returns true.
  c->value = std::clamp(value, c->min, c->max);
  c->is_auto = is_auto && c->auto_supported;
  return true;
}

Clock::time_point After_Us(Clock::time_point now, double us)
{
  return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(us));
}

} // namespace kvx_sim
