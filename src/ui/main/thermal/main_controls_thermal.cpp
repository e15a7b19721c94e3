// The Thermal section of a cooled camera: which thermal controls exist, the
// entries of their choices, and the poll that reads their values at the
// interval of the "Cooler Update:" choice.

#include <cmath>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/controls/control_population.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

using Korvinex::Control_Not_Available;
namespace CP = Control_Population;

namespace {

// Replaces the entries, so a repeated discovery does not pile up duplicates. Clearing also drops
// the selection, so a later step has to select an entry again. A choice that was not built is
// skipped.
void Fill_Choice(wxChoice* choice, const std::vector<std::string>& entries) {
    if (choice == nullptr) return;
    choice->Clear();
    for (const std::string& entry : entries) choice->Append(entry);
}

// ChangeValue, unlike SetValue, raises no text event, so a value written by the poll is not
// mistaken for input by the user.
void Show_Text(wxTextCtrl* field, const wxString& text) {
    if (field != nullptr) field->ChangeValue(text);
}

}  // namespace

// Needs a valid Camera_Processor. For each thermal control it records in feature_flags whether the
// camera has it, and prepares the matching choice or slider. Flag 31 is set as soon as one of them
// is available, and it decides at the end whether the poll is started.
void UI__Korvinex_Capture::Discover_Thermal() {
    Korvinex::Cam_Processor* camera = Camera_Processor;
    // Writes the mapped id through its second parameter. A control without a mapping leaves its
    // flag untouched, whereas one that is mapped but unavailable has its flag set to 0.
    const auto offered = [camera](int control, int& id) {
        id = camera->Map_Control_Id(control);
        return id != Control_Not_Available;
    };
    int id = 0;

    if (offered(24, id)) {
        if (camera->Is_Control_Available(id)) {
            feature_flags[24] = 1;
            feature_flags[31] = 1;
            // The order matters: the poll selects entry 0 for off or warming and entry 1 for on or
            // cooling.
            Fill_Choice(cooler_state_choice, {"Off", "Active"});
        } else {
            feature_flags[24] = 0;
        }
    }

    if (offered(25, id)) {
        // The target the user set survives a restart: it goes back to the
        // camera with the next defaults (restore_thermal).
        if (feature_flags[81] != 0 && feature_flags[25] != 0 && cooler_target_slider != nullptr)
            remembered_cooler_target = cooler_target_slider->GetValue();
        // From here on the flag and the slider are overwritten, so the user's target has to be
        // remembered before this point, while both still hold the previous state.
        const bool available = camera->Is_Control_Available(id);
        feature_flags[25] = available ? 1 : 0;
        if (available) feature_flags[31] = 1;
        int default_value = 0;
        int minimum = 0;
        int maximum = 0;
        int extra = 0;
        if (camera->Get_Control_Range(id, default_value, minimum, maximum, extra) &&
            cooler_target_slider != nullptr) {
            // The range goes first so that the default is applied against the camera's limits and
            // not the old ones.
            cooler_target_slider->SetRange(minimum, maximum);
            cooler_target_slider->SetValue(default_value);
        }
    }

    if (offered(26, id)) {
        const bool available = camera->Is_Control_Available(id);
        feature_flags[26] = available ? 1 : 0;
        if (available) feature_flags[31] = 1;
    }

    // The control number doubles as the index into feature_flags, so fan and heater can share one
    // loop.
    const struct {
        int control;
        wxChoice* choice;
    } levels[] = {{32, cooling_fan_choice}, {33, dew_heater_choice}};
    for (const auto& row : levels) {
        if (!offered(row.control, id)) continue;
        if (!camera->Is_Control_Available(id)) {
            feature_flags[size_t(row.control)] = 0;
            continue;
        }
        feature_flags[31] = 1;
        feature_flags[size_t(row.control)] = 1;
        int default_value = 0;
        int minimum = 0;
        int maximum = -1;
        int extra = 0;
        // A failed call may have altered the output values, so the maximum is put back to -1
        // before Level_Entries sees it.
        if (!camera->Get_Control_Range(id, default_value, minimum, maximum, extra)) maximum = -1;
        Fill_Choice(row.choice, CP::Level_Entries(maximum));
    }

    if (offered(29, id)) {
        if (camera->Is_Control_Available(id)) {
            feature_flags[29] = 1;
            feature_flags[31] = 1;
            // Control 28 supplies the number that Sensor_Entries turns into entries; without a
            // mapping, -9999 is passed on as the "no value" marker.
            const int sensors_id = camera->Map_Control_Id(28);
            const int sensors =
                sensors_id == Control_Not_Available ? -9999 : camera->Read_Control(sensors_id);
            Fill_Choice(temperature_sensor_choice, CP::Sensor_Entries(sensors));
            if (temperature_sensor_choice != nullptr) temperature_sensor_choice->SetSelection(0);
        } else {
            feature_flags[29] = 0;
        }
    }

    if (feature_flags[31] == 0) return;
    // Created once and reused when discovery runs again; Start then applies the interval now
    // selected.
    if (cooler_timer == nullptr) cooler_timer = new KvxTimer(this, Main_Id::Timer_Cooler);
    // -1 stands for a missing choice and is also what GetSelection returns when nothing is
    // selected, so Cooler_Interval_Ms has to accept it.
    const int selection = cooler_update_choice != nullptr ? cooler_update_choice->GetSelection() : -1;
    cooler_timer->Start(CP::Cooler_Interval_Ms(selection));
    // Fills the fields at once instead of leaving them empty until the first tick.
    Poll_Cooler_Status();
}

