// The save handler: folders, writer choice, the gates in front of the
// writer, counting, and the texts the user sees when something fails.
#include "output/save_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include "capture/capture_state.h"
#include "output/fits_header_reading.h"
#include "output/held_writer.h"
#include "output/ser_processor.h"
#include "output/tiff_processor.h"
#include "output_test_support.h"
#include "support/joined_thread.h"
#include "support/paused_pages.h"

namespace {

using kvx_test::Scratch_Dir;
using kvx_test::Settings_For;

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

class Save_Test : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = Settings_For(dir_.Path() + "/Korvinex_DATA", "Moon", ".ser", 7);
        state_.output_format = 3;
        state_.capture_mode = 0;
        state_.separate_directories = false;
        state_.directory_option = 0;
    }

    std::unique_ptr<Save_Handler> Handler(uint16_t w = 8, uint16_t h = 4, uint16_t planes = 1, uint16_t bits = 8,
                                          uint16_t ser_id = 0, int32_t colour_mode = 1) {
        return std::make_unique<Save_Handler>(&settings_, &state_, colour_mode, w, h, planes, ser_id, bits, 33);
    }

    std::string Folder() const { return settings_.path + settings_.Sub_Folder; }

    Scratch_Dir dir_;
    Capture_Settings settings_;
    Capture_State state_;
};

struct Folder_Case {
    const char* what;
    int32_t format;
    bool toggle;
    int32_t option;
    const char* sub_folder;  // D: the date, T: the time of day
};

class Save_Folders : public Save_Test, public ::testing::WithParamInterface<Folder_Case> {};

TEST_P(Save_Folders, SubFolderGrammar) {
    const Folder_Case c = GetParam();
    state_.output_format = c.format;
    state_.separate_directories = c.toggle;
    state_.directory_option = c.option;
    auto handler = Handler();
    handler->Build_Save_Path(0);
    std::string pattern = c.sub_folder;
    pattern = std::regex_replace(pattern, std::regex("D"), Today());
    pattern = std::regex_replace(pattern, std::regex("T"), "\\d{2}-\\d{2}-\\d{2}");
    EXPECT_TRUE(std::regex_match(settings_.Sub_Folder, std::regex(pattern))) << settings_.Sub_Folder;
    struct stat st;
    ASSERT_EQ(::stat(Folder().c_str(), &st), 0) << Folder();
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Output, Save_Folders,
    ::testing::Values(Folder_Case{"ser_toggle_on", 3, true, 0, "/D"}, Folder_Case{"avi_toggle_on", 0, true, 1, "/D"},
                      Folder_Case{"tiff_toggle_off", 4, false, 0, "/D"},
                      Folder_Case{"tiff_time", 4, true, 0, "/D/T"}, Folder_Case{"png_date_time", 6, true, 1, "/D/D__T"},
                      Folder_Case{"fits_snapshot", 5, true, 2, "/D/Snapshot"},
                      Folder_Case{"bmp_other_option", 2, true, 3, "/D/"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Save_Test, FoldersTakeTheUsersPermissions) {
    const mode_t old = ::umask(022);
    auto handler = Handler();
    handler->Build_Save_Path(0);
    ::umask(old);
    for (const std::string& folder : {settings_.path, Folder()}) {
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << folder;
    }
    // A second capture of the day finds the folders and builds them again.
    auto again = Handler();
    EXPECT_NO_THROW(again->Build_Save_Path(0));
}

TEST_F(Save_Test, MissingParentIsReportedWithTheQuotedPath) {
    settings_.path = dir_.Path() + "/no\"such&/Korvinex_DATA";
    auto handler = Handler();
    try {
        handler->Build_Save_Path(0);
        FAIL() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create directories. The exact error is detailed below:\n\n"
                                         "No such file or directory\n\n\"" +
                                             dir_.Path() + "/no&\"such&&/Korvinex_DATA\"");
        EXPECT_EQ(handler->Error_Text(), e.what());
    }
}

TEST_F(Save_Test, DigitalCameraRawFolder) {
    state_.output_format = 4;
    auto handler = Handler(8, 4, 1, 16, 0, 0);
    handler->Build_Save_Path(4);
    EXPECT_TRUE(std::filesystem::is_directory(Folder() + "/DSLR_RAW"));
    handler->Open_Writer();
    EXPECT_EQ(handler->Raw_File_Path(), Folder() + "/DSLR_RAW/Moon-000007__data");
    EXPECT_EQ(settings_.index, 8);
}

struct Writer_Case {
    int32_t format;
    const char* extension;
    const char* container;
};

TEST_F(Save_Test, EachFormatGetsItsWriter) {
    const Writer_Case cases[] = {{0, ".avi", "AVI"}, {1, ".avi", "AVI"},   {2, ".bmp", ""}, {3, ".ser", "SER"},
                                 {4, ".tiff", ""},   {5, ".fits", ""}, {6, ".png", ""}};
    for (const Writer_Case& c : cases) {
        state_.output_format = c.format;
        settings_.extension = c.extension;
        auto handler = Handler(16, 8, 1, 8);
        handler->Build_Save_Path(0);
        handler->Open_Writer();
        ASSERT_NE(handler->Writer(), nullptr);
        EXPECT_EQ(handler->Writer()->Container_Name(), c.container) << c.format;
        const auto frame = kvx_test::Pattern_8(16 * 8, 1);
        int32_t counter = 0;
        handler->Write_Frame_8(frame.data(), counter);
        EXPECT_EQ(counter, 1) << c.format;
        handler->Finish_Writer(counter);
        EXPECT_TRUE(kvx_test::Exists(handler->Writer()->Path())) << handler->Writer()->Path();
    }
}

TEST_F(Save_Test, InvalidFormatLeavesNoWriter) {
    for (int32_t format : {7, -1}) {
        state_.output_format = format;
        auto handler = Handler();
        try {
            handler->Open_Writer();
            FAIL() << format;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "You have selected an invalid output format. Perhaps this file format has not yet been "
                      "implemented, please contact the software developer for more information.");
        }
        EXPECT_EQ(handler->Writer(), nullptr);
    }
}

