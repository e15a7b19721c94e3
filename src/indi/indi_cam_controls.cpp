// The INDI camera client's controls: exposure, gain, offset and cooler for
// the processor, the device controls of the camera panel, the frame size,
// pixel size, bit depth and binning, the Bayer pattern and the reset.

#include <sstream>

#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>

#include "core/log.h"
#include "indi/indi_cam.h"
#include "indi/property_cache.h"

namespace Korvinex_INDI {

namespace {

// A value from a server as an unsigned 16-bit side (0 when it cannot be one).
uint16_t Side_Of(double value) {
    // The range test comes before the cast because converting a double outside 0 to 65535 to
    // uint16_t is undefined. NaN fails both comparisons and gives 0; 65535.9 still passes and is
    // cut to 65535.
    return value >= 0.0 && value < 65536.0 ? static_cast<uint16_t>(value) : uint16_t(0);
}

// The camera's own binning of one axis: the element's value, 1 when the
// camera has no binning or reports none that can be.
int Bin_Of(const INDI::Property& binning, const char* element) {
    // The type is checked before the property is wrapped as a number vector; a property of another
    // kind counts as no binning.
    if (!binning.isValid() || binning.getType() != INDI_NUMBER) return 1;
    const INDI::WidgetView<INumber>* bin = INDI::PropertyNumber(binning).findWidgetByName(element);
    // Written as a negated range so that NaN, which fails every comparison, also ends up as 1. The
    // result is therefore at least 1, and Bin_To_Image can divide by it without a check of its
    // own.
    if (bin == nullptr || !(bin->getValue() >= 1.0 && bin->getValue() < 65536.0)) return 1;
    // The fraction is cut off: 2.7 counts as a binning of 2.
    return static_cast<int>(bin->getValue());
}

// The first element's value, for the controls of one number.
INDI::WidgetView<INumber>* First(INDI::PropertyNumber& numbers) {
    // The pointer refers to an element inside the vector passed in, so a value set through it is
    // part of what is sent afterwards. An empty vector gives null, which the callers test.
    return numbers.size() > 0 ? &numbers[0] : nullptr;
}

}  // namespace

// ---- Controls.

void indi_cam::Set_Control(int kind, int64_t value) {
    // Exposure arrives in microseconds, the other numbers go out unscaled, and the cooler switch
    // takes 1 for on and any other value for off. An unknown kind is logged here and then ignored.
    // Failures are reported through Throw_Error, and the code after each such call relies on it
    // not returning.
    Log("Setting control: " + std::to_string(kind) + " with value " + std::to_string(value));
    // A number control: its first element takes the value and is sent.
    const auto set_number = [this](Cached_Property member, double number, const char* missing) {
        // The property is looked up here on each call, even after a case has checked it, because
        // it may have left the cache in between.
        const INDI::Property property = Cached(member);
        if (!property.isValid()) Throw_Error(missing);
        INDI::PropertyNumber numbers(Copy_Property(property));
        INDI::WidgetView<INumber>* element = First(numbers);
        if (element == nullptr) Throw_Error(missing);
        element->setValue(number);
        // Sending an exposure starts one: a frame read waits for it.
        if (member == &Property_Cache::Exposure) Exposure_Busy = true;
        // Exposure_Busy is raised before this call. Raised after it, the flag could overwrite the
        // end of a very short exposure and leave the next read waiting for nothing.
        Send_Request(member, numbers);
    };
    switch (kind) {
        case Control_Exposure: {
            // Microseconds to seconds: 30000 becomes 0.03.
            const double seconds = static_cast<double>(value) / 1000000.0;
            // Checked ahead of set_number so that a camera without the exposure property leaves
            // Exposure_Seconds as it was.
            if (!Cached(&Property_Cache::Exposure).isValid()) Throw_Error("SCC-A01: Unable to set exposure");
            // Kept because Start_Exposure sends this length again for each following frame, and
            // Read_Exposure_Frame derives its time limit from it.
            Exposure_Seconds = seconds;
            set_number(&Property_Cache::Exposure, seconds, "SCC-A01: Unable to set exposure");
            break;
        }
        case Control_Gain: set_number(&Property_Cache::Gain, double(value), "SCC-A02: Unable to set gain"); break;
        case Control_Offset:
            set_number(&Property_Cache::Offset, double(value), "SCC-A03: Unable to set offset");
            break;
        case Control_Cooler_Switch: {
            const INDI::Property cooler = Cached(&Property_Cache::Cooler);
            // A camera without a cooler ignores the switch silently, while setting a target
            // temperature on it is an error.
            if (!cooler.isValid()) break;
            INDI::PropertySwitch switches(Copy_Property(cooler));
            INDI::WidgetView<ISwitch>* chosen = switches.findWidgetByName(value == 1 ? "COOLER_ON" : "COOLER_OFF");
            // Checked before anything is sent: a refused request leaves the switches as they were.
            if (chosen == nullptr)
                Throw_Error(value == 1 ? "SCC-B01 ( IUFindSwitch ) is null" : "SCC-B02 ( IUFindSwitch ) is null");
            // Clearing the whole vector first leaves the chosen switch as the single one that is
            // on.
            switches.reset();
            chosen->setState(ISS_ON);
            Send_Request(&Property_Cache::Cooler, switches);
            break;
        }
        case Control_Cooler_Target:
            // Nothing is written to a temperature the camera does not have.
            if (!Cached(&Property_Cache::Cooler).isValid() || !Cached(&Property_Cache::Temperature).isValid())
                Throw_Error("SCC-C01: Unable to set the cooler temperature");
            // Get_Control_Value answers from this number for the target, so it is stored only
            // after both properties were found.
            Cooler_Target = static_cast<int32_t>(value);
            set_number(&Property_Cache::Temperature, double(value), "SCC-C01: Unable to set the cooler temperature");
            break;
        default: break;
    }
}

// Fills the four outputs in the units Set_Control takes. When the control is missing or unknown,
// the result is false and all four are 0, so the caller never sees values left over from an
// earlier call.
bool indi_cam::Get_Control_Range(int kind, int64_t& minimum, int64_t& maximum, int64_t& default_value,
                                 int32_t& step) {
    const auto from = [&](Cached_Property member, double scale, bool value_is_default) {
        const INDI::Property property = Cached(member);
        if (!property.isValid()) return false;
        INDI::PropertyNumber numbers(property);
        const INDI::WidgetView<INumber>* element = First(numbers);
        if (element == nullptr) return false;
        // For exposure the scale turns seconds into microseconds: a minimum of 0.001 becomes 1000,
        // and a maximum of 3600 becomes 3600000000, which needs the 64-bit outputs.
        minimum = static_cast<int64_t>(element->min * scale);
        maximum = static_cast<int64_t>(element->max * scale);
        step = static_cast<int32_t>(element->step * scale);
        // Gain and offset report their present value as the default. Exposure gets the fixed
        // 36000, which is 0.036 s on its scale, whatever length is set at the moment.
        default_value = value_is_default ? static_cast<int32_t>(element->value) : 36000;
        return true;
    };
    bool found = false;
    switch (kind) {
        case Control_Exposure: found = from(&Property_Cache::Exposure, 1000000.0, false); break;
        case Control_Gain: found = from(&Property_Cache::Gain, 1.0, true); break;
        case Control_Offset: found = from(&Property_Cache::Offset, 1.0, true); break;
        case Control_Cooler_Target:
            // The range of the target is fixed here and not read from the temperature element; the
            // cooler property alone decides whether it is offered.
            if (Cached(&Property_Cache::Cooler).isValid()) {
                minimum = -30;
                maximum = 30;
                default_value = 0;
                step = 1;
                // Puts the stored target in step with the default of 0 reported here. Calling this
                // after a target was set makes Get_Control_Value report 0 again, though nothing is
                // sent to the camera.
                Cooler_Target = 0;
                found = true;
            }
            break;
        default: break;
    }
    if (!found) {
        minimum = maximum = default_value = 0;
        step = 0;
    }
    return found;
}

// Answers for the cooler and temperature kinds only; exposure, gain and offset fall to the default
// and give false, so ask Get_Control_Range about those.
bool indi_cam::Has_Control(int kind) {
    switch (kind) {
        case Control_Cooler_Switch: return Cached(&Property_Cache::Cooler).isValid();
        case Control_Temperature: return Cached(&Property_Cache::Temperature).isValid();
        case Control_Cooler_Power: return Cached(&Property_Cache::Cooler_Power).isValid();
        case Control_Cooler_Target:
            if (!Cached(&Property_Cache::Cooler).isValid()) return false;
            // As in Get_Control_Range, the question also sets the stored target back to 0.
            Cooler_Target = 0;
            return true;
        default: return false;
    }
}

// Returns whole numbers, with -9999 standing for a missing property, an empty vector or a kind not
// handled here. Callers must test for it before using the result as a temperature or a power.
int32_t indi_cam::Get_Control_Value(int kind) {
    const auto first_value = [this](Cached_Property member) -> int32_t {
        const INDI::Property property = Cached(member);
        if (!property.isValid()) return -9999;
        INDI::PropertyNumber numbers(property);
        const INDI::WidgetView<INumber>* element = First(numbers);
        // The cast cuts toward zero, so -9.7 degrees reads as -9; Get_Temperature keeps the
        // fraction.
        return element != nullptr ? static_cast<int32_t>(element->value) : -9999;
    };
    switch (kind) {
        case Control_Cooler_State: {
            const INDI::Property cooler = Cached(&Property_Cache::Cooler);
            if (!cooler.isValid()) return -9999;
            const INDI::PropertySwitch switches(cooler);
            // The state is taken from the first switch by position, whereas Set_Control finds its
            // switches by name. An empty vector reads as off.
            return switches.size() > 0 && switches[0].s == ISS_ON ? 1 : 0;
        }
        case Control_Temperature: return first_value(&Property_Cache::Temperature);
        case Control_Cooler_Power: return first_value(&Property_Cache::Cooler_Power);
        // This is the target last stored in this object, not a value read back from the camera.
        case Control_Cooler_Target: return Cooler_Target.load();
        default: return -9999;
    }
}

double indi_cam::Get_Temperature() {
    const INDI::Property temperature = Cached(&Property_Cache::Temperature);
    if (!temperature.isValid()) return -9999.0;
    INDI::PropertyNumber numbers(temperature);
    const INDI::WidgetView<INumber>* element = First(numbers);
    return element != nullptr ? element->value : -9999.0;
}

// ---- Device controls of the camera panel.

void indi_cam::Set_Generic_Control(const INDI_Control_Entry* entry, int32_t value) {
    // Handles both kinds of panel entry. For a number, value is the new setting of the named
    // element; for a switch vector it is the position of the switch to turn on, or 65535 to turn
    // all of them off.
    if (entry == nullptr) Throw_Error("SSC-B05 ( Data structure ) is null");
    const INDI::Property property = Control_Of(*entry);
    if (entry->Is_Number) {
        // Built up front because a wrong property and a missing element share the same message.
        const std::string missing = "SCC-D01 ( IUFindNumber ) is null for property: " + entry->Property_Label + " " +
                                    entry->Element_Label;
        if (!property.isValid() || property.getType() != INDI_NUMBER) Throw_Error(missing);
        INDI::PropertyNumber numbers(Copy_Property(property));
        INDI::WidgetView<INumber>* element = numbers.findWidgetByName(entry->Element_Name.c_str());
        if (element == nullptr) Throw_Error(missing);
        element->setValue(value);
        Send_Control_Request(numbers);
        std::ostringstream line;
        line << "---- NVP control " << element->label << " changed to: " << element->value;
        Log(line.str());
        return;
    }
    if (!property.isValid() || property.getType() != INDI_SWITCH) Throw_Error("SSC-B05 ( Data structure ) is null");
    INDI::PropertySwitch switches(Copy_Property(property));
    const int count = static_cast<int>(switches.size());
    // Tested ahead of the range check below, which would otherwise refuse 65535 as a position in a
    // vector of ordinary size.
    if (value == 65535) {
        switches.reset();
        Send_Control_Request(switches);
        Log("Turning off all switches");
        return;
    }
    // With three switches the positions 0 to 2 are accepted. The check has to precede the indexing
    // and the reset, so a refused value changes no switch.
    if (value < 0 || value >= count)
        Throw_Error("SSC-D02 ( Out of range ) control: " + entry->Property_Label + " not applied");
    switches.reset();
    switches[value].setState(ISS_ON);
    Send_Control_Request(switches);
}

// Changes one switch and leaves its neighbours alone, which suits vectors where several may be on
// together. Set_Generic_Control clears the vector first and so leaves at most one on.
void indi_cam::Set_Switch_Element(const INDI_Control_Entry* entry, int index, bool on) {
    if (entry == nullptr || entry->Is_Number) Throw_Error("SSC-C03 ( Data structure ) is null");
    const INDI::Property property = Control_Of(*entry);
    if (!property.isValid() || property.getType() != INDI_SWITCH) Throw_Error("SSC-C03 ( Data structure ) is null");
    INDI::PropertySwitch switches(Copy_Property(property));
    if (index < 0 || index >= static_cast<int>(switches.size()))
        Throw_Error("SCC-C01 ( Boolean Control ) out of range: " + entry->Property_Label + " " + entry->Element_Label);
    switches[index].setState(on ? ISS_ON : ISS_OFF);
    Send_Control_Request(switches);
}

// ---- Frame geometry.

void indi_cam::Get_Frame_Size(uint16_t& width, uint16_t& height) {
    Log("Getting frame size");
    // Goes through Wait_For_Number rather than a plain cache lookup; Get_Image_Size answers from
    // the cache alone, without this wait.
    const INDI::PropertyNumber frame(Wait_For_Number(&Property_Cache::Frame, "getting frame size"));
    const INDI::WidgetView<INumber>* w = frame.findWidgetByName("WIDTH");
    const INDI::WidgetView<INumber>* h = frame.findWidgetByName("HEIGHT");
    if (w == nullptr || h == nullptr) {
        // The outputs are cleared before the error leaves, so a caller that catches it does not go
        // on with an old size.
        width = height = 0;
        Throw_Error("GFS-01 ( IUFindNumber output ) is null");
    }
    width = Side_Of(w->value);
    height = Side_Of(h->value);
    // The elements count sensor pixels, while callers and Image_Width work in image pixels. A
    // WIDTH of 6000 with HOR_BIN 2 is stored as 3000, so the division must come before the two
    // assignments.
    Bin_To_Image(width, height);
    Image_Width = width;
    Image_Height = height;
    // Checked after the binning, because a side smaller than its binning also ends as 0.
    // Image_Width and Image_Height already hold the new values when this throws.
    if (width == 0 || height == 0) Throw_Error("GRS-03 ( width or height ) is zero");
    Log("Got frame size");
}

// Computes the same size as Get_Frame_Size but stores nothing and reports a problem as false
// instead of an error. Read_Exposure_Frame uses it to compare a refused image with the camera's
// present frame. The outputs are meaningful only when the result is true.
bool indi_cam::Get_Image_Size(uint16_t& width, uint16_t& height) const {
    const INDI::Property frame = Cached(&Property_Cache::Frame);
    if (!frame.isValid() || frame.getType() != INDI_NUMBER) return false;
    const INDI::PropertyNumber numbers(frame);
    const INDI::WidgetView<INumber>* w = numbers.findWidgetByName("WIDTH");
    const INDI::WidgetView<INumber>* h = numbers.findWidgetByName("HEIGHT");
    if (w == nullptr || h == nullptr) return false;
    width = Side_Of(w->getValue());
    height = Side_Of(h->getValue());
    Bin_To_Image(width, height);
    return width != 0 && height != 0;
}

void indi_cam::Bin_To_Image(uint16_t& width, uint16_t& height) const {
    const INDI::Property binning = Cached(&Property_Cache::Binning);
    // Converts in place, so calling it twice on the same values would bin them twice. The integer
    // division drops a remainder: 4145 at a binning of 2 gives 2072.
    width = static_cast<uint16_t>(width / Bin_Of(binning, "HOR_BIN"));
    height = static_cast<uint16_t>(height / Bin_Of(binning, "VER_BIN"));
}

void indi_cam::Get_Pixel_Size(double& x, double& y, double& size) {
    Log("Getting pixel size");
    const INDI::PropertyNumber info(Wait_For_Number(&Property_Cache::Info, "get pixel size"));
    const INDI::WidgetView<INumber>* pixel_x = info.findWidgetByName("CCD_PIXEL_SIZE_X");
    const INDI::WidgetView<INumber>* pixel_y = info.findWidgetByName("CCD_PIXEL_SIZE_Y");
    // The two sides are valid only as a pair: if either is missing, both become -1. The single
    // size below is judged separately, so one can be known without the other.
    if (pixel_x != nullptr && pixel_y != nullptr) {
        x = pixel_x->value;
        y = pixel_y->value;
        Log("Got pixel size, x and y");
    } else {
        x = y = -1.0;
        Log("GPS-01 ( IUFindNumber ) is null");
    }
    const INDI::WidgetView<INumber>* pixel = info.findWidgetByName("CCD_PIXEL_SIZE");
    if (pixel != nullptr) {
        size = pixel->value;
        Log("Got pixel size");
    } else {
        size = -1.0;
        Log("GPS-02 ( IUFindNumber ) is null");
    }
}

// A missing element is an error here, whereas Compute_Pixel_Format reads the same element and
// answers with Pixel_Format_Invalid.
int indi_cam::Get_Bit_Depth() {
    Log("Getting active ADC bitdepth");
    const INDI::PropertyNumber info(Wait_For_Number(&Property_Cache::Info, "get active ADC bitdepth"));
    const INDI::WidgetView<INumber>* bits = info.findWidgetByName("CCD_BITSPERPIXEL");
    if (bits == nullptr) Throw_Error("GAB ( IUFindNumber ) is null");
    Log("Got active ADC bitdepth");
    return static_cast<int>(bits->value);
}

// Takes the size in image pixels. The binning argument does not change the camera's binning: a
// value above 1 is refused, and lower ones have no effect on the request.
void indi_cam::Set_Frame_Size(uint16_t width, uint16_t height, int binning) {
    Log("Setting frame size");
    const INDI::Property kept = Wait_For_Number(&Property_Cache::Frame, "setting frame size");
    INDI::PropertyNumber frame(Copy_Property(kept));
    INDI::WidgetView<INumber>* w = frame.findWidgetByName("WIDTH");
    INDI::WidgetView<INumber>* h = frame.findWidgetByName("HEIGHT");
    if (w == nullptr || h == nullptr) Throw_Error("SFS-01 ( IUFindNumber ) is null");
    // Refused before the camera is touched: a failed request sends nothing.
    if (binning > 1) Throw_Error("Binning not yet implemented");
    // In the sensor's pixels: the camera's own binning makes images of the size asked for.
    const INDI::Property camera_binning = Cached(&Property_Cache::Binning);
    // The reverse of Bin_To_Image: 1500 pixels at a binning of 2 ask for 3000 on the sensor. The
    // product is formed as a double, so 40000 times 2 does not wrap at 16 bits.
    w->setValue(double(width) * Bin_Of(camera_binning, "HOR_BIN"));
    h->setValue(double(height) * Bin_Of(camera_binning, "VER_BIN"));
    Send_Request(&Property_Cache::Frame, frame);
    Log("Frame size is set");
}

void indi_cam::Set_Full_Frame() {
    const INDI::Property kept = Wait_For_Number(&Property_Cache::Frame, "setting max frame size");
    INDI::PropertyNumber frame(Copy_Property(kept));
    INDI::WidgetView<INumber>* w = frame.findWidgetByName("WIDTH");
    INDI::WidgetView<INumber>* h = frame.findWidgetByName("HEIGHT");
    if (w == nullptr || h == nullptr) Throw_Error("SFSM-01 ( IUFindNumber ) is null");
    // The element's own maximum is already in sensor pixels, so no binning factor is applied here,
    // unlike in Set_Frame_Size.
    w->setValue(w->max);
    h->setValue(h->max);
    Send_Request(&Property_Cache::Frame, frame);
}

void indi_cam::Get_Max_Binning(int32_t& max_horizontal, int32_t& max_vertical, int32_t& horizontal,
                               int32_t& vertical) {
    Log("Getting supported binns");
    const INDI::Property binning = Cached(&Property_Cache::Binning);
    if (!binning.isValid()) {
        // A camera without the property is treated as unbinned and is no error. A property that
        // lacks one of the two elements is an error, and then the outputs are not written.
        max_horizontal = max_vertical = horizontal = vertical = 1;
        Log("Not detected any binns: INumberVectorProperty is null");
        return;
    }
    const INDI::PropertyNumber numbers(binning);
    const INDI::WidgetView<INumber>* h = numbers.findWidgetByName("HOR_BIN");
    const INDI::WidgetView<INumber>* v = numbers.findWidgetByName("VER_BIN");
    if (h == nullptr || v == nullptr) Throw_Error("GSB-01 ( IUFindNumber ) is null");
    max_horizontal = static_cast<int32_t>(h->max);
    max_vertical = static_cast<int32_t>(v->max);
    horizontal = static_cast<int32_t>(h->value);
    vertical = static_cast<int32_t>(v->value);
    Log("Got supported binns");
}

// Both axes come from a single cache lookup, so they belong to the same property. Values that
// cannot be a binning are reported as 1, whereas Get_Max_Binning passes on what the elements hold.
void indi_cam::Get_Camera_Binning(int& horizontal, int& vertical) const {
    const INDI::Property binning = Cached(&Property_Cache::Binning);
    horizontal = Bin_Of(binning, "HOR_BIN");
    vertical = Bin_Of(binning, "VER_BIN");
}

void indi_cam::Reset_Camera() {
    try {
        // The order matters: setting the exposure sends it and thereby starts one, here of 0.03 s,
        // which Cancel_Exposure then stops. The cancel can hold the caller for about two seconds
        // while it waits for the answer.
        Set_Full_Frame();
        Set_Control(Control_Exposure, 30000);
        Cancel_Exposure();
    } catch (const std::exception&) {
        // Each step has logged its own failure; the reset goes no further.
    }
}

// ---- Colour.

bool indi_cam::Has_Bayer() {
    Log("Getting bayer information");
    if (!Is_Camera_Connected() || !Has_Colour_Filter_Array()) {
        Log("Bayer is null, assuming greyscale camera");
        return false;
    }
    // Images in this format already carry full colour per pixel, so there is no pattern to resolve
    // even if the sensor has a filter array. The code tested is the one Compute_Pixel_Format
    // stored last.
    if (Pixel_Format.load() == Pixel_Rgb_24) return false;
    Log("Got bayer information");
    return true;
}

// Returns 0 for RGGB, 1 for BGGR, 3 for GRBG and 2 for any other text. Without a known pattern it
// also returns 0, so the number alone does not tell whether the camera has one; Has_Bayer answers
// that.
int indi_cam::Get_Bayer_Pattern() {
    Log("Getting bayer pattern");
    std::string pattern;
    bool has_cfa = false;
    {
        // The flags and the text are read under one lock so that they describe the same moment;
        // the logging happens after the lock is released.
        std::lock_guard<std::mutex> lock(Cache_Lock);
        has_cfa = Cache.Connected && Cache.Has_Cfa;
        pattern = Cache.Cfa_Type;
    }
    if (!has_cfa) {
        Log("Bayer pattern error ( ITextVectorProperty  ) is null", 31);
        return 0;
    }
    if (pattern.empty()) {
        Log("Bayer pattern error ( IUFindText  ) is null", 31);
        return 0;
    }
    Log("Got bayer pattern: " + pattern);
    if (pattern == "RGGB") return 0;
    if (pattern == "BGGR") return 1;
    if (pattern == "GRBG") return 3;
    return 2;
}

}  // namespace Korvinex_INDI
