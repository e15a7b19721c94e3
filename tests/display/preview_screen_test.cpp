// The preview screen with a recording back-end in place of OpenGL or SDL:
// frame intake, the display conversion, the markers, messages and the
// render thread's life.

#include "display/preview_screen.h"

#include <GL/gl.h>
#include <SDL_pixels.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "display/preview_fakes.h"

namespace {

using kvx_test::Backend_Record;

// The screen gets pointers to the state, the lookup tables and the preview mode, and its back-end
// writes to the record. It is declared last so that it is destroyed before them, and TearDown
// stops its thread earlier still.
class Preview_Test : public ::testing::Test {
protected:
    Capture_State state;
    Backend_Record record;
    kvx_test::Lookup_Tables tables;
    std::atomic<int32_t> preview_mode{0};
    std::unique_ptr<Korvinex::Preview_Screen> screen;

    Korvinex::Preview_Setup Setup(int width, int height, int bits, bool colour = false,
                                  int adc_bits = 12, int camera_mode = 1) {
        Korvinex::Preview_Setup s;
        s.state = &state;
        s.lookup_tables = &tables.tables;
        s.width = static_cast<uint16_t>(width);
        s.height = static_cast<uint16_t>(height);
        s.bit_depth = bits;
        s.debayer = colour;
        s.adc_bits = adc_bits;
        s.camera_mode = camera_mode;
        return s;
    }

    void Make(const Korvinex::Preview_Setup& setup, Korvinex::Preview_Display display = {}) {
        display.preview_mode = &preview_mode;
        // With preview mode 0, a window id of zero makes the constructor throw, so the tests that
        // don't care about the window get a non-zero one. The preview mode and the back-end
        // factory are overwritten whatever the caller passed.
        if (display.window_id == 0) display.window_id = 0x400001;
        display.make_backend = kvx_test::Recording_Backends(record);
        screen = std::make_unique<Korvinex::Preview_Screen>(setup, std::move(display));
    }

    void TearDown() override {
        // The pointer is null when the constructor threw, when the test never called Make or when
        // it has already reset the screen.
        if (screen) screen->Stop_Thread();
        screen.reset();
    }

    // Hands a frame over and waits until a whole turn has drawn it.
    void Show_8(const std::vector<uint8_t>& frame, int channels) {
        screen->Take_Frame_8(frame.data(), channels, 8, 0, 0);
        // One present is not enough: it may end a turn that began before the frame came in. The
        // second one closes a turn that started afterwards.
        ASSERT_TRUE(record.Wait_Presents(2));
    }
    void Show_16(const std::vector<uint16_t>& frame, int channels, int brightest, int dimmest) {
        screen->Take_Frame_16(frame.data(), channels, 16, brightest, dimmest);
        ASSERT_TRUE(record.Wait_Presents(2));
    }
    void Refresh() {
        // Raises the flag without handing over a frame, so what is drawn next has to come from the
        // copy the screen kept.
        state.refresh_preview = true;
        ASSERT_TRUE(record.Wait_Presents(2));
    }
};

// ---- Life of the render thread.

TEST_F(Preview_Test, RunsItsThreadUntilStopped) {
    Make(Setup(4, 2, 8));
    EXPECT_TRUE(record.Wait_Presents(2));
    screen->Stop_Thread();
    screen->Stop_Thread();  // already stopped: nothing more
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_EQ(record.made, 1);
    EXPECT_EQ(record.starts, 1);
    EXPECT_EQ(record.finishes, 1);
}

TEST_F(Preview_Test, ABackEndThatCannotStartFailsTheConstructorWithItsText) {
    // Make throws before the new screen is assigned, so the pointer stays null for TearDown. The
    // count of one start below shows that the failed start is not tried again.
    record.start_error = "DISPLAY: Unable to set the current GL context for the main preview display";
    try {
        Make(Setup(4, 2, 8));
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), record.start_error);
    }
    EXPECT_EQ(record.starts, 1);
}

TEST_F(Preview_Test, SoftwareModeRefusesAMissingWindow) {
    Korvinex::Preview_Display display;
    display.preview_mode = &preview_mode;
    display.make_backend = kvx_test::Recording_Backends(record);
    try {
        // Built without Make, which would fill in a window id. The window is checked before the
        // back-end is made, so the record must show none.
        Korvinex::Preview_Screen s(Setup(4, 2, 8), std::move(display));
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Preview XID is null.\n\nIf you are using Wayland; try logging out and log back "
                  "in using xorg.");
    }
    EXPECT_EQ(record.made, 0);
}

