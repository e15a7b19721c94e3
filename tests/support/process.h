#pragma once
// Runs other programs from tests with an argument vector (never a shell).
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvx_test {

struct Process_Result {
    int exit_code = -1;   // -1 when killed by a signal or timed out
    int signal = 0;
    bool timed_out = false;
    std::string output;   // standard output and standard error together
};

// Runs argv[0] (searched in PATH) with extra environment entries ("NAME=value",
// or "NAME" alone to remove it) and waits at most timeout_ms.
Process_Result Run_Process(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {}, int timeout_ms = 30000);

// Starts a program in the background; its output goes to output_path.
pid_t Spawn_Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& output_path);

// Waits at most timeout_ms for a spawned process; returns its result without output.
Process_Result Wait_Process(pid_t pid, int timeout_ms);

}  // namespace kvx_test
