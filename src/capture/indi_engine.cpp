/*
 * Runs capture for a device whose pixel format can change under a running stream. The format read
 * at construction becomes colour_mode_, which steers the fetch, the preparation, the display
 * getters and the frame offered for saving to the matching buffer. Fetch_Frame checks the live
 * format and reads through Fetch_Into; Prepare_Frame then measures, reorders, flips and hands off.
 * The capture side and the getters share the buffer pointers, so a new pointer is stored under
 * processing_mutex_.
 */
#include "capture/indi_engine.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "capture/cam_processor.h"
#include "core/channel_order.h"
#include "core/log.h"

namespace Korvinex {

namespace {

const char* const Engine_Tag = "INDI_ENGINE";

const char* Format_Name(int mode) {
    switch (mode) {
        case indi_Engine::Raw_8: return "RAW_8";
        case indi_Engine::Mono_8: return "MONO-8";
        case indi_Engine::Raw_16: return "RAW_16";
        case indi_Engine::Mono_16: return "MONO-16";
        case indi_Engine::Rgb_24: return "RGB_24";
        default: return "UNSUPPORTED";
    }
}

// Relies on the codes running without a gap from 0 to 4, so that -1 and 5 are both refused. The
// last switch of Fetch_Frame counts on this test, as its default takes what remains to be MONO-16.
bool Is_Supported(int mode) { return mode >= indi_Engine::Raw_8 && mode <= indi_Engine::Rgb_24; }

void Pause_10_Ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

indi_Engine::indi_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor)
    : Video_Engine(main_window, state, processor, nullptr) {
    // One reading serves the whole constructor, so mode, depth and buffers agree even if the
    // device changes meanwhile; Fetch_Frame then sees the difference on its first turn.
    const int live = processor_->Get_Live_Pixel_Format();
    Setup_From_Processor();
    // The engine serves the format the device has now; the table's codes
    // say nothing for an INDI camera.
    colour_mode_ = live;
    // Otherwise a format recorded before this engine existed could pass for a change on the first
    // turn and post a needless notification.
    processor_->Set_Last_Live_Format(live);
    bit_depth_ = live == Raw_16 || live == Mono_16 ? 16 : 8;
    channels_ = live == Raw_8 || live == Rgb_24 ? 3 : 1;
    processor_->Set_Level_Outputs(&brightest_, &dimmest_);
    // The demosaic targets are made here, not on the capture thread.
    const std::size_t pixels = static_cast<std::size_t>(frame_width_) * frame_height_;
    // At most one of the two buffers is made, so a failed allocation leaves nothing behind for the
    // destructor, which does not run when a constructor throws. The trailing () zeroes the
    // samples: a getter that picks the buffer before the first demosaic finds black. For 1920 x
    // 1080 it holds 6,220,800 samples.
    try {
        if (live == Raw_8) rgb_8_ = new uint8_t[pixels * 3]();
        if (live == Raw_16) rgb_16_ = new uint16_t[pixels * 3]();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Bad alloc in the INDI engine constructor");
    }
    Log_Line("[INDI_ENGINE] Constructed Engine", 33);
}

// Buffers made by the client are freed here too, so the client must make them with new[]. Those
// never made are still null, which delete[] accepts.
indi_Engine::~indi_Engine() {
    delete[] raw_8_;
    delete[] mono_8_;
    delete[] rgb_8_;
    delete[] raw_16_;
    delete[] rgb_16_;
    delete[] mono_16_;
    Log_Line("[INDI_ENGINE] Destroyed Engine", 34);
}

void indi_Engine::Compute_Colour_Mode() {
    Log_Line("[INDI_ENGINE] Calculating the colour mode", 37);
    switch (colour_mode_) {
        case Rgb_24:
            ser_colour_id_ = 100;
            channels_ = 3;
            bit_depth_ = 8;
            break;
        case Raw_8:
        case Mono_8:
        case Raw_16:
        case Mono_16:
            bit_depth_ = colour_mode_ == Raw_8 || colour_mode_ == Mono_8 ? 8 : 16;
            Compute_Ser_Colour_Id();
            break;
        default:
            // The text goes both into the exception and into error_text_, from which Run_Loop
            // takes its log line.
            error_text_ = "Unable to determine the camera's pixel format";
            throw std::runtime_error(error_text_);
    }
}

// ---- Frames for the user-interface thread.

bool indi_Engine::Shows_Colour(bool raw) const {
    // With mode 1 and debayering on, a normal request gets colour and a raw request the mosaic.
    // With mode 2 a raw request gets colour as well, whatever debayer_ says.
    const int mode = state_->debayer_mode.load();
    return raw ? mode == 2 : (mode > 0 && debayer_.load());
}

// A corrected frame takes precedence over the engine's buffers. The choice is passed as a lambda
// so that the pointers are read when Pick_Frame runs it, not before. The result is null for the
// 16-bit formats, and also while the client has not yet made the buffer.
uint8_t* indi_Engine::Get_Frame_8(bool raw) {
    uint8_t* corrected = nullptr;
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this, raw]() -> uint8_t* {
        switch (colour_mode_) {
            case Mono_8: return mono_8_;
            case Rgb_24: return rgb_8_;
            case Raw_8: return Shows_Colour(raw) ? rgb_8_ : raw_8_;
            default: return nullptr;
        }
    });
}

