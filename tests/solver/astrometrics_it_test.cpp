// The runner against the solver stand-in (tests/fixtures/fake_astap) and
// Debian's real astap_cli: what each kind of output turns into, arguments
// with hostile paths, cancel, the runner's end during a solve, validation.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "indi/kvx_indi_event.h"
#include "solver/astrometrics.h"
#include "support/gui_support.h"
#include "support/process.h"
#include "support/temp_folder.h"

using Korvinex_INDI::Astrometrics;

namespace {

// Plain copy of one event's fields, kept because the event object itself is gone once its handler
// returns. The run field is taken from Int_3 and is compared with the runner's Run_Number().
struct Seen {
    int id;
    std::string text;
    std::string text_1;
    std::string text_2;
    int run;
};

// Collects what a runner posts. Events reach On_Event through the event loop, so a test has to
// pump before it looks at the list. Ids 0 (failure) and 2 (solution) count as the outcome of a
// solve; id 1 carries progress text. The tests declare the sink before the runner, so the runner
// is destroyed first and never posts to a dead handler.
class Event_Sink : public wxEvtHandler {
public:
    Event_Sink() { Bind(Kvx_INDI_Event_Type, &Event_Sink::On_Event, this); }
    std::vector<Seen> events;
    bool Has_Outcome() const {
        for (const Seen& s : events)
            if (s.id == 0 || s.id == 2) return true;
        return false;
    }
    int Outcomes() const {
        int n = 0;
        for (const Seen& s : events) n += (s.id == 0 || s.id == 2) ? 1 : 0;
        return n;
    }

private:
    void On_Event(Kvx_INDI_Event& e) {
        events.push_back({e.GetId(), e.GetString().utf8_string(), e.Text_1.utf8_string(),
                          e.Text_2.utf8_string(), e.Int_3});
    }
};

// Sets environment variables for the life of the object.
class Env {
public:
    void Set(const char* name, const std::string& value) {
        // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
        // The value is copied by setenv.
        names_.push_back(name);
        ::setenv(name, value.c_str(), 1);
    }
    ~Env() {
        for (const char* n : names_) ::unsetenv(n);
    }

private:
    std::vector<const char*> names_;
};

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Signal 0 delivers nothing and only asks whether the process exists. Other errors, such as a lack
// of permission, mean it is still there. A child that has ended but has not been waited for also
// still exists, so true means it was reaped too.
bool Process_Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The solver writes its pid file some time after the start, so the file is opened afresh on each
// poll. When the wait runs out the result is -1, or 0 if the file held something that is not a
// number; callers therefore check for a pid above 0.
pid_t Wait_For_Pid(const std::string& file) {
    pid_t pid = -1;
    kvx_test::Pump_Until([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> pid);
    });
    return pid;
}

}  // namespace

