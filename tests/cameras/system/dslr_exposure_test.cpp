// The digital camera processor's exposures on the fake cameras: a photograph
// timed by the camera, a bulb exposure with its shutter writes, events and
// cancel, the bounded wait for the camera's events, the camera's raw file
// kept on disk without ever replacing an earlier one, and live view with its
// end.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gphoto2/gphoto2-result.h>

#include "cameras/system/dslr_test_support.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using kvx_test::Dslr_Rig;
using kvx_test::Error_Of;
using kvx_test::Fake_Event;
using kvx_test::Fake_Gphoto;
using kvx_test::Raw_Rig;

// The tests set up a fake camera, run one exposure through the processor and then judge it by the
// camera's call list, its settings, the log, the files on disk or the thrown text. Order is
// checked by searching the call list from the place of the previous match. Exposures that have to
// be cancelled or might hang run on a second thread, with a limit on the wait. The frame pointer
// is handed from one exposure to the next and freed by the test. Advice ends the event error texts
// compared below.
const std::string Advice = "\n\nYou may need to close the software and power cycle your camera.";

// A file that cannot be opened gives an empty string, so comparing it with the photograph's bytes
// fails instead of throwing.
std::string Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The index of the first call equal to call at or after from, or -1.
int Find(const std::vector<std::string>& calls, const std::string& call, int from = 0) {
    // A from of -1, left by an earlier search that found nothing, becomes the largest size_t; the
    // loop does not run and the result is -1 again. Searches can therefore be chained and checked
    // afterwards.
    for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i)
        if (calls[i] == call) return static_cast<int>(i);
    return -1;
}

// A rig whose camera sends JPEG photographs, opened for the JPEG format.
struct Jpeg_Rig : Dslr_Rig {
    // The photograph is 32 by 24 and the preview 16 by 12, so the frame size tells which of them
    // was decoded. Formats are discovered before one is selected, and output format 3 puts red
    // first.
    Jpeg_Rig() {
        Camera().photo_data = kvx_test::Make_Jpeg(32, 24, {90, 160, 30});
        Camera().photo_name = "IMG_0001.JPG";
        Camera().preview_data = kvx_test::Make_Jpeg(16, 12, {10, 20, 30});
        Open();
        processor.Discover_Pixel_Formats();
        processor.Select_Pixel_Format(1);
        state.output_format.store(3);
    }
};

TEST(Dslr_Exposure, ATimedPhotographIsCapturedDownloadedAndDeletedOnTheCamera) {
    Jpeg_Rig rig;
    uint8_t* frame = nullptr;
    EXPECT_EQ(rig.processor.Expose_Frame_8(&frame), 1);
    ASSERT_NE(frame, nullptr);
    const std::vector<std::string> calls = rig.gphoto.Calls();
    const std::string file = rig.Camera().photo_folder + "/" + rig.Camera().photo_name;
    const int capture = Find(calls, "capture");
    const int wait = Find(calls, "wait_for_event", capture);
    const int get = Find(calls, "file_get " + file, wait);
    ASSERT_GE(capture, 0);
    ASSERT_GT(wait, capture);
    ASSERT_GT(get, wait);
    // The search starts at the download: a deletion made before it would not be found, and the
    // photograph could have been lost.
    EXPECT_GT(Find(calls, "file_delete " + file, get), get);
    EXPECT_EQ(rig.Camera().deleted, std::vector<std::string>{file});
    // The camera's battery is read before the photograph.
    EXPECT_LT(Find(calls, "get_config"), capture);
    delete[] frame;
}

// Bulb mode for the exposure's milliseconds, with the camera's bulb events.
void Bulb(Jpeg_Rig& rig, int64_t exposure) {
    // The events are built from this rig's camera, so its photograph's folder and name should be
    // set beforehand, as Jpeg_Rig does.
    rig.Camera().events = Fake_Gphoto::Bulb_Events(rig.Camera());
    rig.processor.Set_Long_Exposure_Mode(1);
    rig.state.exposure.store(exposure);
}