// The poll of the thermal values. Each value is read on its own, so that a
// failing read shows "< ERROR >" in its own field and the others still
// arrive.
void UI__Korvinex_Capture::Poll_Cooler_Status() {
    // A timer tick can still arrive while the window is closing or when no camera is present.
    if (closing.load() || Camera_Processor == nullptr) return;
    Korvinex::Cam_Processor* camera = Camera_Processor;
    // Gives -9999 when the control has no mapping. A failure inside Read_Control may instead come
    // as an exception, which the callers catch.
    const auto read = [camera](int control) {
        const int id = camera->Map_Control_Id(control);
        return id == Control_Not_Available ? -9999 : camera->Read_Control(id);
    };
    // Runs one reading and keeps its exception from reaching the readings after it: the error is
    // logged with the prefix and shown in the field.
    const auto guarded = [](const std::string& prefix, wxTextCtrl* field, const auto& step) {
        try {
            step();
        } catch (const std::exception& e) {
            Log_Line(prefix + e.what(), 31);
            Show_Text(field, "< ERROR >");
        } catch (...) {
            Log_Line(prefix + "unknown error", 31);
            Show_Text(field, "< ERROR >");
        }
    };

    if (feature_flags[24] != 0)
        guarded("[EVENTS] Get cooler status error: ", cooler_state_field, [&] {
            const int status = read(27);
            const char* text = "< ERROR >";
            int entry = -1;
            // Maps the status to a text and a choice entry. Status 3, for example, shows "WARMING"
            // and selects Off, since the cooler is on its way down. An unknown status keeps entry
            // at -1, which leaves the choice as it is.
            switch (status) {
                case 0: text = "Cooler: OFF"; entry = 0; break;
                case 1: text = "Cooler: ON"; entry = 1; break;
                case 2: text = "COOLING"; entry = 1; break;
                case 3: text = "WARMING"; entry = 0; break;
                case 4: text = "Cooler: ON"; entry = 1; break;
                default: break;
            }
            Show_Text(cooler_state_field, text);
            if (cooler_state_choice != nullptr && entry >= 0 &&
                entry < static_cast<int>(cooler_state_choice->GetCount()))
                cooler_state_choice->SetSelection(entry);
            // Status 4 shows the same text as status 1 but also locks the choice.
            if (status == 4 && cooler_state_choice != nullptr) cooler_state_choice->Enable(false);
        });

    if (feature_flags[29] != 0)
        guarded("[EVENTS] Get temperature error", temperature_field, [&] {
            const double t = camera->Get_Sensor_Temperature();
            // -9999 means that no temperature has arrived yet; being a double, it is compared with
            // a tolerance. The return leaves only this lambda, so the other values are still read,
            // and the stored sensor temperature keeps its last value.
            if (std::fabs(t + 9999.0) < 1e-9) {
                Show_Text(temperature_field, "< Waiting >");
                return;
            }
            Show_Text(temperature_field, wxString::Format("%g", t));
            capture_state.sensor_temperature.exchange(t);
        });

    if (feature_flags[26] != 0)
        guarded("[EVENTS] Get Cooler power value error: ", cooler_power_field, [&] {
            const int power = read(26);
            Show_Text(cooler_power_field,
                 power == -9999 ? wxString("< ERROR >") : wxString::Format("%d %%", power));
        });

    if (feature_flags[25] != 0)
        guarded("[EVENTS] Get setpoint value error: ", cooler_target_field, [&] {
            const int target = read(25);
            if (target == -9999) {
                Show_Text(cooler_target_field, "< ERROR >");
                return;
            }
            Show_Text(cooler_target_field, wxString::Format("%d", target));
            // The slider follows the target reported by the camera on every poll; a failed reading
            // returns earlier and leaves it alone.
            if (cooler_target_slider != nullptr) cooler_target_slider->SetValue(target);
        });

    const struct {
        int control;
        wxTextCtrl* field;
        wxChoice* choice;
        const char* prefix;
    } levels[] = {{32, cooling_fan_field, cooling_fan_choice, "[EVENTS] Set fan failed: "},
                  {33, dew_heater_field, dew_heater_choice, "[EVENTS] Set heater failed: "}};
    // Does not use guarded, because a failure here must also set the choice back to entry 0.
    for (const auto& row : levels) {
        if (feature_flags[size_t(row.control)] == 0) continue;
        // Ignores a level beyond the list: with three entries, level 3 fails the test 3 < 3 and
        // the selection stays. Negative values are not checked, so callers pass 0 or a positive
        // level.
        const auto select = [&row](int entry) {
            if (row.choice != nullptr && entry < static_cast<int>(row.choice->GetCount()))
                row.choice->SetSelection(entry);
        };
        try {
            // The level is also the entry index: level 2 shows "Active" and selects entry 2. Zero,
            // and negative values other than -9999, count as inactive.
            const int level = read(row.control);
            if (level == -9999) {
                Show_Text(row.field, "< ERROR >");
            } else if (level > 0) {
                Show_Text(row.field, "Active");
                select(level);
            } else {
                Show_Text(row.field, "Inactive");
                select(0);
            }
            // Reached whenever the read did not throw, even if it returned -9999. After an
            // exception the enabled state stays as it was.
            if (row.choice != nullptr) row.choice->Enable(true);
        } catch (const std::exception& e) {
            Log_Line(std::string(row.prefix) + e.what(), 31);
            Show_Text(row.field, "< ERROR >");
            select(0);
        } catch (...) {
            Log_Line(std::string(row.prefix) + "unknown error", 31);
            Show_Text(row.field, "< ERROR >");
            select(0);
        }
    }
}

void UI__Korvinex_Capture::On_Cooler_Timer(Kvx_TimerEvent&) { Poll_Cooler_Status(); }
