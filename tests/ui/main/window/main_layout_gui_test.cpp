// Every window the menus, buttons and observatory panels of the main window
// open, opened through the real window at the default font size and at
// "Largest": no shown control lies outside its window or its scrolled area,
// no two overlap, every text has the room it needs, the window with its
// frame and its buttons lies inside the screen's work area, a window that
// waits for an answer stands above the others, its close box closes it, and
// the toolkit gives no warning from the window's opening to its destruction.
// A window that can be opened here joins the table of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/loopback_http_server.h"
#include "cameras/makers/filterwheel/filterwheel_connect_dialog.h"
#include "cameras/system/dslr_output_formats_dialog.h"
#include "core/dialog_test_support.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "indi/ui/indi_configurator_dialog.h"
#include "profiles/object_browser_dialog.h"
#include "kvx_sim_control.h"
#include "support/layout_checks.h"
#include "support/window_inspector.h"
#include "ui/capture/capture_window.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/window/main_ids.h"
#include "ui/mount/mount_time_dialog.h"

namespace kvx_test {
namespace {

using namespace Main_Id;

// The main window with the real connection dialog unless a test chooses
// what the dialog does.
class Layout_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;

    // The next "Connect Filter Wheel" connects the first wheel listed, as
    // the user does in its dialog, without showing it.
    bool connect_wheel = false;

protected:
    int Run_Connection_Dialog(std::unique_ptr<Korvinex::Cam_Processor>* slot, int* a, int* b, bool* c) override {
        if (dialog) return Stream_Window::Run_Connection_Dialog(slot, a, b, c);
        return UI__Korvinex_Capture::Run_Connection_Dialog(slot, a, b, c);
    }
    void Run_Filter_Wheel_Connect_Dialog() override {
        if (!connect_wheel) return UI__Korvinex_Capture::Run_Filter_Wheel_Connect_Dialog();
        connect_wheel = false;
        UI__FilterWheel_Connect d("Filter Wheel Connect", &filter_wheel, &filter_wheel_connected);
        auto* box = dynamic_cast<wxComboBox*>(d.FindWindow(UI__FilterWheel_Connect::Id_Wheel));
        if (box == nullptr) return;
        for (wxEventType type : {wxEVT_COMBOBOX_DROPDOWN, wxEVT_COMBOBOX}) {
            if (type == wxEVT_COMBOBOX) box->SetSelection(0);
            wxCommandEvent event(type, UI__FilterWheel_Connect::Id_Wheel);
            event.SetEventObject(box);
            event.SetInt(0);
            box->GetEventHandler()->ProcessEvent(event);
        }
        dialog_test::Click(&d, UI__FilterWheel_Connect::Id_Ok);
    }
};

// What the main window holds while the window is opened: no camera, the
// stand-in ZWO camera (8-bit RAW, or 16-bit), or a fake digital camera.
enum class Camera { None, Zwo, Zwo_16_Bit, Digital };

struct Window_Case {
    const char* name;  // for the test's name
    Camera camera;
    std::function<void(Layout_Window*)> open;  // what the user does
    std::vector<std::string> titles;           // the windows that open, in turn
    // What the user has done before, with the windows it opened left open
    // (they are not looked at).
    std::function<void(Layout_Window*)> before = nullptr;
    // What the user does in the windows in place of closing them.
    std::vector<Window_Inspector::Action> actions = {};
};

// The digital camera of the cases; it outlives the windows, which may hold
// its processor to the end.
Fake_Gphoto& Digital_Cameras() {
    static Fake_Gphoto gphoto;
    return gphoto;
}

void Menu(Layout_Window* w, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(w);
    w->ProcessWindowEvent(event);
}

std::function<void(Layout_Window*)> Menu_Item(int id) {
    return [id](Layout_Window* w) { Menu(w, id); };
}
std::function<void(Layout_Window*)> Button_Press(int id) {
    return [id](Layout_Window* w) { kvx_test::Press_Button(w, id); };
}

// The main window itself: the window, and both columns within their width
// (they scroll only down).
const std::function<void(Layout_Window*)> Main_Window;

// ---- The capture window and what it opens.

UI__Capture_Dialog* Capture_Window() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* window = dynamic_cast<UI__Capture_Dialog*>(top); window != nullptr && !window->IsBeingDeleted())
            return window;
    return nullptr;
}

