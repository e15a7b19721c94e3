#include "ui/options/option_dialog_openers.h"

#include <string>

#include "core/log.h"
#include "core/not_available.h"

Option_Dialog_Openers& Dialog_Openers() {
    static Option_Dialog_Openers openers;
    return openers;
}

void Report_Dialog_Unavailable(wxWindow* parent, const char* name) {
    Log_Line(std::string("[OPTIONS] The dialog \"") + name + "\" is not available", 35);
    Tell_Not_Available(parent, name);
}
