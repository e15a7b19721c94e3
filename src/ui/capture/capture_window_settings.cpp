// The capture window's settings: save formats and extensions, run mode, file
// name and folder, filter wheel, digital camera output, motion detection, the
// option dialogs, and the enabling of the controls around a run. Every
// handler writes straight into the main window's Capture_Settings.

#include <exception>
#include <wx/msgdlg.h>

#include "cameras/makers/filterwheel/filterwheel_engine.h"
#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "capture/motion_settings.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/records.h"
#include "core/texts.h"
#include "ui/capture/capture_window.h"
#include "ui/options/name_checks.h"
#include "ui/options/option_dialog_openers.h"
#include "ui/options/output_options_dialog.h"
#include "ui/options/run_duration_dialog.h"

using namespace Capture_Window_Notice;

namespace {

const char* const Program_Tip =
    "Filter wheel programs are currently under development. In time, this software will allow users to specify a "
    "detailed program which will automatically advance the filter wheel after a specific number of frames and then "
    "continue capturing. This will be a convenient way to capture RGB data on an object such as Jupiter.";

const char* const Warning_Title = "Korvinex Vuvadur Warning Message";

// The option dialog of each output format (the id the Options button takes),
// -1 for none.
int Options_Id_Of(bool sixteen, int index) {
    // The 16-bit list leaves out formats 0 to 2, so its entry i is format i + 3: entry 0 is SER,
    // which is entry 3 of the 8-bit list, and entry 2 is FITS, entry 5 there. An empty selection
    // (wxNOT_FOUND) falls to the default and gives -1 too.
    if (sixteen) {
        switch (index) {
            case 0: return UI__Capture_Dialog::Id_Ser_Options;
            case 2: return UI__Capture_Dialog::Id_Fits_Options;
            default: return -1;
        }
    }
    switch (index) {
        case 0:
        case 1: return UI__Capture_Dialog::Id_Avi_Options;
        case 3: return UI__Capture_Dialog::Id_Ser_Options;
        case 5: return UI__Capture_Dialog::Id_Fits_Options;
        default: return -1;
    }
}

}  // namespace

// ---- Save formats.

void UI__Capture_Dialog::Setup_Save_Formats(bool sixteen, const std::string& camera_name) {
    Log_Line("[CAPTURE] Setting up save formats", 37);
    settings->camera_name = camera_name;
    if (wheel_connected) Fill_Program_Choice();

    save_format_choice->Clear();
    // Set before Set_Output_Extension runs below, because that method reads the flag to decide
    // which stored format, extension table and Options button id apply to the list just filled.
    sixteen_bit = sixteen;
    if (sixteen) {
        // Four entries, 0 to 3, stand for formats 3 to 6. A stored 2 therefore selects format 5.
        for (int format = 3; format <= 6; ++format)
            save_format_choice->Append(wxString::FromUTF8(Output_Format_Name(format)) + " (16-Bit)");
        const int stored = settings->save_options_16bit;
        // A stored value outside the list selects nothing. Set_Output_Extension then finds no
        // valid selection, reports it and leaves the stored extension as it was.
        if (stored >= 0 && stored <= 3) save_format_choice->SetSelection(stored);
    } else {
        for (int format = 0; format <= 6; ++format)
            save_format_choice->Append(wxString::FromUTF8(Output_Format_Name(format)));
        const int stored = settings->save_options_8bit;
        if (stored >= 0 && stored <= 6) save_format_choice->SetSelection(stored);
    }
    // SetSelection sends no choice event, so the work of On_Save_Format is called by hand. The
    // extension comes first; the digital camera entries are then named after the format that is
    // finally selected.
    Set_Output_Extension();
    Refresh_Dslr_Choice();
    Log_Line("[CAPTURE] Save formats configured", 37);
}

// One button serves several option dialogs: its id changes with the format, and a click carries
// the id it has at that moment. Formats without a dialog get wxID_ANY and a disabled button. Call
// this after each change of the selected format, or the button keeps the id of the earlier one.
void UI__Capture_Dialog::Set_Options_Button() {
    const int id = Options_Id_Of(sixteen_bit, save_format_choice->GetSelection());
    options_button->SetId(id == -1 ? wxID_ANY : id);
    options_button->Enable(id != -1);
}

