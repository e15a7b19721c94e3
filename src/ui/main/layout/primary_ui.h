#pragma once
// The layout layer of the main window: the splitters with the observatory
// column on the left, the preview area in the middle, the control column on
// the right and the log panel below; the preview canvas of the preview mode;
// the status bar; the menu bar; and the operations that enable, lock and
// explain many controls at once. It keeps one pointer to every window it
// builds for the control layer, which handles every control, menu item,
// timer and notification through the main window's event table; the three
// log panel controls are the only ones handled here.
//
// Nothing is built by the constructor: the main window calls Build_Main_UI
// once its records have their start values and its timers exist.

#include <atomic>
#include <cstdint>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include "capture/capture_state.h"
#include "core/column_wheel.h"
#include "core/control_factory.h"
#include "core/drawn_widgets.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "display/histogram_panel.h"
#include "display/yq_preview_gl.h"
#include "display/yq_preview_sdl.h"
#include "ui/main/observatory/primary_ui_02.h"

// Indexes of the control sections' minimised flags, section sizers and
// placeholders.
enum Section_Index : int {
    Section_Index_Camera = 0,
    Section_Index_Histogram = 1,
    Section_Index_Exposure = 2,
    Section_Index_Preview = 3,
    Section_Index_Intensity = 4,
    Section_Index_Colour = 5,
    Section_Index_Misc = 6,
    Section_Index_Profiles = 7,
    Section_Index_Thermal = 8,
};

// The long tooltips that Set_Tooltips stores and the locks put back.
enum Tooltip_Index : int {
    Tip_Bit_Mapping = 0,
    Tip_Pixel_Format = 1,
    Tip_Resolution = 2,
    Tip_Frame_Integration = 3,
    Tip_Auto_Bayer = 4,
    Tip_Dslr_Processing = 5,
    Tip_Integration_Lock = 6,
    Tip_Debayer_Mode = 7,
    Tip_Display_Performance = 8,
    Tip_Spare = 9,
};

class Korvinex_Primary_UI : public Korvinex_Primary_UI_02 {
public:
    Korvinex_Primary_UI(const wxString& title, Capture_State* state, Capture_Settings* settings);
    ~Korvinex_Primary_UI() override;

    // Shuts the main window down and ends the program (with a restart).
    virtual void Shutdown_And_Exit() = 0;

