// The hardware rendering mode: the display image as a textured quad with
// fixed-function OpenGL in the preview canvas, the saturation markers blended
// over it, the message in an FTGL pixmap font, the reticle and the
// region-of-interest rectangle as lines.

#include <GL/gl.h>
#include <FTGL/ftgl.h>
#include <wx/glcanvas.h>

#include <cmath>
#include <stdexcept>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/texts.h"
#include "display/preview_backends.h"
#include "display/reticle.h"

namespace Korvinex {

namespace {

const char* const Context_Error_Text =
    "DISPLAY: Unable to set the current GL context for the main preview display";
const char* const Font_Warning_Text =
    "Unable to write non critical warning messages to the live display. System warning messages "
    "will not be displayed.\n\n";

constexpr int Swap_Error_Limit = 100;

// Start, the drawing calls and Finish all run on the render thread, since an OpenGL context is
// current on one thread at a time. Start must succeed before any drawing call, because those rely
// on the context, the frame texture and the view size it sets up. Between calls the model view
// stays the current matrix, texturing is off and the colour is white.
class Gl_Backend final : public Preview_Backend {
public:
    explicit Gl_Backend(Preview_Screen& screen) : screen_(screen), canvas_(screen.Canvas()) {
        // The context is created on the thread that builds the backend and is made current later,
        // in Start. Without a canvas it stays null, which Start reports as a failure.
        if (canvas_ != nullptr) context_ = std::make_unique<wxGLContext>(canvas_);
    }

    ~Gl_Backend() override = default;

    void Start() override {
        // The exception ends in Render_Thread, which destroys the backend and raises
        // start_failed_, so nothing is drawn without a current context.
        if (!context_ || !context_->IsOK() || !context_->SetCurrent(*canvas_)) {
            Log_Line(Context_Error_Text, 31);
            throw std::runtime_error(Context_Error_Text);
        }
        format_ = screen_.Texture_Format();
        const int dw = screen_.Display_Width();
        const int dh = screen_.Display_Height();
        const wxSize size = canvas_->GetClientSize();
        glViewport(0, 0, size.GetWidth(), size.GetHeight());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is dh and top is 0, so y grows downwards like the image rows and the mouse
        // positions, and one unit is one display pixel.
        glOrtho(0, dw, dh, 0, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        glGenTextures(1, &frame_texture_);
        glBindTexture(GL_TEXTURE_2D, frame_texture_);
        // The default minifying filter expects mipmaps, which are not uploaded here; without this
        // setting the texture would be incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // A null image only reserves storage, so that Draw_Picture can later replace the pixels
        // with glTexSubImage2D, which needs an existing texture that is large enough.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, dw, dh, 0, format_, GL_UNSIGNED_BYTE, nullptr);

        font_ = std::make_unique<FTPixmapFont>(App_Font_Path().c_str());
        if (font_->Error() != 0) {
            const std::string error = Errno_Text();
            Log_Line("PREVIEW: Unable to write non critical warning messages to the live preview: " +
                         error,
                     31);
            screen_.Post_Event(Event_Preview_Warning, Font_Warning_Text + error);
            // Show_Message and Draw_Message return at once while text is disabled, so the preview
            // carries on without a font.
            screen_.Set_Text_Disabled(true);
            font_.reset();
        } else {
            // 18 points at 72 dots per inch make a size of 18 pixels.
            font_->FaceSize(18, 72);
            // Text has to be enabled first, because Show_Message drops its text otherwise. The -1
            // seconds below keep the message up until it is ended or replaced.
            screen_.Set_Text_Disabled(false);
            screen_.Show_Message("Initialising, please wait...", 2, -1, 0);
            screen_.Draw_Message(*this);
        }
        Log_Line("[PREVIEW] OpenGL Initialised", 33);
        view_width_ = dw;
        view_height_ = dh;
    }

    // The textures are deleted while their context still exists, so the context goes last. A name
    // of 0 means that the texture was never created, as when no markers were shown.
    void Finish() override {
        font_.reset();
        if (frame_texture_ != 0) glDeleteTextures(1, &frame_texture_);
        if (marker_texture_ != 0) glDeleteTextures(1, &marker_texture_);
        frame_texture_ = marker_texture_ = 0;
        marker_ready_ = false;
        context_.reset();
    }

    // Only the layout of the uploaded bytes changes. The textures keep their GL_RGBA8 storage, and
    // OpenGL converts from the new format at the next upload.
    void Reset_Texture() override { format_ = screen_.Texture_Format(); }

    // The view is sized from the frame, not from the canvas: a 1920x1080 frame at a scale of 0.5
    // gives 960x540. The request flag is cleared once the new projection is in place.
    void Update_View() override {
        context_->SetCurrent(*canvas_);
        const double scale = screen_.State().display_scale.load();
        Set_Projection(static_cast<int>(screen_.Frame_Width() * scale),
                       static_cast<int>(screen_.Frame_Height() * scale));
        screen_.State().view_changed.exchange(false);
    }

    void Draw_Picture(const uint8_t* image, bool resize) override {
        const int dw = screen_.Display_Width();
        const int dh = screen_.Display_Height();
        glBindTexture(GL_TEXTURE_2D, frame_texture_);
        // The storage is reallocated only on request. Otherwise the pixels are replaced in place,
        // which requires dw and dh to fit the existing texture.
        if (resize)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, dw, dh, 0, format_, GL_UNSIGNED_BYTE, image);
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, dw, dh, format_, GL_UNSIGNED_BYTE, image);
        // A panned or small picture leaves part of the canvas uncovered, where old pixels would
        // otherwise stay.
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        Draw_Quad();
        glFinish();
        // The reticle and the rectangle are drawn later in plain colours, which an enabled texture
        // would alter.
        glDisable(GL_TEXTURE_2D);
    }

