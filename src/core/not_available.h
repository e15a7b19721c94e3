#pragma once
// A dialog that a window offers but that this build leaves out still answers
// the user: once per dialog and run, an information box says so.

#include <string>
#include <wx/window.h>

// The information box "This function is not available in this version of
// Korvinex Vuvadur.", the first time the function named is asked for.
void Tell_Not_Available(wxWindow* parent, const std::string& function);
