// Writes overlapped with the preparation of the next frame: the files are
// the same as when every frame is written at once, a failed write is told at
// the next write or at the close, and the close leaves every frame on disk.
#include "output/write_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture/capture_state.h"
#include "output/fits_processor.h"
#include "output/ser_processor.h"
#include "output_test_support.h"
#include "support/joined_thread.h"

namespace {

using Korvinex::FITS_Processor;
using Korvinex::SER_Processor;
using Korvinex::Write_Behind;
using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

// ---- The writer's thread.

struct Counting_Job : Write_Behind::Job {
    std::atomic<int> runs{0};
    bool result = true;
    bool Run() override {
        ++runs;
        return result;
    }
};

TEST(Write_Behind, FailureIsToldOnceAndStopWaitsForTheJob) {
    Write_Behind behind;
    Counting_Job job;
    EXPECT_TRUE(behind.Wait());  // nothing in flight
    behind.Start(job);
    EXPECT_TRUE(behind.Wait());
    EXPECT_EQ(job.runs.load(), 1);

    job.result = false;
    behind.Start(job);
    EXPECT_FALSE(behind.Wait());
    EXPECT_TRUE(behind.Wait()) << "a failure is answered once";

    job.result = true;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(behind.Wait());
        behind.Start(job);
    }
    EXPECT_TRUE(behind.Stop());
    EXPECT_EQ(job.runs.load(), 52) << "Stop waits for the job in flight";

    // A stopped writer starts its thread again with the next job.
    job.result = false;
    behind.Start(job);
    EXPECT_FALSE(behind.Stop());
    EXPECT_EQ(job.runs.load(), 53);
}

// A job that runs when the test lets it.
struct Gated_Job : Write_Behind::Job {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> runs{0};
    bool Run() override {
        std::unique_lock<std::mutex> hold(mutex);
        opened.wait(hold, [&] { return open; });
        open = false;
        ++runs;
        return true;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// Each side watches for the other a short while and then sleeps: a write
// that outlasts the capture thread's watch, and a job that comes after the
// writer's thread has stopped watching, still wake the side that waits.
TEST(Write_Behind, EachSideIsWokenFromItsSleep) {
    Write_Behind behind;
    Gated_Job job;
    for (int i = 0; i < 10; ++i) {
        // The writer's thread has been idle longer than it watches.
        std::this_thread::sleep_for(2 * Write_Behind::Writer_Watch);
        behind.Start(job);
        kvx_test::Joined_Thread opener([&] {
            std::this_thread::sleep_for(3 * Write_Behind::Capture_Watch);
            job.Open();
        });
        EXPECT_TRUE(behind.Wait());
        EXPECT_EQ(job.runs.load(), i + 1);
        opener.Join();
    }
    EXPECT_TRUE(behind.Stop());
}

// ---- The writers with their writes overlapped.

struct Writer_Case {
    const char* name;
    const char* extension;
    uint16_t bits;
    uint16_t planes;
    int32_t fits_colour_type;  // FITS: 0 one cube, 1 three files
};

void PrintTo(const Writer_Case& c, std::ostream* out) { *out << c.name; }

constexpr uint16_t Width = 40;
constexpr uint16_t Height = 30;

class Overlapped_Writer : public ::testing::TestWithParam<Writer_Case> {
protected:
    Overlapped_Writer() { state_.last_frame_time.store(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000))); }

    std::unique_ptr<Korvinex::Output_Engine> Make(Capture_Settings& s, std::string& error, uint16_t width = Width,
                                                  uint16_t height = Height) {
        const Writer_Case c = GetParam();
        s.fits_colour_type = c.fits_colour_type;
        if (std::string(c.extension) == ".ser")
            return std::make_unique<SER_Processor>(&s, width, height, c.planes == 3 ? 100 : 0, c.bits, &error);
        return std::make_unique<FITS_Processor>(&s, &state_, nullptr, width, height, c.planes, c.bits, &error);
    }

    bool Write(Korvinex::Output_Engine& writer, unsigned seed) {
        const std::size_t samples = std::size_t(Width) * Height * GetParam().planes;
        if (GetParam().bits == 16) return writer.Write_Frame_16(kvx_test::Pattern_16(samples, seed).data());
        return writer.Write_Frame_8(kvx_test::Pattern_8(samples, seed).data());
    }

