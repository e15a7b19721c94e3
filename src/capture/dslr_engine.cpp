/*
 * Runs a digital camera: takes photos on request and, between requests, live view frames, then
 * processes, shows and saves them. Each turn of Run_Loop fetches an image from the processor into
 * rgb8_ or raw16_, processes it under the engine mutex, and releases that mutex before a photo is
 * saved. The processing mutex guards the replacement of the frame buffers. A change of image size
 * passes through Reinit_Frame_Size before processing, and Save_Frame compares each photo with the
 * size and channel count noted when saving started.
 */
#include "capture/dslr_engine.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "capture/cam_processor.h"
#include "core/log.h"
#include "core/texts.h"

namespace Korvinex {

namespace {

const char* const Engine_Tag = "DSLR_ENGINE";
constexpr std::chrono::milliseconds Idle_Pause{5};

}  // namespace

dslr_Engine::dslr_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor)
    : Video_Engine(main_window, state, processor, nullptr) {
    Setup_From_Processor();
    bit_depth_ = colour_mode_ == Camera_Raw ? 16 : 8;
    channels_ = colour_mode_ == Camera_Raw ? 1 : 3;
    // The processor holds addresses of members of this engine from here until the destructor sets
    // them to null, so it must outlive the engine.
    if (colour_mode_ == Camera_Raw) processor_->Set_Level_Outputs(&brightest_, &dimmest_);
    Log_Line("[DSLR_ENGINE] Constructed Engine", 33);
}

dslr_Engine::~dslr_Engine() {
    {
        // The engine owns both arrays, including those the processor hands over through Expose, so
        // they must come from new[].
        std::lock_guard<std::mutex> hold(processing_mutex_);
        delete[] rgb8_;
        delete[] raw16_;
        rgb8_ = nullptr;
        raw16_ = nullptr;
    }
    std::vector<uint8_t>().swap(grey8_);
    std::vector<uint16_t>().swap(rgb16_);
    std::vector<uint16_t>().swap(grey16_);
    // The levels the processor writes pointed into this engine.
    processor_->Set_Level_Outputs(nullptr, nullptr);
    Log_Line("[DSLR_ENGINE] Engine Destroyed", 34);
}

// ---- Colour mode and getters.

void dslr_Engine::Compute_Colour_Mode() {
    Log_Line("[DSLR_ENGINE] Calculating the colour mode", 37);
    switch (colour_mode_) {
        case Camera_Raw:
            bit_depth_ = 16;
            channels_ = state_->save_rgb.load() ? 3 : 1;
            ser_colour_id_ = channels_ == 3 ? 100 : 0;
            break;
        case Jpeg:
            channels_ = 3;
            ser_colour_id_ = 100;
            bit_depth_ = 8;
            break;
        // Start_Saving catches this, keeps the text in error_text_ and returns false.
        default:
            throw std::runtime_error("Unable to determine the camera's pixel format");
    }
    // Tested last so that it overrides either colour mode: a JPEG camera set to greyscale goes
    // from 3 channels to 1.
    if (state_->greyscale.load()) {
        ser_colour_id_ = 0;
        channels_ = 1;
    }
}

uint8_t* dslr_Engine::Get_Frame_8(bool) {
    return Pick_Frame([this] { return rgb8_; });
}

// Gives null in live view, whose frames are 8-bit. Otherwise the debayer mode chooses: below 0
// nothing, 0 the mosaic, above 0 the demosaiced copy, which is empty until Process_Frame_16 has
// sized it.
uint16_t* dslr_Engine::Get_Frame_16(bool) {
    if (state_->live_view.load()) return nullptr;
    return Pick_Frame([this]() -> uint16_t* {
        const int mode = state_->debayer_mode.load();
        if (mode < 0) return nullptr;
        // A processed raw image is already in colour.
        if (mode == 0 || raw_samples_ == 3) return raw16_;
        return rgb16_.empty() ? nullptr : rgb16_.data();
    });
}

