#pragma once
// UI_Connection_Parameters: "Connection Parameters", the modal dialog that
// shows how one INDI device is attached to its server (its driver, and its
// serial port and baud rate or its network address, port and protocol, and
// its connection mode when the driver offers several) and changes those
// settings on the device. It is made for one INDI client (the mount,
// camera, focuser or filter wheel client, which may be null) and works on
// the device the client names, only through the client's
// Get_Connection_Parameters and Set_Connection_Parameters.
//
// The opener makes it, runs it modally and destroys it. While it is shown
// the opener posts it a Kvx_INDI_Event with id 7 when a device's connection
// mode changed, and it reads the device again. Failures of the first read
// leave the constructor. User-interface thread only.

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "indi/connection_parameters.h"
#include "indi/kvx_indi_event.h"

// What the four dialogs share; the client calls are the template's.
class Connection_Parameters_Dialog : public wxDialog {
public:
    enum { Id_Apply = 10000, Id_Close = 10001, Id_Mode = 10002 };
    // The id of the reload notice.
    static constexpr int Reload_Id = 7;

    // Window names of the fields and sections, for finding them.
    static constexpr const char* Driver_Name = "driver";
    static constexpr const char* Exec_Name = "exec";
    static constexpr const char* Version_Name = "version";
    static constexpr const char* Interface_Name = "interface";
    static constexpr const char* Serial_Port_Name = "serial_port";
    static constexpr const char* Address_Name = "address";
    static constexpr const char* Port_Name = "port";
    static constexpr const char* Baud_Name = "baud_rate";
    static constexpr const char* Protocol_Name = "protocol";
    static constexpr const char* Mode_Name = "mode";
    static constexpr const char* Network_Section = "network_section";
    static constexpr const char* Serial_Section = "serial_section";
    static constexpr const char* No_Parameters_Section = "no_parameters_section";
    static constexpr const char* Mode_Section = "mode_section";

    // Fills the dialog from the device; a failure of the client leaves it.
    void Read_Parameters();

    const Connection_Parameters& Parameters() const { return parameters; }

protected:
    Connection_Parameters_Dialog();
    ~Connection_Parameters_Dialog() override = default;

    // The client's calls on the record; nothing without a client.
    virtual void Read_From_Client(Connection_Parameters& record) = 0;
    virtual void Write_To_Client(const Connection_Parameters& record) = 0;

private:
    void Build_Layout();
    void Show_Values();
    void Apply(wxCommandEvent& event);
    void On_Mode_Change(wxCommandEvent& event);
    void On_Reload(Kvx_INDI_Event& event);
    void End(int result);

    wxFont font;
    wxBoxSizer* main_sizer = nullptr;
    wxPanel* network_section = nullptr;
    wxPanel* serial_section = nullptr;
    wxPanel* no_parameters_section = nullptr;
    wxPanel* mode_section = nullptr;
    wxTextCtrl* driver_field = nullptr;
    wxTextCtrl* exec_field = nullptr;
    wxTextCtrl* version_field = nullptr;
    wxTextCtrl* interface_field = nullptr;
    wxTextCtrl* serial_port_field = nullptr;
    wxTextCtrl* address_field = nullptr;
    wxTextCtrl* port_field = nullptr;
    wxChoice* baud_choice = nullptr;
    wxChoice* protocol_choice = nullptr;
    wxChoice* mode_choice = nullptr;

protected:
    Connection_Parameters parameters;
};

// T is a pointer to an INDI client class (indi_mnt*, indi_cam*,
// indi_focuser*, indi_fw*).
template <class T>
class UI_Connection_Parameters : public Connection_Parameters_Dialog {
public:
    explicit UI_Connection_Parameters(T client) : client(client) { Read_Parameters(); }
    ~UI_Connection_Parameters() override = default;

protected:
    void Read_From_Client(Connection_Parameters& record) override {
        if (client != nullptr) client->Get_Connection_Parameters(record);
    }
    void Write_To_Client(const Connection_Parameters& record) override {
        if (client != nullptr) client->Set_Connection_Parameters(record);
    }

private:
    T client;
};
