/*
 * Turns the capture engine's camera calls into calls on an INDI client and hands back frames one
 * exposure at a time. Opening the camera fixes the stream's frame size, and each read builds its
 * request from that size, so opening has to come before reading. An atomic cancel flag links the
 * threads: while it is set, a read throws an integer before it reaches the client, and a
 * successful Set_Exposure clears it. Client exceptions caught here are either logged and rethrown
 * as std::runtime_error with some context or, where a fallback exists, only logged.
 */
#include "indi/indi_processor.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include <libindi/indiversion.h>

#include "capture/capture_state.h"
#include "capture/video_engine.h"
#include "core/log.h"
#include "indi/indi_cam.h"

namespace Korvinex {

namespace {

const std::string Tag = "[INDI-CAMERA-PROCESSOR] ";

void Log(const std::string& text, int colour = 37) { Log_Line(Tag + text, colour); }

// Brightest and dimmest of the samples; the whole range when the trim is off.
void Track_End_Points(const uint16_t* samples, size_t count, bool trim, uint16_t* brightest, uint16_t* dimmest) {
    uint16_t high = 65535;
    uint16_t low = 0;
    if (trim) {
        // The limits start inverted so that the first sample replaces both: 700, 100, 300 gives
        // brightest 700 and dimmest 100. With a count of zero they stay inverted, 0 and 65535.
        high = 0;
        low = 65535;
        for (size_t i = 0; i < count; ++i) {
            if (samples[i] > high) high = samples[i];
            if (samples[i] < low) low = samples[i];
        }
    }
    // Either destination may be null, and that result is then dropped.
    if (brightest != nullptr) *brightest = high;
    if (dimmest != nullptr) *dimmest = low;
}

// The format of a camera without capture formats, by its pixel-format code.
std::string Pixel_Format_Name(int code) {
    switch (code) {
        case Korvinex_INDI::Pixel_Raw_8: return "RAW 8";
        case Korvinex_INDI::Pixel_Mono_8: return "MONO 8";
        case Korvinex_INDI::Pixel_Raw_16: return "RAW 16";
        case Korvinex_INDI::Pixel_Mono_16: return "MONO 16";
        case Korvinex_INDI::Pixel_Rgb_24: return "RGB 24";
        default: return std::string();
    }
}

}  // namespace

// Translates by a fixed table. Two results are no control kinds of the client: 41 becomes an id
// that Read_Control answers with 1 by itself, and 77 becomes one that Is_Control_Available
// refuses. An unlisted number gives Control_Not_Available, which the availability, reading and
// range methods turn away before asking the client.
int Indi_Control_Id(int control) {
    switch (control) {
        case 3: return Korvinex_INDI::Control_Exposure;
        case 4: return Korvinex_INDI::Control_Gain;
        case 15: return Korvinex_INDI::Control_Offset;
        case 24: return Korvinex_INDI::Control_Cooler_Switch;
        case 25: return Korvinex_INDI::Control_Cooler_Target;
        case 26: return Korvinex_INDI::Control_Cooler_Power;
        case 27: return Korvinex_INDI::Control_Cooler_State;
        case 29: return Korvinex_INDI::Control_Temperature;
        case 41: return Indi_Control_Always_On;
        case 77: return Indi_Control_Never;
        default: return Control_Not_Available;
    }
}

indi_Processor::indi_Processor(Korvinex_INDI::indi_cam* client) : Client(client) {
    try {
        // Checked inside the try, so a null client is logged and thrown in the same form as a
        // failure of the client itself.
        if (Client == nullptr) throw std::runtime_error("no INDI camera client");
        Client->Reset_Camera();
        uint16_t width = 0;
        uint16_t height = 0;
        // Asked after the reset, so the size is that of the reset camera and not of a subframe
        // left from earlier use.
        Client->Get_Frame_Size(width, height);
        Set_Frame_Size(width, height, 1);
        Set_Camera_Mode(Camera_Mode_Indi);
    } catch (const std::exception& e) {
        Throw_Error("INDI ", e.what());
    }
}

// The exception is itself a std::exception, so the callers here throw it from their catch blocks,
// where the handlers of the same try cannot catch it again.
void indi_Processor::Throw_Error(const std::string& text) const {
    Log(text, 31);
    throw std::runtime_error(text);
}

void indi_Processor::Throw_Error(const std::string& context, const std::string& cause) const {
    Throw_Error(context + ": " + cause);
}

// ---- Opening and discovery (user-interface thread).

void indi_Processor::Open_Camera(int) {
    Log("Setting camera parameters");
    try {
        Client->Set_Frame_Size(frame_width_, frame_height_, binning_);
        camera_name_ = Client->Get_Device_Name();
    } catch (const std::exception& e) {
        Throw_Error("INDI Open Camera", e.what());
    }
    // Copied only once the client has accepted the size; if it throws, the previous stream size
    // stays. Later changes of the frame size do not reach the reads until the next opening.
    stream_width_ = frame_width_;
    stream_height_ = frame_height_;
    int horizontal = 1, vertical = 1;
    Client->Get_Camera_Binning(horizontal, vertical);
    stream_binning_ = horizontal;
    // The format the camera sends, as the capture's log names it: the
    // camera's own word for it, or what its properties make of its pixels.
    std::string format = Client->Get_Capture_Format_Label();
    if (format.empty()) format = Pixel_Format_Name(Client->Compute_Pixel_Format());
    Set_Format_Text(format);
    // A failure in this block does not fail the opening: it is logged, and the steps after the
    // failing one are skipped.
    try {
        int32_t max_horizontal = 1, max_vertical = 1, horizontal = 1, vertical = 1;
        Client->Get_Max_Binning(max_horizontal, max_vertical, horizontal, vertical);
        // The camera's binning is not set by the program yet: only 1x1 is
        // offered, whatever levels the camera has.
        max_binning_ = 1;
        // An INDI server sends image data to a client only after the client has asked for it.
        Client->Enable_Blob();
        Cancel_Requested = false;
        // Allows one refusal notice again for the new stream.
        Refusal_Reported = false;
        Log("Getting the ADC bit depth");
        is_16_bit_ = Client->Is_High_Bit_Depth();
        adc_bits_ = Client->Get_Bit_Depth();
        Log_Line_Value(Tag + "Got the ADC bit depth, it is: ", adc_bits_, 37);
        // Fetched while the camera is there, so that Get_Pixel_Size has a value to fall back on
        // later.
        Keep_Pixel_Size();
    } catch (const std::exception& e) {
        max_binning_ = 1;
        Log(std::string("Unable to get binns: ") + e.what());
    }
    Log("Camera parameters set");
}

void indi_Processor::Discover_Pixel_Formats() {
    Log("Getting the pixel formats");
    // Emptied before the client is asked, so a failure leaves no formats rather than old ones.
    formats_.clear();
    format_count_ = 0;
    std::vector<std::string> labels;
    std::vector<int> codes;
    try {
        Client->Get_Pixel_Format_List(labels, codes);
    } catch (const std::exception& e) {
        Throw_Error("INDI Pixel Formats", e.what());
    }
    for (size_t i = 0; i < labels.size(); ++i) {
        Pixel_Format_Entry entry;
        entry.name = "Uncompressed";
        entry.label = labels[i];
        // The labels decide the length of the list: with three labels and two codes, the third
        // entry gets 65535.
        entry.code = i < codes.size() ? codes[i] : 65535;
        formats_.push_back(entry);
    }
    format_count_ = static_cast<uint16_t>(formats_.size());
    Log("Got the pixel formats");
}

void indi_Processor::Discover_Resolutions() {
    Log("Getting the resolution list");
    std::vector<uint16_t> widths;
    std::vector<uint16_t> heights;
    uint16_t max_width = 0;
    uint16_t max_height = 0;
    try {
        Client->Get_Resolution_List(widths, heights, max_width, max_height);
    } catch (const std::exception& e) {
        Throw_Error("INDI Resolutions", e.what());
    }
    // Replaced only after the client has answered, so a failure keeps the earlier list. Widths
    // without a matching height, or the reverse, are dropped.
    resolutions_.clear();
    for (size_t i = 0; i < widths.size() && i < heights.size(); ++i) resolutions_.push_back({widths[i], heights[i]});
    resolution_count_ = static_cast<uint16_t>(resolutions_.size());
    max_width_ = max_width;
    max_height_ = max_height;
    Log("Got the resolution list");
}

void indi_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    Log("Getting the ADC bit depth");
    bool high = false;
    int bits = 0;
    try {
        high = Client->Is_High_Bit_Depth();
        bits = Client->Get_Bit_Depth();
    } catch (const std::exception& e) {
        Throw_Error("Unable to get ADC bitdepth", e.what());
    }
    // Assigned only after both questions succeeded; on a throw the caller's variables are
    // unchanged.
    is_16_bit = high;
    adc_bits = bits;
    Log_Line_Value(Tag + "Got the ADC bit depth, it is: ", bits, 37);
}

