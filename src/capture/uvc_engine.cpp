/*
 * Turns each fetched video frame into the form that is previewed, saved and integrated.
 * colour_mode_ selects the case at each stage: the constructor sizes the buffers, Fetch_Frame
 * fills one of them, Prepare_Frame flips, converts and hands it off, and the save and integration
 * steps then read the same buffers. A change to one format therefore has to be carried through
 * several switches. The getters return pointers into the engine's own vectors, not copies, unless
 * a corrected frame takes their place. Settings such as greyscale and flip_mode are read from the
 * shared state again for each frame, so they can change between frames.
 */
#include "capture/uvc_engine.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>

#include "capture/cam_processor.h"
#include "capture/frame_flip.h"
#include "capture/uvc_convert.h"
#include "core/log.h"

namespace Korvinex {

namespace {

const char* const Engine_Tag = "UVC_ENGINE";

}  // namespace

// Setup_From_Processor comes first because the frame size and colour mode read below decide which
// buffers exist. Buffers a mode does not use stay empty, and the later switches rely on choosing
// only those made here.
uvc_Engine::uvc_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                       Reply_Queue* replies, int startup_delay_s)
    : Video_Engine(main_window, state, processor, replies), startup_delay_s_(startup_delay_s) {
    try {
        Setup_From_Processor();
        // The cast makes the product a size_t. At 640 x 480 it is 307200, so a colour buffer takes
        // 921600 bytes.
        const size_t pixels = static_cast<size_t>(frame_width_) * frame_height_;
        bit_depth_ = 8;
        switch (colour_mode_) {
            case Uvc_Format::Grey8:
                grey_.assign(pixels, 0);
                receive_.assign(pixels, 0);
                channels_ = 1;
                break;
            case Uvc_Format::Yuyv:
            case Uvc_Format::Yu12:
                // Two bytes a pixel fit YUYV exactly and leave room to spare for YU12. At 640 x
                // 480 that is 614400 bytes, of which YU12 samples fill 460800.
                receive_.assign(pixels * 2, 0);
                colour_.assign(pixels * 3, 0);
                channels_ = 3;
                break;
            case Uvc_Format::Mjpeg:
            case Uvc_Format::Jpeg:
                // There is no receive buffer for JPEG: the processor writes the decoded picture
                // straight into colour_, so any later flip has to work in place.
                colour_.assign(pixels * 3, 0);
                channels_ = 3;
                processor_->Get_Jpeg_Quality();
                break;
            case Uvc_Format::Rggb8:
            case Uvc_Format::Gbrg8:
            case Uvc_Format::Grbg8:
            case Uvc_Format::Bggr8:
            case Uvc_Format::Bayer8:
                receive_.assign(pixels, 0);
                bayer_copy_.assign(pixels, 0);
                colour_.assign(pixels * 3, 0);
                channels_ = state_->debayer_mode.load() > 0 && Debayer() ? 3 : 1;
                break;
            case Uvc_Format::Grey16:
                grey_16_.assign(pixels, 0);
                receive_16_.assign(pixels, 0);
                channels_ = 1;
                bit_depth_ = 16;
                processor_->Set_Level_Outputs(&brightest_, &dimmest_);
                break;
            case Uvc_Format::Rgb565:
                rgb565_.assign(pixels, 0);
                colour_.assign(pixels * 3, 0);
                channels_ = 3;
                break;
            case Uvc_Format::Rgb24:
                colour_.assign(pixels * 3, 0);
                channels_ = 3;
                break;
            default:
                Log_Line("[UVC] Unable to allocate memory for buffers, drop through", 31);
                break;
        }
    } catch (const std::bad_alloc&) {
        // Only a failed allocation is turned into this runtime_error; other exceptions leave the
        // constructor unchanged.
        throw std::runtime_error("Bad alloc in the UVC engine constructor");
    }
    Log_Line("[UVC_ENGINE] Constructed Engine", 33);
}

// The buffers go with the engine.
uvc_Engine::~uvc_Engine() { Log_Line("[UVC_ENGINE] Destroyed Engine", 34); }

// ---- Colour mode and frames.

