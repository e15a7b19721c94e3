// Frame generator of the simulated cameras: frames per second it can draw.
// It must stay far faster than any capture path it feeds (well over 2,000
// frames/s at 1920 x 1080, 8-bit).
#include "kvx_sim_control.h"
#include "sim_scene.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void Render(benchmark::State& state, kvx_sim::Pixel_Layout layout, bool noise)
{
  kvx_sim::Camera_Model model = kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi).front();
  model.width = static_cast<int>(state.range(0));
  model.height = static_cast<int>(state.range(1));
  kvx_sim::Frame_Generator generator(model);
  kvx_sim::Frame_Geometry g;
  g.width = model.width;
  g.height = model.height;
  g.layout = layout;
  kvx_sim::Frame_Content content;
  content.noise = noise;
  kvx_sim::Exposure_Settings settings;
  std::vector<unsigned char> frame(kvx_sim::Frame_Bytes(g));
  double t = 0.0;
  generator.Render(g, settings, content, t, frame.data()); // draws the scene once
  for (auto _ : state) {
    t += 0.001;
    generator.Render(g, settings, content, t, frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations()); // items/s = frames/s
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void BM_Raw8_Noise(benchmark::State& s) { Render(s, kvx_sim::Pixel_Layout::Raw8, true); }
void BM_Raw8_Quiet(benchmark::State& s) { Render(s, kvx_sim::Pixel_Layout::Raw8, false); }
void BM_Raw16_Noise(benchmark::State& s) { Render(s, kvx_sim::Pixel_Layout::Raw16, true); }
void BM_Bgr24_Noise(benchmark::State& s) { Render(s, kvx_sim::Pixel_Layout::Bgr24, true); }

// Drawing the scene anew, as after a change of format.
void BM_Scene_Redraw(benchmark::State& state)
{
  kvx_sim::Camera_Model model = kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi).front();
  kvx_sim::Frame_Geometry g;
  g.width = model.width;
  g.height = model.height;
  kvx_sim::Frame_Content content;
  std::vector<unsigned char> frame(kvx_sim::Frame_Bytes(g));
  for (auto _ : state) {
    kvx_sim::Frame_Generator generator(model);
    generator.Render(g, {}, content, 0.0, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}

} // namespace

BENCHMARK(BM_Raw8_Noise)->Args({1920, 1080})->Args({4144, 2822});
BENCHMARK(BM_Raw8_Quiet)->Args({1920, 1080});
BENCHMARK(BM_Raw16_Noise)->Args({1920, 1080});
BENCHMARK(BM_Bgr24_Noise)->Args({1920, 1080});
BENCHMARK(BM_Scene_Redraw)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
