// The Options, Reset Options, Panning Options and Help menus and the buttons
// of the MISC section: the About and System Information dialogs, the version
// check, and the settings the menus switch directly. Settings are held in
// their records and stored at shutdown, except the version-check switch,
// which is written at once; the font size and the preview mode restart the
// program, the debugging mode is read at the next start.

#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "app/about_dialog.h"
#include "app/about_system_dialog.h"
#include "app/version_check.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/texts.h"
#include "ui/capture/log_window.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

// The dialogs destroy themselves when closed; one whose modal run ended
// another way (a modal hook answering it) is destroyed here.
static void Show_Self_Closing(wxDialog* dialog) {
    // The weak reference turns null once the dialog is deleted, so the test after the modal run
    // never touches a dead pointer. IsBeingDeleted() covers a dialog that is already scheduled for
    // deletion but still exists.
    wxWeakRef<wxDialog> ref(dialog);
    dialog->ShowModal();
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
}

void UI__Korvinex_Capture::On_About(wxCommandEvent&) {
    Show_Self_Closing(new UI__AboutDialog("About"));
}

void UI__Korvinex_Capture::On_System_Information(wxCommandEvent&) {
    Show_Self_Closing(new UI__AboutSystem_Dialog("System Information"));
}

void UI__Korvinex_Capture::On_System_Log(wxCommandEvent&) {
    // This dialog lives on the stack and goes with the scope. It must not be given to
    // Show_Self_Closing, whose Destroy() is meant for dialogs made with new.
    UI__LogWindow dialog("System Log");
    dialog.ShowModal();
}

void UI__Korvinex_Capture::Run_Manual_Version_Check() {
    bool exit_flag = false;  // the dialog's exit request is not used here
    // The constructor gets a pointer to the version_check setting and can change it, so the menu
    // tick is set from the setting again afterwards. There is no ShowModal() here: Destroy()
    // follows directly on the construction.
    auto* dialog =
        new Version_Check("New Version", &capture_settings.version_check, &exit_flag, true);
    dialog->Destroy();
    Menu_Check(Main_Id::Menu_Version_Check, capture_settings.version_check);
}

void UI__Korvinex_Capture::On_Check_Version(wxCommandEvent&) { Run_Manual_Version_Check(); }

void UI__Korvinex_Capture::On_Version_Check_Toggle(wxCommandEvent&) {
    capture_settings.version_check = Menu_Is_Checked(Main_Id::Menu_Version_Check);
    // A failed write is logged without a message box, and the new value stays in force in memory.
    try {
        capture_settings.Write_File(monitor_settings, v4l2_settings, preview_mode);
    } catch (const std::exception&) {
        Log_Line("[MAIN] Unable to save configuration", 31);
    }
}

static int Font_Size_For_Item(int id) {
    switch (id) {
        case Main_Id::Menu_Font_Small: return 0;
        case Main_Id::Menu_Font_Medium: return 1;
        case Main_Id::Menu_Font_Large: return 2;
        case Main_Id::Menu_Font_Largest: return 3;
        // No menu item has this value; On_Font_Size takes a negative size as a reason to change
        // nothing.
        default: return -1;
    }
}

void UI__Korvinex_Capture::On_Font_Size(wxCommandEvent& event) {
    const int size = Font_Size_For_Item(event.GetId());
    const int answer = wxMessageBox(
        "WARNING: This option will alter the font sizes throughout the application.\n\n"
        "Do you want to change the font sizes?",
        "Information", wxYES_NO | wxICON_QUESTION, this);
    // A refusal and an unknown id end the same way: the stored size stays and no restart follows.
    if (answer != wxYES || size < 0) {
        Set_Font_Size();
        return;
    }
    // Set before Shutdown_Main(), because the settings are stored at shutdown; any later and the
    // program would start again with the old size.
    capture_settings.font_size = size;
    wxMessageBox(
        "You must restart the software to apply this change.\n\nClicking OK will automatically "
        "restart the software, if Korvinex doesn't restart automatically, then restart in the "
        "usual way.",
        "Information", wxOK | wxICON_INFORMATION, this);
    Shutdown_Main(true);
}

void UI__Korvinex_Capture::On_Remember_Size(wxCommandEvent&) {
    capture_settings.start_size_auto = Menu_Is_Checked(Main_Id::Menu_Remember_Size);
}

void UI__Korvinex_Capture::On_Hardware_Acceleration(wxCommandEvent&) {
    const bool on = Menu_Is_Checked(Main_Id::Menu_Hardware_Acceleration);
    // Set_Preview_Size reads this value to choose between the SDL canvas (0) and the GL canvas.
    // The window still has its old canvases until the restart, so a resize while the message is
    // open relies on the null tests there. Unlike the font size, this switch asks no question
    // first.
    preview_mode.store(on ? 1 : 0);
    wxMessageBox(on ? "This option will enable hardware acceleration for the preview screen and "
                      "histogram."
                    : "This option will disable hardware acceleration for both the preview "
                      "screen and the histogram.",
                 "Information", wxOK | wxICON_INFORMATION, nullptr);
    Shutdown_Main(true);
}

void UI__Korvinex_Capture::On_Debug_Mode(wxCommandEvent&) { Toggle_Debug_Mode(); }

