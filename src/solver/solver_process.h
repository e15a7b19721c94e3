#pragma once
// One run of an outside program for the plate solver: started directly from
// an argument vector (no shell, so no path or typed text can change what is
// run), standard input from /dev/null, standard error dropped, standard
// output collected until the program ends. The program runs in a process
// group of its own, so that ending a run also ends whatever the program
// started. Another thread may end a run early with Stop.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Korvinex_INDI {

class Solver_Process {
public:
    // Output beyond this is read and dropped, so the program never blocks.
    static constexpr size_t Output_Limit = 1 << 20;

    Solver_Process();
    ~Solver_Process();
    Solver_Process(const Solver_Process&) = delete;
    Solver_Process& operator=(const Solver_Process&) = delete;

    // Runs the program (args[0] is its path) and returns its standard output.
    // A program that does not exist or cannot be executed gives an empty
    // output; when no process can be made at all it throws "popen() failed!".
    // With a limit above zero, a program still running after it is ended and
    // timed_out reads true afterwards. A run that Stop ended returns what
    // was read so far. Call once per object.
    std::string Run(const std::vector<std::string>& args,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(0));

    // Ends the run from any thread: the program's process group is sent
    // SIGTERM, then SIGKILL when it has not gone after a short grace. Also
    // before Run (the run then does not start). Returns at once.
    void Stop();

    bool Stopped() const { return stopped_.load(); }
    bool Timed_Out() const { return timed_out_.load(); }
    // The program's process id while it runs, else -1.
    pid_t Pid() const { return pid_.load(); }

private:
    void End_Child(pid_t pid);

    std::atomic<bool> stopped_{false};
    std::atomic<bool> timed_out_{false};
    std::atomic<pid_t> pid_{-1};
    std::mutex wake_lock_;
    int wake_read_ = -1;
    int wake_write_ = -1;
};

}  // namespace Korvinex_INDI
