// Applying a camera profile: six operations that each read one group of the
// profile's stored values and apply them, value by value, to the camera, the
// main window's controls and the capture state. A value is skipped, with a
// log line, when the camera does not offer the control, an automatic mode
// drives it, or it needs what the camera or the current mode lacks; a value
// the camera or the main window refuses is logged and noted, and the walk
// goes on with the next one.

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/texts.h"
#include "core/yq_widgets.h"
#include "profiles/profile_ctrl.h"

namespace {

// The log label of every control number a profile holds.
const char* Label(int number) {
    // The switch gives every number a non-null string. Callers append the result to a std::string,
    // where a null pointer would be undefined behaviour, so an unlisted number gets an empty
    // label.
    switch (number) {
        case 1: return "USB Bandwidth";
        case 2: return "USB Speed";
        case 3: return "Exposure";
        case 4: return "Gain";
        case 5: return "Gamma";
        case 6: return "Brightness";
        case 7: return "Contrast";
        case 8: return "Sharpness";
        case 9: return "Hue";
        case 10: return "Saturation";
        case 11: return "WB: Red";
        case 12: return "WB: Green";
        case 13: return "WB: Blue";
        case 14: return "WB: General";
        case 15: return "Black Level";
        case 37: return "Greyscale Transform";
        case 40: return "16-bit mapping";
        case 41: return "Flip Position";
        case 45: return "Auto Control (Gain)";
        case 46: return "Auto Control (Exposure)";
        case 47: return "Auto Control (White Balance)";
        case 999000: return "Software Control: Active";
        case 999001: return "Software Control: Save";
        case 999002: return "Software Control: Gain";
        case 999003: return "Software Control: Gamma";
        case 999004: return "Software Control: Brightness";
        case 999005: return "Software Control: Contrast";
        case 999006: return "16-bit Transform";
        case 999007: return "16-bit Brightness";
        case 999008: return "16-bit Coefficient";
        case 999009: return "Debayer Algorithm";
        case 999010: return "Debayer Mode";
        case 999011: return "Debayer Pattern";
        case 999012: return "Preview Performance";
        default: return "";
    }
}

// Positions of the camera controls in the main window's camera lists.
int Camera_Position(int number) {
    // The index in this array is the position in the Sliders and Texts lists, so its order must
    // match the order documented for them. It is not sorted by number: 8 comes before 7, so
    // sharpness is at position 3 and contrast at position 4.
    static const int numbers[] = {4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 12; ++i)
        if (numbers[i] == number) return i;
    // Numbers without a camera slider, such as 3 for the exposure, end here, and the caller drops
    // them.
    return -1;
}

// A stream writes up to six significant digits without trailing zeros, so 1.5 gives "1.5" where
// std::to_string would give "1.500000".
std::string Number_Text(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Bounds-checked access: a position outside the list gives a null pointer instead of undefined
// behaviour. Apply_Slider_Control tests for that null, so a list that is too short costs one log
// line per missing control.
template <class List>
typename List::value_type At(const List& list, int position) {
    return position >= 0 && size_t(position) < list.size() ? list[size_t(position)] : nullptr;
}

// A value field shows the text as a value the program applied.
void Show_Value(wxTextCtrl* text, const std::string& value) {
    if (auto* field = dynamic_cast<yqTextCtrl*>(text))
        field->Set_Committed_Value(value);
    else
        text->SetValue(value);
}

// Visits every complete group of a list (the number at the group's second
// position); a group without a value is logged and skipped.
template <class Visit>
void Walk_Groups(const Profile_Values& values, size_t group_size, Visit&& visit) {
    // The bound is on the whole group, so a cut-off group at the end is never read. With 7 values
    // and groups of 3, the groups at 0 and 3 are visited and the value at 6 is ignored. The group
    // size must be at least 2, since the number is read at the second position.
    for (size_t at = 0; at + group_size <= values.size(); at += group_size) {
        const Profile_Value& number = values[at + 1];
        // Without a number there is nothing to look up or to name in the log, so the group is
        // passed over silently.
        if (!number) continue;
        const int n = static_cast<int>(*number);
        // An empty value is not the same as a stored 0: the 0 is applied, while the empty one
        // leaves the control as it is.
        if (!values[at]) {
            Log_Line(std::string("[PROFILES] Not applying profile control: ") + Label(n) + " (no value stored)", 37);
            continue;
        }
        // The visitor gets plain ints, first the control number, then the value, which is the
        // reverse of their order in the group.
        visit(n, static_cast<int>(*values[at]));
    }
}

// One list operation: its start and end lines, its error line.
template <class Body>
void List_Operation(const char* what, const char* error_line, const std::string& name, Body&& body) {
    // The finish line is written only when the body returns normally. Values that are refused do
    // not end up here, because Apply_Control and Apply_Slider_Control catch their own errors; what
    // arrives is mainly a failure to read the stored values.
    try {
        Log_Line(std::string("[PROFILES] Applying ") + what + " from profile: " + name, 37);
        body();
        Log_Line(std::string("[PROFILES] Finished applying ") + what + " from profile: " + name, 37);
    } catch (const std::exception& e) {
        Log_Line(std::string(error_line) + e.what(), 37);
        // Rethrows the same exception object, so the caller can tell that the whole operation
        // stopped, as opposed to single values being refused.
        throw;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks and mapping

bool profile_ctrl::Is_Auto_Active(int number) const {
    // Maps a control to the mode that drives it: exposure (3) to 46, gain (4) to 45 and the four
    // white balance values (11 to 14) to 47. Other numbers have no automatic mode. The flags are
    // read live, so the answer follows the modes Apply_Auto_Controls has just set, which is why
    // that operation comes first.
    if (capture_state == nullptr) return false;
    if (number == 3) return capture_state->control_46_on.load();
    if (number == 4) return capture_state->control_45_on.load();
    if (number >= 11 && number <= 14) return capture_state->control_47_on.load();
    return false;
}

// Turns a stored value into the index of an entry in the main window's choice. Only the main
// window gets the index; Apply_Control mirrors the unmapped value into the capture state.
int profile_ctrl::Map_Function_Value(int number, int value) {
    switch (number) {
        case 999007: {
            static const int multipliers[] = {2, 4, 6, 8, 12, 16, 24, 32, 64};
            // The entry is one more than the array index, because entry 0 is used for a value that
            // is not in the table. A stored 16 is at index 5 and selects entry 6; a stored 5
            // selects entry 0.
            for (int i = 0; i < 9; ++i)
                if (multipliers[i] == value) return i + 1;
            return 0;
        }
        case 999009:
            // 1024, 1025 and 1026 become entries 0, 1 and 2; anything else selects entry 3.
            return value >= 1024 && value <= 1026 ? value - 1024 : 3;
        case 999010:
            // The order differs between value and entry: 0 selects entry 1, 2 selects entry 0, and
            // 1 or any other value selects entry 2.
            return value == 0 ? 1 : value == 2 ? 0 : 2;
        case 999011:
            // The value is already the entry index here; one outside 0 to 3 falls back to entry 3.
            return value >= 0 && value <= 3 ? value : 3;
        default:
            return value;
    }
}

bool profile_ctrl::Feature(int number) const {
    // The range test comes before the array access. The 999000 numbers fail it and always give
    // false, so their values can only be applied with forced set.
    return feature_flags != nullptr && number >= 0 && number < 90 && feature_flags[number] != 0;
}

// The result is used as a divisor, so it is kept at 1 or more, even without a camera.
int profile_ctrl::Exposure_Units() const {
    const int units = processor != nullptr ? processor->Get_Exposure_Units() : 1;
    return units > 0 ? units : 1;
}

// An automatic mode blocks the value even when forced is set; forced only skips the feature flag
// test. If the profile has just switched 45 on, its stored gain (4) is skipped here.
bool profile_ctrl::May_Apply(int number, const char* label, bool forced) const {
    if (Is_Auto_Active(number)) {
        Log_Line(std::string("[PROFILES] Not applying ") + label + " auto is enabled", 37);
        return false;
    }
    if (!forced && !Feature(number)) {
        Log_Line(std::string("[PROFILES] Not applying profile control: ") + label +
                     " (not supported in configuration)",
                 37);
        return false;
    }
    return true;
}

// Adds to a list that spans all six operations, as nothing here empties it. A refusal does not
// throw, so the walk carries on with the next value.
void profile_ctrl::Refuse(const char* label, const std::string& reason) {
    Log_Line(std::string("[PROFILES] Error setting control ") + label + "\n\n" + reason, 31);
    refused.push_back(std::string(label) + ": " + reason);
}

// ---------------------------------------------------------------------------
// One value

void profile_ctrl::Apply_Control(int number, int value, const char* label, Mirror mirror, bool forced,
                                 Profile_Control_Target& main_window) {
    // Applies one value that has no slider. The main window is called first, and the capture state
    // mirror and the success line follow only if that call neither throws nor puts an automatic
    // mode back. A skipped value is logged but not added to the refused ones.
    if (!May_Apply(number, label, forced)) return;
    const auto not_supported = [&] {
        Log_Line(std::string("[PROFILES] Not applying profile control: ") + label +
                     " (not supported in configuration)",
                 37);
    };
    try {
        switch (number) {
            case 999001:
                // This reads the current state, which 999000 in the same list may have changed
                // just before. The order of the groups therefore matters: a 999001 placed ahead of
                // 999000 is judged by the old state.
                if (!capture_state->software_controls_active.load()) {
                    Log_Line(std::string("[PROFILES] Not applying profile control: ") + label +
                                 " (software controls inactive)",
                             37);
                    return;
                }
                main_window.Apply_Profile_Control(number, value);
                break;
            case 999006:
            case 999007:
                // No camera counts as not being in a 16-bit format. Returning the void call logs
                // the skip and leaves the method at once, so the mirror stays untouched.
                if (processor == nullptr || !processor->Is_16_Bit_Format()) return not_supported();
                main_window.Apply_Profile_Control(number, Map_Function_Value(number, value));
                break;
            case 999009:
            case 999010:
            case 999011:
                // The debayer settings apply only while the raw_bayer flag is set; otherwise the
                // value is skipped and not counted as refused.
                if (!capture_state->raw_bayer.load()) return not_supported();
                main_window.Apply_Profile_Control(number, Map_Function_Value(number, value));
                break;
            case 45:
            case 46:
            case 47:
                main_window.Apply_Profile_Control(number, value);
                // The main window puts the mode back when the camera refuses it.
                if (mirror.flag != nullptr && mirror.flag->load() != (value != 0)) {
                    // The refusal shows only in the flag, since the call above need not throw. If
                    // the profile asks for 1 and the flag is false afterwards, the value is noted
                    // as refused and the mirror below is not written.
                    Refuse(label, "the camera refused the mode");
                    return;
                }
                break;
            default:
                main_window.Apply_Profile_Control(number, value);
        }
    } catch (...) {
        Refuse(label, Current_Exception_Text());
        return;
    }
    // The numeric mirror wins if both are set. What is stored is the profile's own value: for
    // 999007 with 16, the main window selects entry 6 while the capture state receives 16.
    if (mirror.number != nullptr) {
        mirror.number->exchange(value);
    } else if (mirror.flag != nullptr) {
        // Any value other than 0 counts as on, the same test as for the automatic modes above.
        mirror.flag->exchange(value != 0);
    } else {
        return;
    }
    Log_Line_Value(std::string("[PROFILES] Applied profile value ") + label + " = ", value, 37);
}

// Applies one value that has a slider and a text field. The setting is made first and the widgets
// follow, so when the camera call throws, slider and text keep what they showed before. The text
// may be scaled for display, but the slider always takes the raw stored value.
void profile_ctrl::Apply_Slider_Control(int number, int value, wxSlider* slider, wxTextCtrl* text,
                                        const char* label, bool forced, std::atomic<int32_t>* int_mirror) {
    if (slider == nullptr || text == nullptr) {
        Log_Line(std::string("[PROFILES] Internal error setting control ") + label, 31);
        return;
    }
    if (!May_Apply(number, label, forced)) return;
    std::string shown;
    try {
        if (number >= 999002 && number <= 999005) {
            if (!capture_state->software_controls_active.load()) {
                Log_Line(std::string("[PROFILES] Not applying profile control: ") + label +
                             " (software controls inactive)",
                         37);
                return;
            }
            if (number == 999002) {
                // Stored in hundredths: 150 is shown as 1.5 and goes into software_gain as 1.5.
                // The fractional field cannot use the integer mirror, so the field and the log
                // line are handled here.
                shown = Number_Text(value / 100.0);
                capture_state->software_gain.exchange(static_cast<float>(value / 100.0));
                Log_Line(std::string("[PROFILES] Applied profile value ") + label + " = " + shown, 37);
            } else if (number == 999003) {
                // Stored in tenths, so 22 is shown as 2.2. Only the text is scaled; the mirror
                // further down gets 22.
                shown = Number_Text(value / 10.0);
            } else {
                // Brightness and contrast are stored with an offset of 255 so that the slider
                // value need not be negative: 255 is shown as 0, 300 as 45 and 200 as -55.
                shown = std::to_string(value - 255);
            }
        } else if (number == 999008) {
            if (processor == nullptr || !processor->Is_16_Bit_Format()) {
                Log_Line(std::string("[PROFILES] Not applying profile control: ") + label +
                             " (not supported in configuration)",
                         37);
                return;
            }
            // The coefficient is stored in hundredths too: 75 gives the text 0.75 and the field
            // value 0.75.
            shown = Number_Text(value / 100.0);
            capture_state->transform_coefficient.exchange(value / 100.0);
            Log_Line(std::string("[PROFILES] Applied profile value ") + label + " = " + shown, 37);
        } else {
            // USB bandwidth, USB speed and the white balance values are shown as plain numbers
            // even when the percent display is on. The range test that follows keeps the table
            // access within control_ranges.
            const bool native = number == 1 || number == 2 || (number >= 11 && number <= 14);
            if (!native && percent_display && number >= 0 && number < Control_Range_Count) {
                const Control_Range& range = control_ranges[size_t(number)];
                shown = std::to_string(Percent_Of_Range(float(range.minimum), float(range.maximum), float(value))) +
                        " %";
            } else {
                shown = std::to_string(value);
            }
            // This throw is caught a few lines below, so a missing camera is noted as a refused
            // value and does not end the operation.
            if (processor == nullptr) throw std::runtime_error("No camera connected");
            // A change of this control still waiting for the capture thread
            // would put the old value back.
            capture_state->Clear_Pending_Change(number);
            processor->Set_Control(processor->Map_Control_Id(number), value, Control_Name(number));
        }
        Show_Value(text, shown);
        // The slider comes last, after the camera has accepted the value and the text shows it.
        slider->SetValue(value);
    } catch (...) {
        Refuse(label, Current_Exception_Text());
        return;
    }
    // 999002 and 999008 are passed without an integer mirror; they have already written their own
    // field and log line above.
    if (int_mirror == nullptr) return;
    int_mirror->exchange(value);
    Log_Line_Value(std::string("[PROFILES] Applied profile value ") + label + " = ", value, 37);
}

// ---------------------------------------------------------------------------
// The six operations

void profile_ctrl::Apply_Auto_Controls(Profile_Control_Target& main_window, const std::string& name) {
    // Groups hold three values here. This runs before the camera values and the exposure, because
    // May_Apply and Apply_Exposure look at the flags it sets.
    List_Operation("auto values", "[PROFILES] Error applying automatic controls: ", name, [&] {
        Profile_Values values;
        database->Get_Auto_Values(values, name);
        Walk_Groups(values, 3, [&](int number, int value) {
            Mirror mirror;
            if (number == 45) mirror.flag = &capture_state->control_45_on;
            else if (number == 46) mirror.flag = &capture_state->control_46_on;
            else if (number == 47) mirror.flag = &capture_state->control_47_on;
            else return;
            // Not forced, so a mode the camera has no feature flag for is skipped and its flag
            // stays as it was.
            Apply_Control(number, value, Label(number), mirror, false, main_window);
        });
    });
}

void profile_ctrl::Apply_Camera_Controls(const Sliders& sliders, const Texts& texts, const std::string& name) {
    List_Operation("camera values", "[PROFILES] Error applying camera controls: ", name, [&] {
        Profile_Values values;
        database->Get_Camera_Values(values, name);
        // Groups hold five values here, but only the first two, the value and the number, are
        // used.
        Walk_Groups(values, 5, [&](int number, int value) {
            // One position addresses both lists, so sliders and texts must be in the same order.
            // Number 8, for example, takes the fourth slider and the fourth text.
            const int position = Camera_Position(number);
            if (position < 0) return;
            Apply_Slider_Control(number, value, At(sliders, position), At(texts, position), Label(number), false,
                                 capture_state->Control_Field(number));
        });
    });
}

void profile_ctrl::Apply_Functions(Profile_Control_Target& main_window, const Sliders& sliders,
                                   const Texts& texts, const std::string& name) {
    List_Operation("function values", "[PROFILES] Error applying function controls: ", name, [&] {
        Profile_Values values;
        database->Get_Function_Values(values, name);
        // The capture state is dereferenced without a test, so Set_Context must have supplied it
        // before any of the apply operations runs.
        Capture_State& s = *capture_state;
        Walk_Groups(values, 3, [&](int number, int value) {
            const char* label = Label(number);
            switch (number) {
                case 1:
                case 2: {
                    // Number and position run in opposite order: USB speed (2) is first in the
                    // lists and USB bandwidth (1) second.
                    const int position = number == 2 ? 0 : 1;
                    Apply_Slider_Control(number, value, At(sliders, position), At(texts, position), label, false,
                                         s.Control_Field(number));
                    return;
                }
                case 999008:
                    Apply_Slider_Control(number, value, At(sliders, 2), At(texts, 2), label, true, nullptr);
                    return;
                // The braces fill Mirror in field order, so a leading nullptr selects the flag,
                // and a single pointer, as in the cases below, selects the number.
                case 37: return Apply_Control(number, value, label, {nullptr, &s.greyscale}, false, main_window);
                case 40: return Apply_Control(number, value, label, {&s.adc_mapping}, false, main_window);
                case 41: return Apply_Control(number, value, label, {&s.flip_mode}, true, main_window);
                case 999006:
                    return Apply_Control(number, value, label, {&s.display_transform}, true, main_window);
                case 999007: return Apply_Control(number, value, label, {&s.brightness_16}, true, main_window);
                case 999009:
                    return Apply_Control(number, value, label, {&s.debayer_algorithm}, true, main_window);
                case 999010: return Apply_Control(number, value, label, {&s.debayer_mode}, true, main_window);
                case 999011: return Apply_Control(number, value, label, {&s.bayer_pattern}, true, main_window);
                default: return;
            }
        });
    });
}

void profile_ctrl::Apply_Software_Controls(Profile_Control_Target& main_window, const Sliders& sliders,
                                           const Texts& texts, const std::string& name) {
    List_Operation("software control values", "[PROFILES] Error applying software control values: ", name, [&] {
        Profile_Values values;
        database->Get_Software_Values(values, name);
        Capture_State& s = *capture_state;
        Walk_Groups(values, 2, [&](int number, int value) {
            const char* label = Label(number);
            switch (number) {
                case 999000:
                    // Switching the software controls on or off takes effect at once for the
                    // groups that follow, since 999001 to 999005 are skipped while the flag is
                    // false.
                    return Apply_Control(number, value, label, {nullptr, &s.software_controls_active}, true,
                                         main_window);
                case 999001:
                    return Apply_Control(number, value, label, {nullptr, &s.software_controls_saved}, true,
                                         main_window);
                case 999002: return Apply_Slider_Control(number, value, At(sliders, 0), At(texts, 0), label, true, nullptr);
                case 999003:
                    return Apply_Slider_Control(number, value, At(sliders, 1), At(texts, 1), label, true,
                                                &s.software_gamma);
                case 999004:
                    return Apply_Slider_Control(number, value, At(sliders, 2), At(texts, 2), label, true,
                                                &s.software_brightness);
                case 999005:
                    return Apply_Slider_Control(number, value, At(sliders, 3), At(texts, 3), label, true,
                                                &s.software_contrast);
                default: return;
            }
        });
    });
}

void profile_ctrl::Apply_Preview_Performance(Profile_Control_Target& main_window, const std::string& name) {
    List_Operation("preview controls values", "[PROFILES] Error applying software control values: ", name, [&] {
        Profile_Values values;
        database->Get_Preview_Values(values, name);
        Walk_Groups(values, 2, [&](int number, int value) {
            // A list with other numbers is harmless: they are dropped without a log line.
            if (number != 999012) return;
            Mirror mirror{&capture_state->display_quality};
            Apply_Control(number, value, Label(number), mirror, true, main_window);
        });
    });
}

void profile_ctrl::Apply_Exposure(Profile_Control_Target& main_window, const std::string& name) {
    try {
        Log_Line("[PROFILES] Applying exposure values from profile: " + name, 37);
        Profile_Values values;
        database->Get_Exposure_Values(values, name);
        // Three values are expected: the exposure in camera units, its control number and whether
        // the exposure is supported. The size is tested first, so an empty list is never indexed.
        if (values.size() < 3 || !values[0] || !values[1] || !values[2]) {
            // A profile added but never written, or written by a version without these columns.
            Log_Line("[PROFILES] Not applying profile control: Exposure (no value stored)", 37);
            return;
        }
        if (*values[2] == 0) {
            Log_Line("[PROFILES] Not applying profile control: Exposure (not supported in configuration)", 37);
            return;
        }
        // Uses the stored number, so a 3 is checked against the automatic exposure mode. This
        // return and the two above leave before the finish line, which List_Operation would write
        // after any normal return of its body.
        if (Is_Auto_Active(static_cast<int>(*values[1]))) {
            Log_Line("[PROFILES] Not applying Exposure (auto is enabled)", 37);
            return;
        }
        // The exposure stays 64 bits wide on its way to the capture state and the main window,
        // unlike the values Walk_Groups narrows to int.
        const int64_t exposure = *values[0];
        capture_state->exposure.exchange(exposure);
        try {
            main_window.Apply_Profile_Control(static_cast<int>(*values[1]), exposure);
        } catch (...) {
            Refuse(Label(3), Current_Exception_Text());
            return;
        }
        // The integer division drops fractions of a millisecond from the log only: with 1000 units
        // per millisecond, 12500 is logged as 12 ms. Exposure_Units never returns 0, so the
        // division is defined.
        Log_Line("[PROFILES] Applied profile value: Exposure = " + std::to_string(exposure / Exposure_Units()) +
                     " ms",
                 37);
        Log_Line("[PROFILES] Finished applying exposure values from profile: " + name, 37);
    } catch (const std::exception& e) {
        Log_Line(std::string("[PROFILES] Error applying exposure control: ") + e.what(), 37);
        throw;
    }
}
