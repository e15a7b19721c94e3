#pragma once
// Small helpers shared by the main window's handlers.

#include <functional>
#include <string>
#include <wx/string.h>

#include "core/exception_text.h"

class wxTextCtrl;
class wxWindow;

// Shows a text in a field without raising a text-enter event; the value
// fields remember it as the value the program applied.
void Show_In_Field(wxTextCtrl* field, const wxString& text);

// Runs one step of the control discovery; whatever it throws is logged and
// shown in the "Control Error" box, and the caller goes on with its next step.
void Run_Discovery_Step(wxWindow* parent, const std::function<void()>& step);
