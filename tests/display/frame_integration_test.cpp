// Frame integration: the cycle of sums, its release and restart, the preview's
// picture of a completed cycle and the stretch of a sum.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_state.h"
#include "display/preview_screen.h"
#include "display/frame_integration.h"

namespace {

using Korvinex::Integration_Port;

class Frame_Integration_Test : public ::testing::Test {
protected:
    void SetUp() override {
        slot = Korvinex::Make_Frame_Integration(&state, nullptr);
        display = Korvinex::Make_Integration_Display(&slot);
    }
    // Frames of 2 x 2 pixels, one channel, all samples the value.
    void Start(int frames) {
        slot->Set_Frame_Count(frames);
        slot->Allocate(2, 2, 1);
        state.integration.exchange(true);
    }
    void Add(uint8_t value, int times = 1) {
        const std::vector<uint8_t> frame(4, value);
        for (int i = 0; i < times; ++i) slot->Add_Frame_8(frame.data());
    }
    std::vector<uint16_t> Sums() const {
        const uint16_t* sums = slot->Sum_Buffer();
        return sums ? std::vector<uint16_t>(sums, sums + 4) : std::vector<uint16_t>();
    }
    // The picture the preview would draw, empty when none is ready.
    std::vector<uint8_t> Picture() {
        std::vector<uint8_t> picture;
        display->Draw_Result([&](const uint8_t* image) { picture.assign(image, image + 16); });
        return picture;
    }

    Capture_State state;
    std::unique_ptr<Integration_Port> slot;
    std::unique_ptr<Korvinex::Display_Integration> display;
};

TEST_F(Frame_Integration_Test, CycleHoldsAllButItsLastFrame) {
    Start(4);
    Add(100, 3);
    EXPECT_FALSE(slot->Has_Result());
    EXPECT_EQ(display->Frames_Added(), 3);
    EXPECT_EQ(Sums(), std::vector<uint16_t>(4, 300));
    Add(100);
    EXPECT_TRUE(slot->Has_Result());
    EXPECT_EQ(Sums(), std::vector<uint16_t>(4, 300));
    // A waiting result takes no more frames.
    Add(100);
    EXPECT_EQ(Sums(), std::vector<uint16_t>(4, 300));

    // The largest cycle does not overflow.
    Start(250);
    Add(255, 250);
    EXPECT_TRUE(slot->Has_Result());
    EXPECT_EQ(Sums(), std::vector<uint16_t>(4, 249 * 255));
}

TEST_F(Frame_Integration_Test, ReleaseFreesAndANewStartBeginsAnEmptyCycle) {
    Start(2);
    Add(10);
    slot->Release();
    EXPECT_FALSE(state.integration.load());
    EXPECT_EQ(slot->Sum_Buffer(), nullptr);
    EXPECT_TRUE(Picture().empty());
    Add(10);  // nothing to add to

    // No stale result waits to be saved after integration is on again.
    Start(2);
    EXPECT_FALSE(slot->Has_Result());
    Add(7, 2);
    EXPECT_TRUE(slot->Has_Result());
    EXPECT_EQ(Sums(), std::vector<uint16_t>(4, 7));
}

TEST_F(Frame_Integration_Test, PreviewRestartsTheCycleOnlyOutsideACapture) {
    state.display_transform.exchange(0);
    Start(2);
    EXPECT_TRUE(Picture().empty());
    Add(42, 2);
    state.capturing.exchange(true);
    const std::vector<uint8_t> picture = Picture();
    ASSERT_EQ(picture.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(picture.begin(), picture.begin() + 4),
              (std::vector<uint8_t>{42, 42, 42, 255}));
    // While capturing the engine saves the result before the next cycle.
    EXPECT_TRUE(slot->Has_Result());

    state.capturing.exchange(false);
    EXPECT_FALSE(Picture().empty());
    EXPECT_FALSE(slot->Has_Result());
    EXPECT_EQ(display->Frames_Added(), 0);
    EXPECT_EQ(Sums(), std::vector<uint16_t>(4, 0));
}

TEST(Integration_Stretch, TransformsOfTheCycleRange) {
    struct Case {
        int transform;
        int brightness;
        uint32_t sum;
        uint32_t largest;
        uint32_t smallest;
        int shown;
    };
    const Case cases[] = {
        {1, 1, 600, 600, 0, 255},   // the largest sum is full scale
        {1, 1, 300, 600, 0, 127},   // half of it is half
        {1, 2, 300, 600, 0, 255},   // the 16-bit brightness multiplies
        {1, 1, 0, 0, 0, 0},         // an empty cycle is black, not undefined
        {0, 8, 300, 600, 0, 255},   // clipping ignores the multiplier
        {0, 8, 100, 600, 0, 100},
        {7, 1, 500, 500, 500, 0},   // every sum equal
        {7, 1, 600, 600, 100, 255},
        {5, 1, 300, 600, 0, 0},     // no mapping of its own
    };
    for (const Case& c : cases) {
        Capture_State state;
        state.display_transform.exchange(c.transform);
        state.brightness_16.exchange(c.brightness);
        EXPECT_EQ(Korvinex::Integration_Stretch(state, c.sum, c.largest, c.smallest), c.shown)
            << "transform " << c.transform << " sum " << c.sum;
    }

    // The ArcSinH stretch of the live preview shows the cycle, brighter
    // where the sums are larger, instead of a black picture.
    Capture_State state;
    state.display_transform.exchange(2);
    state.asinh_stretch.exchange(800.0);
    const int half = Korvinex::Integration_Stretch(state, 300, 600, 0);
    EXPECT_GT(half, 0);
    EXPECT_GT(Korvinex::Integration_Stretch(state, 600, 600, 0), half);
}

}  // namespace
