// The software rendering mode: an SDL window wrapped around the preview
// panel's native X11 window, drawn with SDL's software renderer through a
// streaming texture, the saturation markers blended over it, the reticle and
// the region-of-interest rectangle in anti-aliased lines and circles, the
// message in an SDL_ttf font. SDL's video subsystem is started once by the
// program's entry point; this back-end never starts or quits it.

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/paths.h"
#include "display/preview_backends.h"
#include "display/reticle.h"

namespace Korvinex {

namespace {

// Only the start of the text the user sees; Font_Failure appends the SDL error to it.
const char* const Font_Warning_Text =
    "Unable to write non critical warning messages to the live display. System warning messages "
    "will not be displayed.\n\n";

// SDL_gfx takes 16-bit coordinates, and casting a float that does not fit is undefined, so the
// value is limited first: 40000 becomes 32767, and 12.9 is cut to 12.
Sint16 To_S16(float value) {
    return static_cast<Sint16>(std::clamp(value, -32768.0f, 32767.0f));
}

// The textures belong to renderer_, so they are made after it and destroyed before it. The drawing
// steps only store the results of their copies; Present reports them at the end of the turn.
class Sdl_Backend final : public Preview_Backend {
public:
    explicit Sdl_Backend(Preview_Screen& screen) : screen_(screen) {}

    // Covers a Start that threw halfway. After Finish it finds nothing left to release, because
    // Release clears each handle.
    ~Sdl_Backend() override { Release(); }

    // Acquires window, renderer, frame texture and font in that order. A failure of the first
    // three throws SDL's text, while a missing font only turns the messages off and the preview
    // still runs.
    void Start() override {
        SDL_Window** slot = screen_.Sdl_Window_Slot();
        // A window that an earlier back-end left in the slot is used again instead of wrapping the
        // panel a second time.
        window_ = slot != nullptr ? *slot : nullptr;
        if (window_ == nullptr) {
            window_ = SDL_CreateWindowFrom(
                reinterpret_cast<const void*>(static_cast<uintptr_t>(screen_.Window_Id())));
            if (window_ == nullptr) throw std::runtime_error(SDL_GetError());
            // Decides who owns the window: in the slot it outlives this object, without a slot
            // Release has to destroy it.
            if (slot != nullptr)
                *slot = window_;
            else
                own_window_ = true;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) throw std::runtime_error(SDL_GetError());
        const int dw = screen_.Display_Width();
        const int dh = screen_.Display_Height();
        frame_texture_ = SDL_CreateTexture(renderer_, static_cast<Uint32>(screen_.Texture_Format()),
                                           SDL_TEXTUREACCESS_STREAMING, dw, dh);
        if (frame_texture_ == nullptr) throw std::runtime_error(SDL_GetError());
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

        if (TTF_Init() < 0) {
            Font_Failure();
        } else {
            // Remembered so that Release calls TTF_Quit only after a TTF_Init that succeeded.
            ttf_started_ = true;
            font_ = TTF_OpenFont(App_Font_Path().c_str(), 16);
            // The flag lives in the screen, not here, so a disable left by an earlier run has to
            // be lifted once the font loads.
            if (font_ != nullptr)
                screen_.Set_Text_Disabled(false);
            else
                Font_Failure();
        }
        destination_ = {0, 0, dw, dh};
        Log_Line(std::string("[PREVIEW] Renderer: ") + (info.name != nullptr ? info.name : ""), 37);
        // Position 2 has no branch in Draw_Text and so lands at 50, 50; -1 seconds keeps the text
        // until the next frame.
        screen_.Show_Message("Initialising, please wait...", 2, -1, 0);
    }

    void Finish() override { Release(); }

    // A texture's pixel format is fixed when it is made, so a new channel order needs a new
    // texture. A failure leaves frame_texture_ null and is posted as a warning, not thrown.
    void Reset_Texture() override {
        if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
        frame_texture_ = SDL_CreateTexture(renderer_, static_cast<Uint32>(screen_.Texture_Format()),
                                           SDL_TEXTUREACCESS_STREAMING, screen_.Display_Width(),
                                           screen_.Display_Height());
        if (frame_texture_ == nullptr)
            screen_.Post_Event(Event_Preview_Warning,
                               std::string("Warning...\n\nUnable to change the SDL Texture. Colours "
                                           "might be wrong.\n\n") +
                                   SDL_GetError());
    }

