#pragma once
// Checks of a window's laid-out geometry, as the user sees it: which shown
// controls lie outside the visible part of their container, and which
// overlap another. Controls are the shown windows without children of their
// own (labels, fields, buttons, choices); panels only hold them.

#include <string>
#include <vector>
#include <wx/window.h>

namespace kvx_test {

// The shown controls under the window, in creation order.
inline void Shown_Controls(wxWindow* parent, std::vector<wxWindow*>& out) {
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel()) continue;
        if (child->GetChildren().empty())
            out.push_back(child);
        else
            Shown_Controls(child, out);
    }
}

// A control's name for a failure message: its class and label.
inline std::string Control_Name(wxWindow* control) {
    std::string name = control->GetClassInfo() != nullptr
                           ? std::string(wxString(control->GetClassInfo()->GetClassName()).ToUTF8())
                           : std::string("window");
    const wxString label = control->GetLabel();
    if (!label.empty()) name += " \"" + std::string(label.ToUTF8()) + "\"";
    return name;
}

// The control's rectangle in the coordinates of the container's client area.
inline wxRect Rect_In(wxWindow* container, wxWindow* control) {
    const wxRect screen = control->GetScreenRect();
    return wxRect(container->ScreenToClient(screen.GetPosition()), screen.GetSize());
}

// The controls under the container that reach beyond its visible client
// area horizontally (right or left edge), one line each.
inline std::vector<std::string> Cut_Off_Horizontally(wxWindow* container) {
    std::vector<wxWindow*> controls;
    Shown_Controls(container, controls);
    const int width = container->GetClientSize().GetWidth();
    std::vector<std::string> cut;
    for (wxWindow* control : controls) {
        const wxRect r = Rect_In(container, control);
        if (r.GetLeft() < 0 || r.GetRight() >= width)
            cut.push_back(Control_Name(control) + " spans x " + std::to_string(r.GetLeft()) + ".." +
                          std::to_string(r.GetRight()) + " of a visible width " + std::to_string(width));
    }
    return cut;
}

// The controls under the window that lie outside its client area, and the
// pairs of controls that overlap, one line each.
inline std::vector<std::string> Layout_Faults(wxWindow* window) {
    std::vector<wxWindow*> controls;
    Shown_Controls(window, controls);
    const wxRect client(wxPoint(0, 0), window->GetClientSize());
    std::vector<std::string> faults;
    for (size_t i = 0; i < controls.size(); ++i) {
        const wxRect r = Rect_In(window, controls[i]);
        if (!client.Contains(r))
            faults.push_back(Control_Name(controls[i]) + " lies outside the client area");
        for (size_t k = i + 1; k < controls.size(); ++k)
            if (r.Intersects(Rect_In(window, controls[k])))
                faults.push_back(Control_Name(controls[i]) + " overlaps " + Control_Name(controls[k]));
    }
    return faults;
}

}  // namespace kvx_test
