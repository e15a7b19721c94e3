// The master of a set of frames against ImageMagick's mean of the same
// frames saved as TIFF files.
#include "processing/calibration_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "output/tiff_processor.h"
#include "support/process.h"

namespace {

TEST(Calibration_Engine_Readback, MasterIsImageMagicksMeanTruncated) {
    char pattern[] = "/tmp/kvx_calibration_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string dir = made;
    const int width = 33, height = 17, channels = 3, frames = 7;
    const std::size_t samples = std::size_t(width) * height * channels;

    Calibration_Engine engine(nullptr, width, height, channels, 8, nullptr, 1);
    Korvinex::TIFF_Processor tiff;
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<std::string> argv = {"convert"};
    for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> frame(samples);
        for (uint8_t& sample : frame) sample = static_cast<uint8_t>(value(random));
        const std::string path = dir + "/frame_" + std::to_string(f) + ".tif";
        tiff.Save_Image_8(frame.data(), width, height, channels, 8, path);
        engine.Accumulate_8(frame.data());
        argv.push_back(path);
    }
    const std::string mean_path = dir + "/mean.tif";
    // The mean at 16 bits keeps enough of its fraction to tell the truncated mean.
    for (const char* arg : {"-evaluate-sequence", "mean", "-depth", "16", "-compress", "None"}) argv.push_back(arg);
    argv.push_back(mean_path);
    const auto run = kvx_test::Run_Process(argv);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const uint8_t* master = engine.Average_8();
    ASSERT_NE(master, nullptr);
    std::vector<uint16_t> mean;
    int w = 0, h = 0, planes = 0, depth = 0;
    tiff.Read_16(mean, w, h, planes, depth, mean_path, true);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(planes, channels);
    ASSERT_EQ(depth, 16);
    int rounded_up = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        // ImageMagick rounds sum / N * 257; for fewer than 514 frames its
        // quotient by 257 is the truncated mean.
        ASSERT_EQ(master[i], mean[i] / 257) << "sample " << i;
        rounded_up += (mean[i] + 128) / 257 != mean[i] / 257;
    }
    EXPECT_GT(rounded_up, 0) << "some means should have a fraction of a half or more";
    std::filesystem::remove_all(dir);
}

}  // namespace
