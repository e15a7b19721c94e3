// The capture engine drives the real preview screen through the narrow
// interface it holds, with the main window's maker making the preview.

#include <gtest/gtest.h>

#include <memory>

#include "capture/fake_processor.h"
#include "capture/video_engine.h"
#include "display/preview_fakes.h"
#include "display/preview_screen.h"

namespace {

using kvx_test::Fake_Processor;

// An engine that only hands frames to its preview.
class Handing_Engine : public Korvinex::Video_Engine {
public:
    Handing_Engine(Capture_State* state, Fake_Processor* camera)
        : Video_Engine(nullptr, state, camera, nullptr) {
        Setup_From_Processor();
        Compute_Colour_Mode();
    }
    int Run_Loop() override { return 0; }
    uint8_t* Get_Frame_8(bool) override { return nullptr; }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {
        channels_ = 1;
        bit_depth_ = 8;
    }
    void Hand_Over(const std::vector<uint8_t>& frame) {
        preview_->Take_Frame_8(frame.data(), 1, 8, 0, 0);
        preview_->Expire_Frame_Message();
    }
};

class Screen_Maker : public Korvinex::Engine_Part_Maker {
public:
    explicit Screen_Maker(kvx_test::Backend_Record& record) : record_(record) {}
    std::unique_ptr<Korvinex::Capture_Log_Port> Make_Capture_Log(Capture_State*,
                                                                 Korvinex::Cam_Processor*) override {
        return nullptr;
    }
    std::unique_ptr<Korvinex::Preview_Port> Make_Preview(const Korvinex::Preview_Setup& setup) override {
        Korvinex::Preview_Display display;
        display.preview_mode = &mode_;
        display.window_id = 0x400001;
        display.make_backend = kvx_test::Fake_Maker(record_);
        return std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }

private:
    kvx_test::Backend_Record& record_;
    std::atomic<int32_t> mode_{0};
};

TEST(PreviewThroughTheEngine, ShowsFramesAndTextsAndStopsWithTheEngine) {
    Capture_State state;
    Fake_Processor camera(4, 2);
    kvx_test::Backend_Record record;
    Screen_Maker maker(record);
    auto engine = std::make_unique<Handing_Engine>(&state, &camera);
    engine->Init_Preview(nullptr, maker);
    ASSERT_TRUE(engine->Is_Preview_Ready());

    engine->Show_Preview_Text("Waiting for the camera", 2);
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Text_Lines().back(), "Waiting for the camera");

    engine->Hand_Over(std::vector<uint8_t>(8, 42));
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Pixel(3, 1)[0], 42);
    EXPECT_EQ(record.picture_width, 4);
    record.Clear_Texts();
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_TRUE(record.Text_Lines().empty()) << "the frame ended the text";

    engine.reset();
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_EQ(record.finishes, 1);
}

}  // namespace
