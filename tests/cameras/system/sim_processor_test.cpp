/*
 * Checks a simulated camera that serves FITS files as frames, using small images with known sample
 * values written to a temporary folder. The fixture writes the images, and its Open helper takes a
 * processor through the set-up calls in order, leaving it ready for Expose_Frame_16. Processors
 * opened that way share the fixture's capture state and write their levels to the same two
 * variables, so a later exposure replaces the levels of an earlier one. The tests go from names,
 * formats and controls to exposures and refused files.
 */
#include "cameras/system/sim_processor.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cameras/system/fits_fixture.h"
#include "capture/capture_state.h"
#include "output/output_test_support.h"

namespace {

namespace fs = std::filesystem;
using Korvinex::sim_Processor;
using Korvinex::Simulator_Image_Paths;
using kvx_test::Write_Fits;

// Gives each sample of the small images its own value, so swapped axes or planes show up: Ramp(1,
// 0, 0) is 8, Ramp(0, 1, 0) is 17 and Ramp(0, 0, 1) is 1007. The 7 keeps the lowest sample away
// from 0.
uint16_t Ramp(int x, int y, int p) { return static_cast<uint16_t>(1000 * p + 10 * y + x + 7); }
// Peaks at 4 in the 4 x 2 image, so the values fit in 8 bits.
uint16_t Small(int x, int y, int) { return static_cast<uint16_t>(x + y); }

class Simulated_Camera : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together give each test its own folder, even when several run
        // at once.
        folder = fs::temp_directory_path() /
                 ("kvx_sim_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // Four paths are set but only the first three files are written; tests that need the
        // fourth make it themselves.
        for (int i = 0; i < 4; ++i) paths.cameras[i] = (folder / ("camera" + std::to_string(i) + ".fits")).string();
        paths.default_image = paths.cameras[0];
        Write_Fits(paths.cameras[0], 6, 4, 1, 16, Ramp);  // mono
        Write_Fits(paths.cameras[1], 5, 3, 3, 16, Ramp);  // colour cube
        Write_Fits(paths.cameras[2], 4, 2, 1, 8, Small);  // 8-bit
    }
    void TearDown() override { fs::remove_all(folder); }

    // Opens a simulated camera as the connection dialog does.
    std::unique_ptr<sim_Processor> Open(int index) {
        // The format and size are discovered before they are chosen, and the frame size is set
        // before the buffer call. The processor keeps using the fixture's state and level
        // variables, so it must not outlive the fixture.
        auto p = std::make_unique<sim_Processor>(paths);
        p->Set_Capture_State(&state);
        p->Open_Camera(index);
        p->Discover_Pixel_Formats();
        p->Discover_Resolutions();
        p->Select_Pixel_Format(0);
        uint16_t w = 0;
        uint16_t h = 0;
        p->Get_Resolution(w, h, 0);
        p->Set_Frame_Size(w, h, 1);
        p->Alloc_Raw16_Buffer(&brightest, &dimmest, false);
        return p;
    }

    fs::path folder;
    Simulator_Image_Paths paths;
    Capture_State state;
    // Both levels start at 1, a value no exposure here should report, so finding 0 or 65535 proves
    // that they were written.
    uint16_t brightest = 1;
    uint16_t dimmest = 1;
};

TEST_F(Simulated_Camera, ListsNoCameraButNamesFour) {
    sim_Processor p(paths);
    EXPECT_EQ(p.Count_Cameras(), 0);
    const std::vector<std::pair<int, std::string>> names = {
        {0, "Simulator 1 (Horse)"}, {1, "Simulator 2 (Monkey)"}, {2, "Simulator 3 (SpagNeb)"},
        {3, "Simulator 4 (M27)"},   {4, "Error"},                {-1, "Error"}};
    for (const auto& [index, name] : names) EXPECT_EQ(p.Get_Camera_Name(index), name) << index;
    // A try block is used because the message is checked as well as the type. Index 4 is the first
    // one past the last camera, and the image path afterwards must still be the default.
    try {
        p.Open_Camera(4);
        FAIL() << "index 4 opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not implemented");
    }
    EXPECT_EQ(p.Get_Image_Path(), paths.default_image);
    EXPECT_EQ(p.Get_Sdk_Version(), "Internal Simulator");
}