// ---- Controls.

void indi_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    try {
        Client->Set_Control(sdk_id, value);
    } catch (const std::exception& e) {
        Throw_Error("INDI", e.what());
    }
}

void indi_Processor::Set_Exposure(int64_t exposure) {
    try {
        Client->Set_Control(Korvinex_INDI::Control_Exposure, exposure);
    } catch (const std::exception& e) {
        Throw_Error("INDI", e.what());
    }
    // Reached only if the client took the exposure; after a failure a pending cancel still blocks
    // reads.
    Cancel_Requested = false;
}

bool indi_Processor::Is_Control_Available(int sdk_id) {
    if (sdk_id == Indi_Control_Never || sdk_id == Control_Not_Available) return false;
    return Client->Has_Control(sdk_id);
}

int indi_Processor::Read_Control(int sdk_id) {
    if (sdk_id == Control_Not_Available) return -9999;
    if (sdk_id == Indi_Control_Always_On) return 1;
    return Client->Get_Control_Value(sdk_id);
}

bool indi_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& step) {
    if (sdk_id == Control_Not_Available) return false;
    int64_t low = 0, high = 0, value = 0;
    int32_t increment = 0;
    const bool found = Client->Get_Control_Range(sdk_id, low, high, value, increment);
    default_value = static_cast<int>(value);
    minimum = static_cast<int>(low);
    maximum = static_cast<int>(high);
    step = increment;
    return found;
}