TEST_F(Save_Test, SerCaptureLandsInTheDateFolder) {
    auto handler = Handler(8, 4, 1, 16);
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    int32_t counter = 0;
    for (int i = 0; i < 5; ++i) handler->Write_Frame_16(kvx_test::Pattern_16(32, unsigned(i)).data(), counter);
    EXPECT_EQ(counter, 5);
    handler->Finish_Writer(counter);
    const std::string path = settings_.path + "/" + Today() + "/Moon__000007__data.ser";
    EXPECT_EQ(handler->Writer()->Path(), path);
    const auto b = kvx_test::Read_Bytes(path);
    ASSERT_EQ(b.size(), 178u + 5 * 64 + 5 * 8);
    EXPECT_EQ(kvx_test::LE32(b, 38), 5u);
}

TEST_F(Save_Test, CaptureEndedByAFailureStillLeavesAReadableFile) {
    auto handler = Handler();
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    int32_t counter = 0;
    for (int i = 0; i < 3; ++i) handler->Write_Frame_8(kvx_test::Pattern_8(32, 0).data(), counter);
    const std::string path = handler->Writer()->Path();
    handler.reset();  // the engine deletes the handler without Finish_Writer
    EXPECT_EQ(kvx_test::LE32(kvx_test::Read_Bytes(path), 38), 3u);
}

// ---- The queue between the capture thread and the writer.

class Queued_Save_Test : public Save_Test {
protected:
    // The handler of a capture whose writer waits at the test's gate.
    std::unique_ptr<Save_Handler> Held_Handler(uint16_t w, uint16_t h) {
        auto handler = Handler(w, h);
        handler->Set_Writer_Maker([this](int32_t format, const Korvinex::Writer_Request& request) {
            return std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request, &gate_);
        });
        return handler;
    }
    static int64_t Now_Ms() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::string Ser_Path() const { return Folder() + "/Moon__000007__data.ser"; }

    kvx_test::Write_Gate gate_;
};

// A disk that holds the writer back: the frames that come meanwhile wait
// for it and none is lost; the file is whole, each frame in its place, and
// each frame's time stamp is the time it was handed over, not the time the
// disk let it through.
TEST_F(Queued_Save_Test, FramesWaitForAHeldBackWriterAndTheFileIsWhole) {
    constexpr int Frames = 40;
    constexpr std::size_t Bytes = 16 * 8;
    auto handler = Held_Handler(16, 8);
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    ASSERT_NE(handler->Queue(), nullptr);
    gate_.Close();
    int32_t counter = 0;
    std::vector<int64_t> handed_from, handed_to;
    for (int i = 0; i < Frames; ++i) {
        handed_from.push_back(Now_Ms());
        handler->Write_Frame_8(kvx_test::Pattern_8(Bytes, unsigned(i)).data(), counter);
        handed_to.push_back(Now_Ms());
        if (i == 0) {
            ASSERT_TRUE(gate_.Wait_Until_A_Write_Waits(std::chrono::seconds(30)));
        }
    }
    EXPECT_EQ(counter, Frames);
    EXPECT_EQ(handler->Take_Dropped_Frames(), 0);
    EXPECT_EQ(handler->Queue()->Waiting(), std::size_t(Frames)) << "the first is held, the others wait";
    // The disk answers again once the clock has moved on.
    const int64_t held_until = handed_to.back() + 2;
    while (Now_Ms() < held_until) std::this_thread::yield();
    gate_.Open();
    handler->Finish_Writer(counter);
    EXPECT_EQ(handler->Take_Unwritten_Frames(), 0);

    const auto file = kvx_test::Read_Bytes(Ser_Path());
    ASSERT_EQ(file.size(), 178 + Frames * (Bytes + 8));
    EXPECT_EQ(kvx_test::LE32(file, 38), uint32_t(Frames));
    for (int i = 0; i < Frames; ++i) {
        const auto expected = kvx_test::Pattern_8(Bytes, unsigned(i));
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 178 + i * Bytes)) << "frame " << i;
        const int64_t stamp_ms =
            (int64_t(kvx_test::LE64(file, 178 + Frames * Bytes + 8 * i)) - 621355968000000000LL) / 10000;
        EXPECT_GE(stamp_ms, handed_from[i]) << "frame " << i;
        EXPECT_LE(stamp_ms, handed_to[i]) << "frame " << i;
    }
}

