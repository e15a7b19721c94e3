// The capture window seen from the main window: "C&apture Data" opens it on
// a streaming camera and locks the capture and snapshot buttons, the run's
// notices reach status-bar field 5, closing it gives the buttons back, a
// snapshot raises capturing and its end puts the settings back, and the two
// run-setting menus open their dialogs. With the stand-in colour camera, the
// real engine and writers: full colour saved by either route the program
// offers, checked in the files by the formats' own tools.
#include <SDL.h>
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <functional>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/modalhook.h>

#include "app/startup.h"
#include "core/message_box.h"
#include "core/texts.h"
#include "display/histogram_engine.h"
#include "kvx_sim_control.h"
#include "output/byte_order.h"
#include "output/capture_log.h"
#include "support/process.h"
#include "ui/capture/capture_progress.h"
#include "ui/capture/capture_window.h"
#include "ui/dialog_recorder.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

class Main_Capture_Test : public Main_Window_Test {
protected:
    Test_Window* Open_Streaming() {
        Write_Settings("");
        Test_Window* window = Open();
        auto* camera = new Watched_Processor(&camera_gone_);
        camera->exposure_units = 1000;
        window->Camera_Processor = camera;
        auto* engine = new Streaming_Engine(window, &window->capture_state, camera, &window->reply_queue,
                                            &frames_, &engine_gone_);
        window->engine = engine;
        window->camera_connected.exchange(true);
        window->camera_mode = 12;
        window->Start_Capture_Thread();
        // The control column builds these; where it is not there yet, the
        // test puts the buttons and boxes the handlers act on in place.
        for (int id : {Main_Id::Button_Capture, Main_Id::Button_Take_Snapshot, Main_Id::Button_Snapshot_Config,
                       Main_Id::Button_Auto_WB})
            if (window->FindWindow(id) == nullptr) new wxButton(window, id, "button");
        for (int id : {Main_Id::Check_Flip_Horizontal, Main_Id::Check_Flip_Vertical})
            if (window->FindWindow(id) == nullptr) new wxCheckBox(window, id, "box");
        return window;
    }

    static void Click(Test_Window* window, int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        window->ProcessWindowEvent(click);
    }

    static void Notify(Test_Window* window, int id, int value) {
        wxCommandEvent notice(wxEVT_TEXT, id);
        notice.SetInt(value);
        window->ProcessWindowEvent(notice);
    }

    static UI__Capture_Dialog* Capture_Window() {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* window = dynamic_cast<UI__Capture_Dialog*>(top))
                if (!window->IsBeingDeleted()) return window;
        return nullptr;
    }

    static bool Enabled(Test_Window* window, int id) { return window->FindWindow(id)->IsEnabled(); }
    static wxString Tip(Test_Window* window, int id) { return window->FindWindow(id)->GetToolTipText(); }

    std::atomic<int> frames_{0};
    std::atomic<bool> camera_gone_{false};
    std::atomic<bool> engine_gone_{false};
};

const int Buttons[] = {Main_Id::Button_Capture, Main_Id::Button_Take_Snapshot, Main_Id::Button_Snapshot_Config};

TEST_F(Main_Capture_Test, CaptureDataOpensTheWindowAndItsCloseGivesTheButtonsBack) {
    Test_Window* window = Open_Streaming();
    ASSERT_TRUE(Pump_Until([&] { return frames_.load() > 2; }));

    Click(window, Main_Id::Button_Capture);
    UI__Capture_Dialog* capture = Capture_Window();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->GetTitle(), "Vuvadur");
    EXPECT_EQ(capture->GetParent(), window);
    EXPECT_TRUE(capture->IsShown());
    for (int id : Buttons) EXPECT_FALSE(Enabled(window, id)) << id;
    EXPECT_EQ(Tip(window, Main_Id::Button_Capture), Capture_Window_Open_Tip);
    EXPECT_EQ(Tip(window, Main_Id::Button_Take_Snapshot), Snapshot_Disabled_Tip);

    // A second click while it is open opens no second window.
    Click(window, Main_Id::Button_Capture);
    int open = 0;
    for (wxWindow* top : wxTopLevelWindows) open += dynamic_cast<UI__Capture_Dialog*>(top) != nullptr;
    EXPECT_EQ(open, 1);

    // Closed by the user: nothing runs, so it closes and tells the main window.
    capture->Close(false);
    ASSERT_TRUE(Pump_Until([&] { return Capture_Window() == nullptr && Enabled(window, Main_Id::Button_Capture); }));
    for (int id : Buttons) {
        EXPECT_TRUE(Enabled(window, id)) << id;
        EXPECT_EQ(Tip(window, id), "") << id;
    }
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Auto_WB));

    // It opens again afterwards, and the shutdown takes it down before the
    // engine it holds goes.
    Click(window, Main_Id::Button_Capture);
    ASSERT_NE(Capture_Window(), nullptr);
    EXPECT_TRUE(Close(window));
    EXPECT_TRUE(engine_gone_.load());
    EXPECT_EQ(Capture_Window(), nullptr);
}

