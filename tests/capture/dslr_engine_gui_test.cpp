// The digital camera engine on its capture thread with a scripted camera:
// photos on request and live view reaching the preview, a change of the
// image size re-initialising the preview and told to the main window,
// exposure and live-view failures, and what a capture keeps in each save
// mode.
#include "capture/dslr_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/engine_parts_fakes.h"
#include "capture/engine_test_support.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;
using Korvinex::dslr_Engine;
using kvx_test::Notice;
using kvx_test::Notice_Recorder;

// One image the camera delivers.
struct Image {
    Image(uint16_t w = 8, uint16_t h = 6, int per_pixel = 1) : width(w), height(h), samples(per_pixel) {}
    static Image Failing(const std::string& text) {
        Image image;
        image.error = text;
        return image;
    }
    static Image None() {
        Image image;
        image.no_frame = true;
        return image;
    }

    uint16_t width = 8;
    uint16_t height = 6;
    int samples = 1;       // raw: 1 the mosaic, 3 the processed image
    std::string error;     // the exposure throws this instead
    bool no_frame = false; // the call returns without an image (live view ending)
};

// A digital camera as the engine sees it: each exposure delivers the next
// scripted image (or one more of the last size) into the engine's buffer,
// keeping to the processor's side of the exposure contract.
class Fake_Dslr_Camera : public Korvinex::Stub_Processor {
public:
    Fake_Dslr_Camera(uint16_t width, uint16_t height, int format) {
        formats_ = {{"Uncompressed", "Camera RAW", 0}, {"Compressed", "JPEG", 1}, {"Other", "Other", 7}};
        format_count_ = 3;
        Select_Pixel_Format(format);
        Set_Camera_Mode(Korvinex::Camera_Mode_Dslr);
        Set_Frame_Size(width, height, 1);
        camera_name_ = "Fake DSLR";
    }

    void Script(std::vector<Image> images) {
        std::lock_guard<std::mutex> hold(lock_);
        images_.insert(images_.end(), images.begin(), images.end());
    }
    std::vector<std::string> Raw_Names() {
        std::lock_guard<std::mutex> hold(lock_);
        return raw_names_;
    }
    std::atomic<int> exposures{0};
    std::atomic<int> resize_events_taken{0};

    bool Needs_Debayer() override { return true; }
    int Get_Bayer_Pattern() override { return 2; }
    int Get_Exposure_Units() override { return 1; }
    bool Is_Frame_Resized() override { return frame_resized_; }
    void Take_Resize_Event() override {
        resize_pending_ = false;
        ++resize_events_taken;
    }
    void Set_Raw_File_Name(const std::string& name) override {
        std::lock_guard<std::mutex> hold(lock_);
        raw_names_.push_back(name);
    }
    int Expose_Frame_16(uint16_t** destination) override { return Deliver(destination, 0); }
    int Expose_Frame_8(uint8_t** destination) override { return Deliver(destination, 3); }

    // The sample at i of the n-th image: a ramp that moves with every image.
    static uint16_t Sample(int image, size_t i) { return static_cast<uint16_t>(1000 * image + i); }

private:
    template <typename T>
    int Deliver(T** destination, size_t pad) {
        Image image;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!images_.empty()) {
                image = images_.front();
                images_.pop_front();
            } else {
                image.width = last_width_ != 0 ? last_width_ : 8;
                image.height = last_height_ != 0 ? last_height_ : 6;
            }
        }
        const int n = exposures++;
        if (!image.error.empty()) throw std::runtime_error(image.error);
        if (image.no_frame) {
            Note_No_Frame();
            return resize_pending_;
        }
        const int samples = sizeof(T) == 1 ? 3 : image.samples;
        Set_Frame_Size(image.width, image.height, 1);
        frame_resized_ = image.width != last_width_ || image.height != last_height_;
        if (frame_resized_) resize_pending_ = true;
        last_width_ = image.width;
        last_height_ = image.height;
        Set_Buffer_Size(samples * static_cast<int>(sizeof(T)));
        const size_t count = size_t{image.width} * image.height * samples;
        // Another size or layout gets a new buffer; the old one is the engine's.
        if (*destination == nullptr || count + pad != allocated_) {
            *destination = new T[count + pad];
            allocated_ = count + pad;
        }
        for (size_t i = 0; i < count; ++i) (*destination)[i] = static_cast<T>(Sample(n, i));
        return resize_pending_;
    }

    std::mutex lock_;
    std::deque<Image> images_;
    std::vector<std::string> raw_names_;
    uint16_t last_width_ = 0;
    uint16_t last_height_ = 0;
    size_t allocated_ = 0;
    bool resize_pending_ = false;
    bool frame_resized_ = false;
};

