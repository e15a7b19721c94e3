// Captures written through the real save handler and SER writer: whatever
// way a capture ends, its file on disk is complete: the header counts the
// frames in it and the time-stamp trailer follows them.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/saving_maker.h"
#include "capture/step_engine.h"
#include "core/records.h"
#include "output/output_test_support.h"

namespace {

using kvx_test::Capture_Thread;
using kvx_test::Notice;
using kvx_test::Step_Rig;

constexpr uint16_t Width = 4;
constexpr uint16_t Height = 3;
constexpr size_t Frame_Bytes = Width * Height;
constexpr size_t Ser_Header = 178;

struct Ser_Rig : Step_Rig {
    kvx_test::Scratch_Dir scratch;
    Capture_Settings settings = kvx_test::Saving_Settings(scratch.Path(), ".ser");
    kvx_test::Saving_Maker ser{&settings};

    Ser_Rig() : Step_Rig(Width, Height) {
        state.output_format = 3;
        state.capture_mode = 0;
        engine = std::make_unique<kvx_test::Step_Engine>(&window, &state, &camera, &replies);
        engine->Set_Capture_Window(&capture);
        engine->Init_Preview(nullptr, ser);
    }
    // The engine goes before the maker and the folder it writes into.
    ~Ser_Rig() { engine.reset(); }
    void Turn() {
        Fetch_One();
        engine->Save(40);
    }
    // The capture's file: the only SER file in the date folder.
    std::vector<uint8_t> File(int index = 1) {
        char name[64];
        std::snprintf(name, sizeof name, "/Moon__%06d__data.ser", index);
        return kvx_test::Read_Bytes(scratch.Path() + settings.Sub_Folder + name);
    }
};

// A file is complete when its header counts n frames and n frames follow
// it, then n time stamps unless there was no room left for them.
void Expect_Complete(const std::vector<uint8_t>& file, uint32_t frames, bool time_stamps = true) {
    ASSERT_GE(file.size(), Ser_Header);
    EXPECT_EQ(kvx_test::Text(file, 0, 14), "LUCAM-RECORDER");
    EXPECT_EQ(kvx_test::LE32(file, 38), frames);
    EXPECT_EQ(file.size(), Ser_Header + frames * (Frame_Bytes + (time_stamps ? 8 : 0)));
}

TEST(Capture_Files, EveryEndLeavesACompleteSerFile) {
    struct Case {
        const char* name;
        std::function<void(Ser_Rig&)> end;  // after two saved frames
        uint32_t frames;
        std::vector<int> capture_ids;
        bool time_stamps = true;
    };
    const std::vector<Case> cases = {
        {"frame limit", [](Ser_Rig& r) { r.state.stop_after_frame = true; r.Turn(); }, 3,
         {1000010, 1000010, 1000009}},
        {"force stop", [](Ser_Rig& r) { r.engine->Request_Capture_Stop(); r.Turn(); }, 3, {1000010, 1000010}},
        // The third frame's write fails on the writer's thread; the next
        // frame hears of it and ends the capture.
        {"disk full",
         [](Ser_Rig& r) {
             {
                 kvx_test::File_Size_Limit limit(Ser_Header + 2 * Frame_Bytes + 5);
                 r.Turn();
                 r.engine->Wait_For_Writer();
             }
             r.Turn();
         },
         2, {1000010, 1000010, 1000010, 1000005, 1000009}},
        {"engine deleted", [](Ser_Rig& r) { r.engine.reset(); }, 2, {1000010, 1000010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ser_Rig rig;
        rig.state.capturing = true;
        rig.Turn();
        rig.Turn();
        c.end(rig);
        kvx_test::Pump_Events();
        EXPECT_EQ(rig.capture.Ids(), c.capture_ids);
        // Every count the window is given is of frames in the file, the end
        // reported too.
        for (int shown : rig.capture.Values(Korvinex::Event_Frames_Saved)) EXPECT_LE(shown, static_cast<int>(c.frames));
        const std::vector<int> ends = rig.capture.Values(Korvinex::Event_Capture_Ended);
        if (!ends.empty()) {
            EXPECT_EQ(ends.back(), static_cast<int>(c.frames));
        }
        Expect_Complete(rig.File(), c.frames, c.time_stamps);
    }
}

TEST(Capture_Files, SavedFramesAreTheFramesFetched) {
    Ser_Rig rig;
    rig.state.capturing = true;
    std::vector<std::vector<uint8_t>> fetched;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) rig.state.stop_after_frame = true;
        rig.Fetch_One();
        fetched.push_back(rig.engine->mono);
        rig.engine->Save(40);
    }
    const std::vector<uint8_t> file = rig.File();
    ASSERT_NO_FATAL_FAILURE(Expect_Complete(file, 3));
    ASSERT_EQ(file.size(), Ser_Header + 3 * (Frame_Bytes + 8));
    for (size_t i = 0; i < 3; ++i) {
        const auto first = file.begin() + static_cast<long>(Ser_Header + i * Frame_Bytes);
        EXPECT_EQ(std::vector<uint8_t>(first, first + Frame_Bytes), fetched[i]);
    }
}

TEST(Capture_Files, LoopThatEndsDuringACaptureLeavesACompleteFile) {
    Ser_Rig rig;
    rig.state.capturing = true;
    rig.engine->turns_before_stop = 4;
    {
        Capture_Thread thread(*rig.engine, rig.state, rig.camera);
        ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.window.Has(Korvinex::Event_Thread_Ended); }));
    }
    Expect_Complete(rig.File(), 4);
}

