// What the connected camera offers, asked control by control once its
// engine runs: each answer is recorded in the feature flags (one per generic
// control number), the limits in the control ranges and the values in the
// capture state.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/korvinex_capture.h"

using Korvinex::Control_Not_Available;

// The generic number is first mapped to the camera's own id. An unmapped number ends the test
// there, so Is_Control_Available is never asked about Control_Not_Available. Nothing is caught
// here: Populate_Controls calls it inside its steps, which report a std::exception.
bool UI__Korvinex_Capture::Control_Offered(int control) {
    const int id = Camera_Processor->Map_Control_Id(control);
    return id != Control_Not_Available && Camera_Processor->Is_Control_Available(id);
}

// Covers generic controls 3 to 17, not just exposure. Each number has its own try block, so a
// control that throws is logged, keeps the flag it had, and the loop goes on with the next one.
void UI__Korvinex_Capture::Discover_Exposure_Range() {
    for (int n = 3; n <= 17; ++n) {
        try {
            const int id = Camera_Processor->Map_Control_Id(n);
            // For a DSLR, being available is enough: the flag is set without a range query, and
            // control_ranges and the exposure limits stay as they were.
            if (camera_mode == Korvinex::Camera_Mode_Dslr && id != Control_Not_Available &&
                Camera_Processor->Is_Control_Available(id)) {
                feature_flags[n] = 1;
                continue;
            }
            // Control 3 has 64-bit limits, so they go to Setup_Exposure_Controls instead of
            // control_ranges. The query does not use id and is made even when the number is
            // unmapped.
            if (n == 3) {
                int64_t value = 0;
                int64_t minimum = 0;
                int64_t maximum = 0;
                int extra = 0;
                // A false answer is retried once. If both attempts fail, flag 3 keeps its earlier
                // value, unlike the other controls, whose flag is cleared.
                for (int attempt = 0; attempt < 2; ++attempt) {
                    if (!Camera_Processor->Discover_Exposure_Range(value, minimum, maximum, extra))
                        continue;
                    feature_flags[3] = 1;
                    // Maximum comes before minimum here, the reverse of the discovery call above.
                    // Both are int64_t, so the compiler would not notice a swap.
                    Setup_Exposure_Controls(value, maximum, minimum, extra);
                    Log_Line("[MAIN] Exposure range discovered: MIN = " + std::to_string(minimum) +
                                 " MAX = " + std::to_string(maximum) +
                                 " Default Value = " + std::to_string(value),
                             37);
                    break;
                }
                continue;
            }
            int value = 0;
            int minimum = 0;
            int maximum = 0;
            int extra = 0;
            if (id != Control_Not_Available &&
                Camera_Processor->Get_Control_Range(id, value, minimum, maximum, extra)) {
                feature_flags[n] = 1;
                // Minimum, maximum and default of each generic control.
                control_ranges[size_t(n) * 3] = minimum;
                control_ranges[size_t(n) * 3 + 1] = maximum;
                // While flag 81 is set, the stored value survives and only the limits are
                // refreshed. For control 5 the limits go to slots 15 and 16, and slot 17 is left
                // alone.
                if (feature_flags[81] == 0) control_ranges[size_t(n) * 3 + 2] = value;
            } else {
                feature_flags[n] = 0;
            }
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Control lookup failed ( ") + e.what() +
                         " ) for control number " + std::to_string(n),
                     31);
        } catch (...) {
            Log_Line("[MAIN] Control lookup failed for control number " + std::to_string(n), 31);
        }
    }
    if (camera_mode != Korvinex::Camera_Mode_Dslr) feature_flags[38] = 1;
}

void UI__Korvinex_Capture::Discover_Bayer() {
    if (Camera_Processor->Is_Raw_Bayer()) {
        feature_flags[43] = 1;
        capture_state.raw_bayer.exchange(true);
        const int pattern = Camera_Processor->Get_Bayer_Pattern();
        capture_state.bayer_pattern.exchange(pattern);
        // The pattern is used as a list index, so one outside the list leaves the selection
        // unchanged, though capture_state already holds it. With four entries, 0 to 3 are
        // accepted.
        if (bayer_pattern_choice != nullptr && pattern >= 0 &&
            pattern < static_cast<int>(bayer_pattern_choice->GetCount()))
            bayer_pattern_choice->SetSelection(pattern);
    } else {
        feature_flags[43] = 0;
        capture_state.raw_bayer.exchange(false);
    }
}

void UI__Korvinex_Capture::Populate_Controls() {
    if (!camera_connected.load() || Camera_Processor == nullptr) return;
    if (capture_button != nullptr) capture_button->Enable(false);
    Log_Line("[MAIN] Populating the controls", 37);
    feature_flags[73] = 1;
    feature_flags[74] = 1;

    // Runs one discovery step on its own: a std::exception is shown in a message box, and the
    // steps after it still run.
    const auto step = [this](const auto& discover) {
        try {
            discover();
        } catch (const std::exception& e) {
            wxMessageBox("Control discovery error: \n\n" + wxString::FromUTF8(e.what()),
                         "Control Error", wxOK | wxICON_ERROR, this);
        }
    };
    step([this] { Discover_Exposure_Range(); });
    step([this] { Discover_Bayer(); });
    step([this] {
        feature_flags[39] = Camera_Processor->Is_16_Bit_Format() ? 1 : 0;
        feature_flags[40] = Control_Offered(40) ? 1 : 0;
    });
    step([this] {
        feature_flags[41] = Control_Offered(41) ? 1 : 0;
        // Without this control, a flip mode set earlier must not stay in force, so it goes back to
        // 0.
        if (feature_flags[41] == 0) capture_state.flip_mode.exchange(0);
    });
    step([this] { feature_flags[37] = Control_Offered(37) ? 1 : 0; });
    feature_flags[52] = 1;
    step([this] { feature_flags[36] = Control_Offered(36) ? 1 : 0; });
    step([this] { feature_flags[22] = Control_Offered(22) ? 1 : 0; });
    feature_flags[76] = 1;

    // The frame set-up now in use; a choice that moves away from it restarts the loop.
    if (resolution_choice != nullptr) resolution_selection = resolution_choice->GetSelection();
    if (pixel_format_choice != nullptr) format_selection = pixel_format_choice->GetSelection();
    if (binning_choice != nullptr) binning_selection = binning_choice->GetSelection();

    // Raised last, after the flags and current selections are recorded. It is also raised when a
    // step has reported an error.
    capture_state.controls_populated.exchange(true);
    Log_Line("[MAIN] Controls Populated", 37);
}
