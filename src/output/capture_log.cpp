// The capture log object, its file name and layout, and its first four
// sections: application, observing site, observing session and telescope.
// The camera and capture sections are in capture_log_sections.cpp.

#include "output/capture_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/lexical_cast.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "astro/maths.h"
#include "capture/cam_processor.h"
#include "capture/capture_state.h"
#include "core/log.h"
#include "core/records.h"
#include "core/texts.h"
#include "core/version.h"
#include "profiles/kvx_database.h"

namespace Korvinex {

namespace {

const std::string Not_Defined = "Not Defined";

// Default stream formatting: at most six significant digits.
std::string Number(double value) { return Kvx_Database::Number_Text(value); }

// Two is the least width, not a limit: 7 gives "07", 12 stays "12".
std::string Two_Digits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The active site of the settings database; false when none is set or the
// site it names is gone.
bool Read_Active_Site(Kvx_Database& db, std::string& name, double& latitude, double& longitude, int& elevation,
                      int& units) {
    // Two lookups: the name of the active site first, then its record by that name. The other
    // outputs are meant for use only when this returns true.
    db.Get_Active_Location(name);
    if (name.empty()) return false;
    int found = 0;
    db.Get_Location(name, latitude, longitude, elevation, units, found);
    return found != 0;
}

}  // namespace

// Only pointers to the state, settings and processor are kept, so these must outlive the log.
// preview_mode may be null, and so may the pointers inside target; the sections test them before
// use.
Capture_Log::Capture_Log(Capture_State* state, const Capture_Settings* settings, Cam_Processor* processor,
                         Calibration_Masters masters, Mount_Target target,
                         const std::atomic<int32_t>* preview_mode)
    : state_(state),
      settings_(settings),
      processor_(processor),
      masters_(masters),
      target_(target),
      preview_mode_(preview_mode) {
    // Checked once here, because the sections use these three pointers without a test of their
    // own.
    if (state_ == nullptr || settings_ == nullptr || processor_ == nullptr)
        throw std::invalid_argument("The capture log needs the capture state, the settings and the camera");
    Log_Line("[LOG] Constructed Log Object", 33);
}

Capture_Log::~Capture_Log() { Log_Line("[LOG] Destroyed Log Object", 34); }

void Capture_Log::Mark_Start() {
    // The steady clock does not jump when the system time is set, so a duration can be measured
    // from this point; the text beside it is for reading.
    start_time_ = std::chrono::steady_clock::now();
    start_text_ = Date_Time_Text(0);
}

// ---- File name and layout.

std::string Capture_Log::Time_Text(bool time_stamps, bool standard, std::time_t now) {
    // With time stamps off nothing is added, and the name runs straight on to "__log.txt". At
    // 21:07:09 the standard form is "__21-07-09"; the other form puts the date, year first,
    // between "__" and "__" ahead of the time.
    if (!time_stamps) return "";
    std::tm local{};
    localtime_r(&now, &local);
    std::string text = "__";
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    if (!standard)
        text += std::to_string(local.tm_year + 1900) + "-" + Two_Digits(local.tm_mon + 1) + "-" +
                Two_Digits(local.tm_mday) + "__";
    return text + Two_Digits(local.tm_hour) + "-" + Two_Digits(local.tm_min) + "-" + Two_Digits(local.tm_sec);
}

std::string Capture_Log::Index_Text(int32_t next_index) {
    // The index has moved past the capture's last file; after a wrap to 0
    // that file was number 99999.
    char number[16];
    // An index of 13 gives "000012" and an index of 0 gives "099999".
    std::snprintf(number, sizeof number, "%06d", next_index <= 0 ? 99999 : next_index - 1);
    return number;
}

// No separator is put between path and Sub_Folder, so one has to be part of those strings. With
// "/data", "/moon" and "cap" the result is "/data/moon/cap-".
std::string Capture_Log::Name_Before_Index() const {
    return settings_->path + settings_->Sub_Folder + "/" + settings_->prefix + "-";
}

std::string Capture_Log::Name_After_Index(std::time_t now) const {
    return Time_Text(settings_->timestamp_toggle, settings_->timestamp_std, now) + "__log.txt";
}

// The same three parts that Prepare_Log keeps separately, joined at once for Write_Log; for
// example "/data/moon/cap-000012__21-07-09__log.txt".
std::string Capture_Log::File_Name(std::time_t now) const {
    return Name_Before_Index() + Index_Text(settings_->index) + Name_After_Index(now);
}

std::string Capture_Log::Value_Line(const std::string& label, const std::string& value) {
    // The label is filled up to 25 characters so that the equals signs line up: "Application" has
    // 11 and gets 14 blanks. A longer label is not cut. The test comes before the subtraction
    // because size_t would wrap to a huge count instead of going below zero.
    const size_t fill = label.size() < 25 ? 25 - label.size() : 0;
    return label + std::string(fill, ' ') + " = " + value + "\n";
}

std::string Capture_Log::Heading(const std::string& title) { return title + "\n" + std::string(67, '-') + "\n"; }

// ---- Writing.

void Capture_Log::Write_Log(int32_t saved_frames, int32_t integration_frames, int32_t dropped_frames,
                            double frames_per_second) {
    Log_Line("[LOG] Writing camera settings file", 37);
    // The name is settled before composing, so its time is that of the start of writing and both
    // paths below use the same file.
    const std::string path = File_Name(std::time(nullptr));
    std::string text;
    try {
        Compose(text, std::to_string(saved_frames), integration_frames, dropped_frames, Number(frames_per_second));
    } catch (...) {
        // The file keeps what was composed before the failure.
        Write_File(path, text);
        // The caller still learns of the failure after the partial log is on disk. Should
        // Write_File throw in this handler, its exception goes out instead of the first one.
        throw;
    }
    Write_File(path, text);
    Log_Line("[LOG] Written log file " + path, 31);
}

namespace {

// Where the prepared text takes the values known once the file is finished.
const std::string Frames_Mark = "\x01frames\x01";
// The control characters around a mark keep it apart from printable text such as a site or object
// name.
const std::string Rate_Mark = "\x01rate\x01";

// Replaces the first occurrence only. A mark may be missing, when composing stopped before the
// capture settings section; the text is then left as it is.
void Replace_Mark(std::string& text, const std::string& mark, const std::string& value) {
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), value);
}

}  // namespace

