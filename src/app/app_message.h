#pragma once
// The toolkit's message box with its caption always on the window: the
// toolkit leaves off a caption equal to its own default ("Message"), which
// the program's start-up boxes use.
#include <wx/string.h>
#include <wx/window.h>

// Shows the message modally under the caption with the message-box style
// (buttons, icon) and returns the toolkit's answer (wxYES, wxNO, wxOK,
// wxCANCEL), as wxMessageBox does.
int Show_Message_Box(wxWindow* parent, const wxString& caption, const wxString& message, long style);

// The plain notice: an OK button, centred.
void Show_Plain_Message(wxWindow* parent, const wxString& caption, const wxString& message);
