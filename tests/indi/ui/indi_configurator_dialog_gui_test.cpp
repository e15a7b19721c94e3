// The INDI configurator on scripted hosts (their programs and processes are
// the test's): the mode it opens in and the states it shows, what OK and the
// close box keep, the driver list of a running server (start and stop through
// the FIFO, custom names, removal), drivers added from the catalogue (with
// the remote files copied into a private folder), and a server that this
// program did not start.
#include "indi/ui/indi_configurator_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <wx/choice.h>
#include <wx/listbox.h>

#include "core/dialog_test_support.h"
#include "indi/ui/catalogue_tree_support.h"
#include "core/records.h"
#include "indi/ui/scripted_host.h"
#include "indi/ui/ssh_test_support.h"
#include "profiles/kvx_database.h"
#include "support/gui_support.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;
using dialog_test::Text_Field;
using C = UI_Indi_Configurator;

const char* const Usage = "Usage: indiserver [options] driver [driver ...]\nINDI Library: 1.9.9\nCode 1.9.9-tgz.\n";
const char* const Title = "INDI Configurator";

const char* const Catalogue = R"(<driversList>
  <devGroup group="CCDs">
    <device label="CCD Simulator" manufacturer="Simulators"><driver>indi_simulator_ccd</driver></device>
    <device label="Sneaky" manufacturer="Simulators"><driver>../../../bin/sh</driver></device>
  </devGroup>
</driversList>)";

// What the dialog showed at one moment.
struct Seen {
    std::vector<std::string> log;  // newest first
    std::vector<std::string> drivers;
    int driver_selection = wxNOT_FOUND;
    bool driver_choice_on = false;
    std::string custom_name;
    bool custom_name_on = false;
    std::string state;
    std::string path;
    std::map<int, bool> buttons;  // enabled, by id
    std::string driver_button;    // the label of the start/stop button
    int driver_button_id = 0;
    bool login_shown = false;
    int mode = -1;
};

template <class T>
T* Get(wxDialog* dialog, int id) {
    return dynamic_cast<T*>(dialog->FindWindow(id));
}

