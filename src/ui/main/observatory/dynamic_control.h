#pragma once
// The record behind one element of an INDI camera property shown on the
// camera panel's device page: which element the widget sets (named, so that
// the camera client looks the property up each time) and the widget itself.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include "indi/control_entry.h"

struct Dynamic_Control : Korvinex_INDI::INDI_Control_Entry {
    wxCheckBox* Check_Box = nullptr;  // an element of an any-of-many switch
    wxSpinCtrl* Spin_Ctrl = nullptr;  // a number element
    wxChoice* Choice = nullptr;       // element 0 of a one-of-many or at-most-one switch
};
