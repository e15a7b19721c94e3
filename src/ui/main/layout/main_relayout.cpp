// Which rows of the control column are shown: every row exists for every
// camera, and the relayout shows exactly those whose feature flag the
// connected camera set. Also the section minimise buttons and the frames that
// group two rows of the Camera section.

#include <vector>

#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

const wxString Arrow_Up = wxString::FromUTF8("\xE2\x96\xB2");    // ▲
const wxString Arrow_Down = wxString::FromUTF8("\xE2\x96\xBC");  // ▼

// The row that holds a control: rows the builders do not keep as members
// are reached through one of their controls.
wxSizer* Row_Of(wxWindow* control) {
    return control != nullptr ? control->GetContainingSizer() : nullptr;
}

// A row counts as shown while its first item is.
bool Row_Shown(wxSizer* row) {
    if (row == nullptr || row->GetItemCount() == 0) return false;
    return row->GetItem(static_cast<size_t>(0))->IsShown();
}

void Show_Row(wxSizer* row, bool show) {
    if (row != nullptr) row->ShowItems(show);
}

// One row the relayout governs: a row sizer, or a single control, and the
// feature flag that shows it. Rows of another part of the window (the
// progress bar of the connect row, the software white balance block of the
// Preview Controls section) do not decide whether the section's placeholder
// shows, nor do rows nested in a block that has its own flag.
struct Row_Rule {
    int flag;
    wxSizer* row;
    wxWindow* control;
    bool counts;
};

Row_Rule Row(int flag, wxSizer* row, bool counts = true) { return {flag, row, nullptr, counts}; }
Row_Rule Control(int flag, wxWindow* control) { return {flag, nullptr, control, true}; }

void Show_Rule(const Row_Rule& rule, bool show) {
    Show_Row(rule.row, show);
    if (rule.control != nullptr) rule.control->Show(show);
}

// The Camera section's rows in the order they are decided (the debayer block
// comes twice, by the same flag).
std::vector<Row_Rule> Camera_Rules(UI__Korvinex_Capture& w) {
    return {Row(74, w.format_rows),
            Row(44, w.roi_rows),
            Row(43, w.debayer_rows),
            Row(1, Row_Of(w.usb_bandwidth_slider)),
            Row(2, Row_Of(w.usb_speed_slider)),
            Row(23, w.fast_preview_row),
            Row(34, w.shutter_row),
            Row(37, Row_Of(w.greyscale_check)),
            Row(38, Row_Of(w.dropped_frames_field)),
            Row(43, w.debayer_rows),
            Row(66, w.dslr_output_row),
            Row(22, w.exposure_delay_rows),
            Row(41, Row_Of(w.flip_horizontal_check)),
            Row(76, Row_Of(w.take_snapshot_button)),
            Control(69, w.custom_resolution_button)};
}

std::vector<Row_Rule> Thermal_Rules(UI__Korvinex_Capture& w) {
    // thermal_rows: update, state, fan, target, power, temperature, dew heater.
    return {Row(29, w.thermal_rows[5]), Row(31, w.thermal_rows[0]), Row(25, w.thermal_rows[3]),
            Row(26, w.thermal_rows[4]), Row(24, w.thermal_rows[1]), Row(32, w.thermal_rows[2]),
            Row(33, w.thermal_rows[6])};
}

// The Exposure section's rows; the four automatic and one-touch buttons only
// when asked for (outside long exposure mode, and when minimising).
std::vector<Row_Rule> Exposure_Rules(UI__Korvinex_Capture& w, bool with_automatic_buttons) {
    std::vector<Row_Rule> rules = {Row(42, w.binning_row),
                                   Row(40, w.bit_mapping_row),
                                   Row(20, Row_Of(w.progress_bar), false),
                                   Row(3, w.exposure_row),
                                   Row(19, w.exposure_scale_row),
                                   Row(4, w.gain_rows),
                                   Row(36, w.frame_integration_row)};
    if (with_automatic_buttons) {
        rules.push_back(Row(46, w.auto_exposure_row));
        rules.push_back(Row(50, w.one_touch_exposure_row));
        rules.push_back(Row(45, w.auto_gain_row));
        rules.push_back(Row(49, w.one_touch_gain_row));
    }
    for (const Row_Rule& rule :
         {Row(62, w.bulb_row), Row(57, w.battery_rows), Row(58, w.shutter_buttons_row),
          Row(59, w.iso_row), Row(60, w.f_stop_row), Row(61, w.dslr_wb_row),
          Row(63, w.colour_mode_row), Row(65, w.power_saving_row),
          Row(64, w.capture_target_row), Row(21, w.exposure_mode_row),
          Row(15, w.black_level_row)})
        rules.push_back(rule);
    return rules;
}

