#pragma once
// A remote computer reached over the program's SSH connection as a server
// host. Every command is one line for the remote user's shell (a POSIX shell
// is assumed), put together with Shell_Command so that each argument is one
// quoted word; the fixed parts are this file's own. Every wait on the remote
// computer is bounded: a command that has not ended within the run limit is
// given up, and a FIFO write waits at most Fifo_Wait_Seconds for a reader.
//
// The session must not be used by two threads at once; the configurator's
// file copy is the only user off the user-interface thread.

#include <chrono>
#include <string>
#include <vector>

#include "indi/ui/server_host.h"
#include "indi/ui/ssh_session.h"

// One line of the remote process listing ("ps -eo pid=,uid=,args="): the
// process id, the user id, the command line as ps shows it and its words.
struct Process_Listing_Entry {
    long pid = 0;
    long uid = 0;
    std::string command_line;
    std::vector<std::string> words;
};

// False for a line that does not parse: no process and user id in front, or
// a command line without a word (nothing, or blanks alone).
bool Parse_Process_Line(const std::string& line, Process_Listing_Entry& entry);

class Ssh_Server_Host : public Server_Host {
public:
    explicit Ssh_Server_Host(SSH_Session& ssh,
                             std::chrono::milliseconds run_limit = std::chrono::seconds(10))
        : ssh_(ssh), run_limit_(run_limit) {}

    // Output kept from one command; the rest is read and dropped.
    static constexpr size_t Output_Limit = 1048576;
    static constexpr int Fifo_Wait_Seconds = 3;

    bool Is_Remote() const override { return true; }
    bool Is_Connected() const override { return ssh_.connected && ssh_.session != nullptr; }
    unsigned Run(const std::vector<std::string>& args, std::string& output, bool join_stderr) override;
    unsigned Start_Detached(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) override;
    std::vector<Host_Process> Find_Processes(const std::string& program) override;
    std::vector<Host_Process> Find_Processes_Containing(const std::string& text) override;
    void Write_Fifo(const std::string& path, const std::string& line) override;
    // Copies with SFTP in blocks of 16 KiB.
    void Copy_File(const std::string& from, const std::string& to) override;

    // Runs one command line in the remote user's shell as it stands and
    // appends its standard output to output. Returns the exit status the
    // remote computer reports (4294967295 when it sends none). Throws
    // Host_Not_Connected when the session is not connected, and
    // std::runtime_error when the command cannot be run or does not end in
    // time.
    unsigned Run_Command(const std::string& command, std::string& output);

private:
    // Every process of the remote computer; query_pid is the listing's own.
    std::vector<Host_Process> List_Processes(long& query_pid, std::vector<std::string>& lines);

    SSH_Session& ssh_;
    std::chrono::milliseconds run_limit_;
};
