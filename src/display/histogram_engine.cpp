/*
 * Runs one histogram from start-up to tear-down: a thread clears, counts, draws and presents in
 * turn until the running flag drops or something throws. Setup has to come before Run, because
 * Allocate sizes the frame buffer from the stored frame size and lends it to the capture engine's
 * feed. The setters mostly store atomics that the loop picks up later; only the SDL resize needs
 * the draw lock. The counter keeps its bars between turns, so a turn without a fresh frame draws
 * the last ones again. Both the normal end and a caught failure go through Release, which takes
 * the buffer back from the feed before freeing it.
 */
#include "display/histogram_engine.h"

#include <GL/gl.h>
#include <SDL.h>
#include <wx/glcanvas.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "core/notify.h"
#include "core/records.h"
#include "output/save_handler.h"

namespace Korvinex {

namespace {

constexpr int Plot_Height = Histogram_Plot_Height;
// One texture column a bin: bin i is drawn at x = i, and the copy into the window does the
// stretching.
constexpr int Texture_Width = Histogram_Bin_Count;
// Failures in a row, not in total: Swap resets its count on success and throws at the 21st.
constexpr int Swap_Failure_Limit = 20;
// The sleep comes on top of the turn's own work, so the loop makes somewhat fewer than 50 turns a
// second.
constexpr auto Turn_Period = std::chrono::milliseconds(20);

struct Colour {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// The one colour of a single-channel histogram.
Colour Channel_Colour(int channel) {
    switch (channel) {
        case Histogram_Channel_Luminance: return {255, 255, 0};
        case Histogram_Channel_Red: return {255, 0, 0};
        case Histogram_Channel_Green: return {0, 255, 0};
        case Histogram_Channel_Blue: return {0, 0, 255};
        // Codes without a colour of their own are drawn white.
        default: return {255, 255, 255};
    }
}

// Indexed like the counter's three value sets and the alphas below: 0 red, 1 green, 2 blue.
constexpr Colour Rgb_Colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// The alpha of red, green and blue in the three-colour styles.
const uint8_t* Rgb_Alphas(int style) {
    static constexpr uint8_t opaque[3] = {255, 255, 255};
    // Red is drawn first, then green, then blue, each letting part of the earlier ones through.
    // Where all three overlap, red 255 falls to 105 under green's 150, and blue's 127 then leaves
    // about (53, 75, 127).
    static constexpr uint8_t mix[3] = {255, 150, 127};
    return style == Histogram_Style_Mix ? mix : opaque;
}

// Has to be called straight after the failing SDL call, before another one replaces the text. The
// null test is there because a std::string must not be built from a null pointer.
std::string Sdl_Error() {
    const char* text = SDL_GetError();
    return text != nullptr ? text : "";
}

}  // namespace

// Acts on the calling thread, so it belongs at the top of the thread body; called from the
// interface thread it would slow that one instead.
void Lower_Thread_Priority() {
    // A thread is a task of its own to the scheduler: this sets its nice
    // value alone. Failing to do so only leaves it at the normal priority.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19) != 0)
        Log_Line("[HISTOGRAM] Unable to lower the thread priority", 35);
}

// ---- Construction.

Histogram_Engine::Histogram_Engine(wxEvtHandler* panel, uint64_t window_id, Capture_State* state,
                                   Capture_Settings* settings,
                                   const std::atomic<int32_t>* preview_mode,
                                   SDL_Window** window_slot, int width)
    : gl_form_(false),
      window_slot_(window_slot),
      state_(state),
      settings_(settings),
      preview_mode_(preview_mode),
      panel_(panel),
      window_id_(window_id) {
    Log_Line("[HISTOGRAM] Starting Histogram", 33);
    // A zero window is refused only where the mode word is absent or 0. Throwing here means the
    // object never comes into being, so its destructor does not run.
    if (window_id == 0 && (preview_mode == nullptr || preview_mode->load() == 0))
        throw std::runtime_error("Histogram XID is null");
    Set_Size(width);
    Log_Line("[HISTOGRAM] Engine Created", 33);
}

Histogram_Engine::Histogram_Engine(wxEvtHandler* panel, wxGLCanvas* canvas, Capture_State* state,
                                   Capture_Settings* settings,
                                   const std::atomic<int32_t>* preview_mode, int width)
    : gl_form_(true),
      state_(state),
      settings_(settings),
      preview_mode_(preview_mode),
      panel_(panel),
      canvas_(canvas) {
    Log_Line("[HISTOGRAM] Starting Histogram", 33);
    // Made here but bound on the engine's thread in Start_Gl. Without a canvas the context stays
    // empty and Start_Gl throws.
    if (canvas_ != nullptr) context_ = std::make_unique<wxGLContext>(canvas_);
    Set_Size(width - 15);
    Log_Line("[HISTOGRAM] Engine Created", 33);
}

// Nothing here stops the loop or waits for it: the thread must have been joined before the engine
// is deleted.
Histogram_Engine::~Histogram_Engine() {
    // An engine whose thread never ran, or failed before its loop, may still
    // hold what it was given.
    if (feed_lent_.load() || !frame_copy_.empty() || context_ || renderer_ != nullptr) Release();
    Log_Line("[HISTOGRAM] Engine Destroyed", 34);
}

// Shared by both constructors. The content scale is read through state_, which therefore has to be
// set already and must not be null.
void Histogram_Engine::Set_Size(int width) {
    running_.exchange(true);
    report_missing_frame_.exchange(true);
    plot_width_.exchange(static_cast<int32_t>(width * state_->content_scale.load()));
    channel_.exchange(Histogram_Channel_Luminance);
    mode_.exchange(Histogram_Mode_Linear);
    destination_width_ = width - 15;
}

// engine_ is a plain pointer without a lock, so this must be done before the thread is created;
// creating the thread then makes the value visible to it.
void Histogram_Engine::Setup(Video_Engine* engine, uint16_t width, uint16_t height, int channels,
                             int adc_bits, bool sixteen_bit) {
    engine_ = engine;
    frame_width_.exchange(width);
    frame_height_.exchange(height);
    channels_.exchange(channels);
    adc_bits_.exchange(adc_bits);
    sixteen_bit_.exchange(sixteen_bit);
}

// The counter learns of the new channel in Count, so the old bars stay until the next frame is
// counted. The reprojection flag is acted on by the OpenGL drawing alone.
void Histogram_Engine::Set_Channel(int channel) {
    channel_.exchange(channel);
    reproject_.exchange(true);
}

// Like the channel, the scale is applied after a frame has been counted, not to the bars already
// shown.
void Histogram_Engine::Set_Mode(int mode) {
    mode_.exchange(mode);
    reproject_.exchange(true);
}

// The drawing reads the style on each turn, so a new one shows without waiting for a frame.
void Histogram_Engine::Set_Style(int style) {
    style_.exchange(style);
    reproject_.exchange(true);
}

void Histogram_Engine::Set_Width(int width) {
    if (width == plot_width_.load()) return;
    const int scaled = static_cast<int>(width * state_->content_scale.load());
    // The OpenGL form only stores the width here. The context is bound to the engine's thread, so
    // that thread rebuilds the projection in Project before it next draws.
    if (gl_form_) {
        plot_width_.exchange(scaled - 15);
        reproject_.exchange(true);
        return;
    }
    if (!running_.load()) return;
    plot_width_.exchange(scaled);
    // The loop draws and presents under this lock, so the window cannot change size between the
    // two.
    std::lock_guard<std::mutex> draw(draw_mutex_);
    if (window_slot_ != nullptr && *window_slot_ != nullptr)
        SDL_SetWindowSize(*window_slot_, scaled, Plot_Height);
    // The texture keeps its 256 columns; only the rectangle it is stretched into changes. A scaled
    // width of 500 gives a plot 485 pixels wide and a 15-pixel strip that Present paints black.
    destination_width_ = scaled - 15;
}

// ---- The thread.

void Histogram_Engine::Run() {
    Log_Line("[HISTOGRAM] Starting engine", 37);
    // Frames are never lost for the histogram: a busy machine gives the
    // capture thread the cores first.
    Lower_Thread_Priority();
    // Cleared first, so that a caller polling Failed does not see the result of an earlier run.
    failed_.exchange(false);
    try {
        // The back-end is started here and not in the constructor because an OpenGL context is
        // current for one thread: the thread that draws has to bind it.
        if (preview_mode_ != nullptr && preview_mode_->load() == 1)
            Start_Gl();
        else
            Start_Sdl();

        const bool sixteen = sixteen_bit_.load();
        Log_Line(std::string(sixteen ? "[HISTOGRAM] Operating in 16 bit / Mode = "
                                     : "[HISTOGRAM] Operating in 8 bit / Mode = ") +
                     (channels_.load() < 2 ? "single channel" : "RGB") +
                     (sixteen ? "  / ADC = " : " / ADC = ") + std::to_string(adc_bits_.load()) + "bit",
                 37);

        running_.exchange(true);
        // Arms the two messages that are logged once a run; the first occurrence lowers its flag.
        report_missing_frame_.exchange(true);
        report_oversized_frame_.exchange(true);
        // Lets the first turn count a calibrated frame at once, since that path copies nothing
        // without a mark.
        state_->new_frame.exchange(true);
        // A capture that ended while the histogram was off has no picture of
        // its own; this engine's first picture shows a later frame and must
        // not take that capture's name.
        state_->capture_log_written.exchange(false);

        Allocate();
        // Raised once the back-end and the buffers stand, which is what the panel waits for.
        started_.exchange(true);
        Loop();
    } catch (const std::exception& e) {
        // Everything is freed before the failure becomes visible, and the notification goes last:
        // the panel answers it by joining this thread and deleting the engine.
        running_.exchange(false);
        Log_Line(std::string("[HISTOGRAM] ") + e.what(), 31);
        Release();
        started_.exchange(false);
        failed_.exchange(true);
        Kvx_SendEvent_Text(Event_Target(panel_), e.what(), Event_Histogram_Failed);
    }
}

void Histogram_Engine::Start_Gl() {
    Log_Line("[HISTOGRAM] Initialising OpenGL", 33);
    // The order matters: canvas and context are tested before either is used.
    if (canvas_ == nullptr || !context_ || !context_->IsOK() || !context_->SetCurrent(*canvas_)) {
        Log_Line("[HISTOGRAM] Unable to set current gl context", 31);
        throw std::runtime_error("Unable to set the current gl context");
    }
    // At least one pixel, because glOrtho rejects a range whose left and right edges are equal.
    const int width = std::max(1, plot_width_.load());
    glViewport(0, 0, width, Plot_Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the plot height and top is 0, so y grows downwards as in SDL and the same bar tops
    // serve both back-ends.
    glOrtho(0, width, Plot_Height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Bins are drawn at x = 0 to 255 and stretched to the plot: at a width of 385 each takes about
    // 1.5 pixels. The 0.99 shrinks the height slightly, so y = 130 lands at 128.7.
    glScaled(width / static_cast<double>(Histogram_Bin_Count), 0.99, 1.0);
    glClear(GL_COLOR_BUFFER_BIT);
    Swap();
    // The projection is fresh, so a request left by setters called before the start is dropped.
    reproject_.exchange(false);
    Log_Line("[HISTOGRAM] OpenGL Initialised", 33);
}

void Histogram_Engine::Start_Sdl() {
    // A window left in the slot by an earlier engine is used again. Release frees the renderer and
    // the texture but not the window, which outlives the engine.
    SDL_Window* window = window_slot_ != nullptr ? *window_slot_ : nullptr;
    if (window == nullptr) {
        window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(window_id_)));
        if (window == nullptr) throw std::runtime_error(Sdl_Error());
        // Stored before the renderer is made, so a failure below does not make the next engine
        // wrap the X11 window a second time.
        if (window_slot_ != nullptr) *window_slot_ = window;
    }
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) throw std::runtime_error(Sdl_Error());
    // Target access is what allows Clear to make the texture the render target.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_TARGET,
                                 Texture_Width, Plot_Height);
    if (texture_ == nullptr) throw std::runtime_error(Sdl_Error());
}

