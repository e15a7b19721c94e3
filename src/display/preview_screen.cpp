/*
 * Keeps a live picture on screen: the capture thread hands in frames, and a separate render thread
 * draws them through an OpenGL, SDL or supplied backend. An accepted frame is copied and flagged;
 * a later render turn has it converted, then draws the picture, markers, message and lines and
 * presents the result. Backend calls stay on the render thread once it runs, so other threads only
 * leave flags and data for it. The thread mutex orders starts and stops, while separate mutexes
 * guard the frame copy, the display image, the markers and the message.
 */
#include "display/preview_screen.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "capture/capture_state.h"
#include "core/log.h"
#include "display/preview_backends.h"

namespace Korvinex {

namespace {

// The pause between render turns, which limits the preview to about 33 turns per second.
constexpr auto Turn_Period = std::chrono::milliseconds(30);

const char* const Xid_Null_Text =
    "Preview XID is null.\n\nIf you are using Wayland; try logging out and log back in using xorg.";

}  // namespace

Preview_Screen::Preview_Screen(const Preview_Setup& setup, Preview_Display display)
    : preview_mode_(display.preview_mode),
      state_(setup.state),
      integration_(std::move(display.integration)),
      tables_(setup.lookup_tables),
      calibration_(std::move(display.calibration)),
      reticle_(display.reticle != nullptr ? display.reticle : &default_reticle_),
      sdl_window_(display.sdl_window),
      window_id_(display.window_id),
      canvas_(display.canvas),
      event_target_(setup.main_window),
      make_backend_(std::move(display.make_backend)),
      colour_(setup.debayer),
      hardware_(preview_mode_ != nullptr && preview_mode_->load() == 1),
      frame_width_(setup.width),
      frame_height_(setup.height),
      camera_mode_(static_cast<uint16_t>(setup.camera_mode)),
      adc_bits_(static_cast<uint32_t>(setup.adc_bits)) {
    if (state_ == nullptr) throw std::runtime_error("The preview needs the capture state");
    // Only mode 1 selects hardware rendering. A null mode pointer or any other value means
    // software rendering, which is refused without a window id.
    if (hardware_) {
        Log_Line("[PREVIEW] Will operate in hardware rendering mode", 37);
    } else {
        if (window_id_ == 0) throw std::runtime_error(Xid_Null_Text);
        Log_Line("[PREVIEW] Will operate in software rendering mode", 37);
    }
    display_width_.store(frame_width_);
    display_height_.store(frame_height_);
    bits_.store(setup.bit_depth);
    if (state_->display_quality.load() > 1 && state_->display_performance.load())
        state_->display_changed.exchange(true);
    // Four bytes per pixel, so 1920x1080 takes 8,294,400 bytes. The cast comes first so that the
    // product is computed in std::size_t. The buffer must exist before the thread starts, because
    // a turn hands it to the backend.
    display_image_.assign(static_cast<std::size_t>(frame_width_) * frame_height_ * 4, 0);

    {
        std::lock_guard<std::mutex> lock(thread_mutex_);
        Start_Thread();
    }
    // Polls until the render thread reports a started backend or a failure, so the constructor
    // returns only with a running preview.
    while (!run_.load()) {
        if (start_failed_.load()) {
            {
                std::lock_guard<std::mutex> lock(thread_mutex_);
                // The destructor does not run when the constructor throws, and destroying a
                // joinable std::thread would end the program, so the thread is joined here.
                if (thread_ && thread_->joinable()) thread_->join();
                thread_.reset();
            }
            // The buffers go with the members.
            throw std::runtime_error(failure_text_);
        }
        std::this_thread::sleep_for(Turn_Period);
    }
    // From here on a failed start, as after Reinitialise, is reported as an event, because no
    // constructor is waiting to throw.
    constructed_.store(true);
    Log_Line("[PREVIEW] Preview screen parameters: " + std::to_string(frame_width_) + "x" +
                 std::to_string(frame_height_) + " | ADC " + std::to_string(adc_bits_) +
                 " | Bitness " + std::to_string(bits_.load()) + " | Camera type " +
                 std::to_string(camera_mode_),
             37);
    Log_Line("[PREVIEW] Constructed Preview Screen", 33);
}

Preview_Screen::~Preview_Screen() {
    Log_Line("[PREVIEW] Destroying Preview Screen", 34);
    // The owner stops the thread first; this only makes sure of it.
    try {
        std::lock_guard<std::mutex> lock(thread_mutex_);
        if (thread_) Stop_Thread_Locked();
    } catch (const std::exception& e) {
        // An exception leaving a destructor would end the program, so a failed stop is only
        // logged.
        Log_Line(std::string("[PREVIEW] Unable to stop the preview thread: ") + e.what(), 31);
    }
    Log_Line("[PREVIEW] Clearing buffers", 37);
    Log_Line("[PREVIEW] Preview Screen destroyed ", 34);
}

// ---- Frame intake (capture thread).

template <typename T>
void Preview_Screen::Take_Frame(const T* frame, int channels, int bits, int brightest,
                                int dimmest) {
    if (frame == nullptr) return;
    // 8-bit samples must come with bits 8 and 16-bit samples with bits 16. The complaint is logged
    // once rather than for each frame, and the channel check below shares the same flag.
    if (bits != static_cast<int>(sizeof(T) * 8)) {
        if (!intake_error_logged_.exchange(true))
            Log_Line("[PREVIEW] Unable to determine bit depth, display will not function", 31);
        return;
    }
    if (channels != 1 && channels != 3) {
        if (!intake_error_logged_.exchange(true))
            Log_Line("[PREVIEW] Invalid colour mode while processing the preview display data", 31);
        return;
    }
    // The render thread has not taken the last copy: this frame is not shown.
    if (copy_pending_.load()) return;
    // The render thread reads the copy again (a refresh or the markers): let
    // this frame go rather than wait.
    std::unique_lock<std::mutex> copy(copy_mutex_, std::try_to_lock);
    if (!copy.owns_lock()) return;

    std::vector<T>& source = Source<T>();
    // Samples are counted, not pixels: 1920x1080 has 2,073,600 with one channel and 6,220,800 with
    // three, so a change of channels also reallocates the copy.
    const std::size_t samples = static_cast<std::size_t>(frame_width_) * frame_height_ * channels;
    if (source.size() != samples) {
        try {
            source.assign(samples, 0);
        } catch (const std::bad_alloc&) {
            // This frame is dropped, and the empty vector makes the next one try the allocation
            // again.
            source.clear();
            source.shrink_to_fit();
            Log_Line("[PREVIEW] Memory allocation error: colour mode was: " +
                         std::to_string(channels),
                     31);
            return;
        }
        // The other depth's copy is of no more use.
        if constexpr (sizeof(T) == 1)
            std::vector<uint16_t>().swap(source_16_);
        else
            std::vector<uint8_t>().swap(source_8_);
        Log_Line("[PREVIEW] Allocated display temporary buffers", 33);
    }
    channels_.store(channels);
    bits_.store(bits);
    if constexpr (sizeof(T) == 2) {
        dimmest_.store(dimmest);
        brightest_.store(brightest);
    }
    std::memcpy(source.data(), frame, samples * sizeof(T));
    // Raised last and still under the copy mutex, when the samples and their description are
    // complete. New frames are turned away until copy_pending_ is cleared.
    copy_pending_.store(true);
    convert_request_.store(true);
}

void Preview_Screen::Take_Frame_8(const uint8_t* frame, int channels, int bits,
                                  uint16_t brightest, uint16_t dimmest) {
    Take_Frame(frame, channels, bits, brightest, dimmest);
}

void Preview_Screen::Take_Frame_16(const uint16_t* frame, int channels, int bits,
                                   uint16_t brightest, uint16_t dimmest) {
    Take_Frame(frame, channels, bits, brightest, dimmest);
}

void Preview_Screen::Free_Display_Memory() {
    // Waits until nobody uses the copy. Swapping with an empty vector gives the memory back, which
    // clear() would not do.
    std::lock_guard<std::mutex> copy(copy_mutex_);
    std::vector<uint8_t>().swap(source_8_);
    std::vector<uint16_t>().swap(source_16_);
    std::vector<uint8_t>().swap(reduced_8_);
    std::vector<uint16_t>().swap(reduced_16_);
    reduced_active_ = false;
    // A pending flag left set would turn away new frames, although the copy is gone. Once it is
    // cleared, the next frame finds a size mismatch in Take_Frame and allocates afresh.
    copy_pending_.store(false);
    convert_request_.store(false);
    Log_Line("[PREVIEW] Deallocated memory deallocated", 34);
}

void Preview_Screen::Request_Reset() {
    // Only a flag is raised, because the texture format belongs to the render thread; Render_Turn
    // acts on it.
    reset_request_.store(true);
    state_->colour_mode_changed.exchange(false);
}

// ---- Messages.

void Preview_Screen::Show_Message(const std::string& text, int position, int seconds,
                                  int resize) {
    if (text_disabled_.load()) return;
    // There is one message slot, so a new text replaces the old one and restarts its time. A
    // duration of -1 keeps it until End_Frame_Message.
    std::lock_guard<std::mutex> lock(message_mutex_);
    message_text_ = text;
    message_position_ = position;
    message_seconds_ = seconds;
    message_resize_ = resize != 0;
    message_shown_ = true;
    message_time_ = std::chrono::steady_clock::now();
}

void Preview_Screen::Expire_Frame_Message() { End_Frame_Message(); }

// Ends only messages without a time limit; timed ones run out in Draw_Message.
void Preview_Screen::End_Frame_Message() {
    std::lock_guard<std::mutex> lock(message_mutex_);
    if (message_seconds_ == -1) message_shown_ = false;
}

void Preview_Screen::Draw_Message(Preview_Backend& backend) {
    if (text_disabled_.load()) return;
    std::string text;
    int position = 0;
    bool resize = false;
    {
        // The message is copied so that the mutex is free while the backend draws, and
        // Show_Message need not wait for it.
        std::lock_guard<std::mutex> lock(message_mutex_);
        if (!message_shown_) return;
        text = message_text_;
        position = message_position_;
        resize = message_resize_;
    }
    backend.Draw_Text(text, position, resize);
    std::lock_guard<std::mutex> lock(message_mutex_);
    // The time is checked after drawing, so a message that is due is still drawn once more. With 5
    // seconds it goes at the first draw more than 5000 milliseconds after Show_Message. If a new
    // message came in during the drawing, its own time is tested.
    if (message_seconds_ != -1) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - message_time_);
        if (static_cast<long long>(message_seconds_) * 1000 < elapsed.count())
            message_shown_ = false;
    }
}

