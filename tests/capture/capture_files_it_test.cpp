// Captures killed with SIGKILL: the file a capture leaves when its process
// dies (a crash, a kill, the machine going down) shows readers every frame
// saved up to the writer's last update, which is at most a second old, and
// every frame when the camera had already failed and the user was being
// asked what to do.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output/avi_test_support.h"
#include "output/output_test_support.h"
#include "support/process.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

const std::string Probe = KVX_CAPTURE_PROBE;
constexpr uint32_t Frame_Bytes = 64 * 48;
// The first frame's chunk in a standard AVI: after the headers and the room
// of the first standard index.
constexpr uint32_t First_Avi_Chunk = 32748 + 8 + 32248;

struct Folder {
    kvx_test::Scratch_Dir scratch;
    std::string path = scratch.Path();
};

struct Saved {
    int frames;
    long long at_ms;  // steady clock
};

std::vector<Saved> Saved_Lines(const std::string& output) {
    std::vector<Saved> saved;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        Saved s{};
        if (std::sscanf(line.c_str(), "saved %d %lld", &s.frames, &s.at_ms) == 2) saved.push_back(s);
    }
    return saved;
}

long long Now_Ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits until the probe's output holds the text; false after the limit.
bool Wait_For(const kvx_test::Program_Run& run, const std::function<bool(const std::string&)>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (done(run.Output())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The capture's one file in the date folder.
std::string Capture_File(const std::string& folder, const char* extension) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension) return entry.path().string();
    return {};
}

int Probed_Frames(const std::string& path) {
    const auto r = kvx_test::Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                          "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1",
                                          path});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    try {
        return std::stoi(r.output);
    } catch (const std::exception&) {
        ADD_FAILURE() << "ffprobe: " << r.output;
        return -1;
    }
}

// What the AVI file itself says: its lists tile it, the counts agree, and
// the indexes find frames in order.
void Expect_Avi_Counts(const std::string& path, int at_least, int at_most) {
    const auto b = kvx_test::Read_Bytes(path);
    ASSERT_GT(b.size(), 32768u);
    const uint32_t riff_size = kvx_test::LE32(b, 4);
    const uint32_t frames = kvx_test::LE32(b, 140);
    EXPECT_GE(int(frames), at_least);
    EXPECT_LE(int(frames), at_most);
    EXPECT_EQ(kvx_test::LE32(b, 32488), frames);
    // The RIFF list ends after the last frame it counts; bytes written after
    // the last update lie beyond it.
    EXPECT_EQ(riff_size + 8u, First_Avi_Chunk + frames * (Frame_Bytes + 8));
    const std::vector<uint8_t> counted(b.begin(), b.begin() + long(riff_size) + 8);
    const auto chunks = kvx_test::Indexed_Chunks(counted, Frame_Bytes);
    EXPECT_EQ(chunks.size(), frames);
}

struct Kill_Case {
    const char* name;
    int format;
    const char* extension;
};

void PrintTo(const Kill_Case& c, std::ostream* out) { *out << c.name; }

class Killed_Capture : public ::testing::TestWithParam<Kill_Case> {};

TEST_P(Killed_Capture, LeavesTheFramesSavedUpToTheLastSecond) {
    const Kill_Case c = GetParam();
    Folder folder;
    kvx_test::Program_Run run({Probe, folder.path, std::to_string(c.format), "run"}, folder);
    ASSERT_TRUE(Wait_For(run, [](const std::string& out) {
        const auto saved = Saved_Lines(out);
        return !saved.empty() && saved.back().frames >= 120;
    })) << run.Output();
    ::kill(run.pid, SIGKILL);
    const long long killed_at = Now_Ms();
    const auto result = run.Wait(10000);
    EXPECT_EQ(result.signal, SIGKILL);

    const auto saved = Saved_Lines(run.Output());
    ASSERT_FALSE(saved.empty());
    int a_second_before = 0;
    for (const Saved& s : saved)
        if (s.at_ms <= killed_at - 1000) a_second_before = s.frames;
    ASSERT_GT(a_second_before, 0);
    const int at_most = saved.back().frames + 1;  // one more may have gone out unreported

    const std::string path = Capture_File(folder.path, c.extension);
    ASSERT_FALSE(path.empty());
    const int probed = Probed_Frames(path);
    EXPECT_GE(probed, a_second_before);
    EXPECT_LE(probed, at_most);
    if (c.format == 0) Expect_Avi_Counts(path, a_second_before, at_most);
}

TEST_P(Killed_Capture, WhileTheConnectionQuestionIsOpenLeavesEveryFrame) {
    const Kill_Case c = GetParam();
    Folder folder;
    kvx_test::Program_Run run({Probe, folder.path, std::to_string(c.format), "unplug", "17"}, folder);
    ASSERT_TRUE(Wait_For(run, [](const std::string& out) { return out.find("question\n") != std::string::npos; }))
        << run.Output();
    ::kill(run.pid, SIGKILL);
    EXPECT_EQ(run.Wait(10000).signal, SIGKILL);

    const std::string path = Capture_File(folder.path, c.extension);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(Probed_Frames(path), 17);
    if (c.format == 0) Expect_Avi_Counts(path, 17, 17);
}

// A SER capture killed at full speed, early and late: the header counts
// every whole frame on disk, or all but the one being written when the kill
// came, and readers show as many. At full speed the writer falls behind the
// capture: the frames still waiting for it when the kill came are not in
// the file, and the file holds none the capture did not hand it.
class Killed_Ser_Capture : public ::testing::TestWithParam<int> {};

TEST_P(Killed_Ser_Capture, HeaderCountsTheFramesOnDisk) {
    const int kill_after = GetParam();
    Folder folder;
    kvx_test::Program_Run run({Probe, folder.path, "3", "burst"}, folder);
    ASSERT_TRUE(Wait_For(run, [&](const std::string& out) {
        const auto saved = Saved_Lines(out);
        return !saved.empty() && saved.back().frames >= kill_after;
    })) << run.Output();
    ::kill(run.pid, SIGKILL);
    EXPECT_EQ(run.Wait(10000).signal, SIGKILL);
    const auto saved = Saved_Lines(run.Output());
    ASSERT_FALSE(saved.empty());

    const std::string path = Capture_File(folder.path, ".ser");
    ASSERT_FALSE(path.empty());
    const auto b = kvx_test::Read_Bytes(path);
    ASSERT_GE(b.size(), 178u);
    // No trailer yet: everything after the header is frames, the last
    // perhaps cut short by the kill.
    const int whole_frames = int((b.size() - 178) / Frame_Bytes);
    const int counted = int(kvx_test::LE32(b, 38));
    EXPECT_LE(counted, whole_frames);
    EXPECT_GE(counted, whole_frames - 1) << "frames on disk " << whole_frames;
    EXPECT_LE(whole_frames, saved.back().frames + 1) << "one more may have gone out unreported";
    // A file killed before its first frame is a header that counts none,
    // which the reader refuses to probe.
    if (counted > 0) {
        EXPECT_EQ(Probed_Frames(path), counted);
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, Killed_Ser_Capture, ::testing::Values(3, 400),
                         [](const auto& info) { return "After" + std::to_string(info.param) + "Frames"; });

INSTANTIATE_TEST_SUITE_P(Capture, Killed_Capture,
                         ::testing::Values(Kill_Case{"ser", 3, ".ser"}, Kill_Case{"avi", 0, ".avi"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
