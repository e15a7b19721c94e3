// Operations that set many controls of the main window at once: the long
// tooltips, enabling the image controls when a camera comes and goes, the
// locks while the capture dialog is open, while frames are integrated and
// while the camera is exposing, collapsing empty sections and refreshing the
// control column. A control that is not built is left alone.

#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"

namespace {

// These texts take the place of a control's own tooltip while it is locked, so whatever releases
// the lock must also put the old tooltip back.
const char Lock_Capture_Dialog[] = "This control is locked because the capture dialog box is open";
const char Lock_Integration[] = "This control is locked until integration is disabled";
const char Lock_Exposing[] = "This control is locked because the camera is exposing";

// The null test here and in Tip_Control is what lets the methods below list their controls without
// asking which of them exist.
void Enable_Control(wxWindow* window, bool enable) {
    if (window != nullptr) window->Enable(enable);
}

void Tip_Control(wxWindow* window, const wxString& text) {
    if (window != nullptr) window->SetToolTip(text);
}

}  // namespace

// Sets the tooltips in two steps: texts needed again later go into tooltip_text first, the others
// straight onto their control. Run it before the lock methods, because they restore tooltips from
// that table when a lock ends and would otherwise put back whatever it held.
void Korvinex_Primary_UI::Set_Tooltips() {
    tooltip_text[Tip_Pixel_Format] =
        "This control changes the camera's operational mode. The options available will depend "
        "upon the camera's capabilities.";
    tooltip_text[Tip_Bit_Mapping] =
        "Cameras that produce output greater than 8-bit but less that 16-bit require mapping "
        "into a 16bit space.\n\nMapping to lower will produce a darker image which will need to "
        "be stretched during post processing. Mapping to upper will produce a initially brighter "
        "image.\n\nThis option will be remembered after a restart and has no effect on 16-Bit "
        "SER files or when integrating.";
    tooltip_text[Tip_Resolution] =
        "This control changes the operating resolution of the connected camera. The values "
        "available here will depend upon the camera's capabilities.";
    tooltip_text[Tip_Dslr_Processing] =
        "Controls the way that DSLR output is processed.\n\nActive means that the black point "
        "will be subtracted and the in-camera white balance will be used.\n\nThis function "
        "affects debayered saved data but does not affect the RAW output.";
    tooltip_text[Tip_Frame_Integration] =
        "This option will integrate (stack) frames based on the number selected into a 16bit "
        "image container.\n\nNOTE: Currently the software does not perform any image "
        "registration so your mount will need to be tracking well to use this option. Image "
        "registration will be implemented in a future version.";
    tooltip_text[Tip_Auto_Bayer] =
        "Checking is option will cause the system to attempt to calculate the correct bayer "
        "pattern for your selected output or the current flipping state.\n\nIf your colours are "
        "wrong then disable this option and manually selected a bayer pattern";
    tooltip_text[Tip_Debayer_Mode] =
        "High quality realtime debayering needs a lot of processing power.\n\nIf you have a "
        "slower computer and your frame rates are lower then expected, then change the "
        "debayering mode.\n\nTo gain maximum performance use 'Debayer: None'. This option will "
        "produce a Greyscale preview image and will save your output as RAW.\n\nThe 'Colour "
        "Display' option will render the live preview screen in colour but will save your "
        "output as RAW.\n\nIf your output is saved as RAW then you will have to debayer during "
        "stacking.";
    tooltip_text[Tip_Display_Performance] =
        "High resolution cameras need a lot of processing to display a live preview, which can "
        "be slow on older or low-powered computers.\n\nThis function can be used to "
        "change the quality of the preview screen and so speed up the preview screen "
        "processing. This is especially useful when operating in 16-bit with display transforms "
        "higher than LINEAR.\n\nThis function does not affect the saved data.";
    // Not given to a control here; Lock_Controls_For_Capture shows it on the debayering choice
    // while frames are integrated.
    tooltip_text[Tip_Integration_Lock] = "Disable Frame Integration to change this value";

    Tip_Control(pixel_format_choice, tooltip_text[Tip_Pixel_Format]);
    Tip_Control(bit_mapping_choice, tooltip_text[Tip_Bit_Mapping]);
    Tip_Control(resolution_choice, tooltip_text[Tip_Resolution]);
    Tip_Control(dslr_processing_choice, tooltip_text[Tip_Dslr_Processing]);
    Tip_Control(frame_integration_choice, tooltip_text[Tip_Frame_Integration]);
    Tip_Control(auto_bayer_check, tooltip_text[Tip_Auto_Bayer]);
    Tip_Control(debayer_mode_choice, tooltip_text[Tip_Debayer_Mode]);
    Tip_Control(auto_wb_button,
        "Turns automatic white balance on or off.\n\nIf the cameras exposure is set high then "
        "the auto white balance might take a while to calibrate. This is because a number of "
        "frames need to be analysed before the correct white balance is found.");
    Tip_Control(preview_transform_choice,
        "Changes the algorithm used to map 16-bit information to the realtime display.\n\n"
        "Transforms below Linear in the drop down list are slower and should be only used for "
        "deep sky imaging.\n\nThis setting does not affect the saved data.");
    Tip_Control(software_controls_check,
        "These controls will change the realtime display so that the correct camera settings "
        "can be estimated; saved data will not be impacted.\n\nOlder computers might achieve a "
        "higher frame-rate by disabling this option once the correct settings are determined.");
    Tip_Control(temperature_sensor_choice, "Selects the required temperature sensor");
    // The same words stand again in Lock_Controls_While_Exposing, which restores them after an
    // exposure. Change both together, or the tooltip will differ once the first exposure has
    // ended.
    Tip_Control(capture_target_choice,
        "For the best part, this value should always be set to 'Internal' unless you are "
        "having problems with bulb on some Nikon cameras.");
    Tip_Control(display_performance_check,
        "High resolution cameras need a lot of processing to display a live preview, which can "
        "be slow on older or low-powered computers.\n\nIf this function is enabled, it "
        "will increase your frame rates at the expense of using more memory. This function can "
        "be disabled for low memory systems but frame rates may be be compromised.");
    Tip_Control(display_performance_slider, tooltip_text[Tip_Display_Performance]);
    Tip_Control(display_scale_choice, "Scale the preview display");
    Tip_Control(take_snapshot_button,
        "This button will save a single image.\n\nIf the connected camera is colour, then the "
        "image saved will be a fully debayered RGB image otherwise it will be greyscale.\n\nThe "
        "debayering used is AHD.");
    Tip_Control(software_wb_button,
        "This button activates a software white balance control that is independent of any "
        "camera manufacturer control.\n\nUsing this function may impact the frame rates for the "
        "connected camera.");
}

