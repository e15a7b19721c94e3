#include "capture/zwo_engine.h"

#include <chrono>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "processing/channel_order.h"

namespace Korvinex {

namespace {

// The video stream failed after the main window saw its first frame.
constexpr int Event_Stream_Failure = 1000074;

const char* const Engine_Tag = "ZWO_ENGINE";

}  // namespace

zwo_Engine::zwo_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                       Reply_Queue* replies)
    : Video_Engine(main_window, state, processor, replies) {
    try {
        Setup_From_Processor();
        const size_t pixels = static_cast<size_t>(frame_width_) * frame_height_;
        const bool debayer = Debayer();
        const bool shown_in_colour = debayer && state_->debayer_mode.load() > 0;
        switch (colour_mode_) {
            case Raw8:
                raw8_.assign(pixels, 0);
                if (debayer) rgb_.assign(pixels * 3, 0);
                bit_depth_ = 8;
                channels_ = shown_in_colour ? 3 : 1;
                processor_->Set_Buffer_Size(1);
                break;
            case Rgb24:
                rgb_.assign(pixels * 3, 0);
                bit_depth_ = 8;
                channels_ = 3;
                processor_->Set_Buffer_Size(3);
                break;
            case Raw16:
                raw16_.assign(pixels, 0);
                if (debayer) rgb16_.assign(pixels * 3, 0);
                bit_depth_ = 16;
                channels_ = shown_in_colour ? 3 : 1;
                processor_->Alloc_Raw16_Buffer(&brightest_, &dimmest_, true);
                processor_->Set_Buffer_Size(2);
                break;
            case Y8:
                mono_.assign(pixels, 0);
                bit_depth_ = 8;
                channels_ = 1;
                processor_->Set_Buffer_Size(1);
                break;
            default:
                Log_Line_Value("[ZWO_ENGINE] Unable to allocate buffer memory", colour_mode_, 31);
                break;
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Bad alloc in the ZWO engine constructor");
    }
    Log_Line("[ZWO_ENGINE] Constructed Engine", 33);
}

zwo_Engine::~zwo_Engine() {
    std::vector<uint8_t>().swap(raw8_);
    std::vector<uint8_t>().swap(rgb_);
    std::vector<uint8_t>().swap(mono_);
    std::vector<uint16_t>().swap(raw16_);
    std::vector<uint16_t>().swap(rgb16_);
    Log_Line("[ZWO_ENGINE] Destroyed Engine", 34);
}

// ---- Colour mode and frames.

void zwo_Engine::Compute_Colour_Mode() {
    Log_Line("[ZWO_ENGINE] Calculating the colour mode", 37);
    switch (colour_mode_) {
        case Raw8:
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            Compute_Ser_Colour_Id();
            break;
        case Rgb24:
            ser_colour_id_ = 100;
            channels_ = 3;
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            break;
        case Raw16:
            bit_depth_ = 16;
            Compute_Ser_Colour_Id();
            break;
        case Y8:
            ser_colour_id_ = 0;
            channels_ = 1;
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            break;
        default:
            error_text_ = "Unable to determine the camera's pixel format";
            throw std::runtime_error(error_text_);
    }
    if (state_->greyscale.load()) {
        ser_colour_id_ = 0;
        channels_ = 1;
    }
}

bool zwo_Engine::Can_Integrate() const {
    switch (colour_mode_) {
        case Rgb24:
        case Y8: return true;
        case Raw8: return !Debayer();
        default: return false;
    }
}

uint8_t* zwo_Engine::Get_Frame_8(bool raw) {
    uint8_t* corrected = nullptr;
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this, raw]() -> uint8_t* {
        const int mode = state_->debayer_mode.load();
        switch (colour_mode_) {
            case Rgb24: return rgb_.data();
            case Y8: return mono_.data();
            case Raw8: {
                const bool colour = raw ? mode == 2 : (mode > 0 && Debayer());
                return colour && !rgb_.empty() ? rgb_.data() : raw8_.data();
            }
            default: return nullptr;
        }
    });
}

uint16_t* zwo_Engine::Get_Frame_16(bool raw) {
    uint16_t* corrected = nullptr;
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this, raw]() -> uint16_t* {
        if (colour_mode_ != Raw16) return nullptr;
        const int mode = state_->debayer_mode.load();
        const bool colour = raw ? mode == 2 : (mode > 0 && Debayer());
        return colour && !rgb16_.empty() ? rgb16_.data() : raw16_.data();
    });
}

Frame_To_Save zwo_Engine::Current_Frame() {
    Frame_To_Save frame;
    switch (colour_mode_) {
        case Raw8: frame.frame_8 = channels_ == 3 && !rgb_.empty() ? rgb_.data() : raw8_.data(); break;
        case Rgb24:
            frame.frame_8 = rgb_.data();
            frame.grey = mono_.empty() ? nullptr : mono_.data();
            break;
        case Raw16:
            frame.frame_16 = channels_ == 3 && !rgb16_.empty() ? rgb16_.data() : raw16_.data();
            break;
        case Y8: frame.frame_8 = mono_.data(); break;
        default: break;  // the save call reports the format
    }
    return frame;
}

// ---- The loop.

