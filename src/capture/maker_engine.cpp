/*
 * Carries a camera frame of one of several sample layouts from the processor to display, file and
 * integration. The constructor turns the colour mode into layout_, and the later steps switch on
 * that value, so a new layout needs a case in each of them. In a turn, Fetch_Frame fills the
 * layout's buffer and Prepare_Frame measures, orders, flips and hands it off; saving and
 * integration then pick from the same buffers. For 24-bit colour the fetch and the preparation
 * share fetched_exchanged_, which tells whether red and blue have already changed places.
 */
#include "capture/maker_engine.h"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "capture/cam_processor.h"
#include "core/channel_order.h"
#include "core/log.h"

namespace Korvinex {

Maker_Engine::Maker_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor,
                           Reply_Queue* replies, const Family& family)
    : Video_Engine(main_window, state, processor, replies), family_(family) {
    // The buffers are vectors, so those already made are released when a later one fails. Only a
    // failed allocation is reworded below; other exceptions pass unchanged.
    try {
        Setup_From_Processor();
        layout_ = family_.layout_of(colour_mode_);
        const size_t pixels = static_cast<size_t>(frame_width_) * frame_height_;
        // Read once here, yet the flag can change while the engine lives. The demosaic buffer
        // exists only if it was on now, which is why the getters and Current_Frame test for an
        // empty buffer before choosing colour.
        const bool debayer = Debayer();
        const bool shown_in_colour = debayer && state_->debayer_mode.load() > 0;
        switch (layout_) {
            case Frame_Layout::Raw8:
                raw8_.assign(pixels, 0);
                if (debayer) rgb_.assign(pixels * 3, 0);
                bit_depth_ = 8;
                channels_ = shown_in_colour ? 3 : 1;
                processor_->Set_Buffer_Size(1);
                break;
            case Frame_Layout::Bgr24:
            case Frame_Layout::Rgb24:
                // The padding only lengthens the allocation. A 640 x 480 frame with a padding of
                // 16 gets 921,616 bytes, while the frame itself still counts as 921,600.
                rgb_.assign(pixels * 3 + family_.colour_padding, 0);
                bit_depth_ = 8;
                channels_ = 3;
                processor_->Set_Buffer_Size(3);
                break;
            case Frame_Layout::Raw16:
                raw16_.assign(pixels, 0);
                if (debayer) rgb16_.assign(pixels * 3, 0);
                bit_depth_ = 16;
                channels_ = shown_in_colour ? 3 : 1;
                Prepare_Processor_16();
                break;
            case Frame_Layout::Mono8:
                mono_.assign(pixels, 0);
                bit_depth_ = 8;
                channels_ = 1;
                processor_->Set_Buffer_Size(1);
                break;
            case Frame_Layout::Mono16:
                mono16_.assign(pixels, 0);
                bit_depth_ = 16;
                channels_ = 1;
                Prepare_Processor_16();
                break;
            case Frame_Layout::Rgb48:
                rgb16_.assign(pixels * 3, 0);
                bit_depth_ = 16;
                channels_ = 3;
                // 16-bit colour bypasses Prepare_Processor_16, so no receive buffer is requested
                // for it even in a family that unpacks its 16-bit frames.
                processor_->Set_Level_Outputs(&brightest_, &dimmest_);
                processor_->Set_Buffer_Size(2);
                break;
            case Frame_Layout::Unsupported:
                // Construction still succeeds, without buffers. The mode is refused later:
                // Compute_Colour_Mode throws and Fetch_Frame reports it.
                Log_Line_Value("[" + std::string(family_.tag) + "] Unable to allocate buffer memory", colour_mode_, 31);
                break;
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Bad alloc in the " + std::string(family_.name) + " engine constructor");
    }
}

void Maker_Engine::Prepare_Processor_16() {
    // Either branch passes on where the brightest and dimmest samples belong; they differ in
    // whether the processor also gets a receive buffer of its own.
    if (family_.unpacks_16)
        processor_->Alloc_Raw16_Buffer(&brightest_, &dimmest_, true);
    else
        processor_->Set_Level_Outputs(&brightest_, &dimmest_);
    processor_->Set_Buffer_Size(2);
}

void Maker_Engine::Log_Tagged(const std::string& text, int colour) const {
    Log_Line("[" + std::string(family_.tag) + "] " + text, colour);
}

// ---- Colour mode and frames.

void Maker_Engine::Compute_Colour_Mode() {
    Log_Tagged("Calculating the colour mode", 37);
    // The 8-bit layouts take their depth from Get_Output_Bits, so it may differ from the 8 set at
    // construction; the 16-bit ones are fixed at 16.
    switch (layout_) {
        case Frame_Layout::Raw8:
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            Compute_Ser_Colour_Id();
            break;
        case Frame_Layout::Bgr24:
        case Frame_Layout::Rgb24:
            ser_colour_id_ = 100;
            channels_ = 3;
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            break;
        case Frame_Layout::Rgb48:
            ser_colour_id_ = 100;
            channels_ = 3;
            bit_depth_ = 16;
            break;
        case Frame_Layout::Raw16:
        case Frame_Layout::Mono16:
            bit_depth_ = 16;
            Compute_Ser_Colour_Id();
            break;
        case Frame_Layout::Mono8:
            ser_colour_id_ = 0;
            channels_ = 1;
            bit_depth_ = static_cast<uint16_t>(Get_Output_Bits());
            break;
        case Frame_Layout::Unsupported:
            error_text_ = "Unable to determine the camera's pixel format";
            throw std::runtime_error(error_text_);
    }
    // 16-bit colour frames are never mapped to grey: their file stays colour.
    if (family_.greyscale_rule && state_->greyscale.load() && layout_ != Frame_Layout::Rgb48) {
        // Has to come after the switch, whose values it replaces: a blue-first colour frame
        // arrives here with id 100 and 3 channels and leaves with 0 and 1.
        ser_colour_id_ = 0;
        channels_ = 1;
    }
}

// Must agree with Integrate_Frame, which feeds the integration engine 8-bit frames only; hence the
// 16-bit layouts are refused.
bool Maker_Engine::Can_Integrate() const {
    switch (layout_) {
        case Frame_Layout::Bgr24:
        case Frame_Layout::Rgb24:
        case Frame_Layout::Mono8: return true;
        case Frame_Layout::Raw8: return family_.integrates_raw8 && !Debayer();
        default: return false;
    }
}

bool Maker_Engine::Shows_Colour(bool raw) const {
    // A raw request gets colour in mode 2 alone, without regard to the debayer flag. A normal
    // request needs that flag and a mode above 0.
    const int mode = state_->debayer_mode.load();
    return raw ? mode == 2 : (mode > 0 && Debayer());
}

// Colour layouts are shown from rgb_ even when the file is mapped to grey. A 16-bit layout yields
// null, so the caller has to pick the getter that fits the depth.
uint8_t* Maker_Engine::Get_Frame_8(bool raw) {
    uint8_t* corrected = nullptr;
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this, raw]() -> uint8_t* {
        switch (layout_) {
            case Frame_Layout::Bgr24:
            case Frame_Layout::Rgb24: return rgb_.data();
            case Frame_Layout::Mono8: return mono_.data();
            case Frame_Layout::Raw8: return Shows_Colour(raw) && !rgb_.empty() ? rgb_.data() : raw8_.data();
            default: return nullptr;
        }
    });
}

