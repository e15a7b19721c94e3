#include "app/app_message.h"

#include <wx/msgdlg.h>

void Show_Plain_Message(wxWindow* parent, const wxString& caption, const wxString& message) {
    wxMessageDialog box(parent, message, caption, wxOK | wxCENTRE);
    box.ShowModal();
}
