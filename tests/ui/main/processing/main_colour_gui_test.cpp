// The colour options of the main window: debayer mode and algorithm, Bayer
// pattern, automatic detection and the detected-pattern notice, flips,
// 16-bit mapping, digital camera processing and frame integration. The
// scripted fake camera streams through an engine that applies nothing, so
// what a choice writes stays in the capture state to be read; the stand-in
// library's ZWO cameras show what the real engine makes of it.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "kvx_sim_control.h"
#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/yq_widgets.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// A fake camera whose pattern query fails.
class Failing_Pattern_Camera : public Watched_Processor {
public:
    using Watched_Processor::Watched_Processor;
    bool fail_pattern = false;
    int Get_Bayer_Pattern() override {
        if (fail_pattern) throw std::runtime_error("The camera did not answer");
        return Watched_Processor::Get_Bayer_Pattern();
    }
};

class Colour_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // A fake colour camera with the given pattern (-1: mono), streaming.
    void Connect_Fake(int pattern) {
        w = Open_Stream();
        w->dialog = [this, pattern](auto* slot) {
            auto made = std::make_unique<Failing_Pattern_Camera>(&camera_gone);
            made->Set_Camera_Mode(Korvinex::Camera_Mode_Zwo);
            made->Set_Formats({{"RAW8", "RAW 8", 0}});
            made->Discover_Resolutions();
            made->bayer_pattern = pattern;
            made->raw_bayer = pattern >= 0;
            made->needs_debayer = pattern >= 0;
            camera = made.get();
            *slot = std::move(made);
            return 0;
        };
        w->make_engine = [this] {
            return new Streaming_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue,
                                        &frames, &engine_gone);
        };
        Connect();
        ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    }

    // A stand-in ZWO camera of the catalogue's model in the pixel format
    // (0 RAW 8, 1 RAW 16, 2 RGB24, 3 Y800), streaming.
    void Connect_Zwo(int model, int format) {
        const auto models = kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi);
        ASSERT_GT(models.size(), size_t(model));
        kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {models[size_t(model)]});
        w = Open_Stream();
        w->dialog = [format](auto* slot) { return Open_Zwo(slot, format); };
        Connect();
        ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    }

    // The user picks an entry: the choice's own event through the event table.
    void Choose(wxChoice* choice, int index) {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        w->ProcessWindowEvent(event);
    }
    void Tick(wxCheckBox* box, bool on) {
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(on ? 1 : 0);
        w->ProcessWindowEvent(event);
    }
    void Bayer_Notice(int pattern) {
        wxCommandEvent event(wxEVT_TEXT, Main_Id::Note_Bayer_Detected);
        event.SetInt(pattern);
        w->ProcessWindowEvent(event);
    }
    // The shown state of every item of a row group.
    static std::vector<bool> Shown_Items(wxSizer* rows) {
        std::vector<bool> shown;
        if (rows == nullptr) return shown;
        for (size_t i = 0; i < rows->GetItemCount(); ++i) shown.push_back(rows->IsShown(i));
        return shown;
    }

    Stream_Window* w = nullptr;
    Failing_Pattern_Camera* camera = nullptr;
    std::atomic<bool> camera_gone{false};
    std::atomic<bool> engine_gone{false};
    std::atomic<int> frames{0};
};

// ---------------------------------------------------------------------------
// Debayer mode and algorithm