TEST_F(Simulated_Camera, TheImageDecidesFormatAndSize) {
    struct Case {
        int index;
        std::string label;
        int code;
        bool colour, sixteen;
        uint16_t width, height;
    };
    // The 8-bit image keeps the MONO-16 label, since its frames are delivered in 16-bit samples;
    // only the bit depth query tells it apart.
    const std::vector<Case> cases = {{0, "Simulator MONO-16", 1, false, true, 6, 4},
                                     {1, "Simulator RGB-16", 0, true, true, 5, 3},
                                     {2, "Simulator MONO-16", 1, false, false, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto p = Open(c.index);
        EXPECT_EQ(p->Get_Camera_Name(), p->Get_Camera_Name(c.index));
        EXPECT_EQ(p->Get_Image_Path(), paths.cameras[c.index]);
        ASSERT_EQ(p->Get_Format_Count(), 1);
        EXPECT_EQ(p->Get_Format_Name(0), "Uncompressed");
        EXPECT_EQ(p->Get_Format_Label(0), c.label);
        EXPECT_EQ(p->Get_Pixel_Format(), c.code);
        EXPECT_EQ(p->Needs_Debayer(), c.colour);
        EXPECT_EQ(p->Get_Sensor_Kind(), c.colour ? 0 : 2);
        EXPECT_EQ(p->Is_Control_Available(2021072801), c.colour);
        // Starts as the opposite of the expected answer, so a call that left it untouched would
        // fail.
        bool sixteen = !c.sixteen;
        int bits = 0;
        p->Get_Bit_Depth_Info(sixteen, bits);
        EXPECT_EQ(sixteen, c.sixteen);
        EXPECT_EQ(bits, c.sixteen ? 16 : 8);
        ASSERT_EQ(p->Get_Resolution_Count(), 1);
        uint16_t w = 0;
        uint16_t h = 0;
        p->Get_Resolution(w, h, 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        p->Get_Max_Frame_Size(w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST_F(Simulated_Camera, ControlsHaveNoEffect) {
    auto p = Open(0);
    // Generic controls map to 0, and the next line checks that 0 is itself not an available
    // control.
    for (int generic : {1, 3, 4, 29, 47, 77}) EXPECT_EQ(p->Map_Control_Id(generic), 0);
    for (int id : {0, 1, 3, 8}) EXPECT_FALSE(p->Is_Control_Available(id));
    EXPECT_NO_THROW(p->Set_Exposure(5000));
    EXPECT_NO_THROW(p->Set_Control(0, 5, "Gain"));
    EXPECT_FALSE(p->Cancel_Exposure(1));
    EXPECT_EQ(p->Get_Bayer_Pattern(), 0);
    EXPECT_EQ(p->Get_Exposure_Units(), 1);
}

TEST_F(Simulated_Camera, ExposuresDeliverTheImageAsSixteenBitFrames) {
    auto mono = Open(0);
    uint16_t* frame = nullptr;
    EXPECT_EQ(mono->Expose_Frame_16(&frame), 1);
    ASSERT_NE(frame, nullptr) << "the first exposure makes the buffer";
    std::unique_ptr<uint16_t[]> owned(frame);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(frame[y * 6 + x], Ramp(x, y, 0)) << x << "," << y;
    // Until the trim is turned on below, the levels are the full 16-bit range, although this
    // image's samples only run from 7 to 42.
    EXPECT_EQ(brightest, 65535);
    EXPECT_EQ(dimmest, 0);
    // Later exposures reuse the buffer.
    uint16_t* again = frame;
    // A pointer that is not null is written through and left as it was, so the array still has one
    // owner.
    mono->Expose_Frame_16(&again);
    EXPECT_EQ(again, frame);

    // A colour cube arrives with the three samples of each pixel together.
    auto colour = Open(1);
    uint16_t* rgb = nullptr;
    // The file holds one plane after another, and the frame interleaves them. Plane 2 of pixel (1,
    // 0) lands at index (0 * 5 + 1) * 3 + 2 = 5 and must be 2008.
    colour->Expose_Frame_16(&rgb);
    std::unique_ptr<uint16_t[]> owned_rgb(rgb);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int p = 0; p < 3; ++p)
                ASSERT_EQ(rgb[(y * 5 + x) * 3 + p], Ramp(x, y, p)) << x << "," << y << "," << p;

    // An 8-bit image arrives one byte to a 16-bit sample.
    auto bytes = Open(2);
    uint16_t* widened = nullptr;
    bytes->Expose_Frame_16(&widened);
    std::unique_ptr<uint16_t[]> owned_widened(widened);
    // Values are widened without scaling: the last sample stays 4.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(widened[y * 4 + x], Small(x, y, 0)) << x << "," << y;

    // With end-point trim the levels follow the image, over its own samples.
    state.endpoint_trim = true;
    mono->Expose_Frame_16(&again);
    // The mono camera was opened before the trim changed, so the setting is looked up at exposure
    // time. The last sample gives 30 + 5 + 7 = 42.
    EXPECT_EQ(brightest, Ramp(5, 3, 0));
    EXPECT_EQ(dimmest, Ramp(0, 0, 0));
    colour->Expose_Frame_16(&rgb);
    // Taken over all three planes: 2000 + 20 + 4 + 7 = 2031, while the minimum comes from plane 0.
    EXPECT_EQ(brightest, Ramp(4, 2, 2));
    EXPECT_EQ(dimmest, Ramp(0, 0, 0));
}

TEST_F(Simulated_Camera, UnreadableImagesAreRefused) {
    sim_Processor missing(paths);
    fs::remove(paths.cameras[3]);
    try {
        missing.Open_Camera(3);
        FAIL() << "a missing image opened";
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix. The next check wants a cause after it.
        EXPECT_EQ(std::string(e.what()).rfind("Unable to open FITS file.\n\n", 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), std::string("Unable to open FITS file.\n\n").size());
    }

    // The image is replaced by a larger one after opening: it no longer fits
    // the frame buffer, and nothing is written past it.
    auto p = Open(0);
    // The first exposure allocates for 6 x 4 = 24 samples. The file is read again at each
    // exposure, so the 2,400-sample replacement must be refused, and so must the smaller 3 x 2
    // one.
    uint16_t* frame = nullptr;
    p->Expose_Frame_16(&frame);
    std::unique_ptr<uint16_t[]> owned(frame);
    Write_Fits(paths.cameras[0], 60, 40, 1, 16, Ramp);
    EXPECT_THROW(p->Expose_Frame_16(&frame), std::runtime_error);
    Write_Fits(paths.cameras[0], 3, 2, 1, 16, Ramp);
    EXPECT_THROW(p->Expose_Frame_16(&frame), std::runtime_error);
    fs::remove(paths.cameras[0]);
    EXPECT_THROW(p->Expose_Frame_16(&frame), std::runtime_error);

    // Neither a four-plane cube nor a file that is no FITS image.
    Write_Fits(paths.cameras[3], 4, 4, 4, 16, Ramp);
    EXPECT_THROW(sim_Processor(paths).Open_Camera(3), std::runtime_error);
    // Opening for writing empties the cube left by the previous step.
    std::FILE* junk = std::fopen(paths.cameras[3].c_str(), "w");
    ASSERT_NE(junk, nullptr);
    std::fputs("not a FITS file", junk);
    std::fclose(junk);
    EXPECT_THROW(sim_Processor(paths).Open_Camera(3), std::runtime_error);
}

TEST_F(Simulated_Camera, ImageLargerThanItsFileOrMemoryAllowsIsRefusedAtOpen) {
    struct Case {
        const char* name;
        int bitpix;
        std::vector<long long> axes;
        uint64_t length;  // of the file; sparse beyond the header
        const char* reason;
    };
    // Each row gets past the other's check. The second file is as long as its header claims, but
    // 1.6 billion samples at two bytes each need about 3,052 MiB.
    const std::vector<Case> cases = {
        // 2,880 bytes claiming 65535 x 65535 x 3 16-bit samples (25.8 GB).
        {"huge claim", 16, {65535, 65535, 3}, 2880, "The file is shorter than the image its header describes."},
        // 1.6 GB of bytes in the file, twice that as the camera's 16-bit frames.
        {"too large as frames", 8, {40000, 40000}, 2880 + 40000ULL * 40000, "The image is larger than 2048 MiB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvx_test::Write_Fits_Header_Only(paths.cameras[3], c.bitpix, c.axes, c.length);
        sim_Processor camera(paths);
        // The whole message is compared, so the test also proves which of the two limits refused
        // the image.
        EXPECT_EQ(kvx_test::Error_Of([&] { camera.Open_Camera(3); }),
                  std::string("Unable to open FITS file.\n\n") + c.reason);
    }
}

}  // namespace
