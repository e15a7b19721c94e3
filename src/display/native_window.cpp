#include "display/native_window.h"

#include <wx/window.h>

// Last: the X headers define short macros (None, Status) that the toolkit's
// headers use as names.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace Korvinex {

bool Realise_Native_Window(wxWindow* window) {
    if (window == nullptr) return false;
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (widget != nullptr && !gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
    return window->GTKGetDrawingWindow() != nullptr;
}

uint64_t Native_Window_Id(wxWindow* window) {
    if (!Realise_Native_Window(window)) return 0;
    GdkWindow* drawing = window->GTKGetDrawingWindow();
    if (!GDK_IS_X11_WINDOW(drawing)) return 0;
    return static_cast<uint64_t>(gdk_x11_window_get_xid(drawing));
}

}  // namespace Korvinex