// A queue with room for three frames (one being written, two waiting):
// the frames that find it full are refused and counted as dropped, never
// counted as saved, and the file holds exactly the frames counted.
TEST_F(Queued_Save_Test, AFullQueueRefusesFramesAndCountsThemDropped) {
    constexpr std::size_t Bytes = 8 * 4;
    auto handler = Held_Handler(8, 4);
    handler->Set_Queue_Memory(3 * Bytes);
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    gate_.Close();
    int32_t counter = 0;
    handler->Write_Frame_8(kvx_test::Pattern_8(Bytes, 0).data(), counter);
    ASSERT_TRUE(gate_.Wait_Until_A_Write_Waits(std::chrono::seconds(30)));
    for (unsigned i = 1; i < 6; ++i) handler->Write_Frame_8(kvx_test::Pattern_8(Bytes, i).data(), counter);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(handler->Take_Dropped_Frames(), 3);
    EXPECT_EQ(handler->Take_Dropped_Frames(), 0) << "taken once";
    gate_.Open();
    handler->Finish_Writer(counter);
    const auto file = kvx_test::Read_Bytes(Ser_Path());
    ASSERT_EQ(file.size(), 178 + 3 * (Bytes + 8));
    EXPECT_EQ(kvx_test::LE32(file, 38), 3u);
    const auto third = kvx_test::Pattern_8(Bytes, 2);
    EXPECT_TRUE(std::equal(third.begin(), third.end(), file.begin() + 178 + 2 * Bytes));
}

// A disk that fills while the capture thread is still copying the next
// frame into the queue: that frame is neither written nor counted, the
// failure reaches the capture thread whole, in the words of any failed
// frame, and the writer is not called again. The copy is held in the middle
// by memory that stops the capture thread until the failure is in.
TEST_F(Queued_Save_Test, AFrameHandedOverAsAWriteFailsIsNotCountedAndTheFailureIsToldWhole) {
    constexpr std::size_t Bytes = 8 * 4;
    kvx_test::Paused_Pages held_frame(Bytes);
    if (!held_frame.Available()) GTEST_SKIP() << "no userfaultfd here: " << held_frame.Why();
    std::atomic<int> writes{0};
    auto handler = Handler(8, 4);
    handler->Set_Writer_Maker([&](int32_t format, const Korvinex::Writer_Request& request) {
        auto writer = std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request, &gate_);
        writer->Before_Each_Write([&writes] { ++writes; });
        return writer;
    });
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    const std::string failure =
        "Frame Write Error 1: File too large while saving to the following path:\n\n" + Folder();
    int32_t counter = 0;
    {
        // Room for the header and no frame.
        kvx_test::File_Size_Limit limit(178 + 5);
        gate_.Close();
        handler->Write_Frame_8(kvx_test::Pattern_8(Bytes, 0).data(), counter);
        ASSERT_TRUE(gate_.Wait_Until_A_Write_Waits(std::chrono::seconds(30)));

        std::string told;
        kvx_test::Joined_Thread capture(
            [&] {
                try {
                    handler->Write_Frame_8(static_cast<const uint8_t*>(held_frame.Data()), counter);
                    // As a capture does, the next frame follows at once.
                    handler->Write_Frame_8(kvx_test::Pattern_8(Bytes, 2).data(), counter);
                } catch (const std::runtime_error& e) {
                    told = e.what();
                }
            },
            [&] { held_frame.Release(); });
        ASSERT_TRUE(held_frame.Wait_Until_Touched(std::chrono::seconds(30)));
        gate_.Open();  // the first frame's write fails
        const auto limit_at = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!handler->Queue()->Failed() && std::chrono::steady_clock::now() < limit_at) std::this_thread::yield();
        ASSERT_TRUE(handler->Queue()->Failed());
        ASSERT_TRUE(held_frame.Fill(kvx_test::Pattern_8(Bytes, 1)));
        capture.Join();
        EXPECT_EQ(told, failure) << "the frame copied as the write failed was taken";
    }
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(handler->Take_Unwritten_Frames(), 1);
    try {
        handler->Finish_Writer(0);
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << "the failure was told twice: " << e.what();
    }
    EXPECT_EQ(writes.load(), 1) << "a frame was written after the failure";
    const auto file = kvx_test::Read_Bytes(Ser_Path());
    ASSERT_EQ(file.size(), 178u);
    EXPECT_EQ(kvx_test::LE32(file, 38), 0u);
}

