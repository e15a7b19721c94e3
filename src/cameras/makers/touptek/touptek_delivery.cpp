// How frames of a ToupTek camera reach the capture engine: the library's
// callbacks on its own thread, the waits and fetches of the capture thread,
// and what cancels, ends or resets them.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "cameras/makers/touptek/touptek_processor.h"
#include "capture/capture_state.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Library events.
constexpr unsigned Event_Exposure = 1;
// The two image events take the same path in Pull_Callback and differ only in which pull function
// fetches the picture.
constexpr unsigned Event_Image = 4;
constexpr unsigned Event_Still_Image = 5;
constexpr unsigned Event_Roi = 11;
constexpr unsigned Event_Error = 128;
constexpr unsigned Event_Cancelled = 16385;

// Start_Callback sends 0 for video, where the camera streams by itself, and 1 for trigger mode,
// where Wait_Triggered_Frame asks for one frame at a time.
constexpr unsigned Option_Trigger = 11;

// Wait_For_Frame_Ready looks at its flags again at least this often, 5 ms; a wake from another
// thread brings the next look forward.
constexpr auto Poll_Interval = std::chrono::microseconds(5000);
// A capture loop that keeps asking while exposures are blocked sleeps 1 ms a call instead of
// spinning.
constexpr auto Blocked_Pause = std::chrono::microseconds(1000);

}  // namespace

// ---- Buffers.

void touptek_Processor::Free_Frame_Buffers() {
    // The release happens whatever the state; only the messages and the depth check wait for
    // controls_ready_. The bit depth read here is still the one of the previous set-up, because
    // Apply_Frame_Setup calls this before it stores the new one. A depth other than 8 or 16
    // throws, but only after the buffers have gone.
    if (controls_ready_) Log("deallocating frame data buffer", 37);
    handover_.Release();
    if (!controls_ready_) return;
    switch (buffer_bit_depth_.load()) {
        case 8: Log("deallocated memory for 8-bit frame data", 37); break;
        case 16: Log("deallocated memory for 16-bit frame data", 37); break;
        default: Raise_Error("Unable to deallocate buffers, unknown bit depth");
    }
}

// ---- The library's thread.

void touptek_Processor::Event_Trampoline(unsigned event, void* context) {
    // The context is the this pointer handed over in Start_Callback, so the processor must outlive
    // the delivery; its destructor closes the handle for that reason.
    static_cast<touptek_Processor*>(context)->Pull_Callback(event);
}

// The still marker is ignored: a pushed still image is handled like any other pushed frame.
void touptek_Processor::Push_Image_Callback(const void* data, const TOUP::Toup_Frame_Info* info, int,
                                            void* context) {
    static_cast<touptek_Processor*>(context)->Push_Image(data, info);
}

// Awb_Once is given a callback, but the temperature and tint it reports are not used, so the body
// is empty.
void touptek_Processor::Awb_Result_Callback(int, int, void*) {}

// The flag is set before the wake; the other way round, a woken waiter could find it still false
// and go back to sleep for another interval.
void touptek_Processor::Raise_Frame_Ready() {
    frame_ready_.exchange(true);
    handover_.Wake();
}