void uvc_Engine::Compute_Colour_Mode() {
    Log_Line("[UVC_ENGINE] Calculating the colour mode", 37);
    switch (colour_mode_) {
        case Uvc_Format::Grey8:
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            ser_colour_id_ = 0;
            channels_ = 1;
            break;
        case Uvc_Format::Yuyv:
        case Uvc_Format::Yu12:
        case Uvc_Format::Mjpeg:
        case Uvc_Format::Jpeg:
        case Uvc_Format::Rgb565:
            // RGB565 frames are converted to colour in the byte order of the
            // output, as YUV frames are, and saved the same way.
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            ser_colour_id_ = 100;
            channels_ = 3;
            break;
        case Uvc_Format::Rggb8:
        case Uvc_Format::Gbrg8:
        case Uvc_Format::Grbg8:
        case Uvc_Format::Bggr8:
        case Uvc_Format::Bayer8:
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            Compute_Ser_Colour_Id();
            break;
        case Uvc_Format::Grey16:
            ser_colour_id_ = 0;
            bit_depth_ = 16;
            channels_ = 1;
            break;
        default:
            // The text is stored as well as thrown, because Run_Loop logs error_text_ when the
            // frame loop ends with -1.
            error_text_ = "Unable to determine the camera's pixel format";
            throw std::runtime_error(error_text_);
    }
    // RGB565 has no grey mapping: its frames stay in colour.
    if (state_->greyscale.load() && colour_mode_ != Uvc_Format::Rgb565) {
        // This has to follow the switch, as it overrides what a colour case set: YUYV goes from id
        // 100 with 3 channels to id 0 with 1. A Bayer mode also drops to one channel, which makes
        // Current_Frame choose the mosaic.
        ser_colour_id_ = 0;
        channels_ = 1;
    }
}

bool uvc_Engine::Can_Integrate() const {
    switch (colour_mode_) {
        case Uvc_Format::Grey8:
        case Uvc_Format::Yuyv:
        case Uvc_Format::Yu12:
        case Uvc_Format::Mjpeg:
        case Uvc_Format::Jpeg:
        case Uvc_Format::Rgb565: return true;
        case Uvc_Format::Rggb8:
        case Uvc_Format::Gbrg8:
        case Uvc_Format::Grbg8:
        case Uvc_Format::Bggr8:
        case Uvc_Format::Bayer8:
            // Only the demosaiced frame, which is saved in colour.
            return Debayer() && state_->save_rgb.load() && state_->debayer_mode.load() > 0;
        default: return false;
    }
}

uint8_t* uvc_Engine::Get_Frame_8(bool raw) {
    uint8_t* corrected = nullptr;
    // A corrected frame takes precedence over the engine's own buffers, whatever the colour mode.
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this, raw]() -> uint8_t* {
        const int mode = state_->debayer_mode.load();
        switch (colour_mode_) {
            case Uvc_Format::Yuyv:
            case Uvc_Format::Yu12:
            case Uvc_Format::Mjpeg:
            case Uvc_Format::Jpeg:
                // Greyscale can be switched on before any frame has made the grey buffer; until
                // then the colour frame is returned instead of an empty vector's pointer.
                return state_->greyscale.load() && !grey_.empty() ? grey_.data() : colour_.data();
            case Uvc_Format::Grey8: return grey_.data();
            case Uvc_Format::Rggb8:
            case Uvc_Format::Gbrg8:
            case Uvc_Format::Grbg8:
            case Uvc_Format::Bggr8:
            case Uvc_Format::Bayer8: {
                // raw matters only for Bayer modes. With debayer mode 1 and Debayer() true, a raw
                // request gets the mosaic and an ordinary one gets the colour frame; with mode 2 a
                // raw request gets colour as well.
                const bool colour = raw ? mode == 2 : (mode > 0 && Debayer());
                return colour ? colour_.data() : bayer_copy_.data();
            }
            case Uvc_Format::Rgb565: return colour_.data();
            default: return nullptr;
        }
    });
}

// The raw argument is ignored. Without a corrected frame, modes other than Grey16 give a null
// pointer.
uint16_t* uvc_Engine::Get_Frame_16(bool) {
    uint16_t* corrected = nullptr;
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this]() -> uint16_t* {
        return colour_mode_ == Uvc_Format::Grey16 ? grey_16_.data() : nullptr;
    });
}

