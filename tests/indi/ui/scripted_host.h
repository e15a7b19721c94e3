#pragma once
// A server host for tests whose programs answer as the test says: its server
// processes and driver processes are lists the test sets, "kill" ends the
// processes it names, FIFO lines and detached starts are recorded (a test may
// act on each FIFO line, as a server would), and file copies do what the test
// says. A remote host that is not connected throws Host_Not_Connected from
// every operation.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "indi/ui/server_host.h"

namespace kvx_test {

using Args = std::vector<std::string>;

class Scripted_Host : public Server_Host {
public:
    bool remote = false;
    bool connected = true;
    std::function<std::pair<unsigned, std::string>(const Args&)> answer;
    unsigned kill_code = 0;
    unsigned start_code = 0;
    std::vector<Host_Process> processes;         // the servers
    std::vector<Host_Process> driver_processes;  // what Find_Processes_Containing searches
    std::vector<Args> runs;
    std::vector<std::pair<Args, Args>> starts;
    std::vector<std::pair<std::string, std::string>> fifo_lines;
    std::function<void(const std::string& line)> on_fifo_line;
    std::function<void(const std::string& from, const std::string& to)> copy;
    std::vector<std::pair<std::string, std::string>> copies;

    bool Is_Remote() const override { return remote; }
    bool Is_Connected() const override { return connected; }
    unsigned Run(const Args& args, std::string& output, bool) override {
        Check();
        runs.push_back(args);
        if (args[0] == "kill") {
            if (kill_code != 0) return kill_code;
            for (size_t i = 1; i < args.size(); ++i)
                processes.erase(std::remove_if(processes.begin(), processes.end(),
                                               [&](const Host_Process& p) { return std::to_string(p.pid) == args[i]; }),
                                processes.end());
            return 0;
        }
        if (!answer) return 0;
        auto reply = answer(args);
        output += reply.second;
        return reply.first;
    }
    unsigned Start_Detached(const Args& args, const Args& environment) override {
        Check();
        starts.emplace_back(args, environment);
        return start_code;
    }
    std::vector<Host_Process> Find_Processes(const std::string& program) override {
        Check();
        EXPECT_EQ(program, "indiserver");
        return processes;
    }
    std::vector<Host_Process> Find_Processes_Containing(const std::string& text) override {
        Check();
        std::vector<Host_Process> found;
        for (const Host_Process& p : driver_processes) {
            std::string line;
            for (const std::string& word : p.args) line += (line.empty() ? "" : " ") + word;
            if (line.find(text) != std::string::npos) found.push_back(p);
        }
        return found;
    }
    void Write_Fifo(const std::string& path, const std::string& line) override {
        Check();
        fifo_lines.emplace_back(path, line);
        if (on_fifo_line) on_fifo_line(line);
    }
    void Copy_File(const std::string& from, const std::string& to) override {
        Check();
        copies.emplace_back(from, to);
        if (copy)
            copy(from, to);
        else
            ADD_FAILURE() << "no copy expected: " << from;
    }

private:
    void Check() const {
        if (remote && !connected) throw Host_Not_Connected{};
    }
};

}  // namespace kvx_test