// What a frame's file says of that frame is of that frame: FITS frames wait
// for a held-back writer while the exposure, the gain, the binning, the
// sensor's temperature and the camera's frame time change from frame to
// frame and the clock moves on to another second; each file's header and
// the time stamp in its name are those of the moment its frame was handed
// over, not of the moment the disk let it through.
TEST_F(Queued_Save_Test, AWaitingFrameKeepsTheCameraStateItWasTakenWith) {
    struct Taken {
        int64_t exposure;  // at 1000 units a millisecond
        int32_t gain;
        int32_t binning;
        double temperature;
        int64_t frame_ms;  // the camera's frame time
        const char* exposure_s;
        const char* date_obs;
    };
    const Taken taken[] = {
        {2000, 100, 1, -10.0, 1710018273045, "0.002", "2024-03-09T21:04:33.045"},
        {500000, 250, 2, -15.5, 1710018274500, "0.5", "2024-03-09T21:04:34.500"},
        {1500000, 300, 4, 3.25, 1710018279999, "1.5", "2024-03-09T21:04:39.999"},
    };
    state_.output_format = 5;
    state_.exposure_units = 1000;
    settings_.extension = ".fits";
    settings_.timestamp_toggle = true;
    settings_.display_units = false;
    auto handler = Held_Handler(8, 4);
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    ASSERT_NE(handler->Queue(), nullptr);
    gate_.Close();
    int32_t counter = 0;
    // The time of day (local, whole seconds) before and after each hand-over,
    // read off the clock the handler stamps frames with: time() reads a
    // coarser clock that can lag it across a second's turn.
    auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    std::vector<std::pair<std::time_t, std::time_t>> handed;
    for (std::size_t i = 0; i < std::size(taken); ++i) {
        const Taken& t = taken[i];
        state_.exposure = t.exposure;
        state_.control_values.gain = t.gain;
        state_.binning = t.binning;
        state_.sensor_temperature = t.temperature;
        state_.last_frame_time = std::chrono::system_clock::time_point(std::chrono::milliseconds(t.frame_ms));
        const std::time_t before = now();
        handler->Write_Frame_8(kvx_test::Pattern_8(32, unsigned(i)).data(), counter);
        handed.emplace_back(before, now());
        if (i == 0) {
            ASSERT_TRUE(gate_.Wait_Until_A_Write_Waits(std::chrono::seconds(30)));
        }
    }
    ASSERT_EQ(counter, 3);
    // The camera goes on meanwhile; the disk answers again in another second.
    state_.exposure = 9000000;
    state_.control_values.gain = 7;
    state_.binning = 3;
    state_.sensor_temperature = 20.0;
    while (now() <= handed.back().second) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gate_.Open();
    handler->Finish_Writer(counter);

    auto stamp = [](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        char text[16];
        std::strftime(text, sizeof text, "%H-%M-%S", &local);
        return std::string(text);
    };
    for (std::size_t i = 0; i < std::size(taken); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Taken& t = taken[i];
        std::string path;
        for (const std::time_t when : {handed[i].first, handed[i].second}) {
            const std::string name = Folder() + "/Moon__00000" + std::to_string(7 + i) + "__" + stamp(when) + "__data.fits";
            if (kvx_test::Exists(name)) path = name;
        }
        ASSERT_FALSE(path.empty()) << "no file named with the time its frame was handed over";
        const kvx_test::Fits_Header h = kvx_test::Read_Header(path);
        EXPECT_EQ(h["GAIN"], std::to_string(t.gain));
        EXPECT_EQ(h.comments.at("GAIN"), std::to_string(t.gain));
        EXPECT_NEAR(h.Number("EXPTIME"), std::stod(t.exposure_s), 1e-9);
        EXPECT_NEAR(h.Number("EXPOSURE"), std::stod(t.exposure_s), 1e-9);
        EXPECT_EQ(h["XBINNING"], std::to_string(t.binning));
        EXPECT_EQ(h["YBINNING"], std::to_string(t.binning));
        EXPECT_NEAR(h.Number("CCD-TEMP"), t.temperature, 1e-9);
        EXPECT_EQ(h["DATE-OBS"], t.date_obs);
    }
}

