// The INDI camera panel of the main window against indiserver: the main road
// of an INDI camera (server, device, pixel format, Start Camera, frames in
// the preview, a capture through the capture window) with the CCD
// simulator, a frame size changed outside the program, a camera whose
// binning or frame is changed from outside during a capture, and what the
// panel shows of the scripted driver's cameras and device controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <tuple>
#include <unistd.h>
#include <map>
#include <sstream>
#include <functional>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include "capture/cam_processor.h"
#include "indi/indi_cam.h"
#include "indi/indi_event_recorder.h"
#include "indi/indi_test_clients.h"
#include "indi/scripted_driver.h"
#include "output/byte_order.h"
#include "output/capture_log_reading.h"
#include "support/indi_server.h"
#include "support/process.h"
#include "ui/capture/capture_window.h"
#include "ui/main/observatory/dynamic_control.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;

// The main window with what a user types opened to the tests.
class Indi_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    using UI__Korvinex_Capture::Parse_Typed_Exposure;
};

// Keeps the server's log (and with it what the scripted driver was asked
// and sent) when the test fails, in a folder that outlives the test.
class Kept_Server_Log {
public:
    explicit Kept_Server_Log(const Indi_Test_Server& server) : server_(server) {}
    ~Kept_Server_Log() {
        if (!::testing::Test::HasFailure()) return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::error_code ignored;
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvx_kept_logs";
        std::filesystem::create_directories(folder, ignored);
        const std::filesystem::path file =
            folder / (std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(getpid()) +
                      ".server.log");
        std::ofstream(file) << server_.Log_Text();
        std::cerr << "The INDI server's log (with the scripted driver's) is kept in " << file.string() << "\n";
    }
    Kept_Server_Log(const Kept_Server_Log&) = delete;
    Kept_Server_Log& operator=(const Kept_Server_Log&) = delete;

private:
    const Indi_Test_Server& server_;
};

