// The camera and capture sections of the capture log: camera information,
// capture settings, camera settings, digital camera settings, thermal and
// software controls, calibration. They read the camera through its
// processor and the shared records; a failure passes to Write_Log.

#include <exception>
#include <string>

#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "core/records.h"
#include "core/texts.h"
#include "output/capture_log.h"
#include "profiles/kvx_database.h"

namespace Korvinex {

namespace {

// Default stream formatting: at most six significant digits.
std::string Number(double value) { return Kvx_Database::Number_Text(value); }

// " °C" with the degree sign as one Latin-1 byte.
const std::string Degrees_C = std::string(" ") + '\xB0' + "C";

// Codes 0, 1 and 3 have their own text; every other value, 2 included, comes out as GBRG, so a new
// code needs its own case to be told apart.
std::string Pattern_Text(int pattern) {
    switch (pattern) {
        case 0: return "RGGB";
        case 1: return "BGGR";
        case 3: return "GRBG";
        default: return "GBRG";
    }
}

// A number outside 1024 to 1027 puts the word Error in the value column instead of throwing, so
// the rest of the log is still composed.
std::string Algorithm_Text(int algorithm) {
    switch (algorithm) {
        case 1024: return "Nearest Neighbour";
        case 1025: return "Bilinear";
        case 1026: return "HQ Linear Interpolation";
        case 1027: return "Adaptive Homogeneity Directed (AHD)";
        default: return "Error";
    }
}

// The part of a master's path after its last "/".
std::string Master_Name(const std::string* path) {
    // The result always has text to print unless the path ends in a slash, which gives an empty
    // name. "/masters/flat_01.fits" gives "flat_01.fits"; a null pointer, an empty path or a path
    // without any slash gives ERROR.
    if (path == nullptr) return "ERROR";
    const std::string::size_type slash = path->rfind('/');
    return slash == std::string::npos ? "ERROR" : path->substr(slash + 1);
}

}  // namespace

// Until Set_Control_Flags has supplied the table nothing counts as offered, and the lines that
// depend on a control are left out. The number is not checked against the table's size; the
// highest one asked for here is 44, which is why at least 45 bytes are needed.
bool Capture_Log::Offers(int control) const { return control_flags_ != nullptr && control_flags_[control] != 0; }

// The division drops the fraction: at 1000 units per millisecond, 2500000 gives 2500 and 999 gives
// 0, a zero that Camera_Settings_Section relies on to spot exposures below a millisecond. A unit
// count of zero or less is replaced by 1, which avoids dividing by zero and returns the exposure
// unscaled.
int64_t Capture_Log::Exposure_Ms() const {
    const int units = processor_->Get_Exposure_Units();
    return state_->exposure.load() / (units > 0 ? units : 1);
}

std::string Capture_Log::Colour_Order_Text() const {
    const int format = state_->output_format.load();
    // Output formats 0 to 2 are reported as BGR whatever the sensor is; the sensor kind decides
    // for the other formats alone.
    if (format >= 0 && format <= 2) return "BGR";
    return processor_->Get_Sensor_Kind() == 1 ? "BGR" : "RGB";
}

// ---- Camera information.

int32_t Capture_Log::Value_In_Use(int control, const std::atomic<int32_t>& requested) const {
    // Under the camera's automatic mode the camera chooses the value, and
    // the one last asked for may not be in use: the camera's own answer is
    // the value in use; the one asked for stands when it cannot be read.
    const int id = processor_->Map_Control_Id(control);
    // Three cases end at the requested value: the camera has no id for this control, it answers
    // with the Control_Not_Set marker, which must not be printed as a setting, or the read throws.
    // Catching the exception here keeps one unreadable control from cutting the whole section
    // short.
    if (id != Control_Not_Available) {
        try {
            const int value = processor_->Read_Control(id);
            if (value != Control_Not_Set) return value;
        } catch (const std::exception&) {
            // Not readable now: the value asked for.
        }
    }
    return requested.load();
}

void Capture_Log::Camera_Information_Section(std::string& out, int32_t integration_frames) const {
    out += Heading("Camera Information");
    out += Value_Line("Camera Name", processor_->Get_Camera_Name());
    // Starting from -1 makes a size that was never filled in visible in the log as -1 x -1 rather
    // than as a random number.
    double pixel_x = -1.0;
    double pixel_y = -1.0;
    processor_->Get_Pixel_Size(pixel_x, pixel_y);
    out += Value_Line("Pixel Size", Number(pixel_x) + " x " + Number(pixel_y) + " ( micrometres )");
    out += Value_Line("Pixel Format", processor_->Get_Format_Text());
    uint16_t width = 0;
    uint16_t height = 0;
    processor_->Get_Frame_Size(width, height);
    out += Value_Line("Resolution", std::to_string(width) + " x " + std::to_string(height));
    out += Value_Line("Camera Type", processor_->Needs_Debayer() ? "Colour Camera" : "Mono Camera");
    Colour_Section(out);

    std::string depth;
    // Integration is tested first because the summed result is 16-bit even though the camera's
    // stream is 8-bit; testing the stream format first would report 8-Bit for it.
    if (integration_frames > 0) {
        depth = "16-Bit (Integrating 8-bit Streams)";
    } else if (!processor_->Is_16_Bit_Format()) {
        depth = "8-Bit";
    } else {
        const int adc = processor_->Get_Adc_Bits();
        // The closing bracket is part of this text, so it belongs only to the 12 and 14 bit
        // wording: 12 bits with a mapping of 0 reads "12-Bit ADC (Mapped to LOWER)". Other
        // converter depths read plain 16-Bit.
        const std::string mapped = state_->adc_mapping.load() != 0 ? "UPPER)" : "LOWER)";
        if (adc == 12 || adc == 14)
            depth = std::to_string(adc) + "-Bit ADC (Mapped to " + mapped;
        else
            depth = "16-Bit";
    }
    out += Value_Line("Bit Depth", depth);

    if (Offers(1)) out += Value_Line("USB Bandwidth", std::to_string(Value_In_Use(1, state_->control_values.bandwidth)));
    if (Offers(2)) {
        // From 1001 ms upwards the mode text replaces the number and the camera is not asked for
        // the control at all. An exposure of exactly 1000 ms still shows the number.
        const std::string speed = Exposure_Ms() >= 1001
                                      ? std::string("Long Exposure Mode")
                                      : std::to_string(Value_In_Use(2, state_->control_values.high_speed_mode));
        out += Value_Line("USB Speed", speed);
    }
    if (Offers(42)) {
        const int binning = processor_->Get_Binning();
        // Anything other than 1, 2 or 3 is written as 4x4, so a further binning step would need
        // its own branch.
        out += Value_Line("Binning", binning == 1   ? "1x1"
                                     : binning == 2 ? "2x2"
                                     : binning == 3 ? "3x3"
                                                    : "4x4");
    }
    if (Offers(44)) {
        uint16_t max_width = 0;
        uint16_t max_height = 0;
        processor_->Get_Max_Frame_Size(max_width, max_height);
        std::string position = "Not Used";
        // One smaller side is enough to count as a region: 1920 x 800 on a 1920 x 1080 sensor
        // shows its start position, while the full 1920 x 1080 shows Not Used. The width and
        // height are those read for the Resolution line above.
        if (width < max_width || height < max_height) {
            // A camera that does not report the start shows 0, 0.
            int x = 0;
            int y = 0;
            processor_->Get_Roi_Start(x, y);
            position = "X = " + std::to_string(x) + " Y = " + std::to_string(y);
        }
        out += Value_Line("ROI Position", position);
    }
    out += "\n";
}

void Capture_Log::Colour_Section(std::string& out) const {
    const std::string order = Colour_Order_Text();
    const std::string pattern = Pattern_Text(state_->bayer_pattern.load());
    // A colour sensor whose raw frames are kept, and whether the program
    // demosaics them before they are saved.
    const bool colour_sensor = state_->raw_bayer.load();
    // Mode 2 matters only together with raw_bayer; without raw frames the last branch decides the
    // colour text and no Bayer pattern is written.
    const bool debayered = state_->debayer_mode.load() == 2;
    if (colour_sensor && debayered) {
        out += Value_Line("Colour Mode", order + " (Debayered in Application)");
        // In DSLR mode the stored algorithm number is not consulted, so its value cannot turn this
        // line into Error.
        out += Value_Line("Debayer Algorithm", processor_->Get_Camera_Mode() == Camera_Mode_Dslr
                                                   ? std::string("LibRaw Internal")
                                                   : Algorithm_Text(state_->debayer_algorithm.load()));
        out += Value_Line("Bayer Pattern", pattern);
    } else if (colour_sensor) {
        out += Value_Line("Colour Mode", "RAW (Undebayered Output)");
        out += Value_Line("Bayer Pattern", pattern);
    } else {
        std::string colour = order;
        // A camera that needs no debayering is Greyscale regardless of the greyscale flag; the
        // flag only changes the text for a colour camera.
        if (!processor_->Needs_Debayer())
            colour = "Greyscale";
        else if (state_->greyscale.load())
            colour = "Greyscale (RGB Transform)";
        out += Value_Line("Colour Mode", colour);
    }
}

// ---- The capture.

void Capture_Log::Capture_Settings_Section(std::string& out, const std::string& saved_frames,
                                           int32_t dropped_frames, const std::string& frames_per_second) const {
    out += Heading("Vuvadur Settings");
    out += Value_Line("Object Name", settings_->prefix);
    std::string format;
    // With DSLR save mode 0 the output_format record is ignored, and no bit depth is added to the
    // text.
    if (processor_->Get_Camera_Mode() == Camera_Mode_Dslr && state_->dslr_save_mode.load() == 0)
        format = "Camera RAW";
    else
        format = Output_Format_Name(state_->output_format.load()) +
                 (processor_->Is_16_Bit_Format() ? " (16-Bit)" : " (8-Bit)");
    out += Value_Line("Output Format", format);

    std::string request;
    // The request is a suffix to the mode name. Option 1 with 2 minutes and 30 seconds gives "
    // (Requested Duration: 2m 30s)"; an unlisted option leaves it empty, so the line holds the
    // mode name alone.
    switch (settings_->run_duration_opt) {
        case 0: request = " (Frames Requested " + std::to_string(settings_->run_duration_frames) + ")"; break;
        case 1:
            request = " (Requested Duration: " + std::to_string(settings_->run_duration_min) + "m " +
                      std::to_string(settings_->run_duration_sec) + "s)";
            break;
        case 2:
            // The interval's seconds go through Number so that a fraction stays short: 2.5 reads
            // 2.5s, not 2.500000s.
            request = " (Frames Requested: " + std::to_string(settings_->run_duration_tlaps_intervals) + " 1 every " +
                      std::to_string(settings_->run_duration_tlaps_min) + "m " +
                      Number(settings_->run_duration_tlaps_sec) + "s)";
            break;
        default: break;
    }
    out += Value_Line("Vuvadur Mode", Capture_Mode_Name(state_->capture_mode.load()) + request);

    const int flip = state_->flip_mode.load();
    out += Value_Line("Flip Position", flip == 0   ? "NOT ACTIVE"
                                       : flip == 1 ? "HORIZONTAL"
                                       : flip == 2 ? "VERTICAL"
                                                   : "HORIZONTAL and VERTICAL");
    // The rate and the saved frame count arrive as text because a prepared log is composed before
    // these figures are known; they are placed in the line unchanged.
    out += Value_Line("Average Frame Rate", frames_per_second);
    out += Value_Line("Vuvadur Started", start_text_);
    const int64_t exposure_ms = Exposure_Ms();
    // The exposure is passed in whole seconds, so 2500 ms counts as 2 and anything under a second
    // as 0. The duration below adds the exposure in full milliseconds instead.
    out += Value_Line("Vuvadur Ended", Date_Time_Text(static_cast<int>(exposure_ms / 1000)));
    // The steady clock keeps the duration right when the system time is changed during a capture.
    // It runs from start_time_ to the moment this section is composed, so the start must have been
    // marked for this capture first. With a 2000 ms exposure and 60000 ms elapsed the log shows
    // the text for 62000 ms.
    const int64_t elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_time_).count();
    out += Value_Line("Vuvadur Duration", Duration_Text_Ms(exposure_ms + elapsed_ms, true).ToStdString());
    out += Value_Line("Frames Captured", saved_frames);
    out += Value_Line("Frames Dropped", std::to_string(dropped_frames));
    out += "\n";
}