    // Zoom is taken from the frame size, not the display size: a 1280 x 960 frame at scale 0.5
    // gives a 640 x 480 window. The textures keep their size, and SDL_RenderCopy stretches them to
    // destination_.
    void Update_View() override {
        const double scale = screen_.State().display_scale.load();
        const int w = static_cast<int>(screen_.Frame_Width() * scale);
        const int h = static_cast<int>(screen_.Frame_Height() * scale);
        SDL_SetWindowSize(window_, w, h);
        destination_ = {0, 0, w, h};
        screen_.State().view_changed.exchange(false);
    }

    // A failed resize is logged and not passed on, so the exception does not leave the render
    // turn. The copy's result waits in frame_copy_ for Present.
    void Draw_Picture(const uint8_t* image, bool resize) override {
        if (resize) {
            try {
                Resize_Sdl();
            } catch (const std::runtime_error& e) {
                Log_Line(std::string("[PREVIEW] Unable to resize SDL: ") + e.what(), 31);
            }
        }
        // The pitch is that of the packed display image, four bytes a pixel: 640 pixels make 2560
        // bytes a row. The frame width would shear the picture whenever the display image is
        // smaller.
        SDL_UpdateTexture(frame_texture_, nullptr, image, screen_.Display_Width() * 4);
        frame_copy_ = SDL_RenderCopy(renderer_, frame_texture_, nullptr, &destination_);
    }

    // Makes the marker texture once; later calls return at marker_ready_. When this first creation
    // fails, Create_Marker_Texture_Sdl has already switched the markers off.
    void Prepare_Markers() override {
        if (marker_ready_) return;
        try {
            Create_Marker_Texture_Sdl(false);
        } catch (const std::runtime_error& e) {
            Log_Line(std::string("[PREVIEW] Unable to allocate temporary SDL texture: ") + e.what(),
                     31);
        }
    }

    void Draw_Markers(const uint8_t* image, bool resize) override {
        if (resize) {
            try {
                Create_Marker_Texture_Sdl(true);
            } catch (const std::runtime_error& e) {
                Log_Line(
                    std::string("[PREVIEW] Unable to allocate temporary SDL texture: ") + e.what(),
                    31);
            }
        }
        SDL_UpdateTexture(marker_texture_, nullptr, image, screen_.Display_Width() * 4);
        // Blending keeps the picture visible wherever the marker image's alpha is zero.
        SDL_SetTextureBlendMode(marker_texture_, SDL_BLENDMODE_BLEND);
        extra_copy_ = SDL_RenderCopy(renderer_, marker_texture_, nullptr, &destination_);
    }

    // Renders the text to a surface, turns that into a texture, places it by its measured size and
    // presents at once instead of waiting for Present.
    void Draw_Text(const std::string& text, int position, bool resize) override {
        if (screen_.Text_Disabled() || font_ == nullptr) {
            Log_Line("[PREVIEW] Unable to show text", 31);
            return;
        }
        if (resize) SDL_SetWindowSize(window_, 640, 480);
        SDL_Surface* surface =
            TTF_RenderText_Shaded(font_, text.c_str(), {255, 255, 255, 255}, {0, 0, 0, 0});
        SDL_Texture* texture =
            surface != nullptr ? SDL_CreateTextureFromSurface(renderer_, surface) : nullptr;
        // Either step may have failed, so the surface is freed only if it exists. Text then stays
        // disabled until something enables it again, as Start does.
        if (texture == nullptr) {
            screen_.Set_Text_Disabled(true);
            if (surface != nullptr) SDL_FreeSurface(surface);
            return;
        }
        int tw = 0;
        int th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        const int dw = screen_.Display_Width();
        const int dh = screen_.Display_Height();
        // 50, 50 serves each position without a branch below. On a 640 x 480 display a text 200
        // wide and 20 high is centred at 220, 230; position 1 puts it at 10, 450.
        SDL_Rect where{50, 50, tw, th};
        if (position == 0) {
            where.x = (dw - tw) / 2;
            where.y = (dh - th) / 2;
        } else if (position == 1) {
            where.x = 10;
            where.y = dh - 30;
        } else if (position == 3) {
            where.y = 80;
        }
        SDL_RenderCopy(renderer_, texture, nullptr, &where);
        SDL_DestroyTexture(texture);
        // The texture holds its own copy of the pixels, so the surface is still ours to free.
        SDL_FreeSurface(surface);
        SDL_RenderPresent(renderer_);
    }