TEST_F(Colour_Test, DebayerModeEntriesSetModeAlgorithmAndOutput) {
    Connect_Fake(0);
    Choose(w->debayer_algorithm_choice, 3);
    ASSERT_EQ(w->capture_state.debayer_algorithm.load(), 1027);

    struct Case {
        int entry;
        int mode;
        int algorithm_entry;
        int algorithm_id;
        bool algorithm_enabled;
        const char* output;
    };
    const Case cases[] = {
        // No debayering leaves the algorithm as it was.
        {1, 0, 3, 1027, false, "RAW Output"},
        {0, 2, 2, 1026, true, "RGB Output"},
        {2, 1, 0, 1024, true, "RAW Output / Display RGB"},
        {1, 0, 0, 1024, false, "RAW Output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        w->capture_state.colour_mode_changed.exchange(false);
        w->capture_button->Enable(false);
        Choose(w->debayer_mode_choice, c.entry);
        EXPECT_EQ(w->capture_state.debayer_mode.load(), c.mode);
        EXPECT_EQ(w->debayer_algorithm_choice->GetSelection(), c.algorithm_entry);
        EXPECT_EQ(w->capture_state.debayer_algorithm.load(), c.algorithm_id);
        EXPECT_EQ(w->debayer_algorithm_choice->IsEnabled(), c.algorithm_enabled);
        EXPECT_EQ(w->output_info_field->GetValue(), c.output);
        EXPECT_TRUE(w->capture_state.colour_mode_changed.load());
        EXPECT_EQ(w->debayer_mode_selection, c.entry);
        // A streaming camera without a capture window may be captured from.
        EXPECT_TRUE(w->capture_button->IsEnabled());
        EXPECT_TRUE(w->bayer_pattern_choice->IsEnabled());
    }
}

// The start state applies the display-only mode with its usual algorithm;
// without a stream there is nothing to capture from.
TEST_F(Colour_Test, StartStateAppliesTheDebayerModeShown) {
    w = Open_Stream();
    EXPECT_EQ(w->debayer_mode_choice->GetSelection(), 2);
    EXPECT_EQ(w->output_info_field->GetValue(), "RAW Output / Display RGB");
    EXPECT_EQ(w->debayer_algorithm_choice->GetSelection(), 0);
    EXPECT_EQ(w->capture_state.debayer_algorithm.load(), 1024);
    EXPECT_FALSE(w->capture_button->IsEnabled());
}

// The engine of a raw colour camera takes every mode and algorithm while it
// streams, in 8 and 16 bits.
TEST_F(Colour_Test, ModesAndAlgorithmsChangeWhileAColourCameraStreams) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Connect_Zwo(0, format);
        for (int entry : {1, 0, 2}) {
            Choose(w->debayer_mode_choice, entry);
            for (int algorithm : {0, 1, 2, 3}) {
                if (!w->debayer_algorithm_choice->IsEnabled()) break;
                Choose(w->debayer_algorithm_choice, algorithm);
                Pump_For(std::chrono::milliseconds(60));
            }
            // The engine has taken the change.
            EXPECT_TRUE(Pump_Until([&] { return !w->capture_state.colour_mode_changed.load(); }));
        }
        EXPECT_TRUE(w->camera_streaming.load());
        EXPECT_TRUE(w->loop_active.load());
        EXPECT_TRUE(Shown().empty());
        ASSERT_TRUE(Close(w));
        window_ = nullptr;
    }
}

TEST_F(Colour_Test, AlgorithmEntriesGiveTheirIds) {
    Connect_Fake(0);
    const int ids[] = {1024, 1025, 1026, 1027};
    for (int entry = 3; entry >= 0; --entry) {
        w->feature_flags[79] = 0;
        Choose(w->debayer_algorithm_choice, entry);
        EXPECT_EQ(w->capture_state.debayer_algorithm.load(), ids[entry]) << entry;
        EXPECT_EQ(w->feature_flags[79], 1);
    }
}

// ---------------------------------------------------------------------------
// Bayer pattern, automatic detection and the detected pattern

TEST_F(Colour_Test, PatternEntriesEndAutomaticDetection) {
    Connect_Fake(3);
    for (int entry : {2, 0, 3, 1}) {
        SCOPED_TRACE(entry);
        Tick(w->auto_bayer_check, true);
        ASSERT_TRUE(w->capture_state.auto_bayer.load());
        w->capture_state.colour_mode_changed.exchange(false);
        Choose(w->bayer_pattern_choice, entry);
        EXPECT_EQ(w->capture_state.bayer_pattern.load(), entry);
        EXPECT_FALSE(w->auto_bayer_check->GetValue());
        EXPECT_FALSE(w->capture_state.auto_bayer.load());
        EXPECT_TRUE(w->capture_state.colour_mode_changed.load());
    }
    EXPECT_EQ(Box("Warning"), nullptr);
}

TEST_F(Colour_Test, PatternChangeWithMastersLoadedWarnsAndStillApplies) {
    Connect_Fake(0);
    w->calibration_setup.dark_loaded = true;
    Answer({wxID_OK});
    Choose(w->bayer_pattern_choice, 2);
    const Shown_Message* warning = Box("Warning");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text.StartsWith("You are currently using the realtime calibration feature."));
    EXPECT_EQ(w->capture_state.bayer_pattern.load(), 2);
    // Only a warning: the masters stay.
    EXPECT_TRUE(w->calibration_setup.dark_loaded);
}

