#pragma once
// What the tests of the observatory panels share: the main window with its
// device panels, the user's clicks, choices and Enter on them, the connection
// of a kind's panel to a server and one of its devices, the on-screen log,
// and a device's property read back with indi_getprop.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/spinctrl.h>

#include "indi/indi_client.h"
#include "support/indi_server.h"
#include "support/process.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {

// Opens the kind-by-kind parts of the frame base to the tests.
class Observatory_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    Device_Panel& Panel(int kind) {
        switch (kind) {
            case 0: return Mount_Panel;
            case 1: return Camera_Panel;
            case 3: return Focuser_Panel;
            default: return Filter_Wheel_Panel;
        }
    }
    Korvinex_INDI::indi_client* Client(int kind) const { return Client_Of(kind); }
};

class Observatory_Test : public Main_Stream_Test {
protected:
    Observatory_Window* Open_Observatory(std::deque<int> answers = {}) {
        return Open_Stream<Observatory_Window>(std::move(answers));
    }

    // Sends a control's event as the toolkit does when the user uses it.
    static void Use(wxWindow* control, wxEventType type) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        if (auto* choice = dynamic_cast<wxChoice*>(control)) event.SetInt(choice->GetSelection());
        if (auto* combo = dynamic_cast<wxComboBox*>(control)) event.SetInt(combo->GetSelection());
        if (auto* spin = dynamic_cast<wxSpinCtrl*>(control)) event.SetInt(spin->GetValue());
        control->GetEventHandler()->ProcessEvent(event);
    }
    static void Click(wxWindow* button) { Use(button, wxEVT_BUTTON); }
    static void Enter(wxWindow* field) { Use(field, wxEVT_TEXT_ENTER); }
    static void Choose(wxChoice* choice, const wxString& item) {
        choice->SetStringSelection(item);
        Use(choice, wxEVT_CHOICE);
    }

    // Connects the kind's panel to the server (port as typed).
    static ::testing::AssertionResult Connect_Server(Observatory_Window* w, int kind, const std::string& host,
                                                     const wxString& port_text) {
        Device_Panel& panel = w->Panel(kind);
        panel.host_field->SetValue(wxString::FromUTF8(host));
        panel.port_field->SetValue(port_text);
        Click(panel.server_button);
        if (!Pump_Until([&] { return panel.server_button->GetLabel() == "Disconnect INDI Server"; },
                        std::chrono::seconds(10)))
            return ::testing::AssertionFailure() << "kind " << kind << ": the server did not connect";
        return ::testing::AssertionSuccess();
    }

    // Connects the kind's panel to the server and the named device, and waits
    // until the panel shows it connected.
    static ::testing::AssertionResult Connect_Device(Observatory_Window* w, int kind, const Indi_Test_Server& server,
                                                     const wxString& device) {
        auto connected = Connect_Server(w, kind, server.Host(), wxString::Format("%d", server.Port()));
        if (!connected) return connected;
        Device_Panel& panel = w->Panel(kind);
        if (!Pump_Until([&] { return panel.device_choice->FindString(device) != wxNOT_FOUND; },
                        std::chrono::seconds(10)))
            return ::testing::AssertionFailure() << "kind " << kind << ": " << device << " is not offered";
        Choose(panel.device_choice, device);
        if (panel.device_button->GetLabel() != "Disconnect") Click(panel.device_button);
        if (!Pump_Until([&] { return panel.device_button->GetLabel() == "Disconnect"; }, std::chrono::seconds(15)))
            return ::testing::AssertionFailure() << "kind " << kind << ": " << device << " did not connect";
        return ::testing::AssertionSuccess();
    }

    // Whether a line of the on-screen log holds the text.
    static bool Logged(Observatory_Window* w, const wxString& text) {
        for (const wxString& line : w->Kvx_Log_List->GetStrings())
            if (line.Contains(text)) return true;
        return false;
    }
    static int Count_Logged(Observatory_Window* w, const wxString& text) {
        int n = 0;
        for (const wxString& line : w->Kvx_Log_List->GetStrings()) n += line.Contains(text);
        return n;
    }

    // The value of "Device.PROPERTY.ELEMENT" as the server has it; empty when
    // the server has no such element.
    static std::string Device_Value(const Indi_Test_Server& server, const std::string& element) {
        const auto read = Run_Process({"indi_getprop", "-1", "-p", std::to_string(server.Port()), element}, {}, 10000);
        if (read.exit_code != 0) return std::string();
        std::string value = read.output;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
        return value;
    }
    // Waits (pumping the window's events) until the element has the value.
    static bool Device_Reaches(const Indi_Test_Server& server, const std::string& element, const std::string& value,
                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return Pump_Until([&] { return Device_Value(server, element) == value; }, limit);
    }
};

}  // namespace kvx_test