    // Shapes are computed for destination_, the zoomed size, not the display size, so the reticle
    // fits the picture as it appears in the window.
    void Draw_Reticle() override {
        const Capture_State& state = screen_.State();
        const Reticle_Shapes shapes =
            Reticle_Sdl(state.reticle_type.load(), destination_.w, destination_.h,
                        state.reticle_offset.x.load(), state.reticle_offset.y.load(),
                        screen_.Reticle());
        const auto [r, g, b] = Reticle_Colour();
        for (const Reticle_Circle& c : shapes.circles)
            aacircleRGBA(renderer_, To_S16(c.x), To_S16(c.y), To_S16(c.radius), r, g, b, 255);
        for (const Reticle_Line& l : shapes.lines)
            aalineRGBA(renderer_, To_S16(l.x1), To_S16(l.y1), To_S16(l.x2), To_S16(l.y2), r, g, b,
                       255);
    }

    // The corners are used unscaled, in the same pixels as destination_. Each is read once, so the
    // four sides still meet if the drag moves meanwhile, and the end may lie left of or above the
    // start.
    void Draw_Roi() override {
        const Capture_State::Rectangle& rect = screen_.State().roi_drag_rect;
        const Sint16 x1 = To_S16(static_cast<float>(rect.start_x.load()));
        const Sint16 y1 = To_S16(static_cast<float>(rect.start_y.load()));
        const Sint16 x2 = To_S16(static_cast<float>(rect.end_x.load()));
        const Sint16 y2 = To_S16(static_cast<float>(rect.end_y.load()));
        const auto [r, g, b] = Reticle_Colour();
        aalineRGBA(renderer_, x1, y1, x2, y1, r, g, b, 255);
        aalineRGBA(renderer_, x2, y1, x2, y2, r, g, b, 255);
        aalineRGBA(renderer_, x2, y2, x1, y2, r, g, b, 255);
        aalineRGBA(renderer_, x1, y1, x1, y2, r, g, b, 255);
    }

    void Present() override {
        if (frame_copy_ < 0) Report_Render_Error(0);
        if (extra_copy_ < 0) Report_Render_Error(1);
        // Cleared every turn; otherwise a turn that draws no markers would report the previous
        // turn's failure again.
        frame_copy_ = extra_copy_ = 0;
        SDL_RenderPresent(renderer_);
    }

private:
    // Reticle and region box share the reticle colour.
    std::array<Uint8, 3> Reticle_Colour() const {
        const Capture_State& state = screen_.State();
        return {static_cast<Uint8>(state.reticle_colour[0].load()),
                static_cast<Uint8>(state.reticle_colour[1].load()),
                static_cast<Uint8>(state.reticle_colour[2].load())};
    }

    // Serves both TTF_Init and TTF_OpenFont, as SDL_ttf reports through SDL's error text. That
    // text is copied first because later SDL calls may overwrite it.
    void Font_Failure() {
        const std::string error = SDL_GetError();
        screen_.Post_Event(Event_Preview_Warning, Font_Warning_Text + error);
        Log_Line("PREVIEW: Unable to write non critical warning messages to the live preview: " +
                     error,
                 31);
        screen_.Set_Text_Disabled(true);
    }

