// The simulated camera on the images staged beside the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cameras/system/sim_processor.h"
#include "capture/capture_state.h"
#include "core/paths.h"

namespace {

using Korvinex::sim_Processor;
using Korvinex::Simulator_Image_Paths;

// Points the executable folder at the staged bin directory before the test body runs. A processor
// built without explicit paths then finds its images through bin/../share/simulator.
class Staged_Simulator_Images : public ::testing::Test {
protected:
    void SetUp() override { Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin"); }
    void TearDown() override { Override_Executable_Folder(""); }
};

TEST_F(Staged_Simulator_Images, EachCameraDeliversItsOwnSixteenBitPicture) {
    struct Case {
        int index;
        const char* file;
        bool colour;
        uint16_t width, height;
    };
    const Case cases[] = {{0, "horse.fits", true, 640, 480},
                          {1, "monkey.fits", false, 640, 480},
                          {2, "spagneb.fits", false, 640, 480},
                          {3, "m27.fits", true, 480, 360}};
    std::set<std::vector<uint16_t>> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Capture_State state;
        // With the trim on, an exposure sets brightest and dimmest from the image's own samples,
        // which the comparison with minmax_element below depends on.
        state.endpoint_trim = true;
        uint16_t brightest = 0;
        uint16_t dimmest = 0;
        sim_Processor camera;  // the installed image paths
        camera.Set_Capture_State(&state);
        ASSERT_NO_THROW(camera.Open_Camera(c.index));
        // Compared as text, so the ".." must still be in the path.
        EXPECT_EQ(camera.Get_Image_Path(), std::string(KVX_STAGE_DIR) + "/bin/../share/simulator/" + c.file);
        camera.Discover_Pixel_Formats();
        camera.Discover_Resolutions();
        camera.Select_Pixel_Format(0);
        EXPECT_EQ(camera.Get_Format_Label(0), c.colour ? "Simulator RGB-16" : "Simulator MONO-16");
        EXPECT_EQ(camera.Needs_Debayer(), c.colour);
        bool sixteen = false;
        int bits = 0;
        camera.Get_Bit_Depth_Info(sixteen, bits);
        EXPECT_TRUE(sixteen);
        EXPECT_EQ(bits, 16);
        uint16_t width = 0;
        uint16_t height = 0;
        camera.Get_Resolution(width, height, 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        camera.Set_Frame_Size(width, height, 1);
        camera.Alloc_Raw16_Buffer(&brightest, &dimmest, false);

        // A null pointer makes the exposure allocate the frame. The caller then owns the array,
        // hence the unique_ptr below.
        uint16_t* frame = nullptr;
        ASSERT_EQ(camera.Expose_Frame_16(&frame), 1);
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<uint16_t[]> owned(frame);
        const int planes = c.colour ? 3 : 1;
        // Colour frames hold three samples for each pixel: 640 x 480 x 3 = 921,600. The size_t
        // cast makes the whole product use that type.
        const std::vector<uint16_t> samples(frame, frame + std::size_t(c.width) * c.height * planes);

        // Not blank: a wide range of levels, and a fair share of the picture
        // well above its darkest level.
        EXPECT_GT(brightest, dimmest + 20000);
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        EXPECT_EQ(*high, brightest);
        EXPECT_EQ(*low, dimmest);
        // A tenth of the way up the range: with levels from 1000 to 61000, samples above 7000
        // count as lit.
        const uint16_t lit_level = dimmest + (brightest - dimmest) / 10;
        const auto lit = std::count_if(samples.begin(), samples.end(), [&](uint16_t v) { return v > lit_level; });
        // At least one sample in 200 must be lit. A mono 640 x 480 picture has 307,200 samples, so
        // more than 1,536 are needed.
        EXPECT_GT(lit, static_cast<long>(samples.size() / 200)) << "lit samples";
        EXPECT_GT(std::set<uint16_t>(samples.begin(), samples.end()).size(), 1000u) << "distinct levels";
        if (c.colour) {
            // Colour, not grey in three planes.
            long tinted = 0;
            // Steps pixel by pixel and compares the first and third samples. The int casts allow a
            // negative difference.
            for (std::size_t i = 0; i + 2 < samples.size(); i += 3)
                if (std::abs(int(samples[i]) - int(samples[i + 2])) > 4000) ++tinted;
            // Dividing by 3 turns samples into pixels: 480 x 360 gives 172,800 pixels, so more
            // than 864 must be tinted.
            EXPECT_GT(tinted, static_cast<long>(samples.size() / 3 / 200)) << "tinted pixels";
        }
        // The set keeps identical sample vectors once, so two cameras showing the same picture
        // would leave fewer than four entries.
        pictures.insert(samples);
    }
    EXPECT_EQ(pictures.size(), 4u) << "every camera shows a picture of its own";
}

}  // namespace
