/*
 * Checks the lines and circles that Reticle_Gl and Reticle_Sdl work out from a reticle type, the
 * size of the view, an offset and the settings. The shapes come back as plain data, so no window
 * or drawing is involved. The tests pick out single lines by their end points and compare radii as
 * a list where the order matters.
 */
#include "display/reticle.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/records.h"

namespace {

using Korvinex::Reticle_Circle;
using Korvinex::Reticle_Line;
using Korvinex::Reticle_Shapes;

// The match is exact and has a direction: a line with its two ends swapped is not found.
bool Has_Line(const Reticle_Shapes& s, Reticle_Line want) {
    return std::any_of(s.lines.begin(), s.lines.end(), [&](const Reticle_Line& l) {
        return l.x1 == want.x1 && l.y1 == want.y1 && l.x2 == want.x2 && l.y2 == want.y2;
    });
}

std::vector<float> Radii(const Reticle_Shapes& s) {
    std::vector<float> r;
    for (const Reticle_Circle& c : s.circles) r.push_back(c.radius);
    return r;
}

TEST(ReticleGl, ConcentricFollowsTheOffsetAndLeavesAGap) {
    const Reticle_Settings custom;
    const Reticle_Shapes s = Korvinex::Reticle_Gl(0, 1000, 600, 10, 5, custom);
    ASSERT_EQ(s.circles.size(), 3u);
    EXPECT_FLOAT_EQ(s.circles[0].radius, 20);
    EXPECT_FLOAT_EQ(s.circles[1].radius, 200);
    EXPECT_NEAR(s.circles[2].radius, 83.33f, 0.01f);
    for (const Reticle_Circle& c : s.circles) {
        EXPECT_FLOAT_EQ(c.x, 510);
        EXPECT_FLOAT_EQ(c.y, 305);
    }
    // The centre is (500 + 10, 300 + 5), and the line breaks off at the innermost circle: 510 - 20
    // = 490 on the left and 510 + 20 = 530 on the right.
    EXPECT_TRUE(Has_Line(s, {0, 305, 490, 305}));
    EXPECT_TRUE(Has_Line(s, {530, 305, 1000, 305}));
}

TEST(ReticleGl, EdgeMarkerStaysInTheMiddle) {
    const Reticle_Settings custom;
    // An offset of 40 is passed on purpose; the centre must still be (500, 300).
    const Reticle_Shapes s = Korvinex::Reticle_Gl(3, 1000, 600, 40, 40, custom);
    ASSERT_EQ(s.circles.size(), 1u);
    EXPECT_FLOAT_EQ(s.circles[0].x, 500);
    EXPECT_FLOAT_EQ(s.circles[0].y, 300);
    EXPECT_TRUE(Has_Line(s, {1, 1, 1, 599}));
    EXPECT_TRUE(Has_Line(s, {470, 300, 480, 300}));
}

TEST(ReticleGl, CustomCrosshairsStopAtTheInnerCircle) {
    Reticle_Settings custom;  // five circles of 30, 50, 100, 150, 250
    const Reticle_Shapes s = Korvinex::Reticle_Gl(5, 1000, 600, 0, 0, custom);
    EXPECT_EQ(Radii(s), (std::vector<float>{30, 50, 100, 150, 250}));
    EXPECT_TRUE(Has_Line(s, {0, 300, 470, 300}));
    EXPECT_TRUE(Has_Line(s, {500, 270, 500, 0}));
    EXPECT_TRUE(Has_Line(s, {1, 1, 1000, 1}));  // perimeter shown

    // Without circles the left arm ends at x = -9500, so none of it is visible. The four lines
    // left are the arms, as a perimeter of 1 drops the border.
    custom.circle_count = 0;
    custom.perimeter = 1;
    const Reticle_Shapes none = Korvinex::Reticle_Gl(5, 1000, 600, 0, 0, custom);
    EXPECT_TRUE(none.circles.empty());
    EXPECT_TRUE(Has_Line(none, {0, 300, 500 - 10000, 300}));  // outside the view
    EXPECT_EQ(none.lines.size(), 4u);

    custom.circle_count = 99;  // never more than the ten stored
    EXPECT_EQ(Korvinex::Reticle_Gl(5, 1000, 600, 0, 0, custom).circles.size(), 10u);
}

TEST(ReticleSdl, ConcentricInWholePixels) {
    const Reticle_Settings custom;
    const Reticle_Shapes s = Korvinex::Reticle_Sdl(0, 1000, 600, 0, 0, custom);
    EXPECT_EQ(Radii(s), (std::vector<float>{200, 100, 20}));
    // The arm starts at the inner circle, 300 - 20 = 280, and ends 1000 pixels from the centre,
    // beyond the view.
    EXPECT_TRUE(Has_Line(s, {500, 280, 500, -700}));
    EXPECT_TRUE(Has_Line(s, {520, 300, 1500, 300}));
}

TEST(ReticleSdl, PerimeterAndUnknownTypes) {
    const Reticle_Settings custom;
    const Reticle_Shapes frame = Korvinex::Reticle_Sdl(4, 640, 480, 0, 0, custom);
    EXPECT_EQ(frame.lines.size(), 4u);
    EXPECT_TRUE(Has_Line(frame, {639, 0, 639, 480}));
    EXPECT_TRUE(Has_Line(frame, {0, 479, 639, 479}));

    // Type 9 falls back to lines at the thirds: 600 / 3 = 200 across and 300 * 2 / 3 = 200 down.
    const Reticle_Shapes thirds = Korvinex::Reticle_Sdl(9, 600, 300, 0, 0, custom);
    EXPECT_TRUE(Has_Line(thirds, {200, 0, 200, 300}));
    EXPECT_TRUE(Has_Line(thirds, {0, 200, 600, 200}));
}

}  // namespace
