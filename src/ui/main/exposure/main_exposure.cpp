// The exposure scale, the 64-bit exposure slider and its value field: the
// camera's exposure range becomes the scale's ranges, a short exposure (up to
// one second) is applied while the slider moves, a long one at the release,
// after a question above 150 seconds, with the camera in its single-exposure
// mode and the progress bar counting down.
//
// Order towards the camera: a running exposure is cancelled first and the new
// exposure is handed to the capture thread only after the cancel returned, so
// that a camera which cancels by setting a short exposure of its own ends with
// the user's exposure.

#include <algorithm>
#include <stdexcept>
#include <wx/msgdlg.h>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/notify.h"
#include "core/texts.h"
#include "core/yq_widgets.h"
#include "ui/capture/capture_window.h"
#include "ui/main/exposure/exposure_entry.h"
#include "ui/main/exposure/exposure_ranges.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

const char* const Release_Tooltip = "Exposure is not applied until the slider is released.";
const char* const Text_Entry_Tooltip = "Disable text entry mode to change this control";
constexpr int Shutter_Speed_Kind = 11500;

// Shown once while the program runs, not stored.
bool filter_ratio_notice_shown = false;

}  // namespace

// ---------------------------------------------------------------------------
// Small helpers

int UI__Korvinex_Capture::Exposure_Units() const {
    if (Camera_Processor == nullptr) return 1;
    const int units = Camera_Processor->Get_Exposure_Units();
    return units < 1 ? 1 : units;
}

bool UI__Korvinex_Capture::Exposure_Settable() const {
    return Camera_Processor != nullptr && Camera_Processor->Can_Set_Exposure();
}

int UI__Korvinex_Capture::Slider_Exposure_Ms() const {
    return Exposure_Units_To_Ms(exposure_slider->Get_Value64(), Exposure_Units());
}

int64_t UI__Korvinex_Capture::Cap_Exposure_Ms(int ms) {
    return Cap_Exposure_Units(ms, Exposure_Units(), exposure_max);
}

wxString UI__Korvinex_Capture::Native_Exposure_Text(int64_t value) {
    return wxString::Format("%lld", static_cast<long long>(value));
}

wxString UI__Korvinex_Capture::Show_Short_Exposure_Text(int ms) {
    const int64_t value = exposure_slider->Get_Value64();
    if (value < Exposure_Units()) {
        // USB video class cameras count in 100 µs.
        const int64_t us = camera_mode == Korvinex::Camera_Mode_Uvc ? value * 100 : value;
        return wxString::Format("%lld us", static_cast<long long>(us));
    }
    if (filter_wheel_connected != 0 && feature_flags[87] != 0) Show_Filter_Ratio();
    return wxString::Format("%d ms", ms);
}

// The filter ratio of the slot the wheel stands at, with the exposure it
// gives (the exposure ratios themselves: ui/main/filter_wheel/main_filter_wheel.cpp).
void UI__Korvinex_Capture::Show_Filter_Ratio() {
    if (filter_wheel == nullptr || progress_bar == nullptr) return;
    try {
        const double ratio = filter_wheel->Get_Exposure_Ratio(filter_wheel->Get_Position() - 1);
        const int ms = Exposure_Units_To_Ms(capture_state.exposure.load(), Exposure_Units());
        Show_Progress_Text(wxString::Format("Filter Ratio: %.1f = %d ms", ratio, ms));
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Filter ratio not available: ") + e.what(), 31);
    }
}

// ---------------------------------------------------------------------------
// Set-up from the camera's range

