// The Exposure section of the control column: exposure, gain and black level
// with their value fields, exposure scale and mode, the digital still camera
// controls, the automatic and one-touch buttons, binning, 16-bit mapping and
// frame integration.

#include <wx/gauge.h>

#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"
#include "ui/main/sections/section_rows.h"

using namespace kvx_sections;

namespace {

// Builds the Exposure section of the control column: value sliders with entry fields, still camera
// controls, automatic and one-touch buttons, and a few choices. Build_Exposure_Section creates the
// panel, fills the per-section arrays and stacks the blocks returned by three row builders. Those
// builders store controls and row sizers in members, so that later code can fill, enable, show or
// hide them one by one. Repeated rows come from local tables whose entries hold the addresses of
// the members to set, which means that the table loop must run before such a member is read.
// control_sizer and the fonts must be ready beforehand.
yqTextCtrl* Value_Field(wxWindow* parent, int id, const wxValidator& validator,
                        const wxFont& font) {
    auto* field = new yqTextCtrl(parent, id, validator);
    field->SetFont(font);
    return Standard(field);
}

}  // namespace

void Korvinex_Primary_UI::Build_Exposure_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* section = new wxPanel_Controls(parent, section_sizer, Main_Id::Section_Exposure,
                                         "Controls: Exposure", &minimise_buttons[1], false);
    section->SetSizer(section_sizer);
    const int index = Section_Index_Exposure;
    section_panel[index] = section;
    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    section_placeholder[index] = Placeholder(section, placeholder_font);
    section_end[index] = new wxBoxSizer(wxVERTICAL);

    content->Add(Build_Exposure_Rows(section), 0, wxEXPAND | wxALL, 5);
    content->Add(Build_Digital_Camera_Rows(section), 0, wxEXPAND | wxALL, 5);
    content->Add(Build_Exposure_Option_Rows(section), 0, wxEXPAND | wxALL, 5);
    content->Add(section_placeholder[index], 0, wxALIGN_CENTER_HORIZONTAL, 0);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    section_sizer->Add(section_end[index], 0, wxEXPAND, 0);
    // Layout and Fit come after the content is in place, because Fit sizes the panel to the
    // minimum its sizer reports at that moment. Rows added later would need another pass.
    section->Layout();
    section_sizer->Fit(section);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