// A time-lapse whose groups share one file, a turn at a time of the
// engine's frame loop with the real save handler: the frame that completes
// a group raises the pause as it is saved, the capture window starts the
// next group later, and the frames in between go unwritten. What the camera
// loses while the run waits, which the first frame of the next group finds,
// is not the capture's loss; what it loses between two frames of a group
// is, up to the frame that ends the group and the run.
TEST(Capture_Files, TimelapseInOneFileCountsOnlyWhatItsGroupsLose) {
    struct Turn_Case {
        bool start_group;   // the capture window starts the next group before the turn
        int camera_count;   // the camera's dropped count after the turn's frame
        int capture_count;  // the capture's count after the turn
    };
    const Turn_Case turns[] = {
        {false, 0, 0},   // the first frame opens the file; the run waits for its first group
        {false, 3, 0},
        {true, 5, 0},    // group 1, first frame: lost in the wait
        {false, 6, 1},   // its second frame ends the group
        {false, 10, 1},  // the wait
        {false, 15, 1},
        {true, 17, 1},   // group 2
        {false, 18, 2},  // its second frame ends the group and the run
    };
    Ser_Rig rig;
    rig.state.capture_mode = 2;
    rig.state.group_limit = 2;
    rig.state.frame_limit = 4;
    rig.state.timelapse_pause = true;  // as the capture window starts every run
    rig.state.capturing = true;
    for (const Turn_Case& t : turns) {
        SCOPED_TRACE(t.camera_count);
        if (t.start_group) {
            EXPECT_TRUE(rig.state.timelapse_pause.load()) << "the group before has not ended";
            rig.state.timelapse_pause = false;
        }
        rig.camera.dropped_frames = t.camera_count;
        ASSERT_TRUE(rig.engine->Turn());
        EXPECT_EQ(rig.state.dropped_frames.load(), t.capture_count);
    }
    kvx_test::Pump_Events();
    EXPECT_EQ(rig.capture.Values(Korvinex::Event_Capture_Ended), std::vector<int>{4});
    ASSERT_EQ(rig.ser.log.writes.size(), 1u);
    EXPECT_EQ(rig.ser.log.writes[0].frames, 4);
    EXPECT_EQ(rig.ser.log.writes[0].dropped_frames, 2);
    EXPECT_EQ(rig.engine->Get_Dropped_Frames(), 18);
    Expect_Complete(rig.File(), 4);
}

TEST(Capture_Files, FileThatExistsIsNotReplaced) {
    Ser_Rig rig;
    const std::vector<uint8_t> old_bytes = {1, 2, 3};
    rig.state.capturing = true;
    rig.state.stop_after_frame = true;
    rig.Turn();  // makes the date folder and Moon__000001
    rig.settings.index = 1;  // the next capture would take the same name
    kvx_test::Write_Bytes(rig.scratch.Path() + rig.settings.Sub_Folder + "/Moon__000001__data.ser", old_bytes);
    rig.state.capturing = true;
    rig.Turn();
    kvx_test::Pump_Events();
    EXPECT_EQ(rig.capture.Ids(), (std::vector<int>{1000009, 1000005, 1000009}));
    EXPECT_EQ(rig.capture.Values(Korvinex::Event_Capture_Ended), (std::vector<int>{1, 0}))
        << "the second capture's file holds no frame";
    EXPECT_EQ(rig.File(), old_bytes);
    EXPECT_FALSE(rig.state.capturing.load());
}

}  // namespace