// "C&apture Data" without its first notices (the CaptureWindow case looks
// at those), the window left open.
void Open_Capture_Window(Layout_Window* w) {
    Show_Again_Flags[Show_Again_Undebayered] = false;
    Show_Again_Flags[Show_Again_Roi_Nudge] = false;
    kvx_test::Press_Button(w, Button_Capture);
    EXPECT_TRUE(Pump_Until([] { return Capture_Window() != nullptr && Capture_Window()->IsShownOnScreen(); }));
}

// Picks an entry of one of the capture window's choices, as the user does.
void Choose_In_Capture_Window(int id, int entry) {
    UI__Capture_Dialog* capture = Capture_Window();
    auto* choice = capture != nullptr ? dynamic_cast<wxChoice*>(capture->FindWindow(id)) : nullptr;
    ASSERT_NE(choice, nullptr) << id;
    choice->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(choice);
    event.SetInt(entry);
    choice->GetEventHandler()->ProcessEvent(event);
}

void Click_In_Capture_Window(int id) {
    UI__Capture_Dialog* capture = Capture_Window();
    wxWindow* button = capture != nullptr ? capture->FindWindow(id) : nullptr;
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// The capture window's button; the entry of a choice picked first (the save
// format: its "Options" button takes the id of the format's dialog).
std::function<void(Layout_Window*)> Capture_Window_Button(int id, int choice = -1, int entry = -1) {
    return [=](Layout_Window*) {
        if (choice >= 0) Choose_In_Capture_Window(choice, entry);
        Click_In_Capture_Window(id);
    };
}

// ---- The filter wheel: the stand-in EFW wheel, connected from the menu.

void Connect_Wheel(Layout_Window* w) {
    w->connect_wheel = true;
    Menu(w, Menu_Wheel_Connect);
    EXPECT_TRUE(w->GetMenuBar()->IsEnabled(Menu_Wheel_Config)) << "no wheel connected";
}

// ---- The digital camera's output formats, as the connection dialog opens
// them when the camera is chosen.

void Open_Digital_Output_Formats(Layout_Window* w) {
    Fake_Gphoto& gphoto = Digital_Cameras();
    gphoto.cameras = {Canon_Camera()};
    auto camera = std::make_unique<Korvinex::dslr_Processor>(gphoto);
    camera->Count_Cameras();
    camera->Open_Camera(0);
    std::unique_ptr<Korvinex::Cam_Processor> slot = std::move(camera);
    Run_Dslr_Output_Formats(w, &slot, "RAW");
}

// ---- Windows opened from a button of another window. The button is
// pressed once the inspector's look is over, from the window's own events,
// so that a modal window it opens is looked at from inside its loop.

Window_Inspector::Action Then_Press(const std::string& title, int id) {
    return {title, [id](wxWindow* window) {
                window->CallAfter([window, id] { dialog_test::Click(static_cast<wxDialog*>(window), id); });
                return false;
            }};
}

// ---- "Check for New Version", answered by a server of the test's own that
// offers a newer release.

void Check_For_New_Version(Layout_Window* w) {
    Loopback_Http_Server server(Loopback_Http_Server::Answer::Body, "2.2\n");
    ::setenv("KVX_VERSION_CHECK_SERVER", server.Address().c_str(), 1);
    // The check asks and shows its answer before the menu item returns.
    Menu(w, Menu_Check_Version);
    ::setenv("KVX_VERSION_CHECK_SERVER", "http://127.0.0.1:9", 1);
}

const std::vector<Window_Case>& Cases() {
    static const std::vector<Window_Case> cases = {
        {"MainWindow", Camera::None, Main_Window, {}},
        {"MainWindowWithCamera", Camera::Zwo, Main_Window, {}},
        // The menus.
        {"OutputFormat", Camera::None, Menu_Item(Menu_Output_Format), {"Output Options"}},
        {"RunDuration", Camera::None, Menu_Item(Menu_Run_Duration), {"Run Duration"}},
        {"MonitorTimeouts", Camera::None, Menu_Item(Menu_Monitor_Timeouts), {"Camera Timeout Options"}},
        {"SnapshotSettings", Camera::None, Menu_Item(Menu_Snapshot_Settings), {"Snapshot Configuration"}},
        {"FrameLag", Camera::None, Menu_Item(Menu_Frame_Lag), {"Frame Lag Control"}},
        {"MotionDetection", Camera::None, Menu_Item(Menu_Motion_Detection), {"Motion Detection"}},
        {"CaptureFlats", Camera::Zwo, Menu_Item(Menu_Capture_Flats), {"Calibration Frames - Flat Fields"}},
        {"CaptureDarks", Camera::Zwo, Menu_Item(Menu_Capture_Dark), {"Calibration Frames - Dark Frames"}},
        {"CaptureBias", Camera::Zwo, Menu_Item(Menu_Capture_Bias), {"Calibration Frames - Bias Frames"}},
        {"SaturationSensitivity", Camera::None, Menu_Item(Menu_Saturation_Sensitivity), {"Saturation Sensitivity"}},
        {"CustomReticle", Camera::None, Menu_Item(Menu_Reticle_Custom_Config), {"Custom Reticle Configuration"}},
        {"WheelConnect", Camera::None, Menu_Item(Menu_Wheel_Connect), {"Filter Wheel Connect"}},
        {"FitsMetadata", Camera::None, Menu_Item(Menu_Fits_Metadata), {"FITS Metadata"}},
        {"SerMetadata", Camera::None, Menu_Item(Menu_Ser_Metadata), {"Observer Information"}},
        {"AviFrameRate", Camera::None, Menu_Item(Menu_Avi_Frame_Rate), {"AVI Options"}},
        {"About", Camera::None, Menu_Item(Menu_About), {"About"}},
        {"SystemInformation", Camera::None, Menu_Item(Menu_System_Information), {"System Information"}},
        {"Donate", Camera::None, Menu_Item(Menu_Donate), {"Donate"}},
        {"NewVersion", Camera::None, Check_For_New_Version, {"New Version"}},
        // The buttons of the main window.
        {"ConnectCamera", Camera::None, Button_Press(Button_Connect_Camera), {"Connect Camera"}},
        {"SnapshotConfig", Camera::Zwo, Button_Press(Button_Snapshot_Config), {"Snapshot Configuration"}},
        {"CustomResolution", Camera::Zwo, Button_Press(Button_Custom_Resolution), {"Custom Resolution"}},
        {"ProfileNew", Camera::Zwo, Button_Press(Button_Profile_New), {"Create New Profile"}},
        {"ProfileManage", Camera::Zwo, Button_Press(Button_Profile_Manage), {"Manage Profiles"}},
        // The capture window, with its first notices, and what it opens.
        {"CaptureWindow", Camera::Zwo, Button_Press(Button_Capture), {"Information", "Information", "Vuvadur"}},
        {"CaptureWindowSixteenBit", Camera::Zwo_16_Bit, Button_Press(Button_Capture),
         {"Information", "Information", "Vuvadur"}},
        {"CaptureAdvanced", Camera::Zwo, Capture_Window_Button(UI__Capture_Dialog::Id_Advanced), {"Options"},
         Open_Capture_Window},
        {"CaptureAviOptions", Camera::Zwo,
         Capture_Window_Button(UI__Capture_Dialog::Id_Avi_Options, UI__Capture_Dialog::Id_Save_Format, 0),
         {"AVI Options"}, Open_Capture_Window},
        {"CaptureSerOptions", Camera::Zwo,
         Capture_Window_Button(UI__Capture_Dialog::Id_Ser_Options, UI__Capture_Dialog::Id_Save_Format, 3),
         {"Observer Information"}, Open_Capture_Window},
        {"CaptureFitsOptions", Camera::Zwo,
         Capture_Window_Button(UI__Capture_Dialog::Id_Fits_Options, UI__Capture_Dialog::Id_Save_Format, 5),
         {"FITS Metadata"}, Open_Capture_Window},
        {"CaptureFrameLimitSetup", Camera::Zwo,
         Capture_Window_Button(UI__Capture_Dialog::Id_Setup, UI__Capture_Dialog::Id_Run_Mode, 0), {"Options"},
         Open_Capture_Window},
        {"CaptureTimeLimitSetup", Camera::Zwo,
         Capture_Window_Button(UI__Capture_Dialog::Id_Setup, UI__Capture_Dialog::Id_Run_Mode, 1), {"Options"},
         Open_Capture_Window},
        {"CaptureTimelapseSetup", Camera::Zwo,
         Capture_Window_Button(UI__Capture_Dialog::Id_Setup, UI__Capture_Dialog::Id_Run_Mode, 2), {"Options"},
         Open_Capture_Window},
        {"CaptureManualSetup", Camera::Zwo,
         Capture_Window_Button(UI__Capture_Dialog::Id_Setup, UI__Capture_Dialog::Id_Run_Mode, 3), {"Options"},
         Open_Capture_Window},
        {"CaptureMotionSetup", Camera::Zwo, Capture_Window_Button(UI__Capture_Dialog::Id_Motion_Setup),
         {"Motion Detection"},
         [](Layout_Window* w) {
             w->capture_state.Make_Motion_Settings().enabled.store(true);
             Open_Capture_Window(w);
         }},
        // The filter wheel.
        {"WheelConfiguration", Camera::None, Menu_Item(Menu_Wheel_Config), {"Filter Wheel Configuration"},
         Connect_Wheel},
        {"CaptureWindowWithWheel", Camera::Zwo, Button_Press(Button_Capture), {"Vuvadur"},
         [](Layout_Window* w) {
             Connect_Wheel(w);
             Show_Again_Flags[Show_Again_Undebayered] = false;
             Show_Again_Flags[Show_Again_Roi_Nudge] = false;
         }},
        {"CaptureNameFilters", Camera::Zwo, Capture_Window_Button(UI__Capture_Dialog::Id_Name_Filters),
         {"Filter Wheel Configuration"},
         [](Layout_Window* w) {
             Connect_Wheel(w);
             Open_Capture_Window(w);
         }},
        // The digital camera.
        {"MainWindowWithDigitalCamera", Camera::Digital, Main_Window, {}},
        {"DigitalOutputFormats", Camera::None, Open_Digital_Output_Formats, {""}},
        {"CaptureWindowDigitalCamera", Camera::Digital, Button_Press(Button_Capture), {"Vuvadur"}},
        {"MiscContact", Camera::None, Button_Press(Button_Misc_Contact), {"Contact Information"}},
        // The observatory panels.
        {"Equipment", Camera::None, Button_Press(Obs_Equipment), {"Korvinex - Equipment Profile"}},
        {"SiteLocation", Camera::None, Button_Press(Obs_Site_Location), {"Geographical Location"}},
        {"IndiControlPanel", Camera::None, Button_Press(Obs_INDI_Control_Panel), {"INDI Server Login"}},
        {"IndiConfigurator", Camera::None, Button_Press(Obs_INDI_Configurator), {"INDI Configurator"}},
        {"IndiConfiguratorAddDriver", Camera::None, Button_Press(Obs_INDI_Configurator),
         {"INDI Configurator", "Add INDI Driver", "INDI Configurator"}, nullptr,
         {Then_Press("INDI Configurator", UI_Indi_Configurator::Id_Add_Driver)}},
        {"MountTime", Camera::None, Button_Press(Obs_Mount_Time), {"Date and Time Settings"}},
        {"MountTimePicker", Camera::None, Button_Press(Obs_Mount_Time),
         {"Date and Time Settings", "Date / Time Picker", "Date and Time Settings"}, nullptr,
         {Then_Press("Date and Time Settings", UI_MountTime::Id_Set_Date_Time)}},
        {"ObjectList", Camera::None, Button_Press(Obs_Mount_Objects), {"Korvinex - Object List"}},
        {"ObjectListCustomObject", Camera::None, Button_Press(Obs_Mount_Objects),
         {"Korvinex - Object List", "Add Custom Object", "Korvinex - Object List"}, nullptr,
         {Then_Press("Korvinex - Object List", UI_Objects::Id_Add_Custom)}},
        {"PreciseGoto", Camera::None, Button_Press(Obs_Mount_Precise_Goto), {"Astrometry"}},
        // Boxes of the main window while the capture window, kept on top, is
        // up: each stands above it.
        {"AboutOverCaptureWindow", Camera::Zwo, Menu_Item(Menu_About), {"About"}, Open_Capture_Window},
        {"MotionDetectionOverCaptureWindow", Camera::Zwo, Menu_Item(Menu_Motion_Detection), {"Motion Detection"},
         Open_Capture_Window},
        {"ContactOverCaptureWindow", Camera::Zwo, Button_Press(Button_Misc_Contact), {"Contact Information"},
         Open_Capture_Window},
    };
    return cases;
}

struct Layout_Param {
    const Window_Case* window;
    int font_size;  // what Options -> "Font Size" adds to every font
};

void PrintTo(const Layout_Param& p, std::ostream* os) { *os << p.window->name << " at +" << p.font_size; }

class Every_Window : public Main_Stream_Test, public ::testing::WithParamInterface<Layout_Param> {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        Font_Size_Addition = 0;
        kvx_sim::Reset();
    }

    void SetUp() override {
        Main_Stream_Test::SetUp();
        kvx_sim::Reset();
        kvx_sim::Set_Wheels({kvx_sim::Wheel_Model{}});
    }

    Layout_Window* Open_Main(Camera camera) {
        Font_Size_Addition = GetParam().font_size;
        // The size of a first run: maximised where a window manager runs,
        // else the fixed start size. Any capture started here ends after a
        // few frames: a test never fills the disk.
        Write_Settings(First_Run_Size(), "[Capture_Parameters]\nrun_duration_opt=0\nrun_duration_frames=5\n");
        auto* window = Open_Stream<Layout_Window>();
        EXPECT_TRUE(Wait_Managed(window, true)) << Managed_State(window);
        recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{}, true);
        switch (camera) {
            case Camera::None: break;
            case Camera::Zwo:
            case Camera::Zwo_16_Bit: {
                const int format = camera == Camera::Zwo ? 0 : 1;
                window->dialog = [format](std::unique_ptr<Korvinex::Cam_Processor>* slot) {
                    return Open_Zwo(slot, format);
                };
                Connect();
                EXPECT_TRUE(Pump_Until([&] { return Field(5) == "STATUS: Streaming"; }, std::chrono::seconds(20)))
                    << Field(5);
                break;
            }
            case Camera::Digital:
                Digital_Cameras().cameras = {Canon_Camera()};
                window->dialog = Dslr_Connection(Digital_Cameras(), 1);
                Connect();
                EXPECT_TRUE(Pump_Until([&] { return Field(5) == "STATUS: DSLR Connected"; }, std::chrono::seconds(20)))
                    << Field(5);
                break;
        }
        window->dialog = nullptr;
        return window;
    }
};

