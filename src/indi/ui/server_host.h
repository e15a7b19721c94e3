#pragma once
// The computer an INDI server is started on, as the INDI configurator sees
// it: run a program and read its output, start the server detached, list
// the server's processes, and write a line into the server's control FIFO.
// The local computer is one host; a remote one reached over SSH is another.
//
// Programs always get their arguments as a list, never as a shell line, so
// no path or name typed by the user is read by a shell.

#include <cstddef>
#include <string>
#include <vector>

// Thrown by a remote host whose SSH session is not connected; the server
// operations tell it apart from other failures.
struct Host_Not_Connected {};

struct Host_Process {
    long pid = 0;
    bool own = false;               // runs as this user
    std::vector<std::string> args;  // its command line, program first
};

class Server_Host {
public:
    virtual ~Server_Host() = default;

    virtual bool Is_Remote() const = 0;
    // False for a remote host whose session is closed.
    virtual bool Is_Connected() const = 0;

    // Runs args[0] (a path, or a name looked up in PATH) with the other
    // arguments and appends what it writes to standard output (and standard
    // error when join_stderr is set) to output. Returns its exit code: 127
    // when the program does not exist, 126 when it cannot be run, 128 plus
    // the signal when a signal ended it. Throws std::runtime_error when it
    // cannot be started or does not end in time.
    virtual unsigned Run(const std::vector<std::string>& args, std::string& output,
                         bool join_stderr) = 0;

    // Starts a program in the background, detached from this one (it keeps
    // running when this program ends; its output goes nowhere), with the
    // extra environment entries ("NAME=value"). Returns 0 when it runs,
    // otherwise an exit code as Run gives.
    virtual unsigned Start_Detached(const std::vector<std::string>& args,
                                    const std::vector<std::string>& environment) = 0;

    // The running processes whose program (the last part of the first word
    // of the command line) is named program.
    virtual std::vector<Host_Process> Find_Processes(const std::string& program) = 0;
    // The running processes whose command line (its words joined by
    // blanks) contains text anywhere, compared as plain text; the query
    // itself is not among them.
    virtual std::vector<Host_Process> Find_Processes_Containing(const std::string& text) = 0;

    // Writes one line into the FIFO at path without waiting for a reader.
    // Throws std::runtime_error when nothing reads the FIFO, or the path is
    // not a FIFO that belongs to this user.
    virtual void Write_Fifo(const std::string& path, const std::string& line) = 0;

    // Copies the file at from on this host to the local path to, which is
    // made new (or emptied) with mode 0600 and never written through a
    // symbolic link. Throws std::runtime_error with the reason; what was
    // copied before a failure stays. Files larger than Copy_Limit are refused.
    virtual void Copy_File(const std::string& from, const std::string& to) = 0;
    static constexpr size_t Copy_Limit = 16 * 1024 * 1024;
};
