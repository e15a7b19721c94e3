#pragma once
// A maker's engine on its capture thread with the stand-in camera: the
// camera and its processor, the engine with the recording parts of the
// engine tests, and the capture thread, which the rig always ends.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cameras/makers/makers_test_support.h"
#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "core/reply_queue.h"
#include "kvx_sim_control.h"
#include "support/joined_thread.h"

namespace kvx_test {

template <class Processor, class Engine>
struct Maker_Rig {
    // end_loop_to_stop: Stop ends the camera loop first, as the main window
    // does; otherwise only when the processor is in long-exposure mode (a
    // streaming camera lets the loop see the request at its next frame).
    Maker_Rig(kvx_sim::Maker library, bool end_loop_to_stop) : library_(library), end_loop_(end_loop_to_stop) {}
    ~Maker_Rig() { Stop(); }

    makers_test::Camera<Processor> camera;
    Reply_Queue replies;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    Fake_Maker maker;
    std::unique_ptr<Engine> engine;
    std::thread thread;

    Capture_State& State() { return camera.state; }
    Processor& Processor_() { return camera.processor; }

    // Opens the camera in the format row (the capture thread sets it up and
    // starts streaming) and makes the engine.
    Engine& Make(int row, uint16_t width = 16, uint16_t height = 8) {
        camera.Open(row, width, height, 1, false);
        engine = std::make_unique<Engine>(&window, &State(), &camera.processor, &replies);
        engine->Set_Capture_Window(&capture_window);
        engine->Init_Preview(nullptr, maker);
        return *engine;
    }
    void Start() {
        State().running.store(true);
        thread = std::thread([this] { engine->Main_Thread(); });
    }
    uint64_t Delivered() const { return kvx_sim::Frames_Delivered(library_, 0); }
    // Waits until the camera has delivered this many frames.
    bool Wait_Frames(uint64_t frames) {
        return Wait_For([&] { return Delivered() >= frames; });
    }
    // Waits until the engine has shown this many frames. A frame is shown
    // before it is written in the same turn of the loop, so once two are
    // shown a capture has written at least one. What a library delivers on
    // a thread of its own says nothing of what the capture thread has taken.
    bool Wait_Shown(size_t frames) {
        return Wait_For([&] { return maker.preview.taken.load() >= frames; }, std::chrono::seconds(30));
    }
    void Stop() {
        if (!thread.joinable()) return;
        State().running = false;
        if (end_loop_ || camera.processor.Is_Long_Exposure_Mode()) {
            try {
                camera.processor.End_Camera_Loop(1);
            } catch (const std::exception&) {
                // A camera that is gone cannot stop; the loop ends all the same.
            }
        }
        thread.join();
        Pump_Events();
    }

