// How a typed custom size is fitted to a camera: clamped to the sensor's
// maximum, then aligned by the rule of the camera's family.

#include <gtest/gtest.h>

#include "capture/cam_processor.h"
#include "ui/options/custom_resolution_dialog.h"

namespace {

constexpr int Generic = Korvinex::Camera_Mode_Uvc;
constexpr int Zwo = Korvinex::Camera_Mode_Zwo;
constexpr int Touptek = Korvinex::Camera_Mode_Touptek;

struct Fit_Case {
    const char* what;
    int mode;
    bool usb3;
    int max_width, max_height;
    int width, height;
    int fitted_width, fitted_height;
    bool corrected;
};

TEST(CustomSizeFit, ClampsThenAlignsByTheCameraFamily) {
    const Fit_Case cases[] = {
        {"above the maximum is clamped though already aligned", Generic, false, 1920, 1080, 4000, 3000, 1920, 1080, true},
        {"the maximum itself is not clamped", Generic, false, 1920, 1080, 1920, 1080, 1920, 1080, false},
        {"width to a multiple of 8, height to even", Generic, false, 1920, 1080, 1001, 751, 1000, 750, true},
        {"only the height odd", Generic, false, 1920, 1080, 1000, 751, 1000, 750, true},
        {"aligned below the maximum", Generic, false, 1920, 1080, 1000, 750, 1000, 750, false},
        {"nothing typed", Generic, false, 1920, 1080, 0, 0, 0, 0, false},
        {"a number beyond any sensor", Generic, false, 1920, 1080, 2147483647, 2147483647, 1920, 1080, true},
        {"ToupTek rounds odd sides up without a correction", Touptek, false, 1920, 1080, 1001, 751, 1002, 752, false},
        {"ToupTek above the maximum: clamped and corrected", Touptek, false, 1920, 1080, 4001, 3001, 1920, 1080, true},
        // Rounding up would ask the camera for more than its sensor has.
        {"ToupTek with an odd maximum stays on the sensor", Touptek, false, 1935, 1095, 5000, 5000, 1934, 1094, true},
        {"ZWO USB 2: both sides lowered by 32", Zwo, false, 1936, 1096, 800, 600, 768, 568, true},
        {"ZWO USB 2: lowered by 24", Zwo, false, 1936, 1096, 1304, 976, 1280, 952, true},
        // Lowered together by 239 the count fits, but the camera refuses a
        // width of 762: the largest size with a width of 8s, an even height
        // and a count of 1024s below the request is taken instead.
        {"ZWO USB 2: a width of 8s and an even height", Zwo, false, 1936, 1096, 1001, 751, 992, 736, true},
        {"ZWO USB 2: even width, odd height", Zwo, false, 1936, 1096, 1000, 751, 992, 736, true},
        {"ZWO USB 2: the maximum itself is corrected", Zwo, false, 1936, 1096, 1936, 1096, 1920, 1080, true},
        {"ZWO USB 2: a count of whole kilobytes stays", Zwo, false, 1936, 1096, 1920, 1080, 1920, 1080, false},
        {"ZWO USB 2: 640 x 480 stays", Zwo, false, 1936, 1096, 640, 480, 640, 480, false},
        {"ZWO USB 2: a side of 1 runs down to 0", Zwo, false, 1936, 1096, 1, 5, 0, 4, true},
        {"ZWO USB 3 takes the general rule", Zwo, true, 1936, 1096, 1001, 751, 1000, 750, true},
    };
    for (const Fit_Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fitted_Size fitted =
            Fit_Custom_Size(c.width, c.height, c.max_width, c.max_height, c.mode, c.usb3);
        EXPECT_EQ(fitted.width, c.fitted_width);
        EXPECT_EQ(fitted.height, c.fitted_height);
        EXPECT_EQ(fitted.corrected, c.corrected);
    }
}

}  // namespace
