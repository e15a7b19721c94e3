// The INDI control panel's window, its INDI callbacks, and its device pages,
// group pages and property blocks as devices and properties come and go.

#include "indi/ui/indi_control_panel.h"

#include <exception>
#include <functional>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include "core/control_factory.h"
#include "core/control_sizes.h"
#include "core/log.h"
#include "core/notify.h"
#include "core/paths.h"
#include "core/screen_fit.h"
#include "indi/library_devices.h"
#include "indi/ui/indi_server_login_dialog.h"
#include "indi/ui/property_fields.h"

using Korvinex_INDI::INDI_Property_Snapshot;
using Property_Fields::Make_Key;

namespace {

// Every window below the sizer, through its nested sizers.
void Collect_Windows(wxSizer* sizer, std::vector<wxWindow*>& windows) {
    if (sizer == nullptr) return;
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->IsWindow())
            windows.push_back(item->GetWindow());
        else if (item->IsSizer())
            Collect_Windows(item->GetSizer(), windows);
    }
}

std::string Text_Of(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

UI_Indi_Gui::UI_Indi_Gui(Adv_Config* config, wxWindow* owner, bool* open_flag)
    : wxDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      Open_Flag(open_flag),
      config(config) {
    SetTitle("INDI Control Panel");
    Set_App_Font(font, 8, Font_Family_Default, false);
    Build_Layout();
    Bind_Events();

    // The login dialog sets this client's server and connects it; it
    // destroys itself once its modal run ends.
    auto* login = new UI_Indi_Connect(this, config);
    // Only a login that connected gives a panel; any other end (Cancel, the
    // close box, a modal run ended from outside) gives it up.
    if (login->ShowModal() == 1 || !isServerConnected()) {
        Destroy();
        return;
    }
    Login_Done = true;
    this->owner = owner;
    if (Open_Flag != nullptr) *Open_Flag = true;
}

UI_Indi_Gui::~UI_Indi_Gui() {
    // Only a panel that got past its login set the owner's flag; a panel
    // given up at its login leaves the flag of another panel alone.
    if (Login_Done && Open_Flag != nullptr) *Open_Flag = false;
    // Ends the connection and the listening thread, so no callback queues
    // to the panel any more.
    disconnectServer(0);
    Korvinex_INDI::Release_Devices(*this);
    Forget_Devices();
}

void UI_Indi_Gui::Detach_Owner() {
    Open_Flag = nullptr;
    owner = nullptr;
}

void UI_Indi_Gui::Build_Layout() {
    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSP_3D | wxSP_LIVE_UPDATE | wxSP_PERMIT_UNSPLIT, "splitter");
    Device_Notebook = new wxNotebook(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP, "notebook");

    auto* log_sizer = new wxBoxSizer(wxVERTICAL);
    log_panel = Make_Panel(splitter, log_sizer, false);
    Log_List = new wxListBox(log_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "listBox");
    Log_List->SetFont(font);
    log_sizer->Add(Log_List, 1, wxEXPAND | wxALL, 5);

    splitter->SplitHorizontally(Device_Notebook, log_panel, -100);
    splitter->SetMinimumPaneSize(5);
    splitter->SetSashGravity(1.0);
    splitter->SetSashPosition(450);
    // Checked again after the splitter has taken each new size, until it has
    // room for both panes.
    splitter->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (!log_room_kept) CallAfter(&UI_Indi_Gui::Keep_Log_Room);
    });

    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(splitter, 1, wxEXPAND);
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    main_sizer->Add(inner, 1, wxEXPAND | wxALL, 5);
    SetSizer(main_sizer);
    SetSize(Panel_Width, Panel_Height);
    // On a screen smaller than that (a netbook's 1024 x 600), no larger than
    // the screen: the property pages scroll.
    Keep_Inside_Work_Area(this);
    Layout();
    Centre(wxBOTH);
}

void UI_Indi_Gui::Keep_Log_Room() {
    if (log_room_kept || splitter == nullptr || !splitter->IsSplit() || !IsShownOnScreen()) return;
    // A splitter still at the few pixels the window was first given has no
    // room to share yet.
    if (splitter->GetClientSize().y < 3 * Log_Height) return;
    log_room_kept = true;
    if (log_panel->GetSize().y < Log_Height) splitter->SetSashPosition(-Log_Height);
}