TEST(Astrometrics, EachKindOfSolverOutputGivesItsEvents) {
    struct Case {
        const char* output;
        int outcome_id;
        const char* text;  // failure text, or the start of it
        const char* ra;
        const char* dec;
    };
    const Case cases[] = {
        {"success", 2, "", "05:35:17.3", "-05:23:28"},
        {"no_solved_in", 2, "", "05:35:17.3", "-05:23:28"},
        {"both", 2, "", "05:35:17.3", "-05:23:28"},
        {"five", 0, "Error: ", "", ""},
        {"none", 0, "No solution found", "", ""},
        {"file_error", 0, "Error, accessing the file", "", ""},
        {"garbage", 0, "Data not parsed", "", ""},
        {"empty", 0, "Data not parsed", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Env env;
        env.Set("FAKE_ASTAP_OUTPUT", c.output);
        Event_Sink sink;
        Astrometrics runner(&sink);
        runner.Start_Solve("0.61442", "20", KVX_FAKE_ASTAP, "/tmp/none.tiff", 5.5, -20);
        // The outcome is awaited first, then the end of the worker, and then the loop runs 50 ms
        // more, so that a second outcome posted late would be counted by Outcomes() below.
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return sink.Has_Outcome(); }));
        ASSERT_TRUE(runner.Wait_Finished(3000));
        kvx_test::Pump_For(std::chrono::milliseconds(50));
        EXPECT_FALSE(runner.Is_Running());

        ASSERT_FALSE(sink.events.empty());
        EXPECT_EQ(sink.events.front().id, 1);
        // rfind with position 0 matches only at the start, so this is a prefix test. The
        // declination -20 is handed over as the distance from the south pole: 90 + (-20) = 70.
        EXPECT_EQ(sink.events.front().text.rfind("ASTAP: " KVX_FAKE_ASTAP " -f /tmp/none.tiff -ra 5.5 -spd 70", 0), 0u)
            << sink.events.front().text;
        EXPECT_EQ(sink.Outcomes(), 1);
        const Seen& last = sink.events.back();
        EXPECT_EQ(last.id, c.outcome_id);
        EXPECT_EQ(last.run, runner.Run_Number());
        if (c.outcome_id == 2) {
            // Right ascension travels in Text_2 and declination in Text_1, not the other way
            // round.
            EXPECT_EQ(last.text_2, c.ra);
            EXPECT_EQ(last.text_1, c.dec);
            EXPECT_EQ(last.text, "");
            // The progress text comes directly before the outcome event, which is the last one.
            EXPECT_EQ(sink.events[sink.events.size() - 2].text, "Plate Solve: Solution Found");
        } else if (std::string(c.text) == "Error: ") {
            // Only the start is fixed here; what follows it is the detail of the particular error.
            EXPECT_EQ(last.text.rfind("Error: ", 0), 0u) << last.text;
        } else {
            EXPECT_EQ(last.text, c.text);
        }
    }
}

// A program that cannot be started ends like one with unreadable output. The failed start still
// counts as a run, so the second solve on the same runner carries run number 2.
TEST(Astrometrics, ProgramThatDoesNotExistIsNotParsedAndRunnerCanSolveAgain) {
    Event_Sink sink;
    Astrometrics runner(&sink);
    runner.Start_Solve("1", "20", "/nonexistent/astap", "/tmp/x.tiff", 1, 1);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return sink.Has_Outcome(); }));
    EXPECT_EQ(sink.events.back().text, "Data not parsed");

    // Without this, Has_Outcome would find the first solve's failure and the wait below would end
    // at once.
    sink.events.clear();
    runner.Start_Solve("1", "20", KVX_FAKE_ASTAP, "/tmp/x.tiff", 1, 1);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return sink.Has_Outcome(); }));
    EXPECT_EQ(sink.events.back().id, 2);
    EXPECT_EQ(sink.events.back().run, 2);
}

TEST(Astrometrics, HostilePathsReachTheSolverAsOneArgumentEach) {
    kvx_test::Temp_Folder folder("kvx_solver");
    // Spaces, quotes, a semicolon and a command substitution: were a shell to read the command
    // line, the touch commands would leave files behind.
    const std::string odd_dir = folder.File("my solver; touch PWNED 'q' \"dq\" $(touch PWNED2)");
    boost::filesystem::create_directories(odd_dir);
    const std::string program = odd_dir + "/fake astap";
    boost::filesystem::copy_file(KVX_FAKE_ASTAP, program);
    boost::filesystem::permissions(program, boost::filesystem::owner_all);
    const std::string image = folder.File("star field ; rm -rf x `touch PWNED3` 'it''s'.tiff");
    const std::string fov = "0.5 ; echo";

    Env env;
    env.Set("FAKE_ASTAP_ARGS_FILE", folder.File("args.txt"));
    Event_Sink sink;
    Astrometrics runner(&sink);
    runner.Start_Solve(fov, "20", program, image, 23.5, 45.25);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return sink.Has_Outcome(); }));
    EXPECT_EQ(sink.events.back().id, 2);

    const std::vector<std::string> expected = {"-f", image, "-ra", "23.5", "-spd", "135.25",
                                               "-fov", fov, "-r", "20"};
    EXPECT_EQ(Lines(folder.File("args.txt")), expected);
    // A planted file would land in the working directory of whatever ran the command, so both the
    // test folder and the current directory are searched.
    for (const char* planted : {"PWNED", "PWNED2", "PWNED3"}) {
        EXPECT_FALSE(boost::filesystem::exists(folder.File(planted)));
        EXPECT_FALSE(boost::filesystem::exists(planted));
    }
}

