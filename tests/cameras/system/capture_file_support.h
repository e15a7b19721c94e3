#pragma once
// A frame-limited capture through the camera-mode-0 engine and the real save
// handler, written into a folder, and the file ffprobe and ffmpeg read back:
// what the capture tests of the USB video processors share.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "capture/uvc_engine.h"
#include "core/records.h"
#include "output/engine_save_port.h"
#include "output/output_test_support.h"
#include "support/process.h"

namespace kvx_test {

// The recording parts, with a real save handler writing into a folder.
class File_Maker : public Fake_Maker {
public:
    File_Maker(const std::string& folder, const std::string& extension)
        : settings(Settings_For(folder, "Moon", extension)) {}
    std::unique_ptr<Korvinex::Save_Handler_Port> Make_Save_Handler(const Korvinex::Save_Setup& s) override {
        return std::make_unique<Korvinex::Engine_Save_Port>(&settings, s, nullptr);
    }
    Capture_Settings settings;
};

inline std::string Only_File(const std::string& folder, const std::string& extension) {
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension) found = entry.path().string();
    return found;
}

// Captures frames frames from the opened processor into the folder in the
// output format, and answers the file written ("" when none was).
inline std::string Capture_Frames(Korvinex::Cam_Processor& processor, Capture_State& state, int frames,
                                  int output_format, const std::string& folder, const std::string& extension) {
    using namespace std::chrono_literals;
    File_Maker maker(folder, extension);
    Reply_Queue replies;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    processor.Set_Camera_Mode(Korvinex::Camera_Mode_Uvc);
    state.output_format = output_format;
    state.capture_mode = 0;
    state.frame_limit = frames;
    {
        Korvinex::uvc_Engine engine(&window, &state, &processor, &replies, 0);
        engine.Set_Capture_Window(&capture_window);
        engine.Init_Preview(nullptr, maker);
        state.capturing = true;
        state.running = true;
        std::thread thread([&] { engine.Main_Thread(); });
        const auto start = std::chrono::steady_clock::now();
        while (state.capturing.load() && std::chrono::steady_clock::now() - start < 10s)
            std::this_thread::sleep_for(5ms);
        state.running = false;
        thread.join();
        Pump_Events();
    }
    EXPECT_FALSE(state.capturing.load()) << "the frame limit ended the capture";
    EXPECT_TRUE(capture_window.Has(Korvinex::Event_Capture_Ended));
    return Only_File(folder, extension);
}

// ffprobe's width, height, pixel format and frames read, as
// "width=W\nheight=H\npix_fmt=P\nnb_read_frames=N\n".
inline std::string Probe_Video(const std::string& path) {
    const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=width,height,pix_fmt,nb_read_frames", "-of",
                                    "default=nw=1", path});
    EXPECT_EQ(probe.exit_code, 0) << probe.output;
    return probe.output;
}

// The first frame of the file decoded by ffmpeg into the pixel format.
inline std::vector<uint8_t> First_Frame(const std::string& path, const std::string& pix_fmt,
                                        const std::string& folder) {
    const std::string raw = folder + "/first.raw";
    const auto decode =
        Run_Process({"ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pix_fmt, raw});
    EXPECT_EQ(decode.exit_code, 0) << decode.output;
    return Read_Bytes(raw);
}

}  // namespace kvx_test
