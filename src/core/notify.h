#pragma once
// Notifications: workers, processors, timers and dialogs tell a window that
// something happened by sending it a numbered command event. The receiving
// window's static event table maps the id to a handler on the UI thread.

#include <memory>
#include <string>
#include <wx/event.h>

class Window_Link;

// Names the window a notification goes to. Non-owning; copied freely.
//
// A plain target names a window that outlives every sender (the main window,
// whose workers are stopped before it goes). A guarded target
// (Kvx_Guarded_Target) names a window that may close while a thread still
// sends to it: once the window has called Kvx_Window_Gone, sending through
// any copy of the target does nothing.
class Event_Target {
public:
    explicit Event_Target(wxEvtHandler* window = nullptr) : window_(window) {}
    // The window, or null for none and for a guarded window that is gone.
    wxEvtHandler* Window() const;
    // The same window (or both none); a guarded target and a plain one of
    // the same window are the same.
    bool Same_Window(const Event_Target& other) const;

private:
    friend Event_Target Kvx_Guarded_Target(wxEvtHandler* window);
    friend void Kvx_Queue_Event(const Event_Target& target, const wxEvent& event);
    wxEvtHandler* window_;
    std::shared_ptr<Window_Link> link_;  // guarded targets only
};

// A target for the window that is cut when the window calls
// Kvx_Window_Gone. Every guarded target of one window shares its link.
Event_Target Kvx_Guarded_Target(wxEvtHandler* window);
// Called by a window that threads may send to, first thing in its
// destructor: no notification is queued to it through a guarded target once
// this returns (one being queued meanwhile has been queued before it returns).
void Kvx_Window_Gone(wxEvtHandler* window);
// Hands a heap copy of the event to the target's queue (nothing for none or
// for a window that is gone).
void Kvx_Queue_Event(const Event_Target& target, const wxEvent& event);

// Queued senders: safe from any thread. Each writes a line before and after
// handing the event over.
void Kvx_SendEvent_Id(Event_Target target, int id);
void Kvx_SendEvent_Value(Event_Target target, int value, int id);
void Kvx_SendEvent_Text(Event_Target target, const std::string& text, int id);
void Kvx_SendEvent_Text_Value(Event_Target target, const std::string& text, int value, int id);
void Kvx_SendEvent_Type(Event_Target target, wxEventType type, int id);

// Queued and silent: for notifications sent once per frame or per tick.
void Kvx_Post_Quiet_Value(Event_Target target, int value, int id);
// The same with a second value, carried in the event's extra long.
void Kvx_Post_Quiet_Values(Event_Target target, int value, long extra, int id);

// Processed at once on the calling thread: the UI thread only.
void Kvx_SendEvent_Now(Event_Target target, int id);
void Kvx_SendEvent_Value_Now(Event_Target target, int value, int id);

// The string payload of a notification: the caller's bytes in the locale's
// multibyte conversion, falling back to UTF-8 when the locale cannot take them.
wxString Kvx_Event_Text(const std::string& text);
// The other way: a text of the user for a library, in the locale's
// multibyte conversion, or UTF-8 when the locale cannot hold it.
std::string Kvx_Library_Text(const wxString& text);
