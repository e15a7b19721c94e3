// Exposure modes, the long exposure countdown and the exposure delay: leaving
// long exposure mode, the progress bar of the connect row while a long
// exposure runs, the camera processors' exposure notifications, the short,
// long and bulb modes of a digital still camera, cancelling a bulb exposure,
// and the pause or countdown before each exposure with "Expose Now".

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <wx/msgdlg.h>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/texts.h"
#include "ui/main/exposure/exposure_mode_texts.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

// Parameter kind of a digital camera's shutter speed.
constexpr int Dslr_Shutter_Speed = 11500;

// Clamps instead of wrapping: 3000000000 ms becomes 2147483647. A wrapped value would be negative,
// which the countdown reads as an exposure that has already ended.
int32_t To_Int32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pure helpers

int Exposure_Delay_Seconds(const wxString& item) {
    // Matched on the whole text, so a choice item that is renamed without its row here falls
    // through to -1 and holds exposures until "Expose Now".
    static const struct {
        const char* text;
        int seconds;
    } items[] = {{"No Delay", 0}, {"1s", 1},   {"2s", 2},   {"5s", 5},
                 {"10s", 10},     {"15s", 15}, {"30s", 30}, {"60s", 60}};
    for (const auto& i : items)
        if (item == i.text) return i.seconds;
    return -1;
}

wxString Filter_Ratio_Text(double ratio) {
    wxString text = wxString::Format("%.3f", ratio);
    // Taken from a formatted 0.5, so it is whatever character the number formatting itself puts
    // there, a point or a comma.
    const wxString separator = wxString::Format("%.1f", 0.5).Mid(1, 1);
    // Zeros are trimmed only behind a separator, and the loop halts at it: "10.000" becomes "10."
    // and then "10", never "1". Text without a separator, such as that of an infinite ratio, is
    // left whole.
    if (text.Contains(separator)) {
        while (text.EndsWith("0")) text.RemoveLast();
        if (text.EndsWith(separator)) text.RemoveLast();
    }
    return text;
}