    const Taken_Frame& Last_Shown() const { return maker.preview.frames.back(); }
    bool Posted(int id) const { return window.Has(id); }

private:
    kvx_sim::Maker library_;
    bool end_loop_;
};

// Colour frames reach the preview and every written frame blue first for
// the AVI and BMP outputs (0 to 2) and red first for SER, TIFF, FITS and PNG
// (3 to 6). Rig: the family's rig; the camera delivers flat colour frames.
template <class Rig>
void Expect_Colour_Byte_Order(kvx_sim::Maker library, const kvx_sim::Camera_Model& model, int row) {
    using makers_test::B8;
    using makers_test::G8;
    using makers_test::R8;
    for (int format = 0; format <= 6; ++format) {
        SCOPED_TRACE("output format " + std::to_string(format));
        makers_test::Attach(library, {model});
        Rig rig;
        rig.Make(row);
        rig.State().output_format = format;
        rig.State().capturing = true;
        rig.Start();
        ASSERT_TRUE(rig.Wait_Shown(4));
        rig.Stop();

        const std::vector<uint16_t> expected =
            format <= 2 ? std::vector<uint16_t>{B8, G8, R8} : std::vector<uint16_t>{R8, G8, B8};
        ASSERT_FALSE(rig.maker.preview.frames.empty());
        const Taken_Frame& shown = rig.Last_Shown();
        EXPECT_EQ(shown.channels, 3);
        EXPECT_EQ(shown.bit_width, 8);
        // Every pixel, not just the first.
        for (size_t i = 0; i < shown.samples.size(); ++i) ASSERT_EQ(shown.samples[i], expected[i % 3]) << i;
        ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
        const Handler_History& file = rig.maker.save.handlers[0];
        EXPECT_EQ(file.setup.channels, 3);
        EXPECT_EQ(file.setup.ser_colour_id, 100);
        ASSERT_FALSE(file.frames.empty());
        for (const std::vector<uint16_t>& saved : file.frames)
            ASSERT_EQ(std::vector<uint16_t>(saved.begin(), saved.begin() + 3), expected);
    }
}

// One format shown without demosaicing and saved as SER.
struct Layout_Case {
    const char* name;
    kvx_sim::Camera_Model model;
    int row;
    int bit_width;
    std::vector<uint16_t> first_samples;  // of the first row, shown and saved
    int ser_colour_id;
};

// Each format reaches the preview and the file in its layout; bayer_pattern
// is the pattern the main window takes from the processor.
template <class Rig>
void Expect_Layouts(kvx_sim::Maker library, int bayer_pattern, const std::vector<Layout_Case>& cases) {
    for (const Layout_Case& c : cases) {
        SCOPED_TRACE(c.name);
        makers_test::Attach(library, {c.model});
        Rig rig;
        rig.State().debayer_mode = 0;
        rig.State().raw_bayer = true;
        rig.State().bayer_pattern = bayer_pattern;
        rig.State().output_format = 3;
        rig.Make(c.row);
        rig.State().capturing = true;
        rig.Start();
        ASSERT_TRUE(rig.Wait_Shown(3));
        rig.Stop();
        const size_t n = c.first_samples.size();
        ASSERT_FALSE(rig.maker.preview.frames.empty());
        const Taken_Frame& shown = rig.Last_Shown();
        EXPECT_EQ(shown.channels, 1);
        EXPECT_EQ(shown.bit_width, c.bit_width);
        EXPECT_EQ(std::vector<uint16_t>(shown.samples.begin(), shown.samples.begin() + n), c.first_samples);
        ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
        const Handler_History& file = rig.maker.save.handlers[0];
        EXPECT_EQ(file.setup.ser_colour_id, c.ser_colour_id);
        ASSERT_FALSE(file.frames.empty());
        EXPECT_EQ(std::vector<uint16_t>(file.frames[0].begin(), file.frames[0].begin() + n), c.first_samples);
    }
}

// The window's thread ends the camera loop, and while the camera's stop
// call (stop_call) is held back the capture thread sees the stop and closes
// the camera: unless the processor keeps the two apart, the close would come
// in the middle of the stop. The loop end must not fail, the thread must end
// without an error and the camera must end closed (close_call once). The
// test drives that order: the capture thread is told to stop only once the
// stop call runs (told first, it may close the camera before the loop end
// comes, and a processor then closes nothing it was not allowed to, or
// finds nothing to stop).
template <class Rig>
void Expect_Loop_End_Survives_The_Close(kvx_sim::Maker library, int row, const char* stop_call,
                                        const char* close_call) {
    Rig rig;
    rig.Make(row);
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(2));
    kvx_sim::Reset_Call_Counts();
    kvx_sim::Set_Delay(library, stop_call, std::chrono::milliseconds(1500));
    std::string failure;
    Joined_Thread ending([&] {
        try {
            rig.Processor_().End_Camera_Loop(1);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    ASSERT_TRUE(Wait_For([&] { return kvx_sim::Call_Count(library, stop_call) == 1; })) << "the stop was called";
    rig.State().running = false;
    ending.Join();
    rig.thread.join();
    Pump_Events();
    EXPECT_EQ(failure, "") << "the loop end failed";
    EXPECT_EQ(kvx_sim::Call_Count(library, stop_call), 1);
    EXPECT_EQ(kvx_sim::Call_Count(library, close_call), 1);
    EXPECT_FALSE(rig.Posted(Korvinex::Event_Critical_Error));
    ASSERT_TRUE(rig.Posted(Korvinex::Event_Thread_Ended));
    for (const Notice& n : rig.window.got) {
        if (n.id == Korvinex::Event_Thread_Ended) {
            EXPECT_EQ(n.value, 0);
        }
    }
}

// The stand-in's stream loses frames (it is told to skip them) while a
// capture records: the engine counts every frame the maker's library
// reports as dropped. The capture's count (its log, and the capture
// window's through Capture_State.dropped_frames) holds the skipped frames
// and at most the frames the stream lost meanwhile (a busy machine may add
// some of its own); the main window's count (1000034) holds the capture's
// and at most all the stream lost (the stream restarted as the loop ends
// may start its count again before the last fetch's frames were read).
template <class Rig>
void Expect_Skipped_Frames_Counted(kvx_sim::Maker library, int row) {
    constexpr int Skipped = 7;
    Rig rig;
    rig.Make(row);
    rig.State().output_format = 3;
    rig.State().capture_mode = 0;
    rig.Start();
    ASSERT_TRUE(rig.Wait_Frames(3));
    const uint64_t dropped_before = kvx_sim::Frames_Dropped(library, 0);
    rig.State().capturing = true;
    ASSERT_TRUE(Pump_Until([&] { return rig.capture_window.Has(Korvinex::Event_Frames_Saved); },
                           std::chrono::seconds(30)));
    const uint64_t dropped_at_skip = kvx_sim::Frames_Dropped(library, 0);
    kvx_sim::Skip_Frames(library, 0, Skipped);
    // The fetch after the skipped frames has counted them; the engine reads
    // the library's count before that frame is saved, so the capture that
    // ends with a later frame holds them.
    ASSERT_TRUE(Wait_For([&] { return kvx_sim::Frames_Dropped(library, 0) >= dropped_at_skip + Skipped; },
                         std::chrono::seconds(30)));
    rig.State().stop_after_frame = true;
    ASSERT_TRUE(Pump_Until([&] { return rig.capture_window.Has(Korvinex::Event_Capture_Ended); },
                           std::chrono::seconds(30)));
    const uint64_t dropped_after = kvx_sim::Frames_Dropped(library, 0);
    rig.Stop();

    ASSERT_EQ(rig.maker.log.writes.size(), 1u);
    const int counted = rig.maker.log.writes[0].dropped_frames;
    EXPECT_GE(counted, Skipped);
    EXPECT_LE(static_cast<uint64_t>(counted), dropped_after - dropped_before);
    EXPECT_EQ(rig.State().dropped_frames.load(), counted);
    EXPECT_GE(rig.engine->Get_Dropped_Frames(), counted);
    EXPECT_LE(static_cast<uint64_t>(rig.engine->Get_Dropped_Frames()), kvx_sim::Frames_Dropped(library, 0));
    const std::vector<int> shown = rig.window.Values(Korvinex::Event_Dropped_Frames);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), rig.engine->Get_Dropped_Frames());
}

}  // namespace kvx_test