Frame_To_Save uvc_Engine::Current_Frame() {
    Frame_To_Save frame;
    switch (colour_mode_) {
        case Uvc_Format::Grey8: frame.frame_8 = grey_.data(); break;
        case Uvc_Format::Yuyv:
        case Uvc_Format::Yu12:
        case Uvc_Format::Mjpeg:
        case Uvc_Format::Jpeg:
            frame.frame_8 = colour_.data();
            // A non-null grey pointer shows only that the grey buffer has been made at some time.
            // It stays set after greyscale is switched off, so it must not be taken as a sign that
            // greyscale is on.
            frame.grey = grey_.empty() ? nullptr : grey_.data();
            break;
        case Uvc_Format::Rggb8:
        case Uvc_Format::Gbrg8:
        case Uvc_Format::Grbg8:
        case Uvc_Format::Bggr8:
        // The choice follows channels_ rather than the debayer settings, so the saved buffer
        // matches the channel count in force.
        case Uvc_Format::Bayer8: frame.frame_8 = channels_ == 3 ? colour_.data() : bayer_copy_.data(); break;
        case Uvc_Format::Rgb565: frame.frame_8 = colour_.data(); break;
        case Uvc_Format::Grey16: frame.frame_16 = grey_16_.data(); break;
        default: break;  // the save call reports the format
    }
    return frame;
}

uint8_t* uvc_Engine::Grey_Buffer() {
    // Once made, the buffer is not resized, so pointers to it stay valid for the engine's life.
    // The caller must not already hold processing_mutex_, since std::mutex cannot be locked twice
    // by one thread.
    if (grey_.empty()) {
        // The getters read the buffer's address under the processing mutex.
        std::lock_guard<std::mutex> hold(processing_mutex_);
        grey_.assign(static_cast<size_t>(frame_width_) * frame_height_, 0);
    }
    return grey_.data();
}

// Output format 2 gives blue first and 3 gives red first.
bool uvc_Engine::Blue_First() const { return state_->output_format.load() <= 2; }

// ---- The loop.

int uvc_Engine::Run_Loop() {
    Wait_Before_First_Turn(std::chrono::seconds(startup_delay_s_));
    const int result = Run_Frame_Loop("[UVC_ENGINE] Taking snapshot after delaying", false);
    if (result == -1) Log_Line("[UVC_ENGINE] " + error_text_, 31);
    return result;
}

// Formats that need a conversion or flip copy land in a receive buffer, while JPEG and RGB go
// straight into colour_. On failure the lock may come back released, so the caller must check it
// before touching guarded data.
uvc_Engine::Fetched uvc_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    try {
        switch (colour_mode_) {
            case Uvc_Format::Mjpeg:
            case Uvc_Format::Jpeg:
            case Uvc_Format::Rgb24: processor_->Fetch_Frame_8(colour_.data()); break;
            case Uvc_Format::Grey16: processor_->Fetch_Frame_16(receive_16_.data()); break;
            case Uvc_Format::Rgb565: processor_->Fetch_Frame_16(rgb565_.data()); break;
            case Uvc_Format::Grey8:
            case Uvc_Format::Yuyv:
            case Uvc_Format::Yu12:
            case Uvc_Format::Rggb8:
            case Uvc_Format::Gbrg8:
            case Uvc_Format::Grbg8:
            case Uvc_Format::Bggr8:
            case Uvc_Format::Bayer8: processor_->Fetch_Frame_8(receive_.data()); break;
            default: Report_Unsupported_Format(frame_lock); return Fetched::Unsupported;
        }
    } catch (const std::exception& e) {
        // Cancellation is tested first, so that an exception raised during a cancelled exposure is
        // not reported as a failure and does not cost the pause below. The lock is left as it was.
        if (state_->cancel_exposure.load()) {
            Log_Line("[UVC_ENGINE] Exposure cancelled", 31);
            return Fetched::Cancelled;
        }
        // The lock is released before the pause so that other threads can take the mutex
        // meanwhile. The ownership test is needed because unlocking a unique_lock that holds
        // nothing throws.
        if (frame_lock.owns_lock()) frame_lock.unlock();
        Log_Line(std::string("[UVC_ENGINE] Exposure failed: ") + e.what(), 31);
        // Keeps a camera that fails at once from being retried in a tight loop: at most about ten
        // attempts a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Fetched::Failed;
    }
    // A fetch can return without an exception and still bring no frame, so this is asked only
    // after the call has succeeded.
    return processor_->Take_No_Frame() ? Fetched::No_Frame : Fetched::Frame;
}