void UI__Korvinex_Capture::Toggle_Debug_Mode() {
    // The click has already changed the tick.
    const bool activating = Menu_Is_Checked(Main_Id::Menu_Debug_Mode);
    const wxString question =
        activating
            ? "This option will activate Korvinex Vuvadur's debugging mode.\n\nThis mode is "
              "intended to help the developer track down problems and so it should not be "
              "routinely used. Once activated, this mode will write a debugging log into your "
              "data directory.\n\nDo you want to activate the debugging mode?"
            : "This option will deactivate Korvinex Vuvadur's debugging mode.\n\nDo you want to "
              "continue?";
    if (wxMessageBox(question, "Debugging Mode", wxYES_NO | wxICON_QUESTION, this) != wxYES) {
        // A refusal has to undo the tick that the click made. If the mode was off, the click
        // ticked the item and activating is true, so the item is unticked again.
        Menu_Check(Main_Id::Menu_Debug_Mode, !activating);
        return;
    }
    wxMessageBox("Please restart Korvinex Vuvadur and then use the software in the usual way.",
                 "Information", wxOK | wxICON_INFORMATION, this);
    // Read at the next start. Replaced whole like every settings file: a
    // write that fails leaves the old state, and a link in its place is
    // replaced rather than followed.
    try {
        // The folder has to exist before the file can be put into it. The state is stored as the
        // text 1 or 0 in a file of its own, apart from capture_settings.
        Ensure_Settings_Folder();
        Replace_File(Config_Dir() + "debug_state", activating ? "1" : "0");
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to write the debugging mode: ") + e.what() + " (" + Errno_Text() + ")", 31);
        wxMessageBox("The debugging mode could not be saved.\n\n" + wxString::FromUTF8(e.what()), "Error",
                     wxOK | wxICON_ERROR, this);
    }
}

void UI__Korvinex_Capture::On_Reset_Notices(wxCommandEvent&) {
    // Entry 0 is left as it is: with ten flags, only 1 to 9 are set.
    for (std::size_t i = 1; i < Show_Again_Flags.size(); ++i) Show_Again_Flags[i] = true;
    wxMessageBox("All messages will now be shown", "Info", wxOK | wxICON_INFORMATION, this);
}

void UI__Korvinex_Capture::On_Panning(wxCommandEvent& event) {
    // The order matters, because the position in this table is the value stored in gl_pan_speed: 0
    // for maximum up to 3 for slow.
    static const int speeds[4] = {Main_Id::Menu_Pan_Maximum, Main_Id::Menu_Pan_Fast,
                                  Main_Id::Menu_Pan_Intermediate, Main_Id::Menu_Pan_Slow};
    const int id = event.GetId();
    if (id == Main_Id::Menu_Pan_Scrollbar || id == Main_Id::Menu_Pan_Mouse) {
        const bool mouse = id == Main_Id::Menu_Pan_Mouse;
        Menu_Check(Main_Id::Menu_Pan_Scrollbar, !mouse);
        Menu_Check(Main_Id::Menu_Pan_Mouse, mouse);
        // The speeds apply to mouse panning only, so their items are greyed out while the
        // scrollbars are in use.
        for (int speed : speeds) Menu_Enable(speed, mouse);
        // Set before Resize_Preview(), because Set_Preview_Size reads it to decide whether the GL
        // canvas gets a fixed minimum size or none.
        capture_settings.gl_mouse_panning = mouse;
        Resize_Preview(true);
        Log_Line(mouse ? "[MAIN] GL is now using mouse panning"
                       : "[MAIN] GL is now using scrollbar panning",
                 37);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // Choosing the intermediate speed matches at i = 2, which ticks that item alone and stores
        // 2. An id that is not in the table changes nothing.
        if (speeds[i] != id) continue;
        for (int other : speeds) Menu_Check(other, other == id);
        capture_settings.gl_pan_speed = i;
    }
}

void UI__Korvinex_Capture::On_Misc_Button(wxCommandEvent& event) {
    switch (event.GetId()) {
        case Main_Id::Button_Misc_Version:
            Run_Manual_Version_Check();
            break;
        case Main_Id::Button_Misc_Contact: {
            YQ_MessageBox box(nullptr);
            box.Show_Message("Contact Information",
                             "Questions, problems and suggestions are welcome.\n\nPlease contact "
                             "the developer at support@korvinex.example by e-mail.",
                             YQ_MB_Notice);
            break;
        }
        default:
            // Every button id without a case of its own opens the donation dialog.
            On_Donate(event);
            break;
    }
}

void UI__Korvinex_Capture::On_Dark_Mode(wxCommandEvent& event) {
    // Any id other than the On item counts as Off, and both ticks are set so that exactly one of
    // the pair shows.
    const bool dark = event.GetId() == Main_Id::Menu_Dark_Mode_On;
    Menu_Check(Main_Id::Menu_Dark_Mode_On, dark);
    Menu_Check(Main_Id::Menu_Dark_Mode_Off, !dark);
    try {
        // The choice is written at once and is not held in capture_settings for the shutdown.
        Write_Dark_Mode(dark);
    } catch (const std::exception& e) {
        Log_Line(std::string("[MAIN] Unable to write win32_darkmode value: ") + e.what(), 31);
    }
    wxMessageBox(
        "You must restart the application to apply this change.\n\nPlease restart Korvinex "
        "Vuvadur in the usual way.",
        "Information", wxOK | wxICON_INFORMATION, this);
}
