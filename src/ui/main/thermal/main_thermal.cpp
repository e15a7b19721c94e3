// The user's side of the Thermal section: the poll interval, the cooler, fan
// and dew heater switches, the temperature sensor and the cooler power. The
// values read back arrive with the cooler poll (main_controls_thermal.cpp);
// the target temperature slider goes to the camera as it is released
// (ui/main/controls/main_values.cpp).

#include <string>
#include <wx/msgdlg.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "ui/main/controls/control_population.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_helpers.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/thermal/thermal_values.h"

namespace {

void Show_Text(wxTextCtrl* field, const wxString& text) {
    if (field != nullptr) field->ChangeValue(text);
}

}  // namespace

void UI__Korvinex_Capture::On_Cooler_Update_Interval(wxCommandEvent&) {
    // The window is going: its timers are shut down for good.
    if (closing.load()) return;
    if (cooler_timer == nullptr) cooler_timer = new KvxTimer(this, Main_Id::Timer_Cooler);
    const int selection =
        cooler_update_choice != nullptr ? cooler_update_choice->GetSelection() : wxNOT_FOUND;
    const int period_ms = Control_Population::Cooler_Interval_Ms(selection);
    cooler_timer->Start(period_ms);
    Log_Line("[EVENTS] Cooler / Temperature update set at " + std::to_string(period_ms / 1000) +
                 " seconds",
             37);
}

void UI__Korvinex_Capture::On_Thermal_Choice(wxCommandEvent& event) {
    struct Row {
        int control;
        wxChoice* choice;
        wxTextCtrl* field;
        int32_t* remembered;
        const char* warning;
    };
    Row row{};
    switch (event.GetId()) {
        case Main_Id::Choice_Dew_Heater:
            row = {33, dew_heater_choice, dew_heater_field, &dew_heater_selection,
                   "Unable to change the status of the dew heater\n\n"};
            break;
        case Main_Id::Choice_Cooler_State:
            row = {24, cooler_state_choice, cooler_state_field, &cooler_state_selection,
                   "Unable to change the status of the cooler\n\n"};
            break;
        case Main_Id::Choice_Cooling_Fan:
            row = {32, cooling_fan_choice, cooling_fan_field, &cooling_fan_selection,
                   "Unable to change the status of the cooler fan\n\n"};
            break;
        default: return;
    }
    if (Camera_Processor == nullptr || row.choice == nullptr) return;
    const int selection = row.choice->GetSelection();
    if (selection == wxNOT_FOUND) return;
    try {
        const int id = Camera_Processor->Map_Control_Id(row.control);
        // A switch the camera lacks is never sent.
        if (id == Korvinex::Control_Not_Available) return;
        Camera_Processor->Set_Control(id, selection, "");
        // The next poll shows what the camera made of it.
        Show_Text(row.field, "Wait...");
        *row.remembered = selection;
    } catch (...) {
        wxMessageBox(row.warning + wxString::FromUTF8(Current_Exception_Text()), "Warning",
                     wxOK | wxICON_WARNING, this);
    }
}

void UI__Korvinex_Capture::On_Temperature_Sensor(wxCommandEvent&) {
    if (Camera_Processor == nullptr || temperature_sensor_choice == nullptr) return;
    const int selection = temperature_sensor_choice->GetSelection();
    if (selection == wxNOT_FOUND) return;
    try {
        const int id = Camera_Processor->Map_Control_Id(30);
        // A camera with one sensor has no choice to make.
        if (id == Korvinex::Control_Not_Available) return;
        Camera_Processor->Set_Control(id, selection, "");
        Show_Text(temperature_field, "Wait...");
    } catch (...) {
        wxMessageBox("Unable to change the temperature sensor:\n\n" +
                         wxString::FromUTF8(Current_Exception_Text()),
                     "Warning", wxOK | wxICON_WARNING, this);
    }
}

void UI__Korvinex_Capture::On_Cooler_Power(wxCommandEvent&) {
    if (cooler_power_field == nullptr) return;
    const int power =
        Thermal_Values::Typed_Cooler_Power(cooler_power_field->GetValue().ToStdString());
    if (power < 0) {
        wxMessageBox("Invalid value.\n\n Please enter a value between 0 and 100", "Warning",
                     wxOK | wxICON_WARNING, this);
        return;
    }
    if (Camera_Processor == nullptr) return;
    try {
        const int id = Camera_Processor->Map_Control_Id(26);
        if (id == Korvinex::Control_Not_Available) return;
        Camera_Processor->Set_Control(id, power, "");
        Show_Text(cooler_power_field, wxString::Format("%d %%", power));
    } catch (...) {
        wxMessageBox("Unable to set the cooler power, the exact error is detailed below:\n\n." +
                         wxString::FromUTF8(Current_Exception_Text()),
                     "Error", wxOK | wxICON_ERROR, this);
    }
}
