/*
 * Starts child programs for tests, waits for them with a time limit, and ends them. Run_Process
 * chains the steps: it makes a temporary file, has Spawn_Process send both outputs there, lets
 * Wait_Process reap or kill the child, then reads the file back. Servers forked elsewhere use
 * Become_Owned_Child in the child and Stop_Owned_Process in the parent. A pid is reaped once, by
 * whichever waiting function sees it end, and must not be waited for again.
 */
#include "support/process.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kvx_test {

namespace {

std::vector<std::string> Merge_Env(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& c : changes) {
        const std::string name = c.substr(0, c.find('='));
        for (auto it = env.begin(); it != env.end();) {
            // The "=" is part of the comparison, so a change to HOME leaves HOMEDIR=/x alone.
            // "HOME=/a" replaces the old entry, while a bare "HOME" only removes it.
            if (it->compare(0, name.size() + 1, name + "=") == 0)
                it = env.erase(it);
            else
                ++it;
        }
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    return env;
}

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged; the
// closing null ends the list as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

std::string Find_Program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    folders += ":/usr/bin:/bin";
    std::istringstream in(folders);
    for (std::string folder; std::getline(in, folder, ':');) {
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

pid_t Spawn_Process(const std::vector<std::string>& argv_in, const std::vector<std::string>& env_in,
                    const std::string& output_path) {
    std::vector<std::string> argv = argv_in;
    std::vector<std::string> env = Merge_Env(env_in);
    auto a = Pointers(argv);
    auto e = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 duplicates 1 instead of opening the file again: both share one offset, so
    // neither output overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

Process_Result Wait_Process(pid_t pid, int timeout_ms) {
    Process_Result r;
    // A failed spawn gives -1, which waitpid would take as any child and kill as every process it
    // may signal.
    if (pid <= 0) return r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // Tested after waitpid, so even a limit of 0 notices a child that has already ended.
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timed_out = true;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

Process_Result Run_Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           int timeout_ms) {
    char tmpl[] = "/tmp/kvx_proc_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    const pid_t pid = Spawn_Process(argv, env, tmpl);
    Process_Result r = Wait_Process(pid, timeout_ms);
    std::ifstream in(tmpl);
    std::ostringstream out;
    out << in.rdbuf();
    r.output = out.str();
    unlink(tmpl);
    return r;
}

bool Become_Owned_Child(pid_t parent, const char* log_path, bool truncate) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl; one that died earlier shows up
    // here as a changed parent id.
    if (getppid() != parent) return false;
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log_path, O_WRONLY | O_CREAT | O_APPEND | (truncate ? O_TRUNC : 0), 0600);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    return true;
}

bool Has_Ended(pid_t pid) {
    int status = 0;
    // True only on the call that reaps the child: later calls get -1 from waitpid and return
    // false.
    return waitpid(pid, &status, WNOHANG) == pid;
}

void Stop_Owned_Process(pid_t pid, bool group) {
    // A negative pid addresses the process group, which exists because the child called setpgid in
    // Become_Owned_Child.
    const pid_t target = group ? -pid : pid;
    kill(target, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Has_Ended(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(target, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // What of the group is still winding down goes too.
    if (group) kill(target, SIGKILL);
}

}  // namespace kvx_test
