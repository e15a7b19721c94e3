#pragma once
// The live preview: one object per capture engine, made by the main window's
// maker when the engine starts, owned and deleted by the engine. It owns a
// render thread that every 30 ms turns the latest frame into an RGBA display
// image (16-bit transforms, software controls, display-only calibration and
// white balance, negative, equalisation) and draws it with the saturation
// markers, the message text, the reticle and the region-of-interest
// rectangle through a back-end: OpenGL into the preview canvas (preview mode
// 1) or SDL into the preview panel's native window.
//
// Threads. The capture thread hands frames over with Take_Frame_8/16: while
// the render thread has not taken the last copy, the frame is let go;
// otherwise it is copied into the preview's own buffer. The hand-off only
// ever tries the copy lock, so it never converts and never waits for the
// render thread. Everything else that touches the display buffers runs on the
// render thread; messages come from any thread.
//
// Locks, always taken in this order: conversion, display, marker, copy. The
// message lock is never held with another and only for a copy of the text.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/engine_parts.h"
#include "core/notify.h"
#include "core/records.h"
#include "display/display_mapping.h"
#include "processing/software_controls.h"

struct Capture_State;
struct Software_Lookup_Tables;
struct SDL_Window;
class wxGLCanvas;

namespace Korvinex {

class Preview_Screen;

// Notification ids the preview posts to its event target.
constexpr int Event_Preview_Warning = 1000002;  // text
constexpr int Event_Preview_Error = 1000060;    // text

// The display-only corrections of the engine's calibration engine, which the
// engine makes and releases while the preview runs.
class Display_Calibration {
public:
    virtual ~Display_Calibration() = default;
    // Corrects one display copy of samples values in place for the
    // calibration mode: 10 flat, 11 dark, 12 dark and flat; nothing when no
    // calibration engine exists or its masters are of another size.
    virtual void Apply_8(int mode, uint8_t* frame, std::size_t samples) = 0;
    virtual void Apply_16(int mode, uint16_t* frame, std::size_t samples) = 0;
};

// The engine's integration engine as the preview shows it.
class Display_Integration {
public:
    virtual ~Display_Integration() = default;
    // Hands the finished integrated image (frame width x height x 4 bytes,
    // RGBA) to draw while the integration engine keeps it alive; false when
    // no integrated frame is ready or no integration engine exists.
    virtual bool Draw_Result(const std::function<void(const uint8_t*)>& draw) = 0;
    // Frames added to the cycle being filled.
    virtual int Frames_Added() = 0;
};

// One way of drawing the preview. The render thread makes one per run
// through the maker, calls Start, then the drawing steps of each turn, and
// Finish before it ends; nothing else calls it.
class Preview_Backend {
public:
    virtual ~Preview_Backend() = default;
    // Makes the back-end's objects; throws std::runtime_error with the text
    // the user is shown when it cannot.
    virtual void Start() = 0;
    // Releases what Start and the turns made.
    virtual void Finish() = 0;
    // The channel order changed (Preview_Screen::Texture_Format).
    virtual void Reset_Texture() = 0;
    // Capture_State.view_changed is set: apply the zoom and clear the flag.
    virtual void Update_View() = 0;
    // Upload and draw the picture: display width x height RGBA pixels; with
    // resize set the display size changed since the last upload.
    virtual void Draw_Picture(const uint8_t* image, bool resize) = 0;
    // Saturation markers are on: make what drawing them needs, when missing.
    virtual void Prepare_Markers() = 0;
    // Upload and blend the marker image (same layout as the picture).
    virtual void Draw_Markers(const uint8_t* image, bool resize) = 0;
    // The message text at its position kind (0 centre, 1 bottom-left,
    // 3 and others fixed offsets).
    virtual void Draw_Text(const std::string& text, int position, bool resize) = 0;
    virtual void Draw_Reticle() = 0;
    virtual void Draw_Roi() = 0;
    // End of the turn: show the picture.
    virtual void Present() = 0;
};

using Backend_Maker = std::function<std::unique_ptr<Preview_Backend>(Preview_Screen&)>;

// What the main window hands the preview besides the engine's figures.
struct Preview_Display {
    const Reticle_Settings* reticle = nullptr;
    // 1 OpenGL into the canvas, any other value SDL into the native window.
    const std::atomic<int32_t>* preview_mode = nullptr;
    // The main window's slot for the SDL window wrapped around the panel;
    // made on first use and kept there for later preview objects.
    SDL_Window** sdl_window = nullptr;
    uint64_t window_id = 0;  // the preview panel's X11 window (SDL)
    wxGLCanvas* canvas = nullptr;  // the OpenGL canvas
    std::unique_ptr<Display_Calibration> calibration;
    std::unique_ptr<Display_Integration> integration;
    // Makes the back-end for each run of the render thread, on the thread
    // that starts it; empty chooses OpenGL or SDL by the preview mode.
    Backend_Maker make_backend;
};

class Preview_Screen : public Preview_Port {
public:
    // Returns once the render thread draws; throws std::runtime_error with
    // the back-end's text when it cannot start.
    Preview_Screen(const Preview_Setup& setup, Preview_Display display);
    ~Preview_Screen() override;

