/*
 * Builds command events and delivers them to a window, either through its queue or by running the
 * handler at once. A plain target leads straight to the window; a guarded one goes through a
 * Window_Link, found in a table keyed by window and shared by the guarded copies. When a window
 * announces that it is going, its link leaves the table and is then cut, so copies still held by
 * senders find null. The logged senders write a line on either side of the delivery.
 */
#include "core/notify.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "core/log.h"

// What the guarded targets of one window share: the window until it is gone.
// A sender holds the mutex while it queues, so that the window's going waits
// for a notification under way and no later one reaches it.
class Window_Link {
public:
    explicit Window_Link(wxEvtHandler* window) : window_(window) {}
    // Reads without the mutex, which is why the pointer is atomic. The answer can be out of date
    // once returned, so queuing goes through Queue instead.
    wxEvtHandler* Window() const { return window_.load(); }
    void Queue(const wxEvent& event) {
        std::lock_guard<std::mutex> hold(mutex_);
        // Test and use happen under one lock, so Cut cannot come between them. The clone is needed
        // because QueueEvent takes ownership of a heap event.
        if (wxEvtHandler* window = window_.load()) window->QueueEvent(event.Clone());
    }
    void Cut() {
        std::lock_guard<std::mutex> hold(mutex_);
        window_.store(nullptr);
    }

private:
    std::mutex mutex_;
    std::atomic<wxEvtHandler*> window_;
};

namespace {

// The link of every window that has guarded targets, while any target of it
// is held or until the window is gone.
struct Link_Table {
    std::mutex mutex;
    std::unordered_map<wxEvtHandler*, std::weak_ptr<Window_Link>> links;
};

Link_Table& Links() {
    static Link_Table* table = new Link_Table();  // never destroyed: senders may run at exit
    return *table;
}

// Indexed by the sender's log number, 1 to 5; entry 0 only keeps index and number equal.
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
void Queue(Event_Target target, const wxCommandEvent& event) { Kvx_Queue_Event(target, event); }

// The second line means that the hand-over returned, not that a handler has run. With no window to
// send to, both lines are still written.
void Queue_Logged(int log_number, Event_Target target, const wxCommandEvent& event) {
    Log_Line_Value(Before_Texts[log_number], event.GetId(), 37);
    Queue(target, event);
    Log_Line_Value(After_Texts[log_number], event.GetId(), 37);
}

// Here the handler has finished before the second line is written, so the caller's own event can
// be passed without a copy.
void Process_Now(Event_Target target, wxCommandEvent& event) {
    Log_Line_Value(Before_Texts[1], event.GetId(), 37);
    if (target.Window() != nullptr) target.Window()->ProcessEvent(event);
    Log_Line_Value(After_Texts[1], event.GetId(), 37);
}

}  // namespace

wxEvtHandler* Event_Target::Window() const { return link_ ? link_->Window() : window_; }

// Compares the stored addresses rather than Window(), so the result stays the same after a guarded
// window has gone.
bool Event_Target::Same_Window(const Event_Target& other) const { return window_ == other.window_; }

Event_Target Kvx_Guarded_Target(wxEvtHandler* window) {
    Event_Target target(window);
    if (window == nullptr) return target;
    Link_Table& table = Links();
    std::lock_guard<std::mutex> hold(table.mutex);
    std::weak_ptr<Window_Link>& slot = table.links[window];
    // Null comes back both for a slot just created by the lookup and for one whose targets have
    // all been dropped; either way a new link fills the slot.
    target.link_ = slot.lock();
    if (!target.link_) {
        target.link_ = std::make_shared<Window_Link>(window);
        slot = target.link_;
    }
    // Links of windows that went without telling are let go as they expire.
    if (table.links.size() > 64) {
        // The slot filled above survives this sweep, because target.link_ still holds its link.
        for (auto it = table.links.begin(); it != table.links.end();)
            it = it->second.expired() ? table.links.erase(it) : std::next(it);
    }
    return target;
}

void Kvx_Window_Gone(wxEvtHandler* window) {
    if (window == nullptr) return;
    std::shared_ptr<Window_Link> link;
    {
        Link_Table& table = Links();
        std::lock_guard<std::mutex> hold(table.mutex);
        auto it = table.links.find(window);
        if (it == table.links.end()) return;
        link = it->second.lock();
        table.links.erase(it);
    }
    // Cut runs after the table's mutex is released, so waiting for a sender in mid-queue does not
    // block lookups for other windows.
    if (link) link->Cut();
}

void Kvx_Queue_Event(const Event_Target& target, const wxEvent& event) {
    if (target.link_) {
        target.link_->Queue(event);
        return;
    }
    if (target.window_ != nullptr) target.window_->QueueEvent(event.Clone());
}

wxString Kvx_Event_Text(const std::string& text) {
    if (text.empty()) return wxString();
    wxString converted(text.c_str(), wxConvLibc);
    // An empty result from non-empty bytes is taken as a failed conversion. If the locale cannot
    // decode C3 A9, for instance, this second attempt yields é.
    if (converted.empty()) converted = wxString::FromUTF8(text.c_str());
    return converted;
}

std::string Kvx_Library_Text(const wxString& text) {
    if (text.empty()) return std::string();
    const wxCharBuffer converted = text.mb_str(wxConvLibc);
    // The text is known to be non-empty here, so a null or zero-length buffer means that the
    // locale failed and UTF-8 is used.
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

// The other senders fix the type to wxEVT_TEXT; here the receiver's event table must match the
// caller's type as well as the id.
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

// The handler runs inside this call, so its effects are in place when the caller continues, unlike
// with the queued senders.
void Kvx_SendEvent_Now(Event_Target target, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    Process_Now(target, event);
}

void Kvx_SendEvent_Value_Now(Event_Target target, int value, int id) {
    wxCommandEvent event = Build_Event(target, wxEVT_TEXT, id);
    event.SetInt(value);
    Process_Now(target, event);
}