void UI__Korvinex_Capture::Setup_Exposure_Controls(int64_t default_value, int64_t maximum,
                                                   int64_t minimum, int step) {
    // A camera-loop restart keeps the controls as they were, whatever made
    // the loop restart (the user's change, or the camera's own, such as an
    // INDI camera's new frame or binning): the exposure the user set stays.
    if (feature_flags[81] != 0) {
        capture_state.exposure.exchange(exposure_slider->Get_Value64());
        return;
    }
    const int units = Exposure_Units();
    const bool settable = Exposure_Settable();
    const wxString text = settable
                              ? wxString::Format("%d ms", Exposure_Units_To_Ms(default_value, units))
                              : Native_Exposure_Text(default_value);
    exposure_min = minimum;
    exposure_max = maximum;
    exposure_default = default_value;
    int64_t low = 0;
    int64_t high = 0;
    Exposure_Range_Labels(low, high);
    if (settable) exposure_scale_choice->Append(Text_Entry_Mode_Item);
    exposure_field->SetEditable(settable);
    exposure_field->Set_Committed_Value(text);
    exposure_slider->Set_Divisor(units);
    if (step > 0) exposure_slider->SetLineSize(step);
    // The whole range at once: the slider leaves whatever mode an earlier
    // camera left it in.
    exposure_slider->Set_Range64(low, high);
    exposure_slider->Set_Value64(default_value);

    feature_flags[20] = (Exposure_Units_To_Ms(exposure_max, units) > 1000 && settable) ? 1 : 0;
    feature_flags[21] = Control_Offered(21) ? 1 : 0;
    if (feature_flags[21] != 0) {
        try {
            const int mode = Camera_Processor->Read_Control(Camera_Processor->Map_Control_Id(21));
            if (mode >= 0 && mode < static_cast<int>(exposure_mode_choice->GetCount()))
                exposure_mode_choice->SetSelection(mode);
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Exposure mode not readable: ") + e.what(), 31);
        }
    }
    feature_flags[19] = 1;
    capture_state.exposure.exchange(exposure_slider->Get_Value64());
}

void UI__Korvinex_Capture::Exposure_Range_Labels(int64_t& low, int64_t& high) {
    exposure_scale_choice->Clear();
    exposure_scale_choice->Enable(true);
    const Exposure_Range_List list =
        Exposure_Range_Items(exposure_min, exposure_max, Exposure_Units(), Exposure_Settable());
    for (const std::string& item : list.items) exposure_scale_choice->Append(item);
    exposure_scale_choice->SetSelection(list.selection);
    exposure_range_index = list.selection;
    low = list.low;
    high = list.high;
}

// ---------------------------------------------------------------------------
// Ranges and text entry mode

void UI__Korvinex_Capture::On_Exposure_Scale(wxCommandEvent&) { Select_Exposure_Range(); }

void UI__Korvinex_Capture::Select_Exposure_Range() {
    if (Camera_Processor == nullptr) return;
    const int selection = exposure_scale_choice->GetSelection();
    if (selection == wxNOT_FOUND) return;
    Set_Exposure_Range(exposure_scale_choice->GetString(static_cast<unsigned>(selection)), true);
}

bool UI__Korvinex_Capture::Set_Exposure_Range(const wxString& item, bool apply) {
    const int units = Exposure_Units();
    const Exposure_Range range =
        Exposure_Range_Of(item.ToStdString(), exposure_min, exposure_max, units);
    if (range.kind == Exposure_Range::Kind::Unknown) return false;
    if (range.kind == Exposure_Range::Kind::Text_Entry) {
        Enter_Text_Entry_Mode(false);
        exposure_slider->Enable(false);
        exposure_slider->SetToolTip(Text_Entry_Tooltip);
        return true;
    }
    const bool long_range = range.kind == Exposure_Range::Kind::Long;
    const int selection = exposure_scale_choice->GetSelection();
    Log_Line("[MAIN] Exposure range selected = " + std::to_string(range.low) + " to " +
                 std::to_string(range.high),
             37);
    const int64_t before = exposure_slider->Get_Value64();
    exposure_slider->Set_Range64(range.low, range.high);
    exposure_slider->Enable(true);
    exposure_slider->UnsetToolTip();
    int64_t value = before;
    if (before > range.high)
        value = range.high;
    else if (before <= range.low)
        value = range.low;
    // Set again even when kept: the new range may count the slider's
    // positions in other units.
    exposure_slider->Set_Value64(value);
    if (value != before && long_range)
        exposure_field->Set_Committed_Value(
            Duration_Text_Ms(Exposure_Units_To_Ms(exposure_slider->Get_Value64(), units), true));
    if (apply) {
        if (long_range)
            Apply_Exposure(false);
        else
            Apply_Short_Exposure();
        // A declined long exposure has put the previous range back.
        if (exposure_scale_choice->GetSelection() != selection) return true;
    }
    feature_flags[89] = 0;
    exposure_slider->Enable(true);
    exposure_slider->UnsetToolTip();
    return true;
}