    Preview_Screen(const Preview_Screen&) = delete;
    Preview_Screen& operator=(const Preview_Screen&) = delete;

    // ---- The engine's calls.
    // Capture thread: copies the frame, or lets it go while the render thread
    // has not taken the last copy; never converts and never waits for it.
    void Take_Frame_8(const uint8_t* frame, int channels, int bits, uint16_t brightest,
                      uint16_t dimmest) override;
    void Take_Frame_16(const uint16_t* frame, int channels, int bits, uint16_t brightest,
                       uint16_t dimmest) override;
    // Any thread. Nothing while the text is disabled; seconds -1 keeps the
    // text until the next frame.
    void Show_Message(const std::string& text, int position, int seconds, int resize) override;
    void Expire_Frame_Message() override;
    // Asks for a new channel order and clears Capture_State.colour_mode_changed.
    void Request_Reset() override;
    void Stop_Thread() override;
    void Reinitialise(uint16_t width, uint16_t height) override;

    // ---- For the back-ends, on the render thread.
    Capture_State& State() const { return *state_; }
    const Reticle_Settings& Reticle() const { return *reticle_; }
    SDL_Window** Sdl_Window_Slot() const { return sdl_window_; }
    uint64_t Window_Id() const { return window_id_; }
    wxGLCanvas* Canvas() const { return canvas_; }
    bool Hardware_Mode() const { return hardware_; }
    int Frame_Width() const { return frame_width_; }
    int Frame_Height() const { return frame_height_; }
    int Display_Width() const { return display_width_.load(); }
    int Display_Height() const { return display_height_.load(); }
    // The texture's pixel format for the current channel order (GL_RGBA or
    // GL_BGRA in hardware mode, SDL_PIXELFORMAT_ABGR8888 or ARGB8888 in
    // software mode); sets the red and blue index.
    int Texture_Format();
    // Warnings and errors for the user, queued to the event target.
    void Post_Event(int id, const std::string& text);
    void Set_Text_Disabled(bool disabled) { text_disabled_.store(disabled); }
    bool Text_Disabled() const { return text_disabled_.load(); }
    // True the first time in the life of the object.
    bool First_Render_Error() { return !render_error_reported_.exchange(true); }
    // Draws the message now, when one is shown; ends it once its time is up.
    void Draw_Message(Preview_Backend& backend);

private:
    template <typename T>
    void Take_Frame(const T* frame, int channels, int bits, int brightest, int dimmest);
    template <typename T>
    std::vector<T>& Source() {
        if constexpr (sizeof(T) == 1)
            return source_8_;
        else
            return source_16_;
    }
    template <typename T>
    std::vector<T>& Reduced() {
        if constexpr (sizeof(T) == 1)
            return reduced_8_;
        else
            return reduced_16_;
    }

    void Start_Thread();
    void Stop_Thread_Locked();
    void Render_Thread(std::unique_ptr<Preview_Backend> backend);
    // One turn; false ends it without the pause and without presenting.
    bool Render_Turn(Preview_Backend& backend);
    bool Marker_Stage(Preview_Backend& backend);
    void Sleep_Turn();
    void Free_Display_Memory();