TEST_F(Preview_Test, ReinitialiseRestartsWithTheNewSize) {
    Make(Setup(4, 2, 8));
    screen->Reinitialise(3, 3);
    // Nine values fill the new 3 x 3 picture with one channel. Pixel (2, 2) lies below the two
    // rows of the old size, so it can't be left over from it.
    Show_8(std::vector<uint8_t>(9, 77), 1);
    EXPECT_EQ(record.made, 2);
    EXPECT_EQ(record.starts, 2);
    EXPECT_EQ(record.picture_width, 3);
    EXPECT_EQ(record.picture_height, 3);
    EXPECT_EQ(record.Pixel(2, 2), (std::array<int, 3>{77, 77, 77}));
}

// ---- Intake.

TEST_F(Preview_Test, CapturingFasterThanDrawingNeverWaitsAndShowsTheFirstFrameAfterEachDrawing) {
    Make(Setup(4, 2, 8));
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.hold = true;
    }
    // Frames are sent only once the thread is known to be held; before that, a turn could still
    // take one of them and make room for a later one.
    ASSERT_TRUE(record.Wait_Holding());

    // The render thread is held inside a turn: a capture thread still hands
    // over frame after frame without waiting for it.
    auto capture = std::async(std::launch::async, [this] {
        for (int i = 1; i <= 2000; ++i) {
            // Only the first frame carries 11. It fills the free place, and the other 1999 are
            // dropped because no turn has drawn it yet, so 11 is what must appear after the
            // release.
            std::vector<uint8_t> frame(8, static_cast<uint8_t>(i == 1 ? 11 : 22));
            screen->Take_Frame_8(frame.data(), 1, 8, 0, 0);
        }
    });
    // An EXPECT and not an ASSERT: leaving the test here would run the destructor of the future,
    // which waits for the capture thread, with the render thread still held. For the same reason
    // the release comes before get(), so that an intake that does block ends in a failure and not
    // in a hang.
    EXPECT_EQ(capture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    record.Release();
    capture.get();
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Pixel(0, 0)[0], 11);

    Show_8(std::vector<uint8_t>(8, 33), 1);
    EXPECT_EQ(record.Pixel(3, 1)[0], 33);
}

TEST_F(Preview_Test, FramesOfAnotherDepthOrChannelCountAreIgnored) {
    Make(Setup(2, 1, 8));
    Show_8({5, 6}, 1);
    // Four bytes are exactly what each odd frame needs: two pixels of two channels, or two pixels
    // of 16 bits. Neither may replace the 6 drawn before.
    const std::vector<uint8_t> odd = {1, 2, 3, 4};
    screen->Take_Frame_8(odd.data(), 2, 8, 0, 0);
    screen->Take_Frame_8(odd.data(), 1, 16, 0, 0);
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Pixel(1, 0)[0], 6);
}

