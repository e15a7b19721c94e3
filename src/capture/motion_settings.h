#pragma once
// The motion detection settings: made by the motion options dialog when it
// first opens, reached through Capture_State.motion_settings, read by the
// motion detector at every frame and by the capture window. Every field is
// atomic because the capture thread reads them while the user-interface
// thread changes them.

#include <atomic>
#include <cstdint>

struct Motion_Settings {
    std::atomic<std::int32_t> sensitivity{0};         // changed pixels above which motion is seen
    std::atomic<std::int32_t> frames_after{1};        // frames saved after motion stops
    std::atomic<std::int32_t> background_mode{0};     // 0 dynamic, 1 static
    std::atomic<std::int32_t> noise_compensation{0};  // 0 off to 4 maximum
    std::atomic<std::int32_t> performance{0};         // 0 full frame, 1 scaled frame
    std::atomic<std::int32_t> sensitivity_scale{0};   // 0 normal, 1 to 4
    std::atomic<bool> enabled{false};       // motion detection is offered for captures
    std::atomic<bool> active{false};        // motion detection gates the saving of a run
    std::atomic<bool> test_running{false};  // the options dialog runs its test capture
};