// Creates the controls in the order in which they appear on screen. wxWidgets takes the Tab key
// order from the creation order of sibling windows, so moving a creation line also changes
// keyboard navigation.
wxBoxSizer* Korvinex_Primary_UI::Build_Exposure_Rows(wxPanel_Controls* section) {
    yqStaticText* black_label = Make_Static_Text(section, "Black Level:", controls_font);
    yqStaticText* exposure_label = Make_Static_Text(section, "Exposure:", controls_font);
    yqStaticText* scale_label = Make_Static_Text(section, "Exposure Scale:", controls_font);
    yqStaticText* mode_label = Make_Static_Text(section, "Exposure Mode:", controls_font);
    // The labels are sized in two pairs: the slider rows align with each other, and so do the two
    // choice rows. The gain label is left out because it sits in a panel with its own 10 pixel
    // margin.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{exposure_label, black_label});
    Equalise_Label_Sizes(std::vector<yqStaticText*>{scale_label, mode_label});

    black_level_slider = new yqSlider(section, 15008, 0, 0, 100, false);
    black_level_slider->SetToolTip("Right click to reset to default");
    // Standard works on the control it is given, so its return value can be dropped here, while
    // other lines use it to wrap the creation in one expression.
    Standard(black_level_slider);
    black_level_field = Value_Field(section, 16014, Numeric_Entry_Validator(false), controls_font);
    exposure_slider = Standard(new yqSlider64(section, Main_Id::Slider_Exposure, 0, 0, 100));
    exposure_field =
        Value_Field(section, Main_Id::Field_Exposure, Time_Entry_Validator(), controls_font);
    exposure_scale_choice = Make_Choice(section, Main_Id::Choice_Exposure_Scale, controls_font);
    exposure_mode_choice = Make_Choice(section, Main_Id::Choice_Exposure_Mode, controls_font);
    for (wxChoice* choice : {exposure_scale_choice, exposure_mode_choice})
        choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);

    black_level_row = Row_With_Label(black_label);
    // Slider and field share the width 3 to 1: of 400 pixels left for the two, the slider gets 300
    // and the field 100, unless a minimum size demands more. The exposure and gain rows use the
    // same split.
    black_level_row->Add(black_level_slider, 3, wxEXPAND, 0);
    black_level_row->Add(black_level_field, 1, 0, 0);
    exposure_row = Row_With_Label(exposure_label);
    exposure_row->Add(exposure_slider, 3, wxEXPAND, 0);
    exposure_row->Add(exposure_field, 1, 0, 0);
    exposure_scale_row = Row_With_Label(scale_label);
    exposure_scale_row->Add(exposure_scale_choice, 1, 0, 0);
    exposure_mode_row = Row_With_Label(mode_label);
    exposure_mode_row->Add(exposure_mode_choice, 1, wxALIGN_CENTER_VERTICAL, 0);

    // Gain has a panel of its own, so its slider, field and check box must be children of
    // gain_group and not of section.
    wxPanel* gain_group = Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
    yqStaticText* gain_label = Make_Static_Text(gain_group, "Gain:", controls_font);
    gain_slider = Standard(new yqSlider(gain_group, Main_Id::Slider_Gain, 0, 0, 100, false));
    // A handler added with Bind runs before the slider's built-in key handling, so
    // Filter_Gain_Keys decides which keys reach it, by skipping the event or not.
    gain_slider->Bind(wxEVT_KEY_DOWN, &Korvinex_Primary_UI::Filter_Gain_Keys, this);
    gain_field = Value_Field(gain_group, 16000, Numeric_Entry_Validator(false), controls_font);
    restart_with_gain_check = new wxCheckBox(gain_group, 14017, "Restart Exposure with Gain Change");
    restart_with_gain_check->SetFont(controls_font);
    restart_with_gain_check->SetToolTip(
        "Some cameras take several exposures before the required gain takes affect.\n\nIf this "
        "box is checked, the current exposure will be cancelled and restarted. This should cause "
        "the gain change to be fully in effect when the exposure completes.");
    auto* gain_row = Row_With_Label(gain_label);
    gain_row->Add(gain_slider, 3, wxEXPAND, 0);
    gain_row->Add(gain_field, 1, 0, 0);
    auto* restart_row = new wxBoxSizer(wxHORIZONTAL);
    restart_row->Add(restart_with_gain_check, 0, 0, 0);
    gain_group->GetSizer()->Add(gain_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    gain_group->GetSizer()->AddSpacer(5);
    gain_group->GetSizer()->Add(restart_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Holds the gain panel alone, so the slider row and the restart check box can be shown or
    // hidden together.
    gain_rows = new wxBoxSizer(wxVERTICAL);
    gain_rows->Add(gain_group, 0, wxEXPAND, 0);

    auto* block = new wxBoxSizer(wxVERTICAL);
    block->Add(black_level_row, 0, wxEXPAND | wxBOTTOM, 5);
    block->Add(exposure_row, 0, wxEXPAND | wxBOTTOM, 5);
    block->Add(exposure_scale_row, 0, wxEXPAND | wxBOTTOM, 5);
    // The gap is 10 pixels here instead of 5, to set the gain panel apart from the plain rows.
    block->Add(exposure_mode_row, 0, wxEXPAND | wxBOTTOM, 10);
    block->Add(gain_rows, 0, wxEXPAND, 0);
    return block;
}

// Creates the still camera rows in three steps: the bulb and shutter controls one by one, the
// battery gauge, then seven choice rows from a table. The block that fixes the order on screen is
// assembled last, when every row pointer has been set.
wxBoxSizer* Korvinex_Primary_UI::Build_Digital_Camera_Rows(wxPanel_Controls* section) {
    yqStaticText* bulb_label = Make_Static_Text(section, "Bulb:", controls_font);
    yqStaticText* seconds_label = Make_Static_Text(section, "Seconds", controls_font);
    // wxTE_PROCESS_ENTER is needed for the field to send wxEVT_TEXT_ENTER. The temporary validator
    // may go out of scope, because wxWidgets controls keep a clone of it.
    bulb_field = new wxTextCtrl(section, Main_Id::Field_Bulb, "",
                                wxDefaultPosition, wxDefaultSize,
                                Kvx_Text_Border | wxTE_PROCESS_ENTER,
                                Numeric_Entry_Validator(true));
    bulb_field->SetFont(controls_font);
    Standard(bulb_field);
    // Read-only and disabled are separate states in wxWidgets. Code that opens the field for
    // typing has to reverse both.
    bulb_field->SetEditable(false);
    bulb_field->Enable(false);
    bulb_row = Row_With_Label(bulb_label);
    bulb_row->Add(bulb_field, 1, wxRIGHT, 3);
    bulb_row->Add(seconds_label, 0, wxALIGN_CENTER_VERTICAL, 0);

    fire_shutter_button = Standard(
        Make_Button(section, Main_Id::Button_Fire_Shutter, "Fire Shutter", controls_font, 0));
    fire_shutter_button->SetToolTip(
        "Fires the shutter for setup, it does not capture data.\n\nTo capture data, use the "
        "Vuvadur Frames dialog.");
    shutter_loop_button = Standard(
        Make_Button(section, Main_Id::Button_Shutter_Loop, "Shutter Loop", controls_font, 0));
    shutter_loop_button->SetToolTip(
        "Fires the shutter for setup repeatedly until stopped, it does not capture data.\n\nTo "
        "capture data, use the Vuvadur Frames dialog after stopping looping.");
    // The caption carries the state, so the code that switches live view has to rewrite the text
    // along with it. The auto exposure and auto gain buttons work the same way.
    live_view_button = Standard(Make_Button(section, Main_Id::Button_Live_View,
                                            "DSLR: Live View: OFF", controls_font,
                                            wxBORDER_STATIC));
    auto* fire_row = new wxBoxSizer(wxHORIZONTAL);
    fire_row->Add(fire_shutter_button, 1, 0, 0);
    fire_row->Add(shutter_loop_button, 1, 0, 0);
    live_view_row = new wxBoxSizer(wxHORIZONTAL);
    live_view_row->Add(live_view_button, 1, 0, 0);
    // This sizer is vertical and contains live_view_row, so hiding it hides the live view button
    // too, whereas live_view_row can be hidden without touching the fire and loop buttons.
    shutter_buttons_row = new wxBoxSizer(wxVERTICAL);
    shutter_buttons_row->Add(fire_row, 0, wxEXPAND | wxBOTTOM, 5);
    shutter_buttons_row->Add(live_view_row, 0, wxEXPAND, 0);

    yqStaticText* battery_label = Make_Static_Text(section, "Battery Level:", controls_font);
    battery_gauge = new wxGauge(section, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                wxGA_HORIZONTAL | wxGA_SMOOTH);
    // The gauge range is 100, so levels run from 0 to 100, and it reads full until a level is set.
    battery_gauge->SetValue(100);
    auto* battery_row = Row_With_Label(battery_label);
    battery_row->Add(battery_gauge, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 8);

    // Describes one labelled choice row. The double pointers are the addresses of the variables
    // that the loop below fills in, which lets one loop set differently named members.
    struct Choice_Row {
        const char* label;
        int id;
        wxChoice** choice;
        wxBoxSizer** row;
    };
    // The bit depth row has no member of its own. The loop sets this local through the table, and
    // it then goes into battery_rows, so it is shown and hidden together with the battery gauge.
    wxBoxSizer* adc_row = nullptr;
    // Entry order decides the Tab order and the label indices used after the loop, but not the
    // order on screen, which the block below sets. Reordering or inserting entries means updating
    // those indices.
    const Choice_Row rows_table[] = {
        {"ADC Bit-Depth:", Main_Id::Choice_Adc_Bits, &adc_bits_choice, &adc_row},
        {"ISO:", Main_Id::Choice_Iso, &iso_choice, &iso_row},
        {"F-Stop:", Main_Id::Choice_F_Stop, &f_stop_choice, &f_stop_row},
        {"WB:", Main_Id::Choice_Dslr_WB, &dslr_wb_choice, &dslr_wb_row},
        {"Colour Mode:", Main_Id::Choice_Colour_Mode, &colour_mode_choice, &colour_mode_row},
        {"Power Saving:", Main_Id::Choice_Power_Saving, &power_saving_choice, &power_saving_row},
        {"Vuvadur Target:", Main_Id::Choice_Capture_Target, &capture_target_choice,
         &capture_target_row},
    };
    std::vector<yqStaticText*> labels;
    for (const Choice_Row& r : rows_table) {
        yqStaticText* label = Make_Static_Text(section, r.label, controls_font);
        labels.push_back(label);
        *r.choice = Make_Choice(section, r.id, controls_font);
        (*r.choice)->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);
        *r.row = Row_With_Label(label);
        (*r.row)->Add(*r.choice, 1, 0, 0);
    }
    // "ISO:", "F-Stop:", "WB:" share one size; the four longer labels another.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{labels[1], labels[2], labels[3]});
    // Counted from 0 in table order, these are Colour Mode, Vuvadur Target, Power Saving and ADC
    // Bit-Depth.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{labels[4], labels[6], labels[5], labels[0]});
    battery_rows = new wxBoxSizer(wxVERTICAL);
    battery_rows->Add(battery_row, 0, wxEXPAND, 0);
    battery_rows->Add(adc_row, 0, wxEXPAND, 0);

    auto* block = new wxBoxSizer(wxVERTICAL);
    // The braces copy the pointer values at this point, so this must stay after the table loop.
    // Placed earlier, it would pass on row pointers that had not been set yet.
    for (wxBoxSizer* row : {bulb_row, shutter_buttons_row, battery_rows, iso_row, f_stop_row,
                            dslr_wb_row, colour_mode_row, power_saving_row})
        block->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    block->Add(capture_target_row, 0, wxEXPAND, 0);
    return block;
}

