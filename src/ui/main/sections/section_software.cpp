// The Histogram and Preview Controls sections of the control column: they act
// on the picture in software rather than on the camera.

#include "display/histogram_panel.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"
#include "ui/main/sections/section_rows.h"

using namespace kvx_sections;

namespace {

// Shared by the Fine boxes of the stretch and the black point rows, so the wording has to fit both
// sliders.
const char* const Fine_Tip =
    "Changes the slider's mode.\n\nChecked means that the slider operates in fine mode. "
    "Unchecked means the slider operates in coarse mode.\n\nUse the coarse mode to start and "
    "when the preview screen looks acceptable, check this box to refine the setting.";

// The box starts unchecked. It does not go through Standard, so its size follows its label instead
// of the fixed 50-pixel minimum. The parent window owns it and destroys it.
wxCheckBox* Check(wxWindow* parent, int id, const char* label, const wxFont& font) {
    auto* check = new wxCheckBox(parent, id, label);
    check->SetFont(font);
    return check;
}

// The typed-entry counterpart of Read_Only_Field. wxTE_PROCESS_ENTER makes the Enter key raise a
// text-enter event under the given id; without that style no handler could react to Enter.
// Standard then fixes the height and the minimum width.
wxTextCtrl* Enter_Field(wxWindow* parent, int id, const wxFont& font) {
    auto* field = new wxTextCtrl(parent, id, "", wxDefaultPosition, wxDefaultSize,
                                 Kvx_Text_Border | wxTE_PROCESS_ENTER,
                                 Numeric_Entry_Validator(true));
    field->SetFont(font);
    return Standard(field);
}

}  // namespace

