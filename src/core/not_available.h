#pragma once
// Controls, menu items and notifications whose function this build of the
// program does not have yet still reach a handler: it logs which one was
// asked for and tells the user once per handler and run, so that nothing
// the user does is silently ignored.

#include <string>
#include <wx/window.h>

// Logs "[EVENTS] Not available yet: " and the handler's name (colour 35) and,
// the first time the handler is reported, shows the information box
// "This function is not available in this version of Korvinex Vuvadur."
void Report_Not_Available(wxWindow* parent, const std::string& handler);

// Only the information box, the first time the function named is asked for.
void Tell_Not_Available(wxWindow* parent, const std::string& function);