// ---- Camera controls.

void Capture_Log::Camera_Settings_Section(std::string& out) const {
    out += Heading("Camera Settings");
    // A DSLR gets its exposure from the Shutter Speed line of Dslr_Section, so it is skipped here.
    if (processor_->Get_Camera_Mode() != Camera_Mode_Dslr && Offers(3)) {
        std::string exposure;
        const int64_t raw = state_->exposure.load();
        const int64_t ms = Exposure_Ms();
        // The order of the tests matters: automatic mode hides the number, and a camera whose
        // exposure cannot be set shows its raw figure before any millisecond test applies. At 1000
        // units per millisecond, 500 reads "500 Microseconds", 20000 reads "20 Milliseconds", and
        // 1500000 goes to the duration text.
        if (state_->control_46_on.load())
            exposure = "AUTO";
        else if (!processor_->Can_Set_Exposure())
            exposure = std::to_string(raw) + " Camera Native";
        else if (ms > 999)
            exposure = Duration_Text_Ms(ms, true).ToStdString();
        else if (ms < 1)
            exposure = std::to_string(raw) + " Microseconds";
        else
            exposure = std::to_string(ms) + " Milliseconds";
        out += Value_Line("Exposure", exposure);
    }

    const Control_Values& v = state_->control_values;
    // The pointers refer to the live shared records and are loaded row by row, not copied
    // together. A null automatic pointer means the row never reads AUTO; the four white balance
    // rows share one flag.
    struct Row {
        int control;
        const char* label;
        const std::atomic<int32_t>* value;
        const State_Flag* automatic;
    };
    const Row rows[] = {
        {4, "Gain", &v.gain, &state_->control_45_on},
        {5, "Gamma", &v.gamma, nullptr},
        {6, "Brightness", &v.brightness, nullptr},
        {7, "Contrast", &v.contrast, nullptr},
        {8, "Sharpness", &v.sharpness, nullptr},
        {9, "Hue", &v.hue, nullptr},
        {10, "Saturation", &v.saturation, nullptr},
        {11, "WB RED", &v.wb_red, &state_->control_47_on},
        {12, "WB GREEN", &v.wb_green, &state_->control_47_on},
        {13, "WB BLUE", &v.wb_blue, &state_->control_47_on},
        {14, "WB", &v.white_balance, &state_->control_47_on},
        {15, "Black Level", &v.black_level, nullptr},
        {16, "Colour Temperature", &v.colour_temp, nullptr},
        {17, "Colour Tint", &v.colour_tint, nullptr},
    };
    // The table's order is the order of the lines in the log. The figures are the stored settings,
    // not read back from the camera as Value_In_Use does.
    for (const Row& row : rows) {
        if (!Offers(row.control)) continue;
        const int32_t value = row.value->load();
        std::string text;
        if (row.automatic != nullptr && row.automatic->load()) {
            text = "AUTO";
        } else if (settings_->display_units && control_ranges_ != nullptr) {
            // Three entries per control: gain, number 4, has its minimum at index 12, maximum at
            // 13 and default at 14. The last row, 17, reaches index 52 here, inside the 54 entries
            // that numbers 0 to 17 take up. A control added above 17 would read past them.
            const int32_t minimum = control_ranges_[row.control * 3];
            const int32_t maximum = control_ranges_[row.control * 3 + 1];
            text = std::to_string(Percent_Of_Range(float(minimum), float(maximum), float(value))) + " % (native: " +
                   std::to_string(value) + ")";
        } else {
            text = std::to_string(value);
        }
        out += Value_Line(row.label, text);
    }
    out += "\n";
}