// ---- Conversions, under the engine mutex.

void uvc_Engine::Prepare_Frame() {
    switch (colour_mode_) {
        case Uvc_Format::Grey8: Process_Grey8(); break;
        case Uvc_Format::Yuyv: Convert_Yuyv(); break;
        case Uvc_Format::Yu12: Convert_Yu12(); break;
        case Uvc_Format::Mjpeg:
        case Uvc_Format::Jpeg: Process_Mjpeg(); break;
        case Uvc_Format::Rggb8:
        case Uvc_Format::Gbrg8:
        case Uvc_Format::Grbg8:
        case Uvc_Format::Bggr8:
        case Uvc_Format::Bayer8: Process_Bayer8(); break;
        case Uvc_Format::Grey16: Process_Grey16(); break;
        case Uvc_Format::Rgb565: Convert_Rgb565(); break;
        case Uvc_Format::Rgb24: Process_Rgb(); break;
        default: break;
    }
}

void uvc_Engine::Process_Grey8() {
    // The copy runs even with no flip set, because it is also what moves the frame from the
    // receive buffer into grey_.
    Flip_Copy(receive_.data(), grey_.data(), frame_width_, frame_height_, 1, state_->flip_mode.load());
    if (state_->measure_level.load()) Measure_Mean_8(grey_.data(), 1);
    Hand_Off_8(grey_.data(), 8);
}

void uvc_Engine::Process_Grey16() {
    // The samples are passed as bytes with a pixel size of 2, so a flip moves each 16-bit sample
    // whole and its byte order survives.
    Flip_Copy(reinterpret_cast<const uint8_t*>(receive_16_.data()), reinterpret_cast<uint8_t*>(grey_16_.data()),
              frame_width_, frame_height_, 2, state_->flip_mode.load());
    if (state_->measure_level.load()) Measure_Mean_16(grey_16_.data(), 1);
    Hand_Off_16(grey_16_.data(), 16);
}

void uvc_Engine::Process_Bayer8() {
    // The mosaic is flipped before the hand-off, so its colour pattern changes too: a mirrored row
    // R G R G becomes G R G R.
    Flip_Copy(receive_.data(), bayer_copy_.data(), frame_width_, frame_height_, 1, state_->flip_mode.load());
    Hand_Off_Bayer_8(bayer_copy_.data(), colour_.data(), 8, 1);
    // The level of the frame just handed off: in colour when it was
    // demosaiced, else the mosaic itself.
    if (state_->measure_level.load()) {
        if (state_->debayer_mode.load() != 0)
            Measure_Mean_8(colour_.data(), 3);
        else
            Measure_Mean_8(bayer_copy_.data(), 1);
    }
}

void uvc_Engine::Process_Mjpeg() {
    // Loaded once, so the test for a flip and the flip itself use the same value even if the
    // setting changes during the frame.
    const int flip = state_->flip_mode.load();
    if (state_->greyscale.load()) {
        // The decoder wrote the bytes in the output's order.
        Grey_Buffer();
        // The grey frame is made before the flip, so only one byte a pixel has to be moved.
        // Blue_First() must agree with the order the decoder used, or red and blue would swap
        // places in the sum.
        Rgb_To_Grey(colour_.data(), grey_, Blue_First());
        if (flip != 0) Flip_Frame_8(grey_.data(), 1, 8, 1, flip);
        Hand_Off_8(grey_.data(), 8);
        if (state_->measure_level.load()) Measure_Mean_8(grey_.data(), 1);
        return;
    }
    // The flip is in place and must run once per decoded frame; a second mirror would undo the
    // first.
    if (flip != 0) Flip_Frame_8(colour_.data(), 3, 8, 3, flip);
    // Source and destination are the same buffer because the frame is already in colour; the last
    // argument is 0 here, where Process_Bayer8 passes 1.
    Hand_Off_Bayer_8(colour_.data(), colour_.data(), 8, 0);
    if (state_->measure_level.load()) Measure_Mean_8(colour_.data(), 3);
}