TEST_F(Main_Capture_Test, RunNoticesShowInTheStatusBarAndLockTheFlipsUntilTheStop) {
    Test_Window* window = Open_Streaming();
    Click(window, Main_Id::Button_Capture);
    ASSERT_NE(Capture_Window(), nullptr);

    // A frame-limit run of 100 frames at 5 s in long exposure mode.
    window->capture_settings.run_duration_opt = 0;
    window->capture_settings.run_duration_frames = 100;
    window->capture_state.exposure.store(5000 * 1000);
    window->long_exposure_mode = true;
    wxStatusBar* bar = window->GetStatusBar();
    ASSERT_NE(bar, nullptr);

    Notify(window, 1000047, 1);
    EXPECT_EQ(bar->GetStatusText(5),
              "STATUS: Captured 0  of 100 | Time Remaining = " + Duration_Text_Ms(495000, true));
    const int locked[] = {Main_Id::Check_Flip_Horizontal, Main_Id::Check_Flip_Vertical, Main_Id::Button_Auto_WB};
    for (int id : locked) EXPECT_FALSE(Enabled(window, id)) << id;

    Notify(window, 1000055, 40);
    EXPECT_EQ(bar->GetStatusText(5),
              "STATUS: Captured 40 of 100 | Time Remaining = " + Duration_Text_Ms(300000, true));

    Notify(window, 1000047, 2);
    EXPECT_EQ(bar->GetStatusText(5), "STATUS: Vuvadur Paused");
    for (int id : locked) EXPECT_FALSE(Enabled(window, id)) << id;

    Notify(window, 1000047, 0);
    EXPECT_EQ(bar->GetStatusText(5), "STATUS: Streaming");
    for (int id : locked) EXPECT_TRUE(Enabled(window, id)) << id;

    // A time-lapse run counts its intervals.
    window->capture_settings.run_duration_opt = 2;
    window->capture_settings.run_duration_tlaps_intervals = 12;
    Notify(window, 1000055, 3);
    EXPECT_EQ(bar->GetStatusText(5), "STATUS: Captured 3 of 12");
}

TEST_F(Main_Capture_Test, SnapshotRaisesCapturingAndItsEndPutsTheSettingsBack) {
    Test_Window* window = Open_Streaming();
    Capture_Settings& settings = window->capture_settings;
    settings.index = 7;
    settings.snapshot_index = 3;
    settings.snapshot_format = 5;
    settings.file_extension = 2;
    settings.extension = ".ser";
    window->capture_state.output_format.exchange(1);

    Click(window, Main_Id::Button_Take_Snapshot);
    EXPECT_TRUE(window->capture_state.capturing.load());
    EXPECT_EQ(window->capture_state.output_format.load(), 5);
    EXPECT_EQ(settings.extension, ".fts");
    EXPECT_EQ(settings.index, 3);
    EXPECT_FALSE(Enabled(window, Main_Id::Button_Take_Snapshot));
    EXPECT_FALSE(Enabled(window, Main_Id::Button_Snapshot_Config));
    EXPECT_EQ(Tip(window, Main_Id::Button_Take_Snapshot), "Snapshot in progress");

    // The engine reports the frame saved.
    window->capture_state.capturing.exchange(false);
    Notify(window, 1000068, 0);
    EXPECT_EQ(window->capture_state.output_format.load(), 1);
    EXPECT_EQ(settings.extension, ".ser");
    EXPECT_EQ(settings.index, 7);
    EXPECT_EQ(settings.snapshot_index, 4);
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Take_Snapshot));
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Snapshot_Config));

    // A write error is shown, and takes the same way back.
    Click(window, Main_Id::Button_Take_Snapshot);
    window->capture_state.capturing.exchange(false);
    const size_t before = Shown().size();
    wxCommandEvent error(wxEVT_TEXT, 1000006);
    error.SetString("Disk full");
    window->ProcessWindowEvent(error);
    ASSERT_EQ(Shown().size(), before + 1);
    EXPECT_EQ(Shown().back().caption, "Write Error");
    EXPECT_EQ(Shown().back().text, "Disk full");
    EXPECT_EQ(settings.index, 7);
    EXPECT_EQ(settings.snapshot_index, 5);
    EXPECT_TRUE(Enabled(window, Main_Id::Button_Take_Snapshot));
}

