// The camera profile controller: the check of a profile against the
// connected camera, writing the camera's state into a profile, the profile
// choice and the current profile. Applying a profile is in profile_apply.cpp.

#include "profiles/profile_ctrl.h"

#include <stdexcept>
#include <wx/choice.h>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/message_box.h"

namespace {

// The message of the error thrown by Validate_Profile and Update_Profile when the controller has
// no camera.
const char* const No_Camera_Text = "No camera connected";

// Gives the width before the height, such as "1920x1080" for 1920 and 1080.
std::string Resolution_Text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Runs one operation: an error is logged with the operation's line and
// passed on to the caller.
template <class Body>
auto Logged(const char* error_line, Body&& body) -> decltype(body()) {
    // The return type follows the body, and returning its call also works for a body that returns
    // nothing. One wrapper thus serves operations with a bool, an int or no result. Exceptions not
    // derived from std::exception pass through without a log line.
    try {
        return body();
    } catch (const std::exception& e) {
        Log_Line(std::string(error_line) + e.what(), 37);
        throw;
    }
}

}  // namespace

// A failed conversion shows as an empty result for a name that is not empty, and only then is the
// name read as UTF-8. An empty name stays empty without a second try.
wxString Profile_Name_Text(const std::string& name) {
    wxString text(name.c_str(), wxConvLibc);
    if (text.empty() && !name.empty()) text = wxString::FromUTF8(name.c_str());
    return text;
}

// The reverse of Profile_Name_Text with the same fallback. Both must use the same order of
// conversions, or a name picked in the choice might not match its database entry.
std::string Profile_Name_Narrow(const wxString& name) {
    const wxCharBuffer converted = name.mb_str(wxConvLibc);
    if (converted.length() == 0 && !name.empty()) return name.ToStdString(wxConvUTF8);
    return std::string(converted.data(), converted.length());
}

// After this only the database is ready, which is enough for Populate_Choice and
// Set_Current_Profile. Set_Context must come before a profile is checked, updated or applied. If
// opening the database throws, the object never exists and its destructor does not run.
profile_ctrl::profile_ctrl(wxWindow* main_window)
    : main_window(main_window), database(std::make_unique<profiles_db>()) {}

// The pointer is never null here, because an object whose constructor finished has made its
// database.
profile_ctrl::~profile_ctrl() { database->Close(); }

// The three pointers are borrowed, so what they point to must outlive the controller's use of it.
// The ranges, the exposure limits and the display choice are copied, and later changes by the
// caller are not seen.
void profile_ctrl::Set_Context(Capture_State* capture_state, Korvinex::Cam_Processor* processor,
                               const uint8_t* feature_flags,
                               const Control_Range (&control_ranges)[Control_Range_Count],
                               const Exposure_Limits& exposure_range, bool percent_display) {
    this->capture_state = capture_state;
    this->processor = processor;
    this->feature_flags = feature_flags;
    std::copy(std::begin(control_ranges), std::end(control_ranges), this->control_ranges.begin());
    this->exposure_range = exposure_range;
    this->percent_display = percent_display;
}

// Compares camera, pixel format and frame size in that order and reports only the first
// difference. A profile that differs in format and size names the format now, and the size only on
// the next try. A missing camera or a database error throws instead of returning false.
bool profile_ctrl::Validate_Profile(const std::string& name) {
    return Logged("[PROFILES] Error validating profile: ", [&] {
        Log_Line("[PROFILES] Validating profile: " + name, 37);
        if (processor == nullptr) throw std::runtime_error(No_Camera_Text);
        uint16_t width = 0;
        uint16_t height = 0;
        processor->Get_Frame_Size(width, height);
        const std::string camera = processor->Get_Camera_Name();
        const std::string format = processor->Get_Format_Text();

        std::string stored_camera;
        std::string stored_format;
        // The stored size is wider than the camera's 16-bit one, and the comparison below is made
        // as int. A stored 65537 therefore differs from a width of 1 instead of wrapping round to
        // it.
        int32_t stored_width = 0;
        int32_t stored_height = 0;
        database->Get_Primary(stored_camera, stored_format, stored_width, stored_height, name);

        std::string text;
        std::string log;
        // The camera comes first because format and size say little when the profile belongs to
        // another model.
        if (stored_camera != camera) {
            text = "This profile is invalid and has NOT been applied. \n\nThis profile has been created for the " +
                   stored_camera + " and you are connected to " + camera +
                   ".\n\nThis configuration is invalid. Please select a valid profile or create a new one for "
                   "the currently connected camera.";
            log = "[PROFILES] Invalid Profile: Profile is configured for " + stored_camera + " camera but " +
                  camera + " is connected";
        } else if (stored_format != format) {
            text = "This profile is valid for the connected camera but uses a different Pixel Format.\n\nThe "
                   "Pixel Format supported by this profile is " +
                   stored_format + " but Korvinex is configured for the " + format +
                   " Pixel Format.\n\nChange the Pixel Format to " + stored_format + " to use this profile.";
            log = "[PROFILES] Invalid Profile: Profile is configured for " + stored_format +
                  " pixel format but " + format + " is in use";
        } else if (stored_width != width || stored_height != height) {
            const std::string stored = Resolution_Text(stored_width, stored_height);
            const std::string current = Resolution_Text(width, height);
            text = "This profile is valid for the connected camera but uses a different resolution.\n\nThe "
                   "resolution supported by this profile is " +
                   stored + " but Korvinex is configured for " + current + "\n\nChange the Resolution to " +
                   stored + " to use this profile.";
            log = "[PROFILES] Invalid Profile: Profile is configured for " + stored + "  but " + current +
                  " is in use";
        } else {
            Log_Line("[PROFILES] Successfully validated profile: " + name, 37);
            // Leaves before the message box, so a matching profile is confirmed only in the log.
            return true;
        }
        // Reached only after one of the three mismatches, each of which has filled both the box's
        // text and the log's text.
        YQ_MessageBox box(main_window);
        box.Show_Message("Invalid Configuration", wxString::FromUTF8(text), YQ_MB_Notice);
        Log_Line(log, 35);
        return false;
    });
}

