#pragma once
// The dialogs that the capture window and the snapshot dialog open: each
// entry shows its dialog modally on the records it is given and returns when
// the dialog has closed. The option dialogs of this library fill their
// entries; the others are filled by the part of the program that makes their
// dialog. An entry left empty means the dialog is not part of this build,
// and the user is told so. Tests may replace an entry.

#include <functional>
#include <utility>
#include <wx/window.h>

struct Capture_Settings;
struct Capture_State;

namespace Korvinex {
class Cam_Processor;
class FilterWheel_Engine;
class Video_Engine;
}  // namespace Korvinex

struct Option_Dialog_Openers {
    // "AVI Options": the AVI frame rate.
    std::function<void(wxWindow* parent, Capture_Settings* settings)> avi;
    // "Observer Information": the SER header texts and time stamps.
    std::function<void(wxWindow* parent, Capture_Settings* settings)> ser;
    // "FITS Metadata": the FITS extension, colour layout and header rows.
    std::function<void(wxWindow* parent, Capture_Settings* settings)> fits;
    // "Motion Detection": the motion settings, with the engine that sends the
    // dialog its test results while it is open.
    std::function<void(wxWindow* parent, Capture_State* state, Korvinex::Cam_Processor* processor,
                       bool run_active, Korvinex::Video_Engine* engine)>
        motion;
    // "Filter Wheel Configuration": the filter names, with a slot preselected.
    std::function<void(wxWindow* parent, Korvinex::FilterWheel_Engine* wheel, int slot)> filter_names;
};

// The program's one set of openers.
Option_Dialog_Openers& Dialog_Openers();

// Runs the opener on the parent and the further arguments when it is set;
// otherwise logs that the named dialog is not available and tells the user,
// as every function of a later build does. Returns whether a dialog was
// shown.
template <class Opener, class... Args>
bool Open_Option_Dialog(const Opener& opener, const char* name, wxWindow* parent, Args&&... args);

void Report_Dialog_Unavailable(wxWindow* parent, const char* name);

template <class Opener, class... Args>
bool Open_Option_Dialog(const Opener& opener, const char* name, wxWindow* parent, Args&&... args) {
    if (!opener) {
        Report_Dialog_Unavailable(parent, name);
        return false;
    }
    opener(parent, std::forward<Args>(args)...);
    return true;
}