TEST_F(Main_Capture_Test, RunSettingMenusOpenTheirDialogs) {
    Write_Settings("");
    Test_Window* window = Open();
    // The test's stand-in user answers each modal dialog and keeps its title.
    const std::pair<int, const char*> cases[] = {{Main_Id::Menu_Output_Format, "Output Options"},
                                                 {Main_Id::Menu_Run_Duration, "Run Duration"}};
    for (const auto& [menu_id, title] : cases) {
        const size_t before = Shown().size();
        wxCommandEvent menu(wxEVT_MENU, menu_id);
        window->ProcessWindowEvent(menu);
        ASSERT_EQ(Shown().size(), before + 1) << title;
        EXPECT_EQ(Shown().back().caption, title);
    }
}

// ---------------------------------------------------------------------------
// The stand-in colour camera (RGGB, 12-bit) showing flat colour, through the
// real engine and writers into files the formats' own tools read back.

constexpr int Red = 3000;  // ADC units
constexpr int Green = 1600;
constexpr int Blue = 800;

namespace fs = std::filesystem;

// Waits, pumping events, until the histogram picture `find` names (empty
// while there is none) is whole: the name shows as soon as the histogram's
// thread begins to write the file. Leaves the path and pngcheck's verbose
// report of it; false when no whole picture came in time.
bool Wait_Whole_Picture(const std::function<std::string()>& find, std::string& picture, Process_Result& check) {
    return Pump_Until([&] {
        picture = find();
        if (picture.empty()) return false;
        check = Run_Process({"pngcheck", "-v", picture});
        return check.exit_code == 0;
    });
}

// The files under the folder with the extension; the histogram's pictures
// saved beside the captures are not frames and are left out.
std::vector<std::string> Files_Under(const std::string& folder, const std::string& extension) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
        if (it->is_regular_file(ignored) && it->path().extension() == extension &&
            it->path().filename().string().find("__histogram") == std::string::npos)
            found.push_back(it->path());
    return found;
}

// The colour of a pixel as ImageMagick reads the image, in 8-bit steps.
std::vector<int> Pixel_Of(const std::string& path, int x, int y) {
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    const auto read = Run_Process({"identify", "-format",
                                   "%[fx:int(255*" + at + ".r+0.5)] %[fx:int(255*" + at + ".g+0.5)] %[fx:int(255*" + at +
                                       ".b+0.5)]",
                                   path + "[0]"});
    EXPECT_EQ(read.exit_code, 0) << read.output;
    std::istringstream in(read.output);
    std::vector<int> rgb(3, -1);
    in >> rgb[0] >> rgb[1] >> rgb[2];
    return rgb;
}

void Expect_Flat_Colour(const std::vector<int>& rgb) {
    ASSERT_EQ(rgb.size(), 3u);
    EXPECT_NEAR(rgb[0], Red >> 4, 2);
    EXPECT_NEAR(rgb[1], Green >> 4, 2);
    EXPECT_NEAR(rgb[2], Blue >> 4, 2);
}

