// The menu "Filter Wheel (Deprecated)": connecting a ZWO EFW wheel through
// the connection dialog, one menu item per slot to move it, the
// configuration dialog, and "Use Filter Exposure Ratios", with which the
// exposure follows the current filter's ratio. The wheel is the main
// window's: an open capture window is told whenever it comes, goes, moves
// or its filters are renamed, so that the names it puts into file names
// are the wheel's own. Every move waits for the wheel on this thread, the
// connection monitor paused meanwhile.

#include <stdexcept>
#include <wx/msgdlg.h>

#include "cameras/makers/filterwheel/filterwheel_config_dialog.h"
#include "cameras/makers/filterwheel/filterwheel_connect_dialog.h"
#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/yq_widgets.h"
#include "ui/capture/capture_window.h"
#include "ui/main/filter_wheel/filter_exposure.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"
#include "ui/options/option_dialog_openers.h"

namespace {

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a box may then show only
// the text around the message.
wxString What(const std::exception& e) { return wxString::FromUTF8(e.what()); }

void Error_Box(wxWindow* parent, const wxString& text) { wxMessageBox(text, "Error", wxOK | wxICON_ERROR, parent); }

}  // namespace

// Leaves a callback in Dialog_Openers() through which other dialogs can open the wheel's
// configuration at a given slot. The lambda captures nothing, so it does not depend on this
// window; the wheel comes from whoever calls it and goes to the dialog unchecked.
void UI__Korvinex_Capture::Install_Filter_Names_Opener() {
    Dialog_Openers().filter_names = [](wxWindow*, Korvinex::FilterWheel_Engine* wheel, int slot) {
        UI__FilterWheel_Config dialog("Filter Wheel Configuration", wheel);
        dialog.Select_Filter(slot);
        dialog.ShowModal();
    };
}

// Hands the current wheel to an open capture window and does nothing when none is open. It has to
// follow each change of position, names or connection made from this window, since the capture
// window is not told in any other way here.
void UI__Korvinex_Capture::Show_Wheel_In_Capture_Window() {
    if (!capture_dialog_open || capture_dialog == nullptr) return;
    // The pointer and the connected flag must both be set to count as connected; a wheel object
    // whose flag is 0 is reported as not connected.
    capture_dialog->Set_Filter_Wheel(filter_wheel != nullptr && filter_wheel_connected != 0, filter_wheel);
}

void UI__Korvinex_Capture::Restore_Filter_Wheel_Menu() {
    // The wheel outlives the camera: without this the start state would leave
    // it connected with "Disconnect" out of reach.
    if (filter_wheel == nullptr || filter_wheel_connected == 0) return;
    // On_Use_Filter_Ratios stores the choice in the wheel, so the tick and flag 87 are both
    // rebuilt from there and agree again.
    const bool ratios = filter_wheel->Get_Use_Ratios() != 0;
    Menu_Check(Main_Id::Menu_Wheel_Ratios, ratios);
    feature_flags[87] = ratios ? 1 : 0;
    Menu_Enable(Main_Id::Menu_Wheel_Config, true);
    Menu_Enable(Main_Id::Menu_Wheel_Disconnect, true);
    Menu_Enable(Main_Id::Menu_Wheel_Ratios, true);
    Menu_Enable(Main_Id::Menu_Wheel_Connect, false);
}

// ---------------------------------------------------------------------------
// The position items

void UI__Korvinex_Capture::Remove_Filter_Items() {
    // The items have consecutive ids, so the count alone is enough to find them: three items use
    // the first id plus 0, 1 and 2. Each handler is unbound as well as its item destroyed, or
    // every rebuild would leave one more stale binding per slot.
    for (int i = 0; i < filter_position_items; ++i) {
        const int id = First_Filter_Position_Item + i;
        Unbind(wxEVT_MENU, &UI__Korvinex_Capture::On_Filter_Position, this, id);
        if (filter_wheel_menu != nullptr && filter_wheel_menu->FindItem(id) != nullptr) filter_wheel_menu->Destroy(id);
    }
    // With the count at zero a second call does nothing, and the next build counts from the first
    // slot again.
    filter_position_items = 0;
}