void Capture_Log::Dslr_Section(std::string& out) const {
    out += Heading("DSLR Settings");
    const std::string bulb = processor_->Get_Dslr_Value_Text(11505);
    out += Value_Line("Bulb", bulb);
    std::string shutter;
    // The comparison depends on the exact word returned for the bulb setting. In bulb mode the
    // shutter time comes from the program's own exposure, taken directly as milliseconds without
    // Exposure_Ms: 90000 ends in "( 90 seconds )".
    if (bulb == "Active") {
        const int64_t exposure = state_->exposure.load();
        shutter = Duration_Text_Ms(exposure, true).ToStdString() + "( " + Number(exposure / 1000.0) + " seconds )";
    } else {
        shutter = processor_->Get_Dslr_Value_Text(11500);
    }
    out += Value_Line("Shutter Speed", shutter);
    const std::pair<const char*, int> rows[] = {
        {"F-Stop", 11501},      {"ISO", 11502},          {"White Balance", 11504}, {"Quality", 11503},
        {"Colour Mode", 11507}, {"Image Target", 11506}, {"Power Saving", 11508},
    };
    for (const auto& row : rows) out += Value_Line(row.first, processor_->Get_Dslr_Value_Text(row.second));
    out += "\n";
}

// ---- Thermal and software controls, calibration.