// Clicks Yes in the program's own question boxes (OK in its notices) and
// answers the toolkit's message boxes with OK, recording the captions.
class Yes_To_Questions : public wxModalDialogHook {
public:
    Yes_To_Questions() { Register(); }
    ~Yes_To_Questions() override { Unregister(); }
    std::vector<wxString> captions;

protected:
    int Enter(wxDialog* dialog) override {
        captions.push_back(dialog->GetTitle());
        if (dynamic_cast<YQ_MessageBox*>(dialog) == nullptr) return wxID_OK;
        dialog->CallAfter([dialog] {
            wxWindow* yes = dialog->FindWindow(YQ_MB_Id_Yes);
            const int id = yes != nullptr && yes->IsShown() ? YQ_MB_Id_Yes : YQ_MB_Id_Ok;
            wxCommandEvent click(wxEVT_BUTTON, id);
            click.SetEventObject(dialog->FindWindow(id));
            dialog->GetEventHandler()->ProcessEvent(click);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

class Colour_Capture_Test : public Main_Stream_Test {
protected:
    using W = UI__Capture_Dialog;

    // The capture window's last report, flattened; empty where none came.
    static std::string Report_Text(const Dialog_Recorder& reports) {
        const Shown_Dialog* report = reports.Find("Complete");
        return report != nullptr ? Flat(report->text).ToStdString() : std::string();
    }
    // The figures of a run's report ("… normally. N frames saved and M dropped.").
    static bool Report_Figures(const Dialog_Recorder& reports, int& saved, int& dropped) {
        const std::string text = Report_Text(reports);
        std::smatch figures;
        if (!std::regex_search(text, figures, std::regex("normally\\.\\s*(\\d+) frames saved and (\\d+) dropped\\.$")))
            return false;
        saved = std::stoi(figures[1]);
        dropped = std::stoi(figures[2]);
        return true;
    }

    void SetUp() override {
        Main_Stream_Test::SetUp();
        kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi)[0]});
        kvx_sim::Frame_Content flat;
        flat.kind = kvx_sim::Content::Flat;
        flat.level[0] = Red;
        flat.level[1] = Green;
        flat.level[2] = Blue;
        kvx_sim::Set_Content(kvx_sim::Maker::Zwo_Asi, 0, flat);
    }
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // The camera in the pixel format (0 RAW 8, 1 RAW 16), streaming; runs of
    // three frames.
    Stream_Window* Stream(int format) {
        Stream_Window* w = Open_Stream();
        w->dialog = [format](auto* slot) { return Open_Zwo(slot, format); };
        w->capture_settings.run_duration_opt = 0;
        w->capture_settings.run_duration_frames = 3;
        Connect();
        EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        uint16_t width = 0;
        uint16_t height = 0;
        w->Camera_Processor->Get_Frame_Size(width, height);
        centre_x_ = width / 2;
        centre_y_ = height / 2;
        return w;
    }

    // The user picks an entry: the choice's own event.
    static void Choose(wxChoice* choice, int index) {
        ASSERT_NE(choice, nullptr);
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(index);
        choice->GetEventHandler()->ProcessEvent(event);
    }
    static void Click(wxWindow* window, int id) {
        wxWindow* button = window->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    static UI__Capture_Dialog* Capture_Window() {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* window = dynamic_cast<UI__Capture_Dialog*>(top))
                if (!window->IsBeingDeleted()) return window;
        return nullptr;
    }

    // "C&apture Data", then a run in the save format entry; the first file it
    // wrote (a SER file holds the run, the image formats write a file a frame).
    std::string Capture(int save_format, const std::string& extension) {
        if (Capture_Window() == nullptr) Click(window_, Main_Id::Button_Capture);
        UI__Capture_Dialog* capture = Capture_Window();
        if (capture == nullptr) {
            ADD_FAILURE() << "no capture window";
            return {};
        }
        Choose(dynamic_cast<wxChoice*>(capture->FindWindow(W::Id_Save_Format)), save_format);
        const auto before = Files_Under(Data_Dir(), extension);
        Click(capture, W::Id_Capture);
        EXPECT_TRUE(Pump_Until([&] { return !capture->Is_Run_Active() && !window_->capture_state.capturing.load(); },
                               std::chrono::seconds(20)));
        auto after = Files_Under(Data_Dir(), extension);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after.size(), before.size() + (extension == ".ser" ? 1 : 3)) << extension;
        for (const std::string& file : after)
            if (std::find(before.begin(), before.end(), file) == before.end()) return file;
        return {};
    }

    void Expect_Colour_Tiff(const std::string& file, int bits) {
        SCOPED_TRACE(file);
        const auto info = Run_Process({"tiffinfo", file});
        EXPECT_EQ(info.exit_code, 0) << info.output;
        EXPECT_TRUE(Contains(info.output, "Samples/Pixel: 3")) << info.output;
        EXPECT_TRUE(Contains(info.output, "Bits/Sample: " + std::to_string(bits))) << info.output;
        Expect_Flat_Colour(Pixel_Of(file, centre_x_, centre_y_));
    }
    void Expect_Colour_Png(const std::string& file, int bits) {
        SCOPED_TRACE(file);
        const auto check = Run_Process({"pngcheck", "-v", file});
        EXPECT_EQ(check.exit_code, 0) << check.output;
        EXPECT_TRUE(Contains(check.output, std::to_string(3 * bits) + "-bit RGB")) << check.output;
        Expect_Flat_Colour(Pixel_Of(file, centre_x_, centre_y_));
    }
    void Expect_Colour_Ser(const std::string& file, int bits) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> header(178);
        in.read(reinterpret_cast<char*>(header.data()), 178);
        ASSERT_TRUE(in);
        EXPECT_EQ(Korvinex::Get_LE32(header.data() + 18), 100u) << "the RGB colour id";
        EXPECT_EQ(Korvinex::Get_LE32(header.data() + 34), uint32_t(bits));
        EXPECT_EQ(Korvinex::Get_LE32(header.data() + 38), 3u);
        const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                        "-show_entries", "stream=pix_fmt,nb_read_frames", "-of", "csv=p=0", file});
        EXPECT_EQ(probe.exit_code, 0) << probe.output;
        EXPECT_TRUE(Contains(probe.output, bits == 8 ? "rgb24,3" : "rgb48")) << probe.output;
        // The first frame as a player decodes it.
        const std::string frame = home_ + "/first_frame.png";
        const auto decoded = Run_Process({"ffmpeg", "-v", "error", "-y", "-i", file, "-frames:v", "1", frame});
        ASSERT_EQ(decoded.exit_code, 0) << decoded.output;
        Expect_Flat_Colour(Pixel_Of(frame, centre_x_, centre_y_));
        fs::remove(frame);
    }

    int centre_x_ = 0;
    int centre_y_ = 0;
};

