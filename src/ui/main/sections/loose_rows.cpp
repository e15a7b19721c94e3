// Control rows that are not sections of their own: the connect row above the
// panes, and the USB, region of interest, transform and snapshot rows that
// the Camera section hosts.

#include <wx/statline.h>

#include "core/control_factory.h"
#include "core/paths.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/layout/primary_ui.h"

namespace {

// A read-only value field: it shows what the control layer writes into it.
wxTextCtrl* Make_Read_Only_Field(wxWindow* parent, const wxFont& font) {
    // The field takes no id of its own, so later code reaches it through the pointer the builder
    // stores.
    auto* field = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 Kvx_Text_Border, Numeric_Entry_Validator(false));
    field->SetFont(font);
    field->SetMinSize(wxSize(50, Standard_Row_Height()));
    // Equal minimum and maximum heights pin the field to one row, while -1 leaves its width free
    // to grow from 50.
    field->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    // This stops typing only; the program can still set the text.
    field->SetEditable(false);
    return field;
}

// The same look as the read-only field, but the user can type into it.
wxTextCtrl* Make_Digits_Field(wxWindow* parent, const wxFont& font) {
    auto* field = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 Kvx_Text_Border, Numeric_Entry_Validator(false));
    field->SetFont(font);
    field->SetMinSize(wxSize(50, Standard_Row_Height()));
    field->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    return field;
}

// The range is set before the value, so that the slider starts at 0 within 0 to maximum.
yqSlider* Make_Value_Slider(wxWindow* parent, int id, int maximum) {
    yqSlider* slider = Make_Slider_Row(parent, id);
    slider->SetRange(0, maximum);
    slider->SetValue(0);
    return slider;
}

// The framed group inside a section: the rows' controls are made on it.
wxPanel* Make_Group(wxPanel_Controls* section) {
    // The sizer made here is the one Frame_Rows later fetches from the group, so the two helpers
    // belong together.
    return Make_Default_Panel(section, new wxBoxSizer(wxVERTICAL));
}

// Puts the rows into the framed group and the group into a new returned sizer.
wxBoxSizer* Frame_Rows(wxPanel* group, wxBoxSizer* rows) {
    // Once added, the rows belong to the group's sizer. The outer sizer has no owner until the
    // caller puts it into a section.
    wxSizer* group_sizer = group->GetSizer();
    // An empty stretching spacer: it takes any spare height above the rows, and its border keeps
    // at least 3 pixels there.
    group_sizer->Add(0, 0, 1, wxTOP, 3);
    group_sizer->Add(rows, 0, wxEXPAND | wxALL, 5);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    return outer;
}

}  // namespace

