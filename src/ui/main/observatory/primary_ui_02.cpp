/*
 * Sets up and takes down the observatory side of the main window and routes its events. The
 * constructor makes the fonts and binds handlers by id, which works before the controls exist
 * because command events climb from a control to its frame. Build_INDI_Panels comes later: it
 * creates the panels and the astronomy object, then reads the configuration, which also puts the
 * panels into their start state. From then on user input and queued INDI notifications arrive
 * through the same bindings. The destructor saves the configuration, then stops and disconnects
 * the clients before it deletes them and the other owned objects.
 */
#include "ui/main/observatory/primary_ui_02.h"

#include <exception>
#include <initializer_list>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>

#include "app/system_info.h"
#include "astro/maths.h"
#include "core/log.h"
#include "core/paths.h"
#include "indi/indi_cam.h"
#include "indi/indi_focuser.h"
#include "indi/indi_fw.h"
#include "indi/indi_mnt.h"
#include "ui/main/observatory/dynamic_control.h"
#include "ui/main/window/main_ids.h"

Korvinex_Primary_UI_02::Korvinex_Primary_UI_02(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
              "frame") {
    // The panel builders hand these fonts to their controls, so they must be set before
    // Build_INDI_Panels runs.
    Set_App_Font(Font_8, 8, Font_Family_Default, false);
    Set_App_Font(Font_9, 9, Font_Family_Default, false);
    Set_App_Font(Font_10, 10, Font_Family_Default, false);
    Bind_Handlers();
}

// The derived classes are already destroyed when this runs, so a virtual call reaches this class's
// own version, and the pure virtual camera operations must not be called from here.
Korvinex_Primary_UI_02::~Korvinex_Primary_UI_02() {
    Close_INDI_Control_Panel();
    // An exception leaving a destructor would end the program, so a failed write is logged and
    // shown instead, and the cleanup goes on.
    try {
        Advanced_Config.Write_File();
        Log_Line(Log_Tag + "Written adv config", 37);
    } catch (const std::exception& e) {
        Log_Line(Log_Tag + "Unable to write config, defaults will be used: " + e.what(), 37);
        wxMessageBox(wxString("Unable to write config settings. The exact error is detailed "
                              "below:\n\n") +
                         wxString::FromUTF8(e.what()),
                     "Error", wxOK | wxICON_ERROR);
    }

    // The clients leave their servers quietly: no notice of it comes to a
    // window that is going. The main window has stopped the camera before;
    // a mount that is moving is stopped first.
    if (INDI_Mount != nullptr && INDI_Mount->Is_Server_Connected()) {
        // Stop is sent without asking whether the mount moves, and while the connection can still
        // carry it. A failure is only logged, so the disconnecting below still takes place.
        try {
            INDI_Mount->Stop();
        } catch (const std::exception& e) {
            Log_Line(Log_Tag + "Unable to stop the mount: " + e.what(), 31);
        }
    }
    // Every connected client is disconnected before the first one is deleted. The list names its
    // element type because the four pointers have different types and must be converted to the
    // common base. A client that was never created is null and is passed over.
    for (Korvinex_INDI::indi_client* client : std::initializer_list<Korvinex_INDI::indi_client*>{
             INDI_Mount, INDI_Camera, INDI_Filter_Wheel, INDI_Focuser})
        if (client != nullptr && client->Is_Server_Connected()) client->Disconnect_Server(true);
    delete INDI_Mount;
    INDI_Mount = nullptr;
    delete INDI_Camera;
    INDI_Camera = nullptr;
    delete INDI_Filter_Wheel;
    INDI_Filter_Wheel = nullptr;
    delete INDI_Focuser;
    INDI_Focuser = nullptr;
    // The vectors hold plain pointers, so clearing them alone would leak the records.
    // Switch_Labels needs no such loop, since its entries are windows and wxWidgets destroys them
    // with their parent.
    for (std::vector<Dynamic_Control*>* records : {&Number_Controls, &Switch_Controls}) {
        for (Dynamic_Control* record : *records) delete record;
        records->clear();
    }

    delete Maths;
    Maths = nullptr;

    Ssh_Close(Ssh);

    // The pointer stays null until a timer is created. Shutdown comes before the delete so that
    // the timer is ended while its object still exists.
    if (Transit_Timer != nullptr) {
        Transit_Timer->Shutdown();
        delete Transit_Timer;
        Transit_Timer = nullptr;
    }

    Log_Line(Log_Tag + "Primary 02 - Destructor completed", 37);
}