int zwo_Engine::Run_Loop() {
    // The first turn reads the colour mode and bayer pattern again.
    state_->Post_Change(Pending_Change::Redetect_Bayer);
    return Run_Frame_Loop("[ZWO_ENGINE] Taking snapshot after delaying", true);
}

zwo_Engine::Fetched zwo_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    try {
        switch (colour_mode_) {
            case Raw8: processor_->Fetch_Frame_8(raw8_.data()); break;
            case Rgb24: processor_->Fetch_Frame_8(rgb_.data()); break;
            case Raw16: processor_->Fetch_Frame_16(raw16_.data()); break;
            case Y8: processor_->Fetch_Frame_8(mono_.data()); break;
            default: Report_Unsupported_Format(frame_lock); return Fetched::Unsupported;
        }
    } catch (const std::exception& e) {
        const bool long_exposure = processor_->Is_Long_Exposure_Mode();
        if (state_->cancel_exposure.load()) {
            Log_Line("[ZWO_ENGINE] Exposure Cancelled", 37);
            return Fetched::Cancelled;
        }
        if (long_exposure) {
            Log_Line(std::string("[ZWO_ENGINE] Exposure failed : ") + e.what(), 31);
            Count_Exposure_Failure(frame_lock, e.what(), -2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Fetched::Failed;
        }
        // Video: failures before the main window has seen the first frame
        // are the camera starting up.
        if (state_->stream_confirmed.load()) {
            Count_Exposure_Failure(frame_lock, e.what(), -1);
            Kvx_SendEvent_Value(main_target_, 0, Event_Stream_Failure);
        } else if (frame_lock.owns_lock()) {
            frame_lock.unlock();
        }
        return Fetched::Failed;
    }
    return processor_->Take_No_Frame() ? Fetched::No_Frame : Fetched::Frame;
}

// ---- Frame preparation, under the engine mutex.

void zwo_Engine::Prepare_Frame() {
    switch (colour_mode_) {
        case Raw8: Process_Raw8(); break;
        case Rgb24: Process_Rgb24(); break;
        case Raw16: Process_Raw16(); break;
        case Y8: Process_Y8(); break;
        default: break;
    }
}

void zwo_Engine::Process_Y8() {
    if (state_->measure_level.load()) Measure_Mean_8(mono_.data(), 1);
    const int flip = state_->flip_mode.load();
    if (flip != 0) Flip_Frame_8(mono_.data(), 1, 8, 1, flip);
    Hand_Off_8(mono_.data(), 8);
}

void zwo_Engine::Process_Raw8() {
    if (state_->measure_level.load()) Measure_Mean_8(raw8_.data(), 1);
    const int flip = state_->flip_mode.load();
    if (flip != 0) Flip_Frame_8(raw8_.data(), 1, 8, 1, flip);
    if (Debayer())
        Hand_Off_Bayer_8(raw8_.data(), rgb_.data(), 8, 1);
    else
        Hand_Off_8(raw8_.data(), 8);
}

void zwo_Engine::Process_Raw16() {
    if (state_->measure_level.load()) Measure_Mean_16(raw16_.data(), 1);
    const int flip = state_->flip_mode.load();
    if (flip != 0) Flip_Frame_16(raw16_.data(), 1, 16, 2, flip);
    if (Debayer())
        Hand_Off_Bayer_16(raw16_.data(), rgb16_.data(), 16, 1);
    else
        Hand_Off_16(raw16_.data(), 16);
}

void zwo_Engine::Process_Rgb24() {
    if (state_->measure_level.load()) Measure_Mean_8(rgb_.data(), 1);
    const int flip = state_->flip_mode.load();
    if (state_->greyscale.load()) {
        // The camera's bytes come blue first.
        Rgb_To_Grey(rgb_.data(), mono_, true);
        if (flip != 0) Flip_Frame_8(mono_.data(), 1, 8, 1, flip);
        Hand_Off_8(mono_.data(), 8);
        return;
    }
    // SER, TIFF, FITS and PNG store red first; both AVI and BMP store blue
    // first, as the camera delivers.
    if (state_->output_format.load() >= 3) Swap_Red_Blue_8(rgb_.data(), rgb_.size() / 3);
    if (flip != 0) Flip_Frame_8(rgb_.data(), 3, 8, 3, flip);
    Hand_Off_Bayer_8(rgb_.data(), rgb_.data(), 8, 0);
}

// ---- After the hand-off.

void zwo_Engine::Save_Frame(int frame_time_ms) { Save_Frame_In_Hand(frame_time_ms, Engine_Tag); }

void zwo_Engine::Integrate_Frame() {
    if (!integration_engine_) return;
    switch (colour_mode_) {
        case Rgb24:
            integration_engine_->Add_Frame_8(state_->greyscale.load() && !mono_.empty() ? mono_.data()
                                                                                     : rgb_.data());
            break;
        case Y8: integration_engine_->Add_Frame_8(mono_.data()); break;
        case Raw8:
            if (!Debayer()) integration_engine_->Add_Frame_8(raw8_.data());
            break;
        default: Log_Line("[ZWO_ENGINE] Integration not supported in this mode", 35); break;
    }
}

}  // namespace Korvinex