    void Prepare_Markers() override {
        // The texture is made on first use, so a preview without markers spends no memory on it.
        if (!marker_ready_) Init_Marker_Texture();
    }

    void Draw_Markers(const uint8_t* image, bool resize) override {
        const int dw = screen_.Display_Width();
        const int dh = screen_.Display_Height();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        // Marker pixels with alpha 0 leave the picture as it is and those with alpha 255 replace
        // it, so the picture must already be drawn.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, marker_texture_);
        if (resize)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, dw, dh, 0, format_, GL_UNSIGNED_BYTE, image);
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, dw, dh, format_, GL_UNSIGNED_BYTE, image);
        Draw_Quad();
        glDisable(GL_BLEND);
        glFinish();
        glBindTexture(GL_TEXTURE_2D, frame_texture_);
        glDisable(GL_TEXTURE_2D);
    }

    // Position 0 starts the text at the display's centre, 1 at the lower left, 3 at (50, 80) and
    // any other value at (50, 50). On a 1280x720 display position 1 gives (10, 690).
    void Draw_Text(const std::string& text, int position, bool) override {
        if (!font_) return;
        const int dw = screen_.Display_Width();
        const int dh = screen_.Display_Height();
        int x = 50;
        int y = 50;
        if (position == 0) {
            x = dw / 2;
            y = dh / 2;
        } else if (position == 1) {
            x = 10;
            y = dh - 30;
        } else if (position == 3) {
            y = 80;
        }
        // The pan lives in the model view, so an identity matrix holds the text still while the
        // picture moves. The push and pop preserve the accumulated pan.
        glPushMatrix();
        glLoadIdentity();
        // glRasterPos2i latches the current colour, so the colour has to be set before the
        // position.
        glColor3f(1.0f, 1.0f, 0.0f);
        glRasterPos2i(x, y);
        font_->Render(text.c_str());
        glPopMatrix();
        // The picture's texture is multiplied by the current colour, so yellow left set here would
        // tint the next picture.
        glColor3f(1.0f, 1.0f, 1.0f);
    }

    void Draw_Reticle() override {
        const Capture_State& state = screen_.State();
        const Reticle_Shapes shapes =
            Reticle_Gl(state.reticle_type.load(), static_cast<float>(view_width_),
                       static_cast<float>(view_height_), state.reticle_offset.x.load(),
                       state.reticle_offset.y.load(), screen_.Reticle());
        // The shapes were computed for the current view size and pass through the model view, so
        // they follow both a new projection and a pan.
        Reticle_Colour();
        for (const Reticle_Circle& c : shapes.circles) {
            glBegin(GL_LINE_LOOP);
            // Each step is 3.6 degrees. Step 25 lies at (c.x, c.y + radius), below the centre
            // because y grows downwards, and step 100 returns to the starting point.
            for (int i = 0; i <= 100; ++i) {
                const double a = 2.0 * M_PI * i / 100.0;
                glVertex2f(static_cast<float>(c.x + c.radius * std::cos(a)),
                           static_cast<float>(c.y + c.radius * std::sin(a)));
            }
            glEnd();
        }
        glBegin(GL_LINES);
        for (const Reticle_Line& l : shapes.lines) {
            glVertex2f(l.x1, l.y1);
            glVertex2f(l.x2, l.y2);
        }
        glEnd();
        glColor3ub(255, 255, 255);
    }

    void Draw_Roi() override {
        const Capture_State::Rectangle& r = screen_.State().roi_drag_rect;
        const float x1 = static_cast<float>(r.start_x.load());
        const float y1 = static_cast<float>(r.start_y.load());
        const float x2 = static_cast<float>(r.end_x.load());
        const float y2 = static_cast<float>(r.end_y.load());
        Reticle_Colour();
        // The corners run round the edge and the loop adds the closing side, so the outline is
        // right whichever way the user dragged.
        glBegin(GL_LINE_LOOP);
        glVertex2f(x1, y1);
        glVertex2f(x2, y1);
        glVertex2f(x2, y2);
        glVertex2f(x1, y2);
        glEnd();
        glColor3ub(255, 255, 255);
    }

    // Runs after the drawing, so a pan applied here shows from the next turn on. The offset is
    // added once for each turn that finds pan_changed set: an offset of 10 in three such turns
    // moves the picture by 30 units.
    void Present() override {
        Capture_State& state = screen_.State();
        if (state.pan_changed.load()) {
            // Pans add up until the next projection resets the model view.
            glMatrixMode(GL_MODELVIEW);
            glTranslatef(state.pan_offset.x.load(), state.pan_offset.y.load(), 0.0f);
            state.pan_changed.exchange(false);
        }
        if (!canvas_->SwapBuffers()) Count_Swap_Error();
    }

