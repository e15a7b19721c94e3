// The frame path of the INDI camera client: the image BLOB, the exposure
// read cycle, the pixel-format code, cancelling and interrupting exposures,
// and the capture formats, stream mode and resolution of the camera.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>

#include "core/log.h"
#include "indi/indi_cam.h"
#include "indi/property_cache.h"

namespace Korvinex_INDI {

namespace {

using Clock = std::chrono::steady_clock;

// How long past its own length an exposure may stay busy (download and the
// driver's own work) before the read stops waiting for it.
constexpr auto Exposure_Slack = std::chrono::seconds(60);

// Lets Compute_Pixel_Format find RGB in a format label whatever its case. The lambda takes an
// unsigned char because toupper is undefined for negative values, which a plain char can hold for
// bytes outside ASCII.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

void indi_cam::Enable_Blob() {
    // B_ALSO asks the server to send images alongside the ordinary property messages, so one
    // connection carries both.
    setBLOBMode(B_ALSO, Get_Device_Name().c_str(), "CCD1");
    // An image from before the stream is no frame of it.
    std::lock_guard<std::mutex> lock(Blob_Lock);
    // Clearing the flag is enough to drop an old image: Read_Exposure_Frame takes Fresh_Blob only
    // while the flag is set.
    Blob_Waiting = false;
    Blob_Refusal.clear();
}

// Starts the next exposure of the stream with the length Set_Control stored last. A missing or
// empty exposure property ends it quietly, so a read that finishes as the camera disappears does
// not fail here.
void indi_cam::Start_Exposure() {
    const INDI::Property exposure = Cached(&Property_Cache::Exposure);
    if (!exposure.isValid()) return;
    INDI::PropertyNumber numbers(Copy_Property(exposure));
    if (numbers.size() == 0) return;
    numbers[0].setValue(Exposure_Seconds.load());
    // Set before the request is sent, for the same reason as in Set_Control: the end of the
    // exposure must not be overwritten by a late start mark.
    Exposure_Busy = true;
    Send_Request(&Property_Cache::Exposure, numbers);
}

// This overload and the next let the shared read template choose the 8-bit or 16-bit decoder
// through its buffer type. An empty string means success, anything else is the reason for refusal.
// Read_Blob is used without a lock of its own, so the caller must hold Read_Lock.
std::string indi_cam::Decode(uint8_t*& buffer, int& count, const Frame_Request& request) {
    return Decoder.Decode_8(Read_Blob.data(), Read_Blob.size(), request, buffer, count);
}

std::string indi_cam::Decode(uint16_t*& buffer, int& count, const Frame_Request& request) {
    return Decoder.Decode_16(Read_Blob.data(), Read_Blob.size(), request, buffer, count);
}

// One read cycle: wait for the running exposure, take the newest image, decode it, start the next
// exposure. False with an empty refusal means no image came or an expected size change; false with
// text means the image was refused. An invalid format or an interrupt leaves by an exception
// instead, without starting a new exposure.
template <typename Sample>
bool indi_cam::Read_Exposure_Frame(Sample*& buffer, int& count, const Frame_Request& request,
                                   std::string* refusal) {
    if (refusal != nullptr) refusal->clear();
    if (!Cached(&Property_Cache::Exposure).isValid()) return false;
    // Held to the end of the cycle, so reads cannot overlap and Read_Blob has one user at a time.
    // Interrupt waits on the same lock.
    std::lock_guard<std::mutex> read(Read_Lock);
    if (Frame_Bytes_Per_Pixel(request.pixel_format) == 0) {
        Log("gfb ( Invalid pixel format ) cannot get frame");
        Throw_Error("gfb ( Invalid pixel format ) cannot get frame");
    }

    // A 2 s exposure may stay busy for 62 s. A negative stored length counts as 0, and the steady
    // clock keeps changes of the system time from moving the limit.
    const auto limit = Clock::now() +
                       std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, Exposure_Seconds.load()))) +
                       Exposure_Slack;
    // The second condition ends the wait when the exposure property disappears, as nothing might
    // then clear the busy flag.
    while (Exposure_Busy.load() && Cached(&Property_Cache::Exposure).isValid()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The thrown value is a plain int, which a handler for std::exception does not catch;
        // callers need one for int. Unwinding releases Read_Lock, and that lets Interrupt return.
        if (Interrupt_Requested.load()) throw -9999;
        if (Clock::now() > limit) {
            Log("The exposure did not end in time, starting the next one", 35);
            break;
        }
    }
    // A request that came too late to stop this wait is dropped here, so it does not cut short the
    // next one.
    Interrupt_Requested = false;

    bool fresh = false;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(Blob_Lock);
        if (Blob_Waiting) {
            // Swapping takes the image without copying its bytes and keeps Blob_Lock held only
            // briefly. Decoding then works on Read_Blob outside that lock, while a new image can
            // go into Fresh_Blob.
            Read_Blob.swap(Fresh_Blob);
            Blob_Waiting = false;
            fresh = true;
        }
        // As reason is still empty, the swap also clears the stored refusal, so it is reported
        // once. When a fresh image was taken too, the result of Decode replaces it.
        reason.swap(Blob_Refusal);
    }
    bool frame = false;
    if (fresh) {
        reason = Decode(buffer, count, request);
        frame = reason.empty();
        if (!frame) Log("Image refused: " + reason, 35);
        // An image of the size the camera has reported since the stream
        // started follows a change the stream is about to follow too (the
        // main window restarts it at that size): expected, no refusal.
        uint16_t width = 0, height = 0;
        // Example: the stream asks for 3000 x 2000, the camera now reports 1500 x 1000 and the
        // image has that size, so the reason is dropped. Get_Image_Size must stand before the
        // comparisons, since it fills width and height. The read still returns false.
        if (!frame && Decoder.Last_Width() > 0 && Get_Image_Size(width, height) && Decoder.Last_Width() == width &&
            Decoder.Last_Height() == height && (width != request.width || height != request.height)) {
            Log("The image follows the camera's new frame size of " + std::to_string(width) + " x " +
                std::to_string(height) + ", which the stream is about to take");
            reason.clear();
        }
    }
    if (refusal != nullptr) *refusal = reason;
    // Every read ends by starting the next exposure, also after an image
    // that could not be read: the stream goes on.
    Start_Exposure();
    return frame;
}

