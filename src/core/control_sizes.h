#pragma once
// The toolkit (GTK) applies a font the program gives a control only when
// the window is first drawn, and until then measures the control's text in
// its default font: a window sized before it is shown would be sized for
// texts smaller or larger than those it shows. Windows bring the measures
// up to date before they size themselves. User-interface thread only.

#include <wx/event.h>
#include <wx/window.h>

// Makes the toolkit take up the fonts and styles of every control under the
// window at once, and drops every best size measured before, so that the
// next layout or fit measures each text in the font it is shown in.
void Update_Control_Sizes(wxWindow* window);

// The least height the toolkit's widget of the control takes in its font and
// theme (a spin field needs more than a text field in most themes). A control
// given less is measured below its minimum, and the toolkit warns of it.
int Toolkit_Least_Height(wxWindow* control);

// Sizes the window's client area to what the content of its sizer needs,
// with every text measured in the font it is shown in (Update_Control_Sizes),
// and a top-level window no larger than the screen's work area
// (Fit_Within_Work_Area, core/screen_fit.h). A window manager adds its frame
// outside the client area, and the toolkit learns the frame's size only once
// the window is shown: the client area keeps its size then. (The window's
// own Fit() sets its outer size instead, and a frame learnt later is cut from
// the content.)
void Fit_Client_Area(wxWindow* window);

// Queued to a control watched by Report_Style_Changes (and passed up to its
// parents) after the toolkit has changed the control's style.
wxDECLARE_EVENT(Kvx_EVT_STYLE_CHANGED, wxCommandEvent);

// Makes the control report each change the toolkit makes to its style: its
// font taken up, its state, or a step of the theme's transitions (a button's
// padding grows over a fifth of a second once its label is in), any of which
// can change what it needs. The window that sizes the control measures it
// again then.
void Report_Style_Changes(wxWindow* control);
