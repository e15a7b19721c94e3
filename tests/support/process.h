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

// The full path of a program found in PATH (then /usr/bin and /bin); empty
// when there is none. For a program started after a fork, where searching is
// no longer safe.
std::string Find_Program(const std::string& name);

// Runs argv[0] (searched in PATH) with extra environment entries ("NAME=value",
// or "NAME" alone to remove it) and waits at most timeout_ms.
Process_Result Run_Process(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {}, int timeout_ms = 30000);

// Starts a program in the background; its output goes to output_path.
pid_t Spawn_Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& output_path);

// Waits at most timeout_ms for a spawned process; returns its result without output.
Process_Result Wait_Process(pid_t pid, int timeout_ms);

// For a server a test starts with fork: call in the child right after the
// fork. The child gets a process group of its own, ends when the test
// program dies, reads /dev/null and writes both outputs to the log (emptied
// first when truncate is set). Only system calls, as is safe after a fork.
// False when the test program has ended already.
bool Become_Owned_Child(pid_t parent, const char* log_path, bool truncate);

// True once the child has ended (and is reaped).
bool Has_Ended(pid_t pid);

// Ends an owned server: SIGTERM (to its whole group when group is set),
// then SIGKILL after 5 s; waits for it either way.
void Stop_Owned_Process(pid_t pid, bool group);

}  // namespace kvx_test