void dslr_Engine::Show_Status_Text(int kind) {
    static const char* const Texts[] = {"Camera Exposing, please wait...",
                                        "Downloading image, please wait...",
                                        "Cancelling exposure, please wait..."};
    if (kind < 0 || kind > 2) return;
    Show_Preview_Text(Texts[kind], 2);
    // The text stays until the next frame: the loop must not show its own over it.
    ready_shown_.store(true);
}

void dslr_Engine::Show_Ready() {
    // The exchange lets the text through once; it appears again only after a photo attempt or a
    // live view failure has cleared the flag.
    if (ready_shown_.exchange(true)) return;
    Show_Preview_Text("DSLR Camera Ready", 2);
}

// ---- The loop.

int dslr_Engine::Run_Loop() {
    Log_Line("[DSLR_ENGINE] Thread loop starting", 37);
    while (state_->running.load()) {
        // Created unlocked and outside the try block: the exposure methods lock it, and the
        // handler below can still release it when processing throws.
        std::unique_lock<std::mutex> frame_lock(engine_mutex_, std::defer_lock);
        try {
            if (!state_->live_view.load()) Show_Ready();
            if (state_->photo_request.load()) {
                const int taken = Take_Exposure(frame_lock);
                // Whatever came of it, the preview may say it is ready again.
                ready_shown_.store(false);
                // Non-zero means there is no frame to process. With 0 the lock is still held, as
                // the processing below requires.
                if (taken != 0) {
                    std::this_thread::sleep_for(Idle_Pause);
                    continue;
                }
                if (colour_mode_ == Camera_Raw)
                    Process_Frame_16();
                else
                    Process_Frame_8();
                // Released before saving, so that writing a file does not keep the engine mutex
                // locked.
                frame_lock.unlock();
                Expire_Frame_Message();
                if (state_->calibration_gather.load() != 0) Gather_Calibration_Frame();
                if (state_->capturing.load()) Save_Frame();
                // The main window sets its exposure controls back for the next photo.
                if (!state_->live_view.load()) Kvx_SendEvent_Id(main_target_, Event_Dslr_Photo_Done);
                continue;
            }
            if (state_->live_view.load()) Take_Live_View_Frame(frame_lock);
            std::this_thread::sleep_for(Idle_Pause);
        } catch (const std::exception& e) {
            // Exceptions that the exposure methods did not handle themselves end the loop with -1,
            // leaving the reason in error_text_.
            if (frame_lock.owns_lock()) frame_lock.unlock();
            error_text_ = e.what();
            state_->photo_request.store(false);
            return -1;
        }
    }
    return 0;
}

void dslr_Engine::Report_Failure(const char* line, const std::string& text) {
    error_text_ = text;
    Kvx_SendEvent_Text(main_target_, text, Event_Dslr_Exposure_Error);
    Log_Line(line + Replace_All(text, "\n", true), 31);
}

bool dslr_Engine::Start_Saving(bool first_start) {
    try {
        Compute_Colour_Mode();
        if (Start_Capture(0, first_start)) {
            first_frame_ = false;
            // Save_Frame compares later photos with these three values to decide whether the save
            // handler still fits.
            capture_width_ = frame_width_;
            capture_height_ = frame_height_;
            capture_channels_ = channels_;
            return true;
        }
    } catch (const std::exception& e) {
        error_text_ = e.what();
    }
    // Reached both when Start_Capture refuses and when an exception was caught.
    Finish_Frame_Save();
    return false;
}

