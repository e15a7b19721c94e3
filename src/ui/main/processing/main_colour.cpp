// How the capture thread turns raw camera frames into the picture shown and
// saved: the debayer mode and algorithm, the Bayer pattern and its automatic
// detection, the horizontal and vertical flips, the mapping of 16-bit
// samples, the digital camera's raw processing and frame integration. Each
// choice writes the capture state that the engine reads before its next
// frame; those that spoil loaded calibration masters ask first.

#include <algorithm>
#include <exception>
#include <string>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "ui/main/processing/colour_options.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

const char Integration_Slider_Tip[] = "Not supported when integrating";
const char Greyscale_Lock_Tip[] = "This control is locked until greyscale transform is disabled";

std::string Exception_Text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (int code) {
        return "camera error " + std::to_string(code);
    } catch (...) {
        return "unknown error";
    }
}

void Select_If_Valid(wxChoice* choice, int entry) {
    if (choice != nullptr && entry >= 0 && entry < static_cast<int>(choice->GetCount()))
        choice->SetSelection(entry);
}

}  // namespace

// ---------------------------------------------------------------------------
// Debayer mode and algorithm

int UI__Korvinex_Capture::Debayer_Entry_In_Use() const {
    if (debayer_mode_selection >= 0) return debayer_mode_selection;
    return Colour_Options::Debayer_Entry_For_Mode(capture_state.debayer_mode.load());
}

void UI__Korvinex_Capture::On_Debayer_Mode_Choice(wxCommandEvent&) {
    if (Confirm_Calibration_Change()) {
        Select_If_Valid(debayer_mode_choice, Debayer_Entry_In_Use());
        return;
    }
    Apply_Debayer_Mode(true);
    feature_flags[79] = 1;
}

void UI__Korvinex_Capture::Apply_Debayer_Mode(bool set_algorithm) {
    // The histogram follows the colour mode: it stops here and starts again
    // at the end with the new one.
    if (camera_connected.load() && histogram != nullptr) histogram->Stop();
    const int selection = debayer_mode_choice != nullptr ? debayer_mode_choice->GetSelection() : 0;
    debayer_mode_selection = selection;
    const Colour_Options::Debayer_Entry entry = Colour_Options::Debayer_Mode_Entry(selection);
    if (histogram != nullptr) histogram->Set_Colour_Mode(static_cast<uint16_t>(entry.histogram_channels));
    capture_state.debayer_mode.exchange(entry.mode);
    // Only a full debayer saves the demosaiced frames (three samples a
    // pixel); the others save the camera's mosaic.
    capture_state.save_rgb.exchange(entry.mode == 2);
    if (output_info_field != nullptr) output_info_field->ChangeValue(entry.output_text);
    if (debayer_algorithm_choice != nullptr) {
        debayer_algorithm_choice->Enable(entry.algorithm_used);
        if (set_algorithm && entry.usual_algorithm >= 0)
            Select_If_Valid(debayer_algorithm_choice, entry.usual_algorithm);
    }
    // The mode without debayering keeps the algorithm it had.
    if (entry.algorithm_used) Apply_Debayer_Algorithm();
    Start_Connection_Monitor();

    if (camera_mode == Korvinex::Camera_Mode_Dslr) feature_flags[37] = entry.mode == 2 ? 1 : 0;

    // The capture button is for a streaming camera whose capture window is
    // closed; a mode change never opens it otherwise.
    if (capture_button != nullptr)
        capture_button->Enable(camera_streaming.load() && capture_dialog == nullptr &&
                               !capture_dialog_open);
    if (bayer_pattern_choice != nullptr) bayer_pattern_choice->Enable(true);
    capture_state.colour_mode_changed.exchange(true);
    Log_Line_Value("[MAIN] Debayer mode set to ", entry.mode, 37);
    Start_Histogram();
}

void UI__Korvinex_Capture::On_Debayer_Algorithm_Choice(wxCommandEvent&) { Apply_Debayer_Algorithm(); }

void UI__Korvinex_Capture::Apply_Debayer_Algorithm() {
    Warn_Calibration_Debayer();
    const int selection =
        debayer_algorithm_choice != nullptr ? debayer_algorithm_choice->GetSelection() : 0;
    capture_state.debayer_algorithm.exchange(Colour_Options::Debayer_Algorithm_Id(selection));
    feature_flags[79] = 1;
    // Slower algorithms give the connection monitor more time per frame.
    Start_Connection_Monitor();
}

// ---------------------------------------------------------------------------
// Bayer pattern