Seen Look(wxDialog* dialog) {
    Seen seen;
    auto* list = dynamic_cast<wxListBox*>(dialog->FindWindowByName("listBox", dialog));
    for (unsigned i = 0; i < list->GetCount(); ++i) seen.log.push_back(std::string(list->GetString(i).ToUTF8()));
    auto* drivers = Get<wxChoice>(dialog, C::Id_Driver);
    for (unsigned i = 0; i < drivers->GetCount(); ++i)
        seen.drivers.push_back(std::string(drivers->GetString(i).ToUTF8()));
    seen.driver_selection = drivers->GetSelection();
    seen.driver_choice_on = drivers->IsEnabled();
    auto* custom = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(C::Id_Custom_Name));
    seen.custom_name = std::string(custom->GetValue().ToUTF8());
    seen.custom_name_on = custom->IsEnabled();
    seen.state = std::string(Text_Field(dialog, C::State_Name)->GetValue().ToUTF8());
    seen.path = std::string(Text_Field(dialog, C::Path_Name)->GetValue().ToUTF8());
    for (int id : {C::Id_Start_Server, C::Id_Kill_Server, C::Id_Add_Driver, C::Id_Remove_Driver, C::Id_Apply,
                   C::Id_Set_Path})
        seen.buttons[id] = dialog->FindWindow(id)->IsEnabled();
    wxWindow* driver_button = dialog->FindWindow(C::Id_Start_Driver);
    if (driver_button == nullptr) driver_button = dialog->FindWindow(C::Id_Stop_Driver);
    seen.driver_button = std::string(driver_button->GetLabel().ToUTF8());
    seen.driver_button_id = driver_button->GetId();
    seen.buttons[driver_button->GetId()] = driver_button->IsEnabled();
    seen.login_shown = dialog->FindWindow(C::Id_Login)->IsShown();
    seen.mode = Get<wxChoice>(dialog, C::Id_Mode)->GetSelection();
    return seen;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void Choose(wxDialog* dialog, int id, int selection) {
    auto* choice = Get<wxChoice>(dialog, id);
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(choice);
    event.SetInt(selection);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Typing into the custom name field, with the text event a user's typing sends.
void Type_Custom_Name(wxDialog* dialog, const wxString& text) {
    dynamic_cast<wxTextCtrl*>(dialog->FindWindow(C::Id_Custom_Name))->SetValue(text);
}

Host_Process Process(long pid, const Args& args) {
    return Host_Process{pid, true, args};
}

class Configurator_Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkdir((home.path + "/.Korvinex").c_str(), 0700), 0);
        catalogue_file = home.path + "/drivers.xml";
        std::ofstream(catalogue_file) << Catalogue;
        Script(local);
        Script(remote);
        remote.remote = true;
        remote.connected = false;
        listing = "/usr/share/indi/x_sk.xml\n" + catalogue_file + "\n";
    }

    // Remote mode on "obs1" after a login (the scripted remote host needs no
    // real session), its server running and its catalogue listing as given.
    void Remote_Obs1(const std::string& remote_listing) {
        config.connect_mode = 1;
        config.ssh_host = "obs1";
        ssh.connected = true;
        remote.connected = true;
        Server_Runs(remote);
        listing = remote_listing;
    }

    // The server is found (it prints its usage), the catalogue listing is
    // the test's, and drivers start and end as the server reads their lines.
    void Script(Scripted_Host& host) {
        host.answer = [this](const Args& args) -> std::pair<unsigned, std::string> {
            const std::string& program = args[0];
            if (program.size() >= 10 && program.compare(program.size() - 10, 10, "indiserver") == 0)
                return {2, Usage};
            if (program == "sh") return {0, listing};
            return {0, ""};
        };
        host.on_fifo_line = [&host](const std::string& line) {
            const size_t path_start = line.find(' ') + 1;
            const std::string path = line.substr(path_start, line.find(' ', path_start) - path_start);
            if (line.rfind("start ", 0) == 0) host.driver_processes.push_back(Process(500, {path}));
            if (line.rfind("stop ", 0) == 0) host.driver_processes.clear();
        };
    }

    void Server_Runs(Scripted_Host& host) {
        host.processes = {Process(101, {"/usr/bin/indiserver", "-f", "/tmp/kvxFIFO"})};
    }
    void Add_Row(const std::string& host, const std::string& device, const std::string& driver,
                 const std::string& custom) {
        Kvx_Database(Kvx_Database::INDI_Drivers).Add_INDI_Driver(host, device, driver, custom);
    }
    std::vector<std::string> Rows(const std::string& host) {
        std::vector<std::string> devices, drivers, customs, rows;
        Kvx_Database(Kvx_Database::INDI_Drivers).Get_INDI_Drivers(host, devices, drivers, customs);
        for (size_t i = 0; i < devices.size(); ++i) rows.push_back(devices[i] + "|" + drivers[i] + "|" + customs[i]);
        return rows;
    }

    // Runs the configurator with the steps, each waiting for its dialog.
    int Run(const std::vector<std::pair<wxString, Modal_Answerer::Step>>& steps) {
        return dialog_test::Run_Self_Closing(new UI_Indi_Configurator(&config, &ssh, &local, &remote), steps);
    }

    Temp_Home home;
    std::string catalogue_file;
    std::string listing;
    Scripted_Host local;
    Scripted_Host remote;
    SSH_Session ssh;
    Adv_Config config;
};

TEST_F(Configurator_Test, LocallyItFindsTheServerStoppedAndTheCloseBoxKeepsNothing) {
    config.path_local = "/opt/indi";
    Seen seen, remote_seen;
    const int result = Run({{Title, [&](wxDialog* d) { seen = Look(d); }},
                            {Title,
                             [&](wxDialog* d) {
                                 Choose(d, C::Id_Mode, 1);
                                 remote_seen = Look(d);
                                 d->Close();
                             }}});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.mode, 0);
    EXPECT_FALSE(seen.login_shown);
    EXPECT_EQ(seen.path, "/opt/indi");
    EXPECT_EQ(seen.state, "Not Running");
    EXPECT_TRUE(seen.buttons[C::Id_Start_Server]);
    EXPECT_FALSE(seen.buttons[C::Id_Kill_Server]);
    EXPECT_FALSE(seen.buttons[C::Id_Add_Driver]);
    EXPECT_TRUE(seen.buttons[C::Id_Set_Path]);
    EXPECT_FALSE(seen.driver_choice_on);
    EXPECT_TRUE(seen.drivers.empty());
    // Newest first.
    ASSERT_GE(seen.log.size(), 4u);
    EXPECT_EQ(seen.log[0], "[INDI] Server is not running at Host = Local");
    EXPECT_EQ(seen.log[1], "[INDI] Server Version: 1.9.9");
    EXPECT_EQ(seen.log[2], "[INDI] Found server on Host = Local at: /opt/indi/bin/indiserver");
    EXPECT_TRUE(Has(seen.log, "[INDI] Mode is LOCAL"));
    EXPECT_TRUE(Has(seen.log, "[DATABASE] Initialised"));

    // Remote without a login: it waits for one.
    EXPECT_TRUE(remote_seen.login_shown);
    EXPECT_EQ(remote_seen.log[0], "[SSH] Not Connected");
    EXPECT_EQ(remote_seen.log[1], "[INDI] Mode is REMOTE");
    EXPECT_FALSE(remote_seen.buttons[C::Id_Start_Server]);
    EXPECT_FALSE(remote_seen.buttons[C::Id_Add_Driver]);
    EXPECT_TRUE(remote_seen.state.empty());
    EXPECT_TRUE(remote.runs.empty()) << "nothing is run without a connection";
    // The close box keeps nothing of this visit.
    EXPECT_EQ(config.connect_mode, 0);
}

