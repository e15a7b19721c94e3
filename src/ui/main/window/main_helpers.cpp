/*
 * Picks by run-time type how a text enters a field, and turns whatever a discovery step throws
 * into a log line and a modal box.
 */
#include "ui/main/window/main_helpers.h"

#include <exception>
#include <wx/msgdlg.h>

#include "core/log.h"
#include "core/yq_widgets.h"

void Show_In_Field(wxTextCtrl* field, const wxString& text) {
    if (field == nullptr) return;
    if (auto* value_field = dynamic_cast<yqTextCtrl*>(field))
        value_field->Set_Committed_Value(text);
    else
        field->ChangeValue(text);
}

void Run_Discovery_Step(wxWindow* parent, const std::function<void()>& step) {
    std::string reason;
    try {
        step();
        return;
    } catch (...) {
        // Fetched inside the handler, since the exception is current only until the handler ends.
        reason = Current_Exception_Text();
    }
    Log_Line("[MAIN] Control discovery error: " + reason, 31);
    wxMessageBox("Control discovery error: \n\n" + wxString::FromUTF8(reason), "Control Error",
                 wxOK | wxICON_ERROR, parent);
}