// The software block's gain row and its check box sit inside the block.
std::vector<Row_Rule> Preview_Rules(UI__Korvinex_Capture& w) {
    return {Row(39, w.preview_rows), Row(53, w.software_rows),
            Row(56, w.display_performance_rows), Row(54, w.software_gain_row, false),
            {55, nullptr, w.software_controls_check, false}};
}

std::vector<Row_Rule> Intensity_Rules(UI__Korvinex_Capture& w) {
    return {Row(5, w.intensity_rows[0]), Row(6, w.intensity_rows[1]),
            Row(7, w.intensity_rows[2]), Row(8, w.intensity_rows[3])};
}

std::vector<Row_Rule> Colour_Rules(UI__Korvinex_Capture& w) {
    // colour_rows: hue, saturation, WB general, red, green, blue, colour
    // temperature, tint.
    return {Row(9, w.colour_rows[0]),  Row(10, w.colour_rows[1]), Row(11, w.colour_rows[3]),
            Row(13, w.colour_rows[5]), Row(12, w.colour_rows[4]), Row(14, w.colour_rows[2]),
            Row(47, w.auto_wb_row),    Row(51, w.one_touch_wb_row), Row(16, w.colour_rows[6]),
            Row(17, w.colour_rows[7]), Row(75, w.software_wb_rows, false)};
}

// Shows each row by its flag; true when a row of the section itself is shown.
bool Apply_Rules(const UI__Korvinex_Capture& w, const std::vector<Row_Rule>& rules) {
    bool any = false;
    for (const Row_Rule& rule : rules) {
        const bool show = w.feature_flags[rule.flag] != 0;
        Show_Rule(rule, show);
        any = any || (show && rule.counts);
    }
    return any;
}

// A section's minimise button: the button array keeps the order Camera,
// Exposure, Image Intensity, Colour, Thermal, Histogram, Preview Controls,
// MISC, Vuvadur Profiles.
wxButton* Minimise_Button(UI__Korvinex_Capture& w, int index) {
    static const int entry[9] = {
        0,  // Camera
        5,  // Histogram
        1,  // Exposure
        6,  // Preview Controls
        2,  // Image Intensity
        3,  // Colour
        7,  // MISC
        8,  // Vuvadur Profiles
        4,  // Thermal
    };
    return w.minimise_buttons[entry[index]];
}

}  // namespace

void UI__Korvinex_Capture::Relayout() {
    // Before the window is built there is nothing to lay out.
    if (control_sizer == nullptr) return;
    const auto flag = [this](int n) { return feature_flags[size_t(n)] != 0; };

    if (!section_minimised[Section_Index_Profiles]) {
        Show_Row(profile_rows, flag(73));
        Show_Row(section_placeholder[Section_Index_Profiles], !camera_connected.load());
    }

    if (!section_minimised[Section_Index_Camera]) {
        const bool any = Apply_Rules(*this, Camera_Rules(*this));
        Show_Row(section_placeholder[Section_Index_Camera], !any);
        Show_Row(snapshot_rows, flag(41) || flag(76));
    }

    if (!section_minimised[Section_Index_Thermal]) {
        const bool any = Apply_Rules(*this, Thermal_Rules(*this));
        Show_Row(section_placeholder[Section_Index_Thermal], !any);
    }

    if (!section_minimised[Section_Index_Histogram]) Show_Row(histogram_row, true);

    if (!section_minimised[Section_Index_Exposure]) {
        // In long exposure mode the automatic and one-touch buttons keep
        // their visibility (the exposure mode shows and hides them).
        const bool any = Apply_Rules(*this, Exposure_Rules(*this, !long_exposure_mode));
        Show_Row(Row_Of(restart_with_gain_check), false);
        Show_Row(section_placeholder[Section_Index_Exposure], !any);
    }

    if (!section_minimised[Section_Index_Preview]) {
        const bool any = Apply_Rules(*this, Preview_Rules(*this));
        Show_Row(section_placeholder[Section_Index_Preview], !any);
        // Within the transform rows only those of the chosen transform show.
        if (flag(39)) Show_Transform_Rows();
    }

    if (!section_minimised[Section_Index_Intensity]) {
        const bool any = Apply_Rules(*this, Intensity_Rules(*this));
        Show_Row(section_placeholder[Section_Index_Intensity], !any);
    }

    // A greyscale stream keeps the colour rows as they are.
    if (!section_minimised[Section_Index_Colour] && !capture_state.greyscale.load()) {
        const bool any = Apply_Rules(*this, Colour_Rules(*this));
        Layout();
        Show_Row(section_placeholder[Section_Index_Colour], !any);
    }

    if (!section_minimised[Section_Index_Misc]) Show_Row(section_content[Section_Index_Misc], true);

    Update_Group_Frames();
    Refresh_Control_Panel();
}

