#pragma once
// Korvinex::Histogram_Engine: draws the live histogram of the frames the
// capture engine shows, on a thread of its own. Every 20 ms the thread
// counts the newest frame the capture engine copied for it (Histogram_Feed)
// into 256 bins for the chosen channel, turns the counts into bars on a
// linear or logarithmic scale, draws them in the chosen style and presents
// the picture; after a capture has ended it also saves the picture beside
// the capture as "…__histogram.png". Any failure ends the thread and is
// posted to the panel (Event_Histogram_Failed); a picture that cannot be
// saved is posted too (Event_Histogram_Not_Saved) and the thread goes on.
//
// Two back-ends, chosen by the preview-mode word: OpenGL (1) into the
// panel's canvas through a context of its own, or SDL's software renderer
// (0) into a 256 x 130 target texture copied into an SDL window wrapped
// around the panel's X11 window. The panel makes one engine each time the
// histogram is switched on, runs Run on a std::thread, polls Started and
// Failed, and stops (Stop_Loop), joins and deletes it when it is switched
// off. All operations but Run are called on the user-interface thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/histogram_counts.h"

struct Capture_State;
struct Capture_Settings;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
class wxEvtHandler;
class wxGLCanvas;
class wxGLContext;

namespace Korvinex {

class Video_Engine;

// Notifications to the panel, with the failure's text.
constexpr int Event_Histogram_Failed = 1000044;
constexpr int Event_Histogram_Not_Saved = 1000045;

// The calling thread gives way to others, the capture thread first, when
// the cores are busy: the histogram's thread runs at the lowest priority.
void Lower_Thread_Priority();

class Histogram_Engine {
public:
    // Software form: draws into an SDL window around the X11 window
    // window_id; the window is made in *window_slot on first use and kept
    // there for the panel's later engines. Throws "Histogram XID is null"
    // without a window in software mode.
    Histogram_Engine(wxEvtHandler* panel, uint64_t window_id, Capture_State* state,
                     Capture_Settings* settings, const std::atomic<int32_t>* preview_mode,
                     SDL_Window** window_slot, int width);
    // OpenGL form: draws into the canvas through a context of its own.
    Histogram_Engine(wxEvtHandler* panel, wxGLCanvas* canvas, Capture_State* state,
                     Capture_Settings* settings, const std::atomic<int32_t>* preview_mode,
                     int width);
    ~Histogram_Engine();
    Histogram_Engine(const Histogram_Engine&) = delete;
    Histogram_Engine& operator=(const Histogram_Engine&) = delete;

    // The frames to expect: their source, size, samples per pixel (1 or 3),
    // the camera's ADC depth and whether they are 16-bit. Before Run.
    void Setup(Video_Engine* engine, uint16_t width, uint16_t height, int channels, int adc_bits,
               bool sixteen_bit);
    void Set_Channel(int channel);
    void Set_Mode(int mode);
    void Set_Style(int style);
    // The panel's new width in window pixels.
    void Set_Width(int width);
    // The loop ends within one turn.
    void Stop_Loop() { running_.exchange(false); }

    // The thread body.
    void Run();

    bool Started() const { return started_.load(); }
    bool Failed() const { return failed_.load(); }
    // The plot's width in pixels: the width of the saved picture.
    int Plot_Width() const { return plot_width_.load(); }
    // Frames counted since the engine was made.
    uint64_t Frames_Counted() const { return frames_counted_.load(); }

private:
    void Set_Size(int width);
    void Start_Gl();
    void Start_Sdl();
    void Allocate();
    void Loop();
    void Clear();
    void Update_Counts();
    void Count(const void* samples, uint16_t width, uint16_t height, int channels, int sample_bytes);
    bool Copy_Corrected_Frame(void* buffer);
    void Project();
    void Plot_Gl();
    void Plot_Sdl();
    void Present();
    void Swap();
    void Save_Image();
    void Read_Picture(std::vector<uint8_t>& rgb, int width);
    void Release();
    bool Software() const { return !gl_form_; }

    const bool gl_form_;
    SDL_Window** window_slot_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // Where the texture goes in the SDL window (draw lock).
    int destination_width_ = 0;
    Capture_State* state_ = nullptr;
    Capture_Settings* settings_ = nullptr;
    Video_Engine* engine_ = nullptr;
    const std::atomic<int32_t>* preview_mode_ = nullptr;
    wxEvtHandler* panel_ = nullptr;

    Histogram_Counter counter_;
    std::atomic<uint64_t> frames_counted_{0};
    std::vector<uint8_t> frame_copy_;
    // Guards the drawing against Set_Width's resize of the SDL window.
    std::mutex draw_mutex_;
    // Guards the buffers against their release.
    std::mutex buffer_mutex_;
    std::string error_text_;
    int swap_failures_ = 0;

    uint64_t window_id_ = 0;
    wxGLCanvas* canvas_ = nullptr;
    std::unique_ptr<wxGLContext> context_;

    std::atomic<bool> running_{false};
    std::atomic<bool> sixteen_bit_{false};
    std::atomic<bool> report_missing_frame_{false};
    std::atomic<bool> report_oversized_frame_{false};
    std::atomic<bool> reproject_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> feed_lent_{false};
    std::atomic<int32_t> style_{0};
    std::atomic<int32_t> channel_{Histogram_Channel_Luminance};
    std::atomic<int32_t> mode_{Histogram_Mode_Linear};
    std::atomic<int32_t> channels_{0};
    std::atomic<int32_t> frame_width_{0};
    std::atomic<int32_t> frame_height_{0};
    std::atomic<int32_t> adc_bits_{8};
    std::atomic<int32_t> plot_width_{0};
};

}  // namespace Korvinex