    // Display conversion (render thread).
    void Convert_Pending(bool refresh);
    void Update_Display_Size();
    template <typename T>
    void Convert(bool fresh);
    // The sample-to-display table of this conversion; true when the software
    // controls apply.
    void Build_Table_8(bool lookup, const Software_Chain& chain);
    void Build_Table_16(bool lookup, const Software_Chain& chain, const Mapping_16& mapping);
    void Build_Saturation_Markers();
    template <typename T>
    void Mark_Saturation(const std::vector<T>& source, int channels, int bits);
    void Apply_Negative();
    void End_Frame_Message();

    // Handed in.
    const std::atomic<int32_t>* preview_mode_;
    Capture_State* state_;
    std::unique_ptr<Display_Integration> integration_;
    const Software_Lookup_Tables* tables_;
    std::unique_ptr<Display_Calibration> calibration_;
    Software_Controls white_balance_;
    Reticle_Settings default_reticle_;
    const Reticle_Settings* reticle_;
    SDL_Window** sdl_window_;
    uint64_t window_id_;
    wxGLCanvas* canvas_;
    Event_Target event_target_;
    Backend_Maker make_backend_;
    const bool colour_;
    const bool hardware_;
    uint16_t frame_width_;
    uint16_t frame_height_;
    const uint16_t camera_mode_;
    const uint32_t adc_bits_;

    // The render thread and its life.
    std::mutex thread_mutex_;  // starting and stopping
    std::unique_ptr<std::thread> thread_;
    std::mutex sleep_mutex_;
    std::condition_variable sleep_wake_;
    std::atomic<bool> run_{false};  // the back-end started; the constructor waits for it
    std::atomic<bool> stop_request_{false};
    std::atomic<bool> start_failed_{false};
    std::atomic<bool> constructed_{false};
    std::string failure_text_;  // written before start_failed_ is raised

    std::mutex conversion_mutex_;
    std::mutex display_mutex_;
    std::mutex marker_mutex_;
    std::mutex copy_mutex_;

    std::atomic<bool> copy_pending_{false};
    std::atomic<bool> convert_request_{false};
    std::atomic<bool> frame_texture_resize_{false};
    std::atomic<bool> marker_texture_resize_{false};
    std::atomic<bool> reset_request_{false};
    std::atomic<bool> text_disabled_{false};
    std::atomic<bool> render_error_reported_{false};
    std::atomic<bool> intake_error_logged_{false};

    // The copy's description, written with the copy under the copy lock.
    std::atomic<int> channels_{1};
    std::atomic<int> bits_{8};
    std::atomic<int> brightest_{0};
    std::atomic<int> dimmest_{0};
    std::atomic<int> red_index_{0};
    std::atomic<int> blue_index_{2};
    std::atomic<int> display_width_{0};
    std::atomic<int> display_height_{0};

    // Message.
    std::mutex message_mutex_;
    bool message_shown_ = false;
    bool message_resize_ = false;
    int message_position_ = 2;
    int message_seconds_ = 0;
    std::string message_text_;
    std::chrono::steady_clock::time_point message_time_;

    // Buffers. The display image and the marker image are frame width x
    // height x 4 bytes, of which display width x height pixels are used.
    std::vector<uint8_t> display_image_;
    std::vector<uint8_t> marker_image_;
    std::vector<uint8_t> source_8_;   // the copy (copy lock, or while pending)
    std::vector<uint16_t> source_16_;
    std::vector<uint8_t> reduced_8_;  // render thread
    std::vector<uint16_t> reduced_16_;
    bool reduced_active_ = false;

    // Per-sample tables of the conversion (render thread); the 16-bit one is
    // kept while its settings stay the same.
    std::array<uint8_t, 256> table_8_{};
    std::vector<uint8_t> table_16_;
    bool table_16_lookup_ = false;
    Software_Chain table_16_chain_;
    Mapping_16 table_16_mapping_;
};

}  // namespace Korvinex
