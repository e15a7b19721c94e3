#pragma once
// The ToupTek camera library comes in five makers' builds with the same
// functions under different prefixes (Altaircam_, Toupcam_, Omegonprocam_,
// Starshootg_, Nncam_), each in a shared library of its own. The ToupTek
// processor never calls the library itself: it holds one adapter, and every
// call goes through the adapter's operations, which the adapter of each
// build binds to that build's entry points. The adapters differ only in
// their prefix, their device-table size and their texts.
//
// Results are the library's own: 0 or positive for success, negative for a
// failure. The adapters never log and never throw. Enumeration and opening
// fill the adapter's state before the other threads use it; the adapter has
// no lock of its own (the library accepts calls from several threads, the
// image pulls from its own delivery thread among them).

#include <cstdint>
#include <memory>
#include <string>

namespace TOUP {

// The number the connection dialog gives the ToupTek processor for its
// rows "Altair", "Toupcam", "Omegon Pro", "Orion Starshoot" and "RisingCam".
enum Toup_Brand { Brand_Altair = 0, Brand_Toupcam = 1, Brand_Omegon = 2, Brand_Starshoot = 3, Brand_Risingcam = 4 };

// What the library tells a push-mode image callback about the frame; width
// and height come first.
struct Toup_Frame_Info {
    unsigned width = 0;
    unsigned height = 0;
    unsigned flag = 0;
    unsigned sequence = 0;
    unsigned long long timestamp = 0;
    unsigned shutter_sequence = 0;
    unsigned exposure_us = 0;
    unsigned short gain = 0;
    unsigned short black_level = 0;
};

// The callbacks the library runs on its own thread.
using Event_Callback = void (*)(unsigned event, void* context);
using Image_Callback = void (*)(const void* data, const Toup_Frame_Info* info, int still, void* context);
using Temp_Tint_Callback = void (*)(int temperature, int tint, void* context);

class toup_ctrl {
public:
    virtual ~toup_ctrl() = default;

    // Fills the device table; the number of cameras found.
    virtual int Enum_Devices() = 0;
    // The display name of a table entry ("" outside the table).
    virtual std::string Device_Display_Name(int index) = 0;
    // The build's version prefix and the library's version text.
    virtual std::string Sdk_Version_Text() = 0;
    // "[TOUPCAM] ": starts every log line of the processor.
    virtual std::string Log_Tag() = 0;
    // "Toupcam": in the texts of failed listings.
    virtual std::string Brand_Name() = 0;
    // Opens the camera of a table entry and keeps its handle; null when the
    // library cannot open it (or the entry is not in the table).
    virtual void* Open(int index) = 0;
    virtual void Close() = 0;
    // Whether the opened entry's model has any flag of the mask.
    virtual bool Model_Has_Flag(uint64_t mask) = 0;
    virtual int Get_Resolution(unsigned index, int& width, int& height) = 0;
    // The result is the sensor's ADC bit depth.
    virtual int Get_MaxBitDepth() = 0;
    virtual int Get_Roi(unsigned& x, unsigned& y, unsigned& width, unsigned& height) = 0;
    virtual int Get_Option(unsigned option, int& value) = 0;
    // Microseconds.
    virtual int Get_ExpTimeRange(unsigned& minimum, unsigned& maximum, unsigned& default_value) = 0;
    virtual int Get_ExpoAGainRange(uint16_t& minimum, uint16_t& maximum, uint16_t& default_value) = 0;
    // The result is the highest USB speed level.
    virtual int Get_MaxSpeed() = 0;
    virtual int Get_Speed(uint16_t& speed) = 0;
    // The result is the highest fan level.
    virtual int Get_FanMaxSpeed() = 0;
    // Tenths of a degree Celsius.
    virtual int Get_Temperature(int16_t& temperature) = 0;
    // Micrometres.
    virtual int Get_PixelSize(unsigned index, float& x, float& y) = 0;
    virtual int Put_Option(unsigned option, int value) = 0;
    virtual int Put_Roi(unsigned x, unsigned y, unsigned width, unsigned height) = 0;
    virtual int Put_ExpoTime(unsigned microseconds) = 0;
    virtual int Put_AutoExpoEnable(int enable) = 0;
    // Gain, speed and the trigger's frame count pass their low 16 bits.
    virtual int Put_ExpoAGain(int gain) = 0;
    virtual int Put_Speed(int speed) = 0;
    virtual int Put_Hue(int hue) = 0;
    virtual int Put_Saturation(int saturation) = 0;
    virtual int Put_Brightness(int brightness) = 0;
    virtual int Put_Contrast(int contrast) = 0;
    virtual int Put_Gamma(int gamma) = 0;
    virtual int Put_TempTint(int temperature, int tint) = 0;
    virtual int Stop() = 0;
    virtual int Trigger(int frames) = 0;
    // The newest image into the buffer, with 8, 16, 24 or 48 bits a pixel.
    virtual int Pull_Image(void* buffer, int bits) = 0;
    virtual int Pull_Still_Image(void* buffer, int bits) = 0;
    virtual int Put_VFlip(int flip) = 0;
    virtual int Start_Pull_Mode(Event_Callback callback, void* context) = 0;
    virtual int Start_Push_Mode(Image_Callback image_callback, void* image_context, Event_Callback event_callback,
                                void* event_context) = 0;
    virtual int Awb_Once(Temp_Tint_Callback callback, void* context) = 0;
};

// The adapter of a brand number; null for any other number.
std::unique_ptr<toup_ctrl> Make_Adapter(int brand);

}  // namespace TOUP
