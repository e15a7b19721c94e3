#pragma once
// Small helpers shared by the main window's handlers.

#include <string>
#include <wx/string.h>

class wxTextCtrl;

// The text of the exception being handled (call it only inside a catch
// block); camera libraries also throw bare integer codes, which read as
// "Camera error code N".
std::string Current_Exception_Text();

// Shows a text in a field without raising a text-enter event; the value
// fields remember it as the value the program applied.
void Show_In_Field(wxTextCtrl* field, const wxString& text);