void UI__Korvinex_Capture::Warn_Calibration_Debayer() {
    if (!calibration_setup.flat_loaded && !calibration_setup.dark_loaded) return;
    wxMessageBox(
        "You are currently using the realtime calibration feature. Changing this option could "
        "have a negative impact on your calibrated work-flow.\n\nIf you want to change the "
        "debayer options then consider making a new calibration set or test using the current "
        "configuration.",
        "Warning", wxOK | wxICON_WARNING, this);
}

void UI__Korvinex_Capture::On_Bayer_Pattern_Choice(wxCommandEvent&) { Apply_Bayer_Pattern(); }

void UI__Korvinex_Capture::Apply_Bayer_Pattern() {
    Warn_Calibration_Debayer();
    int pattern = bayer_pattern_choice != nullptr ? bayer_pattern_choice->GetSelection() : 3;
    if (pattern < 0 || pattern > 2) pattern = 3;
    capture_state.bayer_pattern.exchange(pattern);
    if (auto_bayer_check != nullptr) auto_bayer_check->SetValue(false);
    capture_state.auto_bayer.exchange(false);
    capture_state.colour_mode_changed.exchange(true);
    Log_Line_Value("[MAIN] Bayer pattern chosen: ", pattern, 37);
}

void UI__Korvinex_Capture::On_Bayer_Detected(wxCommandEvent& event) {
    // Only shown: the engine has already put the pattern in use.
    Select_If_Valid(bayer_pattern_choice, event.GetInt());
}

void UI__Korvinex_Capture::On_Auto_Bayer_Check(wxCommandEvent&) {
    Warn_Calibration_Debayer();
    const bool automatic = auto_bayer_check != nullptr && auto_bayer_check->GetValue();
    if (!automatic) {
        // A manual pattern starts at RGGB; the choice shows the pattern in
        // use, so that what the user sees is what the engine applies.
        capture_state.bayer_pattern.exchange(0);
        Select_If_Valid(bayer_pattern_choice, 0);
    } else if (Camera_Processor != nullptr) {
        try {
            // A mono camera reports no pattern and the choice stays as it is.
            Select_If_Valid(bayer_pattern_choice, Camera_Processor->Get_Bayer_Pattern());
        } catch (...) {
            const std::string reason = Exception_Text(std::current_exception());
            Log_Line("[MAIN] Unable to determine the correct bayer pattern: " + reason, 31);
            // The engine keeps the detection it had: the box shows it again.
            auto_bayer_check->SetValue(capture_state.auto_bayer.load());
            wxMessageBox("Unable to determine the correct bayer pattern:\n\n" +
                             wxString::FromUTF8(reason),
                         "Error", wxOK | wxICON_ERROR, this);
            return;
        }
    }
    capture_state.auto_bayer.exchange(automatic);
    capture_state.colour_mode_changed.exchange(true);
}

// ---------------------------------------------------------------------------
// Flips

void UI__Korvinex_Capture::On_Flip_Check(wxCommandEvent&) {
    const bool flop = flip_horizontal_check != nullptr && flip_horizontal_check->GetValue();
    const bool flip = flip_vertical_check != nullptr && flip_vertical_check->GetValue();
    capture_state.flip_mode.exchange(Colour_Options::Flip_Mode(flop, flip));
    // The flipped frame starts on another colour of the pattern.
    capture_state.Post_Change(Pending_Change::Redetect_Bayer);
}

// ---------------------------------------------------------------------------
// 16-bit mapping and digital camera processing

void UI__Korvinex_Capture::On_Bit_Mapping_Choice(wxCommandEvent&) {
    if (Confirm_Calibration_Change()) {
        const int previous = bit_mapping_selection >= 0 ? bit_mapping_selection
                                                        : (capture_settings.save_16bit_map >= 1 ? 1 : 0);
        Select_If_Valid(bit_mapping_choice, previous);
        return;
    }
    const int selection = bit_mapping_choice != nullptr ? bit_mapping_choice->GetSelection() : 0;
    if (selection < 0) return;
    capture_state.adc_mapping.exchange(selection);
    capture_settings.save_16bit_map = selection;
    bit_mapping_selection = selection;
}

void UI__Korvinex_Capture::On_Dslr_Processing_Choice(wxCommandEvent&) {
    const int selection =
        dslr_processing_choice != nullptr ? dslr_processing_choice->GetSelection() : 0;
    capture_state.dslr_processing.exchange(selection == 0);
}

// ---------------------------------------------------------------------------
// Frame integration