struct Dslr_Rig {
    Capture_State state;
    Fake_Dslr_Camera camera;
    Notice_Recorder window;
    Notice_Recorder capture_window;
    kvx_test::Fake_Maker maker;
    std::unique_ptr<dslr_Engine> engine;
    std::thread thread;

    // The engine starts from the camera's size before its first image.
    explicit Dslr_Rig(int format, uint16_t width = 640, uint16_t height = 480) : camera(width, height, format) {
        camera.Set_Capture_State(&state);
        camera.Set_Event_Target(Event_Target(&window));
        engine = std::make_unique<dslr_Engine>(&window, &state, &camera);
        engine->Set_Capture_Window(&capture_window);
        engine->Init_Preview(nullptr, maker);
    }
    ~Dslr_Rig() { Stop(); }
    void Start() {
        state.running.store(true);
        thread = std::thread([this] { engine->Main_Thread(); });
    }
    void Stop() {
        if (!thread.joinable()) return;
        state.running = false;
        thread.join();
        kvx_test::Pump_Events();
    }
    int Count(int id) {
        int n = 0;
        for (const Notice& notice : window.got) n += notice.id == id;
        return n;
    }
    // Asks for a photo as the main window does and waits for its end.
    void Photo() {
        kvx_test::Pump_Events();
        const int before = Count(Korvinex::Event_Dslr_Photo_Done) + Count(Korvinex::Event_Dslr_Exposure_Error);
        state.photo_request = true;
        ASSERT_TRUE(kvx_test::Pump_Until([&] {
            return Count(Korvinex::Event_Dslr_Photo_Done) + Count(Korvinex::Event_Dslr_Exposure_Error) > before;
        }));
        EXPECT_FALSE(state.photo_request.load());
    }
};

std::vector<uint16_t> Ramp(int image, size_t count) {
    std::vector<uint16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = Fake_Dslr_Camera::Sample(image, i);
    return samples;
}

std::vector<uint16_t> Ramp_8(int image, size_t count) {
    std::vector<uint16_t> samples = Ramp(image, count);
    for (uint16_t& s : samples) s = static_cast<uint8_t>(s);
    return samples;
}

// ---- Photos and the preview.

TEST(Dslr_Engine, APhotoReachesThePreviewAndANewSizeReinitialisesItOnce) {
    Dslr_Rig rig(dslr_Engine::Jpeg);
    rig.camera.Script({{8, 6}, {8, 6}});
    rig.Start();
    rig.Photo();
    rig.Photo();
    rig.Stop();

    // The first image's size replaced the size the camera started from.
    EXPECT_EQ(rig.maker.preview.reinitialised, (std::vector<std::pair<uint16_t, uint16_t>>{{8, 6}}));
    EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Frame_Size), 1);
    EXPECT_EQ(rig.camera.resize_events_taken.load(), 1);
    EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Photo_Done), 2);
    ASSERT_EQ(rig.maker.preview.frames.size(), 2u);
    for (int n = 0; n < 2; ++n) {
        const kvx_test::Taken_Frame& shown = rig.maker.preview.frames[static_cast<size_t>(n)];
        EXPECT_FALSE(shown.sixteen);
        EXPECT_EQ(shown.channels, 3);
        EXPECT_EQ(shown.samples, Ramp_8(n, 8 * 6 * 3));
    }
    // While no photo was asked for, the preview said the camera was ready.
    const std::vector<std::string> texts = rig.maker.preview.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "DSLR Camera Ready"), texts.end());
    const uint8_t* frame = rig.engine->Get_Frame_8(false);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame[5], static_cast<uint8_t>(Fake_Dslr_Camera::Sample(1, 5)));
}

