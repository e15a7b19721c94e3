// The histogram panel drawing into a real window on the Xvfb screen with
// either back-end (OpenGL, and SDL's software renderer), fed frames the way
// the capture thread offers them. What it drew is checked in the picture the
// engine saves after a capture, read back with libpng at a few pixels; then
// the panel's own rules: channels by colour kind, the draw style cycle, the
// calibration option, resizing, and switching off and on.

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/fake_processor.h"
#include "capture/video_engine.h"
#include "core/records.h"
#include "display/display_gui_support.h"
#include "display/histogram_engine.h"
#include "display/histogram_panel.h"

namespace {

namespace fs = std::filesystem;
using kvx_test::Pump_Until;

// A capture engine whose frames the test offers itself; its getters answer
// with the test's calibrated copy.
class Offering_Engine : public Korvinex::Video_Engine {
public:
    Offering_Engine(Capture_State* state, Korvinex::Cam_Processor* camera)
        : Video_Engine(nullptr, state, camera, nullptr) {
        Setup_From_Processor();
    }
    int Run_Loop() override { return 0; }
    uint8_t* Get_Frame_8(bool) override { return corrected.empty() ? nullptr : corrected.data(); }
    uint16_t* Get_Frame_16(bool) override { return nullptr; }
    void Compute_Colour_Mode() override {}