void UI_Indi_Gui::Bind_Events() {
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    // A page's labels are measured again once it shows: the toolkit takes
    // up the fonts and the theme of a page only then.
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        Fit_Shown_Pages();
        event.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) CallAfter(&UI_Indi_Gui::Fit_Shown_Pages);
        event.Skip();
    });
    // A switch button's style changes after it was measured (the theme
    // widens its padding in steps once its label is in): it is measured
    // again.
    Bind(Kvx_EVT_STYLE_CHANGED, [this](wxCommandEvent&) { Schedule_Button_Fit(); }, Id_Switch_Button);
    Bind(wxEVT_BUTTON, &UI_Indi_Gui::On_Switch, this, Id_Switch_Button);
    Bind(wxEVT_CHOICE, &UI_Indi_Gui::On_Switch, this, Id_Switch_Choice);
    Bind(wxEVT_CHECKBOX, &UI_Indi_Gui::On_Switch, this, Id_Switch_Check);
    Bind(wxEVT_BUTTON, &UI_Indi_Gui::On_Text_Set, this, Id_Text_Set);
    Bind(wxEVT_BUTTON, &UI_Indi_Gui::On_Number_Set, this, Id_Number_Set);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Message, this, Notice_Message);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Device_Event, this, Notice_Device_Added);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::Rebuild_Pages, this, Notice_Property_Added);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::Rebuild_Pages, this, Notice_Property_Removed);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Device_Event, this, Notice_Device_Removed);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Server_State, this, Notice_Server_Connected);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Server_State, this, Notice_Server_Lost);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Switch_Update, this, Notice_Switch_Update);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Text_Update, this, Notice_Text_Update);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Number_Update, this, Notice_Number_Update);
    Bind(Kvx_INDI_Event_Type, &UI_Indi_Gui::On_Event_Error, this, Notice_Event_Error);
}

void UI_Indi_Gui::Panel_Log(const wxString& text, const wxString& detail) {
    Put_On_Top(text + " " + detail);
    Log_Line(Log_Tag + Text_Of(text) + " " + Text_Of(detail), 37);
}

void UI_Indi_Gui::Put_On_Top(const wxString& line) {
    Log_List->Insert(line, 0);
    Log_List->SetSelection(0);
}

const Widget_Entry* UI_Indi_Gui::Find_Entry(int kind, const std::string& element_key) const {
    switch (kind) {
        case INDI_Property_Snapshot::Number: {
            const int k = Entry_Index(Number_Map, element_key);
            return k > 0 ? Number_Entries[k - 1].get() : nullptr;
        }
        case INDI_Property_Snapshot::Switch: {
            const int k = Entry_Index(Switch_Map, element_key);
            return k > 0 ? Switch_Entries[k - 1].get() : nullptr;
        }
        case INDI_Property_Snapshot::Text: {
            const int k = Entry_Index(Text_Map, element_key);
            return k > 0 ? Text_Entries[k - 1].get() : nullptr;
        }
        default: return nullptr;
    }
}

int UI_Indi_Gui::Entry_Index(const std::map<std::string, int32_t>& map, const std::string& key) const {
    const auto found = map.find(key);
    return found != map.end() ? found->second : 0;
}

// ---------------------------------------------------------------------------
// INDI callbacks (listening thread): copy and queue, nothing else.

void UI_Indi_Gui::Queue(Kvx_INDI_Event* event) { QueueEvent(event); }

// The names travel in the event's copy as the library has them; the
// command string and the texts are for reading only.
void UI_Indi_Gui::Queue_Device_Event(int id, int what, const char* device) {
    auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, id);
    auto names = std::make_shared<INDI_Property_Snapshot>();
    names->device = device != nullptr ? device : "";
    event->SetString(Kvx_Event_Text(names->device));
    event->Property = names;
    event->Int_2 = what;
    Queue(event);
}

void UI_Indi_Gui::newDevice(INDI::BaseDevice device) {
    Queue_Device_Event(Notice_Device_Added, 2, device.getDeviceName());
    Keep_Device(device);
}

void UI_Indi_Gui::removeDevice(INDI::BaseDevice device) {
    Queue_Device_Event(Notice_Device_Removed, 3, device.getDeviceName());
    Forget_Device(device.getDeviceName() != nullptr ? device.getDeviceName() : "");
    Korvinex_INDI::Release_Device(device);
}