// Returns 0 with frame_lock held and a new image in the buffer, or 1 when there is nothing to
// process.
int dslr_Engine::Take_Exposure(std::unique_lock<std::mutex>& frame_lock) {
    if (state_->capturing.load()) {
        // The capture starts before the camera is triggered, so that the
        // raw file of its first photo already has its name.
        if (first_frame_ && !Start_Saving(true)) return 1;
        if (colour_mode_ == Camera_Raw && state_->dslr_save_mode.load() <= 1 && save_handler_)
            processor_->Set_Raw_File_Name(save_handler_->Raw_File_Path());
    }
    try {
        frame_lock.lock();
        bool resized = false;
        int samples = 0;
        if (colour_mode_ == Camera_Raw) {
            samples = Expose_16(resized);
            bit_depth_ = 16;
        } else if (colour_mode_ == Jpeg) {
            samples = Expose_8(resized);
            bit_depth_ = 8;
        } else {
            Report_Unsupported_Format(frame_lock);
            return 1;
        }
        if (samples == 0) {
            // No image came (live view was ending): the request stays for the next turn.
            frame_lock.unlock();
            return 1;
        }
        // The delivered layout decides the channel count: 1 for a mosaic, 3 for a processed image
        // or a JPEG.
        channels_ = static_cast<uint16_t>(samples);
        state_->photo_request.store(false);
        if (resized) Reinit_Frame_Size();
        return 0;
    } catch (const std::exception& e) {
        if (frame_lock.owns_lock()) frame_lock.unlock();
        state_->photo_request.store(false);
        // Reading the cancel flag also clears it, so it cannot hide the error of a later exposure.
        // A cancelled exposure is only logged, while other failures are also sent to the main
        // window.
        if (state_->cancel_exposure.exchange(false))
            Log_Line("[DSLR_ENGINE] Exposure Cancelled", 37);
        else
            Report_Failure("[DSLR_ENGINE] Exposure Error: ", e.what());
        return 1;
    }
}

void dslr_Engine::Take_Live_View_Frame(std::unique_lock<std::mutex>& frame_lock) {
    state_->exposure.store(0);
    try {
        frame_lock.lock();
        bool resized = false;
        if (Expose_8(resized) == 0) {
            frame_lock.unlock();
            return;
        }
        channels_ = 3;
        bit_depth_ = 8;
        if (resized) Reinit_Frame_Size();
        Process_Frame_8();
        frame_lock.unlock();
        Expire_Frame_Message();
    } catch (const std::exception& e) {
        if (frame_lock.owns_lock()) frame_lock.unlock();
        // Live view is switched off so that the loop does not repeat the failure every turn;
        // clearing ready_shown_ lets the ready text return.
        state_->live_view.store(false);
        ready_shown_.store(false);
        Report_Failure("[DSLR_ENGINE] Live View Error: ", e.what());
    }
}

// ---- Exposures.

template <typename T>
void dslr_Engine::Publish(T*& slot, T* frame) {
    // The same address means the processor filled the existing array again; freeing it here would
    // destroy the new image.
    if (frame == slot) return;
    std::lock_guard<std::mutex> hold(processing_mutex_);
    delete[] slot;
    slot = frame;
}

// Finds the samples per pixel from the buffer size. For 6000 x 4000 at 2 bytes a sample, 48000000
// bytes gives 1 and 144000000 gives 3; a size that fits no allowed layout throws, so that later
// code does not read past the end.
int dslr_Engine::Delivered_Samples(std::size_t sample_bytes, std::initializer_list<int> layouts) {
    uint16_t width = 0;
    uint16_t height = 0;
    processor_->Get_Frame_Size(width, height);
    // Widened to 64 bits because the product of two 16-bit sides can exceed an int. A size of zero
    // is refused below even if the buffer is empty too.
    const uint64_t pixels = uint64_t{width} * height;
    const uint64_t bytes = processor_->Get_Buffer_Size();
    for (int samples : layouts)
        if (pixels > 0 && bytes == pixels * static_cast<uint64_t>(samples) * sample_bytes) return samples;
    throw std::runtime_error("The camera delivered an image of " + std::to_string(bytes) +
                             " bytes, which does not fit its size of " + std::to_string(width) +
                             " x " + std::to_string(height) + ".");
}

