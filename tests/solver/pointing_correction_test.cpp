/*
 * Checks how a solved position turns into a pointing error and a corrected mount position, and how
 * colon-separated texts are split. The error is target minus solved, with right ascension taken
 * the short way round the circle, and the new position is mount plus error. All angles are in
 * degrees.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "solver/pointing_correction.h"

TEST(PointingCorrection, ErrorTakesTheShortWayAndNewPositionStaysOnTheSky) {
    struct Case {
        double target_ra, target_dec, solved_ra, solved_dec, mount_ra, mount_dec;
        double ra_error, dec_error, new_ra, new_dec;
        bool far_off;
    };
    // First row: 359.5 - 0.25 = 359.25, which becomes -0.75; 0.5 - 0.75 = -0.25 then wraps to
    // 359.75.
    const Case cases[] = {
        // Across 0h: the true error is -0.75 degrees, not +359.25.
        {359.5, 10, 0.25, 10, 0.5, 10, -0.75, 0, 359.75, 10, false},
        {359.5, 10, 0.25, 10, 359.75, 10, -0.75, 0, 359.0, 10, false},
        {0.25, -5, 359.5, -5, 10, -5, 0.75, 0, 10.75, -5, false},
        // The corrected position wraps into 0 to 360.
        {100.5, 0, 100, 0, 359.9, 0, 0.5, 0, 0.4, 0, false},
        // More than 3 degrees on either axis is far off; exactly 3 is not.
        {83, 20.5, 80, 20, 80, 20, 3.0, 0.5, 83, 20.5, false},
        {83.0001, 20, 80, 20, 80, 20, 3.0001, 0, 83.0001, 20, true},
        {80, 16.5, 80, 20, 80, 20, 0, -3.5, 80, 16.5, true},
        {10, 0, 200, 0, 50, 0, 170, 0, 220, 0, true},
    };
    for (const Case& c : cases) {
        const Pointing_Correction r = Compute_Pointing_Correction(c.target_ra, c.target_dec, c.solved_ra,
                                                                  c.solved_dec, c.mount_ra, c.mount_dec);
        SCOPED_TRACE(testing::Message() << c.target_ra << " " << c.solved_ra << " " << c.mount_ra);
        EXPECT_NEAR(r.ra_error, c.ra_error, 1e-9);
        EXPECT_NEAR(r.dec_error, c.dec_error, 1e-9);
        EXPECT_NEAR(r.new_ra, c.new_ra, 1e-9);
        EXPECT_NEAR(r.new_dec, c.new_dec, 1e-9);
        EXPECT_EQ(r.far_off, c.far_off);
        // The range is half open: a sum of exactly 360 has to come out as 0.
        EXPECT_GE(r.new_ra, 0.0);
        EXPECT_LT(r.new_ra, 360.0);
    }
}

TEST(PointingCorrection, ColonTextsSplitIntoThreeParts) {
    EXPECT_EQ(Split_Colon_Parts("05:35:17.3"), (std::vector<std::string>{"05", "35", "17.3"}));
    // Repeated and trailing colons yield no empty parts, and the sign stays with the first part.
    EXPECT_EQ(Split_Colon_Parts("-05::23:::28:"), (std::vector<std::string>{"-05", "23", "28"}));
    EXPECT_THROW(Split_Colon_Parts("05:35"), std::runtime_error);
    EXPECT_THROW(Split_Colon_Parts(""), std::runtime_error);
}