void UI_Indi_Gui::Keep_Device(INDI::BaseDevice device) {
    const std::string name = device.getDeviceName() != nullptr ? device.getDeviceName() : "";
    std::lock_guard<std::mutex> hold(Devices_Lock);
    const auto known = Announced_Devices.find(name);
    if (known != Announced_Devices.end()) {
        // The same device announced twice is kept; one the library has
        // replaced is let go of.
        if (static_cast<INDI::BaseDevice*>(known->second) == static_cast<INDI::BaseDevice*>(device)) return;
        Korvinex_INDI::Release_Device(known->second);
        Announced_Devices.erase(known);
    }
    Announced_Devices.emplace(name, device);
}

void UI_Indi_Gui::Forget_Device(const std::string& name) {
    std::lock_guard<std::mutex> hold(Devices_Lock);
    Announced_Devices.erase(name);
}

void UI_Indi_Gui::Forget_Devices() {
    std::lock_guard<std::mutex> hold(Devices_Lock);
    Announced_Devices.clear();
}

void UI_Indi_Gui::newProperty(INDI::Property property) {
    auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, Notice_Property_Added);
    event->Property = Korvinex_INDI::Snapshot_Of(property);
    event->Int_2 = 0;
    Queue(event);
}

void UI_Indi_Gui::updateProperty(INDI::Property property) {
    int id = 0;
    switch (property.getType()) {
        case INDI_SWITCH: id = Notice_Switch_Update; break;
        case INDI_TEXT: id = Notice_Text_Update; break;
        case INDI_NUMBER: id = Notice_Number_Update; break;
        default: return;  // lights and BLOBs are not shown
    }
    auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, id);
    event->Property = Korvinex_INDI::Snapshot_Of(property);
    Queue(event);
}

void UI_Indi_Gui::removeProperty(INDI::Property property) {
    auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, Notice_Property_Removed);
    event->Int_2 = 1;
    event->Property = Korvinex_INDI::Snapshot_Of(property);
    event->Text_4 = Kvx_Event_Text(event->Property->name);
    event->Text_5 = Kvx_Event_Text(event->Property->group);
    event->Text_6 = Kvx_Event_Text(event->Property->device);
    Queue(event);
    Korvinex_INDI::Free_Blob_Memory(property);
}

void UI_Indi_Gui::newMessage(INDI::BaseDevice device, int message_id) {
    auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, Notice_Message);
    event->SetString(Kvx_Event_Text(device.messageQueue(message_id)));
    Queue(event);
}

void UI_Indi_Gui::serverConnected() {
    Queue(new Kvx_INDI_Event(Kvx_INDI_Event_Type, Notice_Server_Connected));
    Log_Line("[INDI PANEL] Connected to INDI server", 37);
}

void UI_Indi_Gui::serverDisconnected(int exit_code) {
    Log_Line_Value("[INDI PANEL] Disconnected from INDI Server", exit_code, 37);
    if (exit_code != 0) {
        auto* event = new Kvx_INDI_Event(Kvx_INDI_Event_Type, Notice_Server_Lost);
        event->Int_2 = exit_code;
        Queue(event);
    }
    // The library drops the devices once the connection has ended; the
    // panel only ever kept copies of them.
    Korvinex_INDI::Release_Devices(*this);
    Forget_Devices();
}

// ---------------------------------------------------------------------------
// Server and devices

void UI_Indi_Gui::On_Server_State(Kvx_INDI_Event& event) {
    if (event.GetId() != Notice_Server_Lost) return;
    wxMessageBox(wxString::Format("INDI Server has disconnected with exit code: %d", event.Int_2), "INDI Server",
                 wxOK | wxICON_INFORMATION, this);
    Destroy();
}

void UI_Indi_Gui::On_Device_Event(Kvx_INDI_Event& event) {
    if (!event.Property) return;
    const std::string& name = event.Property->device;
    // The client library may announce a device again without having
    // removed it (it does so for the other devices when one goes); the
    // device keeps its page, and its properties defined again replace
    // their blocks.
    if (event.Int_2 == 2 && Device_Map.find(name) == Device_Map.end())
        Add_Device_Page(name);
    else if (event.Int_2 == 3)
        Remove_Device(name);
}