TEST(Dslr_Exposure, ABulbExposureOpensWaitsClosesAndTakesTheFileTheCameraAnnounced) {
    Jpeg_Rig rig;
    // Made before the exposure so that the lines it logs are captured.
    kvx_test::Log_File_Capture log;
    Bulb(rig, 300);

    uint8_t* frame = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.processor.Expose_Frame_8(&frame), 1);
    // Just the lower bound is checked, as a busy machine may take longer than the 300 ms asked
    // for.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    ASSERT_NE(frame, nullptr);

    const std::vector<std::string> calls = rig.gphoto.Calls();
    // Opening and closing the shutter are recorded as the same text, so the second search starts
    // one past the first match.
    const int open = Find(calls, "set_config 0");
    const int close = Find(calls, "set_config 0", open + 1);
    const int first_wait = Find(calls, "wait_for_event");
    ASSERT_GE(open, 0);
    ASSERT_GT(close, open);
    EXPECT_GT(first_wait, close);  // the shutter is closed before the events are read
    // In bulb mode the shutter is worked by the two setting writes; the camera's own capture call
    // would take a second photograph.
    EXPECT_EQ(Find(calls, "capture"), -1);
    EXPECT_GE(Find(calls, "file_get " + rig.Camera().photo_folder + "/" + rig.Camera().photo_name), 0);
    // The last value written shows that the shutter was left released.
    EXPECT_EQ(rig.Camera().Find("eosremoterelease")->value, "Release Full");
    EXPECT_NE(log.Text().find("[DSLR] Exposure Cycle Complete, internal file name is: "), std::string::npos);
    delete[] frame;
}

TEST(Dslr_Exposure, ACancelledBulbExposureClosesTheShutterAtOnceAndDeliversThePhotograph) {
    Jpeg_Rig rig;
    kvx_test::Log_File_Capture log;
    // Thirty seconds is longer than the 20 s wait below, so a cancel that failed to cut the
    // exposure short would show as a timeout.
    Bulb(rig, 30000);

    uint8_t* frame = nullptr;
    // Expose_Frame_8 blocks until the photograph is there, so it needs a thread of its own. That
    // thread writes frame, which must not be read before the future is ready.
    auto exposure = std::async(std::launch::async, [&] { return rig.processor.Expose_Frame_8(&frame); });
    // Gives the exposure time to start; the cancel is meant to meet an open shutter.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(rig.processor.Cancel_Exposure(1));
    ASSERT_EQ(exposure.wait_for(20s), std::future_status::ready);
    // A cancelled exposure returns 1 like a completed one: the light gathered so far is still an
    // image.
    EXPECT_EQ(exposure.get(), 1);
    EXPECT_NE(frame, nullptr);
    // The flag outlives the cancelled exposure and is cleared by the next one, as checked at the
    // end.
    EXPECT_TRUE(rig.state.cancel_exposure.load());
    EXPECT_EQ(rig.Camera().Find("eosremoterelease")->value, "Release Full");
    EXPECT_NE(log.Text().find("[DSLR] Exposure cancelled, processing data"), std::string::npos);

    // The next photograph is not taken for cancelled: its failure is its own.
    rig.processor.Set_Long_Exposure_Mode(0);
    rig.Camera().capture_result = GP_ERROR_IO;
    // Error_Of gives "(no error)" when nothing was thrown. A cancel flag left over must not hide
    // this failure.
    EXPECT_NE(Error_Of([&] { rig.processor.Expose_Frame_8(&frame); }), "(no error)");
    EXPECT_FALSE(rig.state.cancel_exposure.load());
    // The failed second exposure left the first buffer with the caller, so it is freed once, here.
    delete[] frame;
}

// The rig never turns bulb mode on. The refusal must also leave the flag down, or a later exposure
// could be taken for cancelled.
TEST(Dslr_Exposure, ACancelWithoutBulbModeIsRefused) {
    Jpeg_Rig rig;
    EXPECT_FALSE(rig.processor.Cancel_Exposure(1));
    EXPECT_FALSE(rig.state.cancel_exposure.load());
}

// One course of events after the exposure, and the full text it must fail with.
struct Event_Case {
    const char* name;
    bool bulb;
    std::vector<Fake_Event> events;
    // Keeps events coming without end, so that the processor has to stop by its own limit and not
    // because the camera fell silent.
    bool endless;
    std::string error;
};

// The bulb timeout has the longer text, with advice on the memory card; a timed photograph gets
// the short one below. Unknown serves both modes.
const std::string Bulb_Timeout =
    "Unable to get image from the camera.\n\nCheck that the 'Vuvadur Target' parameter is set "
    "correctly. If it is set to 'Memory Card' then there must be a memory card installed in the "
    "camera.\n\nError = event timeout" + Advice;
