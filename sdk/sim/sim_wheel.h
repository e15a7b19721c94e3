// The simulated filter wheels that the ZWO EFW stand-in drives: what the
// test control attaches, and the state of each wheel (open, turning, where it
// stands).
#ifndef KVX_SDK_SIM_WHEEL_H
#define KVX_SDK_SIM_WHEEL_H

#include "sim_device.h"

namespace kvx_sim {

// One attached wheel. Its fields after `model` and `id` are guarded by
// `mutex`; Advance brings a move up to `now` before the wheel is asked
// anything.
class Wheel {
public:
  Wheel(const Wheel_Model& model, int id);

  const Wheel_Model model;
  const int id;

  std::mutex mutex;
  bool open = false;
  bool removed = false;
  bool jammed = false;
  bool moving = false;
  int slot = 0;   // where it stands, or stood before the move began
  int target = 0; // where a move ends
  Clock::time_point arrival{};

  // Ends a move whose time is up (never for a jammed wheel). Call with
  // `mutex` held.
  void Advance(Clock::time_point now);
  // Starts a move to the slot the shorter way round. Call with `mutex` held.
  void Start_Move(Clock::time_point now, int to);
};

using Wheel_Ptr = std::shared_ptr<Wheel>;

// Wheels attached and not unplugged.
int Listed_Wheels();
// The index-th wheel of the listing (unplugged wheels skipped), null when
// there is none.
Wheel_Ptr Wheel_At(int index);
// The wheel with this library id, unplugged or not; null when none has it.
Wheel_Ptr Wheel_By_Id(int id);

} // namespace kvx_sim

#endif
