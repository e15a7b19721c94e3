#pragma once
// The capture log: the text file written beside the data of every capture
// that records how the data was taken (application, observing site and
// session, telescope, camera and its settings, the capture itself, thermal
// and software controls, calibration). Laid out for a fixed-width font: every
// value line has its "=" in the 27th column.
//
// The capture engine owns one for its whole life, marks the start of each
// capture and has the file written when the capture ends; both run on the
// capture thread. The records it reads belong to the main window and are
// read, not changed; the settings database is opened by the log itself for
// the site and telescope sections, so nothing waits on the user-interface
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "capture/engine_parts.h"

struct Capture_State;
struct Capture_Settings;

namespace Korvinex {

class Cam_Processor;

// The paths of the flat and dark masters in use, as the main window keeps them.
struct Calibration_Masters {
    const std::string* flat_path = nullptr;
    const std::string* dark_path = nullptr;
};

// The sky object chosen on the observatory side: its name ("NONE" when none
// is chosen) and its position in degrees (J2000).
struct Mount_Target {
    const std::string* name = nullptr;
    const double* ra = nullptr;
    const double* dec = nullptr;
};

class Capture_Log : public Capture_Log_Port {
public:
    // None of the records is owned. preview_mode: the main window's preview
    // mode word (1 the OpenGL preview).
    Capture_Log(Capture_State* state, const Capture_Settings* settings, Cam_Processor* processor,
                Calibration_Masters masters, Mount_Target target, const std::atomic<int32_t>* preview_mode);
    ~Capture_Log() override;

    // flags: one byte per generic control number (at least 45 of them);
    // ranges: minimum, maximum and default per generic control number 0 to 17.
    void Set_Control_Flags(const uint8_t* flags) override { control_flags_ = flags; }
    void Set_Control_Ranges(const int32_t* ranges) override { control_ranges_ = ranges; }
    void Mark_Start() override;
    // Writes the file of the capture that just ended; throws
    // std::runtime_error with the reason when it cannot be written.
    void Write_Log(int32_t saved_frames, int32_t integration_frames, int32_t dropped_frames,
                   double frames_per_second) override;
    // Composes the log now (the camera and the records as the capture ends,
    // the end time and the name of the file); the frames saved, the rate and
    // the file index are the writer's when the prepared log is written, with
    // no use of the camera or of this object.
    std::unique_ptr<Prepared_Capture_Log> Prepare_Log(int32_t integration_frames, int32_t dropped_frames) override;

    // The log's file name: save folder, sub-folder, "/", prefix, "-", the
    // last file index of the capture, the time text, "__log.txt".
    std::string File_Name(std::time_t now) const;

    // "__" and the local time ("HH-MM-SS", after "YYYY-MM-DD__" unless
    // standard is set) when time stamps are on; empty otherwise.
    static std::string Time_Text(bool time_stamps, bool standard, std::time_t now);
    // A value line: the label, " = " ending in the 27th column, the value.
    static std::string Value_Line(const std::string& label, const std::string& value);
    // A section heading with the line of 67 "-" under it.
    static std::string Heading(const std::string& title);

private:
    class Prepared;

    // Appends every section to text; a failure in the camera and capture
    // sections leaves what was composed before it and passes on.
    void Compose(std::string& text, const std::string& saved_frames, int32_t integration_frames,
                 int32_t dropped_frames, const std::string& frames_per_second) const;
    // Replaces the file whole with the text; throws with the system's reason.
    static void Write_File(const std::string& path, const std::string& text);
    // The file name's parts before and after the index.
    std::string Name_Before_Index() const;
    std::string Name_After_Index(std::time_t now) const;
    static std::string Index_Text(int32_t next_index);
    // The sections; the first three catch their own failures.
    void Application_Section(std::string& out) const;
    void Site_Section(std::string& out) const;
    void Session_Section(std::string& out) const;
    void Telescope_Section(std::string& out) const;
    void Camera_Information_Section(std::string& out, int32_t integration_frames) const;
    void Colour_Section(std::string& out) const;
    void Capture_Settings_Section(std::string& out, const std::string& saved_frames, int32_t dropped_frames,
                                  const std::string& frames_per_second) const;
    void Camera_Settings_Section(std::string& out) const;
    void Dslr_Section(std::string& out) const;
    void Thermal_Section(std::string& out) const;
    void Software_Controls_Section(std::string& out) const;
    void Calibration_Section(std::string& out) const;

    std::string Colour_Order_Text() const;
    // The value of a camera control (its generic number) in use: the
    // camera's, or the requested value when the camera cannot tell.
    int32_t Value_In_Use(int control, const std::atomic<int32_t>& requested) const;
    bool Offers(int control) const;
    // The exposure in milliseconds (camera units over units per millisecond).
    int64_t Exposure_Ms() const;

    Capture_State* state_;
    const Capture_Settings* settings_;
    Cam_Processor* processor_;
    Calibration_Masters masters_;
    Mount_Target target_;
    const std::atomic<int32_t>* preview_mode_;
    const uint8_t* control_flags_ = nullptr;
    const int32_t* control_ranges_ = nullptr;
    std::chrono::steady_clock::time_point start_time_{};
    std::string start_text_;
};

}  // namespace Korvinex
