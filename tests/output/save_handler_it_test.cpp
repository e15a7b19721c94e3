// Captures through the save handler, read back by ffprobe: finished ones and
// ones the engine ended by deleting the handler.
#include "output/save_handler.h"

#include <gtest/gtest.h>

#include "capture/capture_state.h"
#include "output_test_support.h"
#include "support/process.h"

namespace {

struct Capture_Case {
    const char* what;
    int32_t format;
    const char* extension;
    bool finished;
};

class Save_Capture : public ::testing::TestWithParam<Capture_Case> {};

TEST_P(Save_Capture, FfprobeCountsTheFramesWritten) {
    const Capture_Case c = GetParam();
    kvx_test::Scratch_Dir dir;
    Capture_Settings settings = kvx_test::Settings_For(dir.Path(), "Moon", c.extension, 1);
    Capture_State state;
    state.output_format = c.format;
    state.capture_mode = 3;
    std::string path;
    {
        Save_Handler handler(&settings, &state, 1, 64, 48, 1, 0, 8, 33);
        handler.Build_Save_Path(0);
        handler.Open_Writer();
        int32_t counter = 0;
        for (unsigned i = 0; i < 25; ++i) handler.Write_Frame_8(kvx_test::Pattern_8(64 * 48, i).data(), counter);
        ASSERT_EQ(counter, 25);
        path = handler.Writer()->Path();
        if (c.finished) handler.Finish_Writer(counter);
    }
    const auto probe = kvx_test::Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                              "-show_entries", "stream=width,height,nb_read_frames", "-of",
                                              "default=nw=1", path});
    ASSERT_EQ(probe.exit_code, 0) << probe.output;
    EXPECT_EQ(probe.output, "width=64\nheight=48\nnb_read_frames=25\n");
}

INSTANTIATE_TEST_SUITE_P(Output, Save_Capture,
                         ::testing::Values(Capture_Case{"ser", 3, ".ser", true},
                                           Capture_Case{"ser_ended_early", 3, ".ser", false},
                                           Capture_Case{"avi", 0, ".avi", true},
                                           Capture_Case{"avi_registax_ended_early", 1, ".avi", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
