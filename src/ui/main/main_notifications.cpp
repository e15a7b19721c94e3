// Notifications of the capture thread that its owner must answer for the
// thread to end: the capture-card question, whose answer the thread waits
// for, and the thread's last notice.

#include <wx/msgdlg.h>

#include "core/log.h"
#include "ui/main/korvinex_capture.h"
#include "ui/main/main_ids.h"

void UI__Korvinex_Capture::On_Capture_Card_Question(wxCommandEvent&) {
    // A question left over from a camera that is gone, or asked while the
    // window closes, has nobody waiting for it: an answer pushed now would
    // be taken by the next camera's thread.
    if (closing.load() || engine == nullptr || !capture_state.running.load()) {
        Log_Line("[EVENTS] Capture card question without a waiting camera, not asked", 35);
        return;
    }
    const int answer = wxMessageBox("Is the currently connected device a Vuvadur Card?", "Warning",
                                    wxYES_NO | wxICON_QUESTION, this);
    const bool yes = answer == wxYES;
    capture_state.capture_card.exchange(yes);
    // The queue's lock is taken and held until the answer is in: the
    // capture thread waits for it, and a lost answer would hold every later
    // disconnect and close on that thread.
    reply_queue.Push(yes ? 1 : 0);
}

void UI__Korvinex_Capture::On_Capture_Thread_Ended(wxCommandEvent& event) {
    const int result = event.GetInt();
    if (result == -1) {
        Log_Line("[EVENTS]  Critical thread error", 31);
        SetStatusText("STATUS: Stream ERROR", 5);
        if (monitor_timer != nullptr) monitor_timer->Stop();
        if (!closing.load())
            wxMessageBox("The main video processor exited in error.", "Critical Error",
                         wxOK | wxICON_WARNING, this);
    }
    loop_active.exchange(false);
    SetStatusText("STATUS: Stream Stopped", 5);
    Log_Line_Value("[EVENTS]  Main Processing Thread Terminated: Exit Code: ", result, 32);
}
