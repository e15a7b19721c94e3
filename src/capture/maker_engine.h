#pragma once
// The engine of the camera families reached through a maker's library whose
// frames come in a few plain layouts: 8-bit raw (a Bayer mosaic or mono),
// 8-bit colour blue first or red first, 16-bit raw, 16-bit colour, 8-bit and
// 16-bit mono. A family engine
// maps its colour modes (the processor's pixel-format codes) to those
// layouts and says how it treats a failed fetch; the frame buffers of each
// layout, the preparation of a fetched frame (mean level, greyscale mapping,
// byte order, flip, hand-off), what is saved and integrated, and the frame
// getters are here, on the shared frame loop.
//
// The colour mode and frame size are read once, in the constructor, and the
// buffers made then stay for the engine's life; the loop allocates nothing
// per frame (the greyscale buffer of colour frames is made on its first use).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "capture/video_engine.h"

namespace Korvinex {

// How a maker's library lays out the samples of a frame.
enum class Frame_Layout {
    Raw8,    // one byte a pixel: the sensor's Bayer mosaic, or mono
    Bgr24,   // three bytes a pixel: blue, green, red
    Raw16,   // one 16-bit sample a pixel: the mosaic, or mono
    Mono8,   // one byte of luminance a pixel
    Mono16,  // one 16-bit luminance sample a pixel
    Rgb24,   // three bytes a pixel: red, green, blue
    Rgb48,   // three 16-bit samples a pixel: red, green, blue
    Unsupported
};

class Maker_Engine : public Video_Engine {
public:
    // What tells the families apart in the shared part.
    struct Family {
        const char* tag;         // "ZWO_ENGINE": log lines and save reports
        const char* name;        // "ZWO": in "Bad alloc in the ZWO engine constructor"
        Frame_Layout (*layout_of)(int colour_mode);
        bool integrates_raw8;    // 8-bit raw frames that are not demosaiced are integrated
        size_t colour_padding;   // bytes the library may write past a colour frame
        // 16-bit frames arrive in the processor's own receive buffer and are
        // unpacked from it; otherwise the processor writes them straight
        // into the engine's buffer.
        bool unpacks_16 = true;
        // The greyscale check box makes the file mono (SER colour id 0, one
        // channel); a family without that rule keeps its frames' colour.
        bool greyscale_rule = true;
    };

    uint8_t* Get_Frame_8(bool raw) override;
    uint16_t* Get_Frame_16(bool raw) override;
    void Compute_Colour_Mode() override;
    bool Can_Integrate() const override;

protected:
    // Reads the processor's set-up and makes the buffers of its layout.
    // Throws "Bad alloc in the <name> engine constructor" when they cannot be made.
    Maker_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                 Reply_Queue* replies, const Family& family);

    // The fetch into the layout's buffer; a failure goes to Fetch_Failed,
    // an unsupported colour mode to the base's report.
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) override;
    // The family's handling of a fetch that threw (the engine mutex is held
    // in frame_lock). What it does not handle it throws on: a std::exception
    // then ends the loop with its text.
    virtual Fetched Fetch_Failed(std::unique_lock<std::mutex>& frame_lock, std::exception_ptr failure) = 0;

    void Prepare_Frame() override;
    void Save_Frame(int frame_time_ms) override;
    void Integrate_Frame() override;
    Frame_To_Save Current_Frame() override;

    Frame_Layout Layout() const { return layout_; }
    // "[ZWO_ENGINE] " and the text, logged.
    void Log_Tagged(const std::string& text, int colour) const;

private:
    // The processor's side of 16-bit frames: its receive buffer, or only
    // the brightest and dimmest sample outputs.
    void Prepare_Processor_16();
    void Process_Raw8();
    // Colour frames of three bytes a pixel, blue first or red first.
    void Process_Colour_24(bool blue_first);
    // Whether the red/blue exchange of a colour frame is left to the fetch.
    bool Exchange_In_Fetch() const;
    void Process_Rgb48();
    void Process_Raw16();
    void Process_Mono8();
    void Process_Mono16();
    bool Debayer() const { return debayer_.load(); }
    // The colour frame is shown (raw: asked for raw data) rather than the mosaic.
    bool Shows_Colour(bool raw) const;

    Family family_;
    Frame_Layout layout_ = Frame_Layout::Unsupported;
    bool fetched_exchanged_ = false;  // the fetch exchanged the colour frame's red and blue
    std::vector<uint8_t> raw8_;     // W x H: 8-bit raw as fetched
    std::vector<uint8_t> rgb_;      // W x H x 3: colour as fetched, or 8-bit raw demosaiced
    std::vector<uint8_t> mono_;     // W x H: mono as fetched, or colour mapped to grey
    std::vector<uint16_t> raw16_;   // W x H: 16-bit raw as fetched
    std::vector<uint16_t> rgb16_;   // W x H x 3: 16-bit colour as fetched, or 16-bit raw demosaiced
    std::vector<uint16_t> mono16_;  // W x H: 16-bit mono as fetched
};

}  // namespace Korvinex