// The composed text, its file named by the settings once the writer has
// named its last file.
class Capture_Log::Prepared : public Prepared_Capture_Log {
public:
    // The texts are taken over by moving, but the settings stay a pointer, because their index is
    // read only in Write.
    Prepared(std::string text, std::exception_ptr failure, std::string before_index, std::string after_index,
             const Capture_Settings* settings)
        : text_(std::move(text)),
          failure_(failure),
          before_index_(std::move(before_index)),
          after_index_(std::move(after_index)),
          settings_(settings) {}

    void Write(int32_t saved_frames, double frames_per_second) override {
        Log_Line("[LOG] Writing camera settings file", 37);
        // The marks are replaced in a copy, so text_ keeps them and another call would again fill
        // in its own values.
        std::string text = text_;
        Replace_Mark(text, Frames_Mark, std::to_string(saved_frames));
        Replace_Mark(text, Rate_Mark, Number(frames_per_second));
        // The index is read here and not in Prepare_Log, since it still moves on while the writer
        // names files. That is why the name is kept in two halves around it.
        const std::string path = before_index_ + Index_Text(settings_->index) + after_index_;
        Write_File(path, text);
        // A failure from composing is reported only after the partial file has been written, the
        // same order as in Write_Log. The message below is then skipped.
        if (failure_) std::rethrow_exception(failure_);
        Log_Line("[LOG] Written log file " + path, 31);
    }

private:
    std::string text_;
    // Null when Compose ran to its end; otherwise the exception it threw, carried from Prepare_Log
    // to Write.
    std::exception_ptr failure_;
    std::string before_index_;
    std::string after_index_;
    // Not owned; the settings must still exist when Write is called.
    const Capture_Settings* settings_;
};

