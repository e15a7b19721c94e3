// The capture engine drives the real preview screen through the narrow
// interface it holds, with the main window's maker making the preview.

#include <gtest/gtest.h>

#include <memory>

#include "capture/step_engine.h"
#include "display/preview_fakes.h"
#include "display/preview_screen.h"

namespace {

// The using-declaration makes Expire_Frame_Message callable from the test, which can then end the
// frame message without waiting for it to run out.
class Preview_Engine : public kvx_test::Step_Engine {
public:
    using Step_Engine::Step_Engine;
    using Video_Engine::Expire_Frame_Message;
};

// Makes the real preview with a recording back-end; every other part is
// the capture tests' stand-in.
class Screen_Maker : public kvx_test::Fake_Maker {
public:
    explicit Screen_Maker(kvx_test::Backend_Record& record) : record_(record) {}
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup& setup) override {
        Korvinex::Preview_Display display;
        // The display keeps a pointer into this maker, so the maker must outlive the preview. The
        // test declares it before the engine for that reason.
        display.preview_mode = &mode_;
        display.window_id = 0x400001;
        display.make_backend = kvx_test::Recording_Backends(record_);
        return std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }

private:
    kvx_test::Backend_Record& record_;
    std::atomic<int32_t> mode_{0};
};

TEST(PreviewThroughTheEngine, ShowsFramesAndTextsAndStopsWithTheEngine) {
    Capture_State state;
    kvx_test::Fake_Processor camera(4, 2, Preview_Engine::Mono8);
    kvx_test::Backend_Record record;
    Screen_Maker maker(record);
    auto engine = std::make_unique<Preview_Engine>(nullptr, &state, &camera, nullptr);
    engine->Init_Preview(nullptr, maker);
    ASSERT_TRUE(engine->Is_Preview_Ready());

    engine->Show_Preview_Text("Waiting for the camera", 2);
    // The first present may belong to a turn that began before the text was set; the second turn
    // starts after it.
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Text_Lines().back(), "Waiting for the camera");

    std::vector<uint8_t> frame(8, 42);
    engine->Hand_Off_8(frame.data(), 8);
    engine->Expire_Frame_Message();
    ASSERT_TRUE(record.Wait_Presents(2));
    // Pixel (3, 1) is the last of the 4 x 2 frame, so the whole frame has arrived.
    EXPECT_EQ(record.Pixel(3, 1)[0], 42);
    EXPECT_EQ(record.picture_width, 4);
    // Recorded texts pile up over the turns, so old lines must go before their absence can be
    // checked.
    record.Clear_Texts();
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_TRUE(record.Text_Lines().empty()) << "the frame ended the text";

    engine.reset();
    std::lock_guard<std::mutex> lock(record.mutex);
    // Nothing waits here: Finish must have run by the time the engine's destructor returns.
    EXPECT_EQ(record.finishes, 1);
}

}  // namespace