void Preview_Screen::Post_Event(int id, const std::string& text) {
    Kvx_SendEvent_Text(event_target_, text, id);
}

// ---- The render thread.

void Preview_Screen::Start_Thread() {
    // The caller holds the thread mutex. A thread that ended after a failed start still counts as
    // present until Stop_Thread_Locked has joined and cleared it.
    if (thread_) return;
    std::unique_ptr<Preview_Backend> backend;
    if (make_backend_)
        backend = make_backend_(*this);
    else if (hardware_)
        backend = Make_Gl_Backend(*this);
    else
        backend = Make_Sdl_Backend(*this);
    // The flags are reset before the thread exists, because the new thread may raise run_ or
    // start_failed_ at once.
    stop_request_.store(false);
    start_failed_.store(false);
    run_.store(false);
    thread_ = std::make_unique<std::thread>(
        [this, b = std::move(backend)]() mutable { Render_Thread(std::move(b)); });
    Log_Line("[PREVIEW] Preview thread starting", 37);
}

void Preview_Screen::Stop_Thread() {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    Stop_Thread_Locked();
}

// The caller holds the thread mutex and must not be the render thread, which cannot join itself.
// It must not hold display_mutex_ either, since the render thread may need that to finish its
// turn.
void Preview_Screen::Stop_Thread_Locked() {
    if (!thread_) {
        Log_Line("[PREVIEW] Thread already stopped", 37);
        return;
    }
    Log_Line("[PREVIEW] Stopping the preview thread, waiting for lock", 34);
    {
        // Setting the flag under the sleep mutex keeps it from slipping between the thread's test
        // and its wait. The wake-up would then be lost and the stop delayed by up to 30
        // milliseconds.
        std::lock_guard<std::mutex> sleep(sleep_mutex_);
        stop_request_.store(true);
    }
    sleep_wake_.notify_all();
    if (thread_->joinable()) {
        Log_Line("[PREVIEW] Joined preview thread, waiting for termination", 34);
        thread_->join();
    }
    thread_.reset();
    run_.store(false);
    Log_Line("[PREVIEW] thread stopped", 34);
}

