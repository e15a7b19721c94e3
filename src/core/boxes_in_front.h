#pragma once
// A window kept on top of the others (the capture window) hides a box that
// belongs to a window beneath it: the window manager stacks a box with the
// window it belongs to, and does not raise a box over the window the user is
// working in. Every window that waits for an answer (a modal dialog, a
// message box, a file chooser) shown while such a window is up is given to
// the manager as belonging to the window in front (the last window kept on
// top, or a modal window opened after it), so that it stands above it with
// its buttons in view. User-interface thread only.

#include <wx/toplevel.h>

// Keeps the windows that wait for an answer above the window for as long as
// it is shown (not minimised).
void Keep_Boxes_Above(wxTopLevelWindow* kept_on_top);