uint16_t* Maker_Engine::Get_Frame_16(bool raw) {
    uint16_t* corrected = nullptr;
    if (Corrected_Frame(corrected)) return corrected;
    return Pick_Frame([this, raw]() -> uint16_t* {
        switch (layout_) {
            case Frame_Layout::Raw16: return Shows_Colour(raw) && !rgb16_.empty() ? rgb16_.data() : raw16_.data();
            case Frame_Layout::Mono16: return mono16_.data();
            case Frame_Layout::Rgb48: return rgb16_.data();
            default: return nullptr;
        }
    });
}

Frame_To_Save Maker_Engine::Current_Frame() {
    Frame_To_Save frame;
    switch (layout_) {
        // channels_ decides here, so switching the greyscale rule on, which sets it to 1 in
        // Compute_Colour_Mode, makes the file take the mosaic.
        case Frame_Layout::Raw8: frame.frame_8 = channels_ == 3 && !rgb_.empty() ? rgb_.data() : raw8_.data(); break;
        case Frame_Layout::Bgr24:
        case Frame_Layout::Rgb24:
            frame.frame_8 = rgb_.data();
            // Set from the first greyscale frame onwards and not withdrawn when greyscale is
            // switched off, since mono_ is not emptied. A non-null pointer therefore does not show
            // that this frame was mapped.
            frame.grey = mono_.empty() ? nullptr : mono_.data();
            break;
        case Frame_Layout::Rgb48: frame.frame_16 = rgb16_.data(); break;
        case Frame_Layout::Raw16:
            frame.frame_16 = channels_ == 3 && !rgb16_.empty() ? rgb16_.data() : raw16_.data();
            break;
        case Frame_Layout::Mono8: frame.frame_8 = mono_.data(); break;
        case Frame_Layout::Mono16: frame.frame_16 = mono16_.data(); break;
        case Frame_Layout::Unsupported: break;  // the save call reports the format
    }
    return frame;
}

