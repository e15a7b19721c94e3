#pragma once
// Korvinex_Histogram: the histogram section of the main window's control
// column. A row of options ("Active", "Calibration Corrected", the draw
// style button), a plot area 130 pixels high and a row of choices (channel,
// mode). The panel owns the histogram engine and its thread: it starts them
// (waiting until the engine reports that it started or failed), stops and
// joins them, turns its controls into engine settings, and tells the user
// about the engine's failures. The main window hands it the capture engine
// and the camera after a connection, restarts it when the stream starts or
// its colour handling changes, and stops it before the capture engine goes.
// Everything here runs on the user-interface thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <wx/panel.h>
#include <wx/timer.h>

struct Capture_State;
struct Capture_Settings;
struct SDL_Window;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxGLCanvas;
class wxStaticText;

namespace Korvinex {
class Cam_Processor;
class Histogram_Engine;
class Video_Engine;
}  // namespace Korvinex

class Korvinex_Histogram : public wxPanel {
public:
    // Ids of the panel's own controls and timer.
    static constexpr int Id_Mode_Choice = 20000;
    static constexpr int Id_Channel_Choice = 20001;
    static constexpr int Id_Style_Button = 20002;
    static constexpr int Id_Active_Check = 20003;
    static constexpr int Id_Calibration_Check = 20004;
    static constexpr int Id_Resize_Timer = 20006;
    // Sent to the panel itself as a check-box event when the histogram is
    // switched on or off or has failed; it travels up to the main window.
    static constexpr int Id_Toggled = 1000073;
    // Colour kinds (Set_Colour_Mode).
    static constexpr uint16_t Colour_Frames = 2;
    static constexpr uint16_t Frames_Not_Debayered = 3;
    static constexpr uint16_t Frames_In_Greyscale = 4;

    // preview_mode: 1 draws with OpenGL, 0 with SDL's software renderer.
    // shared_flag (may be null) is cleared whenever the engine starts.
    Korvinex_Histogram(wxWindow* parent, Capture_State* state, Capture_Settings* settings,
                       std::atomic<int32_t>* preview_mode, uint8_t* shared_flag = nullptr);
    ~Korvinex_Histogram() override;

    // The capture engine and camera the histogram reads (null: none; the
    // histogram then does not start).
    void Set_Camera(Korvinex::Video_Engine* engine, Korvinex::Cam_Processor* processor);
    // 2 colour frames, 3 frames not debayered, 4 frames mapped to greyscale;
    // used from the next start. Any other kind is logged and ignored.
    void Set_Colour_Mode(uint16_t kind);
    // Stops a running histogram and starts it again. Throws when the engine
    // cannot be made (no X11 window in software mode); the panel then stays
    // stopped.
    void Restart();
    // Stops and joins the histogram thread; nothing when stopped.
    void Stop();
    // The "Calibration Corrected" box from the realtime calibration mode.
    void Update_Calibration_Option();
    // Unticks and disables "Active".
    void Reset_Active_Check();

    bool Is_Running() const { return running_.load(); }
    // The running engine, or null.
    Korvinex::Histogram_Engine* Engine() const { return engine_.get(); }

private:
    void Build_Layout();
    wxSizer* Build_Options();
    void Build_Plot_Area(wxSizer* sizer);
    wxSizer* Build_Choices();
    void Update_Choices(uint16_t kind);
    void Enable_Controls(bool rows, bool active);
    void Start_Engine();
    void Stop_Engine();
    // Start_Engine for the panel's own controls: a failure is shown, not thrown.
    void Start_From_Control();
    void Apply_Draw_Style();
    void Post_Toggled();
    wxWindow* Plot_Window() const;

    void On_Channel_Choice(wxCommandEvent& event);
    void On_Mode_Choice(wxCommandEvent& event);
    void On_Active_Check(wxCommandEvent& event);
    void On_Calibration_Check(wxCommandEvent& event);
    void On_Style_Button(wxCommandEvent& event);
    void On_Resize_Timer(wxTimerEvent& event);
    void On_Size(wxSizeEvent& event);
    void On_Thread_Error(wxCommandEvent& event);
    void On_Save_Error(wxCommandEvent& event);

    wxTimer resize_timer_;
    wxChoice* mode_choice_ = nullptr;
    wxChoice* channel_choice_ = nullptr;
    wxButton* style_button_ = nullptr;
    wxCheckBox* active_check_ = nullptr;
    wxCheckBox* calibration_check_ = nullptr;
    wxFont small_font_;
    wxFont normal_font_;
    wxStaticText* status_text_ = nullptr;
    std::unique_ptr<Korvinex::Histogram_Engine> engine_;
    Korvinex::Video_Engine* video_engine_ = nullptr;
    Korvinex::Cam_Processor* processor_ = nullptr;
    Capture_State* state_ = nullptr;
    Capture_Settings* settings_ = nullptr;
    std::atomic<int32_t>* preview_mode_ = nullptr;
    uint8_t* shared_flag_ = nullptr;
    std::unique_ptr<std::thread> thread_;
    int32_t frame_width_ = 0;
    int32_t frame_height_ = 0;
    int32_t channels_ = 3;
    int32_t style_counter_ = 2;
    int32_t channel_selection_ = 0;
    int32_t mode_selection_ = 1;
    uint16_t colour_kind_ = 0xFFFF;
    std::atomic<bool> running_{false};
    wxString calibration_note_;
    // OpenGL form: the "not connected" panel and the canvas; software form:
    // the plain plot panel whose X11 window SDL draws into.
    wxPanel* not_connected_panel_ = nullptr;
    wxGLCanvas* gl_canvas_ = nullptr;
    wxPanel* plot_panel_ = nullptr;
    // The SDL window the panel's engines share; made by the first, never freed.
    SDL_Window* sdl_window_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