void Preview_Screen::Reinitialise(uint16_t width, uint16_t height) {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    // The thread must have ended before the sizes and buffers change, because its turns use them.
    Stop_Thread_Locked();
    frame_width_ = width;
    frame_height_ = height;
    display_width_.store(width);
    display_height_.store(height);
    display_image_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    {
        // Sized for the old frame.
        std::lock_guard<std::mutex> marker(marker_mutex_);
        std::vector<uint8_t>().swap(marker_image_);
    }
    Free_Display_Memory();
    frame_texture_resize_.store(true);
    marker_texture_resize_.store(true);
    // The start is not awaited here; a backend that fails is reported through Event_Preview_Error.
    Start_Thread();
    Log_Line("[PREVIEW] Video handler reinitialised", 37);
}

void Preview_Screen::Render_Thread(std::unique_ptr<Preview_Backend> backend) {
    try {
        backend->Start();
    } catch (const std::exception& e) {
        // Nothing of this object is touched after start_failed_ is raised:
        // a waiting constructor frees it at once.
        backend.reset();
        failure_text_ = e.what();
        if (constructed_.load()) Post_Event(Event_Preview_Error, failure_text_);
        start_failed_.store(true);
        return;
    }
    // Lets a waiting constructor return.
    run_.store(true);
    for (;;) {
        if (stop_request_.load()) {
            // The backend is finished on the thread that started it, where an OpenGL context is
            // current.
            backend->Finish();
            return;
        }
        // Stays true when the turn throws, so a turn that keeps failing is retried after a pause
        // instead of spinning.
        bool pause = true;
        try {
            pause = Render_Turn(*backend);
        } catch (const std::exception& e) {
            Log_Line(std::string("[PREVIEW] Preview turn failed: ") + e.what(), 31);
        }
        if (pause) Sleep_Turn();
    }
}