// ---- The turn's fetch.

Video_Engine::Fetched Maker_Engine::Fetch_Frame(std::unique_lock<std::mutex>& frame_lock) {
    try {
        switch (layout_) {
            case Frame_Layout::Raw8: processor_->Fetch_Frame_8(raw8_.data()); break;
            case Frame_Layout::Bgr24:
            case Frame_Layout::Rgb24:
                // Cleared first, so that a fetch that throws leaves no answer from an earlier
                // frame. The request must precede the fetch and the answer follow it; asking on
                // each turn, with true or false, also replaces the previous request.
                fetched_exchanged_ = false;
                processor_->Ask_Red_Blue_Exchange(Exchange_In_Fetch());
                processor_->Fetch_Frame_8(rgb_.data());
                fetched_exchanged_ = processor_->Take_Red_Blue_Exchanged();
                break;
            case Frame_Layout::Rgb48: processor_->Fetch_Frame_16(rgb16_.data()); break;
            case Frame_Layout::Raw16: processor_->Fetch_Frame_16(raw16_.data()); break;
            case Frame_Layout::Mono8: processor_->Fetch_Frame_8(mono_.data()); break;
            case Frame_Layout::Mono16: processor_->Fetch_Frame_16(mono16_.data()); break;
            case Frame_Layout::Unsupported: Report_Unsupported_Format(frame_lock); return Fetched::Unsupported;
        }
    } catch (...) {
        // Catches exceptions of any type, integers included, and passes them on as an
        // exception_ptr, so that the family can rethrow and sort them by type. The lock is still
        // held at this point.
        return Fetch_Failed(frame_lock, std::current_exception());
    }
    // A fetch can return normally and still have brought nothing, so the processor is asked before
    // the buffer counts as a new frame.
    return processor_->Take_No_Frame() ? Fetched::No_Frame : Fetched::Frame;
}

// ---- Frame preparation, under the engine mutex.

void Maker_Engine::Prepare_Frame() {
    switch (layout_) {
        case Frame_Layout::Raw8: Process_Raw8(); break;
        case Frame_Layout::Bgr24: Process_Colour_24(true); break;
        case Frame_Layout::Rgb24: Process_Colour_24(false); break;
        case Frame_Layout::Rgb48: Process_Rgb48(); break;
        case Frame_Layout::Raw16: Process_Raw16(); break;
        case Frame_Layout::Mono8: Process_Mono8(); break;
        case Frame_Layout::Mono16: Process_Mono16(); break;
        case Frame_Layout::Unsupported: break;
    }
}

void Maker_Engine::Process_Mono8() {
    if (state_->measure_level.load()) Measure_Mean_8(mono_.data(), 1);
    const int flip = state_->flip_mode.load();
    // The three numbers match channels, bits per sample and bytes per pixel: 1, 8, 1 here, 1, 16,
    // 2 for 16-bit mono and 3, 16, 6 for 16-bit colour.
    if (flip != 0) Flip_Frame_8(mono_.data(), 1, 8, 1, flip);
    Hand_Off_8(mono_.data(), 8);
}

void Maker_Engine::Process_Mono16() {
    if (state_->measure_level.load()) Measure_Mean_16(mono16_.data(), 1);
    const int flip = state_->flip_mode.load();
    if (flip != 0) Flip_Frame_16(mono16_.data(), 1, 16, 2, flip);
    Hand_Off_16(mono16_.data(), 16);
}

void Maker_Engine::Process_Raw8() {
    if (state_->measure_level.load()) Measure_Mean_8(raw8_.data(), 1);
    const int flip = state_->flip_mode.load();
    // Flipping precedes demosaicing, so the colour picture is built from the flipped mosaic and
    // needs no flip of its own.
    if (flip != 0) Flip_Frame_8(raw8_.data(), 1, 8, 1, flip);
    if (Debayer())
        Hand_Off_Bayer_8(raw8_.data(), rgb_.data(), 8, 1);
    else
        Hand_Off_8(raw8_.data(), 8);
}

void Maker_Engine::Process_Raw16() {
    if (state_->measure_level.load()) Measure_Mean_16(raw16_.data(), 1);
    const int flip = state_->flip_mode.load();
    if (flip != 0) Flip_Frame_16(raw16_.data(), 1, 16, 2, flip);
    if (Debayer())
        Hand_Off_Bayer_16(raw16_.data(), rgb16_.data(), 16, 1);
    else
        Hand_Off_16(raw16_.data(), 16);
}

