#pragma once
// Notifications: workers, processors, timers and dialogs tell a window that
// something happened by sending it a numbered command event. The receiving
// window's static event table maps the id to a handler on the UI thread.

#include <string>
#include <wx/event.h>

// Names the window a notification goes to. Non-owning; copied freely.
class Event_Target {
public:
    explicit Event_Target(wxEvtHandler* window = nullptr) : window_(window) {}
    wxEvtHandler* Window() const { return window_; }

private:
    wxEvtHandler* window_;
};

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