// Builds two lines of paired buttons followed by three choice rows. The button sizers have to be
// created by the first loop before the lines that add them to the pairs.
wxBoxSizer* Korvinex_Primary_UI::Build_Exposure_Option_Rows(wxPanel_Controls* section) {
    // One button of a pair, wrapped in a sizer of its own. The wrapper can be hidden without
    // touching its neighbour, which then takes over the freed width.
    struct Button_Half {
        int id;
        const char* label;
        wxButton** button;
        wxBoxSizer** row;
    };
    const Button_Half halves[] = {
        {Main_Id::Button_Auto_Exposure, "Auto Exposure: OFF", &auto_exposure_button,
         &auto_exposure_row},
        {Main_Id::Button_One_Touch_Exposure, "Exposure One-Touch", &one_touch_exposure_button,
         &one_touch_exposure_row},
        {Main_Id::Button_Auto_Gain, "Auto Gain: OFF", &auto_gain_button, &auto_gain_row},
        {Main_Id::Button_One_Touch_Gain, "Gain One-Touch", &one_touch_gain_button,
         &one_touch_gain_row},
    };
    for (const Button_Half& h : halves) {
        *h.button = Standard(Make_Button(section, h.id, h.label, controls_font, 0));
        *h.row = new wxBoxSizer(wxHORIZONTAL);
        (*h.row)->Add(*h.button, 1, 0, 0);
    }
    auto* exposure_buttons = new wxBoxSizer(wxHORIZONTAL);
    // Both halves have proportion 1: in a 300 pixel line each gets 150, and if one wrapper is
    // hidden the other grows to the full 300 at the next layout.
    exposure_buttons->Add(auto_exposure_row, 1, wxEXPAND, 0);
    exposure_buttons->Add(one_touch_exposure_row, 1, wxEXPAND, 0);
    auto* gain_buttons = new wxBoxSizer(wxHORIZONTAL);
    gain_buttons->Add(auto_gain_row, 1, wxEXPAND, 0);
    gain_buttons->Add(one_touch_gain_row, 1, wxEXPAND, 0);

    struct Choice_Row {
        const char* label;
        int id;
        wxChoice** choice;
        wxBoxSizer** row;
    };
    const Choice_Row rows_table[] = {
        {"Binning:", Main_Id::Choice_Binning, &binning_choice, &binning_row},
        {"16-Bit Mapping:", Main_Id::Choice_Bit_Mapping, &bit_mapping_choice, &bit_mapping_row},
        {"Frame Integration:", Main_Id::Choice_Frame_Integration, &frame_integration_choice,
         &frame_integration_row},
    };
    auto* block = new wxBoxSizer(wxVERTICAL);
    block->Add(exposure_buttons, 0, wxEXPAND | wxBOTTOM, 5);
    block->Add(gain_buttons, 0, wxEXPAND | wxBOTTOM, 5);
    // Unlike the still camera table, creation and placement happen in the same pass here, so the
    // table order is also the order on screen. The labels keep their natural widths, as nothing
    // equalises them.
    for (const Choice_Row& r : rows_table) {
        yqStaticText* label = Make_Static_Text(section, r.label, controls_font);
        *r.choice = Make_Choice(section, r.id, controls_font);
        (*r.choice)->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);
        *r.row = Row_With_Label(label);
        (*r.row)->Add(*r.choice, 1, 0, 0);
        block->Add(*r.row, 0, wxEXPAND | wxBOTTOM, 5);
    }
    return block;
}