    // Builds the whole window. preview_mode: 0 SDL canvas, 1 OpenGL canvas;
    // throws std::runtime_error for any other mode.
    void Build_Main_UI(std::atomic<int32_t>* preview_mode);
    // The window's size as it starts: from the settings (a fixed size, the
    // saved size, or maximised), within the work area and never smaller
    // than its panes need; centred on the screen.
    void Start_Size();
    void Build_Log_Panel();
    void Init_Preview_Mode(wxScrolledWindow* preview_area, std::atomic<int32_t>* preview_mode);
    void Set_Display_Scale(wxScrolledWindow* preview_area, std::atomic<int32_t>* preview_mode);
    void Build_Status_Bar();
    // What the panes need in the fonts they show: each column across with
    // its rows whole (and its scroll bar), the centre across the log row and
    // a usable preview, and down a usable preview and a few lines of the log.
    // `sized`: measured in the window as it is on the screen; else, while it
    // is built, with the widths the settings give.
    struct Pane_Needs {
        int right = 0;          // the control column
        int left = 0;           // the observatory column, inside its border
        int left_least = 0;     // as narrow as it goes (then it scrolls across)
        int centre = 0;         // the preview between its column buttons, and the log row
        int centre_height = 0;  // the preview above its column button
        int log_height = 0;     // the log row and a few lines of the log
    };
    Pane_Needs Measure_Panes(bool sized);
    // What the connect row above the panes needs (Measure_Panes).
    wxSize connect_least{0, 0};
    // The client size the panes need at the given widths and heights, the
    // connect row and the hidden panes counted.
    wxSize Panes_Client_Size(int left, int centre, int right, int centre_height, int log_height) const;
    // The largest client area whose window lies within the screen's work
    // area (the screen without the manager's panels, Work_Area).
    wxSize Largest_Client_Size() const;
    // Gives each pane the least size it needs, so that no splitter squeezes
    // it (a saved sash that cannot fit gives way), and the window the least
    // client size that holds them, within the work area. Where the work area
    // cannot hold them all, the control column and then the centre keep
    // theirs and the observatory column gives way (it scrolls across).
    // Returns the window's least client size.
    wxSize Keep_Panes_Usable(const Pane_Needs& needs);
    // Keeps the columns whole as their rows change (a camera's controls, a
    // larger font size, a column an earlier run left too narrow): the panes'
    // least sizes follow their content, the control column widens to its
    // rows, the observatory column to its own at the larger font sizes, and
    // a window narrower than that grows as far as the work area allows,
    // moved to stay inside it. A maximised window keeps the manager's size.
    void Keep_Columns_Whole();
    // The window's outer frame cut to the work area where it is larger, and
    // (Bring_Inside_Work_Area) moved back inside it.
    void Keep_Within_Work_Area_Size();
    void Bring_Inside_Work_Area();
    // The window was asked to be maximised and the manager has not yet
    // done so: its size is the manager's to give, not the columns'.
    bool maximise_pending = false;
    // The start size has been chosen once (it is chosen again as the rows
    // change until the window is shown).
    bool start_sized = false;
    wxSize start_client_size;
    // The window has been looked at on the screen once its manager placed it.
    bool placed_on_screen = false;
    // The observatory column's width as the settings or the user's last
    // move of its sash gave it: it gives way where the window is narrow and
    // comes back as far as a wider window allows.
    int left_wanted = 0;
    void Panels_Relaid() override { Keep_Columns_Whole(); }
    // Shows the text in the status bar's field and widens the field, never
    // below its starting width, so that the whole text shows in the bar's
    // font.
    void SetStatusText(const wxString& text, int number = 0) override;
    void Build_Menu_Bar(std::atomic<int32_t>* preview_mode);
    void Build_Panning_Menu();
    void Set_Connection_Monitor_Menu(bool on);

    // Enabling, locking and tooltips.
    void Set_Tooltips();
    void Set_Controls_Enabled(bool enable, int camera_mode);
    void Set_Controls_Enabled_On_Reset(bool enable);
    void Lock_Controls_For_Capture();
    void Lock_Controls_While_Exposing(bool enable);
    void Hide_Section_Sizers();
    void Refresh_Control_Panel();

    // Menu items by id; an id that no item carries changes nothing.
    void Menu_Enable(int id, bool enable);
    void Menu_Check(int id, bool check);
    bool Menu_Is_Checked(int id) const;

    // ---- State shared with the control layer.
    // Coarse ranges, current ranges and positions of the two stretch sliders.
    int stretch_state[10] = {10000, 1, 10000, 1, 10000, 1, 1801, 10000, 1, 1};
    wxString tooltip_text[10];
    wxFont small_font;        // 7 points: the status bar
    wxFont controls_font;     // 8 points: labels, controls, menu bar, log panel
    wxFont placeholder_font;  // 9 points: placeholders and the column buttons
    bool section_minimised[9] = {false, false, false, false, false, false, false, false, false};
    // Minimise buttons in the order Camera, Exposure, Image Intensity,
    // Colour, Thermal, Histogram, Preview Controls, MISC, Vuvadur Profiles.
    wxButton* minimise_buttons[9] = {};
    // The status bar's field widths: as built, widened for longer texts.
    std::vector<int> status_widths;
    // The log panel's row of controls above its list.
    wxBoxSizer* log_row = nullptr;
    wxSize standard_min_size{50, Standard_Row_Height()};
    wxSize standard_max_size{-1, Standard_Row_Height()};
    bool capture_dialog_open = false;
    Capture_State* state;
    Capture_Settings* settings;

