// The camera profiles of the main window: the "Profile:" choice and the
// buttons "New", "Manage", "Save" and "Load". Each action makes a profile
// controller of its own (which opens the profile database), gives it the
// window's records and the connected camera, and lets it go at the end.
// Apply_Profile_Control is how a stored value that is not a plain slider
// reaches the window's controls.

#include <algorithm>
#include <cstdint>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/weakref.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/message_box.h"
#include "profiles/camera_profiles_dialog.h"
#include "profiles/profile_ctrl.h"
#include "ui/main/exposure/exposure_entry.h"
#include "ui/main/exposure/exposure_ranges.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"

namespace {

// The window as the apply operations see it.
class Window_Target : public Profile_Control_Target {
public:
    explicit Window_Target(UI__Korvinex_Capture& window) : window_(window) {}
    void Apply_Profile_Control(int number, int64_t value) override { window_.Apply_Profile_Control(number, value); }

private:
    // Borrowed, not owned: the adapter is created on the stack in Apply_Profile_Values and serves
    // a single run of the apply operations.
    UI__Korvinex_Capture& window_;
};

// An entry outside the list is ignored and the old selection stays. The comparison is made in 64
// bits before the cast, since a stored 4294967296 would otherwise narrow to entry 0. SetSelection
// sends no event, so callers run the matching handler or Apply method themselves.
void Select_Entry(wxChoice* choice, int64_t entry) {
    if (choice != nullptr && entry >= 0 && entry < int64_t(choice->GetCount())) choice->SetSelection(int(entry));
}

// "Manage", "Save" and "Load" (profile_buttons: New, Load, Save, Manage).
void Enable_Profile_Buttons(wxButton* const (&buttons)[4], bool enable) {
    // Starts at 1 because "New" at index 0 needs no existing profile and keeps its state.
    for (int i = 1; i < 4; ++i)
        if (buttons[i] != nullptr) buttons[i]->Enable(enable);
}

// Runs the dialog, which destroys itself as it ends.
void Run_Profiles_Dialog(UI_Profiles* dialog) {
    // The weak reference turns null once the dialog object is gone, so the raw pointer is not used
    // after ShowModal. Destroy is called just for a dialog that still exists and is not already on
    // its way out.
    wxWeakRef<UI_Profiles> ref(dialog);
    dialog->ShowModal();
    if (ref && !ref->IsBeingDeleted()) ref->Destroy();
}

}  // namespace

void UI__Korvinex_Capture::On_Profile_Button(wxCommandEvent& event) {
    // "Manage" is exempt from the camera mode check; the calibration check below holds for all the
    // buttons.
    if (event.GetId() != Main_Id::Button_Profile_Manage) {
        const char* refusal = nullptr;
        if (camera_mode == Korvinex::Camera_Mode_Dslr)
            refusal = "Profiles are not currently implemented for DSLR cameras.";
        else if (camera_mode == Korvinex::Camera_Mode_Indi)
            refusal = "Profiles are not currently implemented for INDI cameras.";
        if (refusal != nullptr) {
            wxMessageBox(refusal, "Not Supported", wxOK | wxICON_ERROR, this);
            return;
        }
    }
    // 6 is the one value of realtime_calibration that lets an action through; with any other value
    // the user gets the message and nothing is changed.
    if (capture_state.realtime_calibration.load() != 6) {
        wxMessageBox("You must disable calibration before using this function..", "Not Supported",
                     wxOK | wxICON_ERROR, this);
        return;
    }
    Apply_Profile(event.GetId());
}

// Picking a name skips the mode and calibration checks of On_Profile_Button, and Apply_Profile
// asks for no camera with this id.
void UI__Korvinex_Capture::On_Profile_Choice(wxCommandEvent&) { Apply_Profile(Main_Id::Choice_Profile); }