TEST_F(Colour_Test, AutoBoxShowsTheCameraPatternOrRggbWhenManual) {
    Connect_Fake(2);
    Tick(w->auto_bayer_check, false);
    EXPECT_FALSE(w->capture_state.auto_bayer.load());
    EXPECT_EQ(w->capture_state.bayer_pattern.load(), 0);
    // The choice shows the pattern now in use.
    EXPECT_EQ(w->bayer_pattern_choice->GetSelection(), 0);

    w->capture_state.colour_mode_changed.exchange(false);
    Tick(w->auto_bayer_check, true);
    EXPECT_TRUE(w->capture_state.auto_bayer.load());
    EXPECT_EQ(w->bayer_pattern_choice->GetSelection(), 2);
    EXPECT_TRUE(w->capture_state.colour_mode_changed.load());
    EXPECT_EQ(Box("Error"), nullptr);
}

TEST_F(Colour_Test, FailedPatternQueryIsShownAndChangesNothingMore) {
    Connect_Fake(2);
    Tick(w->auto_bayer_check, false);
    camera->fail_pattern = true;
    w->capture_state.colour_mode_changed.exchange(false);
    Answer({wxID_OK});
    Tick(w->auto_bayer_check, true);
    const Shown_Message* error = Box("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text,
              "Unable to determine the correct bayer pattern:\n\nThe camera did not answer");
    // Detection stays off, and the box says so.
    EXPECT_FALSE(w->capture_state.auto_bayer.load());
    EXPECT_FALSE(w->auto_bayer_check->GetValue());
    EXPECT_FALSE(w->capture_state.colour_mode_changed.load());
}

TEST_F(Colour_Test, DetectedPatternNoticeOnlyShowsIt) {
    Connect_Fake(0);
    w->capture_state.bayer_pattern.exchange(1);
    Bayer_Notice(3);
    EXPECT_EQ(w->bayer_pattern_choice->GetSelection(), 3);
    EXPECT_EQ(w->capture_state.bayer_pattern.load(), 1);
    // A number that is no pattern leaves the choice as it is.
    Bayer_Notice(7);
    EXPECT_EQ(w->bayer_pattern_choice->GetSelection(), 3);
}

// The engine of the colour camera re-detects the pattern after a flop and
// the choice follows its notice; flopping back restores it.
TEST_F(Colour_Test, FlopOnAColourCameraShowsTheRedetectedPattern) {
    Connect_Zwo(0, 0);
    ASSERT_TRUE(w->auto_bayer_check->GetValue());
    ASSERT_TRUE(Pump_Until([&] {
        return w->bayer_pattern_choice->GetSelection() == w->capture_state.bayer_pattern.load();
    }));
    const int unflipped = w->capture_state.bayer_pattern.load();

    Tick(w->flip_horizontal_check, true);
    EXPECT_EQ(w->capture_state.flip_mode.load(), 1);
    ASSERT_TRUE(Pump_Until([&] {
        const int shown = w->bayer_pattern_choice->GetSelection();
        return shown != unflipped && shown == w->capture_state.bayer_pattern.load();
    }));
    EXPECT_FALSE(w->capture_state.Is_Change_Pending(Pending_Change::Redetect_Bayer));

    Tick(w->flip_horizontal_check, false);
    EXPECT_EQ(w->capture_state.flip_mode.load(), 0);
    ASSERT_TRUE(Pump_Until([&] {
        return w->bayer_pattern_choice->GetSelection() == unflipped &&
               w->capture_state.bayer_pattern.load() == unflipped;
    }));
}

// ---------------------------------------------------------------------------
// Flips

TEST_F(Colour_Test, FlipBoxesGiveFlipModeAndAskForRedetection) {
    Connect_Fake(0);
    struct Step {
        bool vertical;  // which box the user clicks
        bool on;
        int mode;
    };
    const Step steps[] = {
        {false, true, 1}, {true, true, 3}, {false, false, 2}, {false, true, 3}, {true, false, 1},
        {false, false, 0},
    };
    for (const Step& s : steps) {
        w->capture_state.Clear_Pending_Change(Pending_Change::Redetect_Bayer);
        Tick(s.vertical ? w->flip_vertical_check : w->flip_horizontal_check, s.on);
        EXPECT_EQ(w->capture_state.flip_mode.load(), s.mode);
        EXPECT_TRUE(w->capture_state.Is_Change_Pending(Pending_Change::Redetect_Bayer));
    }
}

// ---------------------------------------------------------------------------
// 16-bit mapping and digital camera processing