void uvc_Engine::Process_Rgb() {
    const int flip = state_->flip_mode.load();
    if (flip != 0) Flip_Frame_8(colour_.data(), 3, 8, 3, flip);
    if (state_->measure_level.load()) Measure_Mean_8(colour_.data(), 3);
    Hand_Off_Bayer_8(colour_.data(), colour_.data(), 8, 0);
}

// The caller passes the greyscale value it converted with. Reading the setting again here could
// pick a grey buffer that this frame never filled, if it changed in between.
void uvc_Engine::Hand_Off_Yuv(bool greyscale) {
    if (greyscale) {
        Hand_Off_8(grey_.data(), 8);
        if (state_->measure_level.load()) Measure_Mean_8(grey_.data(), 1);
    } else {
        Hand_Off_Bayer_8(colour_.data(), colour_.data(), 8, 0);
        if (state_->measure_level.load()) Measure_Mean_8(colour_.data(), 3);
    }
}

void uvc_Engine::Convert_Yuyv() {
    const bool greyscale = state_->greyscale.load();
    // The namespace is spelled out because the member function of the same name hides the free
    // converter. A null grey pointer asks for colour; otherwise the Y values go to both buffers.
    Korvinex::Convert_Yuyv(receive_.data(), colour_.data(), greyscale ? Grey_Buffer() : nullptr,
                           frame_width_, frame_height_, state_->flip_mode.load(), Blue_First());
    Hand_Off_Yuv(greyscale);
}

void uvc_Engine::Convert_Yu12() {
    const bool greyscale = state_->greyscale.load();
    Korvinex::Convert_Yu12(receive_.data(), colour_.data(), greyscale ? Grey_Buffer() : nullptr,
                           frame_width_, frame_height_, state_->flip_mode.load(), Blue_First());
    Hand_Off_Yuv(greyscale);
}

void uvc_Engine::Convert_Rgb565() {
    // The low bits are left at zero, so full white 0xFFFF becomes red 248, green 252 and blue 248,
    // not 255.
    Korvinex::Convert_Rgb565(rgb565_.data(), colour_.data(), frame_width_, frame_height_,
                             state_->flip_mode.load(), Blue_First());
    Hand_Off_Bayer_8(colour_.data(), colour_.data(), 8, 0);
    if (state_->measure_level.load()) Measure_Mean_8(colour_.data(), 3);
}

// ---- After the hand-off.

void uvc_Engine::Save_Frame(int frame_time_ms) { Save_Frame_In_Hand(frame_time_ms, Engine_Tag); }

void uvc_Engine::Integrate_Frame() {
    if (!integration_engine_) return;
    switch (colour_mode_) {
        case Uvc_Format::Grey8: integration_engine_->Add_Frame_8(grey_.data()); break;
        case Uvc_Format::Rggb8:
        case Uvc_Format::Gbrg8:
        case Uvc_Format::Grbg8:
        case Uvc_Format::Bggr8:
        case Uvc_Format::Bayer8:
        case Uvc_Format::Rgb565:
            // With one channel the frame is skipped without a message, as colour_ is integrated
            // only when the mode yields colour.
            if (channels_ == 3) integration_engine_->Add_Frame_8(colour_.data());
            break;
        case Uvc_Format::Yuyv:
        case Uvc_Format::Yu12:
        case Uvc_Format::Mjpeg:
        case Uvc_Format::Jpeg:
        case Uvc_Format::Rgb24:
            // The same fallback as in Get_Frame_8: the grey frame is used only when greyscale is
            // on and its buffer exists.
            integration_engine_->Add_Frame_8(state_->greyscale.load() && !grey_.empty() ? grey_.data()
                                                                                      : colour_.data());
            break;
        default: break;  // 16-bit frames are not integrated
    }
}

}  // namespace Korvinex