// The id of the control selects the action and also decides whether a camera is required.
// Everything that can fail runs inside one try block, so exceptions end in one message box and do
// not escape into the wxWidgets event loop.
void UI__Korvinex_Capture::Apply_Profile(int id) {
    // Read before the list can be refilled, so "Save" and "Load" work on the name that was
    // selected when the button was pressed. "New" takes its name from the dialog instead.
    const std::string name =
        profile_choice != nullptr ? Profile_Name_Narrow(profile_choice->GetStringSelection()) : std::string();
    try {
        // Writing or applying a profile needs the camera it is for.
        const bool needs_camera = id == Main_Id::Button_Profile_New || id == Main_Id::Button_Profile_Save ||
                                  id == Main_Id::Button_Profile_Load;
        // Thrown rather than shown here, so that it takes the same path to the user as a failure
        // inside the controller.
        if (needs_camera && Camera_Processor == nullptr) throw std::runtime_error("No camera connected");

        profile_ctrl controller(this);
        Control_Range ranges[Control_Range_Count];
        // control_ranges is a flat array with three consecutive values for each control: n = 2
        // reads the elements 6, 7 and 8. It must hold at least three times Control_Range_Count
        // values.
        for (int n = 0; n < Control_Range_Count; ++n)
            ranges[n] = {control_ranges[size_t(n) * 3], control_ranges[size_t(n) * 3 + 1],
                         control_ranges[size_t(n) * 3 + 2]};
        // The context has to be set before any action below. Camera_Processor can be null here for
        // "Manage" and for the choice, which passed the check above without a camera.
        controller.Set_Context(&capture_state, Camera_Processor, feature_flags.data(), ranges,
                               Exposure_Limits{exposure_min, exposure_max}, capture_settings.display_units);

        switch (id) {
            case Main_Id::Button_Profile_New:
            case Main_Id::Button_Profile_Manage: {
                const bool is_new = id == Main_Id::Button_Profile_New;
                std::string new_name;
                bool cancelled = false;
                // The dialog gets the addresses of new_name and cancelled, so both are declared
                // outside the call and are read only after the modal run has ended.
                Run_Profiles_Dialog(new UI_Profiles(is_new ? "Create New Profile" : "Manage Profiles", &new_name,
                                                    is_new ? UI_Profiles::Mode_New : UI_Profiles::Mode_Manage,
                                                    Exposure_Units(), &cancelled, capture_settings.display_units));
                // "Manage" refills the list whatever the dialog reported. "New" goes on only if it
                // was not cancelled and a name came back.
                if (!is_new) {
                    Fill_Profile_Choice(controller);
                } else if (!cancelled && !new_name.empty()) {
                    Fill_Profile_Choice(controller);
                    // The flag is true for a new profile and false for "Save". The list is filled
                    // first, so a failure while writing the values comes after the refill.
                    controller.Update_Profile(new_name, true);
                }
                break;
            }
            case Main_Id::Button_Profile_Save:
                controller.Update_Profile(name, false);
                break;
            case Main_Id::Button_Profile_Load:
                Log_Line("[MAIN --->>> Applying profile values for profile: " + name, 37);
                Apply_Profile_Values(controller, name);
                break;
            case Main_Id::Choice_Profile:
                controller.Set_Current_Profile(name);
                Enable_Profile_Buttons(profile_buttons, true);
                break;
            default:
                break;
        }
    } catch (...) {
        wxMessageBox("Unable to process the requested operation.\n\n" + wxString::FromUTF8(Current_Exception_Text()),
                     "Critical Error", wxOK | wxICON_ERROR, this);
    }
}

void UI__Korvinex_Capture::Fill_Profile_Choice(profile_ctrl& controller) {
    const int count = controller.Populate_Choice(profile_choice);
    // The count is tested first, so the selection is looked at only in a list that has profiles.
    // The result is taken before the placeholder below is selected, which would otherwise count as
    // a chosen profile and enable the buttons.
    const bool selected = count > 0 && profile_choice->GetSelection() != wxNOT_FOUND;
    Enable_Profile_Buttons(profile_buttons, selected);
    if (count <= 0) {
        profile_choice->Clear();
        profile_choice->Append("No Profiles Defined");
        profile_choice->SetSelection(0);
    }
}