// The histogram panel fills the section; it draws with OpenGL or SDL by the
// preview mode.
void Korvinex_Primary_UI::Build_Histogram_Section(wxWindow* parent,
                                                  std::atomic<int32_t>* preview_mode) {
    // The sizer is made before the panel because the panel's constructor takes it too. SetSizer
    // then gives the panel ownership of it, so nothing here deletes a sizer or a control.
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* section = new wxPanel_Controls(parent, section_sizer, Main_Id::Section_Histogram,
                                         "Controls: Histogram", &minimise_buttons[5], false);
    section->SetSizer(section_sizer);
    // One index addresses section_panel, section_end and section_content, so all three must be
    // filled with the same value. The minimise button has its own literal position, 5, which is
    // independent of this index.
    const int index = Section_Index_Histogram;
    section_panel[index] = section;
    // Empty for now. It is added to section_sizer after the content, so whatever is put into it
    // later appears below the histogram. This section gets no entry in section_placeholder.
    section_end[index] = new wxBoxSizer(wxVERTICAL);

    // The preview mode and histogram_shared_flag are passed by address, so the panel receives the
    // variables themselves rather than a copy of their values at build time.
    histogram = new Korvinex_Histogram(section, state, settings, preview_mode, &histogram_shared_flag);
    histogram_row = new wxBoxSizer(wxVERTICAL);
    histogram_row->Add(histogram, 0, wxEXPAND, 0);

    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    content->Add(histogram_row, 0, wxEXPAND, 0);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    section_sizer->Add(section_end[index], 0, wxEXPAND, 0);
    // Layout places the children, then Fit sizes the panel to the minimum its sizer asks for. Both
    // come after the content and end sizers are in place, since anything added later would not be
    // counted.
    section->Layout();
    section_sizer->Fit(section);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

// Stacks, from top to bottom, the preview rows, the software rows, the placeholder, the display
// performance panel and the end sizer. Nothing is hidden here: the rows and the placeholder are
// all in the layout when the method returns, and the members filled along the way are the handles
// for showing one or the other.
void Korvinex_Primary_UI::Build_Preview_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    auto* section = new wxPanel_Controls(parent, section_sizer, Main_Id::Section_Preview,
                                         "Controls: Preview Controls", &minimise_buttons[6],
                                         false);
    section->SetSizer(section_sizer);
    const int index = Section_Index_Preview;
    section_panel[index] = section;
    // Has to exist before the content is assembled below, where it is placed between the software
    // rows and the display performance panel.
    section_placeholder[index] = Placeholder(section, placeholder_font);
    section_end[index] = new wxBoxSizer(wxVERTICAL);

    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    // The wrapper is a member while the sizer returned by Build_Preview_Rows is not, so this is
    // the handle through which the whole group can be reached afterwards. software_rows below
    // plays the same part.
    preview_rows = new wxBoxSizer(wxVERTICAL);
    preview_rows->Add(Build_Preview_Rows(section), 0, wxEXPAND, 0);
    content->Add(preview_rows, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    software_rows = new wxBoxSizer(wxVERTICAL);
    software_rows->Add(Build_Software_Controls(section), 0, wxEXPAND, 0);
    content->Add(software_rows, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    content->Add(section_placeholder[index], 0, wxALIGN_CENTER_HORIZONTAL, 0);
    // The builder keeps this same sizer in display_performance_rows. Adding it here makes content
    // its owner, so the member is only a borrowed pointer.
    content->Add(Build_Display_Performance_Panel(section), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    section_sizer->Add(section_end[index], 0, wxEXPAND, 0);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

// Works in three passes: create the controls as children of one group panel, gather them into
// horizontal rows, then stack the rows in the group's sizer. The sizer returned must be added
// somewhere inside the section's own sizer, because the group panel is a child of the section.
wxBoxSizer* Korvinex_Primary_UI::Build_Preview_Rows(wxPanel_Controls* section) {
    // The sizer passed in is fetched again with GetSizer once the rows are ready. Every control
    // below takes group as its parent, since a window's sizer may only manage that window's
    // children.
    wxPanel* group = Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
    yqStaticText* transform_label = Make_Static_Text(group, "Preview Transform:", controls_font);
    yqStaticText* brightness_label = Make_Static_Text(group, "16-Bit Brightness:", controls_font);
    yqStaticText* coefficient_label =
        Make_Static_Text(group, "Transform Coefficient:", controls_font);
    yqStaticText* stretch_label = Make_Static_Text(group, "Stretch:", controls_font);
    yqStaticText* black_label = Make_Static_Text(group, "Black Point:", controls_font);
    // Labels are matched in pairs, so the controls to their right start at the same position
    // within a pair. The coefficient label belongs to neither pair and keeps its own width.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{transform_label, brightness_label});
    Equalise_Label_Sizes(std::vector<yqStaticText*>{stretch_label, black_label});

    preview_transform_choice =
        Make_Choice(group, Main_Id::Choice_Preview_Transform, controls_font);
    brightness_16_choice = Make_Choice(group, Main_Id::Choice_Brightness_16, controls_font);
    brightness_16_choice->SetToolTip("Non-destructive Incremental 16-bit brightness control.");
    // A wheel turn over a choice can change its selection, which is easily done by accident while
    // scrolling the column. Both choices therefore send the event to Ignore_Mouse_Wheel.
    for (wxChoice* choice : {preview_transform_choice, brightness_16_choice})
        choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);
    preview_stretch_check =
        Check(group, Main_Id::Check_Preview_Stretch, "Preview Stretch", controls_font);
    preview_stretch_check->SetToolTip(
        "Automatically scales the preview screen to the minimum and brightest pixel values "
        "coming from the camera in realtime. If using long exposures, you will need to wait for "
        "am exposure to complete before seeing any change.\n\nDepending upon the exposure value, "
        "this setting might not make any changes to the preview screen.\n\nThis option was he "
        "default in previous versions of Korvinex Vuvadur and this setting does not affect the "
        "saved data.");
    equalisation_check = Check(group, Main_Id::Check_Equalisation,
                               "Automatic Histogram Equalisation", controls_font);
    equalisation_check->SetToolTip(
        "Increases the contrast of an image on the preview screen.\n\nThis should only be used "
        "for dim objects as it may be too aggressive for bright objects. For colour cameras, it "
        "may help to use the Kvx White Balance control.\n\nThis does not affect saved data.");
    // Starts at 0 in a range of 0 to 100.
    transform_coefficient_slider =
        Standard(new yqSlider(group, Main_Id::Slider_Transform_Coefficient, 0, 0, 100, true));
    transform_coefficient_slider->SetToolTip("Right click to reset to default");
    // This id is a bare number without a Main_Id name, so an event binding has to repeat 16019.
    // The software fields continue directly after it, from 16020 to 16023.
    transform_coefficient_field = Enter_Field(group, 16019, controls_font);

    // Despite its name, Make_Slider_Row delivers the slider itself here; the row around it is put
    // together further down.
    stretch_slider = Make_Slider_Row(group, Main_Id::Slider_Stretch);
    stretch_slider->SetToolTip(
        "Changes the stretch value of the ASinH Stretch function.\n\nThis function does not "
        "affect saved data.");
    black_point_slider = Make_Slider_Row(group, Main_Id::Slider_Black_Point);
    black_point_slider->SetToolTip(
        "Changes the black point value of the ASinH Stretch function.\n\nThis function does not "
        "affect saved data.");
    stretch_fine_check = Check(group, Main_Id::Check_Stretch_Fine, "Fine", controls_font);
    black_point_fine_check =
        Check(group, Main_Id::Check_Black_Point_Fine, "Fine", controls_font);
    stretch_fine_check->SetToolTip(Fine_Tip);
    black_point_fine_check->SetToolTip(Fine_Tip);
    stretch_field = Standard(Make_Text_Ctrl(group, wxID_ANY, controls_font, true));
    black_point_field = Standard(Make_Text_Ctrl(group, wxID_ANY, controls_font, true));
    // Copies the text once, so this must come after the sliders have received their tips. A later
    // change to a slider's tip does not reach its field.
    stretch_field->SetToolTip(stretch_slider->GetToolTipText());
    black_point_field->SetToolTip(black_point_slider->GetToolTipText());

    // Same arrangement as Row_With_Label, but with a gap of 5 pixels instead of 3 between label
    // and control.
    const auto labelled = [](yqStaticText* label) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        return row;
    };
    auto* transform_row = labelled(transform_label);
    transform_row->Add(preview_transform_choice, 1, wxRIGHT, 5);
    transform_row->Add(preview_stretch_check, 0, wxALIGN_CENTER_VERTICAL, 0);
    auto* brightness_row = labelled(brightness_label);
    brightness_row->Add(brightness_16_choice, 1, 0, 0);
    // Kept as a member, unlike the transform and brightness rows, so this row can be addressed on
    // its own after the build.
    transform_coefficient_row = labelled(coefficient_label);
    // The slider is the only item in the row with a proportion, so it takes all the width left by
    // the label and the field; the value 2 has the same effect as 1 would.
    transform_coefficient_row->Add(transform_coefficient_slider, 2, 0, 0);
    transform_coefficient_row->Add(transform_coefficient_field, 0, wxEXPAND, 0);
    auto* stretch_row = labelled(stretch_label);
    // Slider and field share the free width 3 to 1. If label and check box leave 240 pixels, the
    // slider gets 180 and the field 60.
    stretch_row->Add(stretch_slider, 3, 0, 0);
    stretch_row->Add(stretch_fine_check, 0, wxALIGN_CENTER_VERTICAL, 0);
    stretch_row->Add(stretch_field, 1, 0, 0);
    auto* black_row = labelled(black_label);
    black_row->Add(black_point_slider, 3, 0, 0);
    black_row->Add(black_point_fine_check, 0, wxALIGN_CENTER_VERTICAL, 0);
    black_row->Add(black_point_field, 1, 0, 0);
    // Stretch and black point belong to the same function, so their rows sit in one member sizer
    // and can be handled as a unit.
    stretch_rows = new wxBoxSizer(wxVERTICAL);
    stretch_rows->Add(stretch_row, 0, wxEXPAND | wxBOTTOM, 5);
    stretch_rows->Add(black_row, 0, wxEXPAND, 0);

    wxSizer* group_sizer = group->GetSizer();
    // Takes up any spare height above the rows, which have no proportion of their own, so they
    // stay together at the bottom of the group.
    group_sizer->AddStretchSpacer(1);
    group_sizer->Add(transform_row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    group_sizer->Add(brightness_row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    group_sizer->Add(equalisation_check, 0, wxTOP | wxLEFT | wxRIGHT, 5);
    group_sizer->Add(transform_coefficient_row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    // Only this last entry has a bottom border. Each entry above relies on the top border of the
    // next one, which keeps the gaps at 5 pixels rather than 10.
    group_sizer->Add(stretch_rows, 0, wxEXPAND | wxALL, 5);
    // The group's own sizer belongs to the group panel and cannot be handed to the caller, so the
    // panel is wrapped in a fresh sizer for that.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(group, 0, wxEXPAND, 0);
    return outer;
}

// Builds the two general check boxes, the save row, four slider rows from a table, and the white
// balance block. The table loop stores each control in a member array by its id, while the local
// vectors keep the on-screen order.
wxBoxSizer* Korvinex_Primary_UI::Build_Software_Controls(wxPanel_Controls* section) {
    wxPanel* group = Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
    negative_preview_check = Check(group, Main_Id::Check_Negative_Preview,
                                   "Negative Preview Transform", controls_font);
    negative_preview_check->SetToolTip(
        "Transforms the preview screen to negative.\n\nThis does not affect the saved data.");
    software_controls_check = Check(group, Main_Id::Check_Software_Controls,
                                    "Software Controls (Non Destructive)", controls_font);
    software_save_check =
        Check(group, Main_Id::Check_Software_Save, "Apply to Saved Data", controls_font);
    // A row for a single check box: as a member sizer it can be reached separately from the boxes
    // around it.
    software_save_row = new wxBoxSizer(wxHORIZONTAL);
    software_save_row->Add(software_save_check, 0, 0, 0);

    // Slider and field ids by row: gain, gamma, brightness, contrast.
    struct Software_Row {
        const char* label;
        int slider_id;
        int field_id;
    };
    // Table order is screen order, not array order. Slots come from the ids, and they differ
    // between the arrays: the brightness slider 15021 goes to slot 1, but its field 16023 goes to
    // slot 3; the gain slider 15023 goes to slot 3 and its field 16020 to slot 0. Never use one
    // array's index for the other.
    const Software_Row rows_table[] = {{"Gain:", 15023, 16020},
                                       {"Gamma:", 15020, 16021},
                                       {"Brightness:", 15021, 16023},
                                       {"Contrast:", 15022, 16022}};
    std::vector<yqStaticText*> labels;
    std::vector<wxBoxSizer*> rows;
    for (const Software_Row& r : rows_table) {
        yqStaticText* label = Make_Static_Text(group, r.label, controls_font);
        labels.push_back(label);
        // A reference to the array element, so the assignment below stores the slider in the
        // member. The subtraction is not range checked: a new row needs an id whose offset from
        // 15020 lies within the array, and likewise for 16020 and the fields.
        yqSlider*& slider = software_sliders[r.slider_id - 15020];
        slider = Standard(new yqSlider(group, r.slider_id, 0, 0, 100, true));
        slider->SetToolTip("Right click to reset to default");
        wxTextCtrl*& field = software_fields[r.field_id - 16020];
        field = Enter_Field(group, r.field_id, controls_font);
        wxBoxSizer* row = Row_With_Label(label);
        // The free width is split 3 to 1, but Standard gives the field a minimum of 50. With 160
        // pixels left after the label, a quarter would be 40, so the field keeps 50 and the slider
        // gets 110.
        row->Add(slider, 3, wxEXPAND, 0);
        row->Add(field, 1, 0, 0);
        rows.push_back(row);
    }
    // Needs the complete set of labels, since the common width depends on all of them, and so it
    // runs after the loop.
    Equalise_Label_Sizes(labels);
    // This is the gain row only because gain comes first in the table; reordering the table means
    // changing this index.
    software_gain_row = rows[0];
    software_wb_rows = new wxBoxSizer(wxVERTICAL);
    // The white balance panel is created as a child of group, so its sizer has to end up in the
    // group's sizer, which happens below by way of software_wb_rows.
    software_wb_rows->Add(Build_Software_WB_Row(group), 0, wxEXPAND | wxTOP, 3);

    wxSizer* group_sizer = group->GetSizer();
    group_sizer->AddStretchSpacer(1);
    group_sizer->Add(negative_preview_check, 0, wxTOP | wxLEFT | wxRIGHT, 5);
    group_sizer->Add(software_controls_check, 0, wxTOP | wxLEFT | wxRIGHT, 5);
    group_sizer->Add(software_save_row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    for (wxBoxSizer* row : rows) group_sizer->Add(row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    group_sizer->Add(software_wb_rows, 0, wxEXPAND | wxALL, 5);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(group, 0, wxEXPAND, 0);
    return outer;
}

// Builds a panel nested in the group, with the button and the save box on one line and brightness
// compensation on the next.
wxBoxSizer* Korvinex_Primary_UI::Build_Software_WB_Row(wxPanel* group) {
    wxPanel* wb_group = Make_Default_Panel(group, new wxBoxSizer(wxVERTICAL));
    // Standard measures the label as it stands now. If a longer text is set later, the minimum
    // width is not recalculated by this call.
    software_wb_button = Standard(Make_Button(wb_group, Main_Id::Button_Software_WB,
                                              "Kvx Auto WB: OFF", controls_font, 0));
    software_wb_save_check =
        Check(wb_group, Main_Id::Check_Software_WB_Save, "Apply to saved data", controls_font);
    // Both white balance boxes start disabled, in keeping with the button's initial OFF label.
    // Nothing in this method enables them.
    software_wb_save_check->Enable(false);
    software_wb_brightness_check = Check(wb_group, Main_Id::Check_Software_WB_Brightness,
                                         "Brightness Compensation", controls_font);
    software_wb_brightness_check->Enable(false);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    first->Add(software_wb_button, 1, wxRIGHT, 5);
    first->Add(software_wb_save_check, 0, wxALIGN_CENTER_VERTICAL, 0);
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    // The border of 5 adds to the 10 with which the row is placed in wb_sizer, so this box starts
    // 15 pixels from the panel's edge and the button above it starts at 10.
    second->Add(software_wb_brightness_check, 0, wxLEFT, 5);
    wxSizer* wb_sizer = wb_group->GetSizer();
    wb_sizer->Add(first, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 10);
    wb_sizer->AddSpacer(5);
    wb_sizer->Add(second, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(wb_group, 0, wxEXPAND, 0);
    return outer;
}

// Fills display_performance_rows and returns that same sizer, whereas the other group builders
// return a local wrapper.
wxBoxSizer* Korvinex_Primary_UI::Build_Display_Performance_Panel(wxPanel_Controls* section) {
    wxPanel* group = Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
    display_performance_check =
        Check(group, Main_Id::Check_Display_Performance, "Active", controls_font);
    // Checked and then disabled, so it shows the state but cannot be toggled by the user.
    display_performance_check->SetValue(true);
    display_performance_check->Enable(false);
    auto* label = new yqStaticText(group, wxID_ANY, "Display Performance:", 0);
    label->SetFont(controls_font);
    // Has six positions, 0 to 5. Only its maximum height is set below instead of calling Standard,
    // so it does not get the 50-pixel minimum width.
    display_performance_slider =
        new yqSlider(group, Main_Id::Slider_Display_Performance, 0, 0, 5, false);
    display_performance_slider->SetToolTip("Right click to reset to default");
    display_performance_slider->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    display_performance_field = new wxTextCtrl(group, wxID_ANY, "", wxDefaultPosition,
                                               wxDefaultSize, wxTE_PROCESS_ENTER);
    display_performance_field->SetFont(controls_font);
    Standard(display_performance_field);

    auto* slider_row = new wxBoxSizer(wxHORIZONTAL);
    slider_row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    slider_row->Add(display_performance_slider, 1, wxALIGN_CENTER_VERTICAL | wxALL, 0);
    wxSizer* group_sizer = group->GetSizer();
    group_sizer->Add(display_performance_check, 0, wxEXPAND | wxBOTTOM, 5);
    group_sizer->Add(slider_row, 0, wxEXPAND | wxBOTTOM, 3);
    group_sizer->Add(display_performance_field, 1, wxEXPAND | wxBOTTOM, 3);
    display_performance_rows = new wxBoxSizer(wxVERTICAL);
    // An empty spacer whose top border produces a gap of 5 pixels between this panel and whatever
    // stands above it.
    display_performance_rows->Add(0, 0, 1, wxEXPAND | wxTOP, 5);
    display_performance_rows->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 0);
    return display_performance_rows;
}
