#pragma once
// Korvinex_INDI::Astrometrics: solves one star-field image at a time with the
// external ASTAP solver. Each solve runs the program on a detached worker
// thread and reports to the owner window by queued Kvx_INDI_Events:
//   id 0  the solve failed       command string: the reason
//   id 1  progress               command string: the progress text
//   id 2  the solved centre      Text_1: DEC "d:m:s", Text_2: RA "h:m:s"
// Every event also carries the number of its solve in Int_3, so that an owner
// can tell an answer of an earlier solve from one of the current solve.
//
// Each solve keeps its own state (command, process, flags), shared by the
// runner and the worker: a second solve, a cancel or the runner's end never
// touch what a worker still uses. A cancel ends the solver program (its whole
// process group); after Cancel returns, nothing more of that solve reaches
// the owner. The destructor cancels a running solve, stops posting and waits
// a bounded time for the worker to leave.
//
// The runner owns its workers: each is joined once its solve has finished
// (at the next solve, in Wait_Finished and in the destructor), so that no
// worker of the runner is still leaving when the program's clean-up at exit
// begins.
//
// Threads: the public operations run on the owner's (user-interface) thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <wx/event.h>
#include <wx/thread.h>

#include "solver/solver_process.h"

namespace Korvinex_INDI {

// The command-line solver as Debian installs it.
constexpr const char* Solver_Program_Name = "astap_cli";

// The solver on the program's search path: the first folder of PATH (only
// absolute folders count) that holds an executable regular file named
// Solver_Program_Name, joined with that name; empty when none does.
std::string Find_Solver_On_Search_Path();

class Astrometrics {
public:
    // A solver program that does not end by itself within this time is not
    // taken for the solver.
    static constexpr int Validation_Limit_Ms = 5000;

    explicit Astrometrics(wxEvtHandler* owner);
    virtual ~Astrometrics();
    Astrometrics(const Astrometrics&) = delete;
    Astrometrics& operator=(const Astrometrics&) = delete;

    // Starts a solve of the image; returns as soon as the worker runs. Throws
    // "Unable to start the Astrometry thread." when it cannot start. A solve
    // still under way is cancelled first.
    void Start_Solve(const std::string& fov, const std::string& radius, const std::string& solver,
                     const std::string& image, double ra_hours, double dec_degrees);

    // Whether the program prints the solver's banner when run without
    // arguments; the message is the banner line or "ASTAP binary not valid".
    // Only an existing executable regular file is run, for at most
    // Validation_Limit_Ms. Throws "popen() failed!" when no process can be made.
    bool Validate_Solver(const std::string& path, std::string& message);

    // Ends the solve under way, if any. Throws "Unable to kill the plate
    // solver thread, please wait until completion." when the solver program
    // cannot be signalled.
    void Cancel();

    // A solve has been started and has neither reported nor been cancelled.
    bool Is_Running() const;
    // The number of the last solve started (the first is 1).
    int32_t Run_Number() const { return run_number_; }
    // The invocation of the last Start_Solve.
    const std::vector<std::string>& Command() const { return command_; }

    // Waits until the last solve's worker has left (tests, shutdown); false
    // when the limit passed first.
    bool Wait_Finished(int limit_ms);

private:
    struct Solve_Run {
        std::vector<std::string> command;
        int32_t number = 0;
        Solver_Process process;
        std::mutex lock;  // guards owner and cancelled, and every post
        std::condition_variable finished_signal;
        wxEvtHandler* owner = nullptr;
        bool cancelled = false;
        bool finished = false;
        std::atomic<bool> started{false};  // the worker is running
    };

    class Solver_Thread : public wxThread {
    public:
        explicit Solver_Thread(std::shared_ptr<Solve_Run> run)
            : wxThread(wxTHREAD_JOINABLE), run_(std::move(run)) {}
        ~Solver_Thread() override = default;
        Solve_Run& Run_State() const { return *run_; }

    protected:
        ExitCode Entry() override;

    private:
        std::shared_ptr<Solve_Run> run_;
    };

    static void Run_Solver(const std::shared_ptr<Solve_Run>& run);
    static void Parse_Solution(const std::shared_ptr<Solve_Run>& run, const std::string& output);
    static void Post_Status(const std::shared_ptr<Solve_Run>& run, int id, const std::string& text);
    static void Post_Solution(const std::shared_ptr<Solve_Run>& run, const std::string& ra,
                              const std::string& dec);
    static void Finish(const std::shared_ptr<Solve_Run>& run);

    // Waits until the solve has finished or the time has come; whether it
    // has finished.
    static bool Wait_For_Finish(Solve_Run& run, std::chrono::steady_clock::time_point until);
    // Joins the workers whose solves have finished.
    void Join_Finished_Workers();

    wxEvtHandler* const owner_;
    std::vector<std::string> command_;
    std::shared_ptr<Solve_Run> current_;
    std::vector<std::unique_ptr<Solver_Thread>> workers_;  // started and not yet joined, oldest first
    int32_t run_number_ = 0;
};

}  // namespace Korvinex_INDI