template <typename T>
int dslr_Engine::Expose(T*& slot, int (Cam_Processor::*expose)(T**),
                        std::initializer_list<int> layouts, bool& resized) {
    // The processor gets a copy of the pointer, so the slot changes only in Publish, under the
    // processing mutex. Publish runs before the no-frame test so that a replaced array is kept
    // even if no image came.
    T* frame = slot;
    const int result = (processor_->*expose)(&frame);
    Publish(slot, frame);
    if (processor_->Take_No_Frame()) return 0;
    if (slot == nullptr) throw std::runtime_error("The camera delivered no image.");
    const int samples = Delivered_Samples(sizeof(T), layouts);
    uint16_t width = 0;
    uint16_t height = 0;
    processor_->Get_Frame_Size(width, height);
    // A differing size counts as a resize even when the processor's result is 0.
    resized = result != 0 || width != frame_width_ || height != frame_height_;
    return samples;
}

int dslr_Engine::Expose_16(bool& resized) {
    // The Bayer mosaic, or the processed image while RGB is saved.
    const int samples = Expose(raw16_, &Cam_Processor::Expose_Frame_16, {1, 3}, resized);
    // An exposure without an image leaves the earlier count, which still describes the mosaic or
    // colour image in raw16_.
    if (samples != 0) raw_samples_.store(samples);
    return samples;
}

int dslr_Engine::Expose_8(bool& resized) {
    return Expose(rgb8_, &Cam_Processor::Expose_Frame_8, {3}, resized);
}

void dslr_Engine::Reinit_Frame_Size() {
    Log_Line("[DSLR_ENGINE] Reinitialising the video handler for correct DSLR frame size", 37);
    uint16_t width = 0;
    uint16_t height = 0;
    processor_->Get_Frame_Size(width, height);
    {
        // The buffers the engine makes are made again at the new size when
        // next used.
        std::lock_guard<std::mutex> hold(processing_mutex_);
        frame_width_ = width;
        frame_height_ = height;
        rgb_frame_size_ = static_cast<uint32_t>(width) * height * 3;
        std::vector<uint8_t>().swap(grey8_);
        std::vector<uint16_t>().swap(rgb16_);
        std::vector<uint16_t>().swap(grey16_);
        grey16_filled_ = false;
    }
    // Called after the processing mutex is released and the new size is in place.
    if (preview_) preview_->Reinitialise(width, height);
    Kvx_SendEvent_Value(main_target_, 0, Event_Dslr_Frame_Size);
    Log_Line("[DSLR_ENGINE] Got new frame size and the video handler has been reinitialised", 37);
    Log_Line("[DSLR_ENGINE] New frame size is: " + std::to_string(width) + " x " + std::to_string(height),
             37);
    bayer_pattern_ = processor_->Get_Bayer_Pattern();
    processor_->Take_Resize_Event();
}

// ---- Frames, under the engine mutex.

void dslr_Engine::Process_Frame_8() {
    // The level is measured before the flip, which changes rgb8_ in place.
    if (state_->measure_level.load()) Measure_Mean_8(rgb8_, 1);
    const int flip = state_->flip_mode.load();
    if (flip != 0) Flip_Frame_8(rgb8_, 3, 8, 3, flip);
    if (state_->greyscale.load()) {
        // The decoder wrote blue first for the AVI and BMP outputs.
        Rgb_To_Grey(rgb8_, grey8_, state_->output_format.load() < 3);
        Hand_Off_8(grey8_.data(), 8);
        return;
    }
    Hand_Off_Bayer_8(rgb8_, rgb8_, 8, 0);
}

