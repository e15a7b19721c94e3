// The preview's display-only calibration through the engine's calibration
// slot: modes 10 to 12 correct the preview's copy and keep the corrected
// copy for the histogram; other modes, an empty slot or a copy of another
// size are left alone.
#include "display/calibration_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "display/preview_screen.h"
#include "processing/calibration_engine.h"

namespace {

TEST(Calibration_Display, CorrectsTheDisplayCopyForTheDisplayModesOnly) {
    std::unique_ptr<Korvinex::Calibration_Port> slot;
    std::mutex slot_mutex;
    auto display = Korvinex::Make_Calibration_Display(&slot, &slot_mutex);
    std::vector<uint8_t> frame = {50, 60};
    display->Apply_8(11, frame.data(), frame.size());  // no engine yet
    EXPECT_EQ(frame, (std::vector<uint8_t>{50, 60}));

    auto engine = std::make_unique<Calibration_Engine>(nullptr, 2, 1, 1, 8, nullptr, 1);
    Calibration_Engine* calibration = engine.get();
    calibration->Set_Dark_Master({10, 20});
    calibration->Set_Flat_Master({2.0, 1.0});
    slot = std::move(engine);

    struct Case {
        int mode;
        std::vector<uint8_t> shown;
    };
    for (const Case& c : {Case{6, {50, 60}}, Case{8, {50, 60}}, Case{9, {50, 60}}, Case{10, {100, 60}},
                          Case{11, {40, 40}}, Case{12, {80, 40}}}) {
        SCOPED_TRACE(c.mode);
        frame = {50, 60};
        display->Apply_8(c.mode, frame.data(), frame.size());
        EXPECT_EQ(frame, c.shown);
    }
    // The histogram's copy holds the last display correction.
    ASSERT_NE(calibration->Corrected_Buffer_8(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(calibration->Corrected_Buffer_8(), calibration->Corrected_Buffer_8() + 2),
              (std::vector<uint8_t>{80, 40}));

    // A copy of another layout (three channels shown, one-channel masters).
    std::vector<uint8_t> colour(6, 50);
    display->Apply_8(11, colour.data(), colour.size());
    EXPECT_EQ(colour, std::vector<uint8_t>(6, 50));
}

}  // namespace