// The ids are written as numbers and must agree with those the controls are created with. A
// control whose id is missing here produces events that reach no handler of this class.
void Korvinex_Primary_UI_02::Bind_Handlers() {
    using Base = Korvinex_Primary_UI_02;
    using Command = void (Base::*)(wxCommandEvent&);
    using Notice = void (Base::*)(Kvx_INDI_Event&);
    // The handlers take wxCommandEvent, which also serves the spin controls, because wxSpinEvent
    // derives from it.
    const auto on = [this](const auto& type, Command handler, std::initializer_list<int> ids) {
        for (int id : ids) Bind(type, handler, this, id);
    };
    // All notifications share one event type and are told apart by id alone, so the numbers below
    // are message numbers and not control ids.
    const auto note = [this](Notice handler, std::initializer_list<int> ids) {
        for (int id : ids) Bind(Kvx_INDI_Event_Type, handler, this, id);
    };

    // Controls, by event type.
    on(wxEVT_BUTTON, &Base::On_Panel_Button,
       {30000, 30001, 30004, 30007, 30010, 30002, 30003, 30005, 30006, 30008, 30009, 30011,
        30012});
    on(wxEVT_BUTTON, &Base::On_Open_INDI_Dialog, {30013, 30014, 30066});
    on(wxEVT_BUTTON, &Base::On_Connect_INDI_Server,
       {30016, 30017, 30018, 30019, 30020, 30021, 30022, 30023});
    on(wxEVT_BUTTON, &Base::On_Connection_Parameters, {30024, 30025, 30026, 30027});
    on(wxEVT_BUTTON, &Base::On_Connect_INDI_Device,
       {30028, 30029, 30030, 30031, 30032, 30033, 30034, 30035});
    on(wxEVT_BUTTON, &Base::On_Mount_Goto, {30036, 30037, 30043, 30050, 30051, 30065});
    on(wxEVT_BUTTON, &Base::On_Mount_Motion, {30038, 30039, 30040, 30041, 30042});
    on(wxEVT_BUTTON, &Base::On_Site_And_Time, {30044, 30045});
    on(wxEVT_BUTTON, &Base::On_Mount_Tracking, {30046, 30047});
    // Both ids belong to one button, which carries 30049 while the mount is parked. The stream
    // button does the same with 30063 and 30064, so each pair goes to a single handler.
    on(wxEVT_BUTTON, &Base::On_Mount_Park, {30048, 30049});
    on(wxEVT_BUTTON, &Base::On_Focuser_Move, {30052, 30053});
    on(wxEVT_BUTTON, &Base::On_Focuser_Limits, {30054, 30056});
    on(wxEVT_BUTTON, &Base::On_Focus_Presets, {30055, 30057, 30058, 30059});
    on(wxEVT_BUTTON, &Base::On_Filter_Change, {30060});
    on(wxEVT_BUTTON, &Base::On_Camera_Control, {30062});
    on(wxEVT_BUTTON, &Base::On_INDI_Camera_Stream, {30063, 30064});
    on(wxEVT_TEXT, &Base::On_Host_Port_Text,
       {30067, 30068, 30069, 30070, 30071, 30072, 30073, 30074});
    // The six GOTO fields share this id, so one binding covers them all. Set_Goto_Fields raises no
    // change events, which keeps the program's own updates from coming back here.
    on(wxEVT_TEXT, &Base::On_Mount_Goto, {30076});
    on(wxEVT_CHOICE, &Base::On_Device_Select, {30077, 30078, 30079, 30080});
    on(wxEVT_CHOICE, &Base::On_Mount_Options, {30081, 30082, 30083});
    on(wxEVT_COMBOBOX, &Base::On_Filter_Change, {30084});
    on(wxEVT_CHOICE, &Base::On_Focus_Presets, {30085});
    on(wxEVT_CHOICE, &Base::On_Focuser_Limits, {30086});
    on(wxEVT_CHOICE, &Base::On_INDI_Camera_Stream, {30088});
    on(wxEVT_CHOICE, &Base::On_Stream_Mode, {30089});
    on(wxEVT_CHOICE, &Base::On_Mount_Goto, {30090});
    on(wxEVT_SPINCTRL, &Base::On_Focuser_Move, {30091});
    on(wxEVT_CHECKBOX, &Base::On_Focuser_Move, {30093});
    on(wxEVT_SPINCTRL, &Base::On_Camera_Control, {30094});
    on(wxEVT_CHOICE, &Base::On_Camera_Control, {30095});
    on(wxEVT_CHECKBOX, &Base::On_Camera_Control, {30096});
    // Bound without an id, so Enter from any text control below the frame arrives here unless it
    // was handled earlier. The handler has to tell the fields apart itself.
    Bind(wxEVT_TEXT_ENTER, &Base::On_Text_Enter, this);
    Bind(Kvx_TimerEvent_Type, &Base::On_Transit_Timer, this, Main_Id::Obs_Transit_Timer);

    // INDI notifications and the astrometry dialog's messages.
    note(&Base::On_INDI_Server_Connected, {1100000});
    note(&Base::On_INDI_Server_Terminated, {1100001});
    note(&Base::On_INDI_Device_List, {1100002, 1100003});
    note(&Base::On_INDI_Device_Watch, {1100004});
    note(&Base::On_INDI_Connect_Refused, {1100043});
    note(&Base::On_INDI_Connection_Event, {1100005, 1100006});
    note(&Base::On_INDI_Message, {1100007});
    note(&Base::On_Mount_Event, {1100008, 1100009, 1100010, 1100012, 1100013, 1100015, 1100016,
                                 1100018, 1100019, 1100020, 1100021, 1100022});
    // These numbers are left out of the mount list above so that each has one handler. Of two
    // handlers bound to the same number, wxWidgets would call the later one first and the other
    // only if that one skips the event.
    note(&Base::On_Mount_Option_Lists, {1100011, 1100014, 1100017});
    note(&Base::On_Camera_Format_Event, {1100023, 1100025, 1100028, 1100029, 1100032, 1100033});
    note(&Base::On_Camera_Stream_Event, {1100024, 1100030, 1100031});
    note(&Base::On_Focuser_Event, {1100034, 1100035, 1100036, 1100037, 1100038, 1100039, 1100040});
    note(&Base::On_Filter_Wheel_Event, {1100041, 1100042});
    // The dialog's messages use the same event type, and their small numbers stay clear of the
    // INDI range that starts at 1100000.
    note(&Base::On_Astrometry_Event, {3, 4, 5, 8});
}