// Writes one menu item per slot, with the ratio when ratios are in use and a mark on the current
// slot. The old items are removed before the wheel is tested, so with no wheel the call still
// clears the menu. Pass false only when no items are left, because the new ones reuse the same
// ids.
void UI__Korvinex_Capture::Build_Filter_Menu(bool remove_old) {
    feature_flags[87] = Menu_Is_Checked(Main_Id::Menu_Wheel_Ratios) ? 1 : 0;
    if (remove_old) Remove_Filter_Items();
    if (filter_wheel == nullptr || filter_wheel_menu == nullptr) return;
    try {
        const int slots = filter_wheel->Get_Slot_Count();
        // A wheel without slots is not asked for its position, and -1 matches no item.
        const int position = slots > 0 ? filter_wheel->Get_Position() : -1;
        for (int i = 0; i < slots; ++i) {
            std::string suffix;
            if (feature_flags[87] != 0)
                suffix = " ( Ratio: " + Korvinex::Exposure_Ratio_Text(filter_wheel->Get_Exposure_Ratio(i)) + " )";
            // Positions count from 1 while slots, names and ratios count from 0: position 3 marks
            // the item with i = 2, which is labelled "Position: 3".
            if (position == i + 1) suffix += " - Current";
            wxString name(filter_wheel->Get_Filter_Name(i).c_str(), wxConvLibc);
            name.Replace("&", "&&");  // shown as written, not as a menu accelerator
            const int id = First_Filter_Position_Item + i;
            filter_wheel_menu->Append(id, wxString::Format("Position: %d : ", i + 1) + name + suffix);
            Bind(wxEVT_MENU, &UI__Korvinex_Capture::On_Filter_Position, this, id);
            // Counted one by one and not set to the slot total at the end: if reading a later name
            // or ratio throws, Remove_Filter_Items still finds the items already added.
            ++filter_position_items;
            Menu_Enable(Main_Id::Menu_Wheel_Connect, false);
            Menu_Enable(Main_Id::Menu_Wheel_Disconnect, true);
        }
    } catch (const std::exception& e) {
        Error_Box(this, What(e));
    }
}

void UI__Korvinex_Capture::On_Filter_Position(wxCommandEvent& event) { Move_Filter(event.GetId()); }

// Moves the wheel to the slot behind a menu item and then brings everything that depends on the
// position up to date: the menu mark, the exposure and the capture window. After a failed move
// none of these is touched.
void UI__Korvinex_Capture::Move_Filter(int item_id) {
    if (filter_wheel == nullptr) return;
    if (monitor_timer != nullptr) monitor_timer->Stop();
    // The id becomes a slot counted from 0, while the log counts from 1: the third item is slot 2
    // and is logged as position 3.
    const int slot = item_id - First_Filter_Position_Item;
    Log_Line("[MAIN] FW Moving filter to position: " + std::to_string(slot + 1), 37);
    try {
        filter_wheel->Move_To_Slot(slot);
    } catch (const std::exception& e) {
        Error_Box(this,
                  "The system was unable to change the position of your filter wheel. The exact error is detailed "
                  "below.\n\n" +
                      What(e) +
                      "\n\nPlease check your connection and if necessary restart the software or reboot your "
                      "computer.");
        Log_Line("[MAIN] FW Unable to move the filter wheel", 31);
        // The camera is watched again while the user deals with the wheel.
        Start_Connection_Monitor();
        return;
    }
    // The labels are composed whole, so shifting the " - Current" mark means making the items
    // anew.
    Build_Filter_Menu(true);
    Apply_Filter_Ratios();
    Show_Wheel_In_Capture_Window();
    // The move is already done and applied here; the position is read again only for the log, and
    // a failure undoes nothing.
    try {
        Log_Line("[MAIN] FW Current position: " + std::to_string(filter_wheel->Get_Position()), 37);
    } catch (const std::exception& e) {
        Error_Box(this, What(e));
        Log_Line("[MAIN] FW Unable to get current position", 31);
    }
}

// ---------------------------------------------------------------------------
// Exposure ratios

int64_t UI__Korvinex_Capture::Compute_Filter_Exposure(double ratio) {
    // The ratio is applied to the slider's value and not to the exposure in use, so repeated calls
    // do not compound: a slider at 100 ms with a ratio of 2 gives 200 ms each time, never 400 ms.
    const Filter_Exposure result = Filter_Exposure_For_Ratio(exposure_slider->Get_Value64(), ratio, exposure_min,
                                                             exposure_max, Exposure_Units(), long_exposure_mode);
    for (const std::string& line : result.log_lines) Log_Line(line, 37);
    return result.exposure;
}