    std::vector<uint8_t> corrected;
};

constexpr uint16_t W = 64;
constexpr uint16_t H = 32;

// A frame whose samples spread evenly over [low, high] (each channel its
// own band when three are given).
std::vector<uint8_t> Band_Frame(int channels, std::array<int, 3> low, std::array<int, 3> high) {
    std::vector<uint8_t> frame(std::size_t(W) * H * channels);
    for (std::size_t p = 0; p < std::size_t(W) * H; ++p)
        for (int c = 0; c < channels; ++c) {
            const int span = high[c] - low[c] + 1;
            frame[p * channels + c] = static_cast<uint8_t>(low[c] + int(p % span));
        }
    return frame;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    std::array<int, 3> At(int x, int y) const {
        const std::size_t i = (std::size_t(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Picture Read_Png(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        picture.rgb.clear();
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

bool Bright(const std::array<int, 3>& c) { return c[0] + c[1] + c[2] > 300; }
bool Dark(const std::array<int, 3>& c) { return c[0] + c[1] + c[2] < 60; }

class Histogram_Panel_Test : public ::testing::TestWithParam<int> {
protected:
    // The program starts SDL's video once and never quits it; so do the tests.
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }

    void SetUp() override {
        ASSERT_TRUE(kvx_test::Xlib_Threads_Ready);
        char pattern[] = "/tmp/kvx_histogram_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        settings_.path = folder_;
        settings_.Sub_Folder.clear();
        settings_.prefix = "sky";
        settings_.extension = ".ser";
        settings_.index = 5;
        settings_.timestamp_toggle = false;
        preview_mode_ = GetParam();
        state_.realtime_calibration = 6;
        state_.output_format = 3;  // SER: colour frames red first

        window_ = kvx_test::Show_Frame(320, 260);
        panel_ = new Korvinex_Histogram(window_, &state_, &settings_, &preview_mode_);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel_, 1, wxEXPAND);
        window_->SetSizer(sizer);
        window_->Layout();
        ASSERT_TRUE(kvx_test::Wait_Mapped(window_, wxSize(320, 260)));
    }

    void TearDown() override {
        if (panel_ != nullptr) panel_->Stop();
        if (window_ != nullptr) window_->Destroy();
        kvx_test::Pump_Events();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A colour or mono camera streaming W x H 8-bit frames.
    void Connect(bool colour) {
        camera_ = std::make_unique<kvx_test::Fake_Processor>(W, H);
        camera_->needs_debayer = colour;
        engine_ = std::make_unique<Offering_Engine>(&state_, camera_.get());
        panel_->Set_Camera(engine_.get(), camera_.get());
        panel_->Set_Colour_Mode(Korvinex_Histogram::Colour_Frames);
        panel_->Restart();
        ASSERT_TRUE(panel_->Is_Running());
        ASSERT_NE(panel_->Engine(), nullptr);
        ASSERT_TRUE(Pump_Until([&] { return panel_->Engine()->Started(); }));
    }

    // Offers the frame until the histogram has counted it, then ends a
    // "capture": the picture the engine saves then. The first frame counted
    // may still be one copied before this frame was offered; the second is
    // this one.
    Picture Draw(const std::vector<uint8_t>& frame, int channels) {
        const uint64_t counted = panel_->Engine()->Frames_Counted();
        EXPECT_TRUE(Pump_Until([&] {
            // As the engine hands a frame off: offered, then marked new.
            engine_->Histogram_Frames().Offer(frame.data(), W, H, channels, 1);
            state_.new_frame = true;
            return panel_->Engine()->Frames_Counted() >= counted + 2;
        }, std::chrono::seconds(30)));
        fs::remove(Picture_Path());
        state_.capture_log_written = true;
        EXPECT_TRUE(Pump_Until([&] { return !state_.capture_log_written.load(); }));
        return Read_Png(Picture_Path());
    }

    // The picture of the capture whose file took index 4.
    std::string Picture_Path() const { return folder_ + "/sky__000004__histogram.png"; }

    // The picture's x of a bin.
    int X_Of(const Picture& p, int bin) const {
        const int drawn = GetParam() == 1 ? p.width : panel_->GetSize().GetWidth() - 15;
        return (bin * drawn + drawn / 2) / 256;
    }

    void Choose(int id, int selection) {
        auto* choice = dynamic_cast<wxChoice*>(panel_->FindWindow(id));
        ASSERT_NE(choice, nullptr);
        choice->SetSelection(selection);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(selection);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    void Click(int id) {
        wxWindow* control = panel_->FindWindow(id);
        ASSERT_NE(control, nullptr);
        wxCommandEvent event(id == Korvinex_Histogram::Id_Style_Button ? wxEVT_BUTTON : wxEVT_CHECKBOX, id);
        if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
            check->SetValue(!check->GetValue());
            event.SetInt(check->GetValue());
        }
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }
    wxString Style() const { return panel_->FindWindow(Korvinex_Histogram::Id_Style_Button)->GetLabel(); }
    wxChoice* Channels() const {
        return dynamic_cast<wxChoice*>(panel_->FindWindow(Korvinex_Histogram::Id_Channel_Choice));
    }

    std::string folder_;
    Capture_State state_;
    Capture_Settings settings_;
    std::atomic<int32_t> preview_mode_{1};
    wxFrame* window_ = nullptr;
    Korvinex_Histogram* panel_ = nullptr;
    std::unique_ptr<kvx_test::Fake_Processor> camera_;
    std::unique_ptr<Offering_Engine> engine_;
};

TEST_P(Histogram_Panel_Test, MonoFramesDrawFilledGreyBarsAndSaveThePicture) {
    Connect(false);
    EXPECT_EQ(Channels()->GetString(0), "GREY");
    EXPECT_EQ(Style(), "Fill");
    const Picture p = Draw(Band_Frame(1, {96, 0, 0}, {159, 0, 0}), 1);
    ASSERT_FALSE(p.rgb.empty()) << Picture_Path();
    EXPECT_EQ(p.width, panel_->Engine()->Plot_Width());
    EXPECT_EQ(p.height, 130);
    for (int y : {5, 65, 125}) EXPECT_TRUE(Bright(p.At(X_Of(p, 128), y))) << "in the band, row " << y;
    for (int bin : {30, 220}) EXPECT_TRUE(Dark(p.At(X_Of(p, bin), 65))) << "bin " << bin;
    // The capture's own file and settings are untouched.
    EXPECT_EQ(settings_.extension, ".ser");
    EXPECT_EQ(settings_.index, 5);
}

TEST_P(Histogram_Panel_Test, ColourFramesDrawEachChannelInItsColour) {
    Connect(true);
    ASSERT_EQ(Channels()->GetCount(), 6u);
    EXPECT_EQ(Channels()->GetStringSelection(), "RGB");
    EXPECT_EQ(Style(), "Blend");
    const Picture p = Draw(Band_Frame(3, {20, 100, 180}, {60, 140, 220}), 3);
    ASSERT_FALSE(p.rgb.empty());
    const auto pure = [](const std::array<int, 3>& c, int lit) {
        for (int i = 0; i < 3; ++i)
            if ((i == lit) != (c[i] > 150)) return false;
        return true;
    };
    EXPECT_TRUE(pure(p.At(X_Of(p, 40), 65), 0)) << "red";
    EXPECT_TRUE(pure(p.At(X_Of(p, 120), 65), 1)) << "green";
    EXPECT_TRUE(pure(p.At(X_Of(p, 200), 65), 2)) << "blue";
    EXPECT_TRUE(Dark(p.At(X_Of(p, 250), 65)));

    // The three-colour styles go round: Blend, Fill, Outline, Mix.
    for (const char* next : {"Fill", "Outline", "Mix", "Blend"}) {
        Click(Korvinex_Histogram::Id_Style_Button);
        EXPECT_EQ(Style(), next);
    }

    // Luminance: one yellow histogram of the weighted sum (0.299 x 40 +
    // 0.587 x 120 + 0.114 x 200 = 105.2, up to 124.2 for the band's last
    // pixels); a single channel knows only Fill and Outline.
    Choose(Korvinex_Histogram::Id_Channel_Choice, 1);
    ASSERT_TRUE(panel_->Is_Running());
    EXPECT_EQ(Style(), "Fill");
    const Picture l = Draw(Band_Frame(3, {40, 120, 200}, {59, 139, 219}), 3);
    ASSERT_FALSE(l.rgb.empty());
    EXPECT_TRUE(Dark(l.At(X_Of(l, 40), 65))) << "no red histogram";
    const std::array<int, 3> yellow = l.At(X_Of(l, 115), 65);
    EXPECT_TRUE(yellow[0] > 150 && yellow[1] > 150 && yellow[2] < 100)
        << yellow[0] << " " << yellow[1] << " " << yellow[2];
    Click(Korvinex_Histogram::Id_Style_Button);
    EXPECT_EQ(Style(), "Outline");
    Click(Korvinex_Histogram::Id_Style_Button);
    EXPECT_EQ(Style(), "Fill");
}

// Bins of a sixteenth of the largest count are slivers on the linear scale
// and bars of a third of the height on the logarithmic one.
TEST_P(Histogram_Panel_Test, LogarithmicModeLiftsSmallCounts) {
    std::vector<uint8_t> frame(std::size_t(W) * H);
    for (std::size_t p = 0; p < frame.size(); ++p)
        frame[p] = static_cast<uint8_t>(p < 60 ? 40 + p % 20 : 180 + p % 40);  // 3 a bin, and about 50
    Connect(false);
    const auto lit_at = [&](const Picture& p, int y) { return Bright(p.At(X_Of(p, 50), y)); };
    const Picture linear = Draw(frame, 1);
    ASSERT_FALSE(linear.rgb.empty());
    EXPECT_TRUE(Bright(linear.At(X_Of(linear, 200), 10)));
    EXPECT_FALSE(lit_at(linear, 110));

    Choose(Korvinex_Histogram::Id_Mode_Choice, 0);  // "Logarithmic"
    ASSERT_TRUE(panel_->Is_Running());
    const Picture log = Draw(frame, 1);
    ASSERT_FALSE(log.rgb.empty());
    // log10(4) / log10(51) of the height: the bars reach down from row 84.
    EXPECT_TRUE(lit_at(log, 110));
    EXPECT_FALSE(lit_at(log, 60));
}

// "Calibration Corrected" on in a display-only calibration mode: the
// histogram shows the calibrated copy the engine's getters answer with.
TEST_P(Histogram_Panel_Test, FollowsTheCalibrationCorrectedOption) {
    state_.realtime_calibration = 11;
    state_.show_calibration = false;
    Connect(false);
    panel_->Update_Calibration_Option();
    auto* corrected = dynamic_cast<wxCheckBox*>(panel_->FindWindow(Korvinex_Histogram::Id_Calibration_Check));
    ASSERT_NE(corrected, nullptr);
    EXPECT_TRUE(corrected->IsEnabled());
    EXPECT_FALSE(corrected->GetValue());

    engine_->corrected = Band_Frame(1, {20, 0, 0}, {40, 0, 0});
    const std::vector<uint8_t> live = Band_Frame(1, {200, 0, 0}, {240, 0, 0});
    Picture p = Draw(live, 1);
    ASSERT_FALSE(p.rgb.empty());
    EXPECT_TRUE(Bright(p.At(X_Of(p, 220), 65)));
    EXPECT_TRUE(Dark(p.At(X_Of(p, 30), 65)));

    Click(Korvinex_Histogram::Id_Calibration_Check);
    EXPECT_TRUE(state_.show_calibration.load());
    p = Draw(live, 1);
    ASSERT_FALSE(p.rgb.empty());
    EXPECT_TRUE(Bright(p.At(X_Of(p, 30), 65)));
    EXPECT_TRUE(Dark(p.At(X_Of(p, 220), 65)));
}

TEST_P(Histogram_Panel_Test, SwitchingOffJoinsTheThreadAndOnMakesANewEngine) {
    Connect(false);
    std::vector<wxString> toggles;
    window_->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent& e) {
        if (e.GetId() == Korvinex_Histogram::Id_Toggled) toggles.push_back("toggled");
    });
    Click(Korvinex_Histogram::Id_Active_Check);  // off
    EXPECT_FALSE(panel_->Is_Running());
    EXPECT_EQ(panel_->Engine(), nullptr);
    Click(Korvinex_Histogram::Id_Active_Check);  // on
    ASSERT_TRUE(panel_->Is_Running());
    EXPECT_NE(panel_->Engine(), nullptr);
    EXPECT_TRUE(panel_->Engine()->Started());
    EXPECT_TRUE(Pump_Until([&] { return toggles.size() == 2; }));

    // A burst of size events reaches the engine once, at most 500 wide.
    window_->SetClientSize(800, 260);
    EXPECT_TRUE(Pump_Until([&] {
        return panel_->Engine()->Plot_Width() == (GetParam() == 1 ? 485 : 500);
    }));
}

INSTANTIATE_TEST_SUITE_P(Backends, Histogram_Panel_Test, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("OpenGL") : std::string("Sdl");
                         });

// The panel's choices without a stream, and with a greyscale one.
class Histogram_Choices_Test : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = kvx_test::Show_Frame(320, 260);
        panel_ = new Korvinex_Histogram(window_, &state_, &settings_, &preview_mode_);
        window_->Layout();
        ASSERT_TRUE(kvx_test::Wait_Mapped(window_, wxSize(320, 260)));
    }
    void TearDown() override {
        panel_->Stop();
        window_->Destroy();
        kvx_test::Pump_Events();
    }
    Capture_State state_;
    Capture_Settings settings_;
    std::atomic<int32_t> preview_mode_{1};
    kvx_test::Fake_Processor camera_{32, 16};
    std::unique_ptr<Offering_Engine> engine_;
    wxFrame* window_ = nullptr;
    Korvinex_Histogram* panel_ = nullptr;
};