struct Depth_Case {
    const char* what;
    int pixel_format;  // of the camera
    int bits;
    int tiff, ser, png;  // entries of the capture window's save format list
};

class Full_Debayer : public Colour_Capture_Test, public ::testing::WithParamInterface<Depth_Case> {};

// "Debayer: Full" in the main window: every format saves three samples a
// pixel in the camera's colours, and the runs start without any notice of a
// function still to come.
TEST_P(Full_Debayer, SavesColourInEveryFormat) {
    const Depth_Case& c = GetParam();
    Stream_Window* w = Stream(c.pixel_format);
    Choose(w->debayer_mode_choice, 0);
    EXPECT_EQ(w->capture_state.debayer_mode.load(), 2);
    Start_Log();
    Expect_Colour_Tiff(Capture(c.tiff, ".tif"), c.bits);
    // The run's start gave the main window the keyboard focus.
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus != nullptr && wxGetTopLevelParent(focus) == w);
    Expect_Colour_Ser(Capture(c.ser, ".ser"), c.bits);
    Expect_Colour_Png(Capture(c.png, ".png"), c.bits);
    Pump_For(std::chrono::milliseconds(200));
    const std::string log = Stop_Log();
    EXPECT_FALSE(Contains(log, "Not available yet")) << log;
    EXPECT_FALSE(Shown_Text("not available")) << "the focus request after each start";

    // "Debayer: None" saves the mosaic again.
    Choose(w->debayer_mode_choice, 1);
    const std::string raw = Capture(c.tiff, ".tif");
    const auto info = Run_Process({"tiffinfo", raw});
    EXPECT_TRUE(Contains(info.output, "Samples/Pixel: 1")) << info.output;
}

INSTANTIATE_TEST_SUITE_P(Formats, Full_Debayer,
                         ::testing::Values(Depth_Case{"Raw8", 0, 8, 4, 3, 6}, Depth_Case{"Raw16", 1, 16, 1, 0, 3}),
                         [](const ::testing::TestParamInfo<Depth_Case>& info) { return info.param.what; });

// The stand-in's stream loses frames while a run records: the run's report
// and its log give the frames lost beside the frames saved, and the main
// window's "Dropped Frames:" field shows the count as the stream goes on.
// The count holds the frames skipped, and at most all the stream lost
// while the run recorded (a busy machine may make the camera drop some of
// its own); the field holds at most what the stream lost in all.
TEST_F(Colour_Capture_Test, DroppedFramesShowInTheReportTheLogAndTheMainWindow) {
    constexpr int Skipped = 6;
    using kvx_sim::Maker;
    Stream_Window* w = Stream(0);
    w->capture_settings.run_duration_opt = 3;  // by hand: the test ends it
    // The report is the program's own box: its text is read from its labels.
    Dialog_Recorder reports;
    UI__Capture_Dialog* capture = Open_Capture_Window(3);  // SER
    ASSERT_NE(capture, nullptr);
    const uint64_t dropped_before = kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0);
    Click(capture, W::Id_Capture);
    // The run records once its file is there.
    ASSERT_TRUE(Pump_Until([&] { return !Files_Under(Data_Dir(), ".ser").empty(); }, std::chrono::seconds(20)));
    const uint64_t dropped_at_skip = kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0);
    kvx_sim::Skip_Frames(Maker::Zwo_Asi, 0, Skipped);
    ASSERT_TRUE(Pump_Until([&] { return kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0) >= dropped_at_skip + Skipped; },
                           std::chrono::seconds(20)));
    // The engine reads the camera's count before it saves the frame after them.
    const uint64_t delivered = kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0);
    ASSERT_TRUE(Pump_Until([&] { return kvx_sim::Frames_Delivered(Maker::Zwo_Asi, 0) > delivered + 1; },
                           std::chrono::seconds(20)));
    Click(capture, W::Id_Stop);
    ASSERT_TRUE(Pump_Until([&] { return !capture->Is_Run_Active() && !w->capture_state.capturing.load(); },
                           std::chrono::seconds(30)));
    const uint64_t lost_meanwhile = kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0) - dropped_before;

    int saved = -1;
    int dropped = -1;
    ASSERT_TRUE(Report_Figures(reports, saved, dropped)) << Report_Text(reports);
    EXPECT_GE(dropped, Skipped);
    EXPECT_LE(static_cast<uint64_t>(dropped), lost_meanwhile);
    const auto files = Files_Under(Data_Dir(), ".ser");
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    std::vector<uint8_t> header(178);
    in.read(reinterpret_cast<char*>(header.data()), 178);
    EXPECT_EQ(Korvinex::Get_LE32(header.data() + 38), static_cast<uint32_t>(saved));

    const auto logs = Files_Under(Data_Dir(), ".txt");
    ASSERT_EQ(logs.size(), 1u);
    std::ifstream log(logs[0]);
    const std::string log_text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Contains(log_text, Korvinex::Capture_Log::Value_Line("Frames Dropped", std::to_string(dropped))))
        << log_text;
    EXPECT_TRUE(Contains(log_text, Korvinex::Capture_Log::Value_Line("Frames Captured", std::to_string(saved))));

    long shown = -1;
    ASSERT_TRUE(Pump_Until([&] { return w->dropped_frames_field->GetValue().ToLong(&shown) && shown >= dropped; },
                           std::chrono::seconds(10)))
        << w->dropped_frames_field->GetValue();
    EXPECT_LE(static_cast<uint64_t>(shown), kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0));
}