int UI_Indi_Gui::Add_Device_Page(const std::string& name) {
    auto* page = new wxPanel(Device_Notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* book = new wxNotebook(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_LEFT, "notebook");
    book->SetSize(Panel_Width, Panel_Height);
    Device_Books.push_back(book);
    Device_Pages.push_back(page);
    const int index = Next_Device++;
    Device_Map[name] = index;
    Device_Notebook->AddPage(page, wxString::FromUTF8(name), false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(book, 1, wxEXPAND);
    page->SetSizer(sizer);
    return index;
}

void UI_Indi_Gui::Remove_Device(const std::string& name) {
    const auto found = Device_Map.find(name);
    if (found == Device_Map.end()) return;
    const int d = found->second;
    Device_Map.erase(found);

    // The device's keys go with its pages, so that the device defined again
    // gets pages of its own and nothing reaches the destroyed widgets.
    for (Shown_Property& record : Property_Records)
        if (!record.removed && record.device == name) Forget_Property(record);
    for (size_t g = 0; g < Shown_Groups.size(); ++g)
        if (Shown_Groups[g].device == name && Group_Pages[g] != nullptr) Forget_Group(static_cast<int>(g));

    if (wxNotebook* book = Device_Books[d]) {
        book->DeleteAllPages();
        book->Destroy();
        Device_Books[d] = nullptr;
    }
    if (wxPanel* page = Device_Pages[d]) {
        const int at = Device_Notebook->FindPage(page);
        if (at != wxNOT_FOUND) Device_Notebook->DeletePage(static_cast<size_t>(at));
        Device_Pages[d] = nullptr;
    }
    Schedule_Layout(-1);
}

// ---------------------------------------------------------------------------
// Properties

void UI_Indi_Gui::Rebuild_Pages(Kvx_INDI_Event& event) {
    try {
        if (event.Int_2 == 0 && event.Property)
            Add_Property(event.Property);
        else if (event.Int_2 == 1 && event.Property)
            Remove_Property(event.Property->device, event.Property->name);
        else
            Schedule_Layout(-1);
    } catch (const std::exception& e) {
        Log_Line(Log_Tag + "Error generating the INDI UI (Properties)" + e.what(), 37);
        wxMessageBox(wxString("Error generating the INDI UI for the properties group. The exact error is detailed "
                              "below:\n\n") +
                         wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_ERROR, this);
    }
}

void UI_Indi_Gui::Add_Property(const std::shared_ptr<const INDI_Property_Snapshot>& property) {
    const std::string& device = property->device;
    // A property defined again while its block is shown: the old block
    // goes, so that no widget is left that the device's reports no longer
    // reach.
    if (Property_Map.find(Make_Key(device, property->name)) != Property_Map.end())
        Remove_Property(device, property->name);
    const auto known = Device_Map.find(device);
    const int d = known != Device_Map.end() ? known->second : Add_Device_Page(device);

    const std::string group_key = Make_Key(device, property->group);
    if (Group_Map.find(group_key) == Group_Map.end()) {
        Group_Map[group_key] = Next_Group++;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        Group_Sizers.push_back(sizer);
        auto* page = new wxScrolledWindow(Device_Books[d], wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxHSCROLL | wxVSCROLL, "panel");
        page->SetSizer(sizer);
        page->SetScrollRate(1, 1);
        Group_Pages.push_back(page);
        Shown_Groups.push_back({device, property->group});
        Device_Books[d]->AddPage(page, wxString::FromUTF8(property->group), false);
    }

    const int p = Next_Property++;
    Property_Map[Make_Key(device, property->name)] = p;
    auto* block = new wxBoxSizer(wxVERTICAL);
    Property_Sizers.push_back(block);
    const int g = Group_Map[group_key];
    Group_Sizers[g]->Add(block, 0, wxEXPAND | wxALL, 5);
    Shown_Property record;
    record.index = p;
    record.device = device;
    record.name = property->name;
    record.group_index = g;
    if (property->kind != INDI_Property_Snapshot::Other)
        record.vector = std::make_shared<INDI_Property_Snapshot>(*property);
    Property_Records.push_back(std::move(record));

    const std::shared_ptr<INDI_Property_Snapshot>& vector = Property_Records.back().vector;
    switch (property->kind) {
        case INDI_Property_Snapshot::Switch: Build_Switch_Vector(vector, g); break;
        case INDI_Property_Snapshot::Number: Build_Number_Vector(vector, g); break;
        case INDI_Property_Snapshot::Text: Build_Text_Vector(vector, g); break;
        default: break;  // lights and BLOBs: their page and index only
    }
    Schedule_Layout(g);
}

void UI_Indi_Gui::Remove_Property(const std::string& device, const std::string& name) {
    const auto found = Property_Map.find(Make_Key(device, name));
    if (found == Property_Map.end() || found->second < 1) {
        Schedule_Layout(-1);
        return;
    }
    const int p = found->second;
    Shown_Property& record = Property_Records[p - 1];
    if (record.removed) {
        Schedule_Layout(-1);
        return;
    }
    Forget_Property(record);

    std::vector<wxWindow*> windows;
    Collect_Windows(Property_Sizers[p - 1], windows);
    for (wxWindow* window : windows) window->Destroy();

    // A group page left without widgets goes; the group's next property
    // gets a new page at the end of the device's notebook.
    for (size_t g = 0; g < Group_Pages.size(); ++g) {
        wxScrolledWindow* page = Group_Pages[g];
        if (page == nullptr || Shown_Groups[g].device != device || !page->GetChildren().IsEmpty()) continue;
        wxNotebook* book = dynamic_cast<wxNotebook*>(page->GetParent());
        Forget_Group(static_cast<int>(g));
        const int at = book != nullptr ? book->FindPage(page) : wxNOT_FOUND;
        if (at != wxNOT_FOUND) book->DeletePage(static_cast<size_t>(at));
    }
    Schedule_Layout(record.group_index);
}

void UI_Indi_Gui::Forget_Property(Shown_Property& record) {
    for (const std::string& key : record.element_keys) {
        Switch_Map.erase(key);
        Number_Map.erase(key);
        Text_Map.erase(key);
    }
    for (Widget_Entry* entry : record.entries) *entry = Widget_Entry{entry->element_name, {}, {}, {}};
    const auto mapped = Property_Map.find(Make_Key(record.device, record.name));
    if (mapped != Property_Map.end() && mapped->second == record.index) Property_Map.erase(mapped);
    record.element_keys.clear();
    record.entries.clear();
    record.vector.reset();
    record.removed = true;
}

void UI_Indi_Gui::Forget_Group(int group) {
    const std::string key = Make_Key(Shown_Groups[group].device, Shown_Groups[group].name);
    const auto found = Group_Map.find(key);
    if (found != Group_Map.end() && found->second == group) Group_Map.erase(found);
    // The blocks' sizers belong to the page's sizer and go with it.
    for (size_t p = 0; p < Property_Records.size(); ++p)
        if (Property_Records[p].group_index == group) Property_Sizers[p] = nullptr;
    Group_Pages[group] = nullptr;
    Group_Sizers[group] = nullptr;
    Layout_Groups.erase(group);
}

void UI_Indi_Gui::Schedule_Layout(int group) {
    if (group >= 0) Layout_Groups.insert(group);
    if (Layout_Pending) return;
    Layout_Pending = true;
    // One layout after the events queued so far, however many properties
    // they add: a device defining hundreds of them is laid out once.
    CallAfter(&UI_Indi_Gui::Finish_Layout);
}

void UI_Indi_Gui::Finish_Layout() {
    Layout_Pending = false;
    for (int group : Layout_Groups)
        if (wxScrolledWindow* page = Group_Pages[group]) Fit_Page(page);
    Layout_Groups.clear();
    Layout();
    Fit_Shown_Pages();
}

void UI_Indi_Gui::Fit_Shown_Pages() {
    for (wxScrolledWindow* page : Group_Pages)
        if (page != nullptr && page->IsShownOnScreen()) Fit_Page(page);
}

void UI_Indi_Gui::Fit_Page(wxScrolledWindow* page) {
    // The labels, fields and buttons were measured as they were made, in
    // whatever font the toolkit had taken up by then: every one is measured
    // again in the font it is shown in.
    Update_Control_Sizes(page);
    Widen_Switch_Buttons(page);
    page->FitInside();
    page->Layout();
}

bool UI_Indi_Gui::Widen_Switch_Buttons(wxScrolledWindow* page) {
    bool grown = false;
    for (wxWindow* child : page->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button == nullptr || button->GetId() != Id_Switch_Button) continue;
        button->InvalidateBestSize();
        const wxSize min = button->GetMinSize();
        const int needed = button->GetBestSize().GetWidth();
        if (needed <= min.GetWidth()) continue;
        button->SetMinSize(wxSize(needed, min.GetHeight()));
        grown = true;
    }
    return grown;
}

void UI_Indi_Gui::Schedule_Button_Fit() {
    if (Button_Fit_Pending) return;
    Button_Fit_Pending = true;
    // Once for all the changes reported so far.
    CallAfter(&UI_Indi_Gui::Fit_Switch_Buttons);
}

void UI_Indi_Gui::Fit_Switch_Buttons() {
    Button_Fit_Pending = false;
    for (wxScrolledWindow* page : Group_Pages) {
        if (page == nullptr || !Widen_Switch_Buttons(page)) continue;
        page->FitInside();
        page->Layout();
    }
}