TEST_F(Histogram_Choices_Test, GreyscaleStreamsShowOneGreyChannel) {
    auto* channels = dynamic_cast<wxChoice*>(panel_->FindWindow(Korvinex_Histogram::Id_Channel_Choice));
    auto* modes = dynamic_cast<wxChoice*>(panel_->FindWindow(Korvinex_Histogram::Id_Mode_Choice));
    ASSERT_NE(channels, nullptr);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(channels->GetCount(), 6u);
    EXPECT_EQ(modes->GetStringSelection(), "Linear");
    EXPECT_FALSE(channels->IsEnabled());
    // Without a capture engine there is nothing to start.
    panel_->Restart();
    EXPECT_FALSE(panel_->Is_Running());

    camera_.needs_debayer = true;
    engine_ = std::make_unique<Offering_Engine>(&state_, &camera_);
    state_.greyscale = true;  // the engine then gives one channel
    panel_->Set_Colour_Mode(9);  // unknown: ignored
    panel_->Set_Colour_Mode(Korvinex_Histogram::Frames_In_Greyscale);
    panel_->Set_Camera(engine_.get(), &camera_);
    panel_->Restart();
    ASSERT_TRUE(panel_->Is_Running());
    EXPECT_TRUE(channels->IsEnabled());
    ASSERT_EQ(channels->GetCount(), 1u);
    EXPECT_EQ(channels->GetString(0), "Grey");
    EXPECT_TRUE(channels->GetToolTipText().Contains("mapped to greyscale"));

    // Not debayered: one channel with its own note.
    panel_->Set_Colour_Mode(Korvinex_Histogram::Frames_Not_Debayered);
    panel_->Restart();
    EXPECT_EQ(channels->GetString(0), "UDB");
    EXPECT_TRUE(channels->GetToolTipText().Contains("not being debayered"));
    panel_->Stop();
    EXPECT_FALSE(panel_->Is_Running());
    EXPECT_FALSE(channels->IsEnabled());
}

