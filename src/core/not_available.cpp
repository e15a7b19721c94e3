#include "core/not_available.h"

#include <set>
#include <wx/msgdlg.h>

#include "core/log.h"

void Report_Not_Available(wxWindow* parent, const std::string& handler) {
    Log_Line("[EVENTS] Not available yet: " + handler, 35);
    Tell_Not_Available(parent, handler);
}

void Tell_Not_Available(wxWindow* parent, const std::string& function) {
    // User-interface thread only, like every handler.
    static std::set<std::string> told;
    if (!told.insert(function).second) return;
    wxMessageBox("This function is not available in this version of Korvinex Vuvadur.",
                 "Information", wxOK | wxICON_INFORMATION, parent);
}