void Histogram_Engine::Allocate() {
    std::lock_guard<std::mutex> hold(buffer_mutex_);
    const int channel = channel_.load();
    // Relies on the channel codes being one unbroken range with the RGB average lowest and grey
    // highest; a new code outside it would be refused here.
    if (channel < Histogram_Channel_Rgb_Average || channel > Histogram_Channel_Grey) {
        Log_Line("[HISTOGRAM] Memory Allocation Error", 35);
        throw std::runtime_error("Memory Allocation Error");
    }
    // Room for three samples a pixel whatever the channel count: a colour
    // frame shown in grey still arrives as three samples.
    const std::size_t bytes = static_cast<std::size_t>(frame_width_.load()) * frame_height_.load() * 3 *
                              (sixteen_bit_.load() ? 2 : 1);
    // A 1920 x 1080 frame takes 6,220,800 bytes at 8 bits and 12,441,600 at 16.
    frame_copy_.assign(bytes, 0);
    counter_.Set_Channel(channel);
    // Counting and scaling an empty frame prepares the bars for the first turns, which draw
    // whether or not a real frame has come.
    counter_.Count(Histogram_Frame{}, Histogram_Fold{});
    counter_.Scale(mode_.load());
    if (engine_ != nullptr) {
        // The feed is given a raw pointer into the vector, so frame_copy_ must not be resized or
        // freed until Take_Back. feed_lent_ remembers that this is still owed.
        engine_->Histogram_Frames().Lend(frame_copy_.data(), frame_copy_.size());
        feed_lent_.exchange(true);
    }
    Log_Line("[HISTOGRAM] Memory Allocated", 33);
}