// Runs on the library's thread. Only the two image events go on to fetch a picture; every other
// event is logged and ends here.
void touptek_Processor::Pull_Callback(unsigned event) {
    switch (event) {
        case Event_Exposure: Log("Pull Callback: Wait for EVENT_IMAGE", 37); return;
        case Event_Image:
        case Event_Still_Image: break;
        case Event_Roi: Log("Pull Callback: TOUP_EVENT_ROI event", 31); return;
        case Event_Error: Log("Pull Callback: TOUPCAM_EVENT_ERROR event", 37); return;
        case Event_Cancelled: Log("Pull Callback: Exposure Cancelled", 37); return;
        default: Log_Line_Value(log_tag_ + "Pull Callback: Event ", static_cast<int>(event), 31); return;
    }
    // In push mode the picture arrives through Push_Image, so the image event has nothing to pull.
    if (push_mode_.load() != 0) return;
    const int bits = pull_bits_.load();
    int result = 0;
    // The library writes straight into the buffer the hand-over lends for the length of the call.
    // A negative result makes the lambda return false, which comes back as Refused.
    const Frame_Handover::Delivery delivery = handover_.Deliver([&](uint8_t* buffer, size_t) {
        result = event == Event_Image ? adapter_->Pull_Image(buffer, bits) : adapter_->Pull_Still_Image(buffer, bits);
        return result >= 0;
    });
    // Held: the buffers are being made anew; the image is left to the library.
    if (delivery == Frame_Handover::Delivery::Held) return;
    // The error cannot be thrown on the library's thread, so it is kept in callback_error_, and
    // the next wait throws it from Check_Delivery_Error. The frame is still announced as ready
    // below, so that a waiting capture thread is released instead of waiting for a picture that
    // failed.
    if (delivery == Frame_Handover::Delivery::Refused) {
        Log("Pull Callback: Got exposure error " + Toup_Error_Text(result), 31);
        callback_error_.exchange(true);
    }
    Raise_Frame_Ready();
}

void touptek_Processor::Push_Image(const void* data, const TOUP::Toup_Frame_Info* info) {
    if (data == nullptr || info == nullptr) {
        Log("Buffer is null, not processing", 37);
        return;
    }
    // Three 16-bit samples a pixel, of the size the library says; a frame
    // that is not of the size set up (one of the size before a change) is
    // not copied, and the fetch hears of a failed delivery.
    const size_t bytes = static_cast<size_t>(info->width) * info->height * 6;
    bool wrong_size = false;
    const Frame_Handover::Delivery delivery = handover_.Deliver([&](uint8_t* buffer, size_t frame_bytes) {
        // Apply_Frame_Setup sizes the buffers for RGB 48 at 48 / 8 = 6 bytes a pixel, so a 1920 x
        // 1080 frame must have 12,441,600 bytes on both sides. Without this test the memcpy could
        // run past the end of a smaller buffer.
        if (bytes != frame_bytes) {
            wrong_size = true;
            return false;
        }
        std::memcpy(buffer, data, bytes);
        return true;
    });
    // A frame that arrives while the buffers are held is let go, and no waiter is told of it.
    if (delivery == Frame_Handover::Delivery::Held) return;
    if (wrong_size) {
        Log("Push Callback: frame of " + std::to_string(info->width) + " x " + std::to_string(info->height) +
                " dropped, it is not of the size set up",
            31);
        callback_error_.exchange(true);
    }
    Raise_Frame_Ready();
}

// ---- Starting the delivery.

void touptek_Processor::Start_Callback() {
    // Reached from the waits when no delivery runs. The trigger option is set before the start,
    // and callback_started_ is set last, so a start that throws leaves it false and the next wait
    // tries again.
    Log(">>>>> Starting callback", 37);
    int result = 0;
    if (stream_mode_.load() == 1) {
        Log(">>>>> Starting Video Mode", 37);
        result = adapter_->Put_Option(Option_Trigger, 0);
    } else {
        Log(">>>>> Starting Trigger Mode", 37);
        result = adapter_->Put_Option(Option_Trigger, 1);
    }
    if (result < 0) Raise_Error("Set trigger mode failed");
    if (push_mode_.load() == 1) {
        Log(">>>>> Starting Push callback", 37);
        result = adapter_->Start_Push_Mode(&touptek_Processor::Push_Image_Callback, this,
                                           &touptek_Processor::Event_Trampoline, this);
        if (result < 0) Raise_Error("start Push callback failed: " + Toup_Error_Text(result));
    } else {
        Log(">>>>> Starting Pull callback", 37);
        result = adapter_->Start_Pull_Mode(&touptek_Processor::Event_Trampoline, this);
        if (result < 0) Raise_Error("start Pull callback failed: " + Toup_Error_Text(result));
    }
    // The modes the delivery was started with are kept apart from the wanted ones;
    // Match_Delivery_To_Setup compares the two pairs.
    delivery_push_mode_.exchange(push_mode_.load());
    delivery_stream_mode_.exchange(stream_mode_.load());
    callback_started_.exchange(true);
}

