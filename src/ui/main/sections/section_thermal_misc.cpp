// The Vuvadur Profiles section at the top of the control column, the Thermal
// section (cooler, fan, dew heater, target temperature, cooler power and
// temperature sensor) and the MISC section at the bottom.

#include <wx/statline.h>

#include "app/system_info.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"
#include "ui/main/sections/section_rows.h"

using namespace kvx_sections;

namespace {

// The control clones the validator it is given, so one validator object can serve several fields
// and need not outlive the call. An editable value of false only stops the user from typing; the
// program can still write to the field.
wxTextCtrl* Thermal_Field(wxWindow* parent, int id, const wxValidator& validator, long style,
                          bool editable, const wxFont& font) {
    auto* field = new wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize,
                                 Kvx_Text_Border | style, validator);
    field->SetFont(font);
    field->SetEditable(editable);
    return Standard(field);
}

}  // namespace

// Puts the placeholder and the profile rows into the same content sizer, with the placeholder on
// top. Both are present when the method returns, and profile_rows and section_placeholder are the
// handles for showing one or the other.
void Korvinex_Primary_UI::Build_Profiles_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* section = new wxPanel_Controls(parent, section_sizer, Main_Id::Section_Profiles,
                                         "Controls: Vuvadur Profiles", &minimise_buttons[8],
                                         false);
    section->SetSizer(section_sizer);
    const int index = Section_Index_Profiles;
    section_panel[index] = section;
    section_placeholder[index] = Placeholder(section, placeholder_font);
    section_end[index] = new wxBoxSizer(wxVERTICAL);

    yqStaticText* label = Make_Static_Text(section, "Profile:", controls_font);
    profile_choice = Make_Choice(section, Main_Id::Choice_Profile, controls_font);
    profile_choice->SetToolTip(
        "Select a profile to automatically configure Korvinex Vuvadur with pre-defined values");
    // Scrolling over the choice must not switch the profile by accident, so the wheel event goes
    // to Ignore_Mouse_Wheel.
    profile_choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);
    auto* choice_row = Row_With_Label(label);
    choice_row->Add(profile_choice, 1, wxEXPAND, 0);

    struct Profile_Button {
        int id;
        const char* label;
        const char* tip;
    };
    // The order here fixes both the position on screen and the slot in profile_buttons: 0 is New,
    // 1 Load, 2 Save, 3 Manage. The loop below uses a literal 4, so a further entry also needs a
    // new bound and room in the member array.
    const Profile_Button buttons[] = {
        {Main_Id::Button_Profile_New, "New", "Click to add a configuration profile"},
        {Main_Id::Button_Profile_Load, "Load", "Click to load profile settings"},
        {Main_Id::Button_Profile_Save, "Save",
         "Click to save current configuration to active profile"},
        {Main_Id::Button_Profile_Manage, "Manage", "Click to manage configuration profiles"},
    };
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 4; ++i) {
        profile_buttons[i] =
            Standard(Make_Button(section, buttons[i].id, buttons[i].label, controls_font, 0));
        profile_buttons[i]->SetToolTip(buttons[i].tip);
        // The first three buttons carry a gap of 5 pixels on their right. The last has none, so
        // the row ends flush with the profile choice above it.
        button_row->Add(profile_buttons[i], 1, i < 3 ? wxRIGHT : 0, i < 3 ? 5 : 0);
    }
    profile_rows = new wxBoxSizer(wxVERTICAL);
    profile_rows->Add(choice_row, 0, wxEXPAND | wxBOTTOM, 3);
    profile_rows->Add(button_row, 0, wxEXPAND, 0);

    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    content->Add(section_placeholder[index], 0, wxALIGN_CENTER_HORIZONTAL, 0);
    content->Add(profile_rows, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    section_sizer->Add(section_end[index], 0, wxEXPAND, 0);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

// The rows and the placeholder share the content sizer, rows first. Every control in the rows is a
// direct child of the section, with no group panel in between.
void Korvinex_Primary_UI::Build_Thermal_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* section = new wxPanel_Controls(parent, section_sizer, Main_Id::Section_Thermal,
                                         "Controls: Thermal", &minimise_buttons[4], false);
    section->SetSizer(section_sizer);
    const int index = Section_Index_Thermal;
    section_panel[index] = section;
    section_placeholder[index] = Placeholder(section, placeholder_font);
    section_end[index] = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    content->Add(Build_Thermal_Rows(section), 0, wxEXPAND | wxALL, 5);
    // This border of 10 comes on top of the one inside Placeholder, so the text stands 20 pixels
    // clear above and below. In the Profiles section the outer border is 0 and the clearance stays
    // at 10.
    content->Add(section_placeholder[index], 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    section_sizer->Add(section_end[index], 0, wxEXPAND, 0);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

// Creates the seven labelled rows first, then the controls, and finally adds the controls to their
// rows by number. The cooler state, fan, heater and sensor choices receive their entries later in
// Discover_Thermal, and the fields are written by Poll_Cooler_Status.
wxBoxSizer* Korvinex_Primary_UI::Build_Thermal_Rows(wxPanel_Controls* section) {
    // The position of a text is its slot in thermal_rows: 0 is the update interval, 3 the target
    // temperature, 6 the dew heater. The Add calls below use these numbers directly, so a change
    // of order here has to be repeated there.
    const char* label_texts[] = {"Cooler Update:", "Cooler State:", "Cooling Fan:", "Target Temp:",
                                 "Cooler Power:",  "Temperature:",  "Dew Heater:"};
    std::vector<yqStaticText*> labels;
    for (const char* text : label_texts) {
        labels.push_back(Make_Static_Text(section, text, controls_font));
        // The label has already been pushed, so size minus one is its own index: the first label
        // gives slot 0, the seventh slot 6.
        thermal_rows[labels.size() - 1] = Row_With_Label(labels.back());
    }
    Equalise_Label_Sizes(labels);

    cooler_update_choice = Make_Choice(section, Main_Id::Choice_Cooler_Update, controls_font);
    cooler_update_choice->SetToolTip(
        "Specifies the time duration between temperature and cooler updates.\n\nDepending upon "
        "your computer, Faster updates could compromise frame rates.");
    cooler_state_choice = Make_Choice(section, Main_Id::Choice_Cooler_State, controls_font);
    cooling_fan_choice = Make_Choice(section, Main_Id::Choice_Cooling_Fan, controls_font);
    dew_heater_choice = Make_Choice(section, Main_Id::Choice_Dew_Heater, controls_font);
    temperature_sensor_choice =
        Make_Choice(section, Main_Id::Choice_Temperature_Sensor, controls_font);
    for (wxChoice* choice : {cooler_update_choice, cooler_state_choice, cooling_fan_choice,
                             dew_heater_choice, temperature_sensor_choice})
        choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);

    // The range of -100 to 100 is provisional; Discover_Thermal replaces it with the camera's own
    // limits when it can read them.
    cooler_target_slider = new yqSlider(section, Main_Id::Slider_Cooler_Target, 0, -100, 100, true);
    cooler_target_slider->SetToolTip("Right click to reset to default");
    Standard(cooler_target_slider);
    const wxTextValidator digits = Numeric_Entry_Validator(false);
    const wxTextValidator decimals = Numeric_Entry_Validator(true);
    // The poll writes words such as "COOLING" here. That works in spite of the digits validator,
    // which filters what is typed and not text set by the program.
    cooler_state_field = Thermal_Field(section, wxID_ANY, digits, 0, false, controls_font);
    cooling_fan_field =
        Thermal_Field(section, wxID_ANY, wxDefaultValidator, 0, false, controls_font);
    cooler_target_field =
        Thermal_Field(section, wxID_ANY, decimals, wxTE_PROCESS_ENTER, false, controls_font);
    cooler_target_field->SetToolTip("Shows the target temperature is Celsius.");
    // The only one of the six thermal fields that accepts typing. Pressing Enter raises the event
    // under Field_Cooler_Power.
    cooler_power_field = Thermal_Field(section, Main_Id::Field_Cooler_Power, decimals,
                                       wxTE_PROCESS_ENTER, true, controls_font);
    cooler_power_field->SetToolTip(
        "Enter the power for the cooler as a percentage and then press enter.");
    temperature_field = Thermal_Field(section, wxID_ANY, digits, 0, false, controls_font);
    dew_heater_field =
        Thermal_Field(section, wxID_ANY, wxDefaultValidator, 0, false, controls_font);

    thermal_rows[0]->Add(cooler_update_choice, 1, 0, 0);
    thermal_rows[1]->Add(cooler_state_choice, 1, 0, 0);
    thermal_rows[1]->Add(cooler_state_field, 1, wxLEFT, 3);
    thermal_rows[2]->Add(cooling_fan_choice, 3, 0, 0);
    thermal_rows[2]->Add(cooling_fan_field, 1, wxLEFT, 3);
    thermal_rows[3]->Add(cooler_target_slider, 3, wxRIGHT, 3);
    thermal_rows[3]->Add(cooler_target_field, 1, wxLEFT, 3);
    thermal_rows[4]->Add(cooler_power_field, 1, 0, 0);
    thermal_rows[5]->Add(temperature_field, 3, 0, 0);
    // Without a proportion the sensor choice keeps its natural width, and the temperature field
    // takes the rest of the row.
    thermal_rows[5]->Add(temperature_sensor_choice, 0, wxLEFT, 3);
    thermal_rows[6]->Add(dew_heater_choice, 3, 0, 0);
    thermal_rows[6]->Add(dew_heater_field, 1, wxLEFT, 3);

    auto* block = new wxBoxSizer(wxVERTICAL);
    // A gap of 5 pixels follows each row but the last. For that one no border side is set, so the
    // 5 has no effect.
    for (int i = 0; i < 7; ++i) block->Add(thermal_rows[i], 0, wxEXPAND | (i < 6 ? wxBOTTOM : 0), 5);
    return block;
}

// Has no placeholder, and its end sizer is not added to section_sizer as in the other sections:
// Build_Misc_Rows puts it at the bottom of misc_rows.
void Korvinex_Primary_UI::Build_Misc_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* section = new wxPanel_Controls(parent, section_sizer, Main_Id::Section_Misc,
                                         "Controls: MISC", &minimise_buttons[7], false);
    section->SetSizer(section_sizer);
    const int index = Section_Index_Misc;
    section_panel[index] = section;
    // Must be assigned before Build_Misc_Rows is called, because that method reads it from the
    // array and adds it to its own sizer.
    section_end[index] = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    content->Add(Build_Misc_Rows(section), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    // Layout and Fit run once all rows are in, so the panel takes the minimum size of its complete
    // content.
    section->Layout();
    section_sizer->Fit(section);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

wxBoxSizer* Korvinex_Primary_UI::Build_Misc_Rows(wxPanel_Controls* section) {
    auto* top_line = new wxStaticLine(section, wxID_ANY);
    auto* bottom_line = new wxStaticLine(section, wxID_ANY);
    // The sentence is split over two static texts so that each line is centred on its own.
    yqStaticText* note_1 =
        Make_Static_Text(section, "Please consider donating to the", placeholder_font);
    yqStaticText* note_2 = Make_Static_Text(
        section, wxString::FromUTF8(Product_Title) + " project.", placeholder_font);
    // Limits only the height; the minimum size stays the button's own, unlike with Standard. The
    // lambda captures this for controls_font and is not used beyond this method.
    const auto misc_button = [this, section](int id, const char* label) {
        wxButton* button = Make_Button(section, id, label, controls_font, 0);
        button->SetMaxSize(wxSize(-1, Standard_Row_Height()));
        return button;
    };
    donate_button = misc_button(Main_Id::Button_Misc_Donate, "Donate Information");
    version_button = misc_button(Main_Id::Button_Misc_Version, "Check for New Version");
    contact_button = misc_button(Main_Id::Button_Misc_Contact, "Contact Developer");

    misc_rows = new wxBoxSizer(wxVERTICAL);
    misc_rows->Add(top_line, 0, wxEXPAND | wxTOP, 8);
    misc_rows->Add(note_1, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 5);
    misc_rows->Add(note_2, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 5);
    misc_rows->Add(bottom_line, 0, wxEXPAND | wxBOTTOM, 8);
    misc_rows->Add(donate_button, 0, wxEXPAND | wxBOTTOM, 3);
    misc_rows->Add(version_button, 0, wxEXPAND | wxBOTTOM, 3);
    misc_rows->Add(contact_button, 0, wxEXPAND, 0);
    // Being part of misc_rows, the end sizer shares its side margins, and hiding misc_rows would
    // hide whatever the end sizer holds as well.
    misc_rows->Add(section_end[Section_Index_Misc], 0, wxEXPAND, 0);
    return misc_rows;
}