class Indi_Panel_Test : public Main_Stream_Test {
protected:
    // Sends a control's event as the toolkit does when the user uses it.
    void Use(wxWindow* control, wxEventType type) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        if (auto* choice = dynamic_cast<wxChoice*>(control)) event.SetInt(choice->GetSelection());
        control->GetEventHandler()->ProcessEvent(event);
    }
    void Click(wxWindow* button) { Use(button, wxEVT_BUTTON); }

    // Connects the panel to the server and the named camera, and waits for
    // its capture formats.
    ::testing::AssertionResult Connect_Camera(Stream_Window* w, const Indi_Test_Server& server,
                                              const wxString& device) {
        Device_Panel& panel = w->Camera_Panel;
        panel.host_field->SetValue(server.Host());
        panel.port_field->SetValue(wxString::Format("%d", server.Port()));
        Click(panel.server_button);
        if (!Pump_Until([&] { return panel.device_choice->FindString(device) != wxNOT_FOUND; }, 10s))
            return ::testing::AssertionFailure() << "the device is not offered";
        panel.device_choice->SetStringSelection(device);
        Use(panel.device_choice, wxEVT_CHOICE);
        if (!w->INDI_Camera->Is_Device_Connected(std::string(device.utf8_str()))) Click(panel.device_button);
        if (!Pump_Until([&] { return panel.device_button->GetLabel() == "Disconnect" &&
                                     w->Camera_Pixel_Format_Choice->GetCount() > 0; },
                        15s))
            return ::testing::AssertionFailure() << "the device did not connect";
        return ::testing::AssertionSuccess();
    }

    // Chooses a capture format and waits until the camera confirmed it.
    ::testing::AssertionResult Choose_Format(Stream_Window* w, int index) {
        w->Camera_Pixel_Format_Choice->SetSelection(index);
        Use(w->Camera_Pixel_Format_Choice, wxEVT_CHOICE);
        if (w->Camera_Start_Button->IsEnabled())
            return ::testing::AssertionFailure() << "Start is not held until the format is applied";
        if (!Pump_Until([&] { return w->Camera_Start_Button->IsEnabled(); }, 10s))
            return ::testing::AssertionFailure() << "the format was not confirmed";
        return ::testing::AssertionSuccess();
    }

    static UI__Capture_Dialog* Capture_Window() {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* window = dynamic_cast<UI__Capture_Dialog*>(top))
                if (!window->IsBeingDeleted()) return window;
        return nullptr;
    }

    static size_t Position(const std::string& log, const std::string& line, size_t from = 0) {
        return log.find(line, from);
    }

    // Starts a capture of an 8-bit camera into a SER file in the folder,
    // through the capture window, of the given number of frames.
    UI__Capture_Dialog* Start_Capture(Stream_Window* w, const std::string& folder, int frames) {
        std::filesystem::create_directories(folder);
        w->capture_settings.path = folder;
        w->capture_settings.prefix = "Indi";
        w->capture_settings.timestamp_toggle = false;
        w->capture_settings.save_options_8bit = 3;  // SER
        w->capture_settings.run_duration_opt = 0;
        w->capture_settings.run_duration_frames = frames;
        wxCommandEvent capture(wxEVT_BUTTON, Main_Id::Button_Capture);
        w->ProcessWindowEvent(capture);
        UI__Capture_Dialog* capture_window = Capture_Window();
        if (capture_window == nullptr) return nullptr;
        Use(capture_window->FindWindow(UI__Capture_Dialog::Id_Capture), wxEVT_BUTTON);
        return capture_window;
    }

    // The end of a captured log without the client library's chatter, for
    // a failure's message.
    static std::string Log_Tail(const std::string& log) {
        std::istringstream lines(log);
        std::string line, kept;
        while (std::getline(lines, line))
            if (line.find("INDI_LOG") == std::string::npos && line.find("Pixel format is") == std::string::npos &&
                line.find("BLOB") == std::string::npos)
                kept += line + "\n";
        return kept.substr(kept.size() > 8000 ? kept.size() - 8000 : 0);
    }
    // The message boxes shown so far, for a failure's message.
    std::string Shown_Boxes() const {
        std::string text;
        for (const Shown_Message& m : Shown()) text += std::string((m.caption + ": " + m.text).utf8_str()) + "\n";
        return text;
    }
    // What the folder holds, for a failure's message.
    static std::string Listing(const std::string& folder) {
        std::string text;
        std::error_code ignored;
        for (std::filesystem::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
            text += it->path().string() + "\n";
        return text;
    }
    // The value lines of the folder's one capture log.
    static std::map<std::string, std::string> Capture_Log_Values(const std::string& folder) {
        std::vector<std::string> logs;
        std::error_code ignored;
        for (std::filesystem::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
            if (it->path().string().find("__log.txt") != std::string::npos) logs.push_back(it->path());
        EXPECT_EQ(logs.size(), 1u);
        if (logs.size() != 1) return {};
        std::vector<std::string> lines;
        std::istringstream text(Read_Text(logs[0]));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return Log_Values(lines);
    }
};

TEST_F(Indi_Panel_Test, TheSimulatorStreamsFollowsAnOutsideSizeChangeAndIsCaptured) {
    Indi_Test_Server server({"indi_simulator_ccd"});
    ASSERT_TRUE(server.Started()) << server.Error();
    const Kept_Server_Log kept(server);
    Stream_Window* w = Open_Stream();
    ASSERT_NE(w->Camera_Start_Button, nullptr);
    EXPECT_FALSE(w->Camera_Start_Button->IsEnabled()) << "no camera yet";

    ASSERT_TRUE(Connect_Camera(w, server, "CCD Simulator"));
    EXPECT_EQ(w->Camera_Pixel_Format_Choice->GetString(0), "Mono");
    EXPECT_EQ(w->Camera_Pixel_Format_Choice->GetSelection(), wxNOT_FOUND) << "the user chooses";
    // The stream mode comes with the camera's stream property, which may
    // follow its capture formats.
    EXPECT_TRUE(Pump_Until([&] { return w->Camera_Stream_Mode_Choice->GetStringSelection() == "RAW / FITS"; }))
        << w->Camera_Stream_Mode_Choice->GetStringSelection();

    // Start with no format chosen: told, nothing started.
    Click(w->Camera_Start_Button);
    EXPECT_NE(Box("Information"), nullptr);
    EXPECT_FALSE(w->camera_connected.load());

    ASSERT_TRUE(Choose_Format(w, 0));
    Start_Log();
    Click(w->Camera_Start_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s));
    const std::string log = Stop_Log();
    EXPECT_EQ(w->camera_mode, Korvinex::Camera_Mode_Indi);
    EXPECT_EQ(w->Camera_Start_Button->GetLabel(), "Stop Camera");
    EXPECT_FALSE(w->Camera_Panel.device_choice->IsEnabled());
    EXPECT_EQ(w->resolution_choice->GetCount(), 1u);
    EXPECT_EQ(w->resolution_choice->GetStringSelection(), "1280 x 1024");
    EXPECT_EQ(w->pixel_format_choice->GetStringSelection(), "Mono");
    EXPECT_EQ(Field(0), "CAMERA: CCD Simulator");
    EXPECT_EQ(Field(3), "DEPTH: 16-bit (ADC: 16bit)");
    // The stream starts as every camera's does.
    size_t at = 0;
    for (const char* line : {"[INDI-CAMERA-PROCESSOR] Setting camera parameters", "[MAIN] Initialising the stream",
                             "[MAIN] Initialising polymorphic engine object.", "[INDI_ENGINE] Constructed Engine",
                             "[MAIN] Polymorphic engine object initialised",
                             "[MAIN] Initialised the camera polymorphic object",
                             "[MAIN] Camera exposure units are: 1000", "[MAIN] Camera is Streaming"}) {
        at = Position(log, line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }

    // The frame size set from outside: the loop restarts at that size.
    Start_Log();
    const auto set = Run_Process({"indi_setprop", "-p", std::to_string(server.Port()),
                                  "CCD Simulator.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;640;480"});
    ASSERT_EQ(set.exit_code, 0) << set.output;
    const bool restarted = Pump_Until(
        [&] {
            uint16_t width = 0, height = 0;
            if (w->Camera_Processor != nullptr) w->Camera_Processor->Get_Frame_Size(width, height);
            return width == 640 && height == 480 && w->camera_streaming.load();
        },
        30s);
    const std::string restart = Stop_Log();
    if (!restarted) FAIL() << Log_Tail(restart);
    EXPECT_NE(restart.find("Resolution appears to be changed externally to Korvinex Vuvadur"), std::string::npos);
    EXPECT_NE(restart.find("[MAIN] Detected changes in the INDI configuration, starting reset loop reset"),
              std::string::npos);

    // Three frames into a SER file through the capture window.
    w->capture_settings.path = Data_Dir();
    w->capture_settings.prefix = "Indi";
    w->capture_settings.timestamp_toggle = false;
    w->capture_settings.save_options_16bit = 0;
    w->capture_settings.run_duration_opt = 0;
    w->capture_settings.run_duration_frames = 3;
    wxCommandEvent capture(wxEVT_BUTTON, Main_Id::Button_Capture);
    w->ProcessWindowEvent(capture);
    UI__Capture_Dialog* capture_window = Capture_Window();
    ASSERT_NE(capture_window, nullptr);
    wxWindow* start = capture_window->FindWindow(UI__Capture_Dialog::Id_Capture);
    Use(start, wxEVT_BUTTON);
    ASSERT_TRUE(capture_window->Is_Run_Active());
    ASSERT_TRUE(Pump_Until([&] { return !capture_window->Is_Run_Active(); }, 60s));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Data_Dir()))
        if (entry.path().extension() == ".ser") files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 1u);
    const auto probe = Run_Process({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=width,height,nb_read_frames", "-of", "default=nw=1",
                                    files.front()});
    EXPECT_EQ(probe.output, "width=640\nheight=480\nnb_read_frames=3\n");
    capture_window->Close(true);
    Pump_Events();

    // Stop Camera ends the stream and gives the choices back.
    Click(w->Camera_Start_Button);
    EXPECT_FALSE(w->camera_connected.load());
    EXPECT_EQ(w->Camera_Start_Button->GetLabel(), "Start Camera");
    EXPECT_TRUE(w->Camera_Pixel_Format_Choice->IsEnabled());
    EXPECT_TRUE(w->Camera_Panel.device_choice->IsEnabled());
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