const std::string Timeout = "Unable to get image from the camera, event timeout" + Advice;
const std::string Unknown =
    "Unable to get image from the camera, an unknown event error occurred" + Advice;

TEST(Dslr_Exposure, EventWaitsThatDoNotEndInACompleteCaptureFailThePhotograph) {
    const std::vector<Event_Case> cases = {
        {"bulb, no event", true, {}, false, Bulb_Timeout},
        {"timed, processing then nothing", false, {{GP_EVENT_UNKNOWN}, {GP_EVENT_FOLDER_ADDED}}, false, Timeout},
        {"bulb, events that never end", true, {}, true, Bulb_Timeout},
        {"timed, events that never end", false, {{GP_EVENT_UNKNOWN}}, true, Timeout},
        {"timed, an event of no known type", false, {{static_cast<CameraEventType>(7)}}, false, Unknown},
        {"timed, a failed wait", false, {{GP_EVENT_UNKNOWN, "", "", GP_ERROR_IO}}, false, Unknown},
        {"bulb, complete without a file", true, {{GP_EVENT_CAPTURE_COMPLETE}}, false, Unknown},
    };
    for (const Event_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jpeg_Rig rig;
        // Replaces the events the camera had, so each case sees its own list alone.
        rig.Camera().events.assign(c.events.begin(), c.events.end());
        rig.Camera().endless_events = c.endless;
        rig.processor.Set_Long_Exposure_Mode(c.bulb ? 1 : 0);
        // Ten milliseconds keep the bulb cases short; the time they take is the wait for events.
        rig.state.exposure.store(10);
        uint8_t* frame = nullptr;
        auto exposure = std::async(std::launch::async, [&] {
            return Error_Of([&] { rig.processor.Expose_Frame_8(&frame); });
        });
        ASSERT_EQ(exposure.wait_for(30s), std::future_status::ready) << "the wait for events did not end";
        EXPECT_EQ(exposure.get(), c.error);
        EXPECT_EQ(frame, nullptr);
        // Nothing was downloaded, so nothing may be deleted: the camera could hold the sole copy
        // of the photograph.
        EXPECT_TRUE(rig.Camera().deleted.empty());
        // However many events came, the waits stayed within the time allowed.
        int waits = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const std::string& call : rig.gphoto.Calls()) waits += call == "wait_for_event";
        // The case with two events may wait 63 times at most.
        EXPECT_LE(waits, 61 + static_cast<int>(c.events.size()));
    }
}

// ---- The camera's raw file.

TEST(Dslr_Raw_File, TheCameraFileIsKeptByteForByteUnderTheGivenNameWithItsExtension) {
    Raw_Rig rig;
    // The name is given without an extension; .CR2 comes from the name of the camera's file.
    rig.processor.Set_Raw_File_Name(rig.folder.File("M42_0001"));
    uint16_t* frame = nullptr;
    EXPECT_EQ(rig.processor.Expose_Frame_16(&frame), 1);
    EXPECT_EQ(Read_File(rig.folder.File("M42_0001.CR2")), rig.dng);
    // The name is used once: the next photograph keeps no file.
    rig.processor.Take_Resize_Event();
    // The image has the same size, so the buffer is reused and the result is 0.
    EXPECT_EQ(rig.processor.Expose_Frame_16(&frame), 0);
    EXPECT_EQ(Read_File(rig.folder.File("M42_0001.CR2")), rig.dng);
    delete[] frame;
}

TEST(Dslr_Raw_File, AnEarlierFileIsNeverReplaced) {
    // Both modes want the raw file kept, but mode 1 also makes a frame, and that decides whether a
    // failed save ends the photograph.
    for (const int save_mode : {0, 1}) {
        SCOPED_TRACE(save_mode);
        Raw_Rig rig;
        rig.state.dslr_save_mode.store(save_mode);
        const std::string earlier = rig.folder.Write("M42_0001.CR2", "earlier capture");
        rig.processor.Set_Raw_File_Name(rig.folder.File("M42_0001"));
        uint16_t* frame = nullptr;
        const std::string error = Error_Of([&] { rig.processor.Expose_Frame_16(&frame); });
        if (save_mode == 0) {
            // Only the raw files are kept: the photograph fails.
            EXPECT_EQ(error.rfind("Unable to save the camera RAW file. \n\nError = ", 0), 0u) << error;
            EXPECT_EQ(frame, nullptr);
        } else {
            // The frame of the output format is still made.
            EXPECT_EQ(error, "(no error)");
            EXPECT_NE(frame, nullptr);
        }
        EXPECT_EQ(Read_File(earlier), "earlier capture");
        // In mode 0 the pointer is still null, for which delete[] does nothing.
        delete[] frame;
    }
}