void Histogram_Engine::Loop() {
    Log_Line("[HISTOGRAM] Running", 37);
    // Looked at once a turn, so a stop takes effect only after the current turn and its sleep.
    while (running_.load()) {
        // Stays outside the locked block below: in the SDL form Clear takes the same mutex itself,
        // and a std::mutex locked twice by one thread does not work.
        Clear();
        Update_Counts();
        {
            // Counting is done before the lock is taken, so a resize on the interface thread never
            // waits for a large frame to be counted.
            std::lock_guard<std::mutex> draw(draw_mutex_);
            if (gl_form_)
                Plot_Gl();
            else
                Plot_Sdl();
            Present();
        }
        std::this_thread::sleep_for(Turn_Period);
    }
    Log_Line("[HISTOGRAM] Loop terminated", 37);
    Release();
    Log_Line("[HISTOGRAM] Thread ended", 37);
}

void Histogram_Engine::Clear() {
    if (gl_form_) {
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    std::lock_guard<std::mutex> draw(draw_mutex_);
    // The target comes first because colour and clearing act on it. The chain stops at the first
    // failure, so the error text belongs to the call that failed. The texture stays the target for
    // Plot_Sdl until Present switches to the window.
    if (SDL_SetRenderTarget(renderer_, texture_) != 0 ||
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0) != 0 || SDL_RenderClear(renderer_) != 0) {
        error_text_ = "Graph Render Error: " + Sdl_Error();
        throw std::runtime_error(error_text_);
    }
}

