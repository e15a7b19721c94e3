#pragma once
// UI_Indi_Connect: "INDI Server Login", where the user gives the host and
// port of an INDI server for the INDI control panel's own client. Connect
// hands both to the client and connects it (blocking for as long as the
// client library's connection time-out allows); on success the host and port
// become the advanced configuration's ip_gui and port_gui. A failed connect
// says so and leaves the dialog open for another try.
//
// The opener makes the dialog on the heap and runs it modally: 0 when the
// client is connected, 1 when the user gave up (Cancel or the close box).
// Every way out ends the modal run and destroys the dialog, so the opener
// never deletes it. User-interface thread only.

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/textctrl.h>

namespace INDI {
class BaseClient;
}
struct Adv_Config;

class UI_Indi_Connect : public wxDialog {
public:
    UI_Indi_Connect(INDI::BaseClient* client, Adv_Config* config);
    ~UI_Indi_Connect() override = default;

    enum { Id_Connect = 1000, Id_Cancel = 1001 };

    static constexpr const char* Host_Name = "indi_host";
    static constexpr const char* Port_Name = "indi_port";

private:
    void Build_Layout();
    void Bind_Events();
    void Fill_Fields();
    void Finish(int result);

    void On_Button(wxCommandEvent& event);

    wxFont font;
    wxTextCtrl* host_field = nullptr;
    wxTextCtrl* port_field = nullptr;
    Adv_Config* config;
    INDI::BaseClient* client;
};