void profile_ctrl::Update_Profile(const std::string& name, bool skip_confirmation) {
    Logged("[PROFILES] Error setting profile values: ", [&] {
        Log_Line("[PROFILES] Setting profile values for profile: " + name, 37);
        // Tested before the question is asked, so the user does not confirm an update that cannot
        // be made.
        if (processor == nullptr || capture_state == nullptr || feature_flags == nullptr)
            throw std::runtime_error(No_Camera_Text);
        if (!skip_confirmation) {
            // Starts as false, so the old values are kept unless the box reports a clear yes.
            bool yes = false;
            YQ_MessageBox box(main_window);
            box.Ask_Question("Update Profile",
                             "This function will update the " + Profile_Name_Text(name) +
                                 " profile with camera values currently set. All old values will be lost.\n\n"
                                 "Do you want to continue?",
                             YQ_MB_Yes_No, &yes);
            if (!yes) {
                Log_Line("[PROFILES] Not applying values, user cancelled: " + name, 37);
                // Declining is not an error: nothing has been written yet, and the caller sees a
                // normal return.
                return;
            }
        }
        uint16_t width = 0;
        uint16_t height = 0;
        processor->Get_Frame_Size(width, height);
        // The ranges are kept in a std::array, which does not convert to a built-in array, so they
        // are copied into one for the database call.
        Control_Range ranges[Control_Range_Count];
        std::copy(control_ranges.begin(), control_ranges.end(), ranges);
        // The three tables change together or not at all.
        profiles_db::Transaction transaction(*database);
        // The identity written here is what Validate_Profile compares later, so after an update
        // the profile matches the current camera, format and frame size.
        database->Update_Primary(processor->Get_Camera_Name(), processor->Get_Format_Text(), width, height, name);
        database->Update_Camera_Values(*capture_state, feature_flags, ranges, exposure_range, name);
        database->Update_Function_Values(*capture_state, feature_flags, processor->Is_16_Bit_Format(), name);
        // An error in one of the three updates leaves the block before this line, so nothing is
        // committed, and Logged records the error and passes it on.
        transaction.Commit();
        Log_Line("[PROFILES] Successfully set profile values for profile: " + name, 37);
    });
}

int profile_ctrl::Populate_Choice(wxChoice* choice) {
    return Logged("[PROFILES] Error populating the choice UI component: ", [&] {
        Log_Line("[PROFILES] Populating choice UI component", 37);
        std::vector<std::string> names;
        // The names are read before the choice is cleared, so if this read throws, the old entries
        // stay in place.
        database->Get_Profile_Names(names);
        choice->Clear();
        for (const std::string& name : names) choice->Append(Profile_Name_Text(name));
        const std::string current = database->Get_Current_Profile();
        // The position in names is used as the entry index, which holds only while the choice
        // keeps the order of appending and does not sort. With the names A, B and C and B as
        // current, entry 1 is selected and 3 is returned. If the current name is not in the list,
        // no entry is selected here.
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == current) {
                choice->SetSelection(static_cast<int>(i));
                break;
            }
        }
        Log_Line("[PROFILES] Successfully populated the choice UI component", 37);
        return static_cast<int>(names.size());
    });
}

// Only records the name in the database. It neither checks the profile against the camera nor
// applies it; those are separate calls.
void profile_ctrl::Set_Current_Profile(const std::string& name) {
    Logged("[PROFILES] Error setting current profile: ", [&] {
        Log_Line("[PROFILES] Setting current profile: " + name, 37);
        database->Set_Current_Profile(name);
        Log_Line("[PROFILES] Successfully set current profile: " + name, 37);
    });
}