TEST(Astrometrics, CancelEndsTheSolverAndNothingMoreArrives) {
    kvx_test::Temp_Folder folder("kvx_solver");
    Env env;
    // Thirty seconds is far beyond the waits below, so the solver can be gone in time only because
    // it was ended.
    env.Set("FAKE_ASTAP_SLEEP", "30");
    env.Set("FAKE_ASTAP_PID_FILE", folder.File("pid"));
    Event_Sink sink;
    Astrometrics runner(&sink);
    runner.Start_Solve("1", "20", KVX_FAKE_ASTAP, "/tmp/x.tiff", 1, 1);
    // Makes sure the process is really running before the cancel; the next test covers a cancel
    // without this wait.
    const pid_t pid = Wait_For_Pid(folder.File("pid"));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(runner.Is_Running());

    runner.Cancel();
    // The runner counts as idle as soon as Cancel returns, before the worker is known to have
    // finished.
    EXPECT_FALSE(runner.Is_Running());
    ASSERT_TRUE(runner.Wait_Finished(3000));
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return Process_Gone(pid); }, std::chrono::milliseconds(2000)));
    // Gives an event that was queued in spite of the cancel time to arrive, as the check below
    // would otherwise prove nothing.
    kvx_test::Pump_For(std::chrono::milliseconds(200));
    EXPECT_FALSE(sink.Has_Outcome());

    // A cancel with nothing under way only says so.
    EXPECT_NO_THROW(runner.Cancel());
}

TEST(Astrometrics, CancelRightAfterTheStartAlsoStopsTheSolve) {
    Env env;
    // One second is short on purpose: if the cancel were lost, the solve would end within the 4000
    // ms wait and its outcome would show up in the sink.
    env.Set("FAKE_ASTAP_SLEEP", "1");
    Event_Sink sink;
    Astrometrics runner(&sink);
    runner.Start_Solve("1", "20", KVX_FAKE_ASTAP, "/tmp/x.tiff", 1, 1);
    runner.Cancel();
    ASSERT_TRUE(runner.Wait_Finished(4000));
    kvx_test::Pump_For(std::chrono::milliseconds(300));
    EXPECT_FALSE(sink.Has_Outcome());
}

TEST(Astrometrics, RunnerEndingDuringASolveEndsTheSolverAndPostsNothing) {
    kvx_test::Temp_Folder folder("kvx_solver");
    Env env;
    env.Set("FAKE_ASTAP_SLEEP", "30");
    env.Set("FAKE_ASTAP_PID_FILE", folder.File("pid"));
    // Made outside the inner block so that it outlives the runner and can still catch a late
    // event.
    auto sink = std::make_unique<Event_Sink>();
    pid_t pid = -1;
    {
        Astrometrics runner(sink.get());
        runner.Start_Solve("1", "20", KVX_FAKE_ASTAP, "/tmp/x.tiff", 1, 1);
        pid = Wait_For_Pid(folder.File("pid"));
        ASSERT_GT(pid, 0);
    }
    // Checked without any pumping or waiting: the runner's destructor must have ended and reaped
    // the solver before it returned.
    EXPECT_TRUE(Process_Gone(pid));
    kvx_test::Pump_For(std::chrono::milliseconds(200));
    EXPECT_FALSE(sink->Has_Outcome());
}

TEST(Astrometrics, NullOwnerStillRunsTheSolve) {
    kvx_test::Temp_Folder folder("kvx_solver");
    Env env;
    env.Set("FAKE_ASTAP_ARGS_FILE", folder.File("args.txt"));
    Astrometrics runner(nullptr);
    runner.Start_Solve("1", "20", KVX_FAKE_ASTAP, "/tmp/x.tiff", 1, 1);
    // With no owner there are no events to wait for, so the worker's end is the only signal. The
    // ten lines below show that the solver was run with its full set of arguments.
    ASSERT_TRUE(runner.Wait_Finished(5000));
    EXPECT_EQ(Lines(folder.File("args.txt")).size(), 10u);
}