void UI__Korvinex_Capture::Update_Group_Frames() {
    Show_Row(fast_preview_rows, Row_Shown(fast_preview_row) || Row_Shown(shutter_row));
    Show_Row(usb_rows,
             Row_Shown(Row_Of(usb_bandwidth_slider)) || Row_Shown(Row_Of(usb_speed_slider)));
    Show_Row(transform_rows,
             Row_Shown(Row_Of(greyscale_check)) || Row_Shown(Row_Of(dropped_frames_field)));
}

void UI__Korvinex_Capture::Toggle_Section(int index) {
    // While the controls are withdrawn after a pixel format the camera could
    // not deliver, only MISC folds.
    if (index != Section_Index_Misc && feature_flags[78] != 0) return;
    wxButton* button = Minimise_Button(*this, index);
    wxBoxSizer* end = section_end[index];

    if (section_minimised[index]) {
        section_minimised[index] = false;
        if (button != nullptr) {
            button->SetLabel(Arrow_Up);
            button->SetToolTip("Minimise");
        }
        if (index == Section_Index_Camera) {
            Show_Row(format_rows, true);
            Show_Row(Row_Of(take_snapshot_button), true);
        }
        if (index != Section_Index_Misc && index != Section_Index_Exposure) Show_Row(end, true);
        Relayout();
        if (index == Section_Index_Exposure) Show_Row(end, true);
        Refresh_Control_Panel();
        return;
    }

    // Lists are built whole and moved in: GCC 12 sees a null memmove in a
    // vector's assignment from a braced list (a false report, -Wnonnull).
    std::vector<Row_Rule> rows;
    switch (index) {
        case Section_Index_Camera:
            rows = Camera_Rules(*this);
            // The frames around grouped rows go with their rows.
            for (wxSizer* frame : {fast_preview_rows, usb_rows, transform_rows, snapshot_rows})
                rows.push_back(Row(0, frame));
            break;
        case Section_Index_Exposure:
            for (const Row_Rule& rule : Exposure_Rules(*this, true))
                if (rule.counts) rows.push_back(rule);
            rows.push_back(Row(0, Row_Of(restart_with_gain_check)));
            break;
        case Section_Index_Preview:
            rows = std::vector<Row_Rule>{Row(0, software_rows), Row(0, preview_rows), Row(0, display_performance_rows)};
            break;
        case Section_Index_Histogram:
            rows = std::vector<Row_Rule>{Row(0, histogram_row)};
            break;
        case Section_Index_Intensity:
            rows = Intensity_Rules(*this);
            break;
        case Section_Index_Colour:
            rows = Colour_Rules(*this);
            break;
        case Section_Index_Misc:
            rows = std::vector<Row_Rule>{Row(0, section_content[Section_Index_Misc])};
            break;
        case Section_Index_Profiles:
            rows = std::vector<Row_Rule>{Row(0, profile_rows)};
            break;
        case Section_Index_Thermal:
            rows = Thermal_Rules(*this);
            break;
        default:
            return;
    }
    Show_Row(section_placeholder[index], false);
    for (const Row_Rule& rule : rows) Show_Rule(rule, false);
    if (index != Section_Index_Misc) Show_Row(end, false);
    section_minimised[index] = true;
    if (button != nullptr) {
        button->SetLabel(Arrow_Down);
        button->SetToolTip("Maximise");
    }
    Refresh_Control_Panel();
}

void UI__Korvinex_Capture::On_Toggle_Section_Camera(wxCommandEvent&) {
    Toggle_Section(Section_Index_Camera);
}
void UI__Korvinex_Capture::On_Toggle_Section_Exposure(wxCommandEvent&) {
    Toggle_Section(Section_Index_Exposure);
}
void UI__Korvinex_Capture::On_Toggle_Section_Preview(wxCommandEvent&) {
    Toggle_Section(Section_Index_Preview);
}
void UI__Korvinex_Capture::On_Toggle_Section_Histogram(wxCommandEvent&) {
    Toggle_Section(Section_Index_Histogram);
}
void UI__Korvinex_Capture::On_Toggle_Section_Intensity(wxCommandEvent&) {
    Toggle_Section(Section_Index_Intensity);
}
void UI__Korvinex_Capture::On_Toggle_Section_Colour(wxCommandEvent&) {
    Toggle_Section(Section_Index_Colour);
}
void UI__Korvinex_Capture::On_Toggle_Section_Misc(wxCommandEvent&) {
    Toggle_Section(Section_Index_Misc);
}
void UI__Korvinex_Capture::On_Toggle_Section_Profiles(wxCommandEvent&) {
    Toggle_Section(Section_Index_Profiles);
}
void UI__Korvinex_Capture::On_Toggle_Section_Thermal(wxCommandEvent&) {
    Toggle_Section(Section_Index_Thermal);
}
