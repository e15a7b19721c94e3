#pragma once
// UI_Indi_Gui: the "INDI Control Panel", a modeless window that operates any
// device of an INDI server through the server's own property definitions.
// It is an INDI client of its own, connected through the INDI server login
// dialog: every device gets a page of the top notebook, every property group
// of a device a page of the device's notebook, and every number, switch and
// text property a block of widgets on its group's page. The user's edits go
// to the device; the device's reports, new properties and deleted ones
// change the pages as they come. A message list below the pages shows the
// devices' messages and the panel's own diagnostics.
//
// Threads: the client library calls the INDI callbacks on its listening
// thread. They only copy what they were told into an event queued to the
// panel; everything else runs on the user-interface thread, in the order of
// the queue. The panel never keeps or uses the library's own device and
// property objects: each property shown has the panel's own copy, which the
// device's reports refresh and which the panel changes and sends.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <libindi/baseclient.h>
#include <wx/dialog.h>
#include <wx/font.h>

#include "astro/maths.h"
#include "indi/kvx_indi_event.h"
#include "indi/property_snapshot.h"

struct Adv_Config;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxNotebook;
class wxPanel;
class wxScrolledWindow;
class wxSpinCtrlDouble;
class wxSplitterWindow;
class wxTextCtrl;
class wxWindow;

// One element shown on the panel and the widgets it is shown and operated
// with. The vector is the panel's copy of the element's vector, shared by
// the entries of its elements; only the field of the vector's kind is set.
// When the property goes, the entry keeps its place but loses its vector
// and widgets.
struct Widget_Entry {
    std::string element_name;
    std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot> number_vector;
    std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot> switch_vector;
    std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot> text_vector;
    wxCheckBox* check_box = nullptr;
    wxSpinCtrlDouble* spin_field = nullptr;
    wxButton* button = nullptr;  // the switch's button, or the vector's "Set"
    wxChoice* choice = nullptr;
    wxTextCtrl* text_field = nullptr;
    // The user has changed the field: the device's reports leave it alone
    // until "Set" sends it or the user leaves the vector's block.
    bool edited = false;
};

class UI_Indi_Gui : public wxDialog, public INDI::BaseClient {
public:
    // Builds the panel and runs the server login. When the login is given
    // up the panel destroys itself (Logged_In is false); otherwise it sets
    // the flag and the caller shows it. The flag is the owner's record that
    // a panel is open; the panel clears it when it goes.
    UI_Indi_Gui(Adv_Config* config, wxWindow* owner, bool* open_flag);
    ~UI_Indi_Gui() override;

    // The widgets the user operates.
    enum Widget_Id {
        Id_Switch_Button = 1011,
        Id_Switch_Choice = 1012,
        Id_Switch_Check = 1013,
        Id_Text_Set = 1014,
        Id_Number_Set = 1015,
    };
    // The panel's notifications to itself (Kvx_INDI_Event ids).
    enum Notice_Id {
        Notice_Message = 1000,
        Notice_Device_Added = 1001,
        Notice_Property_Added = 1002,
        Notice_Property_Removed = 1003,
        Notice_Device_Removed = 1004,
        Notice_Server_Connected = 1005,
        Notice_Server_Lost = 1006,
        Notice_Switch_Update = 1007,
        Notice_Text_Update = 1008,
        Notice_Number_Update = 1009,
        Notice_Event_Error = 1010,
    };

    bool Logged_In() const { return Login_Done; }
    // The owner is going away before the panel: the panel no longer
    // writes to its flag.
    void Detach_Owner();

    // text + " " + detail as the newest line of the message list and of the
    // log.
    void Panel_Log(const wxString& text, const wxString& detail);

    wxNotebook* Devices() const { return Device_Notebook; }
    wxListBox* Messages() const { return Log_List; }
    // The entry of an element ("device:vector:element") of a number, switch
    // or text vector (INDI_Property_Snapshot::Kind); null when none is shown.
    const Widget_Entry* Find_Entry(int kind, const std::string& element_key) const;

