#pragma once
// No window is larger than the screen's work area (the screen without the
// window manager's panels, as the manager reports it), whatever the font
// size. A window sized to its content whose content, with the manager's
// frame, needs more than the work area gives way in the parts that can show
// less of what they hold (a scroll panel scrolls, a list shows fewer rows),
// so that everything else, its buttons above all, stays in view; and a
// window that would reach beyond the work area is moved inside it.
// User-interface thread only.

#include <wx/gdicmn.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

// The work area of the display the window is on.
wxRect Work_Area(const wxWindow* window);

// Lets a part of a window be given less room than it asks for, down to
// `least` (a side of -1: never less than it asks for), when its window
// cannot be as large as its content on the screen. The part must show what
// it holds in less room by itself (a list, a book of scroll panels).
void Let_Give_Way(wxWindow* part, const wxSize& least);

// A panel holding the sizer's content. It asks for the whole content and
// gives way down to two rows' height, scrolling up and down then, a row a
// wheel notch.
wxScrolledWindow* Make_Scroll_Panel(wxWindow* parent, wxSizer* sizer);

// Sizes a top-level window's client area to what the content of its sizer
// needs (with every text measured in its font, Update_Control_Sizes), within
// the work area: where the content needs more, the parts that may give way
// under the window (Let_Give_Way, Make_Scroll_Panel) get less, in the order
// they were made, until it fits. Its frame is moved inside the work area.
// It stays within for the rest of its life: whenever its size changes (the
// manager's frame becomes known once it is shown, a layout grows it) it is
// fitted again if it reaches beyond. Any other window is fitted to its
// sizer's content.
void Fit_Within_Work_Area(wxWindow* window);

// Keeps a top-level window the program sizes itself (not to its content)
// within the work area for the rest of its life: no larger than the work
// area with its frame, and moved inside it.
void Keep_Inside_Work_Area(wxTopLevelWindow* window);