// Builds the row above the panes and adds it to the given sizer, where the builders below return
// theirs to the host. The controls are made in the order in which they stand in the row, which is
// also the order the Tab key follows.
void Korvinex_Primary_UI::Build_Connect_Panel(wxBoxSizer* sizer) {
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    connect_panel = Make_Panel(this, panel_sizer, false);
    wxPanel* p = connect_panel;
    // The ampersands mark the access keys. Both captions begin with C, so the capture button uses
    // its second letter to keep the two keys apart.
    connect_button = Make_Button(p, Main_Id::Button_Connect_Camera, "&Connect Native Camera",
                                 controls_font, 0);
    capture_button = Make_Button(p, Main_Id::Button_Capture, "C&apture Data", controls_font, 0);
    auto* line_1 = new wxStaticLine(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
    auto* line_2 = new wxStaticLine(p, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL);
    // Both lines are added to the row with a stretch share like the buttons; this limit keeps them
    // thin.
    line_1->SetMaxSize(wxSize(3, -1));
    line_2->SetMaxSize(wxSize(3, -1));
    yqStaticText* zoom_label = Make_Static_Text(p, "Scale Display:", controls_font);
    zoom_slider = Make_Value_Slider(p, Main_Id::Slider_Zoom, 300);
    zoom_slider->SetMinSize(standard_min_size);
    zoom_field = new yqTextCtrl(p, Main_Id::Field_Zoom, Numeric_Entry_Validator(false));
    zoom_field->SetFont(controls_font);
    zoom_field->SetMinSize(wxSize(70, Standard_Row_Height()));
    zoom_field->SetMaxSize(wxSize(-1, Standard_Row_Height()));
    display_scale_choice = Make_Choice(p, Main_Id::Choice_Display_Scale, controls_font);
    // Only the height is changed; the width the choice already asked for is kept.
    display_scale_choice->SetMinSize(wxSize(display_scale_choice->GetMinSize().GetWidth(), Standard_Row_Height()));
    display_scale_choice->Bind(wxEVT_MOUSEWHEEL, &Korvinex_Primary_UI::Ignore_Mouse_Wheel, this);
    progress_bar = new yqProgress(p, wxID_ANY, 100);
    // The bar starts full, at its maximum of 100.
    progress_bar->Set_Value(100);
    progress_bar->SetMinSize(wxSize(250, -1));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(connect_button, 1, wxEXPAND | wxRIGHT, 5);
    row->Add(line_1, 1, wxEXPAND | wxRIGHT, 5);
    row->Add(capture_button, 1, wxEXPAND | wxRIGHT, 5);
    row->Add(line_2, 1, wxEXPAND | wxRIGHT, 5);
    row->Add(zoom_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // The slider's share of 3 against 1 for each button and for the progress bar gives it most of
    // the spare width.
    row->Add(zoom_slider, 3, wxEXPAND | wxRIGHT, 5);
    row->Add(zoom_field, 0, wxEXPAND | wxRIGHT, 5);
    row->Add(display_scale_choice, 0, wxEXPAND | wxRIGHT, 5);
    auto* progress_sizer = new wxBoxSizer(wxVERTICAL);
    progress_sizer->Add(progress_bar, 1, wxEXPAND | wxLEFT | wxRIGHT, 0);
    row->Add(progress_sizer, 1, wxEXPAND | wxALL, 0);
    panel_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
    sizer->Add(connect_panel, 0, wxEXPAND, 0);
}

// Builds both rows from one table and returns the framed group for the Camera section to place.
// The sizer is also kept in usb_rows. The control pointers are members, so a second call would
// make them point at the second set of controls.
wxBoxSizer* Korvinex_Primary_UI::Build_USB_Panel(wxPanel_Controls* section) {
    wxPanel* group = Make_Group(section);
    // The last three members are addresses of the class's own pointers. The loop writes each new
    // control through them, so a further row needs only a table entry and its members.
    struct Usb_Row {
        const char* label;
        int slider_id;
        int button_id;
        yqSlider** slider;
        wxTextCtrl** field;
        wxButton** button;
    };
    const Usb_Row rows_table[] = {
        {"USB Bandwidth:", 15016, Main_Id::Button_Usb_Bandwidth_Auto, &usb_bandwidth_slider,
         &usb_bandwidth_field, &usb_bandwidth_auto_button},
        {"USB Speed:", 15017, Main_Id::Button_Usb_Speed_Auto, &usb_speed_slider,
         &usb_speed_field, &usb_speed_auto_button},
    };
    auto* rows = new wxBoxSizer(wxVERTICAL);
    std::vector<yqStaticText*> labels;
    // Slider, field and button share the width of a row as 2, 1 and 1, beside a label of fixed
    // share.
    for (const Usb_Row& r : rows_table) {
        yqStaticText* label = Make_Static_Text(group, r.label, controls_font);
        labels.push_back(label);
        *r.slider = Make_Value_Slider(group, r.slider_id, 100);
        (*r.slider)->SetMinSize(standard_min_size);
        *r.field = Make_Read_Only_Field(group, controls_font);
        *r.button = Make_Button(group, r.button_id, "Auto", controls_font, 0);
        (*r.button)->SetMinSize(standard_min_size);
        (*r.button)->SetMaxSize(standard_max_size);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
        row->Add(*r.slider, 2, wxEXPAND | wxRIGHT, 3);
        row->Add(*r.field, 1, wxRIGHT, 3);
        row->Add(*r.button, 1, wxALL, 0);
        rows->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    }
    // Done after the loop, because the labels can only be matched in size once all of them exist.
    Equalise_Label_Sizes(labels);
    usb_rows = Frame_Rows(group, rows);
    return usb_rows;
}

// Works like the USB rows, from a table of pointers to members, with two differences: the values
// can be typed, and there is no button, so the slider takes three shares of the width to the
// field's one.
wxBoxSizer* Korvinex_Primary_UI::Build_ROI_Panel(wxPanel_Controls* section) {
    wxPanel* group = Make_Group(section);
    struct Roi_Row {
        const char* label;
        int slider_id;
        yqSlider** slider;
        wxTextCtrl** field;
    };
    const Roi_Row rows_table[] = {
        {"ROI: Horizontal:", 15018, &roi_horizontal_slider, &roi_horizontal_field},
        {"ROI: Vertical:", 15019, &roi_vertical_slider, &roi_vertical_field},
    };
    auto* rows = new wxBoxSizer(wxVERTICAL);
    std::vector<yqStaticText*> labels;
    for (const Roi_Row& r : rows_table) {
        yqStaticText* label = Make_Static_Text(group, r.label, controls_font);
        labels.push_back(label);
        *r.slider = Make_Value_Slider(group, r.slider_id, 100);
        *r.field = Make_Digits_Field(group, controls_font);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
        row->Add(*r.slider, 3, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
        row->Add(*r.field, 1, wxEXPAND, 0);
        rows->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    }
    // Matching label sizes make the sliders of both rows start at the same place.
    Equalise_Label_Sizes(labels);
    roi_rows = Frame_Rows(group, rows);
    return roi_rows;
}

// Hosts the greyscale check box and the dropped frames counter with its reset button. The counter
// is read-only, so its number changes from code alone.
wxBoxSizer* Korvinex_Primary_UI::Build_Transform_Panel(wxPanel_Controls* section) {
    wxPanel* group = Make_Group(section);
    greyscale_check = new wxCheckBox(group, Main_Id::Check_Greyscale, "Greyscale Transform");
    greyscale_check->SetFont(controls_font);
    auto* dropped_label = new yqStaticText(group, wxID_ANY, "Dropped Frames:", 0);
    // Measured in its font: the toolkit measures a label it has not drawn
    // in its default font.
    dropped_label->Set_Label_Font(controls_font);
    // The font must be set before this call, or the label's size would be worked out for the wrong
    // text height and width.
    dropped_label->Fit_To_Text();
    dropped_frames_field = Make_Read_Only_Field(group, controls_font);
    // ChangeValue sets the text without sending a text event, so no handler takes the starting
    // zero for input.
    dropped_frames_field->ChangeValue("0");
    reset_dropped_button =
        Make_Button(group, Main_Id::Button_Reset_Dropped, "Reset", controls_font, 0);
    reset_dropped_button->SetMinSize(standard_min_size);
    reset_dropped_button->SetMaxSize(standard_max_size);

    auto* check_row = new wxBoxSizer(wxHORIZONTAL);
    check_row->Add(greyscale_check, 0, wxALL, 0);
    auto* dropped_row = new wxBoxSizer(wxHORIZONTAL);
    dropped_row->Add(dropped_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    dropped_row->Add(dropped_frames_field, 2, wxRIGHT, 3);
    dropped_row->Add(reset_dropped_button, 1, 0, 0);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(check_row, 0, wxEXPAND | wxBOTTOM, 5);
    rows->Add(dropped_row, 0, wxEXPAND | wxBOTTOM, 5);
    transform_rows = Frame_Rows(group, rows);
    // A stretching spacer below the frame, outside the group, which takes the spare height so that
    // the group keeps its own.
    transform_rows->Add(0, 0, 1, wxEXPAND | wxTOP, 5);
    return transform_rows;
}

// The two flip boxes stand centred above two buttons of equal width. As with the other builders,
// the sizer is both stored in a member and returned.
wxBoxSizer* Korvinex_Primary_UI::Build_Snapshot_Panel(wxPanel_Controls* section) {
    wxPanel* group = Make_Group(section);
    flip_horizontal_check =
        Make_Check_Box(group, Main_Id::Check_Flip_Horizontal, "Horizontal Flop", controls_font);
    flip_vertical_check =
        Make_Check_Box(group, Main_Id::Check_Flip_Vertical, "Vertical Flip", controls_font);
    take_snapshot_button =
        Make_Button(group, Main_Id::Button_Take_Snapshot, "Take Snapshot", controls_font, 0);
    snapshot_config_button = Make_Button(group, Main_Id::Button_Snapshot_Config,
                                         "Snapshot Config", controls_font, 0);
    snapshot_config_button->SetToolTip("Click to set the object name for the snapshot mode.");
    // Both buttons get the same size limits, and with equal shares in their row they stay the same
    // width.
    for (wxButton* button : {take_snapshot_button, snapshot_config_button}) {
        button->SetMinSize(standard_min_size);
        button->SetMaxSize(standard_max_size);
    }
    auto* check_row = new wxBoxSizer(wxHORIZONTAL);
    check_row->Add(flip_horizontal_check, 0, wxEXPAND | wxRIGHT, 5);
    check_row->Add(flip_vertical_check, 0, wxEXPAND | wxRIGHT, 0);
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    button_row->Add(take_snapshot_button, 1, wxEXPAND | wxRIGHT, 5);
    button_row->Add(snapshot_config_button, 1, wxEXPAND | wxRIGHT, 0);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(check_row, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 10);
    rows->Add(button_row, 0, wxEXPAND | wxBOTTOM, 0);
    snapshot_rows = Frame_Rows(group, rows);
    return snapshot_rows;
}

// Skip(false) marks the event as handled, so it never reaches the control's own wheel handling.
// Bound to the display scale choice, it keeps the wheel from changing the selection while the
// pointer is over it.
void Korvinex_Primary_UI::Ignore_Mouse_Wheel(wxMouseEvent& event) { event.Skip(false); }

// During a long exposure key presses are swallowed; otherwise they go on to the control as usual.
// The flag is read through the pointer at each key, so a change of mode counts at once, and a null
// pointer means no long exposure.
void Korvinex_Primary_UI::Filter_Gain_Keys(wxKeyEvent& event) {
    const bool long_exposure = long_exposure_flag != nullptr && *long_exposure_flag;
    event.Skip(!long_exposure);
}