// Switches the image controls and their menu items together. It looks only at its arguments, not
// at an open capture dialog or at running integration, so the locks from Lock_Controls_For_Capture
// have to be applied after it to hold.
void Korvinex_Primary_UI::Set_Controls_Enabled(bool enable, int camera_mode) {
    // The casts give the list a single element type; the loop cannot deduce one from pointers to
    // different control classes.
    for (wxWindow* control :
         {static_cast<wxWindow*>(display_scale_choice), static_cast<wxWindow*>(pixel_format_choice),
          static_cast<wxWindow*>(resolution_choice), static_cast<wxWindow*>(exposure_scale_choice),
          static_cast<wxWindow*>(frame_integration_choice),
          static_cast<wxWindow*>(bit_mapping_choice), static_cast<wxWindow*>(binning_choice),
          static_cast<wxWindow*>(zoom_slider), static_cast<wxWindow*>(capture_button),
          static_cast<wxWindow*>(take_snapshot_button),
          static_cast<wxWindow*>(snapshot_config_button), static_cast<wxWindow*>(zoom_field),
          static_cast<wxWindow*>(reset_dropped_button)})
        Enable_Control(control, enable);
    // Enabling turns on the wheel's Connect item even while a wheel is connected.
    // Restore_Filter_Wheel_Menu turns it off again, and so has to run later than this.
    for (int id : {Main_Id::Menu_Capture_Flats, Main_Id::Menu_Capture_Dark, Main_Id::Menu_Load_Flat,
                   Main_Id::Menu_Load_Dark, Main_Id::Menu_Saturation_Sensitivity,
                   Main_Id::Menu_Wheel_Connect})
        Menu_Enable(id, enable);
    if (control_sizer != nullptr) control_sizer->Layout();
    // Frame lag is offered in camera mode 0 only: with enable true and mode 1 the item stays off,
    // and with enable false it is off in every mode.
    Menu_Enable(Main_Id::Menu_Frame_Lag, enable && camera_mode == 0);
}

