#include "capture/cam_processor.h"

#include <gtest/gtest.h>

#include <thread>

#include "capture/engine_test_support.h"

namespace {

using kvx_test::Notice;

// Processors post from the capture thread or a camera library's thread; the
// main window must get the events queued, in the order they were posted.
TEST(Processor_Notifications, ArriveQueuedInPostingOrder) {
    kvx_test::Notice_Recorder window;
    kvx_test::Fake_Processor camera;
    camera.Set_Event_Target(Event_Target(&window));
    std::thread poster([&] {
        camera.Post_Exposure_Started();
        camera.Post_Exposure_Stopped();
        camera.Post_Exposure_Restarted();
        camera.Post_Usb_Value(42);
        camera.Post_Text_Event("Battery low", 1000053);
        camera.Post_Int_Event(-3, 1000030);
    });
    poster.join();
    EXPECT_TRUE(window.got.empty()) << "nothing runs before the window's loop dispatches";
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return window.got.size() == 6; }));
    const std::vector<Notice> expected = {{1000048, 0, ""}, {1000049, 0, ""},
                                          {1000050, 0, ""}, {1000076, 42, ""},
                                          {1000053, 0, "Battery low"}, {1000030, -3, ""}};
    EXPECT_EQ(window.got, expected);
}

}  // namespace
