/*
 * Finds, starts and kills an INDI server on a local or remote host, and starts and stops drivers
 * by writing lines into the server's FIFO. Commands go out through the current host, and results
 * come back to the user as log lines and states of the view. Finding a server runs its executable,
 * shows its version and then reads the process list, which decides between stopped and running. A
 * server counts as this program's own when it runs under the same user on this FIFO, and killing
 * and the check for foreign servers depend on that test.
 */
#include "indi/ui/indi_server_control.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

#include "indi/ui/fifo_lines.h"

namespace {

// Exit code 2 passes as well as 0, both for trying the server and for the steps of starting it.
// Helpers that must signal failure therefore have to return another number, as Check_Fifo does
// with 1.
bool Counts_As_Success(unsigned code) {
    return code == 0 || code == 2;
}

std::vector<long> Pids_Of(const std::vector<Host_Process>& processes) {
    std::vector<long> pids;
    for (const Host_Process& p : processes) pids.push_back(p.pid);
    return pids;
}

// The version text between "INDI Library: " and "Code" in the server's usage.
std::string Version_From(const std::string& usage) {
    // Breaks are removed first, so the version can be cut out even if "Code" begins a new line.
    static const std::regex line_breaks("\r\n|\r|\n");
    const std::string text = std::regex_replace(usage, line_breaks, "");
    const std::string marker = "INDI Library: ";
    const size_t start = text.find(marker);
    const size_t code = text.find("Code");
    if (start == std::string::npos || code == std::string::npos) return "ERR";
    const size_t from = start + marker.size();
    // For "INDI Library: x.y" followed by a line "Code", from is 14 and code is 17, which gives
    // "x.y". If the first "Code" stands before the version, the rest of the text is returned.
    return code > from ? text.substr(from, code - from) : text.substr(from);
}

}  // namespace

// Gives "12 34" for 12 and 34, and an empty text for no processes, which Refresh_Server_State
// reads as not running.
std::string Join_Pids(const std::vector<long>& pids) {
    std::string text;
    for (long pid : pids) {
        if (!text.empty()) text += " ";
        text += std::to_string(pid);
    }
    return text;
}

Indi_Server_Control::Indi_Server_Control(Server_Host& host, Server_Control_View& view)
    : host_(&host), view_(view) {}

// Only the address is kept, so the host must live as long as it is in use here. The paths and the
// state shown are not touched.
void Indi_Server_Control::Set_Host(Server_Host& host, const std::string& host_text) {
    host_ = &host;
    host_text_ = host_text;
}

std::string Indi_Server_Control::Host_Text() const {
    return host_->Is_Remote() ? "Host = " + host_text_ : "Host = Local";
}

// Matches by program name, so servers started by other users or programs are included.
std::vector<Host_Process> Indi_Server_Control::Server_Processes() {
    return host_->Find_Processes("indiserver");
}

bool Indi_Server_Control::Serves_Own_Fifo(const Host_Process& process) const {
    if (!process.own) return false;
    // Starts after the program name and stops one short of the end, so a closing "-f" without a
    // value is not read past. For {"indiserver", "-f", path} the match is at i = 1.
    for (size_t i = 1; i + 1 < process.args.size(); ++i)
        if (process.args[i] == "-f" && process.args[i + 1] == fifo_path) return true;
    return false;
}

std::vector<long> Indi_Server_Control::Own_Server_Pids() {
    std::vector<long> pids;
    for (const Host_Process& p : Server_Processes())
        if (Serves_Own_Fifo(p)) pids.push_back(p.pid);
    return pids;
}

void Indi_Server_Control::Find_Server() {
    // A remote host without a connection is left alone without a message or a change of state.
    if (host_->Is_Remote() && !host_->Is_Connected()) return;
    view_.Log("Searching for Server, please wait...", Log_Level_INDI);
    Reporting_Failures([&] {
        std::string output;
        const unsigned code = host_->Run({Server_Executable()}, output, false);
        // 127 is the shell's code for a command that was not found; 1 is treated the same way.
        // Code 2 goes on as success, and a code such as 3 is reported as a server that cannot run.
        if (code == 127 || code == 1) {
            view_.Log("Server not found.", Log_Level_INDI);
            view_.Set_State(Server_State_Unusable);
            return;
        }
        if (!Counts_As_Success(code)) {
            view_.Log("Server cannot run. Exit code was: " + std::to_string(code), Log_Level_INDI);
            view_.Set_State(Server_State_Unusable);
            return;
        }
        view_.Log("Found server on " + Host_Text() + " at: " + Server_Executable(), Log_Level_INDI);
        view_.Show_Path(current_root);
        Show_Server_Version();
        Refresh_Server_State();
    });
}