// A narrower form of Set_Controls_Enabled: the display scale, the two snapshot buttons and the
// frame lag item keep the state they have. It therefore needs no camera mode. A control added to
// the other list has to be considered for this one too.
void Korvinex_Primary_UI::Set_Controls_Enabled_On_Reset(bool enable) {
    for (wxWindow* control :
         {static_cast<wxWindow*>(frame_integration_choice),
          static_cast<wxWindow*>(bit_mapping_choice), static_cast<wxWindow*>(binning_choice),
          static_cast<wxWindow*>(pixel_format_choice), static_cast<wxWindow*>(resolution_choice),
          static_cast<wxWindow*>(zoom_slider), static_cast<wxWindow*>(exposure_scale_choice),
          static_cast<wxWindow*>(reset_dropped_button)})
        Enable_Control(control, enable);
    for (int id : {Main_Id::Menu_Capture_Flats, Main_Id::Menu_Capture_Dark, Main_Id::Menu_Load_Flat,
                   Main_Id::Menu_Load_Dark, Main_Id::Menu_Saturation_Sensitivity})
        Menu_Enable(id, enable);
    Enable_Control(capture_button, enable);
    Enable_Control(zoom_field, enable);
    if (control_sizer != nullptr) control_sizer->Layout();
    Menu_Enable(Main_Id::Menu_Wheel_Connect, enable);
}

// Works out the locks afresh from the present state, so it can be called after the dialog opens or
// closes and after the integration choice changes. The first case that fits wins: an open capture
// dialog, then integration, then no lock. Closing the dialog while integration is selected thus
// leads to the integration lock and not to free controls.
void Korvinex_Primary_UI::Lock_Controls_For_Capture() {
    if (capture_dialog_open) {
        for (wxWindow* control :
             {static_cast<wxWindow*>(bit_mapping_choice), static_cast<wxWindow*>(binning_choice),
              static_cast<wxWindow*>(pixel_format_choice), static_cast<wxWindow*>(resolution_choice),
              static_cast<wxWindow*>(greyscale_check),
              static_cast<wxWindow*>(frame_integration_choice)}) {
            Enable_Control(control, false);
            Tip_Control(control, Lock_Capture_Dialog);
        }
    } else if (frame_integration_choice != nullptr &&
               frame_integration_choice->GetSelection() > 0) {
        // A selection above 0 means integration; entry 0 and "nothing selected" (-1) both fall
        // through to the last case. These two controls are switched on explicitly because the
        // dialog's lock may have disabled them, and the integration choice has to stay usable as
        // the way out of this lock.
        Enable_Control(bit_mapping_choice, true);
        Enable_Control(frame_integration_choice, true);
        Tip_Control(frame_integration_choice, tooltip_text[Tip_Frame_Integration]);
        for (wxWindow* control :
             {static_cast<wxWindow*>(binning_choice), static_cast<wxWindow*>(pixel_format_choice),
              static_cast<wxWindow*>(resolution_choice), static_cast<wxWindow*>(greyscale_check)}) {
            Enable_Control(control, false);
            Tip_Control(control, Lock_Integration);
        }
    } else {
        // Both halves of a lock are undone: the controls are enabled first, then the lock texts
        // are replaced.
        for (wxWindow* control :
             {static_cast<wxWindow*>(bit_mapping_choice), static_cast<wxWindow*>(binning_choice),
              static_cast<wxWindow*>(pixel_format_choice), static_cast<wxWindow*>(resolution_choice),
              static_cast<wxWindow*>(greyscale_check),
              static_cast<wxWindow*>(frame_integration_choice)})
            Enable_Control(control, true);
        Tip_Control(bit_mapping_choice, tooltip_text[Tip_Bit_Mapping]);
        Tip_Control(pixel_format_choice, tooltip_text[Tip_Pixel_Format]);
        Tip_Control(resolution_choice, tooltip_text[Tip_Resolution]);
        Tip_Control(frame_integration_choice, tooltip_text[Tip_Frame_Integration]);
        // Binning and greyscale have no text of their own in the table, so the lock text is simply
        // taken away.
        Tip_Control(binning_choice, wxEmptyString);
        Tip_Control(greyscale_check, wxEmptyString);
    }
    // Tested apart from the cases above, and against the shared state instead of the choice's
    // selection, so this lock comes on top of whichever case applied.
    if (state->integration.load()) {
        Enable_Control(debayer_mode_choice, false);
        Tip_Control(debayer_mode_choice, tooltip_text[Tip_Integration_Lock]);
    }
}

