#pragma once
// One SER capture of 25 frames from a maker's stand-in camera through the
// family's real engine, its save handler and the SER writer: the file on
// disk is complete and holds the frames in the format's layout and byte
// order.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cameras/makers/makers_test_support.h"
#include "capture/engine_test_support.h"
#include "capture/saving_maker.h"
#include "core/reply_queue.h"
#include "kvx_sim_control.h"
#include "output/output_test_support.h"
#include "support/joined_thread.h"

namespace kvx_test {

struct Ser_Capture_Case {
    kvx_sim::Maker library;
    int row;                 // the format row
    int bayer_pattern;       // what the main window takes from the processor
    int bytes_per_pixel;
    int ser_colour_id;
    int bit_depth;           // the SER header's bits per sample
    std::vector<uint16_t> first_samples;  // of the first frame's first row
};

// The camera is attached; the frames are 16 x 8 pixels.
template <class Processor, class Engine>
void Expect_Ser_Capture_Of_25(const Ser_Capture_Case& c) {
    constexpr uint16_t Width = 16;
    constexpr uint16_t Height = 8;
    constexpr uint32_t Frames = 25;
    constexpr size_t Ser_Header = 178;

    Scratch_Dir scratch;
    Capture_Settings settings = Saving_Settings(scratch.Path(), ".ser");
    Saving_Maker ser(&settings);
    makers_test::Camera<Processor> camera;
    Capture_State& state = camera.state;
    state.output_format = 3;
    state.capture_mode = 0;
    state.debayer_mode = 0;
    state.raw_bayer = true;
    state.bayer_pattern = c.bayer_pattern;
    camera.Open(c.row, Width, Height, 1, false);
    Reply_Queue replies;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    {
        Engine engine(&window, &state, &camera.processor, &replies);
        engine.Set_Capture_Window(&capture_window);
        engine.Init_Preview(nullptr, ser);
        // The save handler ends the capture at its frame limit, on the
        // capture thread, however late this thread looks.
        state.frame_limit = static_cast<int32_t>(Frames);
        state.capturing = true;
        state.running = true;
        Joined_Thread thread([&] { engine.Main_Thread(); }, [&] { state.running = false; });
        const bool ended =
            Pump_Until([&] { return capture_window.Has(Korvinex::Event_Capture_Ended); }, std::chrono::seconds(30));
        // Stopped as a failed start is cleaned up: the loop sees the stop
        // before the camera loop is ended.
        state.running = false;
        camera.processor.End_Camera_Loop(1);
        thread.Join();
        Pump_Events();
        ASSERT_TRUE(ended);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/Moon__%06d__data.ser", 1);
    const std::vector<uint8_t> file = Read_Bytes(scratch.Path() + settings.Sub_Folder + name);
    ASSERT_GE(file.size(), Ser_Header);
    EXPECT_EQ(Text(file, 0, 14), "LUCAM-RECORDER");
    EXPECT_EQ(LE32(file, 18), static_cast<uint32_t>(c.ser_colour_id));
    EXPECT_EQ(LE32(file, 26), Width);
    EXPECT_EQ(LE32(file, 30), Height);
    EXPECT_EQ(LE32(file, 34), static_cast<uint32_t>(c.bit_depth));
    EXPECT_EQ(LE32(file, 38), Frames);
    const size_t frame_bytes = static_cast<size_t>(Width) * Height * c.bytes_per_pixel;
    ASSERT_EQ(file.size(), Ser_Header + Frames * (frame_bytes + 8));
    // Every frame in the file is a frame of the camera; 16-bit samples high
    // byte first, as the header declares.
    EXPECT_EQ(LE32(file, 22), 0u);
    const size_t sample_bytes = c.bit_depth > 8 ? 2 : 1;
    for (uint32_t f = 0; f < Frames; ++f) {
        const size_t at = Ser_Header + f * frame_bytes;
        std::vector<uint16_t> samples;
        for (size_t i = 0; i < c.first_samples.size(); ++i) {
            const size_t b = at + i * sample_bytes;
            samples.push_back(sample_bytes == 2 ? static_cast<uint16_t>((file[b] << 8) | file[b + 1]) : file[b]);
        }
        ASSERT_EQ(samples, c.first_samples) << "frame " << f;
    }
}

}  // namespace kvx_test