// The camera's images change size from outside while a capture records: its
// binning set to 2 x 2 (the frame stays, the images halve), then its frame
// made smaller. Each time the capture ends whole at the size of its frames,
// with its log saying that size, the user is told, the stream restarts at the
// new image size and the Resolution choice reads it; a capture at the end
// takes the camera's images at that size.
TEST_F(Indi_Panel_Test, ACaptureEndsWholeWhenTheCamerasBinningOrFrameChangesFromOutside) {
    Scripted_Driver driver(R"({"devices": [{"name": "Binning Camera", "width": 64, "height": 48, "bits": 8,
        "exposure": [0.001, 10, 0.001], "exposure_value": 0.001}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    const Kept_Server_Log kept(server);
    Stream_Window* w = Open_Stream();
    ASSERT_TRUE(Connect_Camera(w, server, "Binning Camera"));
    ASSERT_TRUE(Choose_Format(w, 0));
    Click(w->Camera_Start_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s));
    EXPECT_EQ(w->resolution_choice->GetStringSelection(), "64 x 48");

    const struct {
        const char* what;
        std::string setting;
        uint32_t width, height;          // the frames of the capture
        uint32_t new_width, new_height;  // the camera's images after the change
    } changes[] = {
        {"binned 2 x 2", "Binning Camera.CCD_BINNING.HOR_BIN;VER_BIN=2;2", 64, 48, 32, 24},
        {"a smaller frame, still binned", "Binning Camera.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;40;30", 32, 24, 20, 15},
    };
    int told = 0;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string folder = Data_Dir() + "/" + std::to_string(told);
        UI__Capture_Dialog* capture_window = Start_Capture(w, folder, 1000000);
        ASSERT_NE(capture_window, nullptr);
        ASSERT_TRUE(capture_window->Is_Run_Active());
        Start_Log();
        const bool recording = Pump_Until([&] {
            const std::vector<Ser_File> files = Ser_Files(folder);
            return files.size() == 1 && files[0].frames >= 3;
        }, 60s);
        const std::string recorded = Stop_Log();
        ASSERT_TRUE(recording) << Listing(Data_Dir()) << Shown_Boxes() << Log_Tail(recorded);

        Start_Log();
        const auto set = Run_Process({"indi_setprop", "-p", std::to_string(server.Port()), c.setting});
        ASSERT_EQ(set.exit_code, 0) << set.output;
        const bool restarted = Pump_Until([&] {
            uint16_t width = 0, height = 0;
            if (w->Camera_Processor != nullptr) w->Camera_Processor->Get_Frame_Size(width, height);
            return width == c.new_width && height == c.new_height && w->camera_streaming.load();
        }, 60s);
        const std::string restart = Stop_Log();
        ASSERT_TRUE(restarted) << "no restart at the new size\n" << Shown_Boxes() << Log_Tail(restart);

        ASSERT_EQ(Count_Shown("Critical Error"), ++told);
        for (const Shown_Message& m : Shown()) {
            if (m.caption != "Critical Error") continue;
            EXPECT_TRUE(m.text.StartsWith("The camera changed its frame format or size while a capture was running"))
                << m.text;
        }
        EXPECT_FALSE(capture_window->Is_Run_Active());
        EXPECT_FALSE(w->capture_state.capturing.load());
        const std::vector<Ser_File> files = Ser_Files(folder);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].width, c.width);
        EXPECT_EQ(files[0].height, c.height);
        EXPECT_GE(files[0].frames, 3u);
        const uintmax_t frame_bytes = uintmax_t(c.width) * c.height;
        EXPECT_TRUE(files[0].size == 178 + files[0].frames * frame_bytes ||
                    files[0].size == 178 + files[0].frames * (frame_bytes + 8))
            << files[0].size << " bytes for " << files[0].frames << " frames";
        Expect_Log_Values(Capture_Log_Values(folder),
                          {{"Resolution", std::to_string(c.width) + " x " + std::to_string(c.height)},
                           {"Frames Captured", std::to_string(files[0].frames)}});
        EXPECT_EQ(w->resolution_choice->GetStringSelection(),
                  wxString::Format("%u x %u", c.new_width, c.new_height));
        EXPECT_EQ(w->resolution_choice->GetCount(), 2u) << "the listed size and the camera's own";
        capture_window->Close(true);
        Pump_Events();
    }

    // The camera's images are taken at the new size.
    const std::string folder = Data_Dir() + "/after";
    UI__Capture_Dialog* capture_window = Start_Capture(w, folder, 3);
    ASSERT_NE(capture_window, nullptr);
    ASSERT_TRUE(Pump_Until([&] { return !capture_window->Is_Run_Active(); }, 60s));
    const std::vector<Ser_File> files = Ser_Files(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].width, 20u);
    EXPECT_EQ(files[0].height, 15u);
    EXPECT_EQ(files[0].frames, 3u);
    capture_window->Close(true);
    Pump_Events();
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

// How often the text stands in the log.
size_t Occurrences(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
}

