#pragma once
// The INDI configurator's side that talks to the operating system: find the
// INDI server of an INDI installation, show its version, start it on the
// control FIFO, kill it, notice a server that this program did not start,
// and start and stop drivers through the FIFO. It works on one host (this
// computer, or a remote one over SSH) and reports through the configurator
// (its server log, its state and its fields), which implements
// Server_Control_View.
//
// User-interface thread only. Every command is bounded in time by the host.

#include <functional>
#include <string>
#include <vector>

#include "indi/ui/server_host.h"

// Levels of the configurator's server log; each selects the tag in front.
enum Server_Log_Level : int {
    Log_Level_SSH = 0,
    Log_Level_Command = 1,
    Log_Level_Database = 2,
    Log_Level_INDI = 3,
    Log_Level_Error = 4,
};

// What the server control needs of the configurator dialog.
class Server_Control_View {
public:
    virtual ~Server_Control_View() = default;
    virtual void Log(const std::string& text, int level) = 0;
    virtual void Set_State(int state) = 0;
    // The "INDI Server State:" field.
    virtual void Show_Server_State(const std::string& text) = 0;
    // The "INDI Path:" field.
    virtual void Show_Path(const std::string& root) = 0;
    virtual void Server_Led_Off() = 0;
    // Shows the mode lines of the configurator.
    virtual void Show_Mode() = 0;
    // Asks whether a server that this program did not start is to be
    // killed; true for Yes.
    virtual bool Ask_Kill_Foreign_Server(const std::string& message) = 0;
    // Asks for the root of an INDI installation, starting from root; true
    // when the user pressed OK (root then holds the text).
    virtual bool Ask_Server_Path(std::string& root) = 0;
    // Fills the driver list of the current host (the server runs).
    virtual void Populate_Drivers() = 0;
};

// Configurator states the server operations leave behind.
enum Server_State : int {
    Server_State_Unusable = 3,     // no usable server (not found, cannot run, a failing check)
    Server_State_Running = 4,
    Server_State_Stopped = 5,      // found, not running
    Server_State_Unavailable = 10, // not connected, invalid path, or a foreign server kept
};

class Indi_Server_Control {
public:
    Indi_Server_Control(Server_Host& host, Server_Control_View& view);

    // The host the operations work on; host_text names it in the texts
    // ("LOCAL" for this computer, the SSH host name for a remote one).
    void Set_Host(Server_Host& host, const std::string& host_text);
    bool Is_Remote() const { return host_->Is_Remote(); }

    // "Host = Local", or "Host = " and the remote host's name.
    std::string Host_Text() const;
    void Find_Server();
    void Show_Server_Version();
    void Refresh_Server_State();
    void Start_Server();
    // Kills the server that this program started on its FIFO; throws when
    // there is none or the kill fails.
    void Kill_Server();
    // True when the caller may go on to Find_Server: no server runs, the
    // running one is this program's, or the user had the other one killed.
    bool Check_Foreign_Server();
    void Set_Server_Path();

    // Starts or stops a driver of the INDI root through the control FIFO;
    // throws when a name is refused or nothing reads the FIFO.
    void Start_Driver(const std::string& executable, const std::string& custom_name);
    void Stop_Driver(const std::string& executable, const std::string& custom_name);

    // The root of the INDI installation in use (its "bin" holds indiserver
    // and the drivers), and the roots of the two modes.
    std::string current_root = "/usr";
    std::string local_root = "/usr";
    std::string remote_root = "/usr";
    // Set once a refresh has found out whether a server runs.
    bool server_checked = false;

    // The server's control FIFO and, when set, its TCP port and local
    // socket name (the server's own defaults otherwise).
    std::string fifo_path = "/tmp/kvxFIFO";
    int server_port = 0;
    std::string local_socket;

private:
    std::string Server_Executable() const { return current_root + "/bin/indiserver"; }
    std::vector<Host_Process> Server_Processes();
    // The processes of this user serving this control's FIFO.
    std::vector<long> Own_Server_Pids();
    bool Serves_Own_Fifo(const Host_Process& process) const;
    void Kill_Processes(const std::vector<long>& pids);
    // Runs the work; a closed session is logged "Not Connected" (state 10),
    // any other failure with its text (state 3).
    void Reporting_Failures(const std::function<void()>& work);
    // 0 when the FIFO is a FIFO of this user, else 1.
    unsigned Check_Fifo();

    Server_Host* host_;
    Server_Control_View& view_;
    std::string host_text_ = "LOCAL";
};

// Process ids as the state text and log lines show them: one line, blanks between.
std::string Join_Pids(const std::vector<long>& pids);