    // ---- Window structure.
    wxBoxSizer* frame_sizer = nullptr;
    wxSplitterWindow* splitter_right = nullptr;   // 17006: [17007 | right panel]
    wxSplitterWindow* splitter_left = nullptr;    // 17007: [left panel | 17008]
    wxSplitterWindow* splitter_bottom = nullptr;  // 17008: [centre panel / log panel]
    wxPanel* right_panel = nullptr;
    wxPanel* left_panel = nullptr;
    wxPanel* centre_panel = nullptr;
    wxPanel* log_panel = nullptr;
    wxScrolledWindow* preview_area = nullptr;
    wxBoxSizer* preview_sizer = nullptr;
    wxScrolledWindow* control_column = nullptr;
    wxBoxSizer* control_sizer = nullptr;
    // The wheel over the observatory and control columns.
    Column_Wheel column_wheel;
    yqVertButton* column_left_button = nullptr;    // 12039
    yqVertButton* column_right_button = nullptr;   // 12040
    yqVertButton* column_bottom_button = nullptr;  // 12041
    wxChoice* log_type_choice = nullptr;           // 17009
    wxCheckBox* log_active_check = nullptr;        // 17010
    wxButton* log_clear_button = nullptr;          // 17011
    // One of the two preview canvases exists, by the preview mode.
    yqPreviewGL* gl_canvas = nullptr;
    yqPreviewSDL* sdl_canvas = nullptr;

    // ---- Menus that the control layer checks, enables and relabels.
    wxMenuBar* menu_bar = nullptr;
    wxMenu* options_menu = nullptr;
    wxMenu* reset_menu = nullptr;
    wxMenu* calibration_menu = nullptr;
    wxMenu* markers_menu = nullptr;
    wxMenu* filter_wheel_menu = nullptr;
    wxMenu* metadata_menu = nullptr;
    wxMenu* panning_menu = nullptr;

    // ---- Controls of the connect row and the control sections. The
    // section builders fill them; every operation here leaves a control
    // that is not built alone.
    wxButton* connect_button = nullptr;              // 12042
    wxButton* capture_button = nullptr;              // 12010
    wxButton* take_snapshot_button = nullptr;        // 12011
    wxButton* snapshot_config_button = nullptr;      // 12012
    wxButton* reset_dropped_button = nullptr;        // 12013
    wxButton* auto_wb_button = nullptr;              // 12014
    wxButton* expose_now_button = nullptr;           // 12016
    wxButton* live_view_button = nullptr;            // 12030
    wxButton* software_wb_button = nullptr;          // 12038
    wxChoice* resolution_choice = nullptr;           // 12044
    wxChoice* pixel_format_choice = nullptr;         // 12045
    wxChoice* frame_integration_choice = nullptr;    // 12046
    wxChoice* binning_choice = nullptr;              // 12047
    wxChoice* preview_transform_choice = nullptr;    // 12048
    wxChoice* bayer_pattern_choice = nullptr;        // 12049
    wxChoice* debayer_algorithm_choice = nullptr;    // 12050
    wxChoice* debayer_mode_choice = nullptr;         // 12051
    wxChoice* bit_mapping_choice = nullptr;          // 12052
    wxChoice* exposure_scale_choice = nullptr;       // 12055
    wxChoice* exposure_delay_choice = nullptr;       // 12056
    wxChoice* exposure_mode_choice = nullptr;        // 12057
    wxChoice* temperature_sensor_choice = nullptr;   // 12058
    wxChoice* shutter_mode_choice = nullptr;         // 12059
    wxChoice* display_scale_choice = nullptr;        // 12060
    wxChoice* iso_choice = nullptr;                  // 12061
    wxChoice* f_stop_choice = nullptr;               // 12062
    wxChoice* dslr_wb_choice = nullptr;              // 12063
    wxChoice* colour_mode_choice = nullptr;          // 12064
    wxChoice* capture_target_choice = nullptr;       // 12065
    wxChoice* power_saving_choice = nullptr;         // 12066
    wxChoice* adc_bits_choice = nullptr;             // 12067
    wxChoice* dslr_processing_choice = nullptr;      // 12068
    wxChoice* dslr_output_choice = nullptr;          // 12069
    wxChoice* cooler_update_choice = nullptr;        // 12070
    wxChoice* brightness_16_choice = nullptr;        // 12074
    wxChoice* profile_choice = nullptr;              // 12075
    wxCheckBox* greyscale_check = nullptr;           // 14000
    wxCheckBox* software_controls_check = nullptr;   // 14002
    wxCheckBox* software_save_check = nullptr;       // 14003
    wxCheckBox* auto_bayer_check = nullptr;          // 14004
    wxCheckBox* display_performance_check = nullptr; // 14007
    wxCheckBox* software_wb_brightness_check = nullptr;  // 14009
    wxCheckBox* flip_horizontal_check = nullptr;     // 14011
    wxCheckBox* flip_vertical_check = nullptr;       // 14012
    yqSlider64* exposure_slider = nullptr;           // 15000
    yqSlider* zoom_slider = nullptr;                 // 15015
    yqSlider* software_sliders[4] = {};              // 15020 to 15023
    yqSlider* display_performance_slider = nullptr;  // 15026
    wxTextCtrl* bulb_field = nullptr;                // 16002
    yqTextCtrl* zoom_field = nullptr;                // 16006
    wxTextCtrl* software_fields[4] = {};             // 16020 to 16023
    wxTextCtrl* display_performance_field = nullptr;  // beside slider 15026
    // Per section (Section_Index order): the section's panel, its content
    // sizer, its end sizer and its placeholder.
    wxPanel* section_panel[9] = {};
    wxBoxSizer* section_content[9] = {};
    wxBoxSizer* section_end[9] = {};
    wxBoxSizer* section_placeholder[9] = {};