uint16_t* indi_Engine::Get_Frame_16(bool raw) {
    uint16_t* corrected = nullptr;
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this, raw]() -> uint16_t* {
        switch (colour_mode_) {
            case Mono_16: return mono_16_;
            case Raw_16: return Shows_Colour(raw) ? rgb_16_ : raw_16_;
            default: return nullptr;
        }
    });
}

// The choice follows channels_, not the display's debayer mode, so the pointer matches the channel
// count the engine holds.
Frame_To_Save indi_Engine::Current_Frame() {
    Frame_To_Save frame;
    switch (colour_mode_) {
        case Raw_8: frame.frame_8 = channels_ == 3 ? rgb_8_ : raw_8_; break;
        case Mono_8: frame.frame_8 = mono_8_; break;
        case Rgb_24: frame.frame_8 = rgb_8_; break;
        case Raw_16: frame.frame_16 = channels_ == 3 ? rgb_16_ : raw_16_; break;
        case Mono_16: frame.frame_16 = mono_16_; break;
        default: break;  // the save call reports the format
    }
    return frame;
}

// ---- The loop.

int indi_Engine::Run_Loop() {
    // Only a result of -1 has its error text logged here; other results go to the caller without a
    // line.
    const int result = Run_Frame_Loop("[INDI_ENGINE] Taking snapshot after delaying", false);
    if (result == -1) Log_Line("[INDI_ENGINE] " + error_text_, 31);
    return result;
}

template <typename Sample, typename Read>
Video_Engine::Fetched indi_Engine::Fetch_Into(Sample*& slot, std::unique_lock<std::mutex>& frame_lock, Read read) {
    // The client works on a local copy of the pointer, so the getters cannot meet a half-stored
    // one. On the first read the slot is null and the client's new buffer comes back in the copy.
    Sample* frame = slot;
    // A buffer the client made is the engine's from then on, whatever the
    // read's outcome.
    const auto publish = [&] {
        // Later reads normally return the same pointer and skip the mutex.
        if (frame == slot) return;
        std::lock_guard<std::mutex> hold(processing_mutex_);
        slot = frame;
    };
    try {
        read(&frame);
    } catch (const std::exception& e) {
        // Published before the lock is released: a read that made a buffer and then threw would
        // otherwise lose it. The lock goes before the logging and the pause, so that nobody waits
        // on it for those. On success it stays held for the caller.
        publish();
        frame_lock.unlock();
        Log_Line(std::string("[INDI_ENGINE] Error getting frame: ") + e.what(), 37);
        return Fetched::Failed;
    } catch (int code) {
        publish();
        frame_lock.unlock();
        // The code changes just the wording; both cases pause and count as a turn without a frame,
        // not as a failed one. An exception of another type passes through to the caller.
        Log_Line(code == -9999 ? "[INDI_ENGINE] Error getting frame: BLOCKED" : "[INDI_ENGINE] Error getting frame: ERROR",
                 37);
        Pause_10_Ms();
        return Fetched::No_Frame;
    }
    publish();
    return Fetched::Frame;
}

