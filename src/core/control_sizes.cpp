#include "core/control_sizes.h"

#include <gtk/gtk.h>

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