// A camera of about 12 images a second whose binning, then frame, change
// from outside while captures record, each change followed at once by
// images of the new size. Each change restarts the stream once, keeps the
// exposure the user set, raises no box for those images, and every capture
// log is whole and names the camera's format and binning.
TEST_F(Indi_Panel_Test, AFastCameraChangedFromOutsideRestartsOnceAChangeAndKeepsWhatTheUserSet) {
    Scripted_Driver driver(R"({"devices": [{"name": "Fast Camera", "width": 160, "height": 120, "bits": 8,
        "formats": [["FORMAT_MONO", "Mono"]], "exposure": [0.001, 10, 0.001], "exposure_value": 0.08}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    const Kept_Server_Log kept(server);
    Indi_Window* w = Open_Stream<Indi_Window>();
    ASSERT_TRUE(Connect_Camera(w, server, "Fast Camera"));
    ASSERT_TRUE(Choose_Format(w, 0));
    Click(w->Camera_Start_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s));
    // The user's exposure: 60 ms, not the 80 ms the camera had.
    Start_Log();
    w->Parse_Typed_Exposure(60);
    const bool applied = Pump_Until([&] { return w->capture_state.exposure.load() == 60000; }, 10s);
    const std::string set = Stop_Log();
    ASSERT_TRUE(applied) << Log_Tail(set);

    const struct {
        const char* what;
        std::string setting;
        uint32_t width, height;          // the frames of the capture
        const char* binning;             // the camera's during the capture
        uint32_t new_width, new_height;  // the camera's images after the change
        const char* new_binning;
    } changes[] = {
        {"binned 2 x 2", "Fast Camera.CCD_BINNING.HOR_BIN;VER_BIN=2;2", 160, 120, "1x1", 80, 60, "2x2"},
        {"a smaller frame, still binned", "Fast Camera.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;100;80", 80, 60, "2x2", 50, 40,
         "2x2"},
    };
    int told = 0;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string folder = Data_Dir() + "/" + std::to_string(told);
        UI__Capture_Dialog* capture_window = Start_Capture(w, folder, 1000000);
        ASSERT_NE(capture_window, nullptr);
        ASSERT_TRUE(Pump_Until([&] {
            const std::vector<Ser_File> files = Ser_Files(folder);
            return files.size() == 1 && files[0].frames >= 3;
        }, 60s)) << Listing(Data_Dir()) << Shown_Boxes();

        Start_Log();
        const auto changed = Run_Process({"indi_setprop", "-p", std::to_string(server.Port()), c.setting});
        ASSERT_EQ(changed.exit_code, 0) << changed.output;
        const bool restarted = Pump_Until([&] {
            uint16_t width = 0, height = 0;
            if (w->Camera_Processor != nullptr) w->Camera_Processor->Get_Frame_Size(width, height);
            return width == c.new_width && height == c.new_height && w->camera_streaming.load();
        }, 60s);
        ASSERT_TRUE(restarted) << "no restart at the new size\n" << Shown_Boxes() << Log_Tail(Stop_Log());
        // The next capture takes frames: a second restart would have come by then.
        const std::string next = Data_Dir() + "/next" + std::to_string(told);
        capture_window->Close(true);
        Pump_Events();
        capture_window = Start_Capture(w, next, 5);
        ASSERT_NE(capture_window, nullptr);
        const bool captured = Pump_Until([&] { return !capture_window->Is_Run_Active(); }, 60s);
        const std::string restart = Stop_Log();
        ASSERT_TRUE(captured) << Shown_Boxes() << Log_Tail(restart);
        ++told;

        EXPECT_EQ(Occurrences(restart, "[MAIN] Resetting the camera processing loop"), 1u) << Log_Tail(restart);
        EXPECT_EQ(Occurrences(restart, "[MAIN] Populating the controls"), 1u);
        EXPECT_EQ(Occurrences(restart, "Resolution appears to be changed externally"), 1u);
        // The user's exposure goes to the camera again, never the camera's default.
        EXPECT_NE(restart.find("Setting control: 0 with value 60000"), std::string::npos);
        EXPECT_EQ(restart.find("Setting control: 0 with value 36000"), std::string::npos);
        EXPECT_EQ(w->capture_state.exposure.load(), 60000);
        EXPECT_EQ(Count_Shown("Critical Error"), told) << Shown_Boxes();
        EXPECT_EQ(Count_Shown("Warning"), 0) << "images at the new size are expected\n" << Shown_Boxes();
        EXPECT_EQ(w->binning_choice->GetStringSelection(), c.new_binning);

        // The capture the change ended, and the one after it, each whole.
        for (const auto& [where, width, height, binning] :
             {std::tuple<std::string, uint32_t, uint32_t, const char*>{folder, c.width, c.height, c.binning},
              {next, c.new_width, c.new_height, c.new_binning}}) {
            SCOPED_TRACE(where);
            const std::vector<Ser_File> files = Ser_Files(where);
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].width, width);
            EXPECT_EQ(files[0].height, height);
            Expect_Whole(files[0]);
            const auto values = Capture_Log_Values(where);
            Expect_Log_Values(values, {{"Resolution", std::to_string(width) + " x " + std::to_string(height)},
                                       {"Frames Captured", std::to_string(files[0].frames)},
                                       {"Pixel Format", "Mono"},
                                       {"Binning", binning},
                                       {"Exposure", "60 Milliseconds"}});
            // The sections of the camera's controls, as for any capture.
            EXPECT_EQ(values.count("Gain"), 1u);
            EXPECT_EQ(values.count("Black Level"), 1u);
            EXPECT_EQ(values.count("Sensor Temperature"), 1u);
            EXPECT_EQ(values.count("Cooler State"), 1u);
        }
        capture_window->Close(true);
        Pump_Events();
    }
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

// A box with the caption runs the event loop while it is up, as a real
// modal box does (the test's recorder answers at once otherwise); first it
// does what the test asks, and its loop ends once the test's condition holds.
class Box_With_Its_Own_Loop : public wxModalDialogHook {
public:
    Box_With_Its_Own_Loop(const wxString& caption, std::function<void()> meanwhile, std::function<bool()> done)
        : caption_(caption), meanwhile_(std::move(meanwhile)), done_(std::move(done)) {
        Register();
    }
    ~Box_With_Its_Own_Loop() override { Unregister(); }
    bool Ran() const { return ran_; }
    bool Done() const { return finished_; }

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box == nullptr || box->GetCaption() != caption_ || ran_) return wxID_NONE;
        ran_ = true;
        meanwhile_();
        wxGUIEventLoop loop;
        wxTimer timer;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            finished_ = finished_ || done_();
            if (finished_ || std::chrono::steady_clock::now() > limit) loop.Exit();
        });
        timer.Start(10);
        loop.Run();
        timer.Stop();
        // The recorder registered before records the box and answers it.
        return wxID_NONE;
    }