    static constexpr int Control_Width = 300;

protected:
    // ---- INDI callbacks (listening thread).
    void newDevice(INDI::BaseDevice device) override;
    void removeDevice(INDI::BaseDevice device) override;
    void newProperty(INDI::Property property) override;
    void updateProperty(INDI::Property property) override;
    void removeProperty(INDI::Property property) override;
    void newMessage(INDI::BaseDevice device, int message_id) override;
    void serverConnected() override;
    void serverDisconnected(int exit_code) override;

private:
    // What the panel keeps of each property it has shown, by property index.
    struct Shown_Property {
        int index = 0;
        std::string device;
        std::string name;
        int group_index = -1;
        std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot> vector;  // null for lights and BLOBs
        std::vector<std::string> element_keys;
        std::vector<Widget_Entry*> entries;
        bool removed = false;
    };

    void Build_Layout();
    void Bind_Events();
    void Queue(Kvx_INDI_Event* event);
    void Queue_Device_Event(int id, int what, const char* device);

    // ---- Pages.
    void On_Server_State(Kvx_INDI_Event& event);
    void On_Device_Event(Kvx_INDI_Event& event);
    void Rebuild_Pages(Kvx_INDI_Event& event);
    int Add_Device_Page(const std::string& name);
    void Remove_Device(const std::string& name);
    void Add_Property(const std::shared_ptr<const Korvinex_INDI::INDI_Property_Snapshot>& property);
    void Remove_Property(const std::string& device, const std::string& name);
    // Forgets a property's keys and entries (its widgets are gone or going).
    void Forget_Property(Shown_Property& record);
    void Forget_Group(int group);
    void Schedule_Layout(int group);
    void Finish_Layout();
    // Measures the controls of the pages on the screen again (see Fit_Page).
    void Fit_Shown_Pages();
    // Measures every control of a group page again in the font it is shown
    // in, widens its switch buttons for their labels where they were made
    // narrower, and lays the page out again.
    void Fit_Page(wxScrolledWindow* page);
    // Gives each switch button of the page at least the width the toolkit
    // now measures for it; whether any grew.
    bool Widen_Switch_Buttons(wxScrolledWindow* page);
    // Widens the switch buttons of every page, once after the style changes
    // reported so far.
    void Schedule_Button_Fit();
    void Fit_Switch_Buttons();

    // ---- Blocks.
    void Build_Switch_Vector(const std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot>& vector, int group);
    void Build_Number_Vector(const std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot>& vector, int group);
    void Build_Text_Vector(const std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot>& vector, int group);
    // The block's grid after its title strip; registers element i of the
    // vector in the kind's map and list and returns its new entry.
    Widget_Entry* Register_Element(const Korvinex_INDI::INDI_Property_Snapshot& vector, size_t i);
    void Add_Title_Strip(const Korvinex_INDI::INDI_Property_Snapshot& vector, int group);
    void Finish_Block(wxSizer* grid);
    wxWindow* Element_Label(wxWindow* page, const std::string& label);
    wxString Number_Tooltip(const Korvinex_INDI::INDI_Element_Snapshot& element) const;

    // ---- Edits and updates.
    void On_Switch(wxCommandEvent& event);
    void On_Text_Set(wxCommandEvent& event);
    void On_Number_Set(wxCommandEvent& event);
    void On_Switch_Update(Kvx_INDI_Event& event);
    void On_Text_Update(Kvx_INDI_Event& event);
    void On_Number_Update(Kvx_INDI_Event& event);
    void On_Message(Kvx_INDI_Event& event);
    void On_Event_Error(Kvx_INDI_Event& event);
    // Sends the changed copy and keeps it as the vector's copy until the
    // device reports the vector again.
    void Send(const std::shared_ptr<Korvinex_INDI::INDI_Property_Snapshot>& vector,
              const Korvinex_INDI::INDI_Property_Snapshot& changed);
    // Puts a reported copy in place of the panel's copy of the vector.
    void Refresh_Copy(const Korvinex_INDI::INDI_Property_Snapshot& reported);
    void Report_Setting_Error(const std::string& text);
    void Report_Null_Widget(const wxString& prefix, const Widget_Entry* entry, const wxWindow* widget);
    void Report_Null_Element(const wxString& prefix, const Widget_Entry* entry, bool element_found,
                             const wxWindow* widget, const wxString& kind);
    void Report_Update_Error(const wxString& prefix, const wxString& error);

