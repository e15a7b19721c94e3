#pragma once
// The toolkit (GTK) applies a font the program gives a control only when
// the window is first drawn, and until then measures the control's text in
// its default font: a window sized before it is shown would be sized for
// texts smaller or larger than those it shows. Windows bring the measures
// up to date before they size themselves. User-interface thread only.

#include <wx/window.h>

// Makes the toolkit take up the fonts and styles of every control under the
// window at once, and drops every best size measured before, so that the
// next layout or fit measures each text in the font it is shown in.
void Update_Control_Sizes(wxWindow* window);