    // The files in the folder, by name, with the parts that tell the time
    // of writing blanked: the SER header's dates and its trailer.
    std::map<std::string, std::vector<uint8_t>> Files(const std::string& folder) {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            auto bytes = kvx_test::Read_Bytes(entry.path().string());
            if (entry.path().extension() == ".ser" && bytes.size() >= 178) {
                std::fill(bytes.begin() + 162, bytes.begin() + 178, 0);
                bytes.resize(178 + std::size_t(kvx_test::LE32(bytes, 38)) * Frame_Bytes());
            }
            files[entry.path().filename().string()] = bytes;
        }
        return files;
    }

    std::size_t Frame_Bytes() const {
        return std::size_t(Width) * Height * GetParam().planes * (GetParam().bits == 16 ? 2 : 1);
    }

    Capture_State state_;
};

TEST_P(Overlapped_Writer, FilesAreThoseOfWritesAtOnce) {
    Scratch_Dir at_once, overlapped;
    for (Scratch_Dir* dir : {&at_once, &overlapped}) {
        Capture_Settings s = Settings_For(dir->Path(), "Moon", GetParam().extension);
        s.ser_time_stamps = true;
        std::string error;
        auto writer = Make(s, error);
        if (dir == &overlapped) writer->Overlap_Writes();
        ASSERT_TRUE(writer->Open_Container()) << error;
        for (unsigned f = 0; f < 6; ++f) ASSERT_TRUE(Write(*writer, f)) << error;
        ASSERT_TRUE(writer->Close_Container(6)) << error;
    }
    const auto expected = Files(at_once.Path());
    EXPECT_EQ(expected.size(), std::string(GetParam().extension) == ".ser" ? 1u
                               : GetParam().fits_colour_type == 1 && GetParam().planes == 3 ? 18u
                                                                                             : 6u);
    EXPECT_TRUE(Files(overlapped.Path()) == expected);
}

// The third frame's write fails on the writer's thread (the file system
// takes no more bytes): the fourth write, or the close, tells it; what is on
// disk is whole and holds the first two frames.
TEST_P(Overlapped_Writer, FailedWriteIsToldByTheNextWriteOrTheClose) {
    const bool ser = std::string(GetParam().extension) == ".ser";
    for (bool told_by_close : {false, true}) {
        SCOPED_TRACE(told_by_close ? "told by the close" : "told by the next write");
        Scratch_Dir dir;
        Capture_Settings s = Settings_For(dir.Path(), "Moon", GetParam().extension);
        s.ser_time_stamps = true;
        std::string error;
        auto writer = Make(s, error);
        writer->Overlap_Writes();
        ASSERT_TRUE(writer->Open_Container()) << error;
        ASSERT_TRUE(Write(*writer, 0)) << error;
        ASSERT_TRUE(Write(*writer, 1)) << error;
        ASSERT_TRUE(writer->Update_Container()) << error;  // both frames on disk
        {
            // SER: room for half the third frame; FITS: for no new file.
            kvx_test::File_Size_Limit limit(ser ? 178 + 2 * Frame_Bytes() + Frame_Bytes() / 2 : 1000);
            EXPECT_TRUE(Write(*writer, 2)) << "handed to the writer's thread";
            if (told_by_close)
                EXPECT_FALSE(writer->Close_Container(3));
            else
                EXPECT_FALSE(Write(*writer, 3));
        }
        EXPECT_EQ(error, ser ? "Frame Write Error 1: File too large" : "FITS write error: File too large");
        // Told once: the close after a failed write completes the file.
        EXPECT_TRUE(writer->Close_Container(2)) << error;
        writer.reset();

        const auto files = Files(dir.Path());
        if (ser) {
            ASSERT_EQ(files.size(), 1u);
            const auto bytes = kvx_test::Read_Bytes(dir.Path() + "/Moon__000001__data.ser");
            EXPECT_EQ(kvx_test::LE32(bytes, 38), 2u);
            EXPECT_EQ(bytes.size(), 178 + 2 * Frame_Bytes() + 2 * 8) << "two frames and their time stamps";
        } else {
            const std::size_t per_frame = GetParam().planes == 3 && GetParam().fits_colour_type == 1 ? 3 : 1;
            EXPECT_EQ(files.size(), 2 * per_frame) << "no part of the third frame is left";
        }
    }
}

