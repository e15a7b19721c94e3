#include "core/control_sizes.h"

#include <gtk/gtk.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "core/screen_fit.h"

wxDEFINE_EVENT(Kvx_EVT_STYLE_CHANGED, wxCommandEvent);

namespace {

void Update_Widget(GtkWidget* widget) {
    // Reading a computed style value computes the widget's style now; the
    // signal then makes the widget (its text layout and measures) take it up,
    // as the toolkit does when it draws the window.
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, NULL);
    if (font != nullptr) pango_font_description_free(font);
    g_signal_emit_by_name(widget, "style-updated");
    // The widget and the containers above it keep the sizes they measured
    // until a resize is queued: they forget them now.
    gtk_widget_queue_resize(widget);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { Update_Widget(child); }, nullptr);
}

void Drop_Best_Sizes(wxWindow* window) {
    window->InvalidateBestSize();
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) Drop_Best_Sizes(child);
}

}  // namespace

void Update_Control_Sizes(wxWindow* window) {
    if (window == nullptr) return;
    if (auto* widget = static_cast<GtkWidget*>(window->GetHandle())) Update_Widget(widget);
    Drop_Best_Sizes(window);
}

int Toolkit_Least_Height(wxWindow* control) {
    auto* widget = control != nullptr ? static_cast<GtkWidget*>(control->GetHandle()) : nullptr;
    if (widget == nullptr) return 0;
    Update_Control_Sizes(control);
    int least = 0;
    gtk_widget_get_preferred_height(widget, &least, nullptr);
    return least;
}

void Fit_Client_Area(wxWindow* window) { Fit_Within_Work_Area(window); }

void Report_Style_Changes(wxWindow* control) {
    auto* widget = static_cast<GtkWidget*>(control->GetHandle());
    if (widget == nullptr) return;
    // The signal may outlive the window (the toolkit's widget can be held
    // a little longer): it reaches the window through a weak reference.
    auto* target = new wxWeakRef<wxWindow>(control);
    g_signal_connect_data(
        widget, "style-updated", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            wxWindow* window = *static_cast<wxWeakRef<wxWindow>*>(data);
            if (window == nullptr) return;
            auto* event = new wxCommandEvent(Kvx_EVT_STYLE_CHANGED, window->GetId());
            event->SetEventObject(window);
            window->GetEventHandler()->QueueEvent(event);
        }),
        target, [](gpointer data, GClosure*) { delete static_cast<wxWeakRef<wxWindow>*>(data); }, G_CONNECT_AFTER);
}