TEST(Dslr_Engine, RawPhotosAreDemosaicedOrShownAsTheProcessedImage) {
    struct Case {
        const char* name;
        int samples;
        bool save_rgb;
        std::vector<std::string> demosaics;
    };
    const std::vector<Case> cases = {
        {"the mosaic is demosaiced with the camera's pattern", 1, false, {"Demosaic_16 2 1 1026"}},
        {"the processed image is shown as it came", 3, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dslr_Rig rig(dslr_Engine::Camera_Raw);
        rig.state.save_rgb = c.save_rgb;
        rig.camera.Script({{8, 6, c.samples}});
        rig.Start();
        rig.Photo();
        rig.Stop();
        ASSERT_EQ(rig.maker.preview.frames.size(), 1u);
        const kvx_test::Taken_Frame& shown = rig.maker.preview.frames[0];
        EXPECT_TRUE(shown.sixteen);
        EXPECT_EQ(shown.channels, 3);
        EXPECT_EQ(shown.bit_width, 16);
        EXPECT_EQ(rig.maker.demosaic.calls, c.demosaics);
        if (c.samples == 3) {
            EXPECT_EQ(shown.samples, Ramp(0, 8 * 6 * 3));
        }
        EXPECT_NE(rig.engine->Get_Frame_16(false), nullptr);
    }
}

TEST(Dslr_Engine, FailedAndCancelledExposuresLeaveTheLoopWaiting) {
    Dslr_Rig rig(dslr_Engine::Jpeg);
    rig.camera.Script({Image::Failing("Unable to get image from the camera, event timeout\n\nCheck it."), {8, 6}});
    kvx_test::Log_File_Capture log;
    rig.Start();
    rig.Photo();
    ASSERT_EQ(rig.Count(Korvinex::Event_Dslr_Exposure_Error), 1);
    for (const Notice& n : rig.window.got)
        if (n.id == Korvinex::Event_Dslr_Exposure_Error) {
            EXPECT_EQ(n.text, "Unable to get image from the camera, event timeout\n\nCheck it.");
        }
    // The error is posted first and logged after.
    EXPECT_TRUE(kvx_test::Wait_For(
        [&] { return log.Has("[DSLR_ENGINE] Exposure Error: Unable to get image from the camera, event timeout  Check it."); }))
        << log.Text();
    // The next photo is taken as usual.
    rig.Photo();
    EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Photo_Done), 1);

    // A cancelled exposure is not an error.
    rig.camera.Script({Image::Failing("Exposure cancelled")});
    rig.state.cancel_exposure = true;
    rig.state.photo_request = true;
    ASSERT_TRUE(kvx_test::Wait_For([&] { return !rig.state.photo_request.load(); }));
    ASSERT_TRUE(kvx_test::Wait_For([&] { return !rig.state.cancel_exposure.load(); }));
    rig.Stop();
    EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Exposure_Error), 1);
    EXPECT_TRUE(log.Has("[DSLR_ENGINE] Exposure Cancelled")) << log.Text();
    EXPECT_EQ(rig.maker.preview.frames.size(), 1u);
    // The loop never ended in error.
    for (const Notice& n : rig.window.got)
        if (n.id == Korvinex::Event_Thread_Ended) {
            EXPECT_EQ(n.value, 0);
        }
}

// ---- Live view.

TEST(Dslr_Engine, LiveViewFramesAndASizeChangeReachThePreview) {
    Dslr_Rig rig(dslr_Engine::Camera_Raw);
    rig.state.exposure = 2000;
    // A call without an image (a setting being changed) shows nothing.
    rig.camera.Script({{8, 6}, {8, 6}, Image::None(), {12, 10}, {12, 10}});
    rig.state.live_view = true;
    rig.Start();
    ASSERT_TRUE(kvx_test::Wait_For([&] { return rig.camera.exposures.load() >= 5; }));
    EXPECT_EQ(rig.engine->Get_Frame_16(false), nullptr);
    EXPECT_EQ(rig.state.exposure.load(), 0);
    rig.state.live_view = false;
    rig.Stop();

    EXPECT_EQ(rig.maker.preview.reinitialised, (std::vector<std::pair<uint16_t, uint16_t>>{{8, 6}, {12, 10}}));
    EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Frame_Size), 2);
    // Live-view images are shown as three 8-bit samples a pixel, however the
    // photos are taken; live view ends no photo.
    ASSERT_GE(rig.maker.preview.frames.size(), 4u);
    const std::vector<kvx_test::Taken_Frame>& frames = rig.maker.preview.frames;
    EXPECT_EQ(frames[1].samples, Ramp_8(1, 8 * 6 * 3));
    EXPECT_EQ(frames[2].samples, Ramp_8(3, 12 * 10 * 3));
    for (const kvx_test::Taken_Frame& f : frames) {
        EXPECT_FALSE(f.sixteen);
        EXPECT_EQ(f.channels, 3);
    }
    EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Photo_Done), 0);
}