// Runs the work and turns exceptions into a log line and a state: a lost connection gives
// Unavailable, any other standard exception gives Unusable. Work that returns early has set its
// own state.
void Indi_Server_Control::Reporting_Failures(const std::function<void()>& work) {
    try {
        work();
    } catch (const Host_Not_Connected&) {
        view_.Log("Not Connected", Log_Level_SSH);
        view_.Set_State(Server_State_Unavailable);
    } catch (const std::exception& e) {
        view_.Log(e.what(), Log_Level_Error);
        view_.Set_State(Server_State_Unusable);
    }
}

// Other than a lost connection, a failure here is only logged and leaves the state alone, since
// the server has already been found. Find_Server goes on to read the running state either way.
void Indi_Server_Control::Show_Server_Version() {
    try {
        std::string output;
        host_->Run({Server_Executable()}, output, true);
        view_.Log("Server Version: " + Version_From(output), Log_Level_INDI);
    } catch (const Host_Not_Connected&) {
        view_.Set_State(Server_State_Unavailable);
    } catch (const std::exception& e) {
        view_.Log(e.what(), Log_Level_Error);
    }
}

void Indi_Server_Control::Refresh_Server_State() {
    Reporting_Failures([&] {
        const std::string ids = Join_Pids(Pids_Of(Server_Processes()));
        // Set only once the process list has been read, so a failed query does not count as a
        // check.
        server_checked = true;
        if (ids.empty()) {
            view_.Log("Server is not running at " + Host_Text(), Log_Level_INDI);
            view_.Show_Server_State("Not Running");
            view_.Set_State(Server_State_Stopped);
            return;
        }
        view_.Log("Server is running at " + Host_Text() + ", process id is " + ids, Log_Level_INDI);
        view_.Show_Server_State("Running: ( PID " + ids + " )");
        view_.Set_State(Server_State_Running);
        // Comes last, after the state is Running.
        view_.Populate_Drivers();
    });
}

// Returns 0 or 1 and does not pass on the exit code of test. That command uses 2 for its own
// errors, which Counts_As_Success would let through.
unsigned Indi_Server_Control::Check_Fifo() {
    // The FIFO in the shared temporary folder is used only when it is a
    // FIFO this user made: anyone who can write to it can make the server
    // run a program.
    std::string output;
    if (host_->Run({"test", "-p", fifo_path}, output, false) != 0) return 1;
    return host_->Run({"test", "-O", fifo_path}, output, false) == 0 ? 0 : 1;
}

// The code runs through the steps as a chain: remove, create, check, start. The first step that
// fails skips the rest, and its code is the one reported.
void Indi_Server_Control::Start_Server() {
    view_.Log("Starting INDI, please wait...", Log_Level_INDI);
    try {
        std::string output;
        // An existing file at this path would make mkfifo fail. With -f, a missing file is no
        // error.
        unsigned code = host_->Run({"rm", "-f", fifo_path}, output, false);
        // Mode 600 lets only the owner read and write.
        if (Counts_As_Success(code)) code = host_->Run({"mkfifo", "-m", "600", fifo_path}, output, false);
        if (Counts_As_Success(code)) code = Check_Fifo();
        if (Counts_As_Success(code)) {
            std::vector<std::string> args = {Server_Executable(), "-f", fifo_path};
            // A port of 0 or less, like an empty socket path below, leaves the option out, so the
            // server uses its own default.
            if (server_port > 0) args.insert(args.end(), {"-p", std::to_string(server_port)});
            if (!local_socket.empty()) args.insert(args.end(), {"-u", local_socket});
            // Points the loader at the libraries under the chosen root; for /opt/x that is
            // "/opt/x/lib64:/opt/x/lib". The LD_ name is read on Linux, the DYLD_ name on macOS.
            const std::string libraries = current_root + "/lib64:" + current_root + "/lib";
            code = host_->Start_Detached(args, {"LD_LIBRARY_PATH=" + libraries,
                                                "DYLD_LIBRARY_PATH=" + libraries});
        }
        if (Counts_As_Success(code)) {
            // The state shown comes from the process list, not from the start call having
            // succeeded.
            Refresh_Server_State();
            return;
        }
        view_.Show_Server_State("Not Running");
        view_.Log("Unable to create fifo file. Exit code was: " + std::to_string(code), Log_Level_INDI);
    } catch (const Host_Not_Connected&) {
        view_.Log("Not Connected", Log_Level_SSH);
        view_.Set_State(Server_State_Unusable);
    } catch (const std::exception& e) {
        view_.Log(e.what(), Log_Level_Error);
    }
}

void Indi_Server_Control::Kill_Server() {
    view_.Log("Killing INDI Server...", Log_Level_INDI);
    // Only the server that this program started on its FIFO: other users'
    // and other programs' servers are left alone.
    const std::vector<long> pids = Own_Server_Pids();
    // Throws instead of logging, so the caller has to catch. It also keeps kill from being run
    // without a process id.
    if (pids.empty()) throw std::runtime_error("Unable to find INDI pid");
    Kill_Processes(pids);
}