// Called by Apply_Frame_Setup once the new push mode is stored. It only stops the delivery; the
// next wait finds callback_started_ false and starts it in the new mode.
void touptek_Processor::Match_Delivery_To_Setup() {
    if (!callback_started_.load()) return;
    if (delivery_push_mode_.load() == push_mode_.load() && delivery_stream_mode_.load() == stream_mode_.load())
        return;
    // Pulled images would never reach a fetch waiting for pushed ones, and a
    // trigger is refused while the camera streams: the delivery starts again.
    Log("Stopping the delivery for the new mode", 37);
    const int result = adapter_->Stop();
    if (result < 0) Raise_Library_Error("Unable to stop the delivery", result);
    callback_started_.exchange(false);
}

// ---- Waiting for a frame (capture thread).

bool touptek_Processor::Exposures_Blocked() {
    // True tells the caller to give up this round. The first call that finds exposures allowed
    // clears blocked_logged_, so each blocked period is logged once, however often the capture
    // loop asks.
    if (!exposures_blocked_.load() && !Loop_Ended()) {
        blocked_logged_.exchange(false);
        return false;
    }
    if (!blocked_logged_.exchange(true)) Log("Blocking exposures", 34);
    std::this_thread::sleep_for(Blocked_Pause);
    return true;
}

// The exchange reads and clears in one step, so one failed delivery is thrown once and the wait
// after it starts afresh.
void touptek_Processor::Check_Delivery_Error() {
    if (callback_error_.exchange(false)) throw Toup_Delivery_Failed;
}

void touptek_Processor::Announce_Exposure() {
    if (long_exposure_.load()) Post_Exposure_Started();
    // The frame's time is the start of its exposure.
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
}

// The ready flag is tested before the abort flags, so a frame already announced ends the wait with
// true even during an abort. That is why the fetches test wait_aborted_ again afterwards. The flag
// itself is cleared in Finish_Wait.
bool touptek_Processor::Wait_For_Frame_Ready() {
    while (!frame_ready_.load()) {
        if (wait_aborted_.load() || Loop_Ended()) return false;
        handover_.Wait_For_Wake(Poll_Interval);
    }
    return true;
}

// Clears the ready flag however the wait ended, so the next wait cannot return on an old
// announcement. A pending cancel is consumed here and thrown instead of returning a frame.
bool touptek_Processor::Finish_Wait(bool ready) {
    frame_ready_.exchange(false);
    if (exposure_cancelled_.exchange(false)) {
        // What the library delivers now belongs to the cancelled exposure.
        handover_.Drop();
        throw Toup_Exposure_Cancelled;
    }
    return ready;
}

// The video wait. frame_mutex_ is held until the wait is over, so another thread that wants the
// lock must first set wait_aborted_ and wake the hand-over, as Cancel_Exposure and Close_Camera
// do; otherwise it would sit there for the rest of the exposure.
bool touptek_Processor::Wait_Frame() {
    if (Exposures_Blocked()) return false;
    Check_Delivery_Error();
    std::lock_guard<std::mutex> hold(frame_mutex_);
    if (!callback_started_.load()) Start_Callback();
    Announce_Exposure();
    return Finish_Wait(Wait_For_Frame_Ready());
}

// The trigger-mode wait: the delivery must be running before the trigger is sent, so it is started
// first if need be.
bool touptek_Processor::Wait_Triggered_Frame() {
    if (Exposures_Blocked()) return false;
    Check_Delivery_Error();
    if (!callback_started_.load()) Start_Callback();
    Announce_Exposure();
    // A frame of an earlier trigger whose wait was ended is not this one.
    handover_.Drop();
    // Drop and this reset come before the trigger. After it, they could throw away the very frame
    // that was asked for.
    frame_ready_.exchange(false);
    if (adapter_->Trigger(1) < 0) Raise_Error("start callback failed");
    return Finish_Wait(Wait_For_Frame_Ready());
}

