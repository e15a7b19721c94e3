// The capture window as the main window sees it: opening it from
// "C&apture Data", following its runs in status-bar field 5 and the on-screen
// log, and taking it back when it closes. Also "Take Snapshot", the snapshot
// dialog and the two run-setting dialogs of the menu.

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/toplevel.h>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/notify.h"
#include "ui/capture/capture_progress.h"
#include "ui/capture/capture_window.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"
#include "ui/options/output_options_dialog.h"
#include "ui/options/run_duration_dialog.h"

namespace {

void Enable_Id(wxWindow* window, int id, bool enable) {
    if (wxWindow* control = window->FindWindow(id)) control->Enable(enable);
}

void Tip_Id(wxWindow* window, int id, const wxString& tip) {
    if (wxWindow* control = window->FindWindow(id)) {
        if (tip.empty())
            control->UnsetToolTip();
        else
            control->SetToolTip(tip);
    }
}

// The capture window deletes itself when closed and tells the main window
// afterwards: until that notice arrives the pointer may name a window that
// is gone.
bool Alive(wxWindow* window) {
    return window != nullptr &&
           (wxTopLevelWindows.Find(window) != nullptr || wxPendingDelete.Member(window));
}

}  // namespace

// ---------------------------------------------------------------------------
// The capture window

void UI__Korvinex_Capture::On_Capture_Button(wxCommandEvent&) {
    if (capture_dialog != nullptr) return;
    // The button is enabled only once a camera streams; a click that arrives
    // after the camera went has nothing to capture from.
    if (Camera_Processor == nullptr || engine == nullptr) {
        Log_Line("[MAIN] No camera streams, the capture window is not opened", 31);
        return;
    }

    for (int id : {Main_Id::Button_Capture, Main_Id::Button_Take_Snapshot, Main_Id::Button_Snapshot_Config})
        Enable_Id(this, id, false);
    Tip_Id(this, Main_Id::Button_Snapshot_Config, wxEmptyString);
    Tip_Id(this, Main_Id::Button_Capture, Capture_Window_Open_Tip);
    Tip_Id(this, Main_Id::Button_Take_Snapshot, Snapshot_Disabled_Tip);

    try {
        capture_dialog = Open_Capture_Window({this, &capture_settings, &capture_state, &engine, filter_wheel,
                                              Camera_Processor, static_cast<uint16_t>(camera_mode),
                                              filter_wheel != nullptr, &shown_frame_ms});
    } catch (const std::exception& e) {
        // The buttons come back: without a window nothing would ever free them.
        Log_Line(std::string("[MAIN] Unable to open the capture window: ") + e.what(), 31);
        for (int id : {Main_Id::Button_Capture, Main_Id::Button_Take_Snapshot, Main_Id::Button_Snapshot_Config}) {
            Enable_Id(this, id, true);
            Tip_Id(this, id, wxEmptyString);
        }
        wxMessageBox(wxString("The capture window could not be opened.\n\n") + wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_ERROR, this);
        return;
    }

    // Regions drawn and keys pressed on the preview go to the capture window.
    if (preview_mode.load() == 0) {
        if (sdl_canvas != nullptr) sdl_canvas->Set_Main_Window(capture_dialog);
    } else if (gl_canvas != nullptr) {
        gl_canvas->Set_Main_Window(capture_dialog);
    }

    capture_dialog_open = true;
    Lock_Controls_For_Capture();
}

void UI__Korvinex_Capture::On_Capture_Dialog_Closed(wxCommandEvent&) {
    for (int id : {Main_Id::Button_Capture, Main_Id::Button_Take_Snapshot, Main_Id::Button_Snapshot_Config}) {
        Enable_Id(this, id, true);
        Tip_Id(this, id, wxEmptyString);
    }
    capture_dialog_open = false;
    Enable_Id(this, Main_Id::Button_Auto_WB, true);

    if (camera_mode == 4) {
        Enable_Id(this, Main_Id::Button_Fire_Shutter, true);
        Lock_Controls_While_Exposing(true);
    }

    // The preview's notices come back to the main window, where they went
    // before the capture window opened.
    if (preview_mode.load() == 0) {
        if (sdl_canvas != nullptr) sdl_canvas->Set_Main_Window(this);
    } else if (gl_canvas != nullptr) {
        gl_canvas->Set_Main_Window(this);
    }

    Lock_Controls_For_Capture();
    capture_dialog = nullptr;
}

bool UI__Korvinex_Capture::Capture_Window_Refuses_Close() {
    if (!capture_dialog_open || !Alive(capture_dialog)) return false;
    if (!capture_dialog->Can_Close()) return false;
    wxMessageBox("You are currently capturing data. Stop the capture before exiting the software.", "Information",
                 wxOK | wxICON_INFORMATION, capture_dialog);
    return true;
}

void UI__Korvinex_Capture::Close_Capture_Window() {
    if (capture_dialog == nullptr) return;
    // Deleted now, not on the next idle turn: the window lets go of the
    // engine in its destructor, and the engine is about to be freed.
    UI__Capture_Dialog* window = capture_dialog;
    capture_dialog = nullptr;
    capture_dialog_open = false;
    if (gl_canvas != nullptr) gl_canvas->Set_Main_Window(this);
    if (sdl_canvas != nullptr) sdl_canvas->Set_Main_Window(this);
    if (!Alive(window)) return;
    delete window;
    Log_Line("[MAIN] Force closing the capture dialog", 37);
}

void UI__Korvinex_Capture::Capture_Window_Engine_Changed() {
    if (Alive(capture_dialog)) capture_dialog->Engine_Changed();
}

