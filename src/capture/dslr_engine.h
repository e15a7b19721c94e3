#pragma once
// The capture engine of digital still cameras (camera mode 4). Such a camera
// does not stream: the loop idles until the main window asks for a photo
// (Capture_State.photo_request) or switches live view on
// (Capture_State.live_view), then asks the processor for one blocking
// exposure or one live-view image. The processor decodes it into the
// engine's buffers: a camera raw file into 16-bit samples (colour mode 0),
// a JPEG or live-view image into three 8-bit samples a pixel (colour mode 1,
// and live view always). The engine re-initialises the preview when the
// image size changes and tells the main window, hands the frame to the
// base's preview and calibration steps, and saves it while a capture runs:
// save mode 0 keeps only the camera's raw files (the frames are counted),
// 1 the raw files and the converted frames, 2 only the converted frames.
//
// What the processor's exposures must keep to (Expose_Frame_16 and
// Expose_Frame_8, given the address of the engine's buffer pointer):
// - the pointer holds the engine's current buffer, or null before the
//   first image; for an image of another size or layout the processor
//   points it at a new array made with new[] and leaves the old one alone,
//   which the engine frees once no getter can pick it;
// - the processor's frame size is that of the image delivered, and its
//   buffer size (Set_Buffer_Size) is width x height x the bytes of one
//   pixel: 2 for the Bayer mosaic, 6 for a processed raw image (red, green,
//   blue), 3 for a JPEG or live-view image;
// - a call that returns without an image notes it (Note_No_Frame);
// - the result is non-zero when the size differs from the previous image.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "capture/video_engine.h"

namespace Korvinex {

// Notifications of this engine to the main window.
constexpr int Event_Dslr_Frame_Size = 1000014;      // value 0: the image size changed
constexpr int Event_Dslr_Exposure_Error = 1000018;  // text
constexpr int Event_Dslr_Photo_Done = 1000051;

class dslr_Engine : public Video_Engine {
public:
    // The processor's pixel-format codes.
    enum Colour_Mode { Camera_Raw = 0, Jpeg = 1 };

    dslr_Engine(wxEvtHandler* main_window, Capture_State* state, Cam_Processor* processor);
    ~dslr_Engine() override;

    int Run_Loop() override;
    // The RGB 8-bit buffer (the raw flag is not used).
    uint8_t* Get_Frame_8(bool raw) override;
    // The demosaiced frame while the debayer mode is above 0, the raw frame
    // at 0, none below 0 and none during live view.
    uint16_t* Get_Frame_16(bool raw) override;
    // 0 "Camera Exposing, please wait...", 1 "Downloading image, please
    // wait...", 2 "Cancelling exposure, please wait..."; others nothing.
    void Show_Status_Text(int kind) override;
    void Compute_Colour_Mode() override;

private:
    // A photo: 0 with a frame in the buffers and the engine mutex held in
    // frame_lock, 1 without a frame and with the mutex free.
    int Take_Exposure(std::unique_lock<std::mutex>& frame_lock);
    void Take_Live_View_Frame(std::unique_lock<std::mutex>& frame_lock);
    // One exposure into the buffer of its depth: the image's samples per
    // pixel, 0 when the call returned without an image. Sets resized when
    // the image size differs from the engine's.
    int Expose_16(bool& resized);
    int Expose_8(bool& resized);
    // Either, into the slot through the processor's call; layouts: the
    // samples per pixel the image may have.
    template <typename T>
    int Expose(T*& slot, int (Cam_Processor::*expose)(T**), std::initializer_list<int> layouts,
               bool& resized);
    // Samples per pixel of the image the processor delivered, checked
    // against its size and the bytes of one sample; throws when it fits
    // none of the layouts given.
    int Delivered_Samples(std::size_t sample_bytes, std::initializer_list<int> layouts);
    // Frees the old buffer under the processing mutex when the processor
    // delivered into a new one.
    template <typename T>
    void Publish(T*& slot, T* frame);
    void Reinit_Frame_Size();
    void Process_Frame_8();
    void Process_Frame_16();
    void Grey_Frame_16(const uint16_t* rgb);
    using Video_Engine::Save_Frame;
    void Save_Frame();
    // Starts the capture (or makes its save handler again); false, with the
    // capture ended, when it cannot.
    bool Start_Saving(bool first_start);
    Frame_To_Save Current_Frame() override;
    void Report_Failure(const char* line, const std::string& text);
    void Show_Ready();

    uint8_t* rgb8_ = nullptr;    // W x H x 3 + 3: the decoded JPEG or live-view image
    uint16_t* raw16_ = nullptr;  // W x H x 1 or 3: the decoded raw file
    std::vector<uint8_t> grey8_;     // W x H: grey of the RGB 8-bit buffer
    std::vector<uint16_t> rgb16_;    // W x H x 3: the demosaiced raw frame
    std::vector<uint16_t> grey16_;   // W x H: grey of the three-sample raw frame
    std::atomic<int> raw_samples_{1};  // samples per pixel of the last raw image
    bool grey16_filled_ = false;     // grey16_ holds the frame in hand
    // The size the capture's save handler was made for.
    uint16_t capture_width_ = 0;
    uint16_t capture_height_ = 0;
    int capture_channels_ = 0;
    std::atomic<bool> ready_shown_{false};
};

}  // namespace Korvinex
