// The INDI camera client: construction, the connection operations, the
// callbacks with the properties they keep and the notifications they queue,
// and the waits for a property that has not come yet.

#include "indi/indi_cam.h"

#include <cctype>
#include <chrono>
#include <iostream>
#include <thread>

#include <libindi/indipropertyblob.h>
#include <libindi/indipropertynumber.h>
#include <libindi/indipropertyswitch.h>
#include <libindi/indipropertytext.h>

#include "core/log.h"
#include "core/notify.h"
#include "indi/property_cache.h"
#include "indi/property_snapshot.h"

namespace Korvinex_INDI {

namespace {

const char* const Refused_Cameras[] = {"Canon DSLR",         "Fuji DSLR",          "GPhoto CCD",
                                       "Nikon DSLR",         "Pentax DSLR Legacy", "Pentax DSLR Native",
                                       "Sony DSLR",          "V4L2 CCD"};

const char* const V4l2_Refusal =
    "UVC cameras are not currently implemented.\n\nIn order to use a UVC camera, you must connect via "
    "the native implementation.";

// The largest image the client takes from a server; the largest sensors
// sent as three 16-bit planes stay well below it.
constexpr std::size_t Max_Image_Bytes = std::size_t(1) << 30;

// The image formats the frame decoder reads: FITS files, plain or
// tile-compressed. The server's text is taken without regard to case.
bool Is_Readable_Image_Format(std::string format) {
    for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return format == ".fits" || format == ".fits.fz";
}

bool Is_Control_Group(const INDI::Property& property) {
    const std::string group = property.getGroupName() != nullptr ? property.getGroupName() : "";
    return (group == "Controls" || group == "Main Control") && !property.isNameMatch("CCD_EXPOSURE");
}

// Which kept property a name belongs to; null for the others.
indi_cam::Cached_Property Member_Of(const INDI::Property& property) {
    using C = indi_cam::Property_Cache;
    struct Row {
        const char* name;
        INDI_PROPERTY_TYPE type;
        indi_cam::Cached_Property member;
    };
    static const Row rows[] = {
        {"CCD_INFO", INDI_NUMBER, &C::Info},
        {"CCD_FRAME", INDI_NUMBER, &C::Frame},
        {"CCD_BINNING", INDI_NUMBER, &C::Binning},
        {"CCD_EXPOSURE", INDI_NUMBER, &C::Exposure},
        {"CCD_GAIN", INDI_NUMBER, &C::Gain},
        {"CCD_OFFSET", INDI_NUMBER, &C::Offset},
        {"CCD_TEMPERATURE", INDI_NUMBER, &C::Temperature},
        {"CCD_COOLER_POWER", INDI_NUMBER, &C::Cooler_Power},
        {"CCD_COOLER", INDI_SWITCH, &C::Cooler},
        {"CCD_ABORT_EXPOSURE", INDI_SWITCH, &C::Abort},
        {"CCD_CAPTURE_FORMAT", INDI_SWITCH, &C::Capture_Format},
        {"CCD_VIDEO_STREAM", INDI_SWITCH, &C::Video_Stream},
    };
    for (const Row& row : rows)
        if (property.isNameMatch(row.name) && property.getType() == row.type) return row.member;
    return nullptr;
}

std::string Cfa_Type_Of(const INDI::Property& property) {
    const INDI::PropertyText texts(property);
    const INDI::WidgetView<IText>* type = texts.findWidgetByName("CFA_TYPE");
    return type != nullptr && type->text != nullptr ? std::string(type->text) : std::string();
}

}  // namespace

bool Is_Refused_Camera(const std::string& name) {
    for (const char* refused : Refused_Cameras)
        if (name == refused) return true;
    return false;
}

indi_cam::indi_cam(wxEvtHandler* target_window)
    : indi_client(target_window, INDI_Kind_Camera, "[INDI-CAMERA] ") {
    Forget_Properties();
    Log("Instantiated Server");
}

indi_cam::~indi_cam() {
    End_Connection();
    Log("Deallocated Server memory");
}

void indi_cam::Log(const std::string& text, int colour) const { Log_Line(Tag() + text, colour); }

// ---- Connection operations (user-interface thread).

void indi_cam::Watch_Device(const std::string& name) {
    if (name == "V4L2 CCD") Throw_Error(V4l2_Refusal);
    indi_client::Watch_Device(name);
}

void indi_cam::Connect_Device(const std::string& name) {
    if (name == "V4L2 CCD") Throw_Error(V4l2_Refusal);
    indi_client::Connect_Device(name);
}

// ---- The kept properties.

void indi_cam::Forget_Properties() {
    General_Block = true;
    {
        std::lock_guard<std::mutex> lock(Cache_Lock);
        Cache = Property_Cache();
    }
    Exposure_Busy = false;
    std::lock_guard<std::mutex> lock(Blob_Lock);
    Blob_Waiting = false;
    Blob_Refusal.clear();
}

namespace {

// The request as it is kept until the device reports again: a copy of its
// own, busy, as the library marks a property it sends.
INDI::Property Sent_Copy(const INDI::Property& request) {
    INDI::Property sent = Copy_Property(request);
    if (sent.isValid()) sent.setState(IPS_BUSY);
    return sent;
}

}  // namespace

void indi_cam::Send_Request(Cached_Property member, INDI::Property request) {
    const INDI_PROPERTY_TYPE type = request.getType();
    if (type != INDI_SWITCH && type != INDI_NUMBER) return;
    {
        // A property the device deleted meanwhile stays deleted.
        std::lock_guard<std::mutex> lock(Cache_Lock);
        if ((Cache.*member).isValid()) Cache.*member = Sent_Copy(request);
    }
    if (type == INDI_SWITCH)
        sendNewSwitch(request);
    else
        sendNewNumber(request);
}

void indi_cam::Send_Control_Request(INDI::Property request) {
    const INDI_PROPERTY_TYPE type = request.getType();
    if (type != INDI_SWITCH && type != INDI_NUMBER) return;
    {
        // A property the device deleted meanwhile stays deleted; a control
        // that is also one of the kept properties reads back alike.
        std::lock_guard<std::mutex> lock(Cache_Lock);
        const auto control = Cache.Controls.find(request.getName());
        if (control != Cache.Controls.end()) control->second = Sent_Copy(request);
        const Cached_Property member = Member_Of(request);
        if (member != nullptr && (Cache.*member).isValid()) Cache.*member = Sent_Copy(request);
    }
    if (type == INDI_SWITCH)
        sendNewSwitch(request);
    else
        sendNewNumber(request);
}

INDI::Property indi_cam::Cached(Cached_Property member) const {
    std::lock_guard<std::mutex> lock(Cache_Lock);
    return Cache.*member;
}

bool indi_cam::Is_Camera_Present() const {
    return Is_Server_Connected() && !General_Block.load() && Cached(&Property_Cache::Info).isValid();
}

bool indi_cam::Is_Camera_Connected() const {
    std::lock_guard<std::mutex> lock(Cache_Lock);
    return Cache.Connected;
}

bool indi_cam::Has_Colour_Filter_Array() const {
    std::lock_guard<std::mutex> lock(Cache_Lock);
    return Cache.Has_Cfa;
}

INDI::Property indi_cam::Control_Of(const INDI_Control_Entry& entry) const {
    std::lock_guard<std::mutex> lock(Cache_Lock);
    const auto found = Cache.Controls.find(entry.Property_Name);
    return found != Cache.Controls.end() ? found->second : INDI::Property();
}

void indi_cam::Keep(const INDI::Property& property) {
    // Copied here, on the listening thread, while the library's object holds
    // still; the copies are the client's own from then on.
    const Cached_Property member = Member_Of(property);
    const bool control = Is_Control_Group(property) &&
                         (property.getType() == INDI_NUMBER || property.getType() == INDI_SWITCH);
    const bool cfa = property.isNameMatch("CCD_CFA") && property.getType() == INDI_TEXT;
    if (member == nullptr && !control && !cfa) return;
    const INDI::Property copy = cfa ? INDI::Property() : Copy_Property(property);
    const std::string pattern = cfa ? Cfa_Type_Of(property) : std::string();
    std::lock_guard<std::mutex> lock(Cache_Lock);
    if (member != nullptr) Cache.*member = copy;
    if (cfa) {
        Cache.Has_Cfa = true;
        Cache.Cfa_Type = pattern;
    }
    if (control) Cache.Controls[property.getName()] = copy;
}

INDI::Property indi_cam::Wait_For_Switch(Cached_Property member, const std::string& label) {
    return Wait_For(member, label, "ISwitchVectorProperty");
}

INDI::Property indi_cam::Wait_For_Number(Cached_Property member, const std::string& label) {
    return Wait_For(member, label, "INumberVectorProperty");
}

INDI::Property indi_cam::Wait_For(Cached_Property member, const std::string& label, const char* kind) {
    for (int tries = 0;;) {
        INDI::Property property = Cached(member);
        if (property.isValid()) return property;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++tries;
        Log(std::string("Waiting for ") + kind + " to become available: " + label + " - " +
            std::to_string(tries));
        if (tries == 51) Throw_Error(std::string("timeout waiting for ") + kind + ": " + label);
    }
}

// ---- Callbacks (listening thread).

void indi_cam::serverDisconnected(int exit_code) {
    // A read waiting for an exposure that will not come gives up first; the
    // properties go only once no read uses them.
    Interrupt_Requested = true;
    std::lock_guard<std::mutex> lock(Read_Lock);
    indi_client::serverDisconnected(exit_code);
}

void indi_cam::Device_Announced(const INDI::BaseDevice& device) {
    const std::string name = device.getDeviceName();
    if (!Is_Refused_Camera(name)) {
        indi_client::Device_Announced(device);
        return;
    }
    Kvx_INDI_Event* event = Helper->New_Event(INDI_Camera_Refused, "B3");
    if (event == nullptr) return;
    event->SetString(Kvx_Event_Text(name));
    Post(event);
}

void indi_cam::Device_Connection_Changed(const INDI::BaseDevice& device) {
    if (!Device_Name.Is(device.getDeviceName())) return;
    if (device.isConnected()) {
        {
            std::lock_guard<std::mutex> lock(Cache_Lock);
            Cache.Connected = true;
        }
        Interrupt_Requested = false;
        General_Block = false;
        setBLOBMode(B_ALSO, device.getDeviceName(), "CCD1");
        Take_Held_Properties(device);
        return;
    }
    Interrupt_Requested = true;
    General_Block = true;
    Post(Helper->New_Event(INDI_Camera_Lost, "B4"));
    Forget_Properties();
}

bool indi_cam::Has_Window(const char* code) const {
    if (Target_Window != nullptr) return true;
    Log(std::string("Event pointer is null: ") + code);
    return false;
}

void indi_cam::Take_Held_Properties(const INDI::BaseDevice& device) {
    // A device that was connected before it was followed may keep the
    // properties it defined then across the reconnection that watching it
    // makes (a driver need not delete them): the client takes them from the
    // library. The connection switch is the shared part's. A client
    // without a window keeps nothing.
    if (Target_Window == nullptr) return;
    INDI::BaseDevice held = device;
    for (const INDI::Property& property : held.getProperties()) {
        if (!property.isValid() || property.isNameMatch("CONNECTION")) continue;
        {
            std::lock_guard<std::mutex> lock(Cache_Lock);
            if (Cache.Taken.count(property.getName()) != 0) continue;
        }
        Property_Defined(property);
    }
}

void indi_cam::Property_Defined(const INDI::Property& property) {
    if (!Has_Window("B3")) return;  // a client without a window keeps nothing
    const std::string name = property.getName();
    {
        std::lock_guard<std::mutex> lock(Cache_Lock);
        Cache.Taken.insert(name);
    }
    Keep(property);
    if (name == "CCD_INFO") {
        Log("Got CCD_INFO");
    } else if (name == "CCD_CAPTURE_FORMAT") {
        Post(Helper->New_Event(INDI_Camera_Formats, "B3"));
    } else if (name == "CCD_EXPOSURE") {
        Exposure_Busy = property.getState() == IPS_BUSY;
    } else if (name == "CCD_VIDEO_STREAM" && property.getType() == INDI_SWITCH) {
        if (INDI::PropertySwitch(property).findOnSwitchIndex() == 0) {
            Force_Stream_Off(property);
        } else {
            Kvx_INDI_Event* event = Helper->New_Event(INDI_Camera_Stream, "B3");
            if (event != nullptr) event->Int_2 = 1;
            Post(event);
        }
    } else if (Member_Of(property) != nullptr) {
        // Kept.
    } else if (name == "ADC" && property.getType() == INDI_NUMBER) {
        const INDI::PropertyNumber adc(property);
        if (adc.size() > 0) std::cerr << " >>>> ADC = " << adc[0].getValue() << "\n";
    } else {
        Log("Properties not directly implemented: " + name);
    }
    if (Is_Control_Group(property)) Announce(property, true);
}

void indi_cam::Announce(const INDI::Property& property, bool defined) {
    int id = 0;
    if (property.getType() == INDI_NUMBER)
        id = defined ? INDI_Camera_Number_Control : INDI_Camera_Number_Changed;
    else if (property.getType() == INDI_SWITCH && !(defined && property.isNameMatch("GUIDER_ABORT_EXPOSURE")))
        id = defined ? INDI_Camera_Switch_Control : INDI_Camera_Switch_Changed;
    if (id == 0) return;
    Kvx_INDI_Event* event = Helper->New_Event(id, defined ? "B3" : "B4");
    if (event == nullptr) return;
    event->Property = Snapshot_Of(property);
    Post(event);
}

void indi_cam::Force_Stream_Off(const INDI::Property& stream) {
    INDI::PropertySwitch switches(Copy_Property(stream));
    switches.reset();
    if (INDI::WidgetView<ISwitch>* off = switches.findWidgetByName("STREAM_OFF")) off->setState(ISS_ON);
    Send_Request(&Property_Cache::Video_Stream, switches);
    setBLOBMode(B_ALSO, Get_Device_Name().c_str(), "CCD1");
    // The camera exposes again at once, with the exposure it holds.
    const INDI::Property exposure = Cached(&Property_Cache::Exposure);
    if (exposure.isValid()) {
        Exposure_Busy = true;
        Send_Request(&Property_Cache::Exposure, Copy_Property(exposure));
    }
    Kvx_INDI_Event* event = Helper->New_Event(INDI_Camera_Stream, "B4");
    if (event != nullptr) event->Int_2 = 65535;
    Post(event);
}

void indi_cam::Property_Updated(const INDI::Property& property) {
    const INDI_PROPERTY_TYPE type = property.getType();
    if (type == INDI_BLOB) {
        On_Image(property);
        return;
    }
    if (!Has_Window(type == INDI_SWITCH ? "B4" : type == INDI_NUMBER ? "B5" : "B6")) return;
    // The device's report replaces the copy kept (or the request sent).
    Keep(property);
    if (type == INDI_TEXT) return;
    if (type == INDI_NUMBER) {
        if (property.isNameMatch("CCD_EXPOSURE")) Exposure_Busy = property.getState() == IPS_BUSY;
        // The frame size and the binning also go to the panel, which follows
        // an image size set outside the program.
        if (Is_Control_Group(property) || property.isNameMatch("CCD_FRAME") || property.isNameMatch("CCD_BINNING"))
            Announce(property, false);
        return;
    }
    if (type != INDI_SWITCH) return;
    const INDI::PropertySwitch switches(property);
    if (property.isNameMatch("CCD_ABORT_EXPOSURE")) {
        Log("Exposure aborted");
        Exposure_Aborted = true;
    } else if (property.isNameMatch("CCD_CAPTURE_FORMAT")) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Kvx_INDI_Event* event = Helper->New_Event(INDI_Camera_Format, "B4");
        if (event == nullptr) return;
        // No format on: no label.
        const INDI::WidgetView<ISwitch>* on = switches.findOnSwitch();
        event->SetString(Kvx_Event_Text(on != nullptr ? on->label : ""));
        Post(event);
    } else if (Is_Control_Group(property)) {
        Announce(property, false);
    } else if (property.isNameMatch("CCD_VIDEO_STREAM") && switches.findOnSwitchIndex() == 0) {
        Force_Stream_Off(property);
    }
}