private:
    void Init_Marker_Texture() {
        glGenTextures(1, &marker_texture_);
        glBindTexture(GL_TEXTURE_2D, marker_texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, screen_.Display_Width(), screen_.Display_Height(),
                     0, format_, GL_UNSIGNED_BYTE, nullptr);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        marker_ready_ = true;
        glBindTexture(GL_TEXTURE_2D, frame_texture_);
    }

    void Reticle_Colour() {
        const Capture_State& state = screen_.State();
        glColor3ub(static_cast<GLubyte>(state.reticle_colour[0].load()),
                   static_cast<GLubyte>(state.reticle_colour[1].load()),
                   static_cast<GLubyte>(state.reticle_colour[2].load()));
    }

    // The picture stretched over the view.
    void Draw_Quad() {
        const float w = static_cast<float>(view_width_);
        const float h = static_cast<float>(view_height_);
        // The first image row has texture coordinate 0 and y grows downwards, so texture (0, 0) on
        // the view's top-left corner keeps the picture upright.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(0, 1);
        glVertex2f(0, h);
        glTexCoord2f(1, 1);
        glVertex2f(w, h);
        glTexCoord2f(1, 0);
        glVertex2f(w, 0);
        glEnd();
    }

    // The view anchored at the canvas's top-left corner; discards earlier pans.
    void Set_Projection(int w, int h) {
        Capture_State& state = screen_.State();
        const double content = state.content_scale.load();
        const wxSize size = canvas_->GetClientSize();
        const int cw = static_cast<int>(size.GetWidth() * content);
        const int ch = static_cast<int>(size.GetHeight() * content);
        // Preview_Input::Mouse_Move pans only while this is set, that is, when the view is larger
        // than the canvas in at least one direction.
        state.image_exceeds_view.exchange(cw < w || ch < h);
        // OpenGL measures the viewport from the canvas's lower left, so ch - h puts the top edges
        // together. With ch 600, a view 540 high starts at 60 and one 1080 high starts at -480;
        // both end at 600.
        glViewport(0, ch - h, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, h, 0, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        view_width_ = w;
        view_height_ = h;
    }

    // Failures 1 to 99 are logged with their count, the 100th logs the closing message, and later
    // ones are silent. A successful swap does not reset the count.
    void Count_Swap_Error() {
        if (swap_errors_ >= Swap_Error_Limit) return;
        ++swap_errors_;
        if (swap_errors_ == Swap_Error_Limit)
            Log_Line("[PREVIEW] Swap buffer problem, no further errors will be flagged", 31);
        else
            Log_Line_Value("[PREVIEW] Critical, unable to swap GL buffers: error count = ",
                           swap_errors_, 31);
    }

    Preview_Screen& screen_;
    wxGLCanvas* canvas_;
    std::unique_ptr<wxGLContext> context_;
    std::unique_ptr<FTPixmapFont> font_;
    GLuint frame_texture_ = 0;
    GLuint marker_texture_ = 0;
    bool marker_ready_ = false;
    int format_ = GL_RGBA;
    // The extent of the current projection, which the picture and the reticle are drawn to.
    // Set_Projection must keep it in step with glOrtho.
    int view_width_ = 0;
    int view_height_ = 0;
    int swap_errors_ = 0;
};

}  // namespace

// The backend keeps a reference to the screen, which must therefore outlive it.
std::unique_ptr<Preview_Backend> Make_Gl_Backend(Preview_Screen& screen) {
    return std::make_unique<Gl_Backend>(screen);
}

}  // namespace Korvinex
