// The Camera section of the control column: pixel format, resolution and
// digital camera output, fast preview and shutter, the demosaicing options,
// and the rows it hosts (region of interest, USB, exposure delay, greyscale
// transform and dropped frames, snapshot and flips).

#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"
#include "ui/main/sections/section_rows.h"

using namespace kvx_sections;

// Builds the Camera section of the control column as a tree of wxWidgets controls and sizers.
// Build_Camera_Section creates the section panel, records its parts in the per-section arrays,
// then stacks the sizers returned by the row builders in one content sizer. The builders keep the
// controls and some of the rows in members and return a sizer that has no owner until the caller
// adds it to another. control_sizer and the fonts must be ready before the call, and the section's
// place in the column follows from when it is appended to control_sizer.
void Korvinex_Primary_UI::Build_Camera_Section(wxWindow* parent) {
    auto* section_sizer = new wxBoxSizer(wxVERTICAL);
    // The other per-section arrays are addressed by the section index constant, but the minimise
    // button slot is a literal: 0 here, then 1, 2 and 3 for Exposure, Intensity and Colour. A new
    // section needs a slot of its own, because the panel is handed its address.
    auto* section = new wxPanel_Controls(parent, section_sizer, Main_Id::Section_Camera,
                                         "Controls: Camera", &minimise_buttons[0], false);
    // From here the panel owns section_sizer and the sizers nested in it, so the pointers kept in
    // the section arrays must not be deleted separately or used once the panel is gone.
    section->SetSizer(section_sizer);
    const int index = Section_Index_Camera;
    section_panel[index] = section;
    auto* content = new wxBoxSizer(wxVERTICAL);
    section_content[index] = content;
    section_placeholder[index] = Placeholder(section, placeholder_font);
    section_end[index] = new wxBoxSizer(wxVERTICAL);

    content->Add(section_placeholder[index], 0, wxALIGN_CENTER_HORIZONTAL, 0);
    content->Add(Build_Format_Rows(section), 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    content->Add(Build_Fast_Preview_Rows(section), 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    content->Add(Build_Debayer_Rows(section), 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 10);
    // The hosted panels get a top border only. Build_Exposure_Delay_Panel adds its own 5 pixels
    // left and right, so a side border here would indent it twice.
    content->Add(Build_ROI_Panel(section), 0, wxEXPAND | wxTOP, 10);
    content->Add(Build_USB_Panel(section), 0, wxEXPAND | wxTOP, 10);
    content->Add(Build_Exposure_Delay_Panel(section), 0, wxEXPAND | wxTOP, 10);
    content->Add(Build_Transform_Panel(section), 0, wxEXPAND | wxTOP, 10);
    content->Add(Build_Snapshot_Panel(section), 0, wxEXPAND | wxTOP, 5);
    section_sizer->Add(content, 0, wxEXPAND, 0);
    // Added to section_sizer and not to content, so hiding the content sizer leaves this one in
    // the layout.
    section_sizer->Add(section_end[index], 0, wxEXPAND, 0);
    control_sizer->Add(section, 0, wxEXPAND, 0);
}

// The controls are children of the section itself, so the returned sizer can go straight into the
// section's content. No entries are added to the three choices here; that is left to code that
// runs later.
wxBoxSizer* Korvinex_Primary_UI::Build_Format_Rows(wxPanel_Controls* section) {
    yqStaticText* format_label = Make_Static_Text(section, "Pixel Format:", controls_font);
    yqStaticText* resolution_label = Make_Static_Text(section, "Resolution:", controls_font);
    yqStaticText* output_label = Make_Static_Text(section, "DSLR Output:", controls_font);
    // One common label size lets the controls of the three rows start at the same horizontal
    // position.
    Equalise_Label_Sizes(std::vector<yqStaticText*>{format_label, resolution_label, output_label});
    pixel_format_choice = Make_Choice(section, Main_Id::Choice_Pixel_Format, controls_font);
    resolution_choice = Make_Choice(section, Main_Id::Choice_Resolution, controls_font);
    dslr_output_choice = Make_Choice(section, Main_Id::Choice_Dslr_Output, controls_font);
    custom_resolution_button = Standard(
        Make_Button(section, Main_Id::Button_Custom_Resolution, "Settings", controls_font, 0));

    auto* format_row = Row_With_Label(format_label);
    format_row->Add(pixel_format_choice, 1, 0, 0);
    auto* resolution_row = Row_With_Label(resolution_label);
    resolution_row->Add(resolution_choice, 3, 0, 0);
    // The proportions 3 and 1 split the width about three quarters to the choice and one quarter
    // to the button, with the button's 3 pixel gap taken from its own share.
    resolution_row->Add(custom_resolution_button, 1, wxLEFT, 3);
    // This row is a member so that it can be shown or hidden by itself; the two rows above are
    // locals and follow format_rows as a whole.
    dslr_output_row = Row_With_Label(output_label);
    dslr_output_row->Add(dslr_output_choice, 1, 0, 0);

    format_rows = new wxBoxSizer(wxVERTICAL);
    format_rows->Add(format_row, 0, wxEXPAND | wxBOTTOM, 3);
    format_rows->Add(resolution_row, 0, wxEXPAND | wxBOTTOM, 3);
    format_rows->Add(dslr_output_row, 0, wxEXPAND, 0);
    // A wxChoice can change its selection when the wheel turns over it, for instance while the
    // user scrolls the column. Handlers added with Bind see the event before the native control
    // does.
    for (wxChoice* choice : {pixel_format_choice, resolution_choice, dslr_output_choice})
        choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);
    return format_rows;
}

wxBoxSizer* Korvinex_Primary_UI::Build_Fast_Preview_Rows(wxPanel_Controls* section) {
    // The controls below are children of group, not of section, because wxWidgets expects the
    // windows in a sizer to be children of the window that sizer lays out.
    wxPanel* group = Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
    fast_preview_check = new wxCheckBox(group, Main_Id::Check_Fast_Preview, "Fast Preview");
    fast_preview_check->SetFont(controls_font);
    // Both check boxes are given a width of 105 so that the fields after them line up; -1 leaves
    // the height to the default. An explicit minimum replaces the best size, so a longer caption
    // needs a larger number in both places.
    fast_preview_check->SetMinSize(wxSize(105, -1));
    fast_preview_check->SetToolTip(
        "If checked, this option will speed up the download for true 16-bit cameras but the "
        "image quality will be compromised, therefore it should only be used as a composition "
        "or focusing aid.");
    fast_preview_field = Read_Only_Field(group, controls_font);
    shutter_state_check = new wxCheckBox(group, Main_Id::Check_Shutter_State, "Shutter State");
    shutter_state_check->SetFont(controls_font);
    shutter_state_check->SetMinSize(wxSize(105, -1));
    shutter_state_check->SetToolTip(
        "This checkbox will open or close the camera mechanical shutter.");
    shutter_state_field = Read_Only_Field(group, controls_font);
    shutter_mode_choice = Make_Choice(group, Main_Id::Choice_Shutter_Mode, controls_font);
    shutter_mode_choice->Append("Default");
    shutter_mode_choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);

    fast_preview_row = new wxBoxSizer(wxHORIZONTAL);
    fast_preview_row->Add(fast_preview_check, 0, wxALIGN_CENTER_VERTICAL, 0);
    fast_preview_row->Add(fast_preview_field, 1, 0, 0);
    shutter_row = new wxBoxSizer(wxHORIZONTAL);
    shutter_row->Add(shutter_state_check, 0, wxALIGN_CENTER_VERTICAL, 0);
    shutter_row->Add(shutter_state_field, 1, wxRIGHT, 3);
    shutter_row->Add(shutter_mode_choice, 1, 0, 0);
    // Relies on Make_Default_Panel having set the sizer it was given, since GetSizer returns null
    // for a window without one.
    wxSizer* group_sizer = group->GetSizer();
    group_sizer->Add(fast_preview_row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    group_sizer->Add(shutter_row, 0, wxEXPAND | wxALL, 5);
    // The wrapper sizer lets the whole group be shown or hidden through one member, while
    // fast_preview_row and shutter_row control the two lines inside it.
    fast_preview_rows = new wxBoxSizer(wxVERTICAL);
    fast_preview_rows->Add(group, 0, wxEXPAND, 0);
    return fast_preview_rows;
}

wxBoxSizer* Korvinex_Primary_UI::Build_Debayer_Rows(wxPanel_Controls* section) {
    wxPanel* group = Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
    // The position in this array ties each label to its row through labels[0] to labels[4] below,
    // so inserting a text means renumbering those uses.
    const char* label_texts[] = {"Debayer Mode:", "Bayer Pattern:", "Debayer Algorithm:",
                                 "DSLR Processing:", "Output Info:"};
    std::vector<yqStaticText*> labels;
    for (const char* text : label_texts)
        labels.push_back(Make_Static_Text(group, text, controls_font));
    Equalise_Label_Sizes(labels);
    debayer_mode_choice = Make_Choice(group, Main_Id::Choice_Debayer_Mode, controls_font);
    bayer_pattern_choice = Make_Choice(group, Main_Id::Choice_Bayer_Pattern, controls_font);
    auto_bayer_check = new wxCheckBox(group, Main_Id::Check_Auto_Bayer, "Auto");
    auto_bayer_check->SetFont(controls_font);
    debayer_algorithm_choice =
        Make_Choice(group, Main_Id::Choice_Debayer_Algorithm, controls_font);
    dslr_processing_choice = Make_Choice(group, Main_Id::Choice_Dslr_Processing, controls_font);
    output_info_field = Read_Only_Field(group, controls_font);
    for (wxChoice* choice : {debayer_mode_choice, bayer_pattern_choice, debayer_algorithm_choice,
                             dslr_processing_choice})
        choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);

    auto* mode_row = Row_With_Label(labels[0]);
    mode_row->Add(debayer_mode_choice, 1, 0, 0);
    auto* pattern_row = Row_With_Label(labels[1]);
    pattern_row->Add(bayer_pattern_choice, 1, wxRIGHT, 3);
    pattern_row->Add(auto_bayer_check, 0, wxALIGN_CENTER_VERTICAL, 0);
    auto* algorithm_row = Row_With_Label(labels[2]);
    algorithm_row->Add(debayer_algorithm_choice, 1, 0, 0);
    dslr_processing_row = Row_With_Label(labels[3]);
    dslr_processing_row->Add(dslr_processing_choice, 1, 0, 0);
    auto* info_row = Row_With_Label(labels[4]);
    info_row->Add(output_info_field, 1, 0, 0);

    wxSizer* group_sizer = group->GetSizer();
    // Takes up spare height above the rows, which keeps them at the bottom if the group is taller
    // than they need. At the minimum size it is zero pixels high.
    group_sizer->AddStretchSpacer(1);
    for (wxBoxSizer* row : {mode_row, pattern_row, algorithm_row, dslr_processing_row})
        group_sizer->Add(row, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    // The rows above have no bottom border, so the 5 pixel gap between rows comes from the next
    // row's top border. The last row uses wxALL to close the group with the same margin.
    group_sizer->Add(info_row, 0, wxEXPAND | wxALL, 5);
    debayer_rows = new wxBoxSizer(wxVERTICAL);
    debayer_rows->Add(group, 0, wxEXPAND, 0);
    return debayer_rows;
}

wxBoxSizer* Korvinex_Primary_UI::Build_Exposure_Delay_Panel(wxPanel_Controls* section) {
    wxPanel* group = Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
    yqStaticText* label = Make_Static_Text(group, "Exposure Delay:", controls_font);
    exposure_delay_choice = Make_Choice(group, Main_Id::Choice_Exposure_Delay, controls_font);
    exposure_delay_choice->SetToolTip(
        "This function will either stop or delay the camera exposure. If set, the camera "
        "exposure loop will stop until the time selected expires.");
    exposure_delay_choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel,
                                this);
    expose_now_button = Standard(
        Make_Button(group, Main_Id::Button_Expose_Now, "Expose Now", controls_font, 0));
    expose_now_button->SetToolTip(
        "If you are delaying exposures, clicking this button will exposure the camera "
        "immediately.");
    auto* row = Row_With_Label(label);
    // The proportions are 2 to 1: of 300 pixels left for the two, the choice gets 200, including
    // its 3 pixel gap, and the button 100.
    row->Add(exposure_delay_choice, 2, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    row->Add(expose_now_button, 1, 0, 0);
    group->GetSizer()->Add(row, 0, wxEXPAND | wxALL, 5);
    exposure_delay_rows = new wxBoxSizer(wxVERTICAL);
    exposure_delay_rows->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    return exposure_delay_rows;
}
