#include "core/notify.h"

#include "core/log.h"

namespace {

const char* const Before_Texts[] = {
    "", ">>> Kvx_SendEvent 1 - ID is: ", ">>> Kvx_SendEvent 2 - ID is: ",
    ">>> Kvx_SendEvent 3 - ID is: ", ">>> Kvx_SendEvent 4 - ID is: ",
    ">>> Kvx_SendEvent 5 - ID is: "};
const char* const After_Texts[] = {
    "", ">>> Kvx_SendEvent 1 - Sent: ", ">>> Kvx_SendEvent 2 - Sent: ",
    ">>> Kvx_SendEvent 3 - Sent: ", ">>> Kvx_SendEvent 4 - Sent: ",
    ">>> Kvx_SendEvent 5 - Sent: "};

wxCommandEvent Build_Event(Event_Target target, wxEventType type, int id) {
    wxCommandEvent event(type, id);
    event.SetEventObject(target.Window());
    return event;
}

// Hands a heap copy to the window's thread-safe queue; the toolkit owns it.
void Queue(Event_Target target, const wxCommandEvent& event) {
    if (target.Window() == nullptr) return;
    target.Window()->QueueEvent(event.Clone());
}

void Queue_Logged(int log_number, Event_Target target, const wxCommandEvent& event) {
    Log_Line_Value(Before_Texts[log_number], event.GetId(), 37);
    Queue(target, event);
    Log_Line_Value(After_Texts[log_number], event.GetId(), 37);
}

void Process_Now(Event_Target target, wxCommandEvent& event) {
    Log_Line_Value(Before_Texts[1], event.GetId(), 37);
    if (target.Window() != nullptr) target.Window()->ProcessEvent(event);
    Log_Line_Value(After_Texts[1], event.GetId(), 37);
}

}  // namespace

wxString Kvx_Event_Text(const std::string& text) {
    if (text.empty()) return wxString();
    wxString converted(text.c_str(), wxConvLibc);
    if (converted.empty()) converted = wxString::FromUTF8(text.c_str());
    return converted;
}

std::string Kvx_Library_Text(const wxString& text) {
    if (text.empty()) return std::string();
    const wxCharBuffer converted = text.mb_str(wxConvLibc);
    if (converted.data() != nullptr && converted.length() > 0) return std::string(converted.data(), converted.length());
    return std::string(text.utf8_str());
}

void Kvx_SendEvent_Id(Event_Target target, int id) {
    Queue_Logged(1, target, Build_Event(target, wxEVT_TEXT, id));
}

void Kvx_SendEvent_Value(Event_Target target, int value, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    event.SetInt(value);
    Queue_Logged(2, target, event);
}

void Kvx_SendEvent_Text(Event_Target target, const std::string& text, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    event.SetString(Kvx_Event_Text(text));
    Queue_Logged(3, target, event);
}

void Kvx_SendEvent_Text_Value(Event_Target target, const std::string& text, int value, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    event.SetString(Kvx_Event_Text(text));
    event.SetInt(value);
    Queue_Logged(4, target, event);
}

void Kvx_SendEvent_Type(Event_Target target, wxEventType type, int id) {
    Queue_Logged(5, target, Build_Event(target, type, id));
}

void Kvx_Post_Quiet_Value(Event_Target target, int value, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    event.SetInt(value);
    Queue(target, event);
}

void Kvx_Post_Quiet_Values(Event_Target target, int value, long extra, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    event.SetInt(value);
    event.SetExtraLong(extra);
    Queue(target, event);
}

void Kvx_SendEvent_Now(Event_Target target, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    Process_Now(target, event);
}

void Kvx_SendEvent_Value_Now(Event_Target target, int value, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    event.SetInt(value);
    Process_Now(target, event);
}
