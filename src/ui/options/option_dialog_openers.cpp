#include "ui/options/option_dialog_openers.h"

#include <string>

#include "core/log.h"

Option_Dialog_Openers& Dialog_Openers() {
    static Option_Dialog_Openers openers;
    return openers;
}

void Log_Dialog_Unavailable(const char* name) {
    Log_Line(std::string("[OPTIONS] The dialog \"") + name + "\" is not available", 35);
}
