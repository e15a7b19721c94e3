#pragma once
// The capture engine of camera mode 11: cameras of an INDI server. The
// processor asks the INDI camera client for the next image, which the
// camera sends as a FITS BLOB after each single exposure, and learns the
// pixel format from the device's properties, which can change while the
// stream runs. The engine therefore asks for the live pixel format on
// every turn; when it changes, the engine tells the main window, which
// replaces it by an engine built for the new format, and fetches nothing
// meanwhile. Otherwise each turn of the shared frame loop fetches, prepares
// and hands off one frame.
//
// The buffers the client fills start empty: the client makes each, for the
// frame size the stream runs at, on the first read that receives it, and
// the engine frees them. A newly made buffer is published under the
// processing mutex, where the getters read the pointers.

#include <cstdint>
#include <mutex>

#include "capture/video_engine.h"

namespace Korvinex {

class indi_Engine : public Video_Engine {
public:
    // The colour modes: the INDI camera's pixel-format codes.
    enum Colour_Mode { Raw_8 = 0, Mono_8 = 1, Raw_16 = 2, Mono_16 = 3, Rgb_24 = 4 };
    // Notification to the main window: the device's pixel format changed.
    static constexpr int Event_Format_Changed = 1000078;

    // Throws "Bad alloc in the INDI engine constructor" when its buffers
    // cannot be made.
    indi_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor);
    ~indi_Engine() override;

    int Run_Loop() override;
    uint8_t* Get_Frame_8(bool raw) override;
    uint16_t* Get_Frame_16(bool raw) override;
    void Compute_Colour_Mode() override;

private:
    Fetched Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) override;
    void Prepare_Frame() override;
    void Save_Frame(int frame_time_ms) override;
    Frame_To_Save Current_Frame() override;

    // One read into the buffer slot; a buffer the client made is published.
    template <typename Sample, typename Read>
    Fetched Fetch_Into(Sample*& slot, std::unique_lock<std::mutex>& frame_lock, Read read);
    // Debayered colour is shown: the colour buffer, else the mosaic.
    bool Shows_Colour(bool raw) const;

    uint8_t* raw_8_ = nullptr;     // W x H: RAW_8 as read
    uint8_t* mono_8_ = nullptr;    // W x H: MONO-8 as read
    uint8_t* rgb_8_ = nullptr;     // W x H x 3: RGB_24 as read, or RAW_8 demosaiced
    uint16_t* raw_16_ = nullptr;   // W x H: RAW_16 as read
    uint16_t* rgb_16_ = nullptr;   // W x H x 3: RAW_16 demosaiced
    uint16_t* mono_16_ = nullptr;  // W x H: MONO-16 as read
};

}  // namespace Korvinex