// ---- Counting.

void Histogram_Engine::Update_Counts() {
    if (engine_ == nullptr) return;
    Histogram_Feed& feed = engine_->Histogram_Frames();
    // Take_Oversized stands first so that the feed's note is collected on each turn, even after
    // the message has been given.
    if (feed.Take_Oversized() && report_oversized_frame_.exchange(false))
        Log_Line("[HISTOGRAM] The frames are larger than the histogram was set up for", 31);

    // Reads and clears the mark in one step, so a mark set just afterwards is kept for the next
    // turn.
    const bool marked = state_->new_frame.exchange(false);
    // Above 9 the panel lets the user switch the corrected histogram, so show_calibration counts
    // only there.
    const bool corrected = state_->show_calibration.load() && state_->realtime_calibration.load() > 9;
    if (corrected) {
        // The calibrated copy comes from the engine's getters; the feed
        // rests meanwhile.
        feed.Ask(false);
        // Without a mark there is nothing new to copy, and the last bars stay.
        if (!marked) return;
        // The lent buffer also serves as the target of the corrected copy. Size and format come
        // from Setup here, whereas a frame from the feed brings its own.
        feed.Hold([this](const Histogram_Feed::Frame&, void* buffer) {
            if (buffer == nullptr || !Copy_Corrected_Frame(buffer)) return;
            Count(buffer, static_cast<uint16_t>(frame_width_.load()),
                  static_cast<uint16_t>(frame_height_.load()), channels_.load(),
                  sixteen_bit_.load() ? 2 : 1);
        });
        return;
    }
    feed.Hold([this](const Histogram_Feed::Frame& frame, void* buffer) {
        // A frame already counted is skipped and its bars are drawn again.
        if (frame.fresh && buffer != nullptr)
            Count(buffer, frame.width, frame.height, frame.channels, frame.sample_bytes);
    });
    // The next frame is asked for only after Hold has returned, when the buffer's contents have
    // been used.
    feed.Ask(true);
}