TEST_F(Colour_Test, BitMappingEntriesSetMappingAndTheStoredSetting) {
    Connect_Fake(0);
    for (int entry : {0, 1, 0}) {
        Choose(w->bit_mapping_choice, entry);
        EXPECT_EQ(w->capture_state.adc_mapping.load(), entry);
        EXPECT_EQ(w->capture_settings.save_16bit_map, entry);
        EXPECT_EQ(w->bit_mapping_selection, entry);
    }
    // The choice is kept for the next start.
    ASSERT_TRUE(Close(w));
    window_ = nullptr;
    EXPECT_TRUE(Contains(Read_Text(Settings_File("korvinex_settings")), "save_16bit_map=0"));
}

TEST_F(Colour_Test, DslrProcessingEntries) {
    Connect_Fake(0);
    Choose(w->dslr_processing_choice, 1);
    EXPECT_FALSE(w->capture_state.dslr_processing.load());
    Choose(w->dslr_processing_choice, 0);
    EXPECT_TRUE(w->capture_state.dslr_processing.load());
}

// With calibration masters loaded, answering No to the question puts each
// choice back and changes nothing.
TEST_F(Colour_Test, RefusedCalibrationQuestionPutsTheChoiceBack) {
    Connect_Fake(0);
    Choose(w->debayer_mode_choice, 2);
    Choose(w->bit_mapping_choice, 1);
    w->calibration_setup.flat_loaded = true;
    Answer({wxID_NO, wxID_NO, wxID_NO});

    Choose(w->debayer_mode_choice, 0);
    EXPECT_EQ(w->debayer_mode_choice->GetSelection(), 2);
    EXPECT_EQ(w->capture_state.debayer_mode.load(), 1);

    Choose(w->bit_mapping_choice, 0);
    EXPECT_EQ(w->bit_mapping_choice->GetSelection(), 1);
    EXPECT_EQ(w->capture_state.adc_mapping.load(), 1);
    EXPECT_EQ(w->capture_settings.save_16bit_map, 1);

    Choose(w->frame_integration_choice, 4);
    EXPECT_EQ(w->frame_integration_choice->GetSelection(), 0);
    EXPECT_FALSE(w->capture_state.integration.load());

    EXPECT_EQ(Count_Shown("WARNING"), 3);
    EXPECT_TRUE(w->calibration_setup.flat_loaded);
}

// ---------------------------------------------------------------------------
// Frame integration

TEST_F(Colour_Test, IntegrationSwitchesThePreviewToSixteenBitsAndBack) {
    Connect_Zwo(0, 3);  // Y800 frames can be integrated
    ASSERT_FALSE(w->Camera_Processor->Is_16_Bit_Format());
    w->display_performance_slider->SetValue(3);

    Choose(w->frame_integration_choice, 11);
    ASSERT_TRUE(w->capture_state.integration.load()) << (Box("Error") ? Box("Error")->text : "");
    EXPECT_FALSE(w->capture_state.display_performance.load());
    EXPECT_EQ(w->capture_state.display_quality.load(), 1);
    EXPECT_FALSE(w->display_performance_slider->IsEnabled());
    EXPECT_EQ(w->display_performance_slider->GetToolTipText(), "Not supported when integrating");
    EXPECT_TRUE(w->Camera_Processor->Is_16_Bit_Format());
    EXPECT_EQ(w->feature_flags[39], 1);
    EXPECT_TRUE(w->preview_rows->IsShown(size_t(0)));
    // The controls integration forbids are locked; the choice stays usable.
    EXPECT_TRUE(w->frame_integration_choice->IsEnabled());
    EXPECT_FALSE(w->pixel_format_choice->IsEnabled());
    EXPECT_FALSE(w->debayer_mode_choice->IsEnabled());
    EXPECT_EQ(w->debayer_mode_choice->GetToolTipText(), "Disable Frame Integration to change this value");

    // The stream goes on integrating.
    Pump_For(std::chrono::milliseconds(300));
    EXPECT_TRUE(w->capture_state.integration.load());
    EXPECT_TRUE(w->camera_streaming.load());

    Choose(w->frame_integration_choice, 0);
    EXPECT_FALSE(w->capture_state.integration.load());
    EXPECT_TRUE(w->display_performance_slider->IsEnabled());
    EXPECT_EQ(w->display_performance_slider->GetToolTipText(),
              w->tooltip_text[Tip_Display_Performance]);
    // Display performance is on again, as its box says, at the slider's level.
    EXPECT_EQ(w->capture_state.display_performance.load(), w->display_performance_check->GetValue());
    EXPECT_EQ(w->capture_state.display_quality.load(), 4);
    EXPECT_FALSE(w->Camera_Processor->Is_16_Bit_Format());
    EXPECT_EQ(w->feature_flags[39], 0);
    EXPECT_TRUE(w->pixel_format_choice->IsEnabled());
    EXPECT_TRUE(w->debayer_mode_choice->IsEnabled());
    EXPECT_EQ(Box("Error"), nullptr);
}