    // A new display size: the frame texture is made again at that size.
    void Resize_Sdl() {
        if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
        const int dw = screen_.Display_Width();
        const int dh = screen_.Display_Height();
        frame_texture_ = SDL_CreateTexture(renderer_, static_cast<Uint32>(screen_.Texture_Format()),
                                           SDL_TEXTUREACCESS_STREAMING, dw, dh);
        if (frame_texture_ == nullptr) {
            Log_Line(std::string("[PREVIEW] Reinitialising the video handler FAILED: ") +
                         SDL_GetError(),
                     37);
            // Draw_Picture catches this; the window and destination_ keep their old size.
            throw std::runtime_error(SDL_GetError());
        }
        SDL_SetWindowSize(window_, dw, dh);
        destination_ = {0, 0, dw, dh};
        // Replaces the size just set with the zoomed frame size and clears view_changed.
        Update_View();
        Log_Line("[PREVIEW] Thread partial start (SDL Mode)", 37);
    }

    // With replace false the caller must know that no marker texture exists, as Prepare_Markers
    // does through marker_ready_; an existing one would be overwritten without being destroyed.
    void Create_Marker_Texture_Sdl(bool replace) {
        if (replace && marker_texture_ != nullptr) {
            SDL_DestroyTexture(marker_texture_);
            marker_texture_ = nullptr;
        }
        // The frame texture's channel order, so the marker colour keeps its meaning.
        marker_texture_ = SDL_CreateTexture(renderer_, static_cast<Uint32>(screen_.Texture_Format()),
                                            SDL_TEXTUREACCESS_STREAMING, screen_.Display_Width(),
                                            screen_.Display_Height());
        if (marker_texture_ == nullptr) {
            const std::string error = SDL_GetError();
            // Turns the feature off in the shared state, so the picture can go on without the
            // overlay.
            screen_.State().saturation_markers.exchange(0);
            Log_Line("[PREVIEW] Critical SDL error while setting up the saturation markers: " + error,
                     34);
            throw std::runtime_error("Unable to setup the saturation markers.\n\n" + error);
        }
        marker_ready_ = true;
    }

    void Report_Render_Error(int which) {
        const std::string text = which == 0 ? "Unable to display preview buffer"
                                            : "Unable to display additional preview data";
        const std::string error = SDL_GetError();
        // The order of the test matters: a marker failure must not use up the single user notice,
        // which is kept for the picture. The log gets every failure.
        if (which == 0 && screen_.First_Render_Error())
            screen_.Post_Event(Event_Preview_Error, text + "\n\n" + error);
        Log_Line("[PREVIEW] " + text + ": " + error, 31);
    }

    // Everything but the window, which stays in the main window's slot.
    void Release() {
        // Fonts must be closed before TTF_Quit, and textures destroyed before their renderer,
        // which would otherwise free them first.
        if (font_ != nullptr) TTF_CloseFont(font_);
        font_ = nullptr;
        if (ttf_started_) TTF_Quit();
        ttf_started_ = false;
        if (marker_texture_ != nullptr) SDL_DestroyTexture(marker_texture_);
        marker_texture_ = nullptr;
        marker_ready_ = false;
        if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
        frame_texture_ = nullptr;
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        if (own_window_ && window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = nullptr;
        own_window_ = false;
    }

    Preview_Screen& screen_;
    // Borrowed from the main window's slot unless own_window_ is set.
    SDL_Window* window_ = nullptr;
    bool own_window_ = false;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_texture_ = nullptr;
    SDL_Texture* marker_texture_ = nullptr;
    bool marker_ready_ = false;
    // Where picture and markers are drawn, in window pixels; also the area the reticle is computed
    // for.
    SDL_Rect destination_{0, 0, 0, 0};
    TTF_Font* font_ = nullptr;
    bool ttf_started_ = false;
    // SDL_RenderCopy results of this turn, negative on failure.
    int frame_copy_ = 0;
    int extra_copy_ = 0;
};

}  // namespace

// The back-end keeps a reference, so the screen must outlive it.
std::unique_ptr<Preview_Backend> Make_Sdl_Backend(Preview_Screen& screen) {
    return std::make_unique<Sdl_Backend>(screen);
}

}  // namespace Korvinex
