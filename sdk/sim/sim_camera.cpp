// What the simulated camera libraries share besides the attached devices.
#include "sim_camera.h"

namespace kvx_sim {

void Renderer::Draw(const Frame_Geometry& geometry, const Exposure_Settings& settings,
                    const Frame_Content& content, double seconds, unsigned char* out)
{
  std::lock_guard<std::mutex> lock(mutex_);
  generator_.Render(geometry, settings, content, seconds, out);
}

void Add_Control(std::vector<Control>& controls, int id, const char* name, const char* description,
                 long min, long max, long def, bool auto_supported, bool writable)
{
  controls.push_back({id, name, description, min, max, def, auto_supported, writable, def, false});
}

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

Clock::time_point After_Us(Clock::time_point now, double us)
{
  return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(us));
}

} // namespace kvx_sim
