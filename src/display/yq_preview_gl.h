#pragma once
// The preview canvas of the OpenGL preview. It draws nothing itself: the
// preview's render thread paints into it. It turns mouse and key input over
// the picture into Capture_State values and notifications (Preview_Input);
// dragging with SHIFT held pans a picture larger than the canvas.

#include <wx/glcanvas.h>

#include "display/preview_input.h"

class yqPreviewGL : public wxGLCanvas {
public:
    // attributes: the OpenGL attribute list; pan_speed: the main window's
    // mouse-panning speed setting.
    yqPreviewGL(wxWindow* parent, const int* attributes, Capture_State* state,
                const int32_t* pan_speed);

    // The window that receives the key shortcuts and the confirmed region.
    void Set_Main_Window(wxEvtHandler* window) { input_.Set_Main_Window(window); }
    void Set_Input_State(bool roi_allowed, bool input_enabled) {
        input_.Set_Input_State(roi_allowed, input_enabled);
    }

private:
    void On_Mouse_Move(wxMouseEvent& event) { input_.Mouse_Move(event); }
    void On_Left_Down(wxMouseEvent& event) { input_.Left_Down(event); }
    void GLCanvas_Event(wxMouseEvent& event) { input_.Left_Up(event); }
    void On_Right_Down(wxMouseEvent& event) { input_.Right_Down(event); }
    void On_Key_Down(wxKeyEvent& event) { input_.Key_Down(event); }
    void On_Key_Up(wxKeyEvent& event) { input_.Key_Up(event); }

    Korvinex::Preview_Input input_;

    wxDECLARE_EVENT_TABLE();
};