TEST(Dslr_Raw_File, WithoutANameNothingIsWrittenAndARawOnlyCaptureFails) {
    Raw_Rig rig;
    // Mode 0 keeps the raw file and nothing else, so a photograph that cannot be stored has no
    // result and must fail.
    rig.state.dslr_save_mode.store(0);
    rig.processor.Set_Raw_File_Name("");
    uint16_t* frame = nullptr;
    EXPECT_EQ(Error_Of([&] { rig.processor.Expose_Frame_16(&frame); }).rfind("Unable to save the camera RAW file. ", 0),
              0u);
    EXPECT_EQ(frame, nullptr);
}

TEST(Dslr_Raw_File, OnlyAPlainExtensionOfTheCamerasFileNameIsUsed) {
    // The camera's file name and the name expected on disk. The text after the last dot counts,
    // with its case kept: DSC.0001.arw gives .arw. An extension with a slash in it, or one of ten
    // letters, is dropped and the file is saved without any.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"IMG_0001.NEF", "M42_0001.NEF"},
        {"DSC.0001.arw", "M42_0001.arw"},
        {"IMG.x/../../evil", "M42_0001"},
        {"IMG_0001", "M42_0001"},
        {"IMG_0001.TOOLONGEXT", "M42_0001"},
    };
    for (const auto& [camera_name, saved] : names) {
        SCOPED_TRACE(camera_name);
        Raw_Rig rig;
        rig.Camera().photo_name = camera_name;
        rig.processor.Set_Raw_File_Name(rig.folder.File("M42_0001"));
        uint16_t* frame = nullptr;
        // An unusable extension does not fail the photograph; the bytes are stored all the same.
        EXPECT_EQ(rig.processor.Expose_Frame_16(&frame), 1);
        EXPECT_EQ(Read_File(rig.folder.File(saved)), rig.dng);
        delete[] frame;
    }
}

// ---- Live view.

TEST(Dslr_Live_View, PreviewImagesUntilTheEndIsAskedThenTheCameraIsOpenedAgain) {
    Jpeg_Rig rig;
    rig.state.live_view.store(true);
    uint8_t* frame = nullptr;
    EXPECT_EQ(rig.processor.Expose_Frame_8(&frame), 1);
    EXPECT_FALSE(rig.processor.Take_No_Frame());
    uint16_t w = 0;
    uint16_t h = 0;
    rig.processor.Get_Frame_Size(w, h);
    // The preview's 16 by 12, not the photograph's 32 by 24.
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 12);

    rig.state.end_live_view.store(true);
    // Opening the rig made calls of its own, so just those from here on are searched for the
    // restart.
    const size_t before = rig.gphoto.Calls().size();
    // The return value is not checked, as this call delivers no frame; Take_No_Frame reports that.
    rig.processor.Expose_Frame_8(&frame);
    EXPECT_TRUE(rig.processor.Take_No_Frame());
    EXPECT_FALSE(rig.state.live_view.load());
    EXPECT_FALSE(rig.state.end_live_view.load());
    const std::vector<std::string> calls = rig.gphoto.Calls();
    const std::vector<std::string> after(calls.begin() + static_cast<long>(before), calls.end());
    const int exit = Find(after, "exit");
    ASSERT_GE(exit, 0);
    // The camera is closed first and then opened again on the same port, ready for photographs.
    EXPECT_GT(Find(after, "init " + rig.Camera().port, exit), exit);
    EXPECT_EQ(Find(after, "capture"), -1);
    EXPECT_TRUE(rig.Camera().open);

    // Photographs again, at their own size: a new buffer, the engine frees the old one.
    uint8_t* const preview = frame;
    // Going from 16 by 12 to 32 by 24 is a new size, so the result is 1.
    EXPECT_EQ(rig.processor.Expose_Frame_8(&frame), 1);
    // Compared while the preview buffer is still allocated: once freed, its address could be given
    // out again and the two could be equal by chance.
    EXPECT_NE(frame, preview);
    delete[] preview;
    EXPECT_GE(Find(rig.gphoto.Calls(), "capture"), 0);
    rig.processor.Get_Frame_Size(w, h);
    EXPECT_EQ(w, 32);
    delete[] frame;
}

}  // namespace