void UI__Korvinex_Capture::Apply_Profile_Values(profile_ctrl& controller, const std::string& name) {
    // Validation comes before any control is touched, so a profile that does not fit leaves the
    // window and the camera as they were.
    if (!controller.Validate_Profile(name)) {
        Log_Line("[MAIN --->>> Apply profile failed, profile not valid for the connected camera", 37);
        return;
    }
    profile_ctrl::Sliders camera_sliders;
    profile_ctrl::Texts camera_texts;
    // The ids are not in numeric order: position 3 holds 15007, not 15004. Sliders and fields are
    // collected in the same pass, so equal positions in the two lists belong to the same control;
    // keep both in step when an id is added.
    for (int slider_id : {15001, 15002, 15003, 15007, 15004, 15006, 15005, 15010, 15012, 15011, 15009, 15008}) {
        camera_sliders.push_back(Value_Slider(slider_id));
        camera_texts.push_back(Value_Field(slider_id));
    }
    const profile_ctrl::Sliders function_sliders = {usb_speed_slider, usb_bandwidth_slider,
                                                    transform_coefficient_slider};
    const profile_ctrl::Texts function_texts = {usb_speed_field, usb_bandwidth_field, transform_coefficient_field};
    // Gain, gamma, brightness, contrast: sliders 15023, 15020, 15021, 15022
    // with fields 16020, 16021, 16023, 16022.
    const profile_ctrl::Sliders software = {software_sliders[3], software_sliders[0], software_sliders[1],
                                            software_sliders[2]};
    const profile_ctrl::Texts software_texts = {software_fields[0], software_fields[1], software_fields[3],
                                                software_fields[2]};

    Window_Target target(*this);
    // The auto modes are handled before the camera values and the exposure comes last. The calls
    // that take the target can come back into Apply_Profile_Control through Window_Target, while
    // Apply_Camera_Controls gets just the widgets.
    controller.Apply_Auto_Controls(target, name);
    controller.Apply_Camera_Controls(camera_sliders, camera_texts, name);
    controller.Apply_Functions(target, function_sliders, function_texts, name);
    controller.Apply_Software_Controls(target, software, software_texts, name);
    controller.Apply_Preview_Performance(target, name);
    controller.Apply_Exposure(target, name);

    // The stretch and black point are stored again from their sliders.
    for (int slider_id : {Main_Id::Slider_Stretch, Main_Id::Slider_Black_Point}) {
        auto* slider = wxDynamicCast(FindWindow(slider_id), wxSlider);
        wxScrollEvent changed(wxEVT_SCROLL_CHANGED, slider_id, slider != nullptr ? slider->GetValue() : 0,
                              wxHORIZONTAL);
        changed.SetEventObject(slider);
        // AddPendingEvent copies the event and queues it, so the local object may go. The handler
        // runs when the event loop next gets control, with the position read above.
        GetEventHandler()->AddPendingEvent(changed);
    }
    Log_Line("[MAIN --->>> Successfully applied profile values for profile: " + name, 37);

    // What the camera would not take is said, not only logged.
    const std::vector<std::string>& refused = controller.Refused_Values();
    if (refused.empty()) return;
    // A refused value does not undo the others: the rest of the profile stays applied and the
    // refused ones are listed one to a line.
    wxString text = "The profile " + Profile_Name_Text(name) + " was applied, but these values were not set:\n";
    for (const std::string& line : refused) text += "\n" + wxString::FromUTF8(line);
    wxMessageBox(text, "Warning", wxOK | wxICON_WARNING, this);
}

// SetValue and SetSelection send no event, so a change made by code has to start the handler by
// hand. The event carries the control's id and value as a user's click would, and
// ProcessWindowEvent runs the handler before this returns, so the next stored value meets the
// updated state.
void UI__Korvinex_Capture::Run_Control_Handler(wxWindow* control, wxEventType type, int value) {
    if (control == nullptr) return;
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    ProcessWindowEvent(event);
}

void UI__Korvinex_Capture::Apply_Profile_Control(int id, int64_t value) {
    // Any non-zero value counts as on. The cases that select a list entry or a level use the value
    // itself.
    const bool on = value != 0;
    switch (id) {
        case 3:
            // Passed on as 64 bits and in camera units; the conversion to milliseconds happens
            // there.
            Apply_Profile_Exposure(value);
            break;
        case 37:
            // The handler runs only on a real change: with the state already on, a stored 1 does
            // nothing. The box is set first so that it agrees with the value in the event.
            if (on != capture_state.greyscale.load() && greyscale_check != nullptr) {
                greyscale_check->SetValue(on);
                Run_Control_Handler(greyscale_check, wxEVT_CHECKBOX, on);
            }
            break;
        case 40:
            // No handler runs in this case, so the running state, the saved settings and the
            // window's own selection are written here together. Leaving one out would make them
            // disagree.
            if (value != capture_state.adc_mapping.load()) {
                Select_Entry(bit_mapping_choice, value);
                capture_state.adc_mapping.exchange(int32_t(value));
                capture_settings.save_16bit_map = int32_t(value);
                bit_mapping_selection = int32_t(value);
            }
            break;
        case 45:
            // The three auto modes are set without comparing them with the current state, unlike
            // the check boxes.
            Set_Auto_Gain(on);
            break;
        case 46:
            Set_Auto_Exposure(on);
            break;
        case 47:
            White_Balance(on);
            break;
        case 999000:
            if (on != capture_state.software_controls_active.load() && software_controls_check != nullptr) {
                software_controls_check->SetValue(on);
                Run_Control_Handler(software_controls_check, wxEVT_CHECKBOX, on);
            }
            break;
        case 999001:
            if (on != capture_state.software_controls_saved.load() && software_save_check != nullptr) {
                software_save_check->SetValue(on);
                Run_Control_Handler(software_save_check, wxEVT_CHECKBOX, on);
            }
            break;
        case 999006:
            Select_Entry(preview_transform_choice, value);
            Run_Control_Handler(preview_transform_choice, wxEVT_CHOICE, int(value));
            break;
        case 999007:
            // Apply_Brightness_16 takes no argument, so the entry has to be selected first. The
            // debayer and pattern cases below keep the same order.
            Select_Entry(brightness_16_choice, value);
            Apply_Brightness_16();
            break;
        case 999009:
            Select_Entry(debayer_algorithm_choice, value);
            Apply_Debayer_Algorithm();
            break;
        case 999010:
            Select_Entry(debayer_mode_choice, value);
            Apply_Debayer_Mode(false);
            break;
        case 999011:
            Select_Entry(bayer_pattern_choice, value);
            Apply_Bayer_Pattern();
            break;
        case 999012:
            // The stored level is the slider's position plus one.
            if (display_performance_slider != nullptr) {
                // A stored 1 gives position 0. A stored 0 gives -1, which is raised to the
                // slider's minimum, and a level above the range ends at its maximum. Clamping in
                // 64 bits before the cast keeps large values from wrapping.
                const int position = int(std::clamp<int64_t>(value - 1, display_performance_slider->GetMin(),
                                                             display_performance_slider->GetMax()));
                display_performance_slider->SetValue(position);
                wxScrollEvent changed(wxEVT_SCROLL_CHANGED, Main_Id::Slider_Display_Performance, position,
                                      wxHORIZONTAL);
                changed.SetEventObject(display_performance_slider);
                // Processed at once, while the stretch and black point events in
                // Apply_Profile_Values are queued.
                ProcessWindowEvent(changed);
            }
            break;
        default:
            // Sliders of the other numbers are set by the controller itself.
            break;
    }
    // Set after every number, including those that changed nothing or fell into the default case.
    feature_flags[79] = 1;
}