private:
    wxString caption_;
    std::function<void()> meanwhile_;
    std::function<bool()> done_;
    bool ran_ = false;
    bool finished_ = false;
};

// The camera changes again while the stream restarts for its first change,
// and the restart's own box runs the event loop meanwhile: the second change
// is taken by that restart or followed once it is done, never by a restart
// within it.
TEST_F(Indi_Panel_Test, AChangeThatComesWhileTheStreamRestartsIsFollowedAfterTheRestartNotWithinIt) {
    Scripted_Driver driver(R"({"devices": [{"name": "Fast Camera", "width": 160, "height": 120, "bits": 8,
        "formats": [["FORMAT_MONO", "Mono"]], "exposure": [0.001, 10, 0.001], "exposure_value": 0.08}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    const Kept_Server_Log kept(server);
    Stream_Window* w = Open_Stream();
    ASSERT_TRUE(Connect_Camera(w, server, "Fast Camera"));
    ASSERT_TRUE(Choose_Format(w, 0));
    Click(w->Camera_Start_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s));
    const std::string folder = Data_Dir() + "/ended";
    UI__Capture_Dialog* capture_window = Start_Capture(w, folder, 1000000);
    ASSERT_NE(capture_window, nullptr);
    ASSERT_TRUE(Pump_Until([&] {
        const std::vector<Ser_File> files = Ser_Files(folder);
        return files.size() == 1 && files[0].frames >= 3;
    }, 60s)) << Shown_Boxes();

    const auto outside = [&](const std::string& setting) {
        const auto set = Run_Process({"indi_setprop", "-p", std::to_string(server.Port()), setting});
        EXPECT_EQ(set.exit_code, 0) << set.output;
    };
    const auto told_of_changes = [&] {
        int n = 0;
        for (const wxString& line : w->Kvx_Log_List->GetStrings())
            n += line.Contains("Resolution appears to be changed externally");
        return n;
    };
    // The capture the first change ends is told in a box; while it is up,
    // the frame changes too, and the window hears of it.
    Box_With_Its_Own_Loop box(
        "Critical Error", [&] { outside("Fast Camera.CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;100;80"); },
        [&] { return told_of_changes() == 2; });
    Start_Log();
    outside("Fast Camera.CCD_BINNING.HOR_BIN;VER_BIN=2;2");
    const bool settled = Pump_Until([&] {
        uint16_t width = 0, height = 0;
        if (w->Camera_Processor != nullptr) w->Camera_Processor->Get_Frame_Size(width, height);
        return width == 50 && height == 40 && w->camera_streaming.load();
    }, 60s);
    const std::string log = Stop_Log();
    ASSERT_TRUE(box.Ran()) << Shown_Boxes();
    EXPECT_TRUE(box.Done()) << "the second change did not reach the window while the box was up";
    ASSERT_TRUE(settled) << Shown_Boxes() << Log_Tail(log);

    // Each restart done before the next begins: one for both changes, or
    // one each.
    std::vector<std::string> steps;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[MAIN] Resetting the camera processing loop") != std::string::npos) steps.push_back("reset");
        if (line.find("[MAIN] Initialised the camera polymorphic object") != std::string::npos)
            steps.push_back("started");
    }
    EXPECT_TRUE(steps == std::vector<std::string>({"reset", "started"}) ||
                steps == std::vector<std::string>({"reset", "started", "reset", "started"}))
        << ::testing::PrintToString(steps) << "\n" << Log_Tail(log);
    EXPECT_EQ(Count_Shown("Critical Error"), 1) << Shown_Boxes();
    EXPECT_EQ(w->resolution_choice->GetStringSelection(), "50 x 40");
    const std::vector<Ser_File> ended = Ser_Files(folder);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].width, 160u);
    Expect_Whole(ended[0]);
    Expect_Log_Values(Capture_Log_Values(folder), {{"Resolution", "160 x 120"}, {"Binning", "1x1"},
                                                   {"Frames Captured", std::to_string(ended[0].frames)}});
    capture_window->Close(true);
    Pump_Events();

    // The stream goes on at the camera's size.
    const std::string after = Data_Dir() + "/after";
    capture_window = Start_Capture(w, after, 3);
    ASSERT_NE(capture_window, nullptr);
    ASSERT_TRUE(Pump_Until([&] { return !capture_window->Is_Run_Active(); }, 60s)) << Shown_Boxes();
    const std::vector<Ser_File> files = Ser_Files(after);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].width, 50u);
    EXPECT_EQ(files[0].height, 40u);
    EXPECT_EQ(files[0].frames, 3u);
    capture_window->Close(true);
    Pump_Events();
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