    // ==== Control column sections and loose control rows ====
    void Build_Connect_Panel(wxBoxSizer* sizer);
    wxBoxSizer* Build_ROI_Panel(wxPanel_Controls* section);
    wxBoxSizer* Build_USB_Panel(wxPanel_Controls* section);
    wxBoxSizer* Build_Transform_Panel(wxPanel_Controls* section);
    wxBoxSizer* Build_Snapshot_Panel(wxPanel_Controls* section);
    void Build_Camera_Section(wxWindow* parent);
    wxBoxSizer* Build_Format_Rows(wxPanel_Controls* section);
    wxBoxSizer* Build_Fast_Preview_Rows(wxPanel_Controls* section);
    wxBoxSizer* Build_Debayer_Rows(wxPanel_Controls* section);
    void Build_Exposure_Section(wxWindow* parent);
    wxBoxSizer* Build_Exposure_Rows(wxPanel_Controls* section);
    wxBoxSizer* Build_Digital_Camera_Rows(wxPanel_Controls* section);
    wxBoxSizer* Build_Exposure_Option_Rows(wxPanel_Controls* section);
    wxBoxSizer* Build_Exposure_Delay_Panel(wxPanel_Controls* section);
    void Build_Intensity_Section(wxWindow* parent);
    wxBoxSizer* Build_Intensity_Rows(wxPanel_Controls* section);
    void Build_Colour_Section(wxWindow* parent);
    wxBoxSizer* Build_Colour_Rows(wxPanel_Controls* section);
    void Build_Profiles_Section(wxWindow* parent);
    void Build_Thermal_Section(wxWindow* parent);
    wxBoxSizer* Build_Thermal_Rows(wxPanel_Controls* section);
    void Build_Misc_Section(wxWindow* parent);
    void Build_Histogram_Section(wxWindow* parent, std::atomic<int32_t>* preview_mode);
    void Build_Preview_Section(wxWindow* parent);
    wxBoxSizer* Build_Preview_Rows(wxPanel_Controls* section);
    wxBoxSizer* Build_Software_Controls(wxPanel_Controls* section);
    wxBoxSizer* Build_Software_WB_Row(wxPanel* group);
    wxBoxSizer* Build_Display_Performance_Panel(wxPanel_Controls* section);
    wxBoxSizer* Build_Misc_Rows(wxPanel_Controls* section);
    // Turning the wheel over a choice never changes its selection.
    void Ignore_Mouse_Wheel(wxMouseEvent& event);
    // Keys move the gain slider only outside long exposure mode.
    void Filter_Gain_Keys(wxKeyEvent& event);
    // The main window's long exposure mode flag, which the control layer
    // keeps; none means never in long exposure mode.
    const bool* long_exposure_flag = nullptr;