// SER, TIFF, FITS and PNG store red first; both AVI and BMP store blue
// first. A frame in the other order has its red and blue exchanged; the
// fetch does it in the pass of the software controls when the frame is not
// mapped to grey and its level comes out the same (a blue-first frame's is
// measured over the first third of its bytes: whole pixels only when the
// pixel count divides by three).
bool Maker_Engine::Exchange_In_Fetch() const {
    const bool blue_first = layout_ == Frame_Layout::Bgr24;
    // An exchange is needed when both sides of the comparison are equal: a blue-first frame for
    // format 3 or above, or a red-first one for format 2 or below. In the other two cases the
    // order is already right.
    if (state_->greyscale.load() || (state_->output_format.load() >= 3) != blue_first) return false;
    const size_t pixels = static_cast<size_t>(frame_width_) * frame_height_;
    // At 640 x 480 the 307,200 pixels divide by three and the fetch may exchange. At 1280 x 1024
    // the 1,310,720 pixels leave a remainder of 2, so with the level measured the exchange waits
    // for Process_Colour_24, which measures first.
    return !(blue_first && state_->measure_level.load() && pixels % 3 != 0);
}

// Takes the order the camera delivers and combines it with fetched_exchanged_: a blue-first frame
// exchanged by the fetch is now red first, and a red-first one blue first. The steps below go by
// that present order, not by the layout.
void Maker_Engine::Process_Colour_24(bool blue_first) {
    // A red-first frame's level is measured over its three channels.
    if (state_->measure_level.load()) Measure_Mean_8(rgb_.data(), blue_first ? 1 : 3);
    // The order the frame is in now: the fetch may have exchanged red and blue.
    const bool blue_first_now = blue_first != fetched_exchanged_;
    const int flip = state_->flip_mode.load();
    if (state_->greyscale.load()) {
        // The present order tells the mapping which byte is red and which is blue. Grey has a
        // single channel, so this path returns without any exchange.
        Rgb_To_Grey(rgb_.data(), mono_, blue_first_now);
        if (flip != 0) Flip_Frame_8(mono_.data(), 1, 8, 1, flip);
        Hand_Off_8(mono_.data(), 8);
        return;
    }
    const bool red_first_output = state_->output_format.load() >= 3;
    // Compares the order wanted now with the order present, so a format changed since the fetch is
    // still met. If a red-first frame was exchanged for BMP and the user then picks PNG, both
    // sides are true and the frame is swapped back.
    if (red_first_output == blue_first_now)
        Swap_Red_Blue_8(rgb_.data(), static_cast<size_t>(frame_width_) * frame_height_);
    if (flip != 0) Flip_Frame_8(rgb_.data(), 3, 8, 3, flip);
    Hand_Off_Bayer_8(rgb_.data(), rgb_.data(), 8, 0);
}

void Maker_Engine::Process_Rgb48() {
    const int flip = state_->flip_mode.load();
    // The samples keep their red-first order for every output format; this path has no exchange.
    if (flip != 0) Flip_Frame_16(rgb16_.data(), 3, 16, 6, flip);
    if (state_->measure_level.load()) Measure_Mean_16(rgb16_.data(), 3);
    Hand_Off_Bayer_16(rgb16_.data(), rgb16_.data(), 16, 0);
}

// ---- After the hand-off.

void Maker_Engine::Save_Frame(int frame_time_ms) { Save_Frame_In_Hand(frame_time_ms, family_.tag); }

void Maker_Engine::Integrate_Frame() {
    // Without an integration engine the frame is passed over silently, before the message at the
    // end can be logged.
    if (!integration_engine_) return;
    switch (layout_) {
        case Frame_Layout::Bgr24:
        case Frame_Layout::Rgb24:
            // The greyscale setting may have been switched on after this frame was prepared; if no
            // grey buffer exists yet, the colour frame is added instead.
            integration_engine_->Add_Frame_8(state_->greyscale.load() && !mono_.empty() ? mono_.data() : rgb_.data());
            return;
        case Frame_Layout::Mono8: integration_engine_->Add_Frame_8(mono_.data()); return;
        case Frame_Layout::Raw8:
            // The break leads to the message below, for a family that never integrates raw frames.
            // A family that does, but is demosaicing at the moment, skips the frame without a
            // message.
            if (!family_.integrates_raw8) break;
            if (!Debayer()) integration_engine_->Add_Frame_8(raw8_.data());
            return;
        default: break;
    }
    Log_Tagged("Integration not supported in this mode", 35);
}

}  // namespace Korvinex