// Values 1 and 2 pick the short extensions; 0 and every other value fall back to ".fits".
wxString UI__Capture_Dialog::Fits_Extension() const {
    switch (settings->file_extension) {
        case 1: return ".fit";
        case 2: return ".fts";
        default: return ".fits";
    }
}

// Takes the selected format into the settings: its index, its file extension and, for 16 bits, the
// mapping. It then refreshes the grid and passes the settings on to the shared state. The settings
// must be written first, since both of those steps follow them.
void UI__Capture_Dialog::Set_Output_Extension() {
    const int index = save_format_choice->GetSelection();
    const int count = int(save_format_choice->GetCount());
    if (index == wxNOT_FOUND || index >= count) {
        // Nothing valid is chosen: the stored format is chosen again.
        const int stored = sixteen_bit ? settings->save_options_16bit : settings->save_options_8bit;
        // The button is updated after the stored format is selected again, so that it matches what
        // the list shows. The return then skips every write below, so neither the settings nor the
        // shared state change.
        if (stored >= 0 && stored < count) save_format_choice->SetSelection(stored);
        Set_Options_Button();
        wxMessageBox("Invalid output format (not implemented)", "Error", wxOK | wxICON_INFORMATION, this);
        return;
    }
    Set_Options_Button();

    wxString extension;
    if (sixteen_bit) {
        settings->save_options_16bit = index;
        // The position in this table is the position in the list, so both must keep the same
        // order. Entry 2 is not read: for FITS the extension comes from the settings, so index 2
        // with file_extension 1 gives ".fit".
        static const char* const extensions[] = {".ser", ".tif", "", ".png"};
        extension = index == 2 ? Fits_Extension() : wxString(extensions[index]);
        // SER is given the fixed value 1, while the other 16-bit formats take the window's
        // adc_mapping. The 8-bit branch leaves this setting alone.
        settings->save_16bit_map = index == 0 ? 1 : adc_mapping;
    } else {
        settings->save_options_8bit = index;
        static const char* const extensions[] = {".avi", ".avi", ".bmp", ".ser", ".tif", "", ".png"};
        extension = index == 5 ? Fits_Extension() : wxString(extensions[index]);
        Sync_Master_Colour_Order(index);
    }
    settings->extension = extension.ToStdString();

    Show_Configuration();
    // Raised on every valid pass, even when the same format is chosen again, because nothing here
    // compares the new index with the old one.
    state->colour_mode_changed.exchange(true);
    Apply_Settings_To_State();
}

// Keeps the colour order of the calibration masters in step with the 8-bit format: 0 for formats 0
// to 2 (both AVIs and BMP), 1 for those above. With format 3 and order 0 it sets 1; with format 4
// and order 1 it changes nothing. An order other than 0 or 1 is left as it is, and without an
// engine or a calibration engine nothing happens.
void UI__Capture_Dialog::Sync_Master_Colour_Order(int format) {
    // Asked anew: the main window may have released the calibration engine
    // (and its masters) since the window was built.
    calibration = engine ? engine->Peek_Calibration_Engine() : nullptr;
    if (calibration == nullptr) return;
    const int order = capture_links::Colour_Order(calibration, 0);
    if (format > 2 && order == 0) capture_links::Set_Colour_Order(calibration, 1, 0);
    if (format <= 2 && order == 1) capture_links::Set_Colour_Order(calibration, 0, 0);
}

