#pragma once
// The notification that the INDI device clients queue to the main window from
// their listening threads: a command event of the program's own type whose id
// says what happened and whose fields carry the data. The same event type
// also carries the messages between the plate-solving worker, the astrometry
// dialog and the connection-parameters dialog (ids 0 to 8) and those of the
// INDI control panel and configurator (ids 1000 to 1015).

#include <cstdint>
#include <memory>
#include <wx/event.h>
#include <wx/string.h>

namespace Korvinex_INDI {
struct INDI_Property_Snapshot;
}

class Kvx_INDI_Event;
wxDECLARE_EVENT(Kvx_INDI_Event_Type, Kvx_INDI_Event);

// The kind of device a client serves; carried in Device_Kind.
enum INDI_Device_Kind : int32_t {
    INDI_Kind_Mount = 0,
    INDI_Kind_Camera = 1,
    INDI_Kind_Filter_Wheel = 2,
    INDI_Kind_Focuser = 3,
};

// The ids of the notifications that the INDI device clients and their
// connection helper send, with what each carries.
enum INDI_Notification : int {
    INDI_Server_Connected = 1100000,       // String: host " on " port
    INDI_Server_Disconnected = 1100001,    // String: host " on " port; Exit_Code
    INDI_Device_Added = 1100002,           // String: device name
    INDI_Device_Removed = 1100003,         // String: device name
    INDI_Device_Connection = 1100004,      // Int: 1 not connected, 0 connected; String: device
    INDI_Parameter_Changed = 1100005,      // String: what changed, to what, for which device
    INDI_Connection_Mode_Changed = 1100006,
    INDI_Device_Message = 1100007,         // String: the message text
    INDI_Mount_Position = 1100008,
    INDI_Mount_Tracking = 1100009,
    INDI_Mount_Pier_Side = 1100010,
    INDI_Mount_Track_Modes = 1100011,
    INDI_Mount_Track_Mode = 1100012,
    INDI_Mount_Park = 1100013,
    INDI_Mount_Slew_Rates = 1100014,
    INDI_Mount_Slew_Rate = 1100015,
    INDI_Mount_Sync = 1100016,
    INDI_Mount_Park_Options = 1100017,
    INDI_Mount_Site = 1100018,
    INDI_Mount_Position_Error = 1100019,
    INDI_Mount_Tracking_Error = 1100020,
    INDI_Mount_Pier_Side_Error = 1100021,
    INDI_Mount_Time = 1100022,
    INDI_Camera_Formats = 1100023,
    INDI_Camera_Lost = 1100024,
    INDI_Camera_Format = 1100025,
    INDI_Camera_Switch_Control = 1100028,  // Property: the switch property defined
    INDI_Camera_Number_Control = 1100029,  // Property: the number property defined
    INDI_Camera_Number_Changed = 1100030,  // Property: the number property updated
    INDI_Camera_Switch_Changed = 1100031,  // Property: the switch property updated
    INDI_Camera_Stream = 1100032,          // Int_2: 1 single exposures, 65535 streaming switched off
    INDI_Camera_Refused = 1100033,         // String: the device name
    INDI_Focuser_First_Position = 1100034,
    INDI_Focuser_Position = 1100035,
    INDI_Focuser_Temperature = 1100036,
    INDI_Focuser_Maximum = 1100037,
    INDI_Focuser_Stopped = 1100038,
    INDI_Focuser_Backlash = 1100039,
    INDI_Focuser_Backlash_Steps = 1100040,
    INDI_Filter_Names = 1100041,
    INDI_Filter_Slot = 1100042,
    // A connect that waited for its device's CONNECTION switch was refused:
    // String: the refusal; Text_1: the device; Int: why (Connect_Refusal).
    INDI_Connect_Refused = 1100043,
};

// Why a waiting connect was refused (the Int of 1100043).
enum INDI_Connect_Refusal : int {
    Connect_Timed_Out = 1,
    Connect_Device_Removed = 2,
    Connect_Server_Lost = 3,
};

class Kvx_INDI_Event : public wxCommandEvent {
public:
    explicit Kvx_INDI_Event(wxEventType type = Kvx_INDI_Event_Type, int id = 0)
        : wxCommandEvent(type, id) {}
    Kvx_INDI_Event(const Kvx_INDI_Event& other) = default;
    ~Kvx_INDI_Event() override = default;

    wxEvent* Clone() const override { return new Kvx_INDI_Event(*this); }

    double Value_1 = 0.0;  // mount right ascension in degrees
    double Value_2 = 0.0;  // mount declination in degrees
    int32_t Device_Kind = 0;
    int32_t Exit_Code = 0;  // the INDI server's exit code (1100001)
    int32_t Int_1 = 0;
    int32_t Int_2 = 0;
    int32_t Int_3 = 0;
    bool Flag = false;
    wxString Text_1;
    wxString Text_2;
    wxString Text_3;
    wxString Text_4;
    wxString Text_5;
    wxString Text_6;
    // The property the notification is about (1100028 to 1100031), as it
    // stood when it was sent; shared by the event's copies.
    std::shared_ptr<const Korvinex_INDI::INDI_Property_Snapshot> Property;
};

typedef void (wxEvtHandler::*Kvx_INDI_EventFunction)(Kvx_INDI_Event&);
#define Kvx_INDI_EventHandler(func) wxEVENT_HANDLER_CAST(Kvx_INDI_EventFunction, func)

// A new heap event of the device kind, every other field at its start value;
// the caller fills the payload and hands it to QueueEvent of its window.
Kvx_INDI_Event* New_INDI_Event(int id, int32_t device_kind);