// Programs that end right after their runners (each probe runs sixteen at
// once, eight probes side by side, again and again): a worker still leaving
// when the toolkit's clean-up at exit began crashed a few of them.
TEST(Astrometrics, AProgramEndingRightAfterItsSolvesEndsCleanly) {
    kvx_test::Temp_Folder folder("kvx_solver");
    constexpr int Side_By_Side = 8;
    for (int round = 0; round < 20; ++round) {
        std::vector<pid_t> probes;
        for (int i = 0; i < Side_By_Side; ++i)
            probes.push_back(kvx_test::Spawn_Process({KVX_SOLVER_EXIT_PROBE, KVX_FAKE_ASTAP}, {},
                                                     folder.File("probe" + std::to_string(i) + ".log")));
        // All eight are waited for before the next round starts, because the rounds reuse the same
        // log file names.
        for (int i = 0; i < Side_By_Side; ++i) {
            const kvx_test::Process_Result ended = kvx_test::Wait_Process(probes[static_cast<size_t>(i)], 60000);
            std::ifstream log(folder.File("probe" + std::to_string(i) + ".log"));
            const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            EXPECT_EQ(ended.exit_code, 0) << "round " << round << ", signal " << ended.signal << ":\n" << output;
        }
        // Stops at the first bad round, so the logs of that round are not overwritten by later
        // ones.
        if (HasFailure()) return;
    }
}

TEST(AstrometricsValidation, OnlyAProgramPrintingTheBannerIsTheSolver) {
    kvx_test::Temp_Folder folder("kvx_solver");
    Astrometrics runner(nullptr);
    std::string message;

    Env env;
    // The banner may come after other lines, and the message then holds the banner line alone.
    env.Set("FAKE_ASTAP_PRELUDE", "Some other line first");
    EXPECT_TRUE(runner.Validate_Solver(KVX_FAKE_ASTAP, message));
    EXPECT_EQ(message, "ASTAP astrometric solver version CLI-stand-in");

    // In turn a program that prints no banner, a missing file, a folder and an empty path.
    for (const std::string& refused : {std::string("/bin/true"), std::string("/nonexistent/astap"),
                                       folder.Path(), std::string("")}) {
        message.clear();
        EXPECT_FALSE(runner.Validate_Solver(refused, message)) << refused;
        EXPECT_EQ(message, "ASTAP binary not valid");
    }
    // A file that is not executable is not run.
    const std::string text = folder.Write("astap.txt", "ASTAP astrometric solver\n");
    EXPECT_FALSE(runner.Validate_Solver(text, message));
}

// Printing the banner is not enough, the program must also end. The script uses exec so that sleep
// takes over the shell's process and ending that one process leaves no sleep behind.
TEST(AstrometricsValidation, ProgramThatNeverEndsIsRefusedAfterTheLimit) {
    kvx_test::Temp_Folder folder("kvx_solver");
    const std::string hang = folder.Write(
        "hang", "#!/bin/sh\necho ASTAP astrometric solver hanging\nexec sleep 60\n");
    boost::filesystem::permissions(hang, boost::filesystem::owner_all);
    Astrometrics runner(nullptr);
    std::string message;
    EXPECT_FALSE(runner.Validate_Solver(hang, message));
    EXPECT_EQ(message, "ASTAP binary not valid");
}

TEST(AstrometricsValidation, DebiansAstapCliIsRecognised) {
    if (!boost::filesystem::exists("/usr/bin/astap_cli")) GTEST_SKIP() << "astap-cli is not installed";
    Astrometrics runner(nullptr);
    std::string message;
    EXPECT_TRUE(runner.Validate_Solver("/usr/bin/astap_cli", message));
    // The version after the prefix depends on the installed package, so it is left open.
    EXPECT_EQ(message.rfind("ASTAP astrometric solver version CLI-", 0), 0u) << message;
}

TEST(Astrometrics, RealSolverWithoutStarDatabaseReportsAFailure) {
    if (!boost::filesystem::exists("/usr/bin/astap_cli")) GTEST_SKIP() << "astap-cli is not installed";
    Event_Sink sink;
    Astrometrics runner(&sink);
    // The image path does not exist, and that is the failure the expected text names.
    runner.Start_Solve("1", "20", "/usr/bin/astap_cli", "/nonexistent/solve.tiff", 1, 1);
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return sink.Has_Outcome(); }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(sink.events.back().id, 0);
    EXPECT_EQ(sink.events.back().text, "Error, accessing the file");
}