// ---- Fetches (capture thread).

void touptek_Processor::Fetch_Frame_8(uint8_t* destination) {
    // Push mode delivers RGB 48 only, which the 16-bit fetch takes.
    if (Exposures_Blocked() || push_mode_.load() != 0) {
        Note_No_Frame();
        return;
    }
    // One byte a sample: 1920 x 1080 in RGB 24 gives 1920 * 1080 * 3 = 6,220,800 bytes.
    const size_t bytes =
        static_cast<size_t>(frame_width_) * frame_height_ * static_cast<size_t>(channels_.load());
    // The order matters: Take runs only after a wait that succeeded and was not aborted.
    // Reset_Connection ends a wait by raising the ready flag without a frame, and the second test
    // catches that case.
    if (!Wait_By_Stream_Mode() || wait_aborted_.load() || !handover_.Take(destination, bytes)) Note_No_Frame();
}

void touptek_Processor::Fetch_Frame_16(uint16_t* destination) {
    if (Exposures_Blocked()) {
        Note_No_Frame();
        return;
    }
    const size_t samples = static_cast<size_t>(frame_width_) * frame_height_ * static_cast<size_t>(channels_.load());
    // Take counts bytes, and a sample has two of them.
    if (!Wait_By_Stream_Mode() || wait_aborted_.load() || !handover_.Take(destination, samples * 2)) {
        Note_No_Frame();
        return;
    }
    Map_Levels(destination, samples);
}

// Stretches the samples to the full 16 bits when ADC mapping is on and reports the brightest and
// dimmest level. A 12-bit sensor has a shift of 4, so its top value 4095 becomes 65520. With
// trimming the levels are measured, otherwise they are the fixed ends of the range.
void touptek_Processor::Map_Levels(uint16_t* frame, size_t samples) {
    const bool trim = state_ != nullptr && state_->endpoint_trim.load();
    const bool mapping = state_ != nullptr && state_->adc_mapping.load() == 1;
    const unsigned shift = mapping ? sample_shift_.load() : 0;
    // The two start at opposite ends so that the first sample can replace either one.
    uint16_t brightest = 0;
    uint16_t dimmest = 65535;
    if (trim) {
        for (size_t i = 0; i < samples; ++i) {
            // The levels are compared after the shift, so they are on the same scale as the frame
            // handed on.
            const uint16_t sample = static_cast<uint16_t>(frame[i] << shift);
            frame[i] = sample;
            if (sample > brightest) brightest = sample;
            if (sample < dimmest) dimmest = sample;
        }
    } else {
        // Nothing is measured here: with mapping the top is 65535, without it the ADC's own
        // maximum, such as (1 << 12) - 1 = 4095 for 12 bits.
        const int bits = adc_depth_.load();
        brightest = mapping ? 65535 : static_cast<uint16_t>((1u << bits) - 1);
        dimmest = 0;
        if (shift != 0)
            for (size_t i = 0; i < samples; ++i) frame[i] = static_cast<uint16_t>(frame[i] << shift);
    }
    if (brightest_ != nullptr) *brightest_ = brightest;
    if (dimmest_ != nullptr) *dimmest_ = dimmest;
}

int touptek_Processor::Get_Dropped_Frames(int reset) {
    // The hand-over counts in 64 bits; the number is capped at INT32_MAX before the cast, so a
    // very long run cannot turn it negative.
    const uint64_t replaced = handover_.Replaced();
    return Dropped_Since_Reset(replaced > INT32_MAX ? INT32_MAX : static_cast<int>(replaced), reset);
}

// ---- Stream mode, long exposures, cancel, end and reset (user-interface thread).

