#pragma once
// The software image controls (gain, gamma, contrast, brightness) applied by
// the processors of the families that offer it to each delivered 8-bit frame,
// while the user has them applied to the saved data
// (Capture_State.software_controls_saved). The tables are the main window's
// (core/lookup_tables.h), handed to the processor through the engine.

#include <cstddef>
#include <cstdint>

#include "core/lookup_tables.h"
#include "core/worker_pool.h"

struct Capture_State;

// Rewrites every byte v of the frame in place: v times the software gain
// (clamped to 0..255, truncated), then through the gamma, contrast and
// brightness tables in that order, each at the row its Capture_State value
// names. Rows outside a table are brought to its first or last row, so a
// stray value never reads outside it. Does nothing without tables, or when
// the controls together leave every value as it is. The values are read
// once per frame; nothing is allocated. A large frame is shared out over
// the pool's lanes (null: the calling thread does it all), with the same
// result either way.
void Apply_Software_Controls(std::uint8_t* frame, std::size_t bytes,
                             const Software_Lookup_Tables* tables, const Capture_State& state,
                             Worker_Pool* pool = Shared_Worker_Pool());

// The same over a frame of three-byte pixels, with red and blue exchanged in
// the same pass, for a frame that is to be stored in the other order.
// Returns whether it did anything: false (the frame as it was) without
// tables or when the controls leave every value as it is, and the caller
// then exchanges red and blue itself.
bool Apply_Software_Controls_Exchanging_Red_Blue(std::uint8_t* rgb, std::size_t pixels,
                                                 const Software_Lookup_Tables* tables,
                                                 const Capture_State& state,
                                                 Worker_Pool* pool = Shared_Worker_Pool());