void Preview_Screen::Sleep_Turn() {
    std::unique_lock<std::mutex> lock(sleep_mutex_);
    sleep_wake_.wait_for(lock, Turn_Period, [this] { return stop_request_.load(); });
}

bool Preview_Screen::Render_Turn(Preview_Backend& backend) {
    if (reset_request_.exchange(false)) backend.Reset_Texture();
    if (convert_request_.load()) Convert_Pending(false);
    // The flag is cleared before the work, so a request that arrives meanwhile is served in the
    // next turn.
    if (state_->refresh_preview.exchange(false)) Convert_Pending(true);
    if (state_->view_changed.load()) backend.Update_View();
    bool integrating = false;
    {
        // Held while the picture and the markers are drawn, and released before the text and
        // lines, which do not use the display image.
        std::lock_guard<std::mutex> display(display_mutex_);
        if (!state_->integration.load()) {
            backend.Draw_Picture(display_image_.data(), frame_texture_resize_.exchange(false));
        } else {
            // Without an integration object, or when Draw_Result returns false, the count of added
            // frames is shown as a message further down.
            integrating =
                !integration_ || !integration_->Draw_Result([&backend](const uint8_t* image) {
                    backend.Draw_Picture(image, false);
                });
        }
        // A false result leaves the turn before Present and without a pause, so the next turn
        // redraws at once with the markers off.
        if (state_->saturation_markers.load() != 0 && !Marker_Stage(backend)) return false;
    }
    if (integrating) {
        const int added = integration_ ? integration_->Frames_Added() : 0;
        Show_Message("Integrating: " + std::to_string(added), 2, -1, 0);
    }
    // The message and the lines come after the picture, which would otherwise cover them.
    Draw_Message(backend);
    if (state_->show_reticle.load()) backend.Draw_Reticle();
    if (state_->roi_drawing.load()) backend.Draw_Roi();
    backend.Present();
    return true;
}

bool Preview_Screen::Marker_Stage(Preview_Backend& backend) {
    backend.Prepare_Markers();
    // A rebuild waits for a confirmed stream; until then an existing marker image is still drawn.
    // The build may itself switch the markers off, which is why the setting is read again.
    if (state_->markers_changed.load() && state_->stream_confirmed.load()) {
        Build_Saturation_Markers();
        state_->markers_changed.exchange(false);
        if (state_->saturation_markers.load() == 0) return false;
        Log_Line("[PREVIEW] Updating saturation markers", 37);
    }
    // Taken while Render_Turn holds display_mutex_, so code that needs both has to take the
    // display mutex first.
    std::lock_guard<std::mutex> marker(marker_mutex_);
    // The resize flag is consumed only when there is an image to upload, so it survives turns
    // without one, as after Reinitialise has emptied the buffer.
    if (!marker_image_.empty())
        backend.Draw_Markers(marker_image_.data(), marker_texture_resize_.exchange(false));
    return true;
}

}  // namespace Korvinex
