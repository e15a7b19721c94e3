#pragma once
// The local computer as a server host: programs are started with posix_spawn
// and an argument vector, processes are read from /proc, and the control
// FIFO is opened without blocking.

#include <chrono>

#include "indi/ui/server_host.h"

class Local_Server_Host : public Server_Host {
public:
    // The longest a program run by Run may take before it is killed.
    explicit Local_Server_Host(std::chrono::milliseconds run_limit = std::chrono::seconds(10))
        : run_limit_(run_limit) {}

    // Output kept from one Run; the rest is read and dropped.
    static constexpr size_t Output_Limit = 1048576;

    bool Is_Remote() const override { return false; }
    bool Is_Connected() const override { return true; }
    unsigned Run(const std::vector<std::string>& args, std::string& output,
                 bool join_stderr) override;
    unsigned Start_Detached(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) override;
    std::vector<Host_Process> Find_Processes(const std::string& program) override;
    std::vector<Host_Process> Find_Processes_Containing(const std::string& text) override;
    void Write_Fifo(const std::string& path, const std::string& line) override;
    void Copy_File(const std::string& from, const std::string& to) override;

private:
    std::chrono::milliseconds run_limit_;
};