// Does the slow part of Write_Log ahead of time: Compose runs with marks in place of the frame
// count and the rate, which are not known yet. An exception from Compose is stored in the result
// instead of being thrown here.
std::unique_ptr<Prepared_Capture_Log> Capture_Log::Prepare_Log(int32_t integration_frames, int32_t dropped_frames) {
    std::string text;
    std::exception_ptr failure;
    try {
        Compose(text, Frames_Mark, integration_frames, dropped_frames, Rate_Mark);
    } catch (...) {
        // The file keeps what was composed before the failure.
        failure = std::current_exception();
    }
    // Folder, prefix and time stamp are fixed at this moment; of the file name, only the index can
    // still change before Write.
    return std::make_unique<Prepared>(std::move(text), failure, Name_Before_Index(),
                                      Name_After_Index(std::time(nullptr)), settings_);
}

void Capture_Log::Write_File(const std::string& path, const std::string& text) {
    // Written under a temporary name and renamed, so that a file of that name
    // is replaced whole or not at all.
    const std::string temporary = path + ".part";
    // Does not return: it throws, so no caller goes on with a bad descriptor. The reason arrives
    // as a string already made from errno, which keeps it intact through the unlink. The flag
    // prevents removing a file that this call did not open.
    auto fail = [&](const std::string& reason, bool created) {
        if (created) ::unlink(temporary.c_str());
        Log_Line("[LOG] Unable to open output file for the camera log settings: " + reason, 31);
        throw std::runtime_error(reason);
    };
    // O_TRUNC empties a temporary file left by an earlier run, O_NOFOLLOW makes the open fail if
    // that name is a symbolic link, and O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) fail(std::strerror(errno), false);
    size_t done = 0;
    // write may take less than it is given: of 5000 bytes it may accept 4096, and the next turn
    // offers the other 904. An interrupted call is repeated, while a result of 0 counts as failure
    // so that the loop cannot spin forever.
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // The reason is copied before close, which may set errno anew.
            const std::string reason = wrote < 0 ? std::strerror(errno) : "Unable to write the file";
            ::close(fd);
            fail(reason, true);
        }
        done += size_t(wrote);
    }
    // Some write errors show only at close, so it is checked before the rename, while a log
    // already under the final name is still untouched.
    if (::close(fd) != 0) fail(std::strerror(errno), true);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) fail(std::strerror(errno), true);
}

// Appends to the caller's string instead of returning one, so that an exception leaves the
// finished sections in the caller's hands. The count and the rate are text because Prepare_Log
// passes marks for them.
void Capture_Log::Compose(std::string& text, const std::string& saved_frames, int32_t integration_frames,
                          int32_t dropped_frames, const std::string& frames_per_second) const {
    text += "Korvinex Vuvadur Log\n";
    text += "NB: This file should be viewed using a fixed width font or the formatting will be lost\n";
    text += "\nConnection Monitor resets: " + std::to_string(state_->monitor_resets.load()) + " events\n\n";
    Application_Section(text);
    // This section and the next two catch standard exceptions themselves: a database that cannot
    // be read costs an "Error:" line and the log goes on.
    Site_Section(text);
    Session_Section(text);
    Telescope_Section(text);
    Camera_Information_Section(text, integration_frames);
    Capture_Settings_Section(text, saved_frames, dropped_frames, frames_per_second);
    Camera_Settings_Section(text);
    // The only section that depends on the camera mode.
    if (processor_->Get_Camera_Mode() == Camera_Mode_Dslr) Dslr_Section(text);
    Thermal_Section(text);
    Software_Controls_Section(text);
    Calibration_Section(text);
}

// ---- The first four sections.

