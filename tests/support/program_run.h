#pragma once
// One run of the staged program (or a test probe) in a home folder of the
// test's own, with its own output file; killed if the test did not wait.
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace kvx_test {

class Program_Run {
public:
    // home: any fixture with a `path` member naming the folder used as HOME.
    template <class Home>
    Program_Run(const std::vector<std::string>& argv, const Home& home, std::vector<std::string> env = {})
        : output_path_(home.path + "/output_" + std::to_string(++count_) + ".txt") {
        env.push_back("HOME=" + home.path);
        // Nothing answers here: the start-up version check fails at once.
        env.push_back("KVX_VERSION_CHECK_SERVER=http://127.0.0.1:1");
        pid = Spawn_Process(argv, env, output_path_);
    }
    ~Program_Run() {
        if (!waited_ && pid > 0) {
            ::kill(pid, SIGKILL);
            Wait_Process(pid, 10000);
        }
    }
    Program_Run(const Program_Run&) = delete;
    Program_Run& operator=(const Program_Run&) = delete;

    // The limit is generous: a sanitized program starting and closing on a
    // busy machine may take many seconds, and a run that outlasts it is
    // still killed when the test ends.
    Process_Result Wait(int limit_ms = 60000) {
        Process_Result result = Wait_Process(pid, limit_ms);
        waited_ = !result.timed_out;
        return result;
    }
    std::string Output() const {
        std::ifstream in(output_path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    pid_t pid = -1;

private:
    static inline int count_ = 0;
    std::string output_path_;
    bool waited_ = false;
};

}  // namespace kvx_test