bool indi_cam::Get_Frame_8(uint8_t*& buffer, int& count, const Frame_Request& request, std::string* refusal) {
    return Read_Exposure_Frame(buffer, count, request, refusal);
}

bool indi_cam::Get_Frame_16(uint16_t*& buffer, int& count, const Frame_Request& request, std::string* refusal) {
    return Read_Exposure_Frame(buffer, count, request, refusal);
}

// True means the abort was confirmed. False covers a general block, a missing, read-only or empty
// abort property, and no answer in time, so a caller cannot take it as proof that the exposure is
// still running.
bool indi_cam::Cancel_Exposure() {
    Log("Attempting to cancel exposure");
    if (General_Block.load()) {
        Log("Not cancelling exposure, general block is active");
        return false;
    }
    const INDI::Property abort = Cached(&Property_Cache::Abort);
    if (!abort.isValid() || abort.getPermission() == IP_RO) {
        Log("Unable to cancel exposure");
        return false;
    }
    Log("Starting exposure cancel routine");
    INDI::PropertySwitch switches(Copy_Property(abort));
    if (switches.size() == 0) {
        Log("Unable to cancel exposure");
        return false;
    }
    // Only an answer to this request counts.
    Exposure_Aborted = false;
    switches[0].setState(ISS_ON);
    Send_Request(&Property_Cache::Abort, switches);
    for (int test = 0; test < 21; ++test) {
        // Up to 21 looks, 100 ms apart, give the camera about 2.1 s. The exchange reads and clears
        // the answer in one step, so it cannot be counted again.
        if (Exposure_Aborted.exchange(false)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Log("Exposure abort failed, timeout");
    return false;
}

void indi_cam::Interrupt() {
    // The flag goes up before the lock is requested: a waiting read sees it within about a
    // millisecond and lets go. In the other order this call would sit out the whole exposure. It
    // must not be called by a thread that already holds Read_Lock, as the mutex is not recursive.
    Interrupt_Requested = true;
    std::lock_guard<std::mutex> wait_for_read(Read_Lock);
}

// Derives the code from bit depth, filter array and chosen capture format, and stores it in
// Pixel_Format for Has_Bayer. Under a general block the stored code is returned unchanged. When
// the depth cannot be read, the result is Pixel_Format_Invalid and the stored code stays as it
// was.
int indi_cam::Compute_Pixel_Format() {
    if (General_Block.load()) {
        Log("Not calculating pixel format - general block in place");
        return Pixel_Format.load();
    }
    const INDI::Property info = Cached(&Property_Cache::Info);
    if (!info.isValid()) {
        Log("Unable to calculate the correct pixel format ( INumberVectorProperty ) is null");
        return Pixel_Format_Invalid;
    }
    const INDI::WidgetView<INumber>* bits_element = INDI::PropertyNumber(info).findWidgetByName("CCD_BITSPERPIXEL");
    if (bits_element == nullptr) {
        Log("Unable to calculate the correct pixel format ( IUFindNumber ) is null");
        return Pixel_Format_Invalid;
    }
    const int bits = static_cast<int>(bits_element->getValue());
    const bool cfa = Has_Colour_Filter_Array();
    int code = 0;
    // Any depth other than 8 is handled as 16-bit samples, so a 12-bit camera gets a 16-bit code.
    // The capture format is consulted for 8 bits only.
    if (bits != 8) {
        code = cfa ? Pixel_Raw_16 : Pixel_Mono_16;
    } else {
        bool rgb = false;
        const INDI::Property formats = Cached(&Property_Cache::Capture_Format);
        if (formats.isValid()) {
            for (const INDI::WidgetView<ISwitch>& format : INDI::PropertySwitch(formats)) {
                if (format.s == ISS_ON && Upper(format.label).find("RGB") != std::string::npos) {
                    rgb = true;
                    break;
                }
            }
        }
        // An active RGB format wins over the filter array: a colour sensor with 8 bits gives
        // Pixel_Rgb_24 while such a format is on, and Pixel_Raw_8 otherwise.
        code = rgb ? Pixel_Rgb_24 : cfa ? Pixel_Raw_8 : Pixel_Mono_8;
    }
    Pixel_Format = code;
    return code;
}

// Recomputes the code, so asking also refreshes Pixel_Format. An invalid code counts as not
// colour.
bool indi_cam::Is_Colour() {
    const int code = Compute_Pixel_Format();
    return code == Pixel_Raw_8 || code == Pixel_Raw_16 || code == Pixel_Rgb_24;
}

// ---- Capture formats, stream mode, resolution.

void indi_cam::Get_Pixel_Format_List(std::vector<std::string>& labels, std::vector<int>& codes) {
    Log("Getting pixel format list");
    const INDI::PropertySwitch formats(Wait_For_Switch(&Property_Cache::Capture_Format, "Pixel format list"));
    for (const INDI::WidgetView<ISwitch>& format : formats) {
        labels.emplace_back(format.label);
        // A format gets its code only once it is applied.
        codes.push_back(65535);
    }
    Log("Got pixel format list");
}

int indi_cam::Get_Capture_Format_Index() {
    const INDI::PropertySwitch formats(Wait_For_Switch(&Property_Cache::Capture_Format, "active pixel format"));
    // The result is -1 when no format is switched on, so it must be checked before it is used as
    // an index.
    return formats.findOnSwitchIndex();
}

// Answers from the cache without waiting. An empty string stands for a missing property as well as
// for no active format.
std::string indi_cam::Get_Capture_Format_Label() const {
    const INDI::Property formats = Cached(&Property_Cache::Capture_Format);
    if (!formats.isValid() || formats.getType() != INDI_SWITCH) return std::string();
    const INDI::WidgetView<ISwitch>* on = INDI::PropertySwitch(formats).findOnSwitch();
    return on != nullptr ? std::string(on->label) : std::string();
}

void indi_cam::Set_Pixel_Format(const std::string& label) {
    Log("Setting pixel format to: " + label);
    const INDI::Property formats = Cached(&Property_Cache::Capture_Format);
    if (!formats.isValid()) Throw_Error("SPF ( ISwitchVectorProperty ) is null ");
    INDI::PropertySwitch switches(Copy_Property(formats));
    // The comparison is exact, including case, so the label should be one taken from
    // Get_Pixel_Format_List.
    INDI::WidgetView<ISwitch>* chosen = switches.find_if(
        [&](const INDI::WidgetView<ISwitch>& format) { return label == format.label; });
    // An unknown label changes nothing, not even the switches held here.
    if (chosen == switches.end()) Throw_Error("Pixel format " + label + " not found");
    switches.reset();
    chosen->setState(ISS_ON);
    // This method does not touch Pixel_Format; the code for the new format comes from the next
    // Compute_Pixel_Format.
    Send_Request(&Property_Cache::Capture_Format, switches);
    Log("Pixel format set to: " + label);
}

bool indi_cam::Has_Capture_Format() const { return Cached(&Property_Cache::Capture_Format).isValid(); }

void indi_cam::Wait_Capture_Format() {
    for (int sleeps = 0;;) {
        if (Cached(&Property_Cache::Capture_Format).isValid()) {
            Log("Got CCD_CAPTURE_FORMAT");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Gives up after 21 sleeps of 100 ms, about 2.1 s, during which the calling thread is
        // blocked.
        if (++sleeps == 21) Throw_Error("CCD_CAPTURE_FORMAT is null");
        Log("Waiting for capture format vector: " + std::to_string(sleeps));
    }
}

// The argument is true to stop the stream and false to start it. The switch is looked up before
// the reset, so an unknown name leaves the vector as it was.
void indi_cam::Set_Stream_Mode(bool off) {
    Log("Attempting to change the stream mode");
    const INDI::Property stream = Cached(&Property_Cache::Video_Stream);
    if (!stream.isValid()) Throw_Error("streaming vector object is null");
    INDI::PropertySwitch switches(Copy_Property(stream));
    INDI::WidgetView<ISwitch>* chosen = switches.findWidgetByName(off ? "STREAM_OFF" : "STREAM_ON");
    if (chosen == nullptr) Throw_Error("streaming IUFindSwitch is null");
    switches.reset();
    chosen->setState(ISS_ON);
    Send_Request(&Property_Cache::Video_Stream, switches);
    Log("Stream mode has been changed");
}

// Adds a single entry to the lists, the largest image at the present binning, and returns the same
// size in the two maxima.
void indi_cam::Get_Resolution_List(std::vector<uint16_t>& widths, std::vector<uint16_t>& heights,
                                   uint16_t& max_width, uint16_t& max_height) {
    Log("Getting supported resolution list");
    const INDI::PropertyNumber info(Wait_For_Number(&Property_Cache::Info, "Resolution list"));
    const INDI::WidgetView<INumber>* x = info.findWidgetByName("CCD_MAX_X");
    const INDI::WidgetView<INumber>* y = info.findWidgetByName("CCD_MAX_Y");
    if (x == nullptr || y == nullptr) Throw_Error("GRL-02 ( IUFindNumber result ) is null");
    // A side no frame can have counts as none.
    const auto side = [](double value) {
        // The test keeps the cast within 16 bits and turns NaN, negative and too large values into
        // 0, which the zero check below reports as an error.
        return value >= 1.0 && value < 65536.0 ? static_cast<uint16_t>(value) : uint16_t(0);
    };
    max_width = side(x->getValue());
    max_height = side(y->getValue());
    // The largest image of a binned camera is binned too.
    Bin_To_Image(max_width, max_height);
    widths.push_back(max_width);
    heights.push_back(max_height);
    if (max_width == 0 || max_height == 0) Throw_Error("GRL-01 ( width or height ) is zero");
    Log("Got supported resolution list");
}

}  // namespace Korvinex_INDI