void Indi_Server_Control::Kill_Processes(const std::vector<long>& pids) {
    std::vector<std::string> args = {"kill"};
    // To kill, 0 and negative numbers mean process groups, so only positive ids are passed on.
    for (long pid : pids)
        if (pid > 0) args.push_back(std::to_string(pid));
    std::string output;
    const unsigned code = host_->Run(args, output, false);
    if (code != 0) throw std::runtime_error("Unable to kill INDI server: Exit Code = " + std::to_string(code));

    // A server takes a moment to end; the state read next should see it gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Looks again every 50 milliseconds for up to 3 seconds, and waits only for the processes it
    // was given, so another server still running does not hold it up. When the time runs out it
    // returns without the "Killed" line and without an error.
    for (;;) {
        const std::vector<long> left = Pids_Of(Server_Processes());
        const bool gone = std::none_of(pids.begin(), pids.end(), [&](long pid) {
            return std::find(left.begin(), left.end(), pid) != left.end();
        });
        if (gone) {
            view_.Log("Killed INDI Server at " + Host_Text(), Log_Level_INDI);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// True means the caller may go on: no server runs, one of them is on our FIFO, or the foreign ones
// were killed with the user's consent. False means the user kept them or something failed, and the
// state is then Unavailable.
bool Indi_Server_Control::Check_Foreign_Server() {
    try {
        const std::vector<Host_Process> servers = Server_Processes();
        if (servers.empty()) return true;
        for (const Host_Process& p : servers)
            if (Serves_Own_Fifo(p)) return true;
        const std::vector<long> pids = Pids_Of(servers);
        const std::string ids = Join_Pids(pids);
        const std::string message =
            "A running INDI server has been found at host " + host_text_ + " with pid " + ids +
            "\n\nThis INDI server is not compatible with the Korvinex FIFO.\n\nThis is normally "
            "because you have manually started an INDI server. You can either use this server in "
            "the usual way or kill it and configure a new server from this UI.\n\nDo you want to "
            "kill the existing INDI server?";
        if (view_.Ask_Kill_Foreign_Server(message)) {
            // Exactly the servers named in the question.
            view_.Log("Killing INDI Server...", Log_Level_INDI);
            // If the kill fails, this throws into the handlers below and the answer becomes false.
            Kill_Processes(pids);
            return true;
        }
        view_.Server_Led_Off();
        view_.Log("Using a manually configured INDI Server ( pid " + ids + " )", Log_Level_INDI);
        view_.Log("Exit this UI", Log_Level_INDI);
        view_.Set_State(Server_State_Unavailable);
        return false;
    } catch (const Host_Not_Connected&) {
        view_.Set_State(Server_State_Unavailable);
        return false;
    } catch (const std::exception& e) {
        view_.Log(e.what(), Log_Level_Error);
        view_.Set_State(Server_State_Unavailable);
        return false;
    }
}

void Indi_Server_Control::Set_Server_Path() {
    view_.Show_Mode();
    std::string root = current_root;
    if (view_.Ask_Server_Path(root) && !root.empty()) {
        view_.Log("Validating INDI server, please wait...", Log_Level_INDI);
        (host_->Is_Remote() ? remote_root : local_root) = root;
        // The root is stored, also for this kind of host, before the check runs, and it stays
        // stored when the check fails.
        current_root = root;
        try {
            std::string output;
            host_->Run({Server_Executable()}, output, true);
            // Judged by the text printed, not the exit code; Version_From looks for the same
            // words.
            if (output.find("INDI Library:") == std::string::npos) {
                view_.Log("Invalid binary", Log_Level_INDI);
                view_.Set_State(Server_State_Unavailable);
            } else {
                view_.Log("INDI server appears to be valid", Log_Level_INDI);
                Find_Server();
            }
        } catch (const Host_Not_Connected&) {
            view_.Log("Not Connected", Log_Level_INDI);
            view_.Set_State(Server_State_Unavailable);
        } catch (const std::exception& e) {
            view_.Log(e.what(), Log_Level_Error);
            view_.Set_State(Server_State_Unavailable);
        }
    }
    // Runs on every outcome, so after a cancelled question the view shows the unchanged root
    // again.
    view_.Show_Path(current_root);
}

// A FIFO carries no answer back, so returning means the line was handed over, not that the driver
// runs. Failures to write are left to the caller.
void Indi_Server_Control::Start_Driver(const std::string& executable, const std::string& custom_name) {
    host_->Write_Fifo(fifo_path, Driver_Start_Line(current_root, executable, custom_name));
}

// The line is built from the same root and names as the start line, so pass the values the driver
// was started with.
void Indi_Server_Control::Stop_Driver(const std::string& executable, const std::string& custom_name) {
    host_->Write_Fifo(fifo_path, Driver_Stop_Line(current_root, executable, custom_name));
}
