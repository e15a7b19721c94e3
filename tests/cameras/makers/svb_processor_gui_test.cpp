// What the main window hears from the SVBONY processor while it switches to
// long exposures, exposes, pauses and switches back: the progress display
// and the High Speed Mode field depend on these notifications and their order.
#include "cameras/makers/svb_processor.h"

#include <gtest/gtest.h>

#include <vector>

#include "cameras/makers/svb_test_support.h"
#include "capture/engine_test_support.h"

namespace {

using kvx_test::Notice;
using kvx_test::Notice_Recorder;

TEST(Svb_Processor_Notices, LongExposureStatusSequence) {
#ifndef KVX_SDK_STANDIN_SVBONY
    GTEST_SKIP() << "built with the maker's own SVBONY library";
#endif
    svb_test::Attach({svb_test::Colour_Camera()});
    Notice_Recorder window;
    svb_test::Camera c;
    c.processor.Set_Event_Target(Event_Target(&window));
    c.processor.Set_Control(20200409, 0, "Stream mode");  // triggered exposures
    c.Open(svb_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels());

    // Short exposures tell the main window nothing.
    c.processor.Fetch_Frame_8(frame.data());
    kvx_test::Pump_Events();
    EXPECT_TRUE(window.got.empty());

    c.processor.Set_Long_Exposure_Mode(1);
    c.processor.Fetch_Frame_8(frame.data());
    c.processor.Fetch_Frame_8(frame.data());
    c.processor.Pause_Streaming(0);  // an exposure delay begins
    c.processor.Pause_Streaming(1);
    c.processor.Set_Long_Exposure_Mode(0);

    const std::vector<Notice> expected = {{1000076, 1, ""}, {1000048, 0, ""}, {1000048, 0, ""},
                                          {1000050, 0, ""}, {1000050, 0, ""}, {1000076, 0, ""}};
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return window.got.size() >= expected.size(); }));
    EXPECT_EQ(window.got, expected);
    kvx_sim::Reset();
}

}  // namespace
