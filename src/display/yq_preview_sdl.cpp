/*
 * Routes the panel's mouse and key-down events to input_, which gets a null pan speed; key
 * releases have no entry here.
 */
#include "display/yq_preview_sdl.h"

wxBEGIN_EVENT_TABLE(yqPreviewSDL, wxPanel)
    EVT_MOTION(yqPreviewSDL::On_Mouse_Move)
    EVT_LEFT_DOWN(yqPreviewSDL::On_Left_Down)
    EVT_LEFT_UP(yqPreviewSDL::SDLCanvas_Event)
    EVT_RIGHT_DOWN(yqPreviewSDL::On_Right_Down)
    EVT_KEY_DOWN(yqPreviewSDL::On_Key_Down)
wxEND_EVENT_TABLE()

yqPreviewSDL::yqPreviewSDL(wxWindow* parent, Capture_State* state)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel"),
      input_(this, state, nullptr, false, "[SDLCanvas_Event]") {}