// A capture killed while its frames go out: what is left under the frames'
// names is whole. The capture runs in a child process that reports each
// frame its writer has taken; it is killed once it has reported some, most
// often while the last frame's bytes are being written. A SER file's header
// then counts whole frames, all but at most the one in flight; every FITS
// file under a frame's name is complete.
TEST_P(Overlapped_Writer, KilledCaptureLeavesWholeFilesOnly) {
    const Writer_Case c = GetParam();
    const bool ser = std::string(c.extension) == ".ser";
    constexpr uint16_t W = 800, H = 600;  // large enough that writes take a while
    const std::size_t samples = std::size_t(W) * H * c.planes;
    const std::size_t frame_bytes = samples * (c.bits == 16 ? 2 : 1);
    const auto frame16 = kvx_test::Pattern_16(samples, 5);
    const auto frame8 = kvx_test::Pattern_8(samples, 5);
    for (const int taken : {1, 2, 5}) {
        SCOPED_TRACE("killed after " + std::to_string(taken) + " frames");
        Scratch_Dir dir;
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            Capture_Settings s = Settings_For(dir.Path(), "Moon", c.extension);
            std::string error;
            auto writer = Make(s, error, W, H);
            writer->Overlap_Writes();
            if (!writer->Open_Container()) ::_exit(2);
            for (;;) {
                const bool ok = c.bits == 16 ? writer->Write_Frame_16(frame16.data()) : writer->Write_Frame_8(frame8.data());
                const char report = 1;
                if (!ok || ::write(reports[1], &report, 1) != 1) ::_exit(3);
            }
        }
        ::close(reports[1]);
        int reported = 0;
        char report = 0;
        while (reported < taken && ::read(reports[0], &report, 1) == 1) ++reported;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(reports[0]);
        ASSERT_EQ(reported, taken) << "the capture ended by itself";
        ASSERT_TRUE(WIFSIGNALED(status));

        std::vector<std::filesystem::path> named;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string()[0] != '.') named.push_back(entry.path());
        if (ser) {
            ASSERT_EQ(named.size(), 1u);
            // The header and the first byte of each counted frame.
            const int fd = ::open(named[0].c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            std::vector<uint8_t> header(178);
            const bool read_header = ::pread(fd, header.data(), 178, 0) == 178;
            const uint32_t counted = read_header ? kvx_test::LE32(header, 38) : 0;
            std::vector<uint8_t> firsts(counted);
            for (uint32_t f = 0; f < counted; ++f)
                if (::pread(fd, &firsts[f], 1, off_t(178 + f * frame_bytes)) != 1) firsts[f] = 0;
            ::close(fd);
            ASSERT_TRUE(read_header);
            EXPECT_GE(counted + 1, uint32_t(taken));
            EXPECT_GE(std::filesystem::file_size(named[0]), 178 + counted * frame_bytes);
            for (uint32_t f = 0; f < counted; ++f) EXPECT_EQ(firsts[f], frame16[0] >> 8) << "frame " << f;
        } else {
            const std::size_t per_frame = c.fits_colour_type == 1 ? 3 : 1;
            EXPECT_GE(named.size() + per_frame, std::size_t(taken) * per_frame);
            for (const auto& path : named) {
                SCOPED_TRACE(path.filename().string());
                FITS_Processor reader(true);
                std::vector<uint16_t> back16;
                std::vector<uint8_t> back8;
                int w = 0, h = 0, planes = 0, depth = 0;
                if (c.bits == 16) {
                    ASSERT_NO_THROW(reader.Read_16(back16, w, h, planes, depth, path.string(), true));
                } else {
                    ASSERT_NO_THROW(reader.Read_8(back8, w, h, planes, depth, path.string(), true));
                }
                EXPECT_EQ(std::filesystem::file_size(path) % 2880, 0u);
                if (c.bits == 16 && planes == 1 && per_frame == 1) {
                    EXPECT_EQ(back16, frame16);
                }
                if (c.bits == 8) {
                    EXPECT_EQ(back8, frame8);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Output, Overlapped_Writer,
                         ::testing::Values(Writer_Case{"Ser16Mono", ".ser", 16, 1, 0},
                                           Writer_Case{"Ser16Colour", ".ser", 16, 3, 0},
                                           Writer_Case{"Fits16Mono", ".fits", 16, 1, 0},
                                           Writer_Case{"Fits8Cube", ".fits", 8, 3, 0},
                                           Writer_Case{"Fits16Triplets", ".fits", 16, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