int Shutter_Speed_Seconds(const std::string& text) {
    try {
        // Parsing stops at the first character that is not part of the number, so "1/250" and "1"
        // both give 1. Set_Exposure_Mode counts everything below 2 as short, so both end up in the
        // same mode.
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
}

// ---------------------------------------------------------------------------
// The progress bar of the connect row

void UI__Korvinex_Capture::Layout_Progress_Row() {
    if (progress_bar == nullptr) return;
    // A window that sits in no sizer gives null here and needs no layout.
    if (wxSizer* row = progress_bar->GetContainingSizer()) row->Layout();
}

void UI__Korvinex_Capture::Show_Progress_Text(const wxString& text) {
    if (progress_bar == nullptr) return;
    progress_bar->Set_Text(text);
    Layout_Progress_Row();
}

void UI__Korvinex_Capture::Show_Progress_Full(int32_t value) {
    if (progress_bar == nullptr) return;
    // The range goes first, since the new value may lie above the old range.
    progress_bar->Set_Range(value);
    progress_bar->Set_Value(value);
}

int32_t UI__Korvinex_Capture::Exposure_Ms_32() const { return To_Int32(Exposure_Ms()); }

// Shows a full bar by setting range and value to 1. On_Timer_Tick also calls it for a tick outside
// long exposure mode, so it has to stand being repeated.
void UI__Korvinex_Capture::Show_Short_Exposure_Mode() {
    exposure_remaining_ms = 0;
    Show_Progress_Text("Short Exposure Mode");
    Show_Progress_Full(1);
}

void UI__Korvinex_Capture::Show_Full_Progress() {
    // In milliseconds through the camera's units: a digital camera counts
    // milliseconds already, and a camera that counts microseconds must not
    // count down a thousand times too long after a dialog ends.
    exposure_remaining_ms = Exposure_Ms_32();
    Show_Progress_Full(exposure_remaining_ms);
}

void UI__Korvinex_Capture::Set_Shutter_Button_To_Fire() {
    if (fire_shutter_button == nullptr) return;
    fire_shutter_button->SetLabel("Fire Shutter");
    // The id changes with the label, so the next click arrives as Button_Fire_Shutter and not
    // under the id the button had before.
    fire_shutter_button->SetId(Main_Id::Button_Fire_Shutter);
}

// ---------------------------------------------------------------------------
// Leaving long exposure mode and the frames of a long exposure

void UI__Korvinex_Capture::Leave_Long_Exposure_Mode() {
    // The timers stop before the camera is asked: the error box further down runs its own event
    // loop, and a live countdown could go on ticking behind it while long_exposure_mode is still
    // true.
    Log_Line("[MAIN] Long Exposure Mode Terminating", 35);
    if (progress_timer != nullptr) progress_timer->Stop();
    if (exposure_timer != nullptr) exposure_timer->Stop();

    if (Camera_Processor != nullptr) {
        try {
            Camera_Processor->Set_Long_Exposure_Mode(0);
        } catch (const std::exception& e) {
            // A camera stuck in single exposures cannot stream: the loop ends.
            Log_Line(std::string("[MAIN] Unable to leave long exposure mode: ") + e.what(), 31);
            // Cleared before the message box, so that the loop need not wait until the user has
            // closed it.
            capture_state.running.exchange(false);
            wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
        }
    }

    // Reached after a failure too: the window goes to short exposure mode whether or not the
    // camera followed.
    long_exposure_mode = false;
    feature_flags[84] = 0;
    exposure_remaining_ms = 0;
    Show_Short_Exposure_Mode();
    Lock_Controls_For_Capture();

    if (exposure_slider != nullptr) exposure_slider->UnsetToolTip();
    // The automatic modes come back where the camera offers them.
    if (auto_exposure_button != nullptr) auto_exposure_button->Show(feature_flags[46] != 0);
    if (auto_gain_button != nullptr) auto_gain_button->Show(feature_flags[45] != 0);
    if (restart_with_gain_check != nullptr) {
        // Cleared before it is hidden, since a hidden box keeps its tick and the user could no
        // longer see or change it.
        restart_with_gain_check->SetValue(false);
        restart_with_gain_check->Hide();
    }
    Refresh_Control_Panel();
}

// Takes the length of the frame, or Long_Exposure_Cancelled in its place. The countdown is paused
// and set back to the exposure now in force, which may have changed while the old one ran;
// On_Exposure_Started sets it going again. Flag 84 comes from Apply_Exposure, when the camera
// refused to cancel, and is not cleared here.
void UI__Korvinex_Capture::Long_Exposure_Progress(int frame_ms) {
    if (exposure_timer != nullptr) exposure_timer->Pause();
    exposure_remaining_ms = Exposure_Ms_32();
    // The exposure that could not be cancelled has ended: the new one starts.
    if (feature_flags[84] != 0) Show_Progress_Full(exposure_remaining_ms);
    if (frame_ms == Long_Exposure_Cancelled)
        Log_Line("[MAIN] Long exposure cancelled", 37);
    else
        Log_Line("[MAIN] Long exposure complete, length: " + std::to_string(frame_ms) +
                     " milliseconds",
                 37);
}

// ---------------------------------------------------------------------------
// Countdown

wxString UI__Korvinex_Capture::Filter_Ratio_Prefix() {
    // Runs on each counting tick, up to twenty times a second, so a failure shows in the text and
    // is not logged. An empty result leaves the bare remaining time.
    if (feature_flags[87] == 0 || filter_wheel_connected == 0) return wxString();
    try {
        // Thrown to reach the handler below, so a missing wheel and a failed reading give the same
        // text.
        if (filter_wheel == nullptr) throw std::runtime_error("no filter wheel");
        // Positions count from 1 and ratios from 0: at position 3 the ratio at index 2 is read.
        const double ratio = filter_wheel->Get_Exposure_Ratio(filter_wheel->Get_Position() - 1);
        return "Filter Ratio " + Filter_Ratio_Text(ratio) + " = ";
    } catch (const std::exception&) {
        return "Filter Error";
    }
}

// Counts exposure_remaining_ms down by 50, which must match the 50 ms the timer is started with.
// The sign carries the phase: above 49 the time left is shown, from 0 to 49 one silent step leads
// below zero, and below zero the image is awaited. From 120 it goes 70, 20, -30, and the next tick
// shows "Preparing Image".
void UI__Korvinex_Capture::On_Timer_Tick(Kvx_TimerEvent&) {
    if (closing.load()) {
        Log_Line("[MAIN] Timer event ignored because the application is closing", 37);
        return;
    }
    // A tick that was already queued when the mode ended lands here and must not count.
    if (!long_exposure_mode) {
        Show_Short_Exposure_Mode();
        return;
    }
    // The count stands still meanwhile, so it goes on from the same value if the problem clears.
    if (connection_problem) {
        Show_Progress_Text("Connection Failed");
        return;
    }
    int32_t& r = exposure_remaining_ms;
    if (r > 49) {
        r -= 50;
        if (progress_bar != nullptr) progress_bar->Set_Value(r);
        Show_Progress_Text(Filter_Ratio_Prefix() + Duration_Text_Ms(r, true));
        // The progress timer drives the bar's busy display, which would disturb the falling value.
        // It is held while time is left and resumed once the count is below zero.
        if (progress_timer != nullptr) progress_timer->Pause();
    } else if (r < 0) {
        if (progress_timer != nullptr) progress_timer->Resume();
        Show_Progress_Text("Preparing Image");
        // Stays below zero however long the image takes.
        if (r > std::numeric_limits<int32_t>::min() + 50) r -= 50;
    } else {
        r -= 50;
    }
}

void UI__Korvinex_Capture::On_Progress_Step(Kvx_TimerEvent&) {
    if (progress_bar != nullptr) progress_bar->Toggle_Busy(true);
}

// ---------------------------------------------------------------------------
// Exposure notifications of the camera processors and dialogs

void UI__Korvinex_Capture::On_Exposure_Started(wxCommandEvent&) {
    // Events may still arrive while the window is being torn down, so the notification handlers
    // check closing before they touch controls or timers.
    if (closing.load()) return;
    if (camera_mode == Korvinex::Camera_Mode_Dslr && engine != nullptr) engine->Show_Status_Text(0);
    if (!long_exposure_mode) return;
    // The camera has only now begun, so whatever had been counted before is dropped and the full
    // time starts here.
    exposure_remaining_ms = Exposure_Ms_32();
    if (exposure_timer != nullptr) {
        // With an exposure delay nothing has started the countdown yet.
        if (exposure_timer->Is_Running())
            exposure_timer->Resume();
        else
            exposure_timer->Start(50);
    }
    if (progress_timer != nullptr) {
        // With an exposure delay Apply_Exposure leaves this timer unstarted. It is started and at
        // once paused, because the later steps of an exposure just call Resume.
        if (!progress_timer->Is_Running()) progress_timer->Start(progress_step_ms);
        progress_timer->Pause();
    }
}

// The camera no longer exposes but the image is still to come: the countdown holds and the busy
// display takes over.
void UI__Korvinex_Capture::On_Exposure_Stopped(wxCommandEvent&) {
    if (closing.load()) return;
    if (exposure_timer != nullptr) exposure_timer->Pause();
    if (progress_timer != nullptr) progress_timer->Resume();
}

// Fills the bar again and leaves both timers paused; the countdown moves once On_Exposure_Started
// reports the new exposure.
void UI__Korvinex_Capture::On_Exposure_Restarted(wxCommandEvent&) {
    if (closing.load()) return;
    exposure_remaining_ms = Exposure_Ms_32();
    if (exposure_timer != nullptr) exposure_timer->Pause();
    if (progress_timer != nullptr) progress_timer->Pause();
    Show_Progress_Full(exposure_remaining_ms);
}

void UI__Korvinex_Capture::On_Exposure_Finished(wxCommandEvent&) {
    // A photo asked for by a dialog leaves the controls as they are; On_Exposure_Mode_Buttons
    // clears the request and gives the shutter button back.
    if (!closing.load() && !dialog_photo_request) {
        // Bulb is tested first, because bulb mode sets long_exposure_mode as well and would
        // otherwise show the wrong text.
        if (dslr_bulb_mode) {
            if (exposure_timer != nullptr) exposure_timer->Pause();
            Show_Progress_Text("Bulb Mode");
            Set_Shutter_Button_To_Fire();
            Show_Full_Progress();
        } else if (long_exposure_mode) {
            if (exposure_timer != nullptr) exposure_timer->Pause();
            Show_Progress_Text("Long Exposure Mode");
            Show_Full_Progress();
        }
        // Cancel_Bulb_Exposure turns this button off, and this is one of the two places that turn
        // it on again.
        if (fire_shutter_button != nullptr) fire_shutter_button->Enable(true);
        Lock_Controls_While_Exposing(true);
        Set_Controls_Enabled(true, camera_mode);
        if (capture_button != nullptr) {
            capture_button->Enable(true);
            capture_button->UnsetToolTip();
        }
        if (progress_timer != nullptr) progress_timer->Pause();
        if (shutter_loop_on) {
            // The photo flag stays set for the next photo.
            Take_DSLR_Photo();
            return;
        }
    }
    if (!closing.load()) Refresh_Control_Panel();
    // Cleared while closing and for dialog photos too, but not in the shutter loop, which returns
    // above.
    dslr_photo_busy = false;
}

void UI__Korvinex_Capture::On_Exposure_Mode_Buttons(wxCommandEvent&) {
    if (closing.load()) return;
    // Cleared first, so that the next On_Exposure_Finished treats its photo as one of the main
    // window's again.
    dialog_photo_request = false;
    if (dslr_bulb_mode) {
        if (exposure_timer != nullptr) exposure_timer->Pause();
        if (progress_timer != nullptr) progress_timer->Pause();
        Show_Progress_Text("Bulb Mode");
        Set_Shutter_Button_To_Fire();
        Show_Full_Progress();
    } else if (long_exposure_mode) {
        if (exposure_timer != nullptr) exposure_timer->Pause();
        if (progress_timer != nullptr) progress_timer->Pause();
        Show_Progress_Text("Long Exposure Mode");
        Show_Full_Progress();
    }
    if (fire_shutter_button != nullptr) fire_shutter_button->Enable(true);
    Lock_Controls_While_Exposing(true);
}

void UI__Korvinex_Capture::On_Exposure_Error(wxCommandEvent& event) {
    // While streaming, the event ends here. Otherwise it is skipped, so that handlers further
    // along still receive it.
    if (capture_state.streaming.load() && !closing.load()) {
        // A failing camera is not reset by the connection monitor meanwhile.
        if (monitor_timer != nullptr) monitor_timer->Stop();
        return;
    }
    event.Skip();
    Log_Line("[EVENTS] System not ready, returning", 37);
}

// ---------------------------------------------------------------------------
// Digital still camera: short, long and bulb mode

int UI__Korvinex_Capture::DSLR_Choice_Value(int index) {
    // 0 also stands for "Bulb", so a caller that has to tell bulb apart must look at the text, as
    // Set_Exposure_Mode does.
    if (Camera_Processor == nullptr) return 0;
    return Shutter_Speed_Seconds(Camera_Processor->Get_Dslr_Choice_Text(Dslr_Shutter_Speed, index));
}

// The slider holds an index into the camera's shutter speeds, not a time. "30" gives long mode
// with 30000 ms, "1/250" gives short mode with an exposure of 0, and "Bulb" takes its seconds from
// the bulb field.
void UI__Korvinex_Capture::Set_Exposure_Mode() {
    if (Camera_Processor == nullptr || exposure_slider == nullptr) return;
    try {
        const int d = exposure_slider->GetValue();
        const int e = DSLR_Choice_Value(d);
        const wxString text =
            wxString::FromUTF8(Camera_Processor->Get_Dslr_Choice_Text(Dslr_Shutter_Speed, d));
        if (exposure_field != nullptr) exposure_field->Set_Committed_Value(text);

        // Compared without regard to case, and before the number is used: "Bulb" reads as 0 and
        // would pass for a short exposure.
        if (text.IsSameAs("Bulb", false)) {
            long b = 0;
            if (bulb_field != nullptr) {
                // ChangeValue sends no text event, so filling in the remembered seconds is not
                // taken for typing by the user.
                bulb_field->ChangeValue(wxString::Format("%d", bulb_seconds));
                bulb_field->Enable(true);
                bulb_field->SetEditable(true);
                if (!bulb_field->GetValue().ToLong(&b)) b = 0;
            }
            dslr_bulb_mode = true;
            long_exposure_mode = true;
            capture_state.exposure.exchange(static_cast<int64_t>(b) * 1000);
            Camera_Processor->Set_Long_Exposure_Mode(1);
            Show_Progress_Text("Bulb Mode");
            Log_Line("[MAIN] Entering DSLR Bulb mode", 37);
        } else {
            // 1 may mean one second or a fraction such as 1/250, so long mode starts at two
            // seconds.
            if (e < 2) {
                long_exposure_mode = false;
                Show_Progress_Text("Short Exposure Mode");
                capture_state.exposure.exchange(0);
            } else {
                long_exposure_mode = true;
                Show_Progress_Text("Long Exposure Mode");
                capture_state.exposure.exchange(static_cast<int64_t>(e) * 1000);
            }
            // The field is locked only on the way out of bulb mode; moving between listed speeds
            // leaves it alone.
            if (dslr_bulb_mode) {
                dslr_bulb_mode = false;
                if (bulb_field != nullptr) {
                    bulb_field->Enable(false);
                    bulb_field->SetEditable(false);
                }
                Log_Line("[MAIN] Leaving DSLR Bulb mode", 37);
            }
            // Mode 1 is kept for bulb. A listed speed of 30 seconds uses mode 0 here, although
            // long_exposure_mode is true and the window counts down.
            Camera_Processor->Set_Long_Exposure_Mode(0);
        }
        Log_Line("[MAIN] Exposure is now: " + std::string(text.utf8_str()) + " s", 37);
        Log_Line(long_exposure_mode ? "[MAIN] Operating in long exposure mode"
                                    : "[MAIN] Operating in short exposure mode",
                 37);
        Layout_Progress_Row();
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to set the shutter speed: ") + e.what(), 31);
        wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
    }
}

void UI__Korvinex_Capture::On_Bulb_Time(wxCommandEvent&) {
    if (Camera_Processor == nullptr || exposure_slider == nullptr) return;
    long s = 0;
    // A missing field, or text that is not a whole number, counts as 0 seconds.
    if (bulb_field == nullptr || !bulb_field->GetValue().ToLong(&s)) s = 0;
    const int index = exposure_slider->GetValue();
    try {
        if (long_exposure_mode) {
            // The typed seconds apply in bulb mode alone; with a listed speed the exposure is read
            // again from the camera's own text, whatever the field says.
            if (dslr_bulb_mode) {
                capture_state.exposure.exchange(static_cast<int64_t>(s) * 1000);
                Camera_Processor->Set_Long_Exposure_Mode(1);
            } else {
                capture_state.exposure.exchange(static_cast<int64_t>(DSLR_Choice_Value(index)) *
                                                1000);
                Camera_Processor->Set_Long_Exposure_Mode(0);
            }
            Show_Full_Progress();
        }
        // Sent in short mode as well, and after the exposure and the mode, so that both are in
        // place when the camera gets the speed.
        Camera_Processor->Set_Control(Dslr_Shutter_Speed, index, "Exposure");
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to set the bulb time: ") + e.what(), 31);
        wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
    }
    if (engine != nullptr) engine->Show_Status_Text(0);
}

// Does nothing outside bulb mode, so the button and the request event can both call it without
// checking.
void UI__Korvinex_Capture::Cancel_Bulb_Exposure() {
    if (!dslr_bulb_mode) return;
    if (exposure_timer != nullptr) exposure_timer->Pause();
    if (progress_timer != nullptr) progress_timer->Resume();
    // Stays off until the exposure is reported finished, so a second press cannot ask for the same
    // cancel again.
    if (fire_shutter_button != nullptr) fire_shutter_button->Enable(false);
    if (engine != nullptr) engine->Show_Status_Text(2);
    if (Camera_Processor != nullptr) {
        try {
            Camera_Processor->Cancel_Exposure(0);
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to cancel the bulb exposure: ") + e.what(), 31);
            wxMessageBox(wxString::FromUTF8(e.what()), "Error", wxOK | wxICON_ERROR, this);
        }
    }
    Show_Progress_Text("Cancelling Exposure");
}

void UI__Korvinex_Capture::On_Cancel_Exposure_Button(wxCommandEvent&) { Cancel_Bulb_Exposure(); }

void UI__Korvinex_Capture::On_Cancel_Request(wxCommandEvent&) { Cancel_Bulb_Exposure(); }

// ---------------------------------------------------------------------------
// Exposure delay

void UI__Korvinex_Capture::On_Exposure_Delay(wxCommandEvent&) {
    // A missing control or an empty selection gives -1, the same as "Stop Exposing", and not 0,
    // which would let exposures run on.
    const int selection =
        exposure_delay_choice != nullptr ? exposure_delay_choice->GetSelection() : wxNOT_FOUND;
    const int value = selection == wxNOT_FOUND
                          ? -1
                          : Exposure_Delay_Seconds(exposure_delay_choice->GetString(selection));
    // Stored before the cancel below, so the new delay already stands when the running exposure
    // ends.
    capture_state.exposure_delay.exchange(value);
    if (value == 0) {
        // Nothing waits for a trigger now; pressing "Expose Now" would lock
        // the delay choice until the next delay.
        if (expose_now_button != nullptr) expose_now_button->Enable(false);
        if (!long_exposure_mode) {
            Show_Progress_Text("Short Exposure Mode");
            Log_Line("[EVENTS] Exposure delay has been disabled ", 37);
        }
        // The monitor's deadline was left alone while the delay ran.
        if (camera_connected.load()) Start_Connection_Monitor();
    }

    if (Camera_Processor != nullptr) {
        try {
            // Ends the running exposure so that the new setting need not wait for it. The result
            // is ignored and a failure is just logged: the delay is already stored.
            Camera_Processor->Cancel_Exposure(0);
        } catch (const std::exception&) {
            Log_Line("[EVENTS] Failed to cancel exposure when using the exposure delay function",
                     37);
        }
    }

    if (value != 0) {
        // Set for -1 as well as for a number of seconds; choosing "No Delay" does not clear it
        // here.
        capture_state.delay_enabled.exchange(true);
        if (value == -1)
            Log_Line("[EVENTS] Exposure delay is set to BLOCK", 37);
        else
            Log_Line_Value("[EVENTS] Exposure delay is set to ", value, 37);
        if (expose_now_button != nullptr) expose_now_button->Enable(true);
    }
}

void UI__Korvinex_Capture::On_Expose_Now(wxCommandEvent&) {
    // Apply_Exposure does not start the countdown while a delay is set, so for a long exposure it
    // begins with the press.
    if (long_exposure_mode && exposure_timer != nullptr) exposure_timer->Start(50);
    capture_state.delay_trigger.exchange(true);
    // The next frame gives both back while a delay is set.
    if (expose_now_button != nullptr) expose_now_button->Enable(false);
    if (exposure_delay_choice != nullptr) exposure_delay_choice->Enable(false);
}

// The event's number is either one of two named states or, failing both, the seconds left: 3 shows
// as "Delayed - Exposing in: 3s". The named values must therefore never equal a real count of
// seconds.
void UI__Korvinex_Capture::On_Delay_State(wxCommandEvent& event) {
    const int v = event.GetInt();
    if (v == Korvinex::Delay_Switched_Off) {
        SetStatusText("FPS: -", 2);
        if (monitor_timer != nullptr) monitor_timer->Stop();
        if (!long_exposure_mode) Show_Progress_Text("Short Exposure Mode");
    } else if (v == Korvinex::Delay_Waiting_For_Trigger) {
        // -1 waits for "Expose Now" without limit, so the loop is shown as stopped; with a delay
        // in seconds the wait will pass.
        if (capture_state.exposure_delay.load() == -1) {
            SetStatusText("FPS: STOPPED", 2);
            Show_Progress_Text("Exposure Loop Stopped");
        } else {
            Show_Progress_Text("Wait...");
        }
    } else {
        Show_Progress_Text(wxString::Format("Delayed - Exposing in: %ds", v));
    }
    // No frames come during a pause, which the monitor could take for a failed camera.
    // On_Exposure_Delay starts it again once the delay is 0 and a camera is connected.
    if (monitor_timer != nullptr) monitor_timer->Stop();
    Layout_Progress_Row();
    // The rate shows at once when frames come again.
    feature_flags[79] = 1;
}

void UI__Korvinex_Capture::On_Delay_Countdown_Text(wxCommandEvent& event) {
    // Changes the text alone; stopping the monitor and setting flag 79 are left to On_Delay_State.
    Show_Progress_Text(wxString::Format("Delayed - Exposing in: %ds", event.GetInt()));
}