void indi_cam::Property_Removed(const INDI::Property& property) {
    // The copies of a deleted property go; an operation that holds one
    // finishes with it.
    std::lock_guard<std::mutex> lock(Cache_Lock);
    if (const Cached_Property member = Member_Of(property)) Cache.*member = INDI::Property();
    if (property.isNameMatch("CCD_CFA")) {
        Cache.Has_Cfa = false;
        Cache.Cfa_Type.clear();
    }
    if (property.getName() != nullptr) Cache.Controls.erase(property.getName());
    if (property.getName() != nullptr) Cache.Taken.erase(property.getName());
}

void indi_cam::On_Image(const INDI::Property& property) {
    const INDI::PropertyBlob blobs(property);
    for (const INDI::WidgetView<IBLOB>& blob : blobs) {
        const std::size_t length = blob.bloblen > 0 ? static_cast<std::size_t>(blob.bloblen) : 0;
        const std::string format = blob.format;
        Log(std::string("BLOB: ") + blob.name + " " + blob.label + " | " + Get_Device_Name() + " | " + format +
            " | " + std::to_string(length) + " | " + property.getName() + "\n");
        if (blob.blob == nullptr || length == 0) continue;
        std::string refusal;
        if (length > Max_Image_Bytes)
            refusal = "the image of " + std::to_string(length) + " bytes is larger than any camera frame";
        else if (!Is_Readable_Image_Format(format))
            refusal = "the camera sent an image of the format \"" + format +
                      "\", only FITS images (\".fits\", or \".fits.fz\" when compressed) can be read";
        std::lock_guard<std::mutex> lock(Blob_Lock);
        if (!refusal.empty()) {
            Log("Image refused: " + refusal, 35);
            Blob_Refusal = refusal;
            Blob_Waiting = false;
            continue;
        }
        const auto* bytes = static_cast<const uint8_t*>(blob.blob);
        Fresh_Blob.assign(bytes, bytes + length);
        Blob_Waiting = true;
        Blob_Refusal.clear();
    }
    setBLOBMode(B_ALSO, Get_Device_Name().c_str(), "CCD1");
}

}  // namespace Korvinex_INDI