// The camera's driver goes while the camera streams and a capture records:
// stopped through the server's FIFO and started again, or ended as a
// failing driver ends (the server then starts it again). The user is told
// once, naming the camera; the capture ends whole with its log; the stream,
// the window and the panel are reset; and once the server offers the
// camera again it is chosen, connects and streams without a restart.
TEST_F(Indi_Panel_Test, ACameraWhoseDriverGoesWhileStreamingIsToldAndConnectsAgainWhenItComesBack) {
    Scripted_Driver driver(R"({"devices": [{"name": "Going Camera", "width": 64, "height": 48, "bits": 8,
        "exposure": [0.001, 10, 0.001], "exposure_value": 0.02}]})");
    struct Case {
        const char* name;
        std::function<void(Indi_Test_Server&)> go;
        std::function<void(Indi_Test_Server&)> back;
    };
    const Case cases[] = {
        {"stopped through the server's FIFO", [&](Indi_Test_Server& s) { s.Send("stop " + driver.Path() + "\n"); },
         [&](Indi_Test_Server& s) { s.Send("start " + driver.Path() + "\n"); }},
        {"ended as a failing driver ends",
         [](Indi_Test_Server& s) {
             Run_Process({"indi_setprop", "-p", std::to_string(s.Port()), "Going Camera.SCRIPT_ACTION.CRASH=On"});
         },
         [](Indi_Test_Server&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a device whose name comes first: the client library keeps the
        // device of a stopped driver unless it is the first by name.
        Indi_Test_Server server({"indi_simulator_focus", driver.Path()});
        ASSERT_TRUE(server.Started()) << server.Error();
        const Kept_Server_Log kept(server);
        Stream_Window* w = Open_Stream();
        ASSERT_TRUE(Connect_Camera(w, server, "Going Camera"));
        ASSERT_TRUE(Choose_Format(w, 0));
        Click(w->Camera_Start_Button);
        ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s));
        const std::string folder = Data_Dir() + "/" + c.name;
        ASSERT_NE(Start_Capture(w, folder, 1000000), nullptr);
        ASSERT_TRUE(Pump_Until([&] {
            const std::vector<Ser_File> files = Ser_Files(folder);
            return files.size() == 1 && files[0].frames >= 3;
        }, 60s)) << Shown_Boxes();

        c.go(server);
        ASSERT_TRUE(Pump_Until([&] { return Count_Shown("Warning") == 1; }, 30s)) << Shown_Boxes();
        Pump_For(300ms);
        EXPECT_EQ(Shown().size(), 1u) << "one box\n" << Shown_Boxes();
        EXPECT_TRUE(Shown_Text("The INDI server no longer offers the device \"Going Camera\" (device type: CAMERA)"))
            << Shown_Boxes();
        EXPECT_TRUE(Shown_Text("The capture that was running has been ended"));
        // The stream is gone, and so is the capture.
        EXPECT_FALSE(w->camera_connected.load());
        EXPECT_FALSE(w->camera_streaming.load());
        EXPECT_EQ(w->Camera_Processor, nullptr);
        EXPECT_NE(Field(5), "STATUS: Streaming");
        EXPECT_FALSE(w->capture_button->IsEnabled());
        EXPECT_EQ(Capture_Window(), nullptr);
        const std::vector<Ser_File> files = Ser_Files(folder);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_GE(files[0].frames, 3u);
        Expect_Whole(files[0]);
        Expect_Log_Values(Capture_Log_Values(folder), {{"Frames Captured", std::to_string(files[0].frames)}});
        // The panel: the server stays, the camera can be connected again.
        Device_Panel& panel = w->Camera_Panel;
        EXPECT_EQ(panel.server_button->GetLabel(), "Disconnect INDI Server");
        EXPECT_EQ(panel.device_button->GetLabel(), "Connect");
        EXPECT_EQ(w->Camera_Start_Button->GetLabel(), "Start Camera");
        EXPECT_FALSE(w->Camera_Start_Button->IsEnabled());

        c.back(server);
        ASSERT_TRUE(Pump_Until([&] {
            return panel.device_choice->GetStringSelection() == "Going Camera" && panel.device_button->IsEnabled();
        }, 30s)) << "the camera is chosen again when it comes back";
        Click(panel.device_button);
        ASSERT_TRUE(Pump_Until([&] { return panel.device_button->GetLabel() == "Disconnect" &&
                                            w->Camera_Pixel_Format_Choice->GetCount() > 0; }, 15s));
        ASSERT_TRUE(Choose_Format(w, 0));
        Click(w->Camera_Start_Button);
        EXPECT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s)) << Shown_Boxes();
        EXPECT_TRUE(Close(w));
        window_ = nullptr;
    }
}

