#include "app/app_message.h"

#include <gtk/gtk.h>
#include <wx/msgdlg.h>

namespace {

class Titled_Message_Dialog : public wxMessageDialog {
public:
    using wxMessageDialog::wxMessageDialog;

    int ShowModal() override {
        // The native window exists only inside the modal run: the title is
        // put on it from there, as soon as it is there.
        const guint source = g_timeout_add(Title_Poll_Ms, &Titled_Message_Dialog::Put_Title, this);
        const int result = wxMessageDialog::ShowModal();
        if (!title_done_) g_source_remove(source);
        return result;
    }

private:
    static constexpr guint Title_Poll_Ms = 10;

    static gboolean Put_Title(gpointer data) {
        auto* self = static_cast<Titled_Message_Dialog*>(data);
        GtkWidget* widget = self->GetHandle();
        if (widget == nullptr || !GTK_IS_WINDOW(widget)) return G_SOURCE_CONTINUE;
        gtk_window_set_title(GTK_WINDOW(widget), self->GetCaption().utf8_str());
        self->title_done_ = true;
        return G_SOURCE_REMOVE;
    }

    bool title_done_ = false;
};

}  // namespace

int Show_Message_Box(wxWindow* parent, const wxString& caption, const wxString& message, long style) {
    // The same style as wxMessageBox gives its dialog, and the same answers.
    if (!(style & wxICON_NONE) && !(style & wxICON_MASK))
        style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
    Titled_Message_Dialog box(parent, message, caption, style);
    switch (box.ShowModal()) {
        case wxID_YES: return wxYES;
        case wxID_NO: return wxNO;
        case wxID_OK: return wxOK;
        case wxID_HELP: return wxHELP;
        default: return wxCANCEL;
    }
}

void Show_Plain_Message(wxWindow* parent, const wxString& caption, const wxString& message) {
    Show_Message_Box(parent, caption, message, wxOK | wxCENTRE);
}