// The argument says whether the controls are usable: false locks them when an exposure starts,
// true releases them when it ends. Each call sets both the enabled state and the tooltips, so it
// relies on no record of an earlier call.
void Korvinex_Primary_UI::Lock_Controls_While_Exposing(bool enable) {
    const wxString lock_text = enable ? wxString() : wxString(Lock_Exposing);
    // Kept as an array because the same controls are walked again for their tooltips. Its declared
    // element type makes the casts of the other lists unnecessary.
    wxWindow* dslr_choices[] = {iso_choice,          f_stop_choice,      dslr_wb_choice,
                                colour_mode_choice,  capture_target_choice, power_saving_choice,
                                adc_bits_choice,     dslr_processing_choice, dslr_output_choice};
    for (wxWindow* control : dslr_choices) Enable_Control(control, enable);
    // Of this group only the exposure slider gets the lock text below; the buttons are disabled
    // without an explanation.
    for (wxWindow* control :
         {static_cast<wxWindow*>(exposure_slider), static_cast<wxWindow*>(take_snapshot_button),
          static_cast<wxWindow*>(snapshot_config_button), static_cast<wxWindow*>(capture_button),
          static_cast<wxWindow*>(live_view_button)})
        Enable_Control(control, enable);

    if (!enable) {
        // The DSLR processing choice is disabled with the others but keeps its own description.
        for (wxWindow* control : dslr_choices)
            if (control != dslr_processing_choice) Tip_Control(control, lock_text);
        Tip_Control(exposure_slider, lock_text);
    } else {
        // The order matters: all tooltips are cleared first, then the two choices that have a text
        // of their own get it back. Clearing last would wipe those two.
        for (wxWindow* control : dslr_choices) Tip_Control(control, wxEmptyString);
        Tip_Control(capture_target_choice,
            "For the best part, this value should always be set to 'Internal' unless you are "
            "having problems with bulb on some Nikon cameras.");
        Tip_Control(dslr_processing_choice, tooltip_text[Tip_Dslr_Processing]);
        Tip_Control(exposure_slider, wxEmptyString);
    }

    // While greyscale is ticked the debayering choice is left as it is, so the end of an exposure
    // does not switch it on. A missing greyscale box counts as not ticked.
    if (greyscale_check == nullptr || !greyscale_check->GetValue())
        Enable_Control(debayer_mode_choice, enable);

    // The capture dialog's lock outranks the end of an exposure: with the dialog open these two
    // stay disabled even when enable is true, and their tooltips are not touched, so the dialog's
    // lock text remains.
    if (capture_dialog_open) {
        Enable_Control(pixel_format_choice, false);
        Enable_Control(resolution_choice, false);
    } else {
        Enable_Control(pixel_format_choice, enable);
        Enable_Control(resolution_choice, enable);
        Tip_Control(pixel_format_choice, enable ? tooltip_text[Tip_Pixel_Format] : lock_text);
        Tip_Control(resolution_choice, enable ? tooltip_text[Tip_Resolution] : lock_text);
    }
}

// Folds the sections that have nothing to offer and records each as minimised. It only hides items
// and lays nothing out, so the freed space closes up at the next layout, for example in
// Refresh_Control_Panel.
void Korvinex_Primary_UI::Hide_Section_Sizers() {
    for (int index : {Section_Index_Exposure, Section_Index_Intensity, Section_Index_Colour,
                      Section_Index_Thermal}) {
        wxBoxSizer* content = section_content[index];
        wxBoxSizer* placeholder = section_placeholder[index];
        // A section needs both sizers to be judged; one that lacks either is passed over and keeps
        // its state.
        if (content == nullptr || placeholder == nullptr) continue;
        // Only a section the camera offers nothing in folds: its placeholder
        // is the one item in view. A folded section is left alone.
        if (!placeholder->AreAnyItemsShown()) continue;
        content->ShowItems(false);
        // Set together with the hiding, so that the record and what is on screen agree.
        section_minimised[index] = true;
        // The end sizer is optional, unlike the two above, and a section without one still folds.
        if (section_end[index] != nullptr) section_end[index]->ShowItems(false);
    }
}

// Lays the control column out again after sections or controls were shown, hidden or resized.
// Without a column nothing happens at all, not even the last step.
void Korvinex_Primary_UI::Refresh_Control_Panel() {
    if (control_column == nullptr) return;
    // Holds back repainting, so that the steps in between are not seen one by one. Every Freeze
    // needs its Thaw: a return added between them would leave the column frozen.
    control_column->Freeze();
    // Recomputes the size of the scrolled content, which changes when sections fold or open.
    control_column->FitInside();
    control_column->Layout();
    if (control_sizer != nullptr) control_sizer->Layout();
    control_column->Thaw();
    // Comes last, when the column has its new layout and is no longer frozen.
    Keep_Columns_Whole();
}