// A capture's frames are queued; a snapshot, an image for the plate solver
// and a whole file are on disk when their write returns.
TEST_F(Save_Test, OnlyACapturesFramesGoThroughTheQueue) {
    struct Case {
        const char* what;
        int32_t capture_mode;
        bool whole;
        bool queued;
    };
    const std::vector<Case> cases = {
        {"frame limit", 0, false, true}, {"time limit", 1, false, true}, {"snapshot", 4, false, false},
        {"solver image", 5, false, false}, {"master", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state_.capture_mode = c.capture_mode;
        auto handler = Handler();
        handler->Build_Save_Path(0);
        if (c.whole) handler->Write_Whole_Files();
        handler->Open_Writer();
        EXPECT_EQ(handler->Queue() != nullptr, c.queued);
    }
}

// A stand-in for the capture's motion detector: answers from a list.
class Scripted_Gate : public Korvinex::Motion_Gate {
public:
    explicit Scripted_Gate(std::deque<bool> answers) : answers_(std::move(answers)) {}
    void Load_Frame(const unsigned char* frame, int channels) override {
        last_first_byte = frame[0];
        last_channels = channels;
        ++loaded;
    }
    void Load_Frame_16(const unsigned short* frame, int channels) override {
        last_first_sample = frame[0];
        last_channels = channels;
        ++loaded_16;
    }
    bool Detect() override {
        const bool a = answers_.front();
        answers_.pop_front();
        return a;
    }
    int loaded = 0;
    int loaded_16 = 0;
    int last_channels = 0;
    unsigned char last_first_byte = 0;
    unsigned short last_first_sample = 0;

private:
    std::deque<bool> answers_;
};

// Captures and the motion options' test run keep the same frames: those the
// gate passes. Behind a gate the container opens with the first frame kept,
// so a run in which nothing moved leaves no file and takes no file index.
TEST_F(Save_Test, MotionGateKeepsOnlyTheFramesItPassesInCapturesAndTestRuns) {
    struct Case {
        const char* what;
        int32_t format;
        const char* extension;
        bool test_run;
        std::deque<bool> answers;
        int32_t kept;
    };
    const Case cases[] = {
        {"SER capture", 3, ".ser", false, {false, true, false, true, true}, 3},
        {"SER test run", 3, ".ser", true, {false, true, false, true, true}, 3},
        {"SER test run, nothing moves", 3, ".ser", true, {false, false, false, false, false}, 0},
        {"TIFF test run", 4, ".tif", true, {false, true, false, false, true}, 2},
        {"TIFF test run, nothing moves", 4, ".tif", true, {false, false, false, false, false}, 0},
        {"AVI capture, nothing moves", 0, ".avi", false, {false, false, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        settings_ = Settings_For(dir.Path() + "/Korvinex_DATA", "Moon", c.extension, 7);
        state_.output_format = c.format;
        state_.motion_test = c.test_run;
        auto handler = Handler(8, 4, 3, 8);
        handler->Build_Save_Path(0);
        Scripted_Gate gate(c.answers);
        handler->Set_Motion_Gate(&gate);
        handler->Open_Writer();
        int32_t counter = 0;
        for (unsigned i = 0; i < 5; ++i) handler->Write_Frame_8(kvx_test::Pattern_8(96, i).data(), counter);
        EXPECT_EQ(gate.loaded, 5);
        EXPECT_EQ(gate.last_channels, 3);
        EXPECT_EQ(counter, c.kept);
        handler->Finish_Writer(counter);
        handler.reset();

        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        const bool container = c.format != 4;
        const int32_t files_written = container ? (c.kept > 0 ? 1 : 0) : c.kept;
        ASSERT_EQ(files.size(), std::size_t(files_written));
        // The index moves on by the files written, and by nothing else.
        EXPECT_EQ(settings_.index, 7 + files_written);
        if (files_written > 0) {
            EXPECT_EQ(files.front(), std::string("Moon__000007__data") + c.extension);
        }
        if (c.format == 3 && c.kept > 0) {
            const auto bytes = kvx_test::Read_Bytes(Folder() + "/" + files.front());
            EXPECT_EQ(kvx_test::LE32(bytes, 38), uint32_t(c.kept));
        }
    }
}

// 16-bit frames reach the detector as samples, not as twice as many bytes.
TEST_F(Save_Test, MotionGateTakesSixteenBitFramesAsSamples) {
    auto handler = Handler(8, 4, 1, 16);
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    Scripted_Gate gate({true});
    handler->Set_Motion_Gate(&gate);
    std::vector<uint16_t> frame(32, 0);
    frame[0] = 0xABCD;
    int32_t counter = 0;
    handler->Write_Frame_16(frame.data(), counter);
    EXPECT_EQ(gate.loaded, 0);
    EXPECT_EQ(gate.loaded_16, 1);
    EXPECT_EQ(gate.last_first_sample, 0xABCD);
    EXPECT_EQ(counter, 1);
}

// Between two time-lapse groups a frame is neither written nor counted;
// the next group's frames are.
TEST_F(Save_Test, TimelapsePauseLetsFramesGoUnwritten) {
    state_.capture_mode = 2;
    std::atomic<int> writes{0};
    auto handler = Handler();
    handler->Set_Writer_Maker([&](int32_t format, const Korvinex::Writer_Request& request) {
        auto writer = std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request);
        writer->Before_Each_Write([&writes] { ++writes; });
        return writer;
    });
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    int32_t counter = 0;
    state_.timelapse_pause = true;
    for (unsigned i = 0; i < 3; ++i) handler->Write_Frame_8(kvx_test::Pattern_8(32, i).data(), counter);
    EXPECT_EQ(counter, 0);
    state_.timelapse_pause = false;
    const auto kept = kvx_test::Pattern_8(32, 9);
    handler->Write_Frame_8(kept.data(), counter);
    EXPECT_EQ(counter, 1);
    handler->Finish_Writer(counter);
    EXPECT_EQ(writes.load(), 1);
    const auto file = kvx_test::Read_Bytes(Folder() + "/Moon__000007__data.ser");
    ASSERT_EQ(file.size(), 178u + 32 + 8);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), file.begin() + 178));
}