TEST_F(Preview_Test, AMonoCameraTurningColourGetsThreeChannelCopies) {
    // The screen is set up for colour, yet the first frame has one channel. The kept copy has to
    // grow from two to six bytes when the three-channel frame follows; output format 3 keeps the
    // order red, green, blue.
    Make(Setup(2, 1, 8, true));
    state.output_format = 3;
    Show_8({5, 6}, 1);
    Show_8({1, 2, 3, 4, 5, 6}, 3);
    EXPECT_EQ(record.Pixel(0, 0), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(record.Pixel(1, 0), (std::array<int, 3>{4, 5, 6}));
}

// ---- Conversion.

TEST_F(Preview_Test, SoftwareControlsApplyOnlyWhenNotAlreadyInTheData) {
    // With a gamma that changes nothing and a contrast of 256, brightness alone acts: 266 - 256
    // adds 10. So 100 becomes 110, and 250 would become 260 but stops at 255.
    tables.Identity_Gamma(9);
    state.software_gamma = 9;
    state.software_brightness = 266;  // +10
    state.software_contrast = 256;
    Make(Setup(2, 1, 8));
    Show_8({100, 250}, 1);
    EXPECT_EQ(record.Pixel(0, 0)[0], 100);

    state.software_controls_active = true;
    Show_8({100, 250}, 1);
    EXPECT_EQ(record.Pixel(0, 0), (std::array<int, 3>{110, 110, 110}));
    EXPECT_EQ(record.Pixel(1, 0)[0], 255);

    state.software_controls_saved = true;  // the camera side applied them already
    Show_8({100, 250}, 1);
    EXPECT_EQ(record.Pixel(0, 0)[0], 100);
}

TEST_F(Preview_Test, SixteenBitFramesGoThroughTheChosenTransform) {
    Make(Setup(3, 1, 16));
    // Transform 1 stretches the range from dimmest to brightest, here 1000 to 3000, over 0 to 255.
    // The value 2000 gives 1000 * 255 / 2000 = 127.5, cut to 127; 4000 lies above the range and
    // stays at 255.
    state.display_transform = 1;
    Show_16({1000, 2000, 4000}, 1, 3000, 1000);
    EXPECT_EQ(record.Pixel(0, 0)[0], 0);
    EXPECT_EQ(record.Pixel(1, 0)[0], 127);
    EXPECT_EQ(record.Pixel(2, 0)[0], 255);

    // Transform 0 multiplies by brightness_16 and takes no account of the dimmest and brightest
    // values: 10 * 16 = 160, 16 * 16 = 256 is held at 255, and 1 * 16 = 16.
    state.display_transform = 0;
    state.brightness_16 = 16;
    Show_16({10, 16, 1}, 1, 3000, 1000);
    EXPECT_EQ(record.Pixel(0, 0)[0], 160);
    EXPECT_EQ(record.Pixel(1, 0)[0], 255);
    EXPECT_EQ(record.Pixel(2, 0)[0], 16);
}

TEST_F(Preview_Test, ARefreshConvertsTheLastFrameAgainWithTheNewSettings) {
    Make(Setup(1, 1, 16));
    state.display_transform = 0;
    Show_16({10}, 1, 100, 0);
    EXPECT_EQ(record.Pixel(0, 0)[0], 10);
    // No new frame is sent, so the 10 of the kept frame is converted again: 10 * 4 = 40.
    state.brightness_16 = 4;
    Refresh();
    EXPECT_EQ(record.Pixel(0, 0)[0], 40);
}

TEST_F(Preview_Test, NegativeComesAfterTheSoftwareControls) {
    tables.Identity_Gamma(9);
    state.software_gamma = 9;
    state.software_brightness = 266;
    state.software_controls_active = true;
    state.negative_preview = true;
    Make(Setup(1, 1, 8));
    Show_8({100}, 1);
    // The order shows in the number: brightness first gives 255 - 110 = 145, while the negative
    // first would give 155 + 10 = 165.
    EXPECT_EQ(record.Pixel(0, 0)[0], 255 - 110);
}

TEST_F(Preview_Test, EqualisationOfSixteenBitFramesTurnsOneGreyLevelWhite) {
    state.equalise_preview = true;
    state.display_transform = 0;
    Make(Setup(2, 2, 16));
    // All four pixels share one level, so there is no range to spread; the expected result for
    // such a frame is full white, not the 90 that went in.
    Show_16({90, 90, 90, 90}, 1, 100, 0);
    EXPECT_EQ(record.Pixel(1, 1), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(Preview_Test, DisplayPerformanceReducesThePictureAndRestoresIt) {
    state.display_quality = 2;
    Make(Setup(4, 2, 8));
    std::vector<uint8_t> frame(8);
    for (int i = 0; i < 8; ++i) frame[i] = static_cast<uint8_t>(10 * i);
    Show_8(frame, 1);
    EXPECT_EQ(record.picture_width, 2);
    EXPECT_EQ(record.picture_height, 1);
    // Quality 2 halves both sides. The reduced pixel (1, 0) is the single source pixel in column 2
    // of row 0, which holds 20; an average of its 2 x 2 block would be (20 + 30 + 60 + 70) / 4 =
    // 45.
    EXPECT_EQ(record.Pixel(1, 0)[0], 20);
    EXPECT_GE(record.picture_resizes, 1);

    // The setting is written before the flag, so a turn that sees display_changed also finds the
    // new value.
    state.display_performance = false;
    state.display_changed = true;
    Show_8(frame, 1);
    EXPECT_EQ(record.picture_width, 4);
    EXPECT_EQ(record.picture_height, 2);
    EXPECT_EQ(record.Pixel(3, 1)[0], 70);
}

TEST_F(Preview_Test, DisplayOnlyWhiteBalanceNeverChangesTheEnginesFrame) {
    state.software_wb = 1;
    state.debayer_mode = 2;
    state.wb_brightness_correction = false;
    state.output_format = 3;
    Make(Setup(2, 2, 8, true));
    const std::vector<uint8_t> frame = {200, 100, 50, 200, 100, 50, 200, 100, 50, 200, 100, 50};
    // The screen gets this second buffer, and the untouched one serves for comparison. The balance
    // has to work on pixels of the screen's own with both settings of display_performance, or the
    // engine would go on with altered data.
    std::vector<uint8_t> engine_frame = frame;
    for (int mode : {0, 1}) {  // copy intake, then display performance off
        state.display_performance = mode == 0;
        Show_8(engine_frame, 3);
        EXPECT_EQ(engine_frame, frame);
        const std::array<int, 3> p = record.Pixel(1, 1);
        // The input channels are 200, 100 and 50; within 4 of each other means that the pixel has
        // turned grey.
        EXPECT_NEAR(p[0], p[2], 4) << "balanced on the display";
        EXPECT_NEAR(p[0], p[1], 4);
    }
}

TEST_F(Preview_Test, DisplayOnlyCalibrationCorrectsEachCopyOnce) {
    std::atomic<int> calls{0};
    state.realtime_calibration = 11;
    Korvinex::Preview_Display display;
    display.calibration = std::make_unique<kvx_test::Dark_Calibration_Link>(calls, 2);
    Make(Setup(2, 1, 8), std::move(display));
    Show_8({100, 50}, 1);
    EXPECT_EQ(record.Pixel(0, 0)[0], 90);
    // The refresh draws the kept copy, which is already corrected. Taking the dark level off a
    // second time would give 80, and the call counter would reach 2.
    Refresh();
    EXPECT_EQ(record.Pixel(0, 0)[0], 90) << "not darkened again";
    EXPECT_EQ(calls.load(), 1);

    state.realtime_calibration = 9;  // applied by the engine to the data
    Show_8({100, 50}, 1);
    EXPECT_EQ(record.Pixel(0, 0)[0], 100);
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(Preview_Test, IntegrationShowsItsCountUntilAResultIsReady) {
    kvx_test::Integration_State integration;
    integration.added = 3;
    // The result has four bytes for each of the two pixels, whatever the channel count of the
    // frames. It is filled before the screen exists, so no lock is needed here; ready is set
    // later, with the thread running, and takes the mutex.
    integration.image.assign(2 * 1 * 4, 0);
    integration.image[0] = 123;
    Korvinex::Preview_Display display;
    display.integration = std::make_unique<kvx_test::Integration_Link>(integration);
    Make(Setup(2, 1, 8), std::move(display));
    state.integration = true;
    record.Clear_Texts();
    ASSERT_TRUE(record.Wait_Presents(2));
    // The last line is checked because the starting message may still be drawn as well: no frame
    // has been handed over to end it.
    EXPECT_EQ(record.Text_Lines().back(), "Integrating: 3");
    {
        std::lock_guard<std::mutex> lock(integration.mutex);
        integration.ready = true;
    }
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Pixel(0, 0)[0], 123);
}

// ---- Channel order and saturation markers.

TEST_F(Preview_Test, BlueFirstFramesKeepRedMarkersRed) {
    state.saturation_markers = 1;
    state.output_format = 0;  // AVI: frames arrive blue first
    preview_mode = 1;
    Make(Setup(2, 1, 8, true));
    EXPECT_EQ(record.texture_format, GL_BGRA);
    // The first pixel is full blue, and one channel at its limit is enough to be marked. Its
    // marker has 255 in the third byte, which is red in GL_BGRA; if markers ignored the channel
    // order, they would appear blue.
    Show_8({255, 0, 0, 10, 10, 10}, 3);
    EXPECT_EQ(record.Marker(0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(record.Marker(1, 0), (std::array<int, 4>{0, 0, 0, 0}));

    state.output_format = 3;
    // The texture format is chosen again on a reset, so changing output_format alone is not
    // enough.
    screen->Request_Reset();
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.texture_format, GL_RGBA);
    Show_8({255, 0, 0, 10, 10, 10}, 3);
    EXPECT_EQ(record.Marker(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(Preview_Test, SoftwareModeTexturesUseTheSdlFormats) {
    state.output_format = 1;
    Make(Setup(2, 1, 8, true));
    // SDL names its packed formats from the highest byte down, so on a little-endian machine
    // ARGB8888 lies in memory as blue, green, red, alpha and ABGR8888 as red, green, blue, alpha.
    EXPECT_EQ(record.texture_format, static_cast<int>(SDL_PIXELFORMAT_ARGB8888));
    state.output_format = 5;
    state.colour_mode_changed = true;
    screen->Request_Reset();
    // Checked before any waiting, because Request_Reset itself has to clear the flag and not a
    // later turn.
    EXPECT_FALSE(state.colour_mode_changed.load());
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.texture_format, static_cast<int>(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_GE(record.resets, 1);
}

TEST_F(Preview_Test, SaturationFollowsTheAdcDepth) {
    struct Case {
        int adc_bits, threshold;
        uint16_t marked, unmarked;
    };
    // The limit is the largest value of the ADC less the threshold, with the limit itself marked:
    // 4095 - 100 = 3995 for 12 bits, 1023 for 10 and 65535 for 16. Each pair of values sits on the
    // two sides of it.
    const Case cases[] = {{12, 100, 3995, 3994}, {10, 0, 1023, 1022}, {16, 0, 65535, 65534}};
    for (const Case& c : cases) {
        state.saturation_markers = 1;
        state.saturation_threshold = c.threshold;
        Make(Setup(2, 1, 16, false, c.adc_bits));
        Show_16({c.marked, c.unmarked}, 1, 65535, 0);
        EXPECT_EQ(record.Marker(0, 0)[3], 255) << c.adc_bits;
        EXPECT_EQ(record.Marker(1, 0)[3], 0) << c.adc_bits;
        // The screen is ended inside the loop because Make builds the new one before it lets go of
        // the old, and two render threads would then write to the same record.
        screen->Stop_Thread();
        screen.reset();
    }
}

TEST_F(Preview_Test, MarkersSwitchedOffAreReleasedAndStayOff) {
    state.saturation_markers = 1;
    state.stream_confirmed = true;
    Make(Setup(2, 1, 8));
    Show_8({255, 0}, 1);
    EXPECT_EQ(record.Marker(0, 0)[3], 255);

    // The value 2 asks for the markers to be switched off. The render thread carries this out,
    // then stores 0 and clears the flag itself.
    state.saturation_markers = 2;
    state.markers_changed = true;
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(state.saturation_markers.load(), 0);
    EXPECT_FALSE(state.markers_changed.load());
    // Taken after the switch-off has been dealt with, so a rise would mean that the saturated
    // frame below had its markers prepared again.
    const int preparations = record.marker_preparations;
    Show_8({255, 0}, 1);
    EXPECT_EQ(record.marker_preparations, preparations);
}

// ---- Overlays and messages.

TEST_F(Preview_Test, OverlaysAreDrawnWhileSwitchedOn) {
    Make(Setup(2, 1, 8));
    state.show_reticle = true;
    state.roi_drawing = true;
    state.view_changed = true;
    ASSERT_TRUE(record.Wait_Presents(2));
    // The number of turns that pass is not fixed, so the counts are lower bounds. The view is
    // different: its flag is cleared once it has been taken up.
    EXPECT_GE(record.reticles, 1);
    EXPECT_GE(record.rois, 1);
    EXPECT_GE(record.views, 1);
    EXPECT_FALSE(state.view_changed.load());
}

TEST_F(Preview_Test, MessagesAppearAndExpire) {
    Make(Setup(2, 1, 8));
    ASSERT_TRUE(record.Wait_Presents(1));
    EXPECT_EQ(record.Text_Lines().front(), "Initialising, please wait...");
    Show_8({1, 2}, 1);  // a frame ends a text shown until the next frame
    record.Clear_Texts();
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_TRUE(record.Text_Lines().empty());

    // A duration of -1 sets no time limit. The text stays until a frame arrives or
    // Expire_Frame_Message ends it, as the test does below.
    screen->Show_Message("Downloading image, please wait...", 1, -1, 0);
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_EQ(record.Text_Lines().back(), "Downloading image, please wait...");
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        EXPECT_EQ(std::get<1>(record.texts.back()), 1);
    }
    screen->Expire_Frame_Message();
    // Lets a turn that was already drawing the text finish before the record is cleared; otherwise
    // it could add the text again afterwards and the check for an empty list would fail now and
    // then.
    ASSERT_TRUE(record.Wait_Presents(1));
    record.Clear_Texts();
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_TRUE(record.Text_Lines().empty());

    // Zero seconds: drawn, then ended at the first turn after its time.
    screen->Show_Message("Brief", 3, 0, 0);
    ASSERT_TRUE(record.Wait_Presents(3));
    EXPECT_EQ(record.Text_Lines().front(), "Brief");
    record.Clear_Texts();
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_TRUE(record.Text_Lines().empty());

    // The message asks for five seconds, far longer than the two turns waited for, so an empty
    // list means that it was held back and had not merely run out.
    screen->Set_Text_Disabled(true);
    screen->Show_Message("Not shown", 2, 5, 0);
    ASSERT_TRUE(record.Wait_Presents(2));
    EXPECT_TRUE(record.Text_Lines().empty());
}

}  // namespace
