#pragma once
// The preview panel of the SDL preview: a plain panel whose native X11
// window the preview's render thread draws into through SDL. It turns mouse
// and key input over the picture into Capture_State values and
// notifications (Preview_Input); it does not pan.

#include <wx/panel.h>

#include "display/preview_input.h"

class yqPreviewSDL : public wxPanel {
public:
    yqPreviewSDL(wxWindow* parent, Capture_State* state);

    // The window that receives the key shortcuts and the confirmed region.
    void Set_Main_Window(wxEvtHandler* window) { input_.Set_Main_Window(window); }
    void Set_Input_State(bool roi_allowed, bool input_enabled) {
        input_.Set_Input_State(roi_allowed, input_enabled);
    }

private:
    void On_Mouse_Move(wxMouseEvent& event) { input_.Mouse_Move(event); }
    void On_Left_Down(wxMouseEvent& event) { input_.Left_Down(event); }
    void SDLCanvas_Event(wxMouseEvent& event) { input_.Left_Up(event); }
    void On_Right_Down(wxMouseEvent& event) { input_.Right_Down(event); }
    void On_Key_Down(wxKeyEvent& event) { input_.Key_Down(event); }

    Korvinex::Preview_Input input_;

    wxDECLARE_EVENT_TABLE();
};
