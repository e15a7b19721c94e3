/*
 * Supplies the starting values of the settings records. Plain defaults are the member initialisers
 * in the header; the code here adds the ones that need a list or the environment, and puts a live
 * Capture_Settings back to its defaults. No settings file is read or written here.
 */
#include "core/records.h"

#include <cstdlib>

#include "core/settings.h"

// Each flag is spelled out because the array would fill missing initialisers with false, which
// switches those notices off.
std::array<bool, 14> Show_Again_Flags = {true, true, true, true, true, true, true,
                                         true, true, true, true, true, true, true};

// The 14 names match keyword_count. The row lists themselves stay empty, because Read_File appends
// to them.
Fits_Metadata::Fits_Metadata()
    : default_keywords{"OBSERVER", "SITELAT", "SITELONG", "INSTRUME", "XPIXSZ",
                       "YPIXSZ",   "TELESCOP", "FOCALLEN", "APERTURE", "OBJECT",
                       "OBJCTRA",  "OBJCTDEC", "FILTER",   "COMMENT1"} {}

void Capture_Settings::Set_Defaults() {
    // A fresh object carries the header's defaults, so no value is repeated here. Assigning it
    // whole would also overwrite path, fits, reticle and the window geometry, hence the copy field
    // by field; a new field that should reset needs its own line.
    const Capture_Settings d;
    prefix = d.prefix;
    extension = d.extension;
    observer_name = d.observer_name;
    telescope_name = d.telescope_name;
    camera_name = d.camera_name;
    Sub_Folder.clear();
    naming_text.clear();
    spare_text_1.clear();
    spare_text_2.clear();
    spare_text_3.clear();

    fits_colour_type = d.fits_colour_type;
    file_extension = d.file_extension;
    index = d.index;
    snapshot_index = d.snapshot_index;
    snapshot_format = d.snapshot_format;
    save_directory_option = d.save_directory_option;
    save_options_16bit = d.save_options_16bit;
    save_options_8bit = d.save_options_8bit;
    run_duration_tlaps_intervals = d.run_duration_tlaps_intervals;
    run_duration_tlaps_frames = d.run_duration_tlaps_frames;
    run_duration_frames = d.run_duration_frames;
    run_duration_tlaps_min = d.run_duration_tlaps_min;
    run_duration_min = d.run_duration_min;
    run_duration_sec = d.run_duration_sec;
    run_duration_opt = d.run_duration_opt;
    spare_int_1 = d.spare_int_1;
    avi_frame_rate = d.avi_frame_rate;
    spare_int_2 = d.spare_int_2;
    startup_delay = d.startup_delay;
    save_16bit_map = d.save_16bit_map;
    saturation_colour_red = d.saturation_colour_red;
    saturation_colour_green = d.saturation_colour_green;
    saturation_colour_blue = d.saturation_colour_blue;
    reticle_colour_red = d.reticle_colour_red;
    reticle_colour_green = d.reticle_colour_green;
    reticle_colour_blue = d.reticle_colour_blue;
    reticle_type = d.reticle_type;
    dslr_save = d.dslr_save;
    bulb_time = d.bulb_time;
    gl_pan_speed = d.gl_pan_speed;
    font_size = d.font_size;
    calibration_frame_format = d.calibration_frame_format;
    run_duration_tlaps_sec = d.run_duration_tlaps_sec;
    timestamp_toggle = d.timestamp_toggle;
    spare_flag = d.spare_flag;
    save_directory_toggle = d.save_directory_toggle;
    timestamp_std = d.timestamp_std;
    timestamp_adv = d.timestamp_adv;
    ser_time_stamps = d.ser_time_stamps;
    auto_minimise = d.auto_minimise;
    version_check = d.version_check;
    display_units = d.display_units;
    gl_mouse_panning = d.gl_mouse_panning;
    run_duration_tlaps_timer_stop = d.run_duration_tlaps_timer_stop;
    run_duration_tlaps_separate_files = d.run_duration_tlaps_separate_files;
    run_duration_tlaps_immediate_start = d.run_duration_tlaps_immediate_start;
    // Both first-run markers are true again from here until the next Write_File clears them.
    fix_timeouts = d.fix_timeouts;
    startup_size = d.startup_size;
}

Solver_Config::Solver_Config() {
    tmp_image_path = "/tmp";
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        // A folder that is not a plain absolute path is not handed on to the solver.
        if (Is_Valid_Absolute_Path(value)) tmp_image_path = value;
        // The first non-empty variable decides, even when its value was refused: with
        // TMPDIR=scratch and TMP=/var/tmp the folder stays "/tmp".
        break;
    }
}
