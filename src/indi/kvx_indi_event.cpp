/*
 * Defines the notification's event type and builds heap events tagged with a device kind.
 */
#include "indi/kvx_indi_event.h"

wxDEFINE_EVENT(Kvx_INDI_Event_Type, Kvx_INDI_Event);

Kvx_INDI_Event* New_INDI_Event(int id, int32_t device_kind) {
    auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, id);
    event->Device_Kind = device_kind;
    return event;
}