TEST_F(Configurator_Test, OkKeepsTheModeAndBothRoots) {
    config.connect_mode = 1;
    config.path_remote = "/opt/remote indi";
    const int result = Run({{Title, [](wxDialog* d) { Click(d, C::Id_Ok); }}});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(config.connect_mode, 1);
    EXPECT_EQ(config.path_remote, "/opt/remote indi");
    EXPECT_EQ(config.path_local, "/usr");
}

TEST_F(Configurator_Test, TheDriversOfARunningServerStartAndStopUnderTheTypedName) {
    Server_Runs(local);
    Add_Row("LOCAL", "Telescope Simulator", "indi_simulator_telescope", "Scope A");
    Add_Row("LOCAL", "CCD Simulator", "indi_simulator_ccd", "CCD Simulator");
    Add_Row("obs1", "Focuser Simulator", "indi_simulator_focus", "Focuser");
    Seen opened, typed, started, stopped, other;
    const int result = Run({{Title,
                             [&](wxDialog* d) {
                                 opened = Look(d);
                                 Type_Custom_Name(d, "Scope B");
                                 typed = Look(d);
                             }},
                            {Title,
                             [&](wxDialog* d) {
                                 Click(d, C::Id_Start_Driver);
                                 started = Look(d);
                             }},
                            {Title,
                             [&](wxDialog* d) {
                                 Click(d, C::Id_Stop_Driver);
                                 stopped = Look(d);
                                 Choose(d, C::Id_Driver, 1);
                                 other = Look(d);
                                 Click(d, C::Id_Ok);
                             }}});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(opened.state, "Running: ( PID 101 )");
    EXPECT_TRUE(opened.buttons[C::Id_Kill_Server]);
    EXPECT_TRUE(opened.buttons[C::Id_Add_Driver]);
    EXPECT_FALSE(opened.buttons[C::Id_Start_Server]);
    EXPECT_EQ(opened.drivers, (std::vector<std::string>{"Telescope Simulator", "CCD Simulator"}));
    EXPECT_EQ(opened.driver_selection, 0);
    EXPECT_EQ(opened.custom_name, "Scope A");
    EXPECT_EQ(opened.driver_button, "Start Driver");
    EXPECT_TRUE(opened.buttons[C::Id_Remove_Driver]);
    EXPECT_FALSE(opened.buttons[C::Id_Apply]);
    EXPECT_EQ(opened.log[0], "[INDI] Driver Telescope Simulator not running");
    EXPECT_TRUE(typed.buttons[C::Id_Apply]) << "typing enables Apply";

    ASSERT_EQ(local.fifo_lines.size(), 2u);
    EXPECT_EQ(local.fifo_lines[0], std::make_pair(std::string("/tmp/kvxFIFO"),
                                                  std::string("start /usr/bin/indi_simulator_telescope -n \"Scope B\"\n")));
    EXPECT_EQ(local.fifo_lines[1].second, "stop /usr/bin/indi_simulator_telescope \"Scope B\"\n");
    EXPECT_EQ(started.driver_button, "Stop Driver");
    EXPECT_EQ(started.driver_button_id, C::Id_Stop_Driver);
    EXPECT_FALSE(started.buttons[C::Id_Remove_Driver]);
    EXPECT_FALSE(started.custom_name_on);
    EXPECT_FALSE(started.buttons[C::Id_Apply]) << "a state change turns Apply off";
    EXPECT_EQ(started.log[0], "[INDI] Driver Telescope Simulator running ( pid 500 ) on LOCAL");
    EXPECT_EQ(stopped.driver_button, "Start Driver");
    EXPECT_EQ(stopped.driver_button_id, C::Id_Start_Driver);
    EXPECT_EQ(other.custom_name, "CCD Simulator");
    // The typed name was used, not stored.
    EXPECT_EQ(Rows("LOCAL")[0], "Telescope Simulator|indi_simulator_telescope|Scope A");
}