// Tries to end the running exposure so that a changed one can take effect without waiting for it.
// A refusal and an exception are treated alike: cancelled stays false, flag 84 is set, and the
// progress display is left as it is.
void UI__Korvinex_Capture::Cancel_For_Filter_Exposure(bool clear_text) {
    bool cancelled = false;
    try {
        // Without a processor the call is skipped and the request counts as not cancelled.
        cancelled = Camera_Processor != nullptr && Camera_Processor->Cancel_Exposure(0);
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Cancelling the exposure failed: ") + e.what(), 31);
    } catch (...) {
        Log_Line("[MAIN] Cancelling the exposure failed", 31);
    }
    if (!cancelled) {
        // The new exposure starts when the running one has ended.
        feature_flags[84] = 1;
        return;
    }
    if (clear_text) Show_Progress_Text(wxEmptyString);
    Show_Full_Progress();
}

// Brings the exposure into line with the menu tick: the slider's value times the current filter's
// ratio when ticked, the plain slider value when not. In long exposure mode the running exposure
// is cancelled too, as it was started with the old value. It reads the wheel's position itself, so
// it must run after a move and not before.
void UI__Korvinex_Capture::Apply_Filter_Ratios() {
    feature_flags[87] = Menu_Is_Checked(Main_Id::Menu_Wheel_Ratios) ? 1 : 0;
    if (feature_flags[3] == 0) {
        Log_Line("[MAIN] Filter wheel offsets are not available for cameras which don't have an exposure control", 37);
        return;
    }
    if (monitor_timer != nullptr) monitor_timer->Stop();
    if (feature_flags[87] != 0) {
        Log_Line("[MAIN] Filter Wheel, using exposure offsets", 37);
        try {
            // Thrown and not returned, so that a missing wheel takes the same way out as a wheel
            // that fails: a message, and the monitor started again.
            if (filter_wheel == nullptr) throw std::runtime_error("No filter wheel is connected.");
            // The position counts from 1 and the ratios from 0, so position 1 reads ratio 0.
            const double ratio = filter_wheel->Get_Exposure_Ratio(filter_wheel->Get_Position() - 1);
            capture_state.exposure.exchange(Compute_Filter_Exposure(ratio));
        } catch (const std::exception& e) {
            Error_Box(this, "Filter wheel error.\n\n" + What(e));
            // The exposure stays as it was, and the camera is watched again.
            Start_Connection_Monitor();
            return;
        }
        if (long_exposure_mode)
            Cancel_For_Filter_Exposure(false);
        else
            Show_Filter_Ratio();
    } else {
        Log_Line("[MAIN] Filter Wheel, not using exposure offsets", 37);
        capture_state.exposure.exchange(exposure_slider->Get_Value64());
        if (long_exposure_mode) {
            // The text is not cleared because the next line replaces it.
            Cancel_For_Filter_Exposure(false);
            Show_Progress_Text("Long Exposure Mode");
        } else {
            Show_Progress_Text("Short Exposure Mode");
        }
        Layout_Progress_Row();
    }
    Start_Connection_Monitor();
    // Posted after the exposure is stored, so that whoever handles the change finds the new value.
    capture_state.Post_Change(3);
}

// ---------------------------------------------------------------------------
// Menu handlers

void UI__Korvinex_Capture::Run_Filter_Wheel_Connect_Dialog() {
    // The dialog receives the addresses of both members, so its result arrives in them and not in
    // a return value. The caller has to test both afterwards.
    UI__FilterWheel_Connect dialog("Filter Wheel Connect", &filter_wheel, &filter_wheel_connected);
    dialog.ShowModal();
}

void UI__Korvinex_Capture::Run_Filter_Wheel_Config_Dialog() {
    UI__FilterWheel_Config dialog("Filter Wheel Configuration", filter_wheel);
    dialog.ShowModal();
}

