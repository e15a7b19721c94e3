/*
 * Fills the program's set of dialog openers with the option dialogs of this library and hands that
 * set out by reference, so an entry assigned later is the one the next caller finds. The
 * filter_names entry is left empty here; while it stays so, Open_Option_Dialog turns to the report
 * function, which logs the dialog's name and tells the user.
 */
#include "ui/options/option_dialog_openers.h"

#include <string>

#include "core/log.h"
#include "core/not_available.h"
#include "ui/options/avi_frame_rate_dialog.h"
#include "ui/options/dialog_parts.h"
#include "ui/options/fits_metadata_dialog.h"
#include "ui/options/motion_detection_dialog.h"
#include "ui/options/ser_metadata_dialog.h"

namespace {

Option_Dialog_Openers Built_In_Openers() {
    Option_Dialog_Openers openers;
    openers.avi = [](wxWindow*, Capture_Settings* settings) {
        Option_Dialog::Show_Self_Closing(new UI__Options_AVI("AVI Options", settings));
    };
    openers.ser = [](wxWindow*, Capture_Settings* settings) {
        Option_Dialog::Show_Self_Closing(new UI_Options_SER("Observer Information", settings));
    };
    openers.fits = [](wxWindow*, Capture_Settings* settings) {
        Option_Dialog::Show_Self_Closing(new UI_Options_FITS("FITS Metadata", settings));
    };
    openers.motion = [](wxWindow*, Capture_State* state, Korvinex::Cam_Processor* processor, bool run_active,
                        Korvinex::Video_Engine* engine) {
        Run_Motion_Detection_Dialog(state, processor, run_active, engine);
    };
    return openers;
}

}  // namespace

Option_Dialog_Openers& Dialog_Openers() {
    // Built on the first call, so the set is complete even when a static initialiser elsewhere
    // asks for it.
    static Option_Dialog_Openers openers = Built_In_Openers();
    return openers;
}

void Report_Dialog_Unavailable(wxWindow* parent, const char* name) {
    Log_Line(std::string("[OPTIONS] The dialog \"") + name + "\" is not available", 35);
    Tell_Not_Available(parent, name);
}