// A time-lapse group ends with its last frame as the frames are counted,
// not when the capture window hears of them: that frame raises the pause
// (and, for a group in a file of its own, the stop flag). The window's part,
// starting the next group, is played here at once after each pause.
TEST_F(Save_Test, TimelapseGroupsEndWithTheirLastFrame) {
    struct Case {
        const char* what;
        int32_t group_limit;
        bool own_files;
        int32_t frame_limit;
        std::vector<int32_t> paused_at;  // the counts with which the pause rose
        int32_t stopped_at;              // 0: never within 8 frames
    };
    const Case cases[] = {
        {"a group in a file of its own", 3, true, 0, {3}, 3},
        {"groups sharing a file end the run at its frame limit", 3, false, 6, {3, 6}, 6},
        {"groups sharing a file without a limit", 2, false, 0, {2, 4, 6, 8}, 0},
        {"no groups", 0, false, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        settings_ = Settings_For(dir.Path(), "Group", ".ser");
        state_.capture_mode = 2;
        state_.output_format = 3;
        state_.group_limit = c.group_limit;
        state_.group_files = c.own_files;
        state_.frame_limit = c.frame_limit;
        state_.timelapse_pause = false;
        state_.stop_after_frame = false;
        state_.groups_ended = 0;
        auto handler = Handler();
        handler->Build_Save_Path(0);
        handler->Open_Writer();
        int32_t counter = 0;
        std::vector<int32_t> paused_at;
        int32_t stopped_at = 0;
        for (unsigned i = 0; i < 8 && stopped_at == 0; ++i) {
            handler->Write_Frame_8(kvx_test::Pattern_8(32, i).data(), counter);
            if (state_.stop_after_frame.load()) stopped_at = counter;
            if (state_.timelapse_pause.exchange(false)) paused_at.push_back(counter);
        }
        EXPECT_EQ(paused_at, c.paused_at);
        EXPECT_EQ(stopped_at, c.stopped_at);
        // The capture window reads how many groups have ended here.
        EXPECT_EQ(state_.groups_ended.load(), int32_t(c.paused_at.size()));
        handler->Finish_Writer(counter);
    }
    state_.group_limit = 0;
    state_.group_files = false;
    state_.groups_ended = 0;
    state_.frame_limit = 0;
}

struct Limit_Case {
    const char* what;
    int32_t capture_mode;
    int32_t format;
    int32_t frame_limit;
    int64_t byte_limit;
    int stop_at;  // the frame with which the stop flag rises; 0: never within 8 frames
};

// The limits are enforced as frames are counted, whatever the user interface
// does: the frame that reaches the frame limit, or takes the frame data past
// the byte limit, raises the stop flag. Frames are 8 x 4 x 3 = 96 bytes.
TEST_F(Save_Test, RunLimitsRaiseTheStopFlagWithTheLastFrame) {
    const Limit_Case cases[] = {
        {"frame limit of a frame-limit run", 0, 3, 3, 0, 3},
        {"a single frame", 0, 3, 1, 0, 1},
        {"frame limit outside a frame-limit run", 1, 3, 3, 0, 0},
        {"no limits", 0, 3, 0, 0, 0},
        {"byte limit of a Registax AVI", 0, 1, 0, 300, 4},
        {"byte limit exactly met", 3, 1, 0, 384, 5},
        {"byte limit of a standard AVI", 0, 0, 0, 300, 0},
        {"the first limit reached wins", 0, 1, 2, 300, 2},
    };
    for (const Limit_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        settings_ = Settings_For(dir.Path(), "Limit", c.format == 3 ? ".ser" : ".avi");
        state_.capture_mode = c.capture_mode;
        state_.output_format = c.format;
        state_.frame_limit = c.frame_limit;
        state_.byte_limit = c.byte_limit;
        state_.stop_after_frame = false;
        auto handler = Handler(8, 4, 3, 8, 100, 2);
        handler->Build_Save_Path(0);
        handler->Open_Writer();
        int32_t counter = 0;
        int stopped_at = 0;
        for (unsigned i = 0; i < 8 && stopped_at == 0; ++i) {
            handler->Write_Frame_8(kvx_test::Pattern_8(96, i).data(), counter);
            if (state_.stop_after_frame.load()) stopped_at = counter;
        }
        EXPECT_EQ(stopped_at, c.stop_at);
        handler->Finish_Writer(counter);
    }
    state_.frame_limit = 0;
    state_.byte_limit = 0;
}

TEST_F(Save_Test, FramesKeptOnlyAsRawFilesCountTowardTheFrameLimit) {
    state_.capture_mode = 0;
    state_.output_format = 4;
    state_.frame_limit = 3;
    state_.stop_after_frame = false;
    auto handler = Handler(8, 4, 1, 16, 0, 0);
    handler->Build_Save_Path(4);
    handler->Open_Writer();
    int32_t counter = 0;
    std::vector<std::string> raws;
    while (!state_.stop_after_frame.load() && counter < 8) {
        raws.push_back(handler->Raw_File_Path());
        handler->Skip_Frame(counter);
    }
    EXPECT_EQ(counter, 3);
    // Each raw file has a name of its own; no frame file was written.
    EXPECT_EQ(raws, (std::vector<std::string>{Folder() + "/DSLR_RAW/Moon-000007__data",
                                              Folder() + "/DSLR_RAW/Moon-000008__data",
                                              Folder() + "/DSLR_RAW/Moon-000009__data"}));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"DSLR_RAW"});
    state_.frame_limit = 0;
}