// Takes an exposure in camera units, of which Exposure_Units makes one millisecond, and picks one
// of three ways: whole milliseconds as if typed, a short range of the scale that can show the
// value exactly, or rounded controls with the exact value sent to the camera.
void UI__Korvinex_Capture::Apply_Profile_Exposure(int64_t value) {
    const int units = Exposure_Units();
    // With 1000 units to the millisecond, 20000 is passed on as 20 and ends here, while 500 and
    // 2500 go further. The second test keeps the cast to int from overflowing.
    if (value % units == 0 && value / units <= INT32_MAX) {
        Parse_Typed_Exposure(static_cast<int>(value / units));
        return;
    }
    // Below a millisecond, or between two: milliseconds would lose it.
    if (Camera_Processor == nullptr || exposure_slider == nullptr) return;
    // Both limits are allowed values and are in camera units like the value. One outside is
    // refused, not clamped, and the controls are put back to the exposure in force.
    if (value < exposure_min || value > exposure_max) {
        YQ_MessageBox box(this);
        box.Show_Message("Invalid Entry",
                         wxString::FromUTF8(Exposure_Range_Message(units, exposure_min, exposure_max)), YQ_MB_Notice);
        Show_Current_Exposure();
        return;
    }
    // A range of the scale that counts in camera units holds the value as it is.
    for (unsigned i = 0; i < exposure_scale_choice->GetCount(); ++i) {
        const wxString item = exposure_scale_choice->GetString(i);
        const Exposure_Range range = Exposure_Range_Of(item.ToStdString(), exposure_min, exposure_max, units);
        // Takes only a short range that ends at one millisecond or below and contains the value.
        // With 1000 units, 500 fits a range of 100 to 1000, but 2500 can fit none, since a range
        // reaching it would end above 1000.
        if (range.kind != Exposure_Range::Kind::Short || range.high > units || value < range.low ||
            value > range.high)
            continue;
        exposure_scale_choice->SetSelection(static_cast<int>(i));
        // The range is set before the value, so that the slider position is taken on the new
        // scale.
        Set_Exposure_Range(item, false);
        exposure_slider->Set_Value64(value);
        // Takes no argument, so the slider must already hold the value.
        Apply_Short_Exposure();
        feature_flags[79] = 1;
        return;
    }
    // Otherwise the controls show the whole milliseconds and the camera gets
    // the stored value, unless the user declined the exposure.
    const int64_t ms = std::min<int64_t>(std::max<int64_t>(value / units, 1), INT32_MAX);
    // With 1000 units, 2500 is entered as 2 ms, and 300, which would give 0, is raised to 1 ms.
    Parse_Typed_Exposure(static_cast<int>(ms));
    // The state shows whether the typed exposure was accepted: for 2500 it must now be 2000.
    // Anything else means that it was not taken, and the stored value is not forced on the camera.
    if (capture_state.exposure.load() != ms * units) return;
    // Has to follow Parse_Typed_Exposure, whose whole-millisecond value it replaces: the camera
    // gets 2500 while the controls show 2 ms.
    capture_state.Post_Exposure_Change(value);
    feature_flags[79] = 1;
}