Video_Engine::Fetched indi_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    const int live = processor_->Get_Live_Pixel_Format();
    // Example: an engine built for RAW_8 (0) meets a device now at RAW_16 (2). The first turn
    // finds 2 against a recorded 0, records 2 and posts the event. The next finds 2 recorded but 0
    // in colour_mode_, so it just pauses and fails, and the event is not posted again.
    if (live != processor_->Get_Last_Live_Format()) {
        frame_lock.unlock();
        Log_Line("[INDI_ENGINE] Pixel format changing", 34);
        Pause_10_Ms();
        // Read again after the pause, so that a second change within those 10 ms is covered by the
        // same notification.
        processor_->Set_Last_Live_Format(processor_->Get_Live_Pixel_Format());
        Kvx_Post_Quiet_Value(main_target_, 0, Event_Format_Changed);
        return Fetched::Failed;
    }
    if (live != colour_mode_) {
        // Told already: nothing is read into buffers of another format
        // until the main window has replaced this engine.
        frame_lock.unlock();
        Pause_10_Ms();
        return Fetched::Failed;
    }
    if (!Is_Supported(colour_mode_)) {
        Report_Unsupported_Format(frame_lock);
        return Fetched::Unsupported;
    }
    Log_Line(std::string("[INDI_ENGINE] Pixel format is: ") + Format_Name(colour_mode_), 37);

    const auto read_8 = [this](uint8_t** frame) { processor_->Expose_Frame_8(frame); };
    const auto read_16 = [this](uint16_t** frame) { processor_->Expose_Frame_16(frame); };
    switch (colour_mode_) {
        case Raw_8: return Fetch_Into(raw_8_, frame_lock, read_8);
        case Mono_8: return Fetch_Into(mono_8_, frame_lock, read_8);
        case Rgb_24: return Fetch_Into(rgb_8_, frame_lock, read_8);
        case Raw_16: return Fetch_Into(raw_16_, frame_lock, read_16);
        default: return Fetch_Into(mono_16_, frame_lock, read_16);
    }
}

void indi_Engine::Prepare_Frame() {
    // Loaded once per frame, so the test for zero and the value passed on cannot differ when the
    // user changes the setting meanwhile.
    const int flip = state_->flip_mode.load();
    const bool level = state_->measure_level.load();
    switch (colour_mode_) {
        case Rgb_24:
            if (level) Measure_Mean_8(rgb_8_, 1);
            // The camera's frames are red first, as SER, TIFF, FITS and PNG
            // store them; AVI and BMP store blue first.
            if (state_->output_format.load() <= 2)
                Swap_Red_Blue_8(rgb_8_, static_cast<std::size_t>(frame_width_) * frame_height_);
            if (flip != 0) Flip_Frame_8(rgb_8_, 3, 8, 3, flip);
            // The frame is already in colour, so source and target are the same buffer and the
            // last argument is 0, where the mosaics pass 1.
            Hand_Off_Bayer_8(rgb_8_, rgb_8_, 8, 0);
            break;
        case Raw_8:
            if (level) Measure_Mean_8(raw_8_, 1);
            // The mosaic is flipped before it is demosaiced, which moves a third of the samples
            // but shifts the Bayer pattern: mirrored left to right over an even width, RGGB
            // becomes GRBG.
            if (flip != 0) Flip_Frame_8(raw_8_, 1, 8, 1, flip);
            Hand_Off_Bayer_8(raw_8_, rgb_8_, 8, 1);
            break;
        case Raw_16:
            if (level) Measure_Mean_16(raw_16_, 1);
            if (flip != 0) Flip_Frame_16(raw_16_, 1, 16, 2, flip);
            Hand_Off_Bayer_16(raw_16_, rgb_16_, 16, 1);
            break;
        case Mono_8:
            if (level) Measure_Mean_8(mono_8_, 1);
            if (flip != 0) Flip_Frame_8(mono_8_, 1, 8, 1, flip);
            Hand_Off_8(mono_8_, 8);
            break;
        case Mono_16:
            if (level) Measure_Mean_16(mono_16_, 1);
            if (flip != 0) Flip_Frame_16(mono_16_, 1, 16, 2, flip);
            Hand_Off_16(mono_16_, 16);
            break;
        default:
            error_text_ = "Pixel mapping not supported";
            throw std::runtime_error(error_text_);
    }
}

void indi_Engine::Save_Frame(int frame_time_ms) { Save_Frame_In_Hand(frame_time_ms, Engine_Tag); }

}  // namespace Korvinex
