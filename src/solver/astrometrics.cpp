/*
 * Finds, checks and runs the external ASTAP solver, turning what it prints into events for one
 * owner window. A solve starts in Start_Solve, which puts everything the worker needs into a
 * shared Solve_Run; the worker passes through Run_Solver, posts its answer and ends in Finish. The
 * run's lock ties the two threads together: posts, cancelling and the destructor all take it, so a
 * run that is cancelled or has lost its owner posts nothing. Workers stay in workers_ until their
 * run has finished and they can be joined without delay.
 */
#include "solver/astrometrics.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "indi/kvx_indi_event.h"
#include "solver/solver_output.h"

namespace Korvinex_INDI {

namespace {

void Log(const std::string& text) { Log_Line(text, 37); }

const std::string Rule(62, '-');

}  // namespace

// Takes the folders of PATH in order and returns the first match. With "/usr/bin::bin:/opt/" it
// tries /usr/bin/astap_cli, skips the empty entry and the relative "bin", then tries
// /opt/astap_cli.
std::string Find_Solver_On_Search_Path() {
    const char* search = std::getenv("PATH");
    if (search == nullptr) return std::string();
    const std::string folders = search;
    size_t start = 0;
    // The last folder sets end to the full length, so start becomes length + 1 and the loop ends;
    // a trailing colon still yields one empty folder, which is skipped.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // Advanced before the checks below, so that their continue moves on to the next folder.
        start = end + 1;
        // A relative folder (or an empty one, the current folder) would make
        // the solver depend on where the program was started from.
        if (folder.empty() || folder.front() != '/') continue;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string path = (folder == "/" ? folder : folder + "/") + Solver_Program_Name;
        struct stat info {};
        // Folders usually carry the execute bit too, so the regular-file test is needed besides
        // access.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

Astrometrics::Astrometrics(wxEvtHandler* owner) : owner_(owner) {}

Astrometrics::~Astrometrics() {
    for (const auto& worker : workers_) {
        Solve_Run& run = worker->Run_State();
        {
            // A post holds this lock while it uses owner, so the pointer is cleared either before
            // a post begins or after it is queued, never in the middle.
            std::lock_guard<std::mutex> guard(run.lock);
            run.owner = nullptr;
            run.cancelled = true;
        }
        run.process.Stop();
    }
    // The solver programs are being ended: the workers leave within their
    // grace. One that does not is left to itself rather than hang the close;
    // it holds its own state and posts nothing more.
    const auto grace_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    // All workers share one deadline: the close waits about three seconds in total, not for each
    // worker.
    for (const auto& worker : workers_) Wait_For_Finish(worker->Run_State(), grace_end);
    Join_Finished_Workers();
    for (auto& worker : workers_) {
        Log("[ASTROMETRICS] Solver thread did not end in time");
        // The thread is still executing inside this object, so ownership is given up without
        // deleting it; its shared pointer keeps the Solve_Run alive.
        worker.release();
    }
    Log("[ASTROMETRICS] Deallocated");
}

// Gives the present moment as the deadline, so Wait_For_Finish answers at once. Workers that have
// not finished stay in the list for a later call, and erasing a joined one deletes its thread
// object.
void Astrometrics::Join_Finished_Workers() {
    const auto now = std::chrono::steady_clock::now();
    for (auto at = workers_.begin(); at != workers_.end();) {
        if (!Wait_For_Finish((*at)->Run_State(), now)) {  // a look, no wait
            ++at;
            continue;
        }
        // Past its finish the worker only returns: the join is at once.
        (*at)->Wait(wxTHREAD_WAIT_BLOCK);
        at = workers_.erase(at);
    }
}

void Astrometrics::Start_Solve(const std::string& fov, const std::string& radius,
                               const std::string& solver, const std::string& image,
                               double ra_hours, double dec_degrees) {
    // One solve at a time: an earlier one still under way is ended.
    if (Is_Running()) Cancel();
    // A solve cancelled just above may not have finished yet; its worker then stays in workers_
    // and is joined later.
    Join_Finished_Workers();

    command_ = Solver_Arguments(solver, image, ra_hours, dec_degrees, fov, radius);
    Log("[ASTROMETRICS] ASTAP command-line is: " + Join_Arguments(command_));

    // A fresh state for each solve: a cancelled worker may still be reading the previous one. It
    // is filled before the thread starts, so these writes need no lock.
    auto run = std::make_shared<Solve_Run>();
    run->command = command_;
    run->number = ++run_number_;
    run->owner = owner_;

    Log("[ASTROMETRICS] Starting the solver thread");
    auto worker = std::make_unique<Solver_Thread>(run);
    Log("[ASTROMETRICS] Thread class initialised");
    // Set before the thread runs and taken back if the start fails, so that Is_Running does not
    // report a solve that never began.
    current_ = run;
    if (worker->Run() != wxTHREAD_NO_ERROR) {
        current_.reset();
        Log("[ASTROMETRICS] Thread has failed to start");
        throw std::runtime_error("Unable to start the Astrometry thread.");
    }
    // Only a started worker is listed: one that never ran would never finish, and the destructor
    // would spend its whole grace on it.
    workers_.push_back(std::move(worker));
    Log("[ASTROMETRICS] Thread is running");
}

bool Astrometrics::Validate_Solver(const std::string& path, std::string& message) {
    Log("[ASTROMETRICS] Validating ASTAP binary");
    // Set first, so that each early return below already carries the failure text.
    message = "ASTAP binary not valid";
    // Only a program file is run: no folder, device or pipe.
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(path.c_str(), X_OK) != 0)
        return false;

    Solver_Process process;
    const std::string output =
        process.Run({path}, std::chrono::milliseconds(Validation_Limit_Ms));
    std::string banner;
    // A program that had to be timed out is refused even if it printed the banner.
    if (process.Timed_Out() || !Find_Solver_Banner(output, banner)) return false;
    message = banner;
    Log("[ASTROMETRICS] Validation: " + banner);
    return true;
}

void Astrometrics::Cancel() {
    Log("[ASTROMETRICS] Attempting to kill the Astrometry thread");
    if (!Is_Running()) {
        Log("[ASTROMETRICS] Solver not active");
        return;
    }
    {
        // Marked under the lock before the process is stopped, so that output from the dying
        // program cannot be posted as a result.
        std::lock_guard<std::mutex> guard(current_->lock);
        current_->cancelled = true;
    }
    // Read before Stop, because the check below still needs the process group's number afterwards.
    const pid_t pid = current_->process.Pid();
    current_->process.Stop();
    // Signal 0 delivers nothing and only tests the group. A group that is gone gives ESRCH and
    // counts as success; EPERM means it exists but may not be signalled. The test for a positive
    // pid matters, since kill(0, 0) would address this program's own group.
    if (pid > 0 && ::kill(-pid, 0) != 0 && errno == EPERM) {
        Log("[ASTROMETRICS] Unable to kill the Astrometry thread");
        throw std::runtime_error(
            "Unable to kill the plate solver thread, please wait until completion.");
    }
    Log("[ASTROMETRICS] Astrometry has been successfully cancelled");
}

// A cancelled solve counts as not running at once, even while its worker is still leaving;
// Wait_Finished, in contrast, waits for finished.
bool Astrometrics::Is_Running() const {
    if (!current_) return false;
    std::lock_guard<std::mutex> guard(current_->lock);
    return !current_->finished && !current_->cancelled;
}

bool Astrometrics::Wait_Finished(int limit_ms) {
    if (!current_) return true;
    if (!Wait_For_Finish(*current_, std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms)))
        return false;
    Join_Finished_Workers();
    return true;
}