void dslr_Engine::Process_Frame_16() {
    const std::size_t pixels = std::size_t{frame_width_} * frame_height_;
    // Cleared first, so that the grey copy of an earlier photo is never saved as this one.
    grey16_filled_ = false;
    if (state_->measure_level.load()) Measure_Mean_16(raw16_, 1);
    if (raw_samples_ == 3) {
        // The processed image is in colour already: shown and saved as it is.
        Hand_Off_Bayer_16(raw16_, raw16_, 16, 0);
        if (state_->greyscale.load()) Grey_Frame_16(raw16_);
        return;
    }
    // True for the first mosaic and after a resize, which empties the buffer. Resizing can move
    // the data, hence the mutex.
    if (rgb16_.size() != pixels * 3) {
        std::lock_guard<std::mutex> hold(processing_mutex_);
        rgb16_.assign(pixels * 3, 0);
    }
    Hand_Off_Bayer_16(raw16_, rgb16_.data(), 16, 1);
    // A grey frame is the mean of a demosaiced one; without the demosaic
    // the mosaic itself is the one-channel frame.
    if (state_->greyscale.load() && state_->debayer_mode.load() != 0 && demosaic_)
        Grey_Frame_16(rgb16_.data());
}

void dslr_Engine::Grey_Frame_16(const uint16_t* rgb) {
    const std::size_t pixels = std::size_t{frame_width_} * frame_height_;
    if (grey16_.size() != pixels) grey16_.assign(pixels, 0);
    // A plain mean, rounded down: 10, 20 and 31 give 20. The sum needs 32 bits, since three full
    // samples reach 196605.
    for (std::size_t i = 0; i < pixels; ++i)
        grey16_[i] = static_cast<uint16_t>(
            (uint32_t{rgb[3 * i]} + uint32_t{rgb[3 * i + 1]} + uint32_t{rgb[3 * i + 2]}) / 3);
    grey16_filled_ = true;
}

// ---- Saving, after the engine mutex is released.

Frame_To_Save dslr_Engine::Current_Frame() {
    Frame_To_Save frame;
    const bool grey = state_->greyscale.load();
    if (colour_mode_ == Camera_Raw) {
        // The grey copy is used only if this photo filled it. Otherwise a mosaic is passed on as
        // one channel, while a processed colour image sets no frame and Save_Frame refuses it.
        if (grey && grey16_filled_)
            frame.frame_16 = grey16_.data();
        else if (raw_samples_ == 1 || !grey)
            frame.frame_16 = raw16_;
    } else if (colour_mode_ == Jpeg) {
        frame.frame_8 = rgb8_;
        if (grey && !grey8_.empty()) frame.grey = grey8_.data();
    }
    return frame;
}

void dslr_Engine::Save_Frame() {
    // A photo taken before the capture started has no raw file of the
    // capture: the capture starts now and saves from the next photo on.
    if (!save_handler_) {
        Log_Line("[DSLR_ENGINE] Save handler is null, reallocating", 37);
        Start_Saving(first_frame_);
        return;
    }
    // Another image size needs a save handler of that size.
    if (frame_width_ != capture_width_ || frame_height_ != capture_height_) {
        if (!Start_Saving(false)) return;
    }
    // Mode 0 keeps raw files only. A JPEG camera has none here, so its frames are written whatever
    // the mode.
    if (state_->dslr_save_mode.load() <= 0 && colour_mode_ != Jpeg) {
        // The camera's raw file is the frame: counted, not written.
        Count_Unwritten_Frame();
        After_Frame_Saved();
        return;
    }
    // What is written must have the samples per pixel the save handler was
    // made for: a frame of another layout would be read past its end.
    const Frame_To_Save frame = Current_Frame();
    int layout = 0;
    if (frame.frame_8 != nullptr)
        layout = frame.grey != nullptr && state_->greyscale.load() ? 1 : 3;
    else if (frame.frame_16 != nullptr)
        layout = grey16_filled_ && frame.frame_16 == grey16_.data() ? 1 : raw_samples_.load();
    // Layout 0 means no frame was chosen. If saving started with 3 channels and the camera then
    // delivers a mosaic, the layout is 1 and the photo is reported instead of written.
    if (layout == 0 || layout != capture_channels_) {
        Report_Save_Format_Error(Engine_Tag);
        return;
    }
    Save_Current_Frame(frame, 0, Engine_Tag, true);
}

}  // namespace Korvinex
