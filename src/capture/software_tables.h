#pragma once
// The software image controls (gain, gamma, brightness, contrast) that some
// camera families apply to each delivered 8-bit frame when the user asks for
// them to reach the saved data. The main window builds the three tables once
// and hands them to the engine, which passes them on to the processor
// (Cam_Processor::Set_Lookup_Tables); only the low byte of an entry is used.

#include <cstddef>
#include <cstdint>

struct Capture_State;

struct Software_Lookup_Tables {
    // 71 rows of 256 entries, rows contiguous; row = Capture_State.software_gamma.
    const std::int32_t* gamma = nullptr;
    // 512 rows with a stride of 512 entries; row = Capture_State.software_contrast.
    const std::int32_t* contrast = nullptr;
    // 512 rows with a stride of 512 entries; row = Capture_State.software_brightness.
    const std::int32_t* brightness = nullptr;
};

namespace Software_Tables {
constexpr int Gamma_Rows = 71;
constexpr int Gamma_Stride = 256;
constexpr int Level_Rows = 512;
constexpr int Level_Stride = 512;
// The slider ranges; rows outside them are never read.
constexpr int Gamma_Min = 1;
constexpr int Gamma_Max = 70;
constexpr int Level_Min = 0;
constexpr int Level_Max = 510;
}  // namespace Software_Tables

// Rewrites every byte v of the frame in place: v times the software gain
// (clamped to 0..255, truncated), then the gamma row, the brightness row and
// the contrast row of the Capture_State values. The rows are clamped to the
// sliders' ranges, so a stray value never reads outside a table. Does nothing
// without tables. The values are read once per frame; no allocation.
void Apply_Software_Controls(std::uint8_t* frame, std::size_t bytes,
                             const Software_Lookup_Tables* tables, const Capture_State& state);
