#pragma once
// The connection monitor's arithmetic: how much longer than the plain
// time-out a frame may take when this computer demosaics large frames, and
// how far away the deadline of the next frame lies. Pure functions, so that
// the numbers can be checked without a window.

#include <cstdint>

#include "core/records.h"

namespace Monitor_Timeouts {

// Entries of the Debayer Mode and Debayer Algorithm choices.
constexpr int Debayer_Mode_Full = 0;
constexpr int Algorithm_Bilinear = 1;
constexpr int Algorithm_HQ_Linear = 2;
constexpr int Algorithm_AHD = 3;

// How long a reset waits before it tries again, and how many tries it makes
// before it asks the user.
constexpr int Retry_Interval_Ms = 250;
constexpr int Retries_Before_Question = 50;

struct Adaptive_Inputs {
    bool adaptive = true;         // Connection_Monitor_Settings.timeout_adaptive
    bool high_megapixel = false;  // 6 megapixels or more
    bool needs_debayer = false;   // the frames are demosaiced on this computer
    int debayer_mode = -1;        // selected entry; -1 none
    int debayer_algorithm = -1;   // selected entry; -1 none
};

// The addition in milliseconds: 2000 for a high-megapixel camera; for frames
// demosaiced here 2000 more for full debayering, and 2000, 4000 or 30000 for
// the bilinear, HQ linear or AHD algorithm. 0 when adaptive time-outs are off.
int32_t Adaptive_Addition(const Adaptive_Inputs& in);

// The exposure in whole milliseconds; units below 1 count as 1.
int64_t Exposure_Ms(int64_t exposure, int units_per_ms);

enum class Deadline_Action {
    Leave,          // nothing changes (exposure delay active, or no camera)
    Arm,            // the deadline is set; the next frame starts the timer
    Arm_And_Start,  // the deadline is set and the timer starts at once
    Stop,           // the timer stops: the connection never times out
};

struct Deadline_Inputs {
    bool exposure_delay = false;
    bool camera_connected = true;
    bool monitor_on = true;
    bool long_exposure_mode = false;
    int64_t exposure_ms = 0;
    int32_t addition_ms = 0;  // Adaptive_Addition, used only with the monitor on
};

struct Deadline {
    Deadline_Action action = Deadline_Action::Leave;
    int32_t timeout_ms = 0;  // meaningful for Arm and Arm_And_Start
};

// Monitor on: the short or long time-out in seconds plus the exposure plus
// the addition. Monitor off: the exposure plus the connection time-out plus
// one millisecond, or Stop when that time-out is -1. Computed in 64 bits and
// held to 0 .. INT32_MAX, so large settings never wrap round to a deadline
// that has already passed.
Deadline Compute_Deadline(const Connection_Monitor_Settings& settings, const Deadline_Inputs& in);

}  // namespace Monitor_Timeouts