    // ---- The user's typing. A field the user changes keeps the user's
    // text while the device reports the vector again; the other fields
    // follow the device. "Set" ends the edit (the next report shows what
    // the device took); so does the focus leaving the vector's block for
    // another control of the panel, which shows the device's value again.
    void Watch_Edits(wxWindow* field, Widget_Entry* entry, const std::string& device, const std::string& name);
    void Watch_Leaving(wxWindow* widget, const std::string& device, const std::string& name);
    void Check_Edits_Left(const std::string& device, const std::string& name);
    Shown_Property* Record_Of(const std::string& device, const std::string& name);
    // Clears the edits of the vector's fields; with show, puts the device's
    // last reported values in them.
    void End_Edits(const Shown_Property& record, bool show);
    void Show_Number(const Widget_Entry& shown, const std::string& vector_name,
                     const Korvinex_INDI::INDI_Element_Snapshot& element);
    void Show_Text(const Widget_Entry& shown, const Korvinex_INDI::INDI_Element_Snapshot& element);
    // Set while the panel itself writes device values into fields.
    bool Showing_Device_Values = false;
    void Put_On_Top(const wxString& line);
    int Entry_Index(const std::map<std::string, int32_t>& map, const std::string& key) const;

    // ---- Members.
    std::vector<wxNotebook*> Device_Books;     // by device index; null once removed
    std::vector<wxScrolledWindow*> Group_Pages;  // by group index; null once removed
    std::vector<wxBoxSizer*> Group_Sizers;
    std::vector<wxBoxSizer*> Property_Sizers;  // by property index - 1
    std::map<std::string, int32_t> Property_Map;
    std::map<std::string, int32_t> Device_Map;
    std::map<std::string, int32_t> Group_Map;
    std::map<std::string, int32_t> Switch_Map;
    std::map<std::string, int32_t> Text_Map;
    std::map<std::string, int32_t> Number_Map;
    int32_t Next_Device = 0;
    int32_t Next_Group = 0;
    int32_t Next_Property = 1;
    int32_t Next_Switch = 1;
    int32_t Next_Text = 1;
    int32_t Next_Number = 1;
    std::vector<std::unique_ptr<Widget_Entry>> Number_Entries;
    std::vector<std::unique_ptr<Widget_Entry>> Switch_Entries;
    std::vector<std::unique_ptr<Widget_Entry>> Text_Entries;
    wxWindow* owner = nullptr;
    const std::string Log_Tag = "[Kvx_INDI_GUI] ";
    const int Panel_Width = 800;
    const int Panel_Height = 600;
    bool* Open_Flag;
    wxFont font;
    wxNotebook* Device_Notebook = nullptr;
    wxListBox* Log_List = nullptr;
    wxSplitterWindow* splitter = nullptr;
    wxPanel* log_panel = nullptr;
    // The log's height below the sash as the panel opens: kept once the
    // window has its real size (a window manager sizes it after it is
    // shown, first at a few pixels, which collapses the log).
    static constexpr int Log_Height = 100;
    bool log_room_kept = false;
    void Keep_Log_Room();
    Korvinex_INDI::maths maths;

    Adv_Config* config;
    std::vector<wxPanel*> Device_Pages;       // by device index, the top notebook's page
    struct Shown_Group {
        std::string device;
        std::string name;
    };
    std::vector<Shown_Group> Shown_Groups;  // by group index
    std::vector<Shown_Property> Property_Records;  // by property index - 1
    std::set<int> Layout_Groups;  // group pages to lay out
    bool Layout_Pending = false;
    bool Button_Fit_Pending = false;  // a widening of the switch buttons is queued
    // Set once the login has connected; only then is the owner's flag ours.
    bool Login_Done = false;

    // The library's devices as it last announced them, by name (INDI
    // callbacks only). When one device goes the library drops the others
    // too and announces them again without a removal; their dropped objects
    // are let go of here, as a removal would.
    void Keep_Device(INDI::BaseDevice device);
    void Forget_Device(const std::string& name);
    void Forget_Devices();
    std::mutex Devices_Lock;
    std::map<std::string, INDI::BaseDevice> Announced_Devices;
};