bool Histogram_Engine::Copy_Corrected_Frame(void* buffer) {
    // One or three samples a pixel fit, since Allocate made room for three.
    const std::size_t samples =
        static_cast<std::size_t>(frame_width_.load()) * frame_height_.load() * channels_.load();
    if (sixteen_bit_.load()) {
        const uint16_t* frame = engine_->Get_Frame_16(false);
        if (frame == nullptr) {
            // A missing frame is logged once but tried again at the next mark.
            if (report_missing_frame_.exchange(false))
                Log_Line("[HISTOGRAM] 16-bit buffer is null, histogram will not function", 31);
            return false;
        }
        // memcpy counts bytes, hence two for each 16-bit sample.
        std::memcpy(buffer, frame, samples * sizeof(uint16_t));
        return true;
    }
    const uint8_t* frame = engine_->Get_Frame_8(false);
    if (frame == nullptr) {
        if (report_missing_frame_.exchange(false))
            Log_Line("[HISTOGRAM] 8-bit buffer is null, histogram will not function", 31);
        return false;
    }
    std::memcpy(buffer, frame, samples);
    return true;
}

void Histogram_Engine::Count(const void* samples, uint16_t width, uint16_t height, int channels,
                             int sample_bytes) {
    Histogram_Frame frame;
    frame.samples = samples;
    // The cast comes before the product: 65535 x 65535 is 4,294,836,225, too large for the int
    // that two uint16_t values would be multiplied in.
    frame.pixels = static_cast<std::size_t>(width) * height;
    frame.channels = channels;
    frame.sample_bytes = sample_bytes;
    // The AVI and BMP outputs keep 8-bit colour frames blue first.
    const int output_format = state_->output_format.load();
    frame.blue_first = sample_bytes == 1 && channels == 3 && output_format >= 0 && output_format <= 2;
    // Channel, count, scale, in this order: the channel decides what is counted, and the scale
    // works on finished counts. All settings are read afresh for each frame.
    counter_.Set_Channel(channel_.load());
    counter_.Count(frame, Fold_For(sample_bytes == 2, state_->adc_mapping.load(), adc_bits_.load()));
    frames_counted_.fetch_add(1);
    counter_.Scale(mode_.load());
}

// ---- Drawing.