void UI__Capture_Dialog::On_Save_Format(wxCommandEvent&) {
    // Entry 1 is the size-limited AVI in the 8-bit list but TIFF in the 16-bit one, hence the test
    // of the depth. A refusal falls back to entry 0 before Set_Output_Extension runs, so the
    // refused format never reaches the settings.
    if (!sixteen_bit && save_format_choice->GetSelection() == 1) {
        const int answer = wxMessageBox(
            "Linux | Registax AVIs.\n\nRegistax running under current versions of Wine is limited to small AVI "
            "files.\n\nThis option is intended to generate an AVI file that is optimised for use with Registax under "
            "Wine. The resulting AVI is limited to just over 2GB and, for compatibility reasons, RGB AVI's will be "
            "inverted. You can flip the image before starting the capture routine if the orientation is not "
            "appropriate.\n\nThis option should not be used for any other configuration.\n\nIf you do not use this "
            "option then your resulting AVI might not be compatible with Registax under Wine but will work with "
            "other stacking applications.\n\nIs this what you would like to do?",
            Warning_Title, wxYES_NO | wxICON_QUESTION, this);
        if (answer == wxYES) {
            wxMessageBox(
                "Registax / Wine\n\nData collection will automatically terminate when the AVI file is nearing the "
                "size limit. This will happen regardless of your current settings.\n\nIn Registax 5 you will need to "
                "set the extended AVI mode to Never otherwise the AVI will fail to load.",
                Warning_Title, wxOK | wxICON_EXCLAMATION, this);
        } else {
            save_format_choice->SetSelection(0);
        }
    }
    Set_Output_Extension();
    Refresh_Dslr_Choice();
}

// ---- Run mode and the option dialogs.

void UI__Capture_Dialog::On_Run_Mode(wxCommandEvent&) {
    if (camera_mode == 4 && run_mode_choice->GetSelection() == 2) {
        wxMessageBox("The timelapse option is not currently supported for DSLR cameras.", Warning_Title,
                     wxOK | wxICON_EXCLAMATION, this);
        // The settings are written only after this check, so they still hold the previous mode and
        // can restore the choice.
        run_mode_choice->SetSelection(settings->run_duration_opt);
    }
    settings->run_duration_opt = run_mode_choice->GetSelection();
    Show_Configuration();
}

void UI__Capture_Dialog::On_Setup(wxCommandEvent&) {
    // The dialog works on the settings, so the mode on show is stored before it opens. Afterwards
    // the choice is set from the settings again, as the dialog may have changed the mode.
    settings->run_duration_opt = run_mode_choice->GetSelection();
    {
        UI__Options_2 dialog("Options", settings);
        dialog.ShowModal();
    }
    Show_Configuration();
    run_mode_choice->SetSelection(settings->run_duration_opt);
}

void UI__Capture_Dialog::On_Advanced(wxCommandEvent&) {
    {
        UI__Options_1 dialog("Options", settings);
        dialog.ShowModal();
    }
    timestamp_check->SetValue(settings->timestamp_toggle);
    // The index is read before the prefix is set and written back last. Setting the prefix can run
    // On_Prefix_Changed, which puts "1" into the index field, and that in turn stores 1. With
    // index 7 the settings may briefly hold 1, until the last line restores 7.
    const int index = settings->index;
    path_picker->SetPath(wxString(settings->path.c_str(), wxConvLibc));
    prefix_text->SetValue(wxString(settings->prefix.c_str(), wxConvLibc));
    index_text->SetValue(wxString::Format("%d", index));
}

void UI__Capture_Dialog::On_Avi_Options(wxCommandEvent&) {
    Open_Option_Dialog(Dialog_Openers().avi, "AVI Options", static_cast<wxWindow*>(this), settings);
    Show_Configuration();
}

void UI__Capture_Dialog::On_Ser_Options(wxCommandEvent&) {
    Open_Option_Dialog(Dialog_Openers().ser, "Observer Information", static_cast<wxWindow*>(this), settings);
    Show_Configuration();
}

void UI__Capture_Dialog::On_Fits_Options(wxCommandEvent&) {
    Open_Option_Dialog(Dialog_Openers().fits, "FITS Metadata", static_cast<wxWindow*>(this), settings);
    Show_Configuration();
}

// ---- Loading the window.