    // Connect row.
    wxPanel* connect_panel = nullptr;
    yqProgress* progress_bar = nullptr;
    // USB, region of interest, transform and snapshot rows.
    yqSlider* usb_bandwidth_slider = nullptr;        // 15016
    yqSlider* usb_speed_slider = nullptr;            // 15017
    wxTextCtrl* usb_bandwidth_field = nullptr;
    wxTextCtrl* usb_speed_field = nullptr;
    wxButton* usb_bandwidth_auto_button = nullptr;   // 12028
    wxButton* usb_speed_auto_button = nullptr;       // 12027
    yqSlider* roi_horizontal_slider = nullptr;       // 15018
    yqSlider* roi_vertical_slider = nullptr;         // 15019
    wxTextCtrl* roi_horizontal_field = nullptr;
    wxTextCtrl* roi_vertical_field = nullptr;
    wxTextCtrl* dropped_frames_field = nullptr;
    // Camera section.
    wxButton* custom_resolution_button = nullptr;    // 12021
    wxCheckBox* fast_preview_check = nullptr;        // 14005
    wxTextCtrl* fast_preview_field = nullptr;
    wxCheckBox* shutter_state_check = nullptr;       // 14006
    wxTextCtrl* shutter_state_field = nullptr;
    wxTextCtrl* output_info_field = nullptr;
    // Exposure section.
    yqSlider* black_level_slider = nullptr;          // 15008
    yqTextCtrl* black_level_field = nullptr;         // 16014
    yqTextCtrl* exposure_field = nullptr;            // 16001
    yqSlider* gain_slider = nullptr;                 // 15001
    yqTextCtrl* gain_field = nullptr;                // 16000
    wxCheckBox* restart_with_gain_check = nullptr;   // 14017
    wxButton* fire_shutter_button = nullptr;         // 12025
    wxButton* shutter_loop_button = nullptr;         // 12029
    wxGauge* battery_gauge = nullptr;
    wxButton* auto_exposure_button = nullptr;        // 12015
    wxButton* one_touch_exposure_button = nullptr;   // 12017
    wxButton* auto_gain_button = nullptr;            // 12018
    wxButton* one_touch_gain_button = nullptr;       // 12019
    // Image Intensity section: gamma, brightness, contrast, sharpness.
    yqSlider* intensity_sliders[4] = {};             // 15002, 15003, 15004, 15007
    yqTextCtrl* intensity_fields[4] = {};            // 16003, 16004, 16005, 16009
    wxBoxSizer* intensity_rows[4] = {};
    // Colour section: hue, saturation, WB general, red, green, blue, colour
    // temperature and tint.
    yqSlider* colour_sliders[8] = {};    // 15006, 15005, 15009, 15010, 15012, 15011, 15013, 15014
    yqTextCtrl* colour_fields[8] = {};   // 16008, 16007, 16010, 16011, 16013, 16012, 16015, 16016
    wxBoxSizer* colour_rows[8] = {};
    wxButton* one_touch_wb_button = nullptr;         // 12020
    wxBoxSizer* auto_wb_row = nullptr;
    wxBoxSizer* one_touch_wb_row = nullptr;
    // Vuvadur Profiles section.
    wxButton* profile_buttons[4] = {};               // 12034 New, 12037 Load, 12036 Save, 12035 Manage
    wxBoxSizer* profile_rows = nullptr;
    // Thermal section.
    wxChoice* cooler_state_choice = nullptr;         // 12073
    wxChoice* cooling_fan_choice = nullptr;          // 12071
    wxChoice* dew_heater_choice = nullptr;           // 12072
    yqSlider* cooler_target_slider = nullptr;        // 15027
    wxTextCtrl* cooler_state_field = nullptr;
    wxTextCtrl* cooling_fan_field = nullptr;
    wxTextCtrl* cooler_target_field = nullptr;
    wxTextCtrl* cooler_power_field = nullptr;        // 16017
    wxTextCtrl* temperature_field = nullptr;
    wxTextCtrl* dew_heater_field = nullptr;
    wxBoxSizer* thermal_rows[7] = {};  // update, state, fan, target, power, temperature, dew heater
    // MISC section.
    wxButton* donate_button = nullptr;               // 12023
    wxButton* version_button = nullptr;              // 12022
    wxButton* contact_button = nullptr;              // 12024
    wxBoxSizer* misc_rows = nullptr;
    // Histogram section: the histogram panel and the row that holds it. The
    // byte flag is cleared by the panel whenever its engine starts and by the
    // window when it is maximised.
    wxBoxSizer* histogram_row = nullptr;
    Korvinex_Histogram* histogram = nullptr;
    uint8_t histogram_shared_flag = 0;
    // Preview Controls section.
    wxCheckBox* preview_stretch_check = nullptr;     // 14010
    wxCheckBox* equalisation_check = nullptr;        // 14013
    yqSlider* transform_coefficient_slider = nullptr;  // 15024
    wxTextCtrl* transform_coefficient_field = nullptr; // 16019
    yqSlider* stretch_slider = nullptr;              // 15028
    yqSlider* black_point_slider = nullptr;          // 15029
    wxCheckBox* stretch_fine_check = nullptr;        // 14014
    wxCheckBox* black_point_fine_check = nullptr;    // 14015
    wxTextCtrl* stretch_field = nullptr;
    wxTextCtrl* black_point_field = nullptr;
    wxCheckBox* negative_preview_check = nullptr;    // 14016
    wxCheckBox* software_wb_save_check = nullptr;    // 14008
    wxBoxSizer* preview_rows = nullptr;
    wxBoxSizer* transform_coefficient_row = nullptr;
    wxBoxSizer* stretch_rows = nullptr;
    wxBoxSizer* software_rows = nullptr;
    wxBoxSizer* software_save_row = nullptr;
    wxBoxSizer* software_gain_row = nullptr;
    wxBoxSizer* software_wb_rows = nullptr;
    // Row groups, shown and hidden as units by the relayout.
    wxBoxSizer* usb_rows = nullptr;
    wxBoxSizer* roi_rows = nullptr;
    wxBoxSizer* transform_rows = nullptr;
    wxBoxSizer* snapshot_rows = nullptr;
    wxBoxSizer* display_performance_rows = nullptr;
    wxBoxSizer* format_rows = nullptr;
    wxBoxSizer* dslr_output_row = nullptr;
    wxBoxSizer* fast_preview_rows = nullptr;
    wxBoxSizer* fast_preview_row = nullptr;
    wxBoxSizer* shutter_row = nullptr;
    wxBoxSizer* debayer_rows = nullptr;
    wxBoxSizer* dslr_processing_row = nullptr;
    wxBoxSizer* exposure_delay_rows = nullptr;
    wxBoxSizer* black_level_row = nullptr;
    wxBoxSizer* exposure_row = nullptr;
    wxBoxSizer* exposure_scale_row = nullptr;
    wxBoxSizer* exposure_mode_row = nullptr;
    wxBoxSizer* gain_rows = nullptr;
    wxBoxSizer* bulb_row = nullptr;
    wxBoxSizer* shutter_buttons_row = nullptr;
    wxBoxSizer* live_view_row = nullptr;
    wxBoxSizer* battery_rows = nullptr;
    wxBoxSizer* iso_row = nullptr;
    wxBoxSizer* f_stop_row = nullptr;
    wxBoxSizer* dslr_wb_row = nullptr;
    wxBoxSizer* colour_mode_row = nullptr;
    wxBoxSizer* power_saving_row = nullptr;
    wxBoxSizer* capture_target_row = nullptr;
    wxBoxSizer* auto_exposure_row = nullptr;
    wxBoxSizer* one_touch_exposure_row = nullptr;
    wxBoxSizer* auto_gain_row = nullptr;
    wxBoxSizer* one_touch_gain_row = nullptr;
    wxBoxSizer* binning_row = nullptr;
    wxBoxSizer* bit_mapping_row = nullptr;
    wxBoxSizer* frame_integration_row = nullptr;
    // ==== end of the control column sections ====

protected:
    void On_Log_Panel(wxCommandEvent& event);
};