void UI__Korvinex_Capture::On_Frame_Integration_Choice(wxCommandEvent&) {
    if (Confirm_Calibration_Change()) {
        // The integration running goes on; the choice shows it again.
        Select_If_Valid(frame_integration_choice, integration_selection);
        return;
    }
    const int selection =
        frame_integration_choice != nullptr ? frame_integration_choice->GetSelection() : 0;
    if (selection <= 0 || !Start_Frame_Integration(selection)) {
        Select_If_Valid(frame_integration_choice, 0);
        Stop_Frame_Integration();
    }
    integration_selection = frame_integration_choice != nullptr
                                ? std::max(0, frame_integration_choice->GetSelection())
                                : 0;
    Refresh_Control_Panel();
    Lock_Controls_For_Capture();
}

void UI__Korvinex_Capture::Resume_Frame_Integration() {
    const int selection =
        frame_integration_choice != nullptr ? frame_integration_choice->GetSelection() : 0;
    if (selection <= 0) {
        integration_selection = 0;
        own_16_bit_format = -1;
        return;
    }
    // The engine of a restarted loop has no integration of its own yet;
    // without one it would neither show nor save a frame.
    if (!Start_Frame_Integration(selection)) {
        Select_If_Valid(frame_integration_choice, 0);
        Stop_Frame_Integration();
        integration_selection = 0;
    }
    Refresh_Control_Panel();
    Lock_Controls_For_Capture();
}

void UI__Korvinex_Capture::Stop_Frame_Integration() {
    if (engine != nullptr) engine->Stop_Integration();
    if (display_performance_slider != nullptr) {
        display_performance_slider->SetToolTip(tooltip_text[Tip_Display_Performance]);
        display_performance_slider->Enable(true);
    }
    // Display performance is on again as its box says, at the slider's level.
    capture_state.display_performance.exchange(display_performance_check == nullptr ||
                                                display_performance_check->GetValue());
    capture_state.display_quality.exchange(Colour_Options::Display_Performance_Level(
        display_performance_slider != nullptr ? display_performance_slider->GetValue() : 0));
    capture_state.display_changed.exchange(true);
    // The camera delivers its own depth again; the 16-bit preview rows stay
    // for a camera whose frames are 16-bit themselves.
    if (Camera_Processor != nullptr && own_16_bit_format >= 0)
        Camera_Processor->Set_16_Bit_Format(own_16_bit_format == 1);
    own_16_bit_format = -1;
    const bool deep = Camera_Processor != nullptr && Camera_Processor->Is_16_Bit_Format();
    feature_flags[39] = deep ? 1 : 0;
    if (preview_rows != nullptr) preview_rows->ShowItems(deep);
    if (software_gain_row != nullptr) software_gain_row->ShowItems(true);
    if (debayer_mode_choice != nullptr) {
        // The greyscale transform keeps its own lock on the debayer mode.
        const bool greyscale = greyscale_check != nullptr && greyscale_check->GetValue();
        debayer_mode_choice->Enable(!greyscale);
        debayer_mode_choice->SetToolTip(greyscale ? wxString(Greyscale_Lock_Tip)
                                                  : tooltip_text[Tip_Debayer_Mode]);
    }
}

bool UI__Korvinex_Capture::Start_Frame_Integration(int selection) {
    const int frames = Colour_Options::Integration_Frames(selection);
    std::string failure;
    if (engine == nullptr) {
        failure = "Frame integration needs a streaming camera.";
    } else {
        try {
            engine->Start_Integration(frames);
        } catch (...) {
            failure = Exception_Text(std::current_exception());
        }
    }
    if (!failure.empty()) {
        Log_Line("[MAIN] Unable to start frame integration: " + failure, 31);
        wxMessageBox("Unable to start frame integration:\n\n" + wxString::FromUTF8(failure),
                     "Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    capture_state.display_performance.exchange(false);
    capture_state.display_quality.exchange(1);
    capture_state.display_changed.exchange(true);
    if (display_performance_slider != nullptr) {
        display_performance_slider->Enable(false);
        display_performance_slider->SetToolTip(Integration_Slider_Tip);
    }
    if (preview_rows != nullptr) preview_rows->ShowItems(true);
    if (software_gain_row != nullptr) software_gain_row->ShowItems(false);
    if (Camera_Processor != nullptr) {
        // Integrated frames are 16-bit; the camera's own depth comes back
        // when integration ends.
        if (own_16_bit_format < 0) own_16_bit_format = Camera_Processor->Is_16_Bit_Format() ? 1 : 0;
        Camera_Processor->Set_16_Bit_Format(true);
        feature_flags[39] = 1;
    }
    return true;
}