TEST_F(Configurator_Test, ACustomNameIsStoredOnlyWhenTheServerCouldUseIt) {
    Server_Runs(local);
    Add_Row("LOCAL", "Telescope Simulator", "indi_simulator_telescope", "Scope A");
    Add_Row("LOCAL", "CCD Simulator", "indi_simulator_ccd", "Camera");
    struct Case {
        const char* typed;
        const char* stored;   // what the row holds afterwards
        const char* refusal;  // the start of the message box text; null when taken
    };
    const Case cases[] = {
        {"Scope B", "Scope B", nullptr},
        {"A\" -s \"B", "Scope B", "Invalid custom device name"},
        {"Two\nlines", "Scope B", "Invalid custom device name"},
        {"", "Scope B", "Invalid custom device name"},
        {"Camera", "Scope B", "This custom name is already in use for the specified host."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Message_Box_Recorder boxes({}, true);
        Seen applied;
        Run({{Title,
              [&](wxDialog* d) {
                  Type_Custom_Name(d, wxString::FromUTF8(c.typed));
                  Click(d, C::Id_Apply);
                  applied = Look(d);
                  Click(d, C::Id_Ok);
              }}});
        EXPECT_EQ(Rows("LOCAL")[0], std::string("Telescope Simulator|indi_simulator_telescope|") + c.stored);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(boxes.Shown().empty());
            EXPECT_FALSE(applied.buttons[C::Id_Apply]);
            EXPECT_EQ(applied.log[0], "[INDI] Custom driver name changed");
        } else {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].caption, Title);
            EXPECT_TRUE(boxes.Shown()[0].text.StartsWith(c.refusal)) << boxes.Shown()[0].text;
            EXPECT_TRUE(applied.buttons[C::Id_Apply]) << "Apply stays on";
            EXPECT_EQ(applied.log[0].rfind("[ERROR] ", 0), 0u);
        }
    }
}

TEST_F(Configurator_Test, DriversComeFromTheCatalogueNumberedAndCheckedAndGoAgain) {
    Server_Runs(local);
    Message_Box_Recorder boxes({}, true);
    Seen first, second, sneaky, removed, all_gone;
    const auto add = [&](const char* device) -> std::vector<std::pair<wxString, Modal_Answerer::Step>> {
        return {{Title, [](wxDialog* d) { Click(d, C::Id_Add_Driver); }},
                {"Add INDI Driver", [device](wxDialog* d) { Activate_Item(d, device); }}};
    };
    std::vector<std::pair<wxString, Modal_Answerer::Step>> steps;
    for (const auto& step : add("CCD Simulator")) steps.push_back(step);
    steps.push_back({Title, [&](wxDialog* d) { first = Look(d); }});
    for (const auto& step : add("CCD Simulator")) steps.push_back(step);
    steps.push_back({Title, [&](wxDialog* d) { second = Look(d); }});
    for (const auto& step : add("Sneaky")) steps.push_back(step);
    steps.push_back({Title,
                     [&](wxDialog* d) {
                         sneaky = Look(d);
                         Choose(d, C::Id_Driver, 0);
                         Click(d, C::Id_Remove_Driver);
                         removed = Look(d);
                         Click(d, C::Id_Remove_Driver);
                         all_gone = Look(d);
                         Click(d, C::Id_Ok);
                     }});
    EXPECT_EQ(Run(steps), 0);

    EXPECT_EQ(first.drivers, std::vector<std::string>{"CCD Simulator"});
    EXPECT_EQ(first.custom_name, "CCD Simulator");
    EXPECT_EQ(second.drivers, (std::vector<std::string>{"CCD Simulator", "CCD Simulator # 1"}));
    EXPECT_EQ(second.driver_selection, 1) << "the new entry is selected";
    EXPECT_EQ(second.custom_name, "CCD Simulator # 1");
    // A driver name that leaves the INDI folder is refused.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(boxes.Shown()[0].text.StartsWith("Invalid INDI driver name")) << boxes.Shown()[0].text;
    EXPECT_TRUE(boxes.Shown()[0].style & wxICON_ERROR);
    EXPECT_EQ(sneaky.drivers, second.drivers);
    EXPECT_EQ(removed.drivers, std::vector<std::string>{"CCD Simulator # 1"});
    EXPECT_TRUE(Has(removed.log, "[INDI] Driver has been removed"));
    EXPECT_TRUE(all_gone.drivers.empty());
    EXPECT_EQ(all_gone.log[1], "[INDI] No drivers configured, click 'Add Driver' to setup INDI");
    EXPECT_TRUE(all_gone.buttons[C::Id_Add_Driver]);
    EXPECT_TRUE(Rows("LOCAL").empty());
}