// The engine of a restarted loop integrates too, with the locks in place.
TEST_F(Colour_Test, IntegrationGoesOnAfterTheLoopRestarts) {
    Connect_Zwo(0, 3);
    Start_Log();
    Choose(w->frame_integration_choice, 3);
    ASSERT_TRUE(w->capture_state.integration.load());
    ASSERT_TRUE(w->Restart_After_Change(false));
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    const std::string log = Stop_Log();
    size_t starts = 0;
    for (size_t at = log.find("Frame Integration system active: frame number: 8");
         at != std::string::npos;
         at = log.find("Frame Integration system active: frame number: 8", at + 1))
        ++starts;
    EXPECT_EQ(starts, 2u);
    EXPECT_TRUE(w->capture_state.integration.load());
    EXPECT_EQ(w->frame_integration_choice->GetSelection(), 3);
    EXPECT_TRUE(w->Camera_Processor->Is_16_Bit_Format());
    EXPECT_FALSE(w->pixel_format_choice->IsEnabled());
    EXPECT_FALSE(w->debayer_mode_choice->IsEnabled());

    // Off again, the camera's own 8-bit frames come back.
    Choose(w->frame_integration_choice, 0);
    EXPECT_FALSE(w->Camera_Processor->Is_16_Bit_Format());
    EXPECT_TRUE(w->pixel_format_choice->IsEnabled());
}

TEST_F(Colour_Test, FormatThatCannotBeIntegratedIsReportedAndKeepsItsDepth) {
    Connect_Zwo(0, 1);  // RAW 16
    ASSERT_TRUE(w->Camera_Processor->Is_16_Bit_Format());
    Answer({wxID_OK});
    Choose(w->frame_integration_choice, 2);
    const Shown_Message* error = Box("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.StartsWith("Unable to start frame integration:\n\n"));
    EXPECT_EQ(w->frame_integration_choice->GetSelection(), 0);
    EXPECT_FALSE(w->capture_state.integration.load());
    // The camera's 16-bit frames are still 16-bit.
    EXPECT_TRUE(w->Camera_Processor->Is_16_Bit_Format());
    EXPECT_TRUE(w->display_performance_slider->IsEnabled());
}

TEST_F(Colour_Test, IntegrationChoiceIsLockedWhileTheCaptureWindowIsOpen) {
    Connect_Zwo(0, 3);
    w->capture_dialog_open = true;
    Choose(w->frame_integration_choice, 1);
    EXPECT_TRUE(w->capture_state.integration.load());
    EXPECT_FALSE(w->frame_integration_choice->IsEnabled());
    EXPECT_FALSE(w->bit_mapping_choice->IsEnabled());
    w->capture_dialog_open = false;
}

// ---------------------------------------------------------------------------
// A mono camera

TEST_F(Colour_Test, MonoCameraLeavesTheColourRowsAlone) {
    Connect_Zwo(2, 0);
    ASSERT_FALSE(w->capture_state.raw_bayer.load());
    w->bayer_pattern_choice->SetSelection(1);
    const auto debayer_rows = Shown_Items(w->debayer_rows);
    std::vector<std::vector<bool>> colour_rows;
    for (wxBoxSizer* rows : w->colour_rows) colour_rows.push_back(Shown_Items(rows));

    // The camera reports no pattern: the choice keeps what it shows.
    Tick(w->auto_bayer_check, true);
    EXPECT_EQ(w->bayer_pattern_choice->GetSelection(), 1);
    Choose(w->debayer_mode_choice, 0);
    Tick(w->flip_vertical_check, true);
    Pump_For(std::chrono::milliseconds(300));

    // Nor does the engine detect one after the flip.
    EXPECT_EQ(w->bayer_pattern_choice->GetSelection(), 1);
    EXPECT_FALSE(w->capture_state.Is_Change_Pending(Pending_Change::Redetect_Bayer));
    EXPECT_EQ(Box("Error"), nullptr);
    EXPECT_EQ(Shown_Items(w->debayer_rows), debayer_rows);
    for (size_t i = 0; i < colour_rows.size(); ++i)
        EXPECT_EQ(Shown_Items(w->colour_rows[i]), colour_rows[i]) << i;
    EXPECT_EQ(w->capture_state.flip_mode.load(), 2);
    EXPECT_TRUE(w->camera_streaming.load());
}

}  // namespace
}  // namespace kvx_test
