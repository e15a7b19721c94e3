#pragma once
// The notification that the INDI device clients queue to the main window from
// their listening threads: a command event of the program's own type whose id
// says what happened and whose fields carry the data. The same event type
// also carries the messages between the plate-solving worker, the astrometry
// dialog and the connection-parameters dialog (ids 0 to 8) and those of the
// INDI control panel and configurator (ids 1000 to 1015).

#include <cstdint>
#include <wx/event.h>
#include <wx/string.h>

class Kvx_INDI_Event;
wxDECLARE_EVENT(Kvx_INDI_Event_Type, Kvx_INDI_Event);

// The kind of device a client serves; carried in Device_Kind.
enum INDI_Device_Kind : int32_t {
    INDI_Kind_Mount = 0,
    INDI_Kind_Camera = 1,
    INDI_Kind_Filter_Wheel = 2,
    INDI_Kind_Focuser = 3,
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
};

typedef void (wxEvtHandler::*Kvx_INDI_EventFunction)(Kvx_INDI_Event&);
#define Kvx_INDI_EventHandler(func) wxEVENT_HANDLER_CAST(Kvx_INDI_EventFunction, func)

// A new heap event of the device kind, every other field at its start value;
// the caller fills the payload and hands it to QueueEvent of its window.
Kvx_INDI_Event* New_INDI_Event(int id, int32_t device_kind);
