#pragma once
// The plain notice (an OK button, no check box) that the version check shows.
#include <wx/string.h>
#include <wx/window.h>

// Shows the message modally under the caption and returns when it is closed.
void Show_Plain_Message(wxWindow* parent, const wxString& caption, const wxString& message);
