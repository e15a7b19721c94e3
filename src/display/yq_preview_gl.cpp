/*
 * Routes the canvas's mouse and key events to handlers that pass them to input_; unlike the SDL
 * panel it also hands over a pan speed and listens for key releases.
 */
#include "display/yq_preview_gl.h"

wxBEGIN_EVENT_TABLE(yqPreviewGL, wxGLCanvas)
    EVT_MOTION(yqPreviewGL::On_Mouse_Move)
    EVT_LEFT_DOWN(yqPreviewGL::On_Left_Down)
    EVT_LEFT_UP(yqPreviewGL::GLCanvas_Event)
    EVT_RIGHT_DOWN(yqPreviewGL::On_Right_Down)
    EVT_KEY_DOWN(yqPreviewGL::On_Key_Down)
    EVT_KEY_UP(yqPreviewGL::On_Key_Up)
wxEND_EVENT_TABLE()

yqPreviewGL::yqPreviewGL(wxWindow* parent, const int* attributes, Capture_State* state,
                         const int32_t* pan_speed)
    : wxGLCanvas(parent, wxID_ANY, attributes, wxDefaultPosition, wxDefaultSize,
                 wxFULL_REPAINT_ON_RESIZE, "GLCanvas", wxNullPalette),
      input_(this, state, pan_speed, true, "[GLCanvas_Event]") {}