void touptek_Processor::Set_Stream_Mode(int value) {
    // Refused before any flag is touched, so a long exposure goes on undisturbed.
    if (long_exposure_.load()) throw Toup_Stream_Mode_Refused;
    // Ends a running wait and keeps new ones out while the mode changes. Both flags are still set
    // on return; Apply_Frame_Setup clears them after it has matched the delivery to the new mode.
    wait_aborted_.exchange(true);
    exposures_blocked_.exchange(true);
    handover_.Wake();
    Cancel_Exposure(1);
    if (value != 0 && value != 1) Raise_Error("Invalid video mode");
    // 1 is video and 0 is trigger mode, as Start_Callback reads it. Only the wish is stored here;
    // the camera hears of it when the delivery is next started.
    stream_mode_.exchange(value);
    Log_Line_Value(log_tag_ + "Setting exposure mode to: ", value, 37);
}

bool touptek_Processor::Cancel_Exposure(int) {
    Log("attempting to cancel previous exposure", 37);
    // Only long exposures are cancelled; otherwise nothing is changed and the answer is false.
    if (!long_exposure_.load()) return false;
    try {
        exposures_blocked_.exchange(true);
        wait_aborted_.exchange(true);
        handover_.Wake();
        // A short exposure ends the running one soon.
        Set_Exposure(20000);
        // A video wait has returned once the lock is ours.
        std::lock_guard<std::mutex> hold(frame_mutex_);
        exposures_blocked_.exchange(false);
        wait_aborted_.exchange(false);
        // Set once the wait has let go of the lock. The next Finish_Wait turns it into
        // Toup_Exposure_Cancelled and drops what was delivered.
        exposure_cancelled_.exchange(true);
        if (state_ != nullptr) state_->cancel_exposure.exchange(true);
        Log("Cancelled exposure", 31);
        return true;
    } catch (...) {
        // A failure, such as the library refusing the short exposure, must not leave the capture
        // thread blocked, so the flags are taken back and the caller gets false instead of an
        // exception.
        exposures_blocked_.exchange(false);
        wait_aborted_.exchange(false);
        if (state_ != nullptr) state_->cancel_exposure.exchange(false);
        Log("Failed to cancel exposure", 31);
        return false;
    }
}

void touptek_Processor::Set_Long_Exposure_Mode(int on) {
    // Only the low 16 bits count, and only 1 switches the mode on; 2 or 65536 switch it off. While
    // it is on, Cancel_Exposure acts, Set_Stream_Mode refuses and each wait announces the start of
    // its exposure.
    if (static_cast<int16_t>(on) == 1) {
        long_exposure_.exchange(true);
        Post_Usb_Value(1);
        Log("Long Exposure Mode: ACTIVE", 37);
    } else {
        long_exposure_.exchange(false);
        Post_Usb_Value(0);
        Log("Short Exposure Mode: ACTIVE", 37);
    }
}

// The flags are set before the wake, so the woken wait sees them and returns false. The loop stays
// ended until Open_Camera or Apply_Frame_Setup marks it running again.
void touptek_Processor::End_Camera_Loop(int final) {
    Log("Ending camera loop", 37);
    exposures_blocked_.exchange(true);
    wait_aborted_.exchange(true);
    Mark_Loop_Ended(true);
    // Close_Camera closes the handle only after an end with a value other than 0; after any other
    // end the camera stays open.
    close_allowed_.exchange(final != 0);
    handover_.Wake();
    Log("Ending camera loop complete", 37);
}

void touptek_Processor::Reset_Connection() {
    Log("Starting connection reset", 37);
    exposures_blocked_.exchange(true);
    wait_aborted_.exchange(true);
    // Raising the ready flag ends the wait as though a frame had come; the fetch then sees
    // wait_aborted_ and notes that there is none. The handle and the delivery are left as they
    // are.
    frame_ready_.exchange(true);
    handover_.Wake();
}

}  // namespace Korvinex