void UI__Korvinex_Capture::On_Filter_Wheel_Connect(wxCommandEvent&) {
    // The dialog replaces whatever the pointer holds: a wheel still connected
    // is let go properly first, and the capture window with it.
    if (filter_wheel != nullptr) {
        Close_Filter_Wheel();
        // Close_Filter_Wheel leaves the pointer set when closing fails. Going on would let the
        // dialog overwrite it and lose a wheel that is still open.
        if (filter_wheel != nullptr) return;
    }
    Run_Filter_Wheel_Connect_Dialog();
    if (filter_wheel_connected == 0 || filter_wheel == nullptr) return;
    Menu_Enable(Main_Id::Menu_Wheel_Config, true);
    Menu_Enable(Main_Id::Menu_Wheel_Disconnect, true);
    Menu_Enable(Main_Id::Menu_Wheel_Connect, false);
    Menu_Enable(Main_Id::Menu_Wheel_Ratios, true);
    // Must come before the menu is built, which copies the tick into flag 87: a newly connected
    // wheel starts without ratios, in its labels as well as in the exposure.
    Menu_Check(Main_Id::Menu_Wheel_Ratios, false);
    // There is nothing old to remove, since closing a wheel takes its items away.
    Build_Filter_Menu(false);
    Apply_Filter_Ratios();
    Log_Line("[EVENTS]  FW Connected", 37);
    Show_Wheel_In_Capture_Window();
}

void UI__Korvinex_Capture::On_Filter_Wheel_Disconnect(wxCommandEvent&) { Close_Filter_Wheel(); }

void UI__Korvinex_Capture::On_Filter_Wheel_Config(wxCommandEvent&) {
    if (filter_wheel == nullptr) return;
    // How the dialog was closed is not asked; names and ratios may have changed, so the labels and
    // the exposure are redone in either case.
    Run_Filter_Wheel_Config_Dialog();
    Build_Filter_Menu(true);
    Apply_Filter_Ratios();
    // The capture window names files after the filters it lists.
    Show_Wheel_In_Capture_Window();
}

// wxWidgets has already flipped the tick when this runs, so the menu and the exposure follow the
// new choice. It is then stored in the wheel, from where Restore_Filter_Wheel_Menu reads it back.
void UI__Korvinex_Capture::On_Use_Filter_Ratios(wxCommandEvent&) {
    Build_Filter_Menu(true);
    Apply_Filter_Ratios();
    if (filter_wheel != nullptr) filter_wheel->Set_Use_Ratios(Menu_Is_Checked(Main_Id::Menu_Wheel_Ratios) ? 1 : 0);
}

// Does what Move_Filter does after a move, except for telling the capture window, which is where
// the move came from.
void UI__Korvinex_Capture::On_Filter_Moved(wxCommandEvent&) {
    if (filter_wheel == nullptr) return;
    // The capture window moved the wheel: the menu marks the new position.
    Build_Filter_Menu(true);
    Apply_Filter_Ratios();
}

// Closes the wheel and returns the window to its state without one. If closing throws, the
// pointer, the menu and the items all stay, so the user can try again; callers can tell this from
// filter_wheel still being set.
void UI__Korvinex_Capture::Close_Filter_Wheel() {
    if (filter_wheel == nullptr) return;
    if (monitor_timer != nullptr) monitor_timer->Stop();
    try {
        filter_wheel->Close();
    } catch (const std::exception& e) {
        Error_Box(this, "Unable to close the filter wheel. The exact error is detailed below.\n\n" + What(e));
        Start_Connection_Monitor();
        return;
    }
    Remove_Filter_Items();
    Menu_Enable(Main_Id::Menu_Wheel_Connect, true);
    Menu_Enable(Main_Id::Menu_Wheel_Disconnect, false);
    Menu_Enable(Main_Id::Menu_Wheel_Config, false);
    Menu_Enable(Main_Id::Menu_Wheel_Ratios, false);
    // No filter ratio applies any more, so the exposure returns to the slider's own value.
    capture_state.exposure.exchange(exposure_slider->Get_Value64());
    capture_state.Post_Change(3);
    // This window owns the wheel. The pointer is cleared straight after the delete because the
    // handlers here use it to tell whether there is a wheel.
    delete filter_wheel;
    filter_wheel = nullptr;
    filter_wheel_connected = 0;

    if (long_exposure_mode) {
        capture_state.exposure.exchange(exposure_slider->Get_Value64());
        // The text is cleared here because, unlike in Apply_Filter_Ratios, no new text follows.
        Cancel_For_Filter_Exposure(true);
    } else {
        Show_Progress_Text("Short Exposure Mode");
    }
    Start_Connection_Monitor();
    // Only the flag is reset here; the tick itself is taken off at the next connect.
    feature_flags[87] = 0;
    if (capture_dialog_open && capture_dialog != nullptr) capture_dialog->Set_Filter_Wheel(false, nullptr);
    Log_Line("EVENTS: FW Disconnected", 37);
}