void Histogram_Engine::Project() {
    if (context_) context_->SetCurrent(*canvas_);
    // Read once, so viewport, projection and scale agree even if Set_Width stores another width
    // meanwhile.
    const int width = std::max(1, plot_width_.load());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    glViewport(0, 0, width, Plot_Height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, Plot_Height, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScaled(width / static_cast<double>(Histogram_Bin_Count), 0.99, 1.0);
    reproject_.exchange(false);
}

void Histogram_Engine::Plot_Gl() {
    // Done before any vertex is sent, as the projection cannot be changed between glBegin and
    // glEnd.
    if (reproject_.load()) Project();
    const int style = style_.load();
    const int baseline = counter_.Baseline();
    if (counter_.Colours() == 1) {
        const Colour c = Channel_Colour(counter_.Channel());
        const bool fill = style == Histogram_Style_Fill;
        glDisable(GL_BLEND);
        glColor4ub(c.r, c.g, c.b, 255);
        // Filled, the strip alternates bar top and baseline and makes a solid area. Otherwise it
        // runs along the tops alone, giving thin triangles between neighbouring tops that read as
        // an outline.
        glBegin(GL_TRIANGLE_STRIP);
        const Histogram_Counter::Bins& tops = counter_.Values(0);
        for (int i = 0; i < Histogram_Bin_Count; ++i) {
            glVertex2i(i, tops[static_cast<std::size_t>(i)]);
            if (fill) glVertex2i(i, baseline);
        }
        glEnd();
        return;
    }
    // With three colours Mix and Blend are filled too; they differ from Fill in how overlaps are
    // combined.
    const bool filled = style == Histogram_Style_Fill || style == Histogram_Style_Mix ||
                        style == Histogram_Style_Blend;
    if (style == Histogram_Style_Mix) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (style == Histogram_Style_Blend) {
        glEnable(GL_BLEND);
        // Plain addition: red over green gives yellow, and all three give white.
        glBlendFunc(GL_ONE, GL_ONE);
    } else {
        glDisable(GL_BLEND);
    }
    const uint8_t* alphas = Rgb_Alphas(style);
    for (int colour = 0; colour < 3; ++colour) {
        const Colour c = Rgb_Colours[colour];
        glColor4ub(c.r, c.g, c.b, alphas[colour]);
        glBegin(filled ? GL_TRIANGLE_STRIP : GL_LINE_STRIP);
        const Histogram_Counter::Bins& tops = counter_.Values(colour);
        for (int i = 0; i < Histogram_Bin_Count; ++i) {
            glVertex2i(i, tops[static_cast<std::size_t>(i)]);
            if (filled) glVertex2i(i, baseline);
        }
        glEnd();
    }
    // Blending is context state and would otherwise carry over into later drawing.
    glDisable(GL_BLEND);
}

void Histogram_Engine::Plot_Sdl() {
    const int style = style_.load();
    const int baseline = counter_.Baseline();
    int colour_result = 0;
    int draw_result = 0;
    if (counter_.Colours() == 1) {
        const Colour c = Channel_Colour(counter_.Channel());
        colour_result = SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        const Histogram_Counter::Bins& tops = counter_.Values(0);
        for (int i = 0; i < Histogram_Bin_Count; ++i) {
            const int top = tops[static_cast<std::size_t>(i)];
            // Each bin fills one texture column, from its top to the baseline, or marks only its
            // top.
            draw_result = style == Histogram_Style_Fill ? SDL_RenderDrawLine(renderer_, i, top, i, baseline)
                                                        : SDL_RenderDrawPoint(renderer_, i, top);
        }
    } else {
        SDL_BlendMode blend = SDL_BLENDMODE_NONE;
        if (style == Histogram_Style_Mix) blend = SDL_BLENDMODE_BLEND;
        if (style == Histogram_Style_Blend) blend = SDL_BLENDMODE_ADD;
        const bool lines = style == Histogram_Style_Fill || style == Histogram_Style_Mix ||
                           style == Histogram_Style_Blend;
        const uint8_t* alphas = Rgb_Alphas(style);
        for (int i = 0; i < Histogram_Bin_Count; ++i) {
            SDL_SetRenderDrawBlendMode(renderer_, blend);
            // Red, green, blue within each column: the same stacking order as in the OpenGL form,
            // which Mix depends on.
            for (int colour = 0; colour < 3; ++colour) {
                const Colour c = Rgb_Colours[colour];
                colour_result = SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, alphas[colour]);
                const int top = counter_.Values(colour)[static_cast<std::size_t>(i)];
                draw_result = lines ? SDL_RenderDrawLine(renderer_, i, top, i, baseline)
                                    : SDL_RenderDrawPoint(renderer_, i, top);
            }
        }
    }
    // A colour that cannot be set is only logged; a failed draw throws and so ends the thread
    // through Run.
    if (colour_result != 0)
        Log_Line("[HISTOGRAM] Plot Error - Unable to set pixel colour: " + Sdl_Error(), 31);
    if (draw_result != 0) {
        error_text_ = "Graph Plot Error: " + Sdl_Error();
        throw std::runtime_error(error_text_);
    }
}

void Histogram_Engine::Present() {
    if (gl_form_) {
        // Read before the swap, because the back buffer's contents are undefined after it.
        if (state_->capture_log_written.load()) Save_Image();
        Swap();
        return;
    }
    // A null target means the window. The texture is complete by now and becomes the source of the
    // copy.
    SDL_SetRenderTarget(renderer_, nullptr);
    // The window beside the plot is dark, on screen and in the picture.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The 256 columns are stretched to this width while the height stays as it is: at 485 a bin is
    // about 1.9 pixels wide.
    const SDL_Rect destination{0, 0, std::max(1, destination_width_), Plot_Height};
    if (SDL_RenderCopy(renderer_, texture_, nullptr, &destination) != 0) {
        error_text_ = "Graph Render Error: " + Sdl_Error();
        throw std::runtime_error(error_text_);
    }
    SDL_RenderPresent(renderer_);
    if (state_->capture_log_written.load()) Save_Image();
}