void Capture_Log::Application_Section(std::string& out) const {
    out += "\n" + Heading("Application Information");
    out += Value_Line("Application", Product_Title);
    out += Value_Line("Version", Program_Version);
    out += Value_Line("Platform", Platform_Text);
    // Without a preview mode pointer the log says software, the same as for a mode of 0.
    const bool hardware = preview_mode_ != nullptr && preview_mode_->load() != 0;
    out += Value_Line("Mode", hardware ? "Hardware Acceleration" : "Software Acceleration");
    out += "\n";
}

void Capture_Log::Site_Section(std::string& out) const {
    out += Heading("Observing Site");
    try {
        // Opened inside the try block, so that a failure to open is also noted in the log, below
        // the heading already added.
        Kvx_Database db(Kvx_Database::Location_Data);
        std::string name;
        double latitude = 0.0;
        double longitude = 0.0;
        int elevation = 0;
        int units = 0;
        if (!Read_Active_Site(db, name, latitude, longitude, elevation, units)) {
            out += Value_Line("Site Name", Not_Defined);
        } else {
            Korvinex_INDI::maths maths;
            out += Value_Line("Site Name", name);
            // The first argument picks the kind of coordinate: 2 for latitude and 3 for longitude
            // here, 0 for RA and 1 for DEC in the session section.
            out += Value_Line("Latitude", maths.Format_Coordinate(2, true, true, latitude));
            out += Value_Line("Longitude", maths.Format_Coordinate(3, true, true, longitude));
            // The number is printed as stored; units chooses only the label and converts nothing.
            out += Value_Line("Elevation", std::to_string(elevation) + (units != 0 ? " ( feet )" : " ( metres )"));
        }
        out += "\n";
    } catch (const std::exception& e) {
        out += std::string("Error: ") + e.what() + "\n";
        Log_Line(std::string("[LOG] Observing Site Log Error: ") + e.what(), 34);
    }
}

void Capture_Log::Session_Section(std::string& out) const {
    out += Heading("Observing Session");
    try {
        Korvinex_INDI::maths maths;
        // A null pointer, an empty name and the word "NONE" all count as no object.
        const std::string name = target_.name != nullptr ? *target_.name : std::string();
        if (!name.empty() && name != "NONE") {
            const double ra = target_.ra != nullptr ? *target_.ra : 0.0;
            const double dec = target_.dec != nullptr ? *target_.dec : 0.0;
            out += Value_Line("Object", name);
            out += Value_Line("Object RA  ", maths.Format_Coordinate(0, true, true, ra) + "( J2000 )");
            out += Value_Line("Object DEC ", maths.Format_Coordinate(1, true, true, dec) + "( J2000 )");
        } else {
            out += Value_Line("Object", Not_Defined);
        }
        // The phase is asked for with zeros as coordinates, so it is logged even without an active
        // site; the position further down needs a real one.
        out += Value_Line("Lunar Phase", maths.Moon_Report(0, 0.0, 0.0));

        // Opened only now, so that a database failure leaves the object and phase lines in the
        // log.
        Kvx_Database db(Kvx_Database::Location_Data);
        std::string site;
        double latitude = 0.0;
        double longitude = 0.0;
        int elevation = 0;
        int units = 0;
        if (Read_Active_Site(db, site, latitude, longitude, elevation, units))
            out += Value_Line("Lunar Position", maths.Moon_Report(1, latitude, longitude));
        else
            out += Value_Line("Lunar Position", "Geographical coordinates not set");
        out += "\n";
    } catch (const std::exception& e) {
        out += std::string("Error: ") + e.what() + "\n";
        Log_Line(std::string("[LOG] Observing Information Log Error: ") + e.what(), 34);
    }
}