TEST_F(Configurator_Test, RemoteCatalogueFilesAreCopiedIntoAPrivateFolderThatGoesWithTheDialog) {
    Remote_Obs1("/usr/share/indi/drivers.xml\n/usr/share/indi/x_sk.xml\nls: odd line\n");
    std::string copied_to;
    unsigned folder_mode = 0;
    remote.copy = [&](const std::string& from, const std::string& to) {
        EXPECT_EQ(from, "/usr/share/indi/drivers.xml");
        copied_to = to;
        struct stat info;
        if (stat(to.substr(0, to.rfind('/')).c_str(), &info) == 0) folder_mode = info.st_mode & 0777;
        std::ofstream(to) << Catalogue;
    };
    Seen added;
    EXPECT_EQ(Run({{Title, [](wxDialog* d) { Click(d, C::Id_Add_Driver); }},
                   {"Add INDI Driver", [](wxDialog* d) { Activate_Item(d, "CCD Simulator"); }},
                   {Title,
                    [&](wxDialog* d) {
                        added = Look(d);
                        Click(d, C::Id_Ok);
                    }}}),
              0);
    EXPECT_EQ(remote.copies.size(), 1u);
    EXPECT_EQ(copied_to.substr(copied_to.rfind('/') + 1), "obs1_drivers.xml");
    EXPECT_EQ(folder_mode, 0700u);
    struct stat info;
    EXPECT_NE(stat(copied_to.c_str(), &info), 0) << "the copies go with the dialog";
    EXPECT_EQ(added.drivers, std::vector<std::string>{"CCD Simulator"});
    EXPECT_EQ(Rows("obs1"), std::vector<std::string>{"CCD Simulator|indi_simulator_ccd|CCD Simulator"});
    EXPECT_TRUE(Rows("LOCAL").empty());
    EXPECT_TRUE(local.fifo_lines.empty());
}

TEST_F(Configurator_Test, AFailedCopyIsLoggedAndTheCatalogueSaysWhatIsMissing) {
    Remote_Obs1("/usr/share/indi/drivers.xml\n");
    remote.copy = [](const std::string&, const std::string&) { throw std::runtime_error("No such file"); };
    Seen after;
    EXPECT_EQ(Run({{Title, [](wxDialog* d) { Click(d, C::Id_Add_Driver); }},
                   {Title,
                    [&](wxDialog* d) {
                        // Only once the catalogue was given up.
                        Pump_Until([&] { return Look(d).log[0].rfind("[ERROR] ", 0) == 0; });
                        after = Look(d);
                        Click(d, C::Id_Ok);
                    }}}),
              0);
    ASSERT_GE(after.log.size(), 2u);
    EXPECT_EQ(after.log[0], "[ERROR] Unable to add INDI devices.\n\nXML files not found.");
    EXPECT_EQ(after.log[1], "[SSH] No such file");
    EXPECT_TRUE(Rows("obs1").empty());
}

TEST_F(Configurator_Test, AServerThisProgramDidNotStartIsKilledOnlyWhenTheUserSaysSo) {
    for (const int answer : {wxID_NO, wxID_YES}) {
        SCOPED_TRACE(answer == wxID_YES ? "yes" : "no");
        local = Scripted_Host();
        Script(local);
        local.processes = {Process(77, {"/usr/bin/indiserver", "-v", "indi_simulator_ccd"})};
        Message_Box_Recorder boxes({answer}, true);
        Seen seen;
        Run({{Title,
              [&](wxDialog* d) {
                  seen = Look(d);
                  Click(d, C::Id_Ok);
              }}});
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, Title);
        EXPECT_TRUE(boxes.Shown()[0].text.StartsWith("A running INDI server has been found at host LOCAL with pid 77"));
        if (answer == wxID_NO) {
            EXPECT_EQ(seen.log[0], "[INDI] Exit this UI");
            EXPECT_EQ(seen.log[1], "[INDI] Using a manually configured INDI Server ( pid 77 )");
            EXPECT_FALSE(seen.buttons[C::Id_Start_Server]);
            EXPECT_TRUE(local.runs.empty());
        } else {
            ASSERT_FALSE(local.runs.empty());
            EXPECT_EQ(local.runs[0], (Args{"kill", "77"}));
            EXPECT_EQ(seen.state, "Not Running");
        }
    }
}

}  // namespace
}  // namespace kvx_test