TEST_P(Every_Window, ShowsAllItHoldsWhole) {
    const Window_Case& c = *GetParam().window;
    Toolkit_Warnings warnings;
    Layout_Window* window = Open_Main(c.camera);
    if (c.before) c.before(window);
    if (!c.open) {
        // Laid out again as the window does for a change of its rows.
        window->Layout();
        Pump_For(std::chrono::milliseconds(300));
        for (const std::string& fault : Window_Faults(window)) ADD_FAILURE() << fault;
        for (wxScrolledWindow* column : {window->Scroll_Window, window->control_column})
            for (const std::string& cut : Cut_Off_Horizontally(column)) ADD_FAILURE() << "a column: " << cut;
    } else {
        Window_Inspector inspector(window, c.actions);
        c.open(window);
        EXPECT_TRUE(Pump_Until([&] { return !inspector.Busy(); }, std::chrono::seconds(30)))
            << "a window stayed open";
        // What the toolkit says as the windows are destroyed counts too.
        EXPECT_TRUE(Pump_Until([&] { return inspector.All_Destroyed(); }, std::chrono::seconds(10)))
            << "a closed window was not destroyed";
        EXPECT_EQ(inspector.Titles(), c.titles);
        EXPECT_EQ(inspector.Actions_Left(), 0u);
        for (const std::string& fault : inspector.Faults()) ADD_FAILURE() << fault;
    }
    for (const std::string& message : warnings.Take()) ADD_FAILURE() << "the toolkit warned: " << message;
    // Looking at the windows saves no frame (were it to, the run would end
    // after the few frames the settings give).
    EXPECT_FALSE(window->capture_state.capturing.load()) << "a capture was started";
}

std::vector<Layout_Param> All_Params() {
    std::vector<Layout_Param> params;
    for (const Window_Case& c : Cases())
        for (int font : {0, 3}) params.push_back({&c, font});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Every_Window, ::testing::ValuesIn(All_Params()),
                         [](const ::testing::TestParamInfo<Layout_Param>& info) {
                             return std::string(info.param.window->name) +
                                    (info.param.font_size == 0 ? "_Default" : "_Largest");
                         });

}  // namespace
}  // namespace kvx_test