// A time-lapse whose groups share one file, from the stand-in at its full
// rate: the frames the camera makes while the run waits between its groups
// are left out by the run's own choice, not lost. A pause ends only when the
// capture window's tick starts the next group on this thread, so while the
// test does not pump, the pause the capture thread raised with a group's
// last frame goes on: every frame the stream loses meanwhile (those the
// camera makes anyway while the loop idles, and those the test makes it
// skip) is lost to a turn that began in the pause. The report and the log
// count only what the groups lost: at most all the stream lost while the
// run went on, less what it lost in the pauses.
TEST_F(Colour_Capture_Test, TimelapseIntoOneFileCountsNoFramesOfItsPausesAsDropped) {
    constexpr int Groups = 3;
    constexpr int Group_Frames = 3;
    constexpr uint64_t Skipped = 40;
    using kvx_sim::Maker;
    Stream_Window* w = Stream(0);
    Capture_Settings& settings = w->capture_settings;
    settings.run_duration_opt = 2;
    settings.run_duration_tlaps_intervals = Groups;
    settings.run_duration_tlaps_frames = Group_Frames;
    settings.run_duration_tlaps_min = 0;
    settings.run_duration_tlaps_sec = 3.0;
    settings.run_duration_tlaps_separate_files = false;
    settings.run_duration_tlaps_immediate_start = true;
    settings.run_duration_tlaps_timer_stop = true;
    Capture_State& state = w->capture_state;
    Dialog_Recorder reports;
    UI__Capture_Dialog* capture = Open_Capture_Window(3);  // SER
    ASSERT_NE(capture, nullptr);
    const uint64_t dropped_before = kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0);
    Click(capture, W::Id_Capture);

    uint64_t lost_in_pauses = 0;
    for (int ended = 1; ended < Groups; ++ended) {
        SCOPED_TRACE(ended);
        ASSERT_TRUE(Pump_Until([&] { return state.groups_ended.load() >= ended; }, std::chrono::seconds(30)));
        ASSERT_EQ(state.groups_ended.load(), ended);
        ASSERT_TRUE(state.timelapse_pause.load());
        const uint64_t at_pause = kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0);
        kvx_sim::Skip_Frames(Maker::Zwo_Asi, 0, static_cast<int>(Skipped));
        // The loop goes on fetching in the pause; no event is handled here.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0) < at_pause + Skipped &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t at_end = kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0);
        ASSERT_GE(at_end, at_pause + Skipped) << "the camera did not skip its frames";
        ASSERT_TRUE(state.timelapse_pause.load());
        ASSERT_EQ(state.groups_ended.load(), ended);
        lost_in_pauses += at_end - at_pause;
    }
    ASSERT_TRUE(Pump_Until([&] { return !capture->Is_Run_Active() && !state.capturing.load(); },
                           std::chrono::seconds(30)));
    const uint64_t lost_meanwhile = kvx_sim::Frames_Dropped(Maker::Zwo_Asi, 0) - dropped_before;

    int saved = -1;
    int dropped = -1;
    ASSERT_TRUE(Report_Figures(reports, saved, dropped)) << Report_Text(reports);
    EXPECT_EQ(saved, Groups * Group_Frames);
    EXPECT_LE(static_cast<uint64_t>(dropped), lost_meanwhile - lost_in_pauses)
        << "lost while the run went on: " << lost_meanwhile << ", in its pauses: " << lost_in_pauses;

    const auto files = Files_Under(Data_Dir(), ".ser");
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    std::vector<uint8_t> header(178);
    in.read(reinterpret_cast<char*>(header.data()), 178);
    EXPECT_EQ(Korvinex::Get_LE32(header.data() + 38), static_cast<uint32_t>(Groups * Group_Frames));
    const auto logs = Files_Under(Data_Dir(), ".txt");
    ASSERT_EQ(logs.size(), 1u);
    std::ifstream log(logs[0]);
    const std::string log_text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Contains(log_text, Korvinex::Capture_Log::Value_Line("Frames Dropped", std::to_string(dropped))))
        << log_text;
}