TEST_F(Save_Test, PlateSolverImageIsOneGreyTiffAndNotCounted) {
    settings_ = Settings_For(dir_.Path(), "solve", ".tiff", 0);
    settings_.Sub_Folder.clear();
    state_.capture_mode = 5;
    state_.output_format = 4;
    state_.snapshot = true;
    std::vector<uint8_t> frame = {10, 20, 31, 255, 255, 254, 0, 0, 2, 1, 1, 1};  // 2 x 2 colour
    auto handler = Handler(2, 2, 3, 8);
    handler->Open_Writer();
    int32_t counter = 0;
    handler->Write_Frame_8(frame.data(), counter);
    EXPECT_EQ(counter, 0);
    Korvinex::TIFF_Processor reader;
    std::vector<uint8_t> grey;
    int w = 0, h = 0, planes = 0, depth = 0;
    reader.Read_8(grey, w, h, planes, depth, dir_.Path() + "/solve__000000__data.tiff", true);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(grey, (std::vector<uint8_t>{20, 254, 0, 1}));
}

TEST_F(Save_Test, ContainerThatCannotOpenOrCloseIsReported) {
    auto handler = Handler();
    settings_.Sub_Folder = "/missing";  // never built
    try {
        handler->Open_Writer();
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to initialise the SER container object. The exact error is detailed below\n\n"
                  "Unable to open SER container: No such file or directory");
    }

    for (int32_t format : {3, 0}) {
        state_.output_format = format;
        settings_.extension = format == 3 ? ".ser" : ".avi";
        auto writer = Handler(64, 64, 1, 8);
        writer->Build_Save_Path(0);
        writer->Open_Writer();
        int32_t counter = 0;
        for (int i = 0; i < 3; ++i) writer->Write_Frame_8(kvx_test::Pattern_8(4096, 0).data(), counter);
        ASSERT_TRUE(writer->Update_Writer()) << "the frames are on disk";
        try {
            kvx_test::File_Size_Limit limit(3 * 4096 + 100);  // frames fit, the indexes do not
            writer->Finish_Writer(counter);
            FAIL() << "closed";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            const std::string name = format == 3 ? "SER" : "AVI";
            EXPECT_EQ(text.rfind("Unable to finalise the " + name +
                                     " container object. The exact error is detailed below:\n\n",
                                 0),
                      0u)
                << text;
            const std::string tail = format == 3 ? " file into SER Player." : " file into VirtualDUB running under WINE.";
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        }
    }
}

// A frame's write fails on the queue's thread: the close tells it in the
// words of any failed frame, and the frame is not among those saved.
TEST_F(Save_Test, FailedWriteNamesTheFolder) {
    state_.output_format = 2;
    settings_.extension = ".bmp";
    auto handler = Handler(64, 64, 1, 8);
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    int32_t counter = 0;
    try {
        kvx_test::File_Size_Limit limit(1000);
        handler->Write_Frame_8(kvx_test::Pattern_8(4096, 0).data(), counter);
        handler->Finish_Writer(counter);
        FAIL() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Windows Bitmap write error: File too large while saving to the following path:\n\n" + Folder());
    }
    EXPECT_EQ(counter - handler->Take_Unwritten_Frames(), 0);
}

