// The start state of the main window's fixed choices, menu check marks, save
// folder and profile list: set once at start-up and again by every master
// reset, so that after a disconnection the window looks as it did at
// start-up. Every list is emptied before it is filled.

#include <boost/filesystem.hpp>
#include <initializer_list>
#include <stdexcept>

#include "core/log.h"
#include "profiles/profile_ctrl.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

// A null control is skipped, so a list that was not built costs nothing here. A negative selection
// leaves the list with nothing chosen, because Clear has already dropped the old choice.
void Fill(wxChoice* choice, std::initializer_list<const char*> items, int selection) {
    if (choice == nullptr) return;
    choice->Clear();
    for (const char* item : items) choice->Append(wxString::FromUTF8(item));
    if (selection >= 0) choice->SetSelection(selection);
}

void Enable_Control(wxWindow* window, bool enable) {
    if (window != nullptr) window->Enable(enable);
}

// The match is exact on all three channels: 0, 255, 0 is green, while 10, 255, 0 matches none of
// the menu's colours.
bool Is_Colour(int red, int green, int blue, int r, int g, int b) {
    return red == r && green == g && blue == b;
}

}  // namespace

// The order of steps matters. The colours go into the capture state before the menu marks are
// worked out from it, the lists are filled before anything selects in them, and the monitor's run
// state is set before its menu is updated.
void UI__Korvinex_Capture::Populate_Choices() {
    using namespace Main_Id;
    // Here s holds the live values, read with load and replaced with exchange, whose returned old
    // value is not needed. c holds the settings that many of them start from.
    Capture_State& s = capture_state;
    Capture_Settings& c = capture_settings;

    // 1. Marker and reticle colours.
    s.saturation_colour[0].exchange(c.saturation_colour_red);
    s.saturation_colour[1].exchange(c.saturation_colour_green);
    s.saturation_colour[2].exchange(c.saturation_colour_blue);
    s.reticle_colour[0].exchange(c.reticle_colour_red);
    s.reticle_colour[1].exchange(c.reticle_colour_green);
    s.reticle_colour[2].exchange(c.reticle_colour_blue);

    // 2 to 12. The fixed choices.
    Fill(brightness_16_choice, {"Not Active", "2", "4", "6", "8", "12", "16", "24", "32", "64"}, 0);
    // Field and slider must show the same zoom, so both are set to 100, and the slider's default
    // value is set to match.
    if (zoom_field != nullptr) zoom_field->Set_Committed_Value("100 %");
    if (zoom_slider != nullptr) {
        zoom_slider->SetValue(100);
        zoom_slider->Set_Default_Value(100);
    }
    Fill(frame_integration_choice,
         {"NONE", "x2", "x4", "x8", "x10", "x15", "x20", "x50", "x100", "x150", "x200", "x250"}, 0);
    Enable_Control(frame_integration_choice, true);
    // Selection 1 makes LINEAR the starting transform, not the first entry.
    Fill(preview_transform_choice,
         {"Clipping", "LINEAR", "ArcSinH Stretch", "ArcSinH 1", "ArcSinH 2"}, 1);
    Fill(shutter_mode_choice, {"MANUAL", "AUTO"}, 0);
    Fill(temperature_sensor_choice, {"0"}, 0);
    // With -1 no pattern is selected at this point.
    Fill(bayer_pattern_choice, {"RGGB", "BGGR", "GBRG", "GRBG"}, -1);
    Fill(debayer_algorithm_choice,
         {"Nearest Neighbour", "Bilinear Interpolation", "HQ Linear Interpolation",
          "AHD (Quality / Slow)"},
         0);
    Enable_Control(debayer_algorithm_choice, true);
    Fill(display_scale_choice,
         {"FIT", "25%", "50%", "75%", "100%", "150%", "200%", "250%", "300%"}, 0);
    // It stands beside the zoom field unstretched: as wide as its entries.
    Fit_Choice_To_Entries(display_scale_choice);
    // The fitted list has a new width, so the panel is laid out again to give it that space.
    if (connect_panel != nullptr) connect_panel->Layout();
    Enable_Control(display_scale_choice, false);
    Fill(exposure_mode_choice, {"Frame Mode (Trigger)", "Video Mode"}, 1);
    // Left unselected here, because the switch further down chooses the entry from the stored
    // debayer mode.
    Fill(debayer_mode_choice, {"Debayer: Full", "Debayer: None", "Colour Display / RAW Out"}, -1);
    Fill(cooler_update_choice, {"1 second", "5 seconds", "10 seconds", "30 seconds"}, 2);
    Fill(exposure_delay_choice,
         {"No Delay", "1s", "2s", "5s", "10s", "15s", "30s", "60s", "Stop Exposing"}, 0);

    // 13 to 15. Exposure delay, software save, debayer mode.
    Enable_Control(expose_now_button, false);
    Enable_Control(software_save_check, false);
    if (debayer_mode_choice != nullptr) {
        // The stored mode numbers do not follow the order of the list: mode 1 selects entry 2
        // (Colour Display / RAW Out), mode 2 entry 0 (Debayer: Full) and mode 0 entry 1 (Debayer:
        // None). Reordering the entries means changing these indices too. An unknown mode leaves
        // the list unselected.
        switch (s.debayer_mode.load()) {
            case 1: debayer_mode_choice->SetSelection(2); break;
            case 2: debayer_mode_choice->SetSelection(0); break;
            case 0: debayer_mode_choice->SetSelection(1); break;
            default: break;
        }
    }
    if (software_wb_brightness_check != nullptr)
        software_wb_brightness_check->SetValue(s.wb_brightness_correction.load());
    // The program's own white balance is off after a reset: its button and
    // options say so.
    if (s.software_wb.load() <= 0) {
        // Reached only when software_wb is 0 or less; with a value above 0 the label and the boxes
        // keep what they show.
        if (software_wb_button != nullptr) software_wb_button->SetLabel("Kvx Auto WB: OFF");
        if (software_wb_save_check != nullptr) {
            software_wb_save_check->SetValue(false);
            software_wb_save_check->Enable(false);
        }
        // Disabling the box keeps its tick, so it still shows the brightness correction loaded
        // above.
        Enable_Control(software_wb_brightness_check, false);
    }
    Apply_Debayer_Mode(true);
    Enable_Control(auto_bayer_check, true);
    Enable_Control(debayer_mode_choice, true);

    // 16 and 17. 16-bit mapping and display performance.
    Fill(bit_mapping_choice, {"Map to Lower", "Map to Upper"}, c.save_16bit_map >= 1 ? 1 : 0);
    // ChangeValue, unlike SetValue, sends no text event, so no handler takes this for user input.
    if (bulb_field != nullptr) bulb_field->ChangeValue("Not Active");
    if (display_performance_slider != nullptr) display_performance_slider->SetValue(0);
    // Slider position 0, quality 1 and the text Max Quality describe one and the same state and
    // have to change together.
    s.display_quality.exchange(1);
    if (display_performance_field != nullptr) display_performance_field->ChangeValue("Max Quality");

    // 18. The connection monitor starts as the user left it.
    monitor_settings.run_state = monitor_settings.primary_state;

    // 19 to 25. Menu check marks and enabled states.
    for (int id = Menu_Capture_Flats; id <= Menu_Realtime_Dark; ++id) Menu_Enable(id, false);
    // Disabling a menu item does not remove its check mark, so the two realtime marks are cleared
    // separately.
    Menu_Check(Menu_Realtime_Flat, false);
    Menu_Check(Menu_Realtime_Dark, false);

    // The colour is read back from the state filled in step 1. A stored 0, 0, 255 ticks only Blue;
    // a mixed colour such as 255, 128, 0 clears all three marks.
    const int sr = s.saturation_colour[0].load(), sg = s.saturation_colour[1].load(),
              sb = s.saturation_colour[2].load();
    Menu_Check(Menu_Saturation_Red, Is_Colour(sr, sg, sb, 255, 0, 0));
    Menu_Check(Menu_Saturation_Green, Is_Colour(sr, sg, sb, 0, 255, 0));
    Menu_Check(Menu_Saturation_Blue, Is_Colour(sr, sg, sb, 0, 0, 255));
    Menu_Check(Menu_Show_Saturation, false);
    const int rr = s.reticle_colour[0].load(), rg = s.reticle_colour[1].load(),
              rb = s.reticle_colour[2].load();
    Menu_Check(Menu_Reticle_Red, Is_Colour(rr, rg, rb, 255, 0, 0));
    Menu_Check(Menu_Reticle_Green, Is_Colour(rr, rg, rb, 0, 255, 0));
    Menu_Check(Menu_Reticle_Blue, Is_Colour(rr, rg, rb, 0, 0, 255));
    Menu_Check(Menu_Show_Reticle, false);

    // The ratios item is ticked although it is disabled just below. Of the wheel items set here,
    // only Connect is enabled.
    Menu_Check(Menu_Wheel_Ratios, true);
    Menu_Enable(Menu_Wheel_Config, false);
    Menu_Enable(Menu_Wheel_Disconnect, false);
    Menu_Enable(Menu_Wheel_Ratios, false);
    Menu_Enable(Menu_Wheel_Connect, true);

    Menu_Check(Menu_Remember_Size, c.start_size_auto);
    Menu_Enable(Menu_Disconnect_Camera, false);
    Set_Font_Size();

    // Each branch sets both items, so a reset also clears the mark left by the other unit.
    if (c.display_units) {
        Menu_Check(Menu_Percentage_Units, true);
        Menu_Check(Menu_Native_Units, false);
        Log_Line("[MAIN] Units are in percentages", 37);
    } else {
        Menu_Check(Menu_Percentage_Units, false);
        Menu_Check(Menu_Native_Units, true);
        Log_Line("[MAIN] Units are native", 37);
    }
    // Uses the run state copied from the primary state above, so that copy has to come first.
    Set_Connection_Monitor_Menu(monitor_settings.run_state);

    // Pairs each reticle type with its menu id, so the types do not depend on the order of the
    // ids.
    struct Reticle_Item {
        int type;
        int id;
    };
    static constexpr Reticle_Item reticle_items[] = {
        {0, Menu_Reticle_Concentric}, {1, Menu_Reticle_Crosshair},  {2, Menu_Reticle_Thirds},
        {3, Menu_Reticle_Edge_Centre}, {4, Menu_Reticle_Perimeter},
        {5, Menu_Reticle_Concentric_Custom}};
    // A type outside 0 to 5 leaves the marks, the configuration item and the live type as they
    // were. Type 2 ticks Thirds and disables the custom configuration; type 5 ticks the custom
    // concentric item and enables it.
    if (c.reticle_type >= 0 && c.reticle_type <= 5) {
        for (const Reticle_Item& item : reticle_items) Menu_Check(item.id, item.type == c.reticle_type);
        Menu_Enable(Menu_Reticle_Custom_Config, c.reticle_type == 5);
        s.reticle_type.exchange(c.reticle_type);
    }

    Menu_Check(Menu_Hardware_Acceleration, preview_mode.load() != 0);

    // 26 and 27. Image controls off until a camera streams.
    Set_Controls_Enabled(false, camera_mode);
    Update_Stretch_Mode();
    if (auto_bayer_check != nullptr) auto_bayer_check->SetValue(true);
    s.error_after_frames.exchange(monitor_settings.timeout_frame_count);
    // The stored buffer count applies only when the user chose to keep it; otherwise 32 is used.
    s.transfer_buffers.exchange(v4l2_settings.buffer_save ? v4l2_settings.buffer_count : 32);

    // 28 and 29. Bayer, binning, greyscale, software sliders, DSLR processing.
    Enable_Control(bayer_pattern_choice, true);
    // These lists are enabled after Set_Controls_Enabled(false, ...), so they end up enabled
    // whatever that call did to them.
    Enable_Control(binning_choice, true);
    if (greyscale_check != nullptr) greyscale_check->SetValue(false);
    for (yqSlider* slider : software_sliders) Enable_Control(slider, false);
    for (wxTextCtrl* field : software_fields) Enable_Control(field, false);
    Fill(dslr_processing_choice, {"Active", "Inactive"}, s.dslr_processing.load() ? 0 : 1);

    // 30. The save folder.
    namespace fs = boost::filesystem;
    // The calls that take an error code report failure through it instead of throwing, so a folder
    // that cannot be made is logged and the start-up goes on to the profiles.
    boost::system::error_code ec;
    const bool exists = fs::exists(c.path, ec);
    if (!exists || ec) {
        ec.clear();
        // Missing parent folders are created as well. A folder that already exists is not an
        // error, which covers the case where only the existence check failed.
        fs::create_directories(c.path, ec);
        // Gives the owner full access and everyone else none. It applies to the last folder of the
        // path only, and an error here is logged by the same branch as a failed creation.
        if (!ec) fs::permissions(c.path, fs::owner_all, ec);
        if (ec) {
            Log_Line("[MAIN] Unable to create the top level directory: " + ec.message() + " - " +
                         c.Sub_Folder,
                     31);
        } else {
            Log_Line("[MAIN]: Created the top level directory: " + c.path, 37);
        }
    }

    // 31. Profiles: the stored names, the current one selected.
    if (profile_choice != nullptr) {
        // Reading the profiles can throw. Catching it here keeps the rest of the window usable,
        // with one placeholder entry in the list.
        try {
            profile_ctrl controller(this);
            Fill_Profile_Choice(controller);
        } catch (const std::exception& e) {
            Log_Line(std::string("[MAIN] Unable to read the camera profiles: ") + e.what(), 31);
            // The list may be partly filled when the exception arrives, so it is emptied first.
            // Either placeholder then becomes entry 0, which makes the selection below valid.
            profile_choice->Clear();
            if (First_Run)
                profile_choice->Insert("No Profiles Defined", 0);
            else
                profile_choice->Append("Database Error");
            profile_choice->SetSelection(0);
        }
    }
}