// The condition is checked before any waiting and after each wake-up, so a run that finished
// earlier returns at once and a spurious wake-up is not taken for the end.
bool Astrometrics::Wait_For_Finish(Solve_Run& run, std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> guard(run.lock);
    return run.finished_signal.wait_until(guard, until, [&run] { return run.finished; });
}

wxThread::ExitCode Astrometrics::Solver_Thread::Entry() {
    Run_Solver(run_);
    return 0;
}

// Nothing may escape the thread, so exceptions become an id 0 event, and both ways out pass
// through Finish; without it the worker could not be joined.
void Astrometrics::Run_Solver(const std::shared_ptr<Solve_Run>& run) {
    run->started.store(true);
    try {
        const std::string invocation = Join_Arguments(run->command);
        Log("[ASTROMETRICS] Running astap");
        Log("[ASTROMETRICS] Command-line = " + invocation);
        Post_Status(run, 1, "ASTAP: " + invocation);

        const std::string output = run->process.Run(run->command);
        // A stopped program leaves partial output, which must not be classified as a failed solve.
        if (run->process.Stopped()) {
            Log("[ASTROMETRICS] Solver program ended on request");
            Finish(run);
            return;
        }

        Log("[ASTROMETRICS] Parsing important parts of astap results");
        Log(Rule);
        Log("Results:");
        Log(output);
        Log(Rule);

        switch (Classify_Solver_Output(output)) {
            case Solver_Outcome::Solution:
                Parse_Solution(run, output);
                break;
            case Solver_Outcome::No_Solution:
                Log("[ASTROMETRICS] No solution found");
                Post_Status(run, 0, "No solution found");
                break;
            case Solver_Outcome::File_Error:
                Log("[ASTROMETRICS] Plate solve failed: Error, accessing the fil");
                Post_Status(run, 0, "Error, accessing the file");
                break;
            case Solver_Outcome::Not_Parsed:
                Log("[ASTROMETRICS] Plate solve failed: Data not parsed");
                Post_Status(run, 0, "Data not parsed");
                break;
        }
    } catch (const std::exception& e) {
        Log(std::string("[ASTROMETRICS] Plate solver error: ") + e.what());
        Post_Status(run, 0, std::string("Error: ") + e.what());
    }
    Finish(run);
}