// A write fails (the disk is full) and then comes a frame larger than the
// queue's slots (the 16-bit sums of frame integration in a capture of 8-bit
// frames), then an ordinary one. Neither reaches the writer: each is told
// the disk's failure, naming the folder once, not the writer's refusal of a
// frame it cannot take, and the close only completes what was written. Last
// row: the failed frame was still going out behind the writer when the
// large frame came.
TEST_F(Save_Test, NothingIsWrittenAfterAFailedWriteAndEveryFrameIsToldTheFirstFailure) {
    struct Case {
        const char* what;
        int32_t format;
        const char* extension;
        uint16_t planes;
        rlim_t size_limit;
        const char* failure;  // how the disk's failure begins
        int32_t unwritten;    // of the one frame counted; -1: not checked here
    };
    const Case cases[] = {
        {"SER", 3, ".ser", 1, 178 + 5, "Frame Write Error 1: File too large", 1},
        {"TIFF", 4, ".tif", 1, 1000, "TIFF Write Error: File too large", 1},
        {"FITS", 5, ".fits", 1, 1000, "FITS write error: File too large", 1},
        {"FITS colour, written behind", 5, ".fits", 3, 1000, "FITS write error: File too large", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        settings_ = Settings_For(dir.Path() + "/Korvinex_DATA", "Moon", c.extension, 7);
        state_.output_format = c.format;
        std::atomic<int> writes{0};
        auto handler = Handler(64, 64, c.planes, 8, c.planes == 3 ? 100 : 0);
        handler->Set_Writer_Maker([&](int32_t format, const Korvinex::Writer_Request& request) {
            auto writer = std::make_unique<kvx_test::Held_Writer>(Korvinex::Make_Writer(format, request), request);
            writer->Before_Each_Write([&writes] { ++writes; });
            return writer;
        });
        handler->Build_Save_Path(0);
        handler->Open_Writer();
        ASSERT_NE(handler->Queue(), nullptr);
        const std::size_t samples = std::size_t(64) * 64 * c.planes;
        const auto frame = kvx_test::Pattern_8(samples, 1);
        const auto sums = kvx_test::Pattern_16(samples, 2);
        int32_t counter = 0;
        std::vector<std::string> told;
        {
            kvx_test::File_Size_Limit limit(c.size_limit);
            handler->Write_Frame_8(frame.data(), counter);
            for (bool large : {true, false}) {
                try {
                    if (large)
                        handler->Write_Frame_16(sums.data(), counter);
                    else
                        handler->Write_Frame_8(frame.data(), counter);
                    ADD_FAILURE() << (large ? "the large" : "the next") << " frame was taken";
                } catch (const std::runtime_error& e) {
                    told.push_back(e.what());
                }
            }
        }
        EXPECT_EQ(writes.load(), 1) << "a frame reached the writer after the failure";
        EXPECT_EQ(counter, 1);
        if (c.unwritten >= 0) {
            EXPECT_EQ(handler->Take_Unwritten_Frames(), c.unwritten);
        }
        ASSERT_EQ(told.size(), 2u);
        const std::string tail = " while saving to the following path:\n\n" + Folder();
        EXPECT_EQ(told[0].rfind(c.failure, 0), 0u) << told[0];
        ASSERT_GE(told[0].size(), tail.size());
        EXPECT_EQ(told[0].substr(told[0].size() - tail.size()), tail) << told[0];
        EXPECT_EQ(told[0].find(" while saving"), told[0].size() - tail.size()) << "the path twice: " << told[0];
        EXPECT_EQ(told[1], told[0]);
        EXPECT_NO_THROW(handler->Finish_Writer(counter)) << "the failure was told again";
        EXPECT_EQ(writes.load(), 1);
        if (c.format == 3) {
            const auto file = kvx_test::Read_Bytes(Folder() + "/Moon__000007__data.ser");
            ASSERT_EQ(file.size(), 178u);
            EXPECT_EQ(kvx_test::LE32(file, 38), 0u);
        }
    }
}

// A capture's FITS frames go out while the next one is prepared: a frame
// whose write fails is told to the engine by a later frame or by the close,
// in the words of any failed frame, and no part of it stays on disk.
TEST_F(Save_Test, FailedOverlappedWriteReachesTheEngine) {
    state_.output_format = 5;
    settings_.extension = ".fits";
    for (bool at_close : {false, true}) {
        SCOPED_TRACE(at_close ? "at the close" : "at the next frame");
        auto handler = Handler(64, 64, 1, 16);
        handler->Build_Save_Path(0);
        handler->Open_Writer();
        const auto frame = kvx_test::Pattern_16(64 * 64, 1);
        int32_t counter = 0;
        handler->Write_Frame_16(frame.data(), counter);
        ASSERT_TRUE(handler->Update_Writer());
        const auto files_before = std::distance(std::filesystem::directory_iterator(Folder()),
                                                std::filesystem::directory_iterator());
        try {
            kvx_test::File_Size_Limit limit(1000);
            handler->Write_Frame_16(frame.data(), counter);
            if (at_close) {
                handler->Finish_Writer(counter);
            } else {
                // The writer tells the failure with the frame that follows
                // it to the writer; the frame after that hears of it.
                EXPECT_FALSE(handler->Update_Writer()) << "the write has failed";
                handler->Write_Frame_16(frame.data(), counter);
                EXPECT_FALSE(handler->Update_Writer());
                handler->Write_Frame_16(frame.data(), counter);
            }
            FAIL() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "FITS write error: File too large while saving to the following path:\n\n" + Folder());
        }
        handler.reset();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()),
                  files_before);
    }
}

TEST_F(Save_Test, ExistingFilePassesAsOverwrite) {
    auto handler = Handler();
    handler->Build_Save_Path(0);
    kvx_test::Write_Bytes(Folder() + "/Moon__000007__data.ser", {1});
    EXPECT_THROW(handler->Open_Writer(), Korvinex::OverWrite_Exception);
}

TEST_F(Save_Test, CalibrationMasterCarriesTheTagInTheSameFolder) {
    settings_.prefix = "Flat";
    settings_.extension = ".tiff";
    state_.output_format = 4;
    auto handler = Handler(4, 4, 1, 16);
    handler->Build_Save_Path(0);
    handler->Open_Writer();
    int32_t counter = 0;
    handler->Write_Frame_16(kvx_test::Pattern_16(16, 0).data(), counter);
    handler->Add_Name_Tag("_master");
    int32_t master = 0;
    handler->Write_Frame_16(kvx_test::Pattern_16(16, 1).data(), master);
    EXPECT_TRUE(kvx_test::Exists(Folder() + "/Flat__000007__data.tiff"));
    EXPECT_TRUE(kvx_test::Exists(Folder() + "/Flat_master__000008__data.tiff"));
    EXPECT_EQ(settings_.prefix, "Flat");
}

TEST_F(Save_Test, SingleImageFormWritesTheHistogramPicture) {
    settings_ = Settings_For(dir_.Path(), "Moon", ".png", 12);
    const auto rgb = kvx_test::Pattern_8(8 * 4 * 3, 0);
    for (bool png : {true, false}) {
        settings_.extension = png ? ".png" : ".tiff";
        Save_Handler image(&settings_, 8, 4, png);
        image.Write_Image(rgb.data());
    }
    EXPECT_TRUE(kvx_test::Exists(dir_.Path() + "/Moon__000011__histogram.png"));
    EXPECT_TRUE(kvx_test::Exists(dir_.Path() + "/Moon__000011__histogram.tiff"));
    EXPECT_EQ(settings_.index, 12);
}

}  // namespace