TEST(Dslr_Engine, ALiveViewFailureEndsLiveViewAndIsTold) {
    Dslr_Rig rig(dslr_Engine::Jpeg);
    rig.camera.Script({{8, 6}, Image::Failing("I/O problem")});
    rig.state.live_view = true;
    rig.Start();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.Count(Korvinex::Event_Dslr_Exposure_Error) == 1; }));
    EXPECT_FALSE(rig.state.live_view.load());
    // The loop goes on: a photo still works.
    rig.Photo();
    rig.Stop();
    EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Photo_Done), 1);
    EXPECT_EQ(rig.maker.preview.frames.size(), 2u);
}

// ---- Captures.

TEST(Dslr_Engine, EachSaveModeKeepsWhatItSays) {
    struct Case {
        const char* name;
        int format;
        int save_mode;
        bool raw_names;   // the camera is given a raw file name before each photo
        bool written;     // the frames go into the output file
    };
    const std::vector<Case> cases = {
        {"raw files only", dslr_Engine::Camera_Raw, 0, true, false},
        {"raw files and the output format", dslr_Engine::Camera_Raw, 1, true, true},
        {"the output format only", dslr_Engine::Camera_Raw, 2, false, true},
        {"JPEG photos are always written", dslr_Engine::Jpeg, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dslr_Rig rig(c.format);
        rig.camera.Script({{8, 6}, {8, 6}, {8, 6}});
        rig.state.dslr_save_mode = c.save_mode;
        rig.Start();
        rig.state.capturing = true;
        rig.Photo();
        rig.Photo();
        rig.state.stop_after_frame = true;
        rig.Photo();
        ASSERT_TRUE(kvx_test::Pump_Until([&] {
            for (const Notice& n : rig.capture_window.got)
                if (n.id == Korvinex::Event_Capture_Ended) return true;
            return false;
        }));
        rig.Stop();

        EXPECT_EQ(rig.camera.Raw_Names(), c.raw_names ? (std::vector<std::string>{"/raw/path1", "/raw/path2",
                                                                                  "/raw/path3"})
                                                      : std::vector<std::string>{});
        // The first photo's size needed a save handler of that size.
        ASSERT_EQ(rig.maker.save.handlers.size(), 2u);
        const kvx_test::Handler_History& saved = rig.maker.save.handlers[1];
        EXPECT_EQ(saved.setup.width, 8);
        EXPECT_EQ(saved.setup.height, 6);
        EXPECT_EQ(saved.setup.ser_colour_id, c.format == dslr_Engine::Jpeg ? 100 : 0);
        EXPECT_EQ(saved.setup.bit_depth, c.format == dslr_Engine::Jpeg ? 8 : 16);
        std::vector<std::string> expected = {"Open_Writer"};
        const std::string write = c.format == dslr_Engine::Jpeg ? "Write_Frame_8" : "Write_Frame_16";
        for (int i = 0; i < 3; ++i) {
            if (c.raw_names && i > 0) expected.push_back("Raw_File_Path");
            expected.push_back(c.written ? write : "Skip_Frame");
        }
        // The file holds the frames written into it, none when only raw files are kept.
        if (c.written) expected.push_back("Finish_Writer 3");
        expected.push_back("Destroyed");
        EXPECT_EQ(saved.calls, expected);
        EXPECT_TRUE(rig.maker.save.Every_File_Finished());
        if (c.written) {
            ASSERT_EQ(saved.frames.size(), 3u);
            EXPECT_EQ(saved.frames[2], c.format == dslr_Engine::Jpeg ? Ramp_8(2, 8 * 6 * 3) : Ramp(2, 8 * 6));
        }
        ASSERT_EQ(rig.maker.log.writes.size(), 1u);
        EXPECT_EQ(rig.maker.log.writes[0].frames, 3);
        const Notice ended{Korvinex::Event_Capture_Ended, 3, ""};
        EXPECT_EQ(rig.capture_window.got.back(), ended);
        EXPECT_EQ(rig.Count(Korvinex::Event_Dslr_Photo_Done), 3);
    }
}

TEST(Dslr_Engine, GreyscaleRawPhotosAreSavedAsOneChannel) {
    // Demosaiced, the grey frame is the mean of each pixel's samples (the
    // stand-in demosaic spreads each raw sample over its pixel); not
    // demosaiced, the mosaic itself is the one channel.
    for (int debayer_mode : {2, 0}) {
        SCOPED_TRACE(debayer_mode);
        Dslr_Rig rig(dslr_Engine::Camera_Raw, 8, 6);
        rig.state.greyscale = true;
        rig.state.debayer_mode = debayer_mode;
        rig.state.dslr_save_mode = 2;
        rig.camera.Script({{8, 6}});
        rig.Start();
        rig.state.capturing = true;
        rig.Photo();
        rig.Stop();
        ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
        const kvx_test::Handler_History& saved = rig.maker.save.handlers[0];
        EXPECT_EQ(saved.setup.channels, 1);
        EXPECT_EQ(rig.maker.save.null_writes, 0);
        ASSERT_EQ(saved.frames.size(), 1u);
        EXPECT_EQ(saved.frames[0], Ramp(0, 8 * 6));
    }
}

TEST(Dslr_Engine, AFrameOfAnotherLayoutEndsTheCaptureUnread) {
    // The capture was set up for the processed image (three samples a
    // pixel); the camera then delivers the mosaic.
    Dslr_Rig rig(dslr_Engine::Camera_Raw, 8, 6);
    rig.state.save_rgb = true;
    rig.state.dslr_save_mode = 2;
    rig.camera.Script({{8, 6, 3}, {8, 6, 1}});
    rig.Start();
    rig.state.capturing = true;
    rig.Photo();
    rig.Photo();
    ASSERT_TRUE(kvx_test::Pump_Until([&] { return rig.capture_window.Has(Korvinex::Event_Capture_Error); }));
    rig.Stop();
    ASSERT_EQ(rig.maker.save.handlers.size(), 1u);
    const kvx_test::Handler_History& saved = rig.maker.save.handlers[0];
    EXPECT_EQ(saved.setup.channels, 3);
    EXPECT_EQ(saved.calls, (std::vector<std::string>{"Build_Save_Path 4", "Open_Writer", "Write_Frame_16",
                                                     "Finish_Writer 1", "Destroyed"}));
    EXPECT_FALSE(rig.state.capturing.load());
}

// ---- Without the thread.

TEST(Dslr_Engine, ColourModeAndStatusTexts) {
    struct Case {
        int format;
        bool save_rgb;
        bool grey;
        int channels;
    };
    const std::vector<Case> cases = {
        {0, false, false, 1}, {0, true, false, 3}, {0, true, true, 1}, {1, false, false, 3}, {1, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + (c.save_rgb ? " rgb" : "") + (c.grey ? " grey" : ""));
        Dslr_Rig rig(c.format);
        rig.state.save_rgb = c.save_rgb;
        rig.state.greyscale = c.grey;
        rig.engine->Compute_Colour_Mode();
        EXPECT_EQ(rig.engine->Get_Channels(), c.channels);
    }
    Dslr_Rig other(2);
    EXPECT_THROW(other.engine->Compute_Colour_Mode(), std::runtime_error);

    Dslr_Rig rig(dslr_Engine::Jpeg);
    for (int kind : {0, 1, 2, 3, -1}) rig.engine->Show_Status_Text(kind);
    EXPECT_EQ(rig.maker.preview.Texts(),
              (std::vector<std::string>{"Camera Exposing, please wait...", "Downloading image, please wait...",
                                        "Cancelling exposure, please wait..."}));
}

}  // namespace