void UI__Korvinex_Capture::Enter_Text_Entry_Mode(bool select_item) {
    if (!Exposure_Settable()) return;
    const int64_t value = exposure_slider->Get_Value64();
    exposure_slider->Set_Range64(exposure_min, exposure_max);
    exposure_slider->Set_Value64(std::min(exposure_max, std::max(exposure_min, value)));
    if (select_item && exposure_scale_choice->GetCount() > 0)
        exposure_scale_choice->SetSelection(static_cast<int>(exposure_scale_choice->GetCount()) - 1);
    feature_flags[89] = 1;
}

// ---------------------------------------------------------------------------
// Applying a new exposure

void UI__Korvinex_Capture::On_Exposure_Slider(wxScrollEvent&) { Apply_Short_Exposure(); }

int UI__Korvinex_Capture::Apply_Short_Exposure() {
    if (Camera_Processor == nullptr) return 0;
    if (camera_mode == Korvinex::Camera_Mode_Dslr) {
        if (capture_state.live_view.load()) {
            // In live view the slider picks one of the camera's shutter speeds.
            const int index = static_cast<int>(exposure_slider->Get_Value64());
            capture_state.exposure.exchange(static_cast<int64_t>(DSLR_Choice_Value(index)) * 1000);
            try {
                Camera_Processor->Set_Control(Shutter_Speed_Kind, index, "Shutter Speed");
            } catch (const std::exception& e) {
                Log_Line(std::string("[EVENTS] Shutter speed not set: ") + e.what(), 31);
                wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
            } catch (...) {
                Log_Line("[EVENTS] Shutter speed not set: the camera cannot change it now", 31);
            }
        } else {
            Set_Exposure_Mode();
        }
        return -1;
    }
    if (feature_flags[87] != 0 && filter_wheel_connected != 0 && !filter_ratio_notice_shown) {
        wxMessageBox(
            "You are using filter ratios to automatically adjust the exposure. Changing this value "
            "will affect all filter exposures.\n\nTo correctly use filter rations, set the "
            "exposure for one filter and then allow the filter ratios to automatically adjust the "
            "exposure based on the rations entered in the filter wheel configuration window.",
            "Notice", wxOK | wxICON_INFORMATION, this);
        filter_ratio_notice_shown = true;
    }
    const int ms = Slider_Exposure_Ms();
    const bool settable = Exposure_Settable();
    const bool on_release = capture_state.exposure_refused.load();
    if (ms > 1000 && (settable || on_release)) {
        exposure_field->Set_Committed_Value(Duration_Text_Ms(ms, false));
        exposure_slider->SetToolTip(Release_Tooltip);
        return 1;
    }
    if (ms <= 1000 && on_release) {
        exposure_field->Set_Committed_Value(ms == 1000 ? Duration_Text_Ms(ms, false)
                                                       : Show_Short_Exposure_Text(ms));
        exposure_slider->SetToolTip(Release_Tooltip);
        return 1;
    }
    exposure_field->Set_Committed_Value(settable ? Show_Short_Exposure_Text(ms)
                                                 : Native_Exposure_Text(exposure_slider->Get_Value64()));
    if (long_exposure_mode) {
        Log_Line("[EVENTS] Cancelling previous exposure", 37);
        bool cancelled = false;
        try {
            cancelled = Camera_Processor->Cancel_Exposure(0);
        } catch (const std::exception& e) {
            Log_Line(std::string("[EVENTS] Cancelling the exposure failed: ") + e.what(), 31);
        } catch (...) {
            Log_Line("[EVENTS] Cancelling the exposure failed", 31);
        }
        // Otherwise long exposure mode ends when the running exposure's frame arrives.
        if (cancelled) Leave_Long_Exposure_Mode();
    }
    exposure_range_index = exposure_scale_choice->GetSelection();
    feature_flags[79] = 1;
    // After the cancel: a camera that cancels by setting a short exposure of
    // its own gets the user's exposure afterwards.
    capture_state.Post_Exposure_Change(exposure_slider->Get_Value64());
    Start_Connection_Monitor();
    Log_Line("[EVENTS] New short exposure is: " +
                 std::to_string(capture_state.exposure.load() / Exposure_Units()) + " ms",
             37);
    return 0;
}