void UI__Capture_Dialog::Load_Settings() {
    int mode = settings->run_duration_opt;
    if (mode < 0 || mode > 3) mode = 3;
    run_mode_choice->SetSelection(mode);
    // Time-lapse is not offered for digital cameras, so a stored time-lapse mode is replaced by
    // mode 0, both in the list and in the settings.
    if (camera_mode == 4 && mode == 2) {
        run_mode_choice->SetSelection(0);
        settings->run_duration_opt = 0;
    }
    // Held in a local and written after the prefix for the same reason as in On_Advanced: a prefix
    // change resets the numbering.
    const int index = settings->index;
    path_picker->SetPath(wxString(settings->path.c_str(), wxConvLibc));
    prefix_text->SetValue(wxString(settings->prefix.c_str(), wxConvLibc));
    index_text->SetValue(wxString::Format("%d", index));
    timestamp_check->SetValue(settings->timestamp_toggle);

    capture_button->Enable(true);
    advanced_button->Enable(true);
    setup_button->Enable(true);
    pause_button->Enable(false);
    stop_button->Enable(false);
    Show_Configuration();
}

// ---- File name and folder.

void UI__Capture_Dialog::On_Prefix_Changed(wxCommandEvent&) {
    // Both pointers start as null, so a text event that arrives before the controls are assigned
    // is ignored.
    if (prefix_text == nullptr || index_text == nullptr) return;
    const wxString text = prefix_text->GetValue();
    // 30 characters are accepted. At 31 the method returns early: the field keeps the long text,
    // while the stored prefix and the index stay as they were.
    if (text.length() > 30) {
        wxMessageBox("Warning.\n\nThe file prefix cannot be longer than 30 characters", "Warning",
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    // A new prefix starts its numbering at 1. This happens even when the text cannot be stored
    // below. Code that sets the prefix field itself must put the index back afterwards.
    index_text->SetValue("1");
    // A text the locale cannot store is kept out of the settings; the start
    // of a run refuses it with a message.
    std::string converted;
    if (To_Locale_Text(text, converted)) settings->prefix = converted;
}

void UI__Capture_Dialog::On_Index_Changed(wxCommandEvent&) {
    if (index_text == nullptr) return;
    settings->index = Leading_Number(index_text->GetValue());
}

void UI__Capture_Dialog::On_Directory(wxFileDirPickerEvent&) {
    // The notice goes out before the folder is stored, and also when the path cannot be converted;
    // in that case the settings keep the earlier folder.
    Kvx_SendEvent_Id(main_window, Pause_Monitor);
    std::string path;
    if (To_Locale_Text(path_picker->GetPath(), path)) settings->path = path;
}

void UI__Capture_Dialog::On_Timestamp(wxCommandEvent&) { settings->timestamp_toggle = timestamp_check->GetValue(); }

// ---- Filter wheel.

void UI__Capture_Dialog::Fill_Program_Choice() {
    // Clearing first makes repeated calls harmless: both Setup_Save_Formats and Set_Filter_Wheel
    // may fill this list.
    program_choice->Clear();
    program_choice->Append("Manual");
    program_choice->SetToolTip(Program_Tip);
    program_choice->SetSelection(0);
}

// Rebuilds the list from the wheel's slot names and selects the current one. Wheel calls may
// throw, so callers wrap this in a try block; the list may then be left empty or partly filled.
// Positions count from 1 and list entries from 0, so position 3 selects entry 2.
void UI__Capture_Dialog::Fill_Filter_Choice() {
    filter_choice->Clear();
    if (wheel == nullptr) return;
    const int slots = wheel->Get_Slot_Count();
    for (int i = 0; i < slots; ++i) filter_choice->Append(wxString(wheel->Get_Filter_Name(i).c_str(), wxConvLibc));
    // A wheel that cannot tell its position leaves the choice without a selection.
    const int position = wheel->Get_Position();
    if (position >= 1 && position <= int(filter_choice->GetCount())) filter_choice->SetSelection(position - 1);
}

void UI__Capture_Dialog::Set_Filter_Wheel(bool show, Korvinex::FilterWheel_Engine* new_wheel) {
    wheel = new_wheel;
    // The rows need both the request and a wheel: show without a wheel counts as not connected.
    // The pointer itself is replaced in either case.
    wheel_connected = show && new_wheel != nullptr;
    filter_sizer->ShowItems(wheel_connected);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
    if (!wheel_connected) return;
    try {
        Fill_Filter_Choice();
    } catch (const std::exception& e) {
        wxMessageBox("Filter wheel error: \n\n" + wxString(e.what(), wxConvLibc), "Error", wxOK | wxICON_ERROR, this);
    }
    Fill_Program_Choice();
}

void UI__Capture_Dialog::Move_Filter_Wheel(wxCommandEvent&) {
    const int slot = filter_choice->GetSelection();
    if (wheel == nullptr || slot == wxNOT_FOUND) return;
    Log_Line_Value("[CAPTURE] FW Moving to position: ", slot, 37);
    Enable_Controls(false);
    Clear_Grid();
    Set_Cell(1, 1, "MOVING FILTER WHEEL");
    Set_Cell(2, 1, "TO FILTER POSITION");
    Set_Cell(3, 1, "---> " + filter_choice->GetStringSelection());
    // Update paints the message at once. Refresh alone would wait for the event loop, which does
    // not run again until this handler is done with the wheel.
    Refresh();
    Update();
    try {
        wheel->Move_To_Slot(slot);
        Show_Configuration();
        // Sent only after the move has returned without an exception; a failed move goes to the
        // catch block, and the main window is not told of a change.
        Kvx_SendEvent_Id(main_window, Filter_Changed);
        Log_Line_Value("[CAPTURE] FW at position: ", slot, 37);
    } catch (const std::exception& e) {
        wxMessageBox("The system was unable to change the position of your filter wheel. The exact error is "
                     "detailed below.\n\n---> " +
                         wxString(e.what(), wxConvLibc) +
                         "\n\nPlease check your connection and if necessary restart the software or reboot your "
                         "computer.",
                     "Error", wxOK | wxICON_ERROR, this);
        Show_Configuration();
        Log_Line(std::string("[CAPTURE] FW Error: ") + e.what(), 37);
    }
    // The wheel moves only between runs: the window is idle again, with
    // Pause and Stop off as after every run.
    Enable_Controls(true);
    capture_button->Enable(true);
    pause_button->Enable(false);
    stop_button->Enable(false);
}

void UI__Capture_Dialog::On_Name_Filters(wxCommandEvent&) {
    if (wheel == nullptr) return;
    Open_Option_Dialog(Dialog_Openers().filter_names, "Filter Wheel Configuration", static_cast<wxWindow*>(this),
                       wheel, filter_choice->GetSelection());
    // The names may have been edited, so the list is built again, which also selects the slot the
    // wheel reports. If that fails, the notice below is not sent.
    try {
        Fill_Filter_Choice();
    } catch (const std::exception& e) {
        wxMessageBox("Filter wheel error: \n\n" + wxString(e.what(), wxConvLibc), "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    Kvx_SendEvent_Id(main_window, Filter_Changed);
}

// ---- Digital camera output.

void UI__Capture_Dialog::Refresh_Dslr_Choice() {
    if (camera_mode != 4) return;
    // The selection is saved before Clear drops it. On the first call the list is still empty, so
    // the stored setting decides; a stored value outside 0 to 2 becomes entry 0. The list is
    // rebuilt because two of its texts contain the name of the format.
    const int selected = dslr_output_choice->GetSelection();
    if (selected != wxNOT_FOUND) settings->dslr_save = selected;
    const wxString format = save_format_choice->GetStringSelection();
    Log_Line_Value("[CAPTURE] Selection is : ", save_format_choice->GetSelection(), 37);
    dslr_output_choice->Clear();
    dslr_output_choice->Append("DSLR RAW Only");
    dslr_output_choice->Append("DSLR RAW + " + format);
    dslr_output_choice->Append(format + " Only");
    const int stored = settings->dslr_save;
    dslr_output_choice->SetSelection(stored >= 0 && stored <= 2 ? stored : 0);
    wxCommandEvent none;
    Apply_Dslr_Output(none);
}

void UI__Capture_Dialog::Apply_Dslr_Output(wxCommandEvent&) {
    const int index = dslr_output_choice->GetSelection();
    if (index != wxNOT_FOUND) settings->dslr_save = index;
    // Entry 0 saves RAW files alone, so the output format has no effect and its list is locked.
    // The other entries unlock it and remove the tooltip that explained the lock.
    if (index != 0) {
        save_format_choice->Enable(true);
        save_format_choice->UnsetToolTip();
    } else {
        save_format_choice->Enable(false);
        save_format_choice->SetToolTip("DSLR Output is configured to only save RAW files");
    }
    Show_Configuration();
    Set_Dslr_Output_Mode();
}

void UI__Capture_Dialog::Set_Dslr_Output_Mode() {
    const int index = dslr_output_choice->GetSelection();
    // 0 and 1 are passed on unchanged; everything else becomes 2, including an empty selection,
    // which is -1.
    state->dslr_save_mode.exchange(index == 0 || index == 1 ? index : 2);
}

// ---- Motion detection.

void UI__Capture_Dialog::On_Motion_Choice(wxCommandEvent&) {
    if (state->motion_settings == nullptr) return;
    state->motion_settings->active.exchange(motion_choice->GetSelection() == 0);
}

// The argument decides only whether the row is visible. Whether detection is active comes from the
// choice, where entry 0 means on, and is written again here either way.
void UI__Capture_Dialog::Update_Motion_Detection(bool show) {
    motion_sizer->ShowItems(show);
    if (state->motion_settings != nullptr) state->motion_settings->active.exchange(motion_choice->GetSelection() == 0);
    Update_Control_Sizes(this);
    main_sizer->Fit(this);
    Layout();
}

void UI__Capture_Dialog::On_Motion_Options(wxCommandEvent&) {
    Open_Option_Dialog(Dialog_Openers().motion, "Motion Detection", static_cast<wxWindow*>(this), state, processor,
                       run_active, engine);
    // Two flags are at work: enabled decides whether the row is shown, active follows the choice
    // within it. Without motion settings the row is hidden.
    Update_Motion_Detection(state->motion_settings != nullptr && state->motion_settings->enabled.load());
}

// ---- Around a run.

void UI__Capture_Dialog::Enable_Controls(bool enable) {
    // Pause and Stop are in this list, so enabling turns them on as well. A caller that returns
    // the window to idle must switch them off afterwards, as Move_Filter_Wheel does.
    for (wxWindow* control : std::initializer_list<wxWindow*>{
             path_picker, capture_button, pause_button, stop_button, advanced_button, setup_button,
             save_format_choice, run_mode_choice, program_choice, index_text, prefix_text, timestamp_check,
             filter_choice, name_filters_button, motion_choice})
        control->Enable(enable);
    // The Options button comes back only for a format that has a dialog; with TIFF selected it
    // stays off even when the rest is enabled.
    options_button->Enable(enable && Options_Id_Of(sixteen_bit, save_format_choice->GetSelection()) != -1);
}

// ---- Status texts.

void UI__Capture_Dialog::Show_Run_Status() { Show_Cells(Run_Status_Cells(*settings)); }

// Gathers what the settings do not hold (depth, selections, exposure, filter ratio) and lets
// Configuration_Cells turn both into the grid's texts. Handlers call it after they have written
// the settings, otherwise the grid would show the old values.
void UI__Capture_Dialog::Show_Configuration() {
    Configuration_Facts facts;
    facts.sixteen_bit = sixteen_bit;
    facts.save_index = save_format_choice->GetSelection();
    facts.camera_mode = camera_mode;
    facts.dslr_index = dslr_output_choice->GetSelection();
    facts.exposure_ms = Exposure_Ms();
    if (wheel_connected && wheel != nullptr && wheel->Get_Use_Ratios() != 0) {
        // Set before the position is known: if the wheel reports no position or throws, show_ratio
        // stays true without ratio_known, which tells the two cases apart. A position of 2 reads
        // the ratio at index 1.
        facts.show_ratio = true;
        // A wheel that cannot tell where it is has no ratio to show.
        try {
            const int position = wheel->Get_Position();
            if (position >= 1) {
                facts.exposure_ratio = wheel->Get_Exposure_Ratio(position - 1);
                facts.ratio_known = true;
            }
        } catch (const std::exception& e) {
            Log_Line(std::string("[CAPTURE] FW Error: ") + e.what(), 37);
        }
    }
    Show_Cells(Configuration_Cells(*settings, facts));
}
