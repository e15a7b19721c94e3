#pragma once
// What the capture engine holds of the objects that live in the processing,
// display and output libraries. Those libraries stand above this one, so the
// engine reaches them through the narrow interfaces below, and owns the rest
// through pointers that destroy the object with the deleter its maker gave.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/notify.h"

struct Capture_State;
struct Software_Lookup_Tables;

// Made by their own libraries; the engine only owns them.
class Save_Handler;
class Calibration_Engine;
class Integration_Engine;
class Motion_Detector;

namespace Korvinex {

class Cam_Processor;

// Destroys an object whose type the owner need not know: the maker, which
// knows it, supplies the function.
template <class T>
struct Part_Deleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* part) const {
        if (destroy != nullptr) destroy(part);
    }
};

template <class T>
using Part_Ptr = std::unique_ptr<T, Part_Deleter<T>>;

// Makes an owned part; call it where T is a complete type.
template <class T, class... Args>
Part_Ptr<T> Make_Part(Args&&... args) {
    return Part_Ptr<T>(new T(std::forward<Args>(args)...),
                       Part_Deleter<T>{[](T* part) { delete part; }});
}

// The preview screen as the engine drives it.
class Preview_Port {
public:
    virtual ~Preview_Port() = default;
    // Queues a text for the render thread; seconds -1 keeps it until the next frame.
    virtual void Show_Message(const std::string& text, int position, int seconds, int resize) = 0;
    // Clears the render thread's run flag and joins it; throws when it cannot.
    virtual void Stop_Thread() = 0;
    // Capture thread, under the engine mutex: one frame of frame width x
    // height x channels samples (channels 1 or 3, bits 8 or 16), with the
    // brightest and dimmest sample the engine measured. The preview copies it
    // or lets it go when the render thread has not taken the last one yet; it
    // never converts here and never waits for the render thread.
    virtual void Take_Frame_8(const uint8_t* frame, int channels, int bits, int brightest,
                              int dimmest) = 0;
    virtual void Take_Frame_16(const uint16_t* frame, int channels, int bits, int brightest,
                               int dimmest) = 0;
    // After every frame: ends a text shown until the next frame.
    virtual void Expire_Frame_Message() = 0;
    // After a colour-mode change: asks the render thread for a new channel
    // order and clears Capture_State.colour_mode_changed; returns its former value.
    virtual bool Request_Reset() = 0;
    // New frame size (digital cameras): restarts the render thread with new buffers.
    virtual void Reinitialise(uint16_t width, uint16_t height) = 0;
};

// The per-capture log writer as the engine drives it.
class Capture_Log_Port {
public:
    virtual ~Capture_Log_Port() = default;
    // Keep, without owning, the main window's control flags (one byte per
    // generic control number) and control ranges (minimum, maximum, default
    // per generic control number), read when the log is written.
    virtual void Set_Dslr_Flags(const uint8_t* flags) = 0;
    virtual void Set_Dslr_Output(const int32_t* output) = 0;
};

// What the engine hands its preview screen when it makes it.
struct Preview_Setup {
    Capture_State* state = nullptr;
    // The engine's own slots, so that the preview sees the engines appear.
    const Part_Ptr<Integration_Engine>* integration = nullptr;
    const Part_Ptr<Calibration_Engine>* calibration = nullptr;
    const Software_Lookup_Tables* lookup_tables = nullptr;
    Event_Target main_window;
    uint16_t width = 0;
    uint16_t height = 0;
    int camera_mode = 0;
    int bit_depth = 8;
    bool debayer = false;
    int adc_bits = 0;
};

// Supplied by the main window: makes the capture log and the preview screen
// with its own canvas, display settings and log records, which pass through
// unchanged.
class Engine_Part_Maker {
public:
    virtual ~Engine_Part_Maker() = default;
    virtual std::unique_ptr<Capture_Log_Port> Make_Capture_Log(Capture_State* state,
                                                               Cam_Processor* processor) = 0;
    virtual std::unique_ptr<Preview_Port> Make_Preview(const Preview_Setup& setup) = 0;
};

}  // namespace Korvinex