// The capture window's question about undebayered data, answered Yes: the
// main window switches to "Debayer: Full" as if the user had chosen it, and
// the run saves colour.
TEST_F(Colour_Capture_Test, YesToTheUndebayeredQuestionSavesColour) {
    Stream_Window* w = Stream(0);
    Choose(w->debayer_mode_choice, 1);  // "Debayer: None"
    recorder_.reset();
    {
        Yes_To_Questions answers;
        Click(w, Main_Id::Button_Capture);
        ASSERT_NE(Capture_Window(), nullptr);
        ASSERT_TRUE(Pump_Until([&] { return w->capture_state.debayer_mode.load() == 2; }));
        ASSERT_FALSE(answers.captions.empty());
        EXPECT_EQ(answers.captions[0], "Information");
    }
    Answer({});
    EXPECT_EQ(w->debayer_mode_choice->GetSelection(), 0);
    EXPECT_EQ(w->output_info_field->GetValue(), "RGB Output");
    EXPECT_EQ(w->debayer_algorithm_choice->GetSelection(), 2) << "HQ Linear Interpolation";
    Expect_Colour_Tiff(Capture(4, ".tif"), 8);
    EXPECT_FALSE(Shown_Text("not available"));

    // Fast Preview switched off by the window: the box is unticked, nothing else.
    w->fast_preview_check->SetValue(true);
    wxCommandEvent preview(wxEVT_TEXT, Main_Id::Note_Run_Option_Changed);
    preview.SetInt(2);
    w->ProcessWindowEvent(preview);
    EXPECT_FALSE(w->fast_preview_check->GetValue());
    EXPECT_EQ(w->capture_state.debayer_mode.load(), 2);
}

// The binning chosen in the main window is the one the FITS files name: the
// stand-in camera binned 2x2 writes 2 in XBINNING and YBINNING, and back at
// 1x1 it writes 1 again (CFITSIO reads the header).
TEST_F(Colour_Capture_Test, FitsHeaderNamesTheBinningInUse) {
    Stream_Window* w = Stream(0);
    ASSERT_NE(w->binning_choice, nullptr);
    ASSERT_GE(w->binning_choice->GetCount(), 2u);
    uint16_t full_width = 0;
    uint16_t full_height = 0;
    w->Camera_Processor->Get_Frame_Size(full_width, full_height);
    struct Case {
        int selection;
        long binning;
    };
    for (const Case& c : {Case{1, 2}, Case{0, 1}}) {
        SCOPED_TRACE(c.binning);
        // The binning is locked while the capture window is open.
        if (UI__Capture_Dialog* open = Capture_Window()) open->Close(false);
        ASSERT_TRUE(Pump_Until([&] { return Capture_Window() == nullptr && w->binning_choice->IsEnabled(); }));
        Choose(w->binning_choice, c.selection);
        ASSERT_EQ(w->Camera_Processor->Get_Binning(), c.binning);
        ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        const std::string file = Capture(5, ".fits");
        ASSERT_FALSE(file.empty());
        fitsfile* fits = nullptr;
        int status = 0;
        ASSERT_EQ(fits_open_diskfile(&fits, file.c_str(), READONLY, &status), 0) << file;
        long x = 0;
        long y = 0;
        long width = 0;
        fits_read_key(fits, TLONG, "XBINNING", &x, nullptr, &status);
        fits_read_key(fits, TLONG, "YBINNING", &y, nullptr, &status);
        fits_read_key(fits, TLONG, "NAXIS1", &width, nullptr, &status);
        int closed = 0;
        fits_close_file(fits, &closed);
        ASSERT_EQ(status, 0) << file;
        EXPECT_EQ(x, c.binning);
        EXPECT_EQ(y, c.binning);
        uint16_t frame_width = 0;
        uint16_t frame_height = 0;
        w->Camera_Processor->Get_Frame_Size(frame_width, frame_height);
        EXPECT_EQ(width, frame_width);
        EXPECT_LE(width, full_width / c.binning) << "the frames themselves are binned";
    }
}

// "Take Snapshot" is saved in colour whatever the debayer mode, which it
// leaves as it was.
TEST_F(Colour_Capture_Test, SnapshotOfAColourCameraIsInColour) {
    Stream_Window* w = Stream(0);
    Choose(w->debayer_mode_choice, 1);
    w->capture_settings.snapshot_format = 4;
    Click(w, Main_Id::Button_Take_Snapshot);
    ASSERT_TRUE(Pump_Until([&] { return w->take_snapshot_button->IsEnabled(); }, std::chrono::seconds(20)));
    const auto files = Files_Under(Data_Dir(), ".tiff");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(Contains(files[0], "/Snapshot/")) << files[0];
    Expect_Colour_Tiff(files[0], 8);
    EXPECT_EQ(w->capture_state.debayer_mode.load(), 0);
    EXPECT_FALSE(w->capture_state.save_rgb.load());
}