void Capture_Log::Thermal_Section(std::string& out) const {
    // Read_Control expects the camera's own id, so the generic number is mapped first.
    auto reading = [this](int control) { return processor_->Read_Control(processor_->Map_Control_Id(control)); };
    // Tracks whether this section produced anything, so that a camera without thermal controls
    // does not leave a stray blank line in the log.
    bool written = false;
    if (Offers(29) || Offers(24)) {
        out += Heading("Thermal Controls");
        written = true;
    }
    if (Offers(29)) out += Value_Line("Sensor Temperature", Number(processor_->Get_Sensor_Temperature()) + Degrees_C);
    // Control 24 decides whether the line appears, while the state itself comes from control 27:
    // above zero is Active.
    if (Offers(24)) out += Value_Line("Cooler State", reading(27) > 0 ? "Active" : "Inactive");
    if (Offers(25)) {
        out += Value_Line("Target Temperature", std::to_string(reading(25)) + Degrees_C);
        written = true;
    }
    if (Offers(32)) {
        out += Value_Line("Fan", std::to_string(reading(32)));
        written = true;
    }
    if (Offers(33)) {
        out += Value_Line("Dew Heater", std::to_string(reading(33)));
        written = true;
    }
    if (written) out += "\n";
}

void Capture_Log::Software_Controls_Section(std::string& out) const {
    const bool active = state_->software_controls_active.load();
    const int white_balance = state_->software_wb.load();
    // The section appears if either the controls or the white balance are on; a white balance of
    // zero or below counts as off.
    if (!active && white_balance <= 0) return;
    out += Heading("Software Controls");
    if (active) {
        out += Value_Line("Save", state_->software_controls_saved.load() ? "ACTIVE (Applied to Saved Data)"
                                                                          : "INACTIVE (Not Applied to Saved Data)");
        // The gain line is left out for 16-bit formats, while gamma, contrast and brightness are
        // written for both depths.
        if (!processor_->Is_16_Bit_Format()) out += Value_Line("Gain", Number(state_->software_gain.load()));
        // Gamma is stored in tenths, so 15 is shown as 1.5.
        out += Value_Line("Gamma", Number(state_->software_gamma.load() / 10.0));
        // Contrast and brightness are stored 255 above the figure shown: 255 reads 0, 300 reads 45
        // and 0 reads -255.
        out += Value_Line("Contrast", std::to_string(state_->software_contrast.load() - 255));
        out += Value_Line("Brightness", std::to_string(state_->software_brightness.load() - 255));
    }
    if (white_balance == 1) out += Value_Line("Korvinex White Balance", "ACTIVE (Not Applied to Saved Data)");
    if (white_balance == 2) out += Value_Line("Korvinex White Balance", "ACTIVE (Applied to Saved Data)");
    out += "\n";
}

void Capture_Log::Calibration_Section(std::string& out) const {
    out += Heading("Frame Calibration Settings");
    const std::string flat = Master_Name(masters_.flat_path);
    const std::string dark = Master_Name(masters_.dark_path);
    // 7 is flats alone, 8 darks alone and 9 both. The unused master is written as NOT ACTIVE even
    // if a path is set, and any other value gives a single line with no master names.
    switch (state_->realtime_calibration.load()) {
        case 7:
            out += Value_Line("Realtime Calibration", "Realtime FLATS");
            out += Value_Line("Calibration FLAT", flat);
            out += Value_Line("Calibration DARK", "NOT ACTIVE");
            break;
        case 8:
            out += Value_Line("Realtime Calibration", "Realtime DARKS");
            out += Value_Line("Calibration FLAT", "NOT ACTIVE");
            out += Value_Line("Calibration DARK", dark);
            break;
        case 9:
            out += Value_Line("Realtime Calibration", "Realtime FLATS, Realtime DARKS");
            out += Value_Line("Calibration FLAT", flat);
            out += Value_Line("Calibration DARK", dark);
            break;
        default: out += Value_Line("Realtime Calibration", "NOT ACTIVE"); break;
    }
    out += "\n";
}

}  // namespace Korvinex