void Histogram_Engine::Swap() {
    // A missing canvas counts as a failed swap.
    if (canvas_ != nullptr && canvas_->SwapBuffers()) {
        swap_failures_ = 0;
        return;
    }
    ++swap_failures_;
    Log_Line("[HISTOGRAM] Swapping GL buffers failed, retrying: " + std::to_string(swap_failures_), 31);
    if (swap_failures_ > Swap_Failure_Limit)
        throw std::runtime_error("Unable to swap GL buffers in the histogram thread, retries were: " +
                                 std::to_string(swap_failures_));
}

// ---- The picture.

void Histogram_Engine::Save_Image() {
    Log_Line("[HISTOGRAM] Saving Image", 37);
    // The picture writer takes a 16-bit width, so the value is kept within that range before the
    // cast.
    const int width = std::clamp(plot_width_.load(), 1, 65535);
    // Caught here and not in Run, so a picture that cannot be saved leaves the histogram running.
    try {
        // The picture writer names the file "…__histogram.png" itself; the
        // user's settings are only read.
        Save_Handler handler(settings_, static_cast<uint16_t>(width), Plot_Height, true);
        std::vector<uint8_t> picture;
        Read_Picture(picture, width);
        handler.Write_Image(picture.data());
        state_->capture_log_written.exchange(false);
        Log_Line("[HISTOGRAM] Image Saved", 37);
    } catch (const std::exception& e) {
        // Lowered on failure as well; otherwise each turn would try again and post another
        // message.
        state_->capture_log_written.exchange(false);
        Kvx_SendEvent_Text(Event_Target(panel_), e.what(), Event_Histogram_Not_Saved);
        Log_Line(std::string("[HISTOGRAM] Unable to save histogram: ") + e.what(), 31);
    }
}

void Histogram_Engine::Read_Picture(std::vector<uint8_t>& rgb, int width) {
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    // Filled with zeros first, so pixels the window does not cover come out black.
    rgb.assign(row * Plot_Height, 0);
    if (gl_form_) {
        // Four bytes a pixel keep each row a multiple of four, so the pack alignment adds no
        // padding: a width of 385 gives 1540 bytes, while three-byte pixels would give 1155,
        // padded to 1156.
        std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * 4 * Plot_Height);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, Plot_Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // OpenGL's rows start at the bottom; the picture's at the top.
        for (int y = 0; y < Plot_Height; ++y) {
            // With 130 rows, picture row 0 comes from buffer row 129. The inner loop drops the
            // alpha byte.
            const uint8_t* in = rgba.data() + static_cast<std::size_t>(Plot_Height - 1 - y) * width * 4;
            uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * row;
            for (int x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
        }
        return;
    }
    // Only what lies inside both the picture and the window is read: the
    // window may be larger than the picture, or smaller.
    int window_width = 0;
    int window_height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &window_width, &window_height) != 0)
        throw std::runtime_error("Unable to read the histogram picture: " + Sdl_Error());
    // For a picture 400 wide and a window 385 wide, 385 columns are read and the last 15 stay
    // black. The row length passed below is the picture's, which keeps the rows aligned.
    const SDL_Rect area{0, 0, std::min(width, window_width), std::min(Plot_Height, window_height)};
    if (area.w <= 0 || area.h <= 0) return;
    if (SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_RGB24, rgb.data(), static_cast<int>(row)) != 0)
        throw std::runtime_error("Unable to read the histogram picture: " + Sdl_Error());
}

void Histogram_Engine::Release() {
    std::lock_guard<std::mutex> hold(buffer_mutex_);
    // The feed gives the buffer up before the memory goes, or it could be left writing into freed
    // storage. The exchange lets Release run again without a second Take_Back.
    if (feed_lent_.exchange(false) && engine_ != nullptr) engine_->Histogram_Frames().Take_Back();
    // Swapping with an empty vector returns the memory; clear() would keep it reserved.
    std::vector<uint8_t>().swap(frame_copy_);
    context_.reset();
    // Texture before renderer: destroying the renderer also frees its textures, which would leave
    // this pointer dangling.
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    // Null pointers tell the destructor, or a second Release, that nothing is left to free.
    texture_ = nullptr;
    renderer_ = nullptr;
    Log_Line("[HISTOGRAM] Memory Deallocated", 34);
}

}  // namespace Korvinex