// Runs inside Run_Solver's try block: an exception here is reported as id 0, even after the
// progress text has gone out.
void Astrometrics::Parse_Solution(const std::shared_ptr<Solve_Run>& run, const std::string& output) {
    Log("[ASTROMETRICS] Solution found, continuing");
    Post_Status(run, 1, "Plate Solve: Solution Found");
    std::string ra, dec;
    Parse_Solver_Solution(output, ra, dec);
    Post_Solution(run, ra, dec);
}

// The lock is held until the event is queued, so the owner cannot be withdrawn between the check
// and the use. QueueEvent takes ownership of the clone, while the local event goes with the
// function.
void Astrometrics::Post_Status(const std::shared_ptr<Solve_Run>& run, int id, const std::string& text) {
    std::lock_guard<std::mutex> guard(run->lock);
    if (run->owner == nullptr || run->cancelled) return;
    Kvx_INDI_Event event(Kvx_INDI_Event_Type, id);
    event.SetString(wxString::FromUTF8(text));
    event.Int_3 = run->number;
    run->owner->QueueEvent(event.Clone());
}

// The parameters come RA first, but the event carries DEC in Text_1 and RA in Text_2; receivers
// rely on that order.
void Astrometrics::Post_Solution(const std::shared_ptr<Solve_Run>& run, const std::string& ra,
                                 const std::string& dec) {
    std::lock_guard<std::mutex> guard(run->lock);
    if (run->owner == nullptr || run->cancelled) return;
    Kvx_INDI_Event event(Kvx_INDI_Event_Type, 2);
    event.Text_1 = wxString::FromUTF8(dec);
    event.Text_2 = wxString::FromUTF8(ra);
    event.Int_3 = run->number;
    run->owner->QueueEvent(event.Clone());
}

// Comes after the run's last post, so a finished run has nothing more to send. The caller's shared
// pointer keeps the lock and the signal alive through the notification.
void Astrometrics::Finish(const std::shared_ptr<Solve_Run>& run) {
    std::lock_guard<std::mutex> guard(run->lock);
    run->finished = true;
    run->finished_signal.notify_all();
}

}  // namespace Korvinex_INDI