void Capture_Log::Telescope_Section(std::string& out) const {
    out += Heading("Telescope Information");
    try {
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        std::string name;
        db.Get_Active_Equipment(name);
        std::vector<std::string> fields;
        // Without an active profile fields stays empty, so the size test below covers that case
        // together with a profile that is gone. It also guards the access to fields[0] to
        // fields[4].
        if (!name.empty()) db.Get_Equipment(name, fields);
        if (fields.size() < 5) {
            // No active profile, or the profile it names is gone.
            out += Value_Line("Equipment", Not_Defined);
        } else {
            // "NONE" stands for an optical part that is not fitted and gives 1, which leaves a
            // product unchanged. lexical_cast accepts only text that is a number as a whole: "0.5"
            // converts, but "2x" throws and ends in the handler below.
            auto factor = [](const std::string& text) {
                return text == "NONE" ? 1.0 : boost::lexical_cast<double>(text);
            };
            // All four numbers are converted before the first value line is added, so a bad one
            // leaves the heading and an error line, not half a table.
            const double focal_length = boost::lexical_cast<double>(fields[1]);
            const double aperture = boost::lexical_cast<double>(fields[2]);
            const double reducer = factor(fields[3]);
            const double barlow = factor(fields[4]);
            using namespace Korvinex_INDI;
            // From here to the end of the block the name maths means this object and hides the
            // class.
            maths maths;
            // The barlow goes before the reducer here, the reverse of their order in fields. Both
            // are doubles, so the compiler would not notice a swap.
            const double effective =
                maths.Telescope_Figure(Figure_Effective_Focal_Length, focal_length, aperture, barlow, reducer);
            double pixel_x = -1.0;
            double pixel_y = -1.0;
            processor_->Get_Pixel_Size(pixel_x, pixel_y);
            uint16_t width = 0;
            uint16_t height = 0;
            processor_->Get_Frame_Size(width, height);
            // Uses the effective focal length, so the reducer and barlow count, and pairs the
            // width with pixel_x and the height with pixel_y for pixels that are not square.
            const double fov_width = maths.Field_Of_View(width, effective, pixel_x);
            const double fov_height = maths.Field_Of_View(height, effective, pixel_y);

            out += Value_Line("Equipment", fields[0]);
            // Profile values are shown as the text they are stored in; calculated ones go through
            // Number and are rounded, 1234.5678 to 1234.57.
            out += Value_Line("Focal Length", fields[1] + " ( mm )");
            out += Value_Line("Focal Ratio", "f/" + Number(maths.Telescope_Figure(Figure_Focal_Ratio, focal_length,
                                                                                   aperture, barlow, reducer)));
            out += Value_Line("Aperture", fields[2] + " ( mm )");
            out += Value_Line("Focal Reducer", fields[3]);
            out += Value_Line("Barlow", fields[4]);
            out += Value_Line("Focal Length (Effective)", Number(effective) + " ( mm )");
            out += Value_Line("Focal Ratio (Effective)",
                              "f/" + Number(maths.Telescope_Figure(Figure_Effective_Focal_Ratio, focal_length,
                                                                   aperture, barlow, reducer)));
            out += Value_Line("Dawes Limit", Number(maths.Telescope_Figure(Figure_Dawes_Limit, focal_length, aperture,
                                                                           barlow, reducer)) +
                                                 " ( arc seconds )");
            out += Value_Line("Rayleigh Limit", Number(maths.Telescope_Figure(Figure_Rayleigh_Limit, focal_length,
                                                                              aperture, barlow, reducer)) +
                                                    " ( arc seconds )");
            out += Value_Line("Limiting Magnitude", Number(maths.Telescope_Figure(Figure_Limiting_Magnitude,
                                                                                  focal_length, aperture, barlow,
                                                                                  reducer)) +
                                                        " ( magnitude )");
            out += Value_Line("FOV - Width", Number(fov_width) + " ( Degrees )");
            out += Value_Line("FOV - Height", Number(fov_height) + " ( Degrees )");
            out += Value_Line("FOV", Number(maths.Product(fov_width, fov_height)) + " ( Square Degrees )");
        }
        out += "\n";
    } catch (const std::exception& e) {
        // Lines added before the exception stay above this one. Anything not derived from
        // std::exception passes on to the caller of Compose, which keeps the text so far.
        out += std::string("Error: ") + e.what() + "\n";
        Log_Line(std::string("[LOG] Telescope Log Error: ") + e.what(), 34);
    }
}

}  // namespace Korvinex
