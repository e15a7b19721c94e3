// What the main window hears from the QHY processor while it switches to
// long exposures, exposes single frames, cancels and switches back: the
// progress display and the High Speed Mode field depend on these
// notifications and their order.
#include "cameras/makers/qhy_processor.h"

#include <gtest/gtest.h>

#include <vector>

#include "cameras/makers/qhy_test_support.h"
#include "capture/engine_test_support.h"

namespace {

using kvx_test::Notice;
using kvx_test::Notice_Recorder;

TEST(Qhy_Processor_Notices, LongExposureStatusSequence) {
#ifndef KVX_SDK_STANDIN_QHY
    GTEST_SKIP() << "built with the maker's own QHYCCD library";
#endif
    qhy_test::Attach({qhy_test::Ccd_Camera()});
    Notice_Recorder window;
    qhy_test::Camera c;
    c.processor.Set_Event_Target(Event_Target(&window));
    c.Open(qhy_test::Row_Mono_8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels());

    // Short single frames tell the main window nothing.
    c.processor.Fetch_Frame_8(frame.data());
    kvx_test::Pump_Events();
    EXPECT_TRUE(window.got.empty());

    // Entering long exposures cancels the running frame first.
    c.processor.Set_Long_Exposure_Mode(1);
    c.processor.Fetch_Frame_8(frame.data());
    EXPECT_TRUE(c.processor.Cancel_Exposure(1));
    c.processor.Set_Long_Exposure_Mode(0);

    const std::vector<Notice> expected = {{1000049, 0, ""}, {1000076, 1, ""}, {1000048, 0, ""},
                                          {1000049, 0, ""}, {1000049, 0, ""}, {1000076, 0, ""}};
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return window.got.size() >= expected.size(); }));
    EXPECT_EQ(window.got, expected);
    kvx_sim::Reset();
}

}  // namespace
