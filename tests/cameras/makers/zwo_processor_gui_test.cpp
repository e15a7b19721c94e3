// What the main window hears from the ZWO processor while it switches to
// long exposures, exposes, cancels and switches back: the progress display
// and the High Speed Mode field depend on these notifications and their order.
#include "cameras/makers/zwo_processor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "cameras/makers/zwo_test_support.h"
#include "capture/engine_test_support.h"

namespace {

using namespace std::chrono_literals;
using kvx_sim::Maker;
using kvx_test::Notice;
using kvx_test::Notice_Recorder;

TEST(Zwo_Processor_Notices, LongExposureStatusSequence) {
#ifndef KVX_SDK_STANDIN_ZWO_ASI
    GTEST_SKIP() << "built with the maker's own ZWO ASI library";
#endif
    zwo_test::Attach({zwo_test::Colour_Camera()});
    Notice_Recorder window;
    zwo_test::Camera c;
    c.processor.Set_Event_Target(Event_Target(&window));
    c.Open(zwo_test::Row_Raw8, 16, 8);
    std::vector<uint8_t> frame(c.Pixels());

    // Video frames tell the main window nothing.
    c.processor.Fetch_Frame_8(frame.data());
    kvx_test::Pump_Events();
    EXPECT_TRUE(window.got.empty());

    c.processor.Set_Long_Exposure_Mode(1);
    c.processor.Fetch_Frame_8(frame.data());  // one short exposure, completed

    // A long exposure, cancelled while it runs.
    c.processor.Set_Exposure(30'000'000);
    auto running = std::async(std::launch::async, [&] {
        try {
            c.processor.Fetch_Frame_8(frame.data());
        } catch (const std::exception&) {
        }
    });
    const auto start = std::chrono::steady_clock::now();
    while (kvx_sim::Call_Count(Maker::Zwo_Asi, "ASIGetExpStatus") < 3 &&
           std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(c.processor.Cancel_Exposure(1));
    ASSERT_EQ(running.wait_for(5s), std::future_status::ready);

    c.processor.Pause_Streaming(0);  // an exposure delay begins
    c.processor.Set_Long_Exposure_Mode(0);

    const std::vector<Notice> expected = {{1000076, 1, ""}, {1000048, 0, ""}, {1000048, 0, ""},
                                          {1000049, 0, ""}, {1000050, 0, ""}, {1000076, 0, ""}};
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return window.got.size() >= expected.size(); }));
    EXPECT_EQ(window.got, expected);
}

}  // namespace
