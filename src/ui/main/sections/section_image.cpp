// The Image Intensity and Colour sections of the control column: the camera's
// image controls as slider rows with value fields.

#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"
#include "ui/main/sections/section_rows.h"

using namespace kvx_sections;

namespace {

// Builds the Image Intensity and Colour sections, whose rows each pair a slider with an entry
// field. Each section builder gets a panel from New_Section, fills the per-section arrays and asks
// its row builder for the content. The row builders describe their rows in a table of
// Slider_Row_Ids, and Make_Slider_Rows turns it into parallel arrays of sliders, fields and rows,
// where one index means the same control throughout. The section_end sizer must exist before the
// row builder runs, because the row builder places it at the end of its block.
struct Slider_Row_Ids {
    const char* label;
    int slider_id;
    int field_id;
};

// Makes one slider row per entry on the section, the labels sharing one size.
void Make_Slider_Rows(wxPanel_Controls* section, const wxFont& font,
                      const Slider_Row_Ids* ids, int count, yqSlider** sliders,
                      yqTextCtrl** fields, wxBoxSizer** rows) {
    std::vector<yqStaticText*> labels;
    // The caller guarantees that ids and the three output arrays have at least count elements;
    // nothing is checked here. Entry i of the table fills slot i of each array.
    for (int i = 0; i < count; ++i) {
        yqStaticText* label = Make_Static_Text(section, ids[i].label, font);
        labels.push_back(label);
        sliders[i] = new yqSlider(section, ids[i].slider_id, 0, 0, 100, false);
        sliders[i]->SetToolTip("Right click to reset to default");
        Standard(sliders[i]);
        fields[i] = new yqTextCtrl(section, ids[i].field_id, Numeric_Entry_Validator(true));
        fields[i]->SetFont(font);
        Standard(fields[i]);
        rows[i] = Row_With_Label(label);
        rows[i]->Add(sliders[i], 3, wxEXPAND, 0);
        rows[i]->Add(fields[i], 1, 0, 0);
    }
    // Runs after the loop because the common size depends on the whole set of labels.
    Equalise_Label_Sizes(labels);
}

// The sizer goes to the panel's constructor and then to SetSizer, which makes the panel its owner,
// so callers may keep adding to it but must not delete it.
wxPanel_Controls* New_Section(wxWindow* parent, wxBoxSizer* sizer, int minimise_id,
                              const char* title, wxButton** minimise_button) {
    auto* section = new wxPanel_Controls(parent, sizer, minimise_id, title, minimise_button, false);
    section->SetSizer(sizer);
    return section;
}

}  // namespace

void Korvinex_Primary_UI::Build_Intensity_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel_Controls* section =
        New_Section(parent, section_sizer, Main_Id::Section_Intensity,
                    "Controls: Image Intensity", &minimise_buttons[2]);
    const int index = Section_Index_Intensity;
    section_panel[index] = section;
    // Has to come before Build_Intensity_Rows, which adds this sizer to its block. The Camera and
    // Exposure sections add theirs to section_sizer instead.
    section_end[index] = new wxBoxSizer(wxVERTICAL);
    section_placeholder[index] = Placeholder(section, placeholder_font);
    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    content->Add(Build_Intensity_Rows(section), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    content->Add(section_placeholder[index], 0, wxALIGN_CENTER_HORIZONTAL, 0);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

wxBoxSizer* Korvinex_Primary_UI::Build_Intensity_Rows(wxPanel_Controls* section) {
    // The table order fixes the meaning of the member arrays: index 0 is Gamma, 1 Brightness, 2
    // Contrast and 3 Sharpness. Code that uses intensity_sliders or intensity_fields by number
    // depends on it.
    const Slider_Row_Ids ids[] = {{"Gamma:", 15002, 16003},
                                  {"Brightness:", 15003, 16004},
                                  {"Contrast:", 15004, 16005},
                                  {"Sharpness:", 15007, 16009}};
    Make_Slider_Rows(section, controls_font, ids, 4, intensity_sliders, intensity_fields,
                     intensity_rows);
    auto* block = new wxBoxSizer(wxVERTICAL);
    // Walks the whole member array, so its size has to equal the count of 4 passed above; a longer
    // array would hand over row pointers that were not set.
    for (wxBoxSizer* row : intensity_rows) block->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    block->Add(section_end[Section_Index_Intensity], 0, wxEXPAND, 0);
    return block;
}

void Korvinex_Primary_UI::Build_Colour_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    wxPanel_Controls* section = New_Section(parent, section_sizer, Main_Id::Section_Colour,
                                            "Controls: Colour", &minimise_buttons[3]);
    const int index = Section_Index_Colour;
    section_panel[index] = section;
    // As in the Intensity section, this must exist before the row builder is called.
    section_end[index] = new wxBoxSizer(wxVERTICAL);
    section_placeholder[index] = Placeholder(section, placeholder_font);
    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    content->Add(Build_Colour_Rows(section), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    content->Add(section_placeholder[index], 0, wxALIGN_CENTER_HORIZONTAL, 0);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    section->Layout();
    // Sizes the panel to its finished content, so it belongs after the last addition to
    // section_sizer.
    section_sizer->Fit(section);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

wxBoxSizer* Korvinex_Primary_UI::Build_Colour_Rows(wxPanel_Controls* section) {
    // The green row carries the ids after the blue row's.
    const Slider_Row_Ids ids[] = {{"Hue:", 15006, 16008},         {"Saturation:", 15005, 16007},
                                  {"WB General:", 15009, 16010},  {"WB Red:", 15010, 16011},
                                  {"WB Green:", 15012, 16013},    {"WB Blue:", 15011, 16012},
                                  {"Colour Temp:", 15013, 16015}, {"Colour Tint:", 15014, 16016}};
    // The count must match both the table and the length of colour_rows, which is walked in full
    // below.
    Make_Slider_Rows(section, controls_font, ids, 8, colour_sliders, colour_fields, colour_rows);
    // Indices 2 to 5 are WB General, WB Red, WB Green and WB Blue, which show NA from the start.
    // Hue, Saturation, Colour Temp and Colour Tint are outside the range, so a change to the table
    // order must be carried over to these bounds.
    for (int i = 2; i <= 5; ++i) colour_fields[i]->Set_Committed_Value("NA");

    // The caption starts at ON, whereas the auto exposure and auto gain buttons start at OFF.
    auto_wb_button =
        Standard(Make_Button(section, Main_Id::Button_Auto_WB, "Auto WB: ON", controls_font, 0));
    one_touch_wb_button = Standard(Make_Button(section, 12020, "One Touch", controls_font, 0));
    // Each button has its own wrapper sizer, so hiding one lets the other fill the line, as with
    // the paired buttons of the Exposure section.
    auto_wb_row = new wxBoxSizer(wxHORIZONTAL);
    auto_wb_row->Add(auto_wb_button, 1, 0, 0);
    one_touch_wb_row = new wxBoxSizer(wxHORIZONTAL);
    one_touch_wb_row->Add(one_touch_wb_button, 1, 0, 0);
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    button_row->Add(auto_wb_row, 1, wxEXPAND, 0);
    button_row->Add(one_touch_wb_row, 1, wxEXPAND, 0);

    auto* block = new wxBoxSizer(wxVERTICAL);
    for (wxBoxSizer* row : colour_rows) block->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    block->Add(button_row, 0, wxEXPAND | wxBOTTOM, 5);
    // Placed last in the block, below the white balance buttons, so whatever is added to this
    // sizer later appears at the end of the rows but above the placeholder.
    block->Add(section_end[Section_Index_Colour], 0, wxEXPAND, 0);
    return block;
}