// Keeps 64 bits where Get_Control_Range narrows to int: an hour is 3,600,000,000 microseconds,
// above the int limit of 2,147,483,647. The client takes minimum and maximum before the default,
// unlike this method.
bool indi_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                             int& step) {
    int32_t increment = 0;
    const bool found =
        Client->Get_Control_Range(Korvinex_INDI::Control_Exposure, minimum, maximum, default_value, increment);
    step = increment;
    return found;
}

double indi_Processor::Get_Sensor_Temperature() { return Client->Get_Temperature(); }

int indi_Processor::Get_Binning() const { return stream_binning_; }

int indi_Processor::Get_Exposure_Units() { return Client->Get_Exposure_Units(); }

void indi_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = green = blue = white_balance = 0;
}

void indi_Processor::Reset_Connection() { Log("Force connection reset", 35); }

void indi_Processor::Set_Long_Exposure_Mode(int on) {
    // Only the low 16 bits are compared, and any value but 1 selects the short mode. Before_Read
    // looks at the flag on each read.
    if (static_cast<uint16_t>(on) == 1) {
        Long_Exposure = 1;
        Log("Long Exposure Mode: ACTIVE");
    } else {
        Long_Exposure = 0;
        Log("Short Exposure Mode: ACTIVE");
    }
}

// ---- Colour and formats.

int indi_Processor::Get_Bayer_Pattern() {
    try {
        return Client->Get_Bayer_Pattern();
    } catch (const std::exception& e) {
        Throw_Error("Unable to discover the correct bayer pattern", e.what());
    }
}

bool indi_Processor::Needs_Debayer() { return Client->Is_Colour(); }

bool indi_Processor::Is_Raw_Bayer() { return Client->Has_Bayer(); }

int indi_Processor::Get_Live_Pixel_Format() { return Client->Get_Pixel_Format(); }

void indi_Processor::Keep_Pixel_Size() {
    double x = -1.0, y = -1.0, size = -1.0;
    // Asked before the lock is taken, so a slow camera does not hold up a thread that only wants
    // the kept size. If the client throws, the kept pair is untouched.
    Client->Get_Pixel_Size(x, y, size);
    std::lock_guard<std::mutex> lock(Pixel_Size_Lock);
    Pixel_Width = x;
    Pixel_Height = y;
}

void indi_Processor::Get_Pixel_Size(double& x, double& y) {
    // A camera that is still there is asked; one that has gone (its server
    // stopped, its driver ended) is not waited for: the size it gave when
    // it was last asked stands.
    if (Client->Is_Camera_Present()) {
        try {
            Keep_Pixel_Size();
        } catch (const std::exception& e) {
            Log(std::string("Unable to get the pixel size, the last one known is used: ") + e.what());
        }
    }
    // Taken only now because Keep_Pixel_Size locks the same mutex, which is not recursive. Holding
    // it across both reads keeps width and height from the same answer.
    std::lock_guard<std::mutex> lock(Pixel_Size_Lock);
    x = Pixel_Width;
    y = Pixel_Height;
}

