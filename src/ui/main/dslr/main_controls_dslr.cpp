// The controls of a digital still camera: its shutter speeds on the exposure
// slider, its parameter choices (f-stop, ISO, white balance, colour mode,
// capture target, power saving, output) and its bit depth. Such a camera does
// not stream, so it counts as streaming as soon as its controls are set up.

#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/controls/control_population.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"

namespace CP = Control_Population;

namespace {

// Parameter kinds count up from this number, and Discover_Dslr_Choice subtracts the same 11500 to
// index dslr_choice_remembered.
constexpr int Kind_Shutter_Speed = 11500;
constexpr int Kind_Bulb = 11505;

}  // namespace

// Speeds come first, then one choice per rule in the table, then the depth.
// Discover_Dslr_Parameter turns a refused parameter into false, so one refusal does not keep the
// later ones from being read.
void UI__Korvinex_Capture::Setup_Dslr_Controls() {
    feature_flags[57] = 1;
    Run_Discovery_Step(this, [this] {
        Discover_Shutter_Speeds();
        for (const CP::Dslr_Choice_Rule& rule : CP::Dslr_Choice_Rules())
            Discover_Dslr_Choice(rule.kind);
        Setup_Dslr_Depth();

        // Reached also when Discover_Shutter_Speeds gave up early, because it reports by flags and
        // a message and returns normally.
        camera_streaming.exchange(true);
        loop_active.exchange(true);
        feature_flags[81] = 0;
        SetStatusText("FPS: N/A", 2);
        if (capture_button != nullptr) capture_button->Enable(true);
        SetStatusText("STATUS: DSLR Connected", 5);
    });
}

// The slider ends up holding a position in the camera's list of speeds, not a time. With no
// readable list it stays as it was, and the flags tell the rest of the window what is missing.
void UI__Korvinex_Capture::Discover_Shutter_Speeds() {
    if (!Discover_Dslr_Parameter(Kind_Shutter_Speed)) {
        for (int entry : {62, 20, 3, 58}) feature_flags[size_t(entry)] = 0;
        wxMessageBox(
            "Shutter controls not supported by this camera.\n\nThis camera will not function with "
            "Korvinex Vuvadur.",
            "Warning", wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    int current = 0;
    const int count = Camera_Processor->Get_Dslr_Choice_Count(Kind_Shutter_Speed, current);
    if (count <= 0) {
        // Take_DSLR_Photo tests this flag and refuses to fire, since there would be no list
        // position to send to the camera.
        dslr_no_shutter_speeds = true;
        return;
    }
    // A position outside the list falls back to the first speed, so that the slider value and the
    // text read below stay within 0 to count - 1.
    if (current < 0 || current >= count) current = 0;
    if (exposure_slider != nullptr) {
        // With a divisor of 1 the slider moves in whole list positions: 55 speeds give the range 0
        // to 54. Take_DSLR_Photo sends the position to the camera unchanged.
        exposure_slider->Set_Divisor(1);
        exposure_slider->Set_Range64(0, count - 1);
        exposure_slider->Set_Value64(current);
        exposure_slider->Enable(true);
    }
    if (exposure_field != nullptr)
        exposure_field->Set_Committed_Value(wxString::FromUTF8(
            Camera_Processor->Get_Dslr_Choice_Text(Kind_Shutter_Speed, current)));
    feature_flags[20] = 1;
    feature_flags[58] = 1;
    // A single speed leaves nothing to choose: the exposure row is hidden.
    feature_flags[3] = count != 1 ? 1 : 0;
    // Take_DSLR_Photo refuses a bulb exposure while this entry is 0, and
    // Restore_Exposure_After_Live_View shows the bulb row by it.
    feature_flags[62] = Camera_Processor->Is_Control_Available(Kind_Bulb) ? 1 : 0;
    Set_Exposure_Mode();
}

// Returns false for whatever the processor throws. The second handler takes what does not derive
// from std::exception, which would otherwise leave through the caller's loop and end the set-up.
bool UI__Korvinex_Capture::Discover_Dslr_Parameter(int kind) {
    try {
        Camera_Processor->Discover_Dslr_Parameters(kind);
        return true;
    } catch (const std::exception& e) {
        Log_Line("[MAIN] Unable to read the camera parameter " + std::to_string(kind) + ": " +
                     e.what(),
                 31);
    } catch (...) {
        Log_Line("[MAIN] Unable to read the camera parameter " + std::to_string(kind), 31);
    }
    return false;
}

void UI__Korvinex_Capture::Discover_Dslr_Choice(int kind) {
    const CP::Dslr_Choice_Rule* rule = CP::Dslr_Rule(kind);
    if (rule == nullptr) return;
    wxChoice* choice = nullptr;
    switch (kind) {
        case 11501: choice = f_stop_choice; break;
        case 11502: choice = iso_choice; break;
        case 11503: choice = dslr_output_choice; break;
        case 11504: choice = dslr_wb_choice; break;
        case 11506: choice = capture_target_choice; break;
        case 11507: choice = colour_mode_choice; break;
        case 11508: choice = power_saving_choice; break;
        default: break;
    }
    // Emptied before the camera is asked, so a failed or short answer leaves no entries of an
    // earlier camera behind.
    if (choice != nullptr) choice->Clear();
    // A reference into feature_flags: it becomes 1 at the end, when at least two values were
    // found. On the early returns the rule decides whether it is set to 0 or keeps its former
    // value.
    uint8_t& entry = feature_flags[size_t(rule->entry)];
    if (!Discover_Dslr_Parameter(kind)) {
        if (rule->clear_when_failed) entry = 0;
        return;
    }
    int current = 0;
    const int count = Camera_Processor->Get_Dslr_Choice_Count(kind, current);
    // None or one value leaves nothing to choose, so the list stays empty.
    if (count < 2) {
        if (rule->clear_when_short) entry = 0;
        return;
    }
    if (choice != nullptr) {
        for (int i = 0; i < count; ++i)
            choice->Append(wxString::FromUTF8(Camera_Processor->Get_Dslr_Choice_Text(kind, i)));
        if (current >= 0 && current < count) choice->SetSelection(current);
    }
    entry = 1;
    // Kind 11502 lands at index 2, and the highest kind in the switch above, 11508, at index 8.
    // On_Dslr_Choice goes back to this position when the camera refuses a new one.
    dslr_choice_remembered[size_t(kind - 11500)] = current;
}

void UI__Korvinex_Capture::Setup_Dslr_Depth() {
    SetStatusText(Camera_Processor->Get_Pixel_Format() == 1 ? "Depth: 8-Bit:" : "Depth: 16-Bit:",
                  3);
    if (adc_bits_choice == nullptr) return;
    adc_bits_choice->Clear();
    for (const char* entry : {"12 Bit", "14 Bit", "16 Bit"}) adc_bits_choice->Append(entry);
    // The result is used as a position in the list just filled, so the order of the three entries
    // and Adc_Bits_Selection have to agree.
    adc_bits_choice->SetSelection(CP::Adc_Bits_Selection(Camera_Processor->Get_Adc_Bits()));
}