void UI__Korvinex_Capture::Apply_Exposure(bool reselect) {
    (void)reselect;  // a declined exposure always gets its previous range back
    if (!Exposure_Settable()) return;
    const int ms = Slider_Exposure_Ms();
    const int64_t value = exposure_slider->Get_Value64();
    if (capture_state.exposure_refused.load()) {
        // The camera takes exposures only at the release, as short exposures.
        capture_state.Post_Exposure_Change(value);
        Log_Line("[EVENTS] V4L2 Exposure mode is now Release to Apply", 37);
        Log_Line("[EVENTS] New short exposure is: " + std::to_string(ms) + " ms", 37);
        return;
    }
    if (ms <= 999) return;  // applied while the slider moved

    if (ms > 150000 && feature_flags[89] == 0) {
        const int answer = wxMessageBox("Exposure is: " + Duration_Text_Ms(ms, true) +
                                            "\n\nDo you want to apply this exposure?",
                                        "Warning", wxYES_NO | wxICON_QUESTION, this);
        if (answer != wxYES) {
            // Back to the range and value last applied; nothing reaches the camera.
            if (exposure_range_index >= 0 &&
                exposure_range_index < static_cast<int>(exposure_scale_choice->GetCount())) {
                exposure_scale_choice->SetSelection(exposure_range_index);
                Set_Exposure_Range(
                    exposure_scale_choice->GetString(static_cast<unsigned>(exposure_range_index)),
                    false);
            }
            exposure_slider->Set_Value64(capture_state.exposure.load());
            Show_Current_Exposure();
            return;
        }
    }

    Show_Progress_Text("Exposure Starting, Please Wait...");
    exposure_range_index = exposure_scale_choice->GetSelection();
    Log_Line("[EVENTS] Attempting to cancel previous exposure", 37);

    if (!long_exposure_mode) {
        Log_Line("[EVENTS] Changing exposure mode", 37);
        try {
            Camera_Processor->Set_Long_Exposure_Mode(1);
            long_exposure_mode = true;
            if (auto_exposure_button != nullptr) auto_exposure_button->Hide();
            if (auto_gain_button != nullptr) auto_gain_button->Hide();
            Refresh_Control_Panel();
        } catch (const std::exception& e) {
            Log_Line(std::string("[EVENTS] Long exposure mode not set: ") + e.what(), 31);
            wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
        } catch (...) {
            Log_Line("[EVENTS] Long exposure mode not set: the camera cannot change it now", 31);
        }
    }

    bool cancelled = false;
    try {
        cancelled = Camera_Processor->Cancel_Exposure(1);
    } catch (const std::exception& e) {
        Log_Line(std::string("[EVENTS] Cancelling the exposure failed: ") + e.what(), 31);
    } catch (...) {
        Log_Line("[EVENTS] Cancelling the exposure failed", 31);
    }
    if (cancelled) {
        Show_Progress_Full(ms);
        exposure_remaining_ms = ms;
        feature_flags[84] = 0;
    } else {
        Log_Line("[EVENTS] Unable to cancel the exposure, continuing until completion", 37);
        // The running exposure goes on counting down; a first refusal starts
        // the count of the new one.
        if (feature_flags[84] == 0) {
            Show_Progress_Full(ms);
            exposure_remaining_ms = ms;
        }
        feature_flags[84] = 1;
    }

    if (capture_dialog_open && capture_dialog != nullptr)
        Kvx_SendEvent_Id(Event_Target(capture_dialog), Capture_Window_Event::Exposure_Changed);

    capture_state.stream_confirmed.exchange(true);
    // Only now, after the cancel returned: a camera that cancels by setting a
    // short exposure of its own gets the user's exposure afterwards.
    capture_state.Post_Exposure_Change(value);

    if (capture_state.exposure_delay.load() == 0) {
        if (progress_timer != nullptr) progress_timer->Start(progress_step_ms);
        if (exposure_timer != nullptr) exposure_timer->Start(50);
        Start_Connection_Monitor();
    }

    if (restart_with_gain_check != nullptr) {
        const bool offered = Control_Offered(77);
        restart_with_gain_check->Show(offered);
        if (!offered) restart_with_gain_check->SetValue(false);
    }
    Refresh_Control_Panel();
    Log_Line("[EVENTS] New long exposure is: " +
                 std::to_string(capture_state.exposure.load() / Exposure_Units() / 1000) +
                 " seconds",
             37);
}