// The "Calibration Corrected" box by the realtime calibration mode.
TEST_F(Histogram_Choices_Test, CalibrationOptionFollowsTheCalibrationMode) {
    engine_ = std::make_unique<Offering_Engine>(&state_, &camera_);
    panel_->Set_Camera(engine_.get(), &camera_);
    panel_->Restart();
    ASSERT_TRUE(panel_->Is_Running());
    auto* corrected = dynamic_cast<wxCheckBox*>(panel_->FindWindow(Korvinex_Histogram::Id_Calibration_Check));
    ASSERT_NE(corrected, nullptr);
    struct Case {
        int mode;
        bool show;
        bool enabled;
        bool ticked;
        const char* tip;
    };
    const Case cases[] = {{8, false, false, true, "automatically activated"},
                          {6, true, false, false, "calibration is not active"},
                          {11, true, true, true, "enable or disable"},
                          {12, false, true, false, "enable or disable"}};
    for (const Case& c : cases) {
        state_.realtime_calibration = c.mode;
        state_.show_calibration = c.show;
        panel_->Update_Calibration_Option();
        EXPECT_EQ(corrected->IsEnabled(), c.enabled) << c.mode;
        EXPECT_EQ(corrected->GetValue(), c.ticked) << c.mode;
        EXPECT_TRUE(corrected->GetToolTipText().Contains(c.tip)) << c.mode;
    }
}

}  // namespace
