#pragma once
// The software image controls (gain, gamma, contrast, brightness) applied by
// the processors of the families that offer it to each delivered 8-bit frame,
// while the user has them applied to the saved data
// (Capture_State.software_controls_saved). The tables are the main window's
// (core/lookup_tables.h), handed to the processor through the engine.

#include <cstddef>
#include <cstdint>

#include "core/lookup_tables.h"

struct Capture_State;

// Rewrites every byte v of the frame in place: v times the software gain
// (clamped to 0..255, truncated), then through the gamma, contrast and
// brightness tables in that order, each at the row its Capture_State value
// names. Rows outside a table are brought to its first or last row, so a
// stray value never reads outside it. Does nothing without tables. The
// values are read once per frame; nothing is allocated.
void Apply_Software_Controls(std::uint8_t* frame, std::size_t bytes,
                             const Software_Lookup_Tables* tables, const Capture_State& state);