// Another camera's driver stops while the camera in use streams into a
// capture. Told of that, Debian's client library drops the first device it
// holds by name in place of the stopped one, here the camera in use, and
// refuses its images and reports from then on. The program has the server
// describe the camera again: the stream and the capture go on, what the
// camera changes reaches the panel, what the panel sets reaches the camera,
// and nothing is told, defined anew or reset.
TEST_F(Indi_Panel_Test, AnotherDriverStoppingLeavesTheStreamingCameraStreamingAndAnswering) {
    Scripted_Driver main_driver(R"({"devices": [{"name": "Main Camera", "width": 64, "height": 48, "bits": 8,
        "exposure": [0.001, 10, 0.001], "exposure_value": 0.02, "image_counter": true,
        "description_counter": true}]})");
    Scripted_Driver spare_driver(R"({"devices": [{"name": "Spare Camera", "camera": false}]})");
    Indi_Test_Server server({main_driver.Path(), spare_driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    const Kept_Server_Log kept(server);
    Stream_Window* w = Open_Stream();
    ASSERT_TRUE(Connect_Camera(w, server, "Main Camera"));
    Device_Panel& panel = w->Camera_Panel;
    ASSERT_TRUE(Pump_Until([&] { return panel.device_choice->FindString("Spare Camera") != wxNOT_FOUND; }, 10s));
    ASSERT_TRUE(Choose_Format(w, 0));
    Click(w->Camera_Start_Button);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }, 30s));
    const std::string folder = Data_Dir() + "/beside";
    UI__Capture_Dialog* capture_window = Start_Capture(w, folder, 1000000);
    ASSERT_NE(capture_window, nullptr);
    const auto captured = [&] {
        const std::vector<Ser_File> files = Ser_Files(folder);
        return files.size() == 1 ? files[0].frames : 0u;
    };
    ASSERT_TRUE(Pump_Until([&] { return captured() >= 3; }, 60s)) << Shown_Boxes();
    const auto control = [](const std::vector<Dynamic_Control*>& records, const std::string& name) {
        for (Dynamic_Control* record : records)
            if (record->Property_Name == name) return record;
        return static_cast<Dynamic_Control*>(nullptr);
    };
    // Looked up each time: a panel that resets deletes its controls.
    const auto number = [&](const std::string& name) {
        const Dynamic_Control* record = control(w->Number_Controls, name);
        return record != nullptr && record->Spin_Ctrl != nullptr ? record->Spin_Ctrl->GetValue() : -1;
    };
    const auto fan = [&] {
        const Dynamic_Control* record = control(w->Switch_Controls, "FAN");
        return record != nullptr && record->Choice != nullptr ? record->Choice->GetSelection() : -2;
    };
    ASSERT_GE(number("IMAGES"), 0);
    ASSERT_EQ(number("DESCRIPTIONS"), 0);
    ASSERT_GE(number("CCD_GAIN"), 0);
    ASSERT_GE(fan(), -1);
    const size_t controls = w->Number_Controls.size() + w->Switch_Controls.size();
    const unsigned formats = w->Camera_Pixel_Format_Choice->GetCount();

    ASSERT_TRUE(server.Send("stop " + spare_driver.Path() + "\n"));
    ASSERT_TRUE(Pump_Until([&] { return panel.device_choice->FindString("Spare Camera") == wxNOT_FOUND; }, 15s));
    // The client has taken the removal: what follows comes after it.
    const unsigned frames = captured();
    const int counted = number("IMAGES");
    EXPECT_TRUE(Pump_Until([&] { return captured() >= frames + 10; }, 30s))
        << "the capture stalled at " << captured() << " frames\n" << Shown_Boxes();
    EXPECT_TRUE(Pump_Until([&] { return number("IMAGES") >= counted + 5; }, 30s))
        << "the camera's count stays at " << number("IMAGES");
    // The camera reports the count of descriptions asked of it ahead of the
    // description itself, while the library still refuses it: the value
    // comes with the description.
    EXPECT_TRUE(Pump_Until([&] { return number("DESCRIPTIONS") >= 1; }, 15s))
        << "a value changed before the description does not show";
    Dynamic_Control* gain = control(w->Number_Controls, "CCD_GAIN");
    ASSERT_TRUE(gain != nullptr && gain->Spin_Ctrl != nullptr) << "the controls went\n" << Shown_Boxes();
    gain->Spin_Ctrl->SetValue(250);
    Use(gain->Spin_Ctrl, wxEVT_SPINCTRL);
    EXPECT_TRUE(Pump_Until([&] { return server.Log_Text().find("Main Camera CCD_GAIN {'GAIN': '250") !=
                                        std::string::npos; }, 15s));
    // The camera reporting its connection again changes nothing either:
    // the fan's report, which follows it, reaches its control.
    kvx_test::Send_Switch(*w->INDI_Camera, "Main Camera", "CONNECTION", "CONNECT");
    kvx_test::Send_Switch(*w->INDI_Camera, "Main Camera", "FAN", "FAN_HIGH");
    EXPECT_TRUE(Pump_Until([&] { return fan() == 1; }, 15s));

    EXPECT_TRUE(Shown().empty()) << Shown_Boxes();
    EXPECT_TRUE(w->camera_streaming.load());
    EXPECT_TRUE(capture_window->Is_Run_Active());
    EXPECT_EQ(panel.device_choice->GetStringSelection(), "Main Camera");
    EXPECT_EQ(panel.device_button->GetLabel(), "Disconnect");
    EXPECT_EQ(w->Number_Controls.size() + w->Switch_Controls.size(), controls) << "controls defined again";
    EXPECT_EQ(w->Camera_Pixel_Format_Choice->GetCount(), formats);
    EXPECT_EQ(w->Camera_Pixel_Format_Choice->GetSelection(), 0) << "the chosen format was cleared";
    EXPECT_EQ(number("CCD_GAIN"), 250);

    Use(capture_window->FindWindow(UI__Capture_Dialog::Id_Stop), wxEVT_BUTTON);
    ASSERT_TRUE(Pump_Until([&] { return !capture_window->Is_Run_Active(); }, 30s));
    const std::vector<Ser_File> files = Ser_Files(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GE(files[0].frames, frames + 10);
    Expect_Whole(files[0]);
    capture_window->Close(true);
    Pump_Events();
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

TEST_F(Indi_Panel_Test, DeviceControlsAreShownAndRefusedCamerasReported) {
    Scripted_Driver driver(R"({"devices": [{"name": "Sony DSLR", "camera": false},
        {"name": "Colour Camera", "width": 32, "height": 24, "bits": 8, "cfa": "RGGB", "stream_on": true,
         "formats": [["RAW", "Raw 8"], ["RGB", "RGB 24"]]}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Stream_Window* w = Open_Stream();
    ASSERT_TRUE(Connect_Camera(w, server, "Colour Camera"));

    const Shown_Message* refused = Box("Unsupported Camera Type");
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->text.Contains("Sony DSLR ( Unsupported )"));
    EXPECT_EQ(w->Camera_Panel.device_choice->FindString("Sony DSLR"), wxNOT_FOUND);
    // The driver streamed: the client switched it off and said so.
    ASSERT_TRUE(Pump_Until([&] { return Box("Configuration Change") != nullptr; }));
    EXPECT_EQ(w->Camera_Stream_Mode_Choice->GetStringSelection(), "RAW / FITS");

    // The device page: a spin control per number element, a choice per
    // one-of-many or at-most-one switch (with "OFF" for the latter), an
    // abort button; read-only properties show nothing.
    ASSERT_TRUE(Pump_Until([&] { return w->Switch_Controls.size() >= 4 && w->Number_Controls.size() >= 4; }));
    const auto find = [&](const std::vector<Dynamic_Control*>& records, const std::string& name) -> Dynamic_Control* {
        for (Dynamic_Control* record : records)
            if (record->Property_Name == name) return record;
        return nullptr;
    };
    Dynamic_Control* gain = find(w->Number_Controls, "CCD_GAIN");
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(gain->Spin_Ctrl, nullptr);
    EXPECT_EQ(gain->Spin_Ctrl->GetValue(), 120);
    EXPECT_EQ(gain->Spin_Ctrl->GetMax(), 400);
    EXPECT_EQ(gain->Spin_Ctrl->GetToolTipText(), "Range is 0 to 400 ( Default 120.7 )");
    EXPECT_EQ(find(w->Number_Controls, "CCD_COOLER_POWER"), nullptr) << "read only";
    EXPECT_EQ(find(w->Number_Controls, "CCD_EXPOSURE"), nullptr);
    Dynamic_Control* fan = find(w->Switch_Controls, "FAN");
    ASSERT_NE(fan, nullptr);
    ASSERT_NE(fan->Choice, nullptr);
    EXPECT_EQ(fan->Choice->GetCount(), 3u);
    EXPECT_EQ(fan->Choice->GetStringSelection(), "OFF") << "no fan speed is on";
    EXPECT_NE(find(w->Switch_Controls, "CCD_ABORT_EXPOSURE"), nullptr);
    EXPECT_EQ(find(w->Switch_Controls, "GUIDER_ABORT_EXPOSURE"), nullptr);

    // Using them sends to the device, whose answers come back to them.
    gain->Spin_Ctrl->SetValue(250);
    Use(gain->Spin_Ctrl, wxEVT_SPINCTRL);
    fan->Choice->SetSelection(1);
    Use(fan->Choice, wxEVT_CHOICE);
    ASSERT_TRUE(Pump_Until([&] {
        return w->INDI_Camera->getDevice("Colour Camera").getSwitch("FAN").findOnSwitchIndex() == 1 &&
               w->INDI_Camera->getDevice("Colour Camera").getNumber("CCD_GAIN")[0].getValue() == 250;
    }));
    fan->Choice->SetSelection(2);  // "OFF"
    Use(fan->Choice, wxEVT_CHOICE);
    ASSERT_TRUE(Pump_Until(
        [&] { return w->INDI_Camera->getDevice("Colour Camera").getSwitch("FAN").findOnSwitchIndex() == -1; }));

    // The device going away takes its controls with it.
    Click(w->Camera_Panel.device_button);
    ASSERT_TRUE(Pump_Until([&] { return w->Camera_Panel.device_button->GetLabel() == "Connect"; }, 10s));
    EXPECT_TRUE(w->Number_Controls.empty());
    EXPECT_TRUE(w->Switch_Controls.empty());
    EXPECT_FALSE(w->Camera_Start_Button->IsEnabled());
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

TEST_F(Indi_Panel_Test, ACameraConnectedBeforeThePanelFollowsItGivesItsCaptureFormats) {
    // The driver keeps its camera's properties defined across the
    // reconnection that following a connected camera makes: they reach the
    // panel only from what the client library already holds.
    Scripted_Driver driver(R"({"devices": [{"name": "Steady Camera", "keep_on_disconnect": true,
        "formats": [["RAW", "Raw 8"], ["RGB", "RGB 24"]]}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    {
        // Another program connects the camera first, once it is announced.
        INDI_Event_Recorder other_window;
        Korvinex_INDI::indi_cam other(&other_window);
        other.Connect_Server(server.Host(), server.Port());
        ASSERT_TRUE(other_window.Wait_For(INDI_Device_Added, "Steady Camera"));
        other.Connect_Device("Steady Camera");
        ASSERT_TRUE(Pump_Until([&] { return other.Is_Device_Connected("Steady Camera"); }));
        other.Disconnect_Server(true);
    }
    Stream_Window* w = Open_Stream();
    Device_Panel& panel = w->Camera_Panel;
    panel.host_field->SetValue(server.Host());
    panel.port_field->SetValue(wxString::Format("%d", server.Port()));
    Click(panel.server_button);
    ASSERT_TRUE(Pump_Until([&] { return panel.device_choice->FindString("Steady Camera") != wxNOT_FOUND; }, 10s));
    // Choosing the connected camera follows it.
    panel.device_choice->SetStringSelection("Steady Camera");
    Use(panel.device_choice, wxEVT_CHOICE);
    ASSERT_TRUE(Pump_Until([&] { return w->Camera_Pixel_Format_Choice->GetCount() == 2; }, 15s));
    EXPECT_EQ(panel.device_button->GetLabel(), "Disconnect");
    EXPECT_EQ(Box("Camera Error"), nullptr);
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

TEST_F(Indi_Panel_Test, MissingCaptureFormatsAreToldOnceHoweverOftenTheCameraReportsItsConnection) {
    // A camera without CCD_CAPTURE_FORMAT that reports its connection four
    // more times after connecting.
    Scripted_Driver driver(
        R"({"devices": [{"name": "Formatless Camera", "capture_format": false, "connection_pulses": 4}]})");
    Indi_Test_Server server({driver.Path()});
    ASSERT_TRUE(server.Started()) << server.Error();
    Stream_Window* w = Open_Stream();
    Device_Panel& panel = w->Camera_Panel;
    panel.host_field->SetValue(server.Host());
    panel.port_field->SetValue(wxString::Format("%d", server.Port()));
    Click(panel.server_button);
    ASSERT_TRUE(Pump_Until([&] { return panel.device_choice->FindString("Formatless Camera") != wxNOT_FOUND; }, 10s));
    panel.device_choice->SetStringSelection("Formatless Camera");
    Use(panel.device_choice, wxEVT_CHOICE);
    Click(panel.device_button);
    // Every report has reached the client once the last count has.
    ASSERT_TRUE(Pump_Until(
        [&] {
            const INDI::PropertyNumber pulses = w->INDI_Camera->getDevice("Formatless Camera").getNumber("PULSES");
            return pulses.isValid() && pulses[0].getValue() == 4;
        },
        60s));
    Pump_Events();
    EXPECT_EQ(Count_Shown("Camera Error"), 1);
    const Shown_Message* told = Box("Camera Error");
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(told->text.Contains("CCD_CAPTURE_FORMAT is null")) << told->text;
    EXPECT_EQ(panel.device_button->GetLabel(), "Disconnect") << "the camera stays connected all the same";
    EXPECT_TRUE(Close(w));
    window_ = nullptr;
}

}  // namespace
}  // namespace kvx_test
