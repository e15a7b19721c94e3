// How the digital camera processor reports trouble: errors that end the
// operation are composed (failing step, library text, battery hint), logged,
// kept as the last error and thrown with the advice to power cycle the
// camera; minor errors and battery warnings are told to the main window a
// bounded number of times and always logged.

#include <stdexcept>

#include <gphoto2/gphoto2-result.h>
#include <turbojpeg.h>

#include "cameras/system/dslr_kinds.h"
#include "cameras/system/dslr_processor.h"
#include "capture/capture_state.h"
#include "core/log.h"
#include "core/texts.h"

namespace Korvinex {

namespace {

// Added to last_error_ only after the log line is written, so the thrown text carries the advice
// and the log does not.
const char* const Advice = "\n\nYou may need to close the software and power cycle your camera.";
const char* const Battery_Hint_Text =
    "\n\nThe battery change is below 20%, this could be the reason for this error message.";
const char* const No_Further_Warnings = "\n\nThere will be no further warnings about this error.";
// Ends in "Error = " so that Raise_Capture_Error can append its short reason directly.
const char* const Capture_Start_Text =
    "Unable to start the image capture routine.\n\nThis could be because the camera was unable "
    "to obtain a focus lock, the image was under-exposed or the 'Vuvadur Target' parameter was "
    "incorrectly set.\n\nError = ";

}  // namespace

// The null test matters because building a std::string from a null pointer is undefined.
std::string Gphoto_Text(int result) {
    const char* text = gp_result_as_string(result);
    return text != nullptr ? text : "Unknown error";
}

// Works from the level last stored and does not ask the camera. The test for -999, meaning no
// level yet, must come first, since that value is also below 20. A level of 19 gives the hint, 20
// gives an empty string.
std::string dslr_Processor::Battery_Hint() {
    const int level = parameters_.battery_level;
    if (level == -999) {
        Log_Line("[DSLR] Battery level not yet calculated", 37);
        return {};
    }
    if (level >= 20) {
        Log_Line_Value("[DSLR] Battery previously at: ", level, 37);
        return {};
    }
    return Battery_Hint_Text;
}

// Never returns, so callers need no return after it. The whole text stays in last_error_ as well
// as in the exception.
void dslr_Processor::Raise_Error(const std::string& text) {
    last_error_ = text + Battery_Hint();
    Log_Line("[DSLR] " + last_error_, 31);
    last_error_ += Advice;
    throw std::runtime_error(last_error_);
}

// With full false the text is thrown bare and last_error_ keeps its earlier value. This suits
// messages that already name their remedy, such as the JPEG / RAW mismatch. With full true it
// gains the hint and the advice as in Raise_Error.
void dslr_Processor::Raise_Error_Text(const std::string& text, bool full) {
    if (!full) {
        Log_Line("[DSLR] " + Replace_All(text, "\n", false), 31);
        throw std::runtime_error(text);
    }
    last_error_ = text + Battery_Hint();
    Log_Line("[DSLR] Error thrown: " + last_error_, 31);
    last_error_ += Advice;
    throw std::runtime_error(last_error_);
}

// During live view it throws before anything is logged or last_error_ is changed. A null state_
// counts as no live view.
void dslr_Processor::Raise_Error_Code(const std::string& library_text, const std::string& text,
                                      bool code_after) {
    // Live view reports its failures by the library's text alone.
    if (state_ != nullptr && state_->live_view.load()) throw std::runtime_error(library_text);
    // With code_after the failing step leads and the library's text follows "Error = "; otherwise
    // the library's text leads. The battery hint closes both forms.
    if (code_after)
        last_error_ = text + "\n\nError = " + library_text + Battery_Hint();
    else
        last_error_ = "Error = " + library_text + "\n\n" + text + Battery_Hint();
    Log_Line("[DSLR] " + text + " - " + library_text + " - " + Battery_Hint(), 31);
    last_error_ += Advice;
    throw std::runtime_error(last_error_);
}

// The action completes "An error occurred while", so it has to be worded to follow that. Unlike
// Raise_Error_Code, this gives the full text during live view too.
void dslr_Processor::Raise_Error_Kind(int result, int kind, const std::string& action) {
    const std::string error = "Error = " + Kind_Label(kind) + ": " + Gphoto_Text(result);
    last_error_ = "An error occurred while " + action + "\n\n" + error + Battery_Hint();
    Log_Line("[DSLR] " + action + " - " + error, 31);
    last_error_ += Advice;
    throw std::runtime_error(last_error_);
}

// Each call throws, so the tests need no else. The first two results keep their long explanation
// even in live view, while any other result goes through Raise_Error_Code and is cut to the
// library's text there.
void dslr_Processor::Raise_Capture_Error(int result) {
    if (result == GP_ERROR) Raise_Error(std::string(Capture_Start_Text) + "Unspecified Error");
    if (result == GP_ERROR_CAMERA_BUSY) Raise_Error(std::string(Capture_Start_Text) + "Camera Busy");
    Raise_Error_Code(Gphoto_Text(result), "Unable to start the image capture routine.", true);
}

// The range test protects the index into Kinds, and the null test the string built from the label.
// Both failures give "Undefined".
std::string dslr_Processor::Kind_Label(int kind) {
    if (kind < 0 || kind >= Dslr_Kinds::Kind_Count) return "Undefined";
    const char* label = Dslr_Kinds::Kinds[static_cast<unsigned>(kind)].label;
    if (label == nullptr) return "Undefined";
    return std::to_string(kind) + label;
}

// Raises no error of its own, so the operation under way can go on. Each case sets the identifier
// for the log and, if the user is still to be told, fills shown. An unlisted kind returns without
// an event or a log line.
void dslr_Processor::Report_Status(int code, int kind, const std::string& message) {
    // For the JPEG kind the code is ignored and TurboJPEG's last error is used; the other kinds
    // look their code up as a libgphoto2 result.
    const std::string library =
        kind == Dslr_Jpeg_Not_Released ? std::string(tjGetErrorStr2(nullptr)) : Gphoto_Text(code);
    const char* identifier = nullptr;
    std::string shown;
    int event = Event_Dslr_Minor_Error;
    // A one-time warning: shown while its flag is clear, which it then sets.
    auto once = [&](bool& warned, const char* text) {
        // An early return leaves shown empty, which is what suppresses the event further down.
        if (warned) return;
        warned = true;
        shown = text + library + No_Further_Warnings;
    };
    switch (kind) {
        case Dslr_Raw_Not_Saved:
            identifier = "ERROR_MINOR_SAVE_RAW";
            once(warned_raw_save_,
                 "An error occurred while trying to save the camera's raw file. The only files "
                 "saved will be Korvinex formatted output.\n\nError = ");
            break;
        case Dslr_Photo_Not_Deleted:
            identifier = "ERROR_MINOR_DELETE";
            once(warned_delete_,
                 "An error occurred while trying to delete the image from the camera, the "
                 "in-camera memory card could fill.\n\nError = ");
            break;
        case Dslr_Event_Wait_Failed:
            identifier = "ERROR_MINOR_EVENT";
            once(warned_event_,
                 "An error occurred while waiting for an event from the camera. Korvinex could be "
                 "unstable.\n\nError = ");
            break;
        case Dslr_Jpeg_Not_Released:
            identifier = "ERROR_MINOR_JPEG_DEALLOCATION";
            once(warned_jpeg_release_,
                 "An error occurred while trying to deallocate the JPEG decompresser, memory may "
                 "leak.\n\nError = ");
            break;
        case Dslr_Battery_Unreadable: {
            identifier = "ERROR_MINOR_BATTERY_LEVEL";
            // The counter rises on every failure, shown or not. Failures 1 to 3 reach the window,
            // the third adding that no more will follow, and from the fourth on there is only the
            // log line. For code -1 the caller's message replaces the library's text.
            const int count = ++parameters_.battery_error_count;
            if (count <= 3) {
                shown = "Unable to get the battery level from the camera.\n\n" +
                        (code == -1 ? message : library);
                if (count == 3) shown += "\n\nThere will be no further warnings.";
            }
            break;
        }
        case Dslr_Battery_Warning:
            identifier = "WARNING_MINOR_BATTERY_LEVEL";
            event = Event_Dslr_Battery_Warning;
            // Here the code is a battery step, not a libgphoto2 result. A value other than 50, 25
            // or 10 shows nothing but is still logged.
            switch (code) {
                case 50: shown = "Battery Level: 50%\n\nThe next battery warning will be at 25%."; break;
                case 25: shown = "Battery Level: 25%\n\nThe next battery warning will be at 10%."; break;
                case 10: shown = "Battery Level: Less than 10% (CRITICAL)\n\nThe battery is critical."; break;
                default: break;
            }
            break;
        default:
            return;
    }
    if (!shown.empty()) Post_Text_Event(shown, event);
    Log_Line("[DSLR] Minor error flagged: Code = " + std::to_string(code) +
                 " Type = " + std::to_string(kind) + message + " | " + identifier,
             31);
}

// Take_Photo calls this before each photograph. The level falls into a band with its own flag: 45
// reports the 50 step, and a later 18 the 25 step. A battery first seen at 18 skips the 50
// warning. The flags are not cleared here, so a level that rises and falls again does not repeat a
// warning.
void dslr_Processor::Check_Battery() {
    const int level = parameters_.battery_level;
    // Has to leave before the bands, because -999 would otherwise pass for a critical level.
    if (level == -999) return;
    if (level >= 26 && level <= 50) {
        if (!warned_battery_50_) Report_Status(50, Dslr_Battery_Warning);
        warned_battery_50_ = true;
    } else if (level >= 11 && level <= 25) {
        if (!warned_battery_25_) Report_Status(25, Dslr_Battery_Warning);
        warned_battery_25_ = true;
    } else if (level <= 9) {
        if (!warned_battery_10_) Report_Status(10, Dslr_Battery_Warning);
        warned_battery_10_ = true;
    }
}

}  // namespace Korvinex
