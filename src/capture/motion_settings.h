#pragma once
// The motion detection settings: made by the motion options dialog when it
// first opens, reached through Capture_State.motion_settings, read by the
// motion detector at every frame and by the capture window. Every field is
// atomic because the capture thread reads them while the user-interface
// thread changes them. They are not stored in a settings file.

#include <atomic>
#include <cstdint>

// The settings as plain values: what the motion options dialog keeps of the
// record when it opens, to put back on Cancel.
struct Motion_Values {
    std::int32_t sensitivity = 0;
    std::int32_t frames_after = 1;
    std::int32_t background_mode = 0;
    std::int32_t noise_compensation = 0;
    std::int32_t performance = 0;
    std::int32_t sensitivity_scale = 0;
    bool enabled = false;
    bool active = false;
    bool test_running = false;
};

struct Motion_Settings {
    std::atomic<std::int32_t> sensitivity{0};         // changed pixels above which motion is seen
    std::atomic<std::int32_t> frames_after{1};        // frames saved after motion stops
    std::atomic<std::int32_t> background_mode{0};     // 0 dynamic, 1 static
    std::atomic<std::int32_t> noise_compensation{0};  // 0 off to 4 maximum
    std::atomic<std::int32_t> performance{0};         // 0 full frame, 1 scaled frame
    std::atomic<std::int32_t> sensitivity_scale{0};   // 0 normal, 1 to 4
    std::atomic<bool> enabled{false};       // "Activate": motion detection is offered for captures
    std::atomic<bool> active{false};        // motion detection gates the saving of a run
    std::atomic<bool> test_running{false};  // the options dialog runs its test capture

    Motion_Values Load() const {
        Motion_Values v;
        v.sensitivity = sensitivity.load();
        v.frames_after = frames_after.load();
        v.background_mode = background_mode.load();
        v.noise_compensation = noise_compensation.load();
        v.performance = performance.load();
        v.sensitivity_scale = sensitivity_scale.load();
        v.enabled = enabled.load();
        v.active = active.load();
        v.test_running = test_running.load();
        return v;
    }
    void Store(const Motion_Values& v) {
        sensitivity.store(v.sensitivity);
        frames_after.store(v.frames_after);
        background_mode.store(v.background_mode);
        noise_compensation.store(v.noise_compensation);
        performance.store(v.performance);
        sensitivity_scale.store(v.sensitivity_scale);
        enabled.store(v.enabled);
        active.store(v.active);
        test_running.store(v.test_running);
    }
    // Every field back to its default.
    void Reset() { Store(Motion_Values()); }
};
