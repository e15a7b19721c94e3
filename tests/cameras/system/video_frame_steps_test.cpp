// What the two USB video processors share on a delivered frame: the bounded
// copy, and the levels of a 16-bit frame by ADC depth, mapping and trim.
#include "cameras/system/video_frame_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/capture_state.h"

namespace {

TEST(Video_Frame_Steps, CopiesAWholeFrameNeverMoreThanTheRoom) {
    // Every byte differs and none is zero, so a byte left uncopied or taken from the wrong place
    // shows against the zeroed room.
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        std::size_t used;
        std::size_t needed;
        std::size_t room;
        std::vector<uint8_t> copied;
        std::string error;
    };
    // A frame counts as whole when used reaches needed; the copy is then the smaller of needed and
    // room. With 8 used, 6 needed and room for 6, the last two bytes are dropped.
    const std::vector<Case> cases = {
        {"exactly a frame", 6, 6, 6, {1, 2, 3, 4, 5, 6}, ""},
        {"more than a frame", 8, 6, 6, {1, 2, 3, 4, 5, 6}, ""},
        {"a frame larger than the room", 8, 8, 5, {1, 2, 3, 4, 5}, ""},
        {"less than a frame", 5, 6, 6, {0, 0, 0, 0, 0, 0}, "Incomplete frame from the camera (5 of 6 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the room: a write past it shows under the sanitizer.
        std::vector<uint8_t> room(c.room, 0);
        // Stays empty unless the copy throws, so an unexpected exception fails the cases that list
        // no error.
        std::string error;
        try {
            Korvinex::Copy_Whole_Frame(data.data(), c.used, c.needed, room.data(), room.size());
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        // For the short frame this also checks that the exception came before any write: the room
        // is still all zeros.
        EXPECT_EQ(room, c.copied);
    }
}

TEST(Video_Frame_Steps, LevelsOfASixteenBitFrame) {
    const std::vector<uint16_t> frame = {900, 40, 65000, 300};
    struct Case {
        const char* name;
        bool state;
        bool trim;
        int mapping;
        int adc_bits;
        std::size_t samples;
        uint16_t brightest;
        uint16_t dimmest;
    };
    // Untrimmed, the levels are the range's ends: 12 bits give 2^12 - 1 = 4095, or 65535 when
    // mapped to the upper bits. Trimming an empty frame leaves brightest at 0 and dimmest at
    // 65535, the wrong way round.
    const std::vector<Case> cases = {
        {"12-bit ADC", true, false, 0, 12, 4, 4095, 0},
        {"12-bit ADC in the upper bits", true, false, 1, 12, 4, 65535, 0},
        {"16-bit samples", true, false, 0, 16, 4, 65535, 0},
        {"depth unknown", true, false, 0, 0, 4, 65535, 0},
        {"trimmed to the frame", true, true, 0, 12, 4, 65000, 40},
        {"trimmed, an empty frame", true, true, 0, 12, 0, 0, 65535},
        {"no capture state", false, true, 1, 12, 4, 4095, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture_State state;
        state.endpoint_trim = c.trim;
        state.adc_mapping = c.mapping;
        // No case expects 1, so a level the call leaves unwritten fails.
        uint16_t brightest = 1;
        uint16_t dimmest = 1;
        // With a null state, the row's trim and mapping never reach the call, hence 4095 and 0
        // there.
        Korvinex::Frame_Levels_16(frame.data(), c.samples, c.adc_bits, c.state ? &state : nullptr, brightest,
                                  dimmest);
        EXPECT_EQ(brightest, c.brightest);
        EXPECT_EQ(dimmest, c.dimmest);
    }
}

}  // namespace
