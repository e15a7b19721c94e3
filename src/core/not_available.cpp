/*
 * Remembers each name already announced in a set that lasts for the run, so a repeated request
 * returns before any box opens.
 */
#include "core/not_available.h"

#include <set>
#include <wx/msgdlg.h>

void Tell_Not_Available(wxWindow* parent, const std::string& function) {
    // User-interface thread only, like every handler.
    static std::set<std::string> told;
    if (!told.insert(function).second) return;
    wxMessageBox("This function is not available in this version of Korvinex Vuvadur.",
                 "Information", wxOK | wxICON_INFORMATION, parent);
}