void indi_Processor::Set_Pixel_Format_Code(const std::string& format) {
    try {
        Client->Set_Pixel_Format(format);
    } catch (const std::exception& e) {
        Throw_Error("Unable to set the pixel format", e.what());
    }
}

std::string indi_Processor::Get_Sdk_Version() {
    // These are compile-time macros, so they give the version of the library headers built
    // against, not that of the server.
    return "INDI Client: " + std::to_string(INDI_VERSION_MAJOR) + "." + std::to_string(INDI_VERSION_MINOR) + "." +
           std::to_string(INDI_VERSION_RELEASE);
}

// ---- Exposures and frames.

bool indi_Processor::Cancel_Exposure(int request) {
    // Set before the client is asked, so a read that begins meanwhile is already refused. A
    // request of 0 clears the flag, yet the abort is still sent.
    Cancel_Requested = request != 0;
    Log("Attempting to cancel the exposure");
    try {
        return Client->Cancel_Exposure();
    } catch (const std::exception& e) {
        Log(std::string("Failed to cancel exposure: ") + e.what());
        return false;
    }
}

void indi_Processor::End_Camera_Loop(int) {
    Log("Ending camera loop");
    // Comes before the interrupt, so once the waiting read has given up, the next one finds the
    // flag set and does not start another exposure.
    Cancel_Exposure(1);
    // A read that still waits for an exposure gives up, so the capture
    // thread can end now rather than when the exposure would have.
    Client->Interrupt();
}

// Only wakes a waiting read; the client is not owned here and stays connected.
void indi_Processor::Close_Camera() { Client->Interrupt(); }

Korvinex_INDI::Frame_Request indi_Processor::Request() const {
    Korvinex_INDI::Frame_Request request;
    request.width = stream_width_;
    request.height = stream_height_;
    // The code the engine fetches for: the live code it last acted on.
    request.pixel_format = Get_Last_Live_Format();
    return request;
}

void indi_Processor::Before_Read() {
    if (Cancel_Requested.load()) {
        Log("Blocking exposure");
        // An integer, so handlers for std::exception do not catch it; callers need one for int.
        throw -9999;
    }
    // Follows the cancel check, so a refused read announces no exposure.
    if (Long_Exposure.load() == 1) Post_Exposure_Started();
}

void indi_Processor::Report_Refusal(const std::string& refusal) {
    // The empty test comes first, so a plain missing frame does not use up the single notice. The
    // exchange sets the flag and returns its old value in one step, so only one caller gets past
    // it.
    if (refusal.empty() || Refusal_Reported.exchange(true)) return;
    Post_Text_Event("An image the INDI camera sent could not be used: " + refusal +
                        "\n\nThe stream goes on. Further images that cannot be used are only noted in the log.",
                    Event_Warning);
}

int indi_Processor::Expose_Frame_8(uint8_t** destination) {
    Before_Read();
    int count = 0;
    std::string refusal;
    // A frame counts only if the client reports success and the pointer is set; otherwise the
    // refusal, if there is one, is reported before the throw.
    if (!Client->Get_Frame_8(*destination, count, Request(), &refusal) || *destination == nullptr) {
        Report_Refusal(refusal);
        throw -9998;
    }
    Stamp_Frame_Time();
    return 1;
}

int indi_Processor::Expose_Frame_16(uint16_t** destination) {
    Before_Read();
    int count = 0;
    std::string refusal;
    // Built once, so the samples scanned below match the size the client was asked for.
    const Korvinex_INDI::Frame_Request request = Request();
    if (!Client->Get_Frame_16(*destination, count, request, &refusal) || *destination == nullptr) {
        Report_Refusal(refusal);
        throw -9998;
    }
    // The sides are widened before multiplying, since two 16-bit values are multiplied as int and
    // 65535 x 65535 would overflow it. Without a state or with the trim off, nothing is scanned
    // and the end points become 65535 and 0.
    Track_End_Points(*destination, static_cast<size_t>(request.width) * static_cast<size_t>(request.height),
                     state_ != nullptr && state_->endpoint_trim.load(), brightest_, dimmest_);
    Stamp_Frame_Time();
    return 1;
}

}  // namespace Korvinex