void Korvinex_Primary_UI_02::Build_INDI_Panels(wxWindow* parent, wxBoxSizer* sizer) {
    // The calls give the order of the panels in the column. The page-button lists that Pages_Of
    // indexes have the same order, with the focuser at 2 and the filter wheel at 3, so the two
    // must be kept in step.
    Build_General_Panel(parent, sizer);
    Build_Mount_Panel(parent, sizer);
    Build_Camera_Panel(parent, sizer);
    Build_Focuser_Panel(parent, sizer);
    Build_Filter_Wheel_Panel(parent, sizer);

    // Meant to run once per window: a second call would overwrite the pointer and leak the first
    // object, since only the destructor deletes it.
    Maths = new Korvinex_INDI::maths();

    system_info info;
    Tagged_Log(Log_Source_System,
               wxString::FromUTF8(std::string(Product_Title) + " " + Platform_Text + " ( " +
                                  info.Get_Version() + " )"),
               true);
    // Has to follow the panel builders, because it hides pages and closes panels through sizers
    // that they create; without them it would find nothing to close.
    Read_Advanced_Config();
    Set_Site_Location();
    Tagged_Log(Log_Source_System, "Korvinex Vuvadur is Ready - Connect Device!", true);
    Log_Line(Log_Tag + "UI Initialised", 37);
}