// A close that cannot be refused (Ctrl+C, SIGTERM, the session's end) in the
// middle of a run: the capture is finished first and its file holds every
// frame it counts.
TEST_F(Colour_Capture_Test, CloseDuringARunFinishesTheFile) {
    Stream_Window* w = Stream(0);
    w->capture_settings.run_duration_opt = 3;  // by hand
    Click(w, Main_Id::Button_Capture);
    UI__Capture_Dialog* capture = Capture_Window();
    ASSERT_NE(capture, nullptr);
    Choose(dynamic_cast<wxChoice*>(capture->FindWindow(W::Id_Save_Format)), 3);  // SER
    Click(capture, W::Id_Capture);
    std::string file;
    ASSERT_TRUE(Pump_Until([&] {
        const auto files = Files_Under(Data_Dir(), ".ser");
        if (files.empty()) return false;
        file = files[0];
        return fs::file_size(file) > 178 + 5 * 320 * 240;
    }));
    wxWeakRef<Stream_Window> ref(w);
    w->Close(true);
    ASSERT_TRUE(Pump_Until([&] { return !ref; }));
    window_ = nullptr;

    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> header(178);
    in.read(reinterpret_cast<char*>(header.data()), 178);
    const uint32_t frames = Korvinex::Get_LE32(header.data() + 38);
    EXPECT_GE(frames, 5u);
    const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    EXPECT_EQ(probe.exit_code, 0) << probe.output;
    EXPECT_EQ(probe.output, std::to_string(frames) + "\n");
}

// The histogram runs with the stream; at the end of every capture its
// picture is saved beside the capture's file under the capture's index, the
// plot's width by 130 pixels, and the next capture gets a picture of its own.
TEST_F(Colour_Capture_Test, HistogramPictureIsSavedBesideEachCapture) {
    Stream_Window* w = Stream(0);
    ASSERT_NE(w->histogram, nullptr);
    ASSERT_TRUE(Pump_Until([&] { return w->histogram->Is_Running(); }));
    // The picture carries the capture's prefix and index, and the time of
    // its own save.
    const auto picture_of = [](const std::string& capture) {
        const fs::path folder = fs::path(capture).parent_path();
        const std::string name = fs::path(capture).filename().string();
        const std::string indexed = name.substr(0, name.find("__", name.find("__") + 2) + 2);
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string other = entry.path().filename().string();
            if (other.rfind(indexed, 0) == 0 && other.size() > 15 &&
                other.compare(other.size() - 15, 15, "__histogram.png") == 0)
                return entry.path().string();
        }
        return std::string();
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::string ser = Capture(3, ".ser");
        ASSERT_FALSE(ser.empty());
        std::string picture;
        Process_Result check;
        ASSERT_TRUE(Wait_Whole_Picture([&] { return picture_of(ser); }, picture, check))
            << ser << "\n" << picture << "\n" << check.output;
        ASSERT_NE(w->histogram->Engine(), nullptr);
        const int width = w->histogram->Engine()->Plot_Width();
        EXPECT_TRUE(Contains(check.output, std::to_string(width) + " x 130 image, 24-bit RGB")) << check.output;
    }
    EXPECT_EQ(w->capture_settings.extension, ".ser") << "the capture's settings are left as they were";
}

// With the software (SDL) preview the stream shows and the histogram draws
// and saves its picture the same way.
TEST_F(Colour_Capture_Test, SdlPreviewStreamsAndItsHistogramSavesItsPicture) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Sdl_Available = true;
    Write_Settings("preview_screen_mode=0");
    Stream_Window* w = Stream(0);
    ASSERT_EQ(w->preview_mode.load(), 0);
    ASSERT_TRUE(Pump_Until([&] { return w->histogram->Is_Running(); }));
    ASSERT_TRUE(Pump_Until([&] { return w->histogram->Engine()->Started(); }));
    const std::string ser = Capture(3, ".ser");
    ASSERT_FALSE(ser.empty());
    const std::string folder = fs::path(ser).parent_path().string();
    std::string picture;
    Process_Result check;
    const auto find = [&] {
        for (const auto& entry : fs::directory_iterator(folder))
            if (Contains(entry.path().filename().string(), "__histogram.png")) return entry.path().string();
        return std::string();
    };
    EXPECT_TRUE(Wait_Whole_Picture(find, picture, check)) << picture << "\n" << check.output;
    EXPECT_FALSE(Shown_Text("Histogram Error"));
}

}  // namespace
}  // namespace kvx_test