bool UI__Korvinex_Capture::Capture_Window_Run_Active() {
    return Alive(capture_dialog) && capture_dialog->Is_Run_Active();
}

bool UI__Korvinex_Capture::Interrupted_Capture_Awaited() {
    const int mode = capture_state.capture_mode.load();
    if (mode == Korvinex::Capture_Mode_Snapshot || mode == Korvinex::Capture_Mode_Solver_Image) return true;
    // Without the capture window the capture was another window's (the
    // motion options' test run).
    if (!Alive(capture_dialog)) return true;
    return capture_dialog->Is_Run_Active() && !capture_dialog->Is_Run_Ending();
}

void UI__Korvinex_Capture::Capture_Window_Run_Failed(const std::string& why) {
    if (!Alive(capture_dialog)) return;
    // At once, as the engine's own report would be taken later.
    wxCommandEvent event(wxEVT_TEXT, Capture_Window_Event::Capture_Error);
    event.SetString(Kvx_Event_Text(why));
    capture_dialog->GetEventHandler()->ProcessEvent(event);
}

int64_t UI__Korvinex_Capture::Exposure_Ms() const {
    const int units = Camera_Processor != nullptr ? Camera_Processor->Get_Exposure_Units() : 0;
    if (units <= 0) return capture_state.exposure.load();
    return capture_state.exposure.load() / units;
}

void UI__Korvinex_Capture::Show_Run_Progress(const Run_Progress& progress) {
    SetStatusText(progress.status, 5);
    if (!progress.log.empty()) Tagged_Log(Log_Source_Capture, progress.log, false);
    if (progress.flips == Run_Progress::Lock::Keep) return;
    const bool enable = progress.flips == Run_Progress::Lock::Unlock;
    for (int id : {Main_Id::Check_Flip_Horizontal, Main_Id::Check_Flip_Vertical, Main_Id::Button_Auto_WB})
        Enable_Id(this, id, enable);
}

void UI__Korvinex_Capture::On_Capture_Progress(wxCommandEvent& event) {
    Show_Run_Progress(Capture_Progress_Text(event.GetInt(), capture_settings, Exposure_Ms(), long_exposure_mode));
}

void UI__Korvinex_Capture::On_Time_Remaining(wxCommandEvent& event) {
    Show_Run_Progress(Time_Remaining_Text(event.GetInt(), capture_settings, Exposure_Ms(), long_exposure_mode));
}

// The capture window's requests: value 1, the user chose to save full colour
// images (the debayer mode becomes "Debayer: Full" as if chosen here); value
// 2, the window switched the camera's fast preview off.
void UI__Korvinex_Capture::On_Run_Option_Changed(wxCommandEvent& event) {
    switch (event.GetInt()) {
        case 1: {
            if (debayer_mode_choice == nullptr) return;
            debayer_mode_choice->SetSelection(0);
            wxCommandEvent chosen(wxEVT_CHOICE, Main_Id::Choice_Debayer_Mode);
            chosen.SetEventObject(debayer_mode_choice);
            chosen.SetInt(0);
            On_Debayer_Mode_Choice(chosen);
            feature_flags[79] = 1;
            break;
        }
        case 2:
            if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(Main_Id::Check_Fast_Preview)))
                box->SetValue(false);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Snapshots

void UI__Korvinex_Capture::On_Take_Snapshot(wxCommandEvent&) {
    if (engine == nullptr || Camera_Processor == nullptr) {
        Log_Line("[MAIN] No camera streams, no snapshot taken", 31);
        return;
    }
    Enable_Id(this, Main_Id::Button_Take_Snapshot, false);
    Enable_Id(this, Main_Id::Button_Snapshot_Config, false);
    Tip_Id(this, Main_Id::Button_Take_Snapshot, "Snapshot in progress");
    if (monitor_timer != nullptr) monitor_timer->Stop();

    if (snapshot.Prepare(this, engine, Camera_Processor, static_cast<uint16_t>(camera_mode), capture_settings,
                         capture_state)) {
        if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(Main_Id::Check_Fast_Preview))) box->SetValue(false);
    }
    snapshot.Start(capture_state);
}

void UI__Korvinex_Capture::Restore_After_Snapshot() {
    snapshot.Restore(capture_settings, capture_state);
    Enable_Id(this, Main_Id::Button_Take_Snapshot, true);
    Enable_Id(this, Main_Id::Button_Snapshot_Config, true);
    Tip_Id(this, Main_Id::Button_Take_Snapshot, wxEmptyString);
}

void UI__Korvinex_Capture::On_Snapshot_Done(wxCommandEvent&) { Restore_After_Snapshot(); }

void UI__Korvinex_Capture::On_Snapshot_Write_Error(wxCommandEvent& event) {
    wxMessageBox(event.GetString(), "Write Error", wxOK | wxICON_ERROR, this);
    Restore_After_Snapshot();
}

void UI__Korvinex_Capture::On_Snapshot_Config(wxCommandEvent&) { snapshot.Open_Dialog(capture_settings); }

void UI__Korvinex_Capture::On_Snapshot_Settings(wxCommandEvent&) { snapshot.Open_Dialog(capture_settings); }

// ---------------------------------------------------------------------------
// Run settings

void UI__Korvinex_Capture::On_Output_Options(wxCommandEvent&) {
    UI__Options_1 dialog("Output Options", &capture_settings);
    dialog.ShowModal();
}

void UI__Korvinex_Capture::On_Run_Duration(wxCommandEvent&) {
    UI__Options_2 dialog("Run Duration", &capture_settings);
    dialog.ShowModal();
}
