#include "core/boxes_in_front.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>
#include <wx/dialog.h>

namespace {

std::vector<wxTopLevelWindow*>& Kept_On_Top() {
    static std::vector<wxTopLevelWindow*> kept;
    return kept;
}

bool Kept(wxWindow* window) {
    const auto& kept = Kept_On_Top();
    return std::find(kept.begin(), kept.end(), window) != kept.end();
}

GtkWindow* Gtk_Window_Of(wxWindow* window) {
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    return widget != nullptr && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// Shown on the screen now: mapped, and not minimised.
bool On_Screen(wxTopLevelWindow* window) {
    GtkWindow* gtk = Gtk_Window_Of(window);
    if (gtk == nullptr || window->IsBeingDeleted() || !window->IsShown() || window->IsIconized()) return false;
    return gtk_widget_get_mapped(GTK_WIDGET(gtk));
}

// The window in front of the program's windows for a box about to be shown:
// the last shown of the windows kept on top and of the modal windows opened
// after them; none while no window kept on top is shown.
wxTopLevelWindow* Front_Window(GtkWindow* box) {
    bool kept_shown = false;
    for (wxTopLevelWindow* window : Kept_On_Top()) kept_shown = kept_shown || On_Screen(window);
    if (!kept_shown) return nullptr;
    wxTopLevelWindow* front = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(window);
        if (top == nullptr || Gtk_Window_Of(top) == box || !On_Screen(top)) continue;
        auto* dialog = dynamic_cast<wxDialog*>(top);
        if (Kept(top) || (dialog != nullptr && dialog->IsModal())) front = top;
    }
    return front;
}

// Run for every window the toolkit realizes, sizes or maps: a modal one not
// yet on the screen (and, where that came too late, one just mapped, which
// the manager stacks again) is given to the window in front.
gboolean Give_To_Front(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WINDOW(object)) return TRUE;
    GtkWindow* box = GTK_WINDOW(object);
    if (!gtk_window_get_modal(box)) return TRUE;
    wxTopLevelWindow* front = Front_Window(box);
    if (front == nullptr) return TRUE;
    GtkWindow* parent = Gtk_Window_Of(front);
    if (parent != nullptr && gtk_window_get_transient_for(box) != parent) gtk_window_set_transient_for(box, parent);
    return TRUE;  // stays for every later window
}

void Install_Hooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The signals of every widget, looked up once the class exists (it is
    // kept for the process's life).
    g_type_class_ref(GTK_TYPE_WIDGET);
    for (const char* signal : {"realize", "size-allocate", "map"})
        g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, Give_To_Front, nullptr, nullptr);
}

}  // namespace

void Keep_Boxes_Above(wxTopLevelWindow* kept_on_top) {
    if (kept_on_top == nullptr || Kept(kept_on_top)) return;
    Install_Hooks();
    Kept_On_Top().push_back(kept_on_top);
    kept_on_top->Bind(wxEVT_DESTROY, [kept_on_top](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != kept_on_top) return;
        auto& kept = Kept_On_Top();
        kept.erase(std::remove(kept.begin(), kept.end(), kept_on_top), kept.end());
    });
}
