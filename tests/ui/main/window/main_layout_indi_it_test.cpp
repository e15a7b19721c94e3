// The windows the observatory panels open once INDI devices are connected,
// against Debian's simulators and the test focuser on a loopback indiserver,
// opened through the real main window at the default font size and at
// "Largest": no shown control lies outside its window or its scrolled area,
// no two overlap, every text has the room it needs, the window with its
// frame and its buttons lies inside the screen's work area, its close box
// closes it, and the toolkit gives no warning from the window's opening to
// its destruction. A window that needs a device joins the table of cases
// here; the others are in main_layout_gui_test.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <wx/button.h>
#include <wx/notebook.h>

#include "astro/astro_clock.h"
#include "core/dialog_test_support.h"
#include "core/paths.h"
#include "indi/ui/indi_control_panel.h"
#include "indi/ui/indi_server_login_dialog.h"
#include "profiles/kvx_database.h"
#include "support/layout_checks.h"
#include "support/window_inspector.h"
#include "ui/main/observatory/observatory_test_support.h"
#include "ui/main/window/main_ids.h"
#include "ui/mount/focuser_limits_wizard.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using Action = Window_Inspector::Action;

// The kinds of the observatory panels.
constexpr int Mount = 0;
constexpr int Camera = 1;
constexpr int Wheel = 2;
constexpr int Focuser = 3;

struct Device {
    int kind;
    const char* name;  // as the server lists it
};

const Device Telescope{Mount, "Telescope Simulator"};
const Device Ccd{Camera, "CCD Simulator"};
const Device Filters{Wheel, "Filter Simulator"};
const Device Test_Focuser{Focuser, "Test Focuser"};
// Debian's simulator, without sync, stop and reverse.
const Device Simulated_Focuser{Focuser, "Focuser Simulator"};

struct Indi_Window_Case {
    const char* name;             // for the test's name
    std::vector<Device> devices;  // connected in their panels first
    // What the user does; none: the main window itself is looked at.
    std::function<void(Observatory_Window*)> open;
    std::vector<std::string> titles;  // the windows that open, in turn
    // What the user does in them in place of closing them.
    std::vector<Action> actions = {};
    // The answers to the message boxes while the window opens (then OK).
    std::deque<int> answers = {};
    // Whether it is looked at at "Largest" too.
    bool largest = true;
};

std::function<void(Observatory_Window*)> Button_Press(int id) {
    return [id](Observatory_Window* w) { kvx_test::Press_Button(w, id); };
}

// The "Connection Setup" button of a kind's panel.
std::function<void(Observatory_Window*)> Connection_Setup(int kind) {
    const int id = 30024 + (kind == Mount ? 0 : kind == Camera ? 1 : kind == Focuser ? 2 : 3);
    return [id](Observatory_Window* w) { kvx_test::Press_Button(w, id); };
}

// The server of the running case, for the cases that connect a device
// while the windows are looked at.
const Indi_Test_Server* Running_Server = nullptr;

::testing::AssertionResult Connect_To(Observatory_Window* w, const Device& device);

void Click_In(wxWindow* window, int id) { dialog_test::Click(static_cast<wxDialog*>(window), id); }

// The wizard's pages, each looked at, from the first to the last.
std::vector<Action> Wizard_Pages() {
    std::vector<Action> actions;
    for (int page = 1; page < UI_Focuser_Limits::Page_Count; ++page)
        actions.push_back({"Setup Focuser Limits", [](wxWindow* d) {
                             Click_In(d, UI_Focuser_Limits::Id_Next);
                             return false;
                         }});
    return actions;
}

// The control panel's every page in turn: each device's tab, and within it
// each of its property groups.
Action Every_Property_Page() {
    auto turned = std::make_shared<size_t>(0);
    return {"INDI Control Panel", [turned](wxWindow* window) {
                wxNotebook* devices = static_cast<UI_Indi_Gui*>(window)->Devices();
                const auto groups_of = [devices](size_t d) -> wxNotebook* {
                    for (wxWindow* child : devices->GetPage(d)->GetChildren())
                        if (auto* groups = dynamic_cast<wxNotebook*>(child)) return groups;
                    return nullptr;
                };
                std::vector<std::pair<size_t, size_t>> pages;
                for (size_t d = 0; d < devices->GetPageCount(); ++d) {
                    wxNotebook* groups = groups_of(d);
                    const size_t count = groups != nullptr ? groups->GetPageCount() : 1;
                    for (size_t g = 0; g < count; ++g) pages.emplace_back(d, g);
                }
                const size_t next = ++*turned;
                if (next >= pages.size()) return false;
                devices->SetSelection(pages[next].first);
                if (wxNotebook* groups = groups_of(pages[next].first)) groups->SetSelection(pages[next].second);
                return next + 1 < pages.size();
            }};
}

// The titles of the windows looked at, each once however often in turn (a
// window whose pages were turned).
std::vector<std::string> In_Turn(const std::vector<std::string>& titles) {
    std::vector<std::string> once;
    for (const std::string& title : titles)
        if (once.empty() || once.back() != title) once.push_back(title);
    return once;
}

const std::vector<Indi_Window_Case>& Cases() {
    static const std::vector<Indi_Window_Case> cases = {
        {"MainWindowWithEveryDevice", {Telescope, Ccd, Filters, Test_Focuser}, nullptr, {}},
        // The INDI control panel, logged in to the server.
        {"IndiControlPanel",
         {Telescope},
         Button_Press(Main_Id::Obs_INDI_Control_Panel),
         {"INDI Server Login", "INDI Control Panel"},
         {{"INDI Server Login",
           [](wxWindow* d) {
               Click_In(d, UI_Indi_Connect::Id_Connect);
               return false;
           }},
          Every_Property_Page()}},
        // Each panel's "Connection Setup".
        {"MountConnectionSetup", {Telescope}, Connection_Setup(Mount), {"Connection Parameters"}},
        {"CameraConnectionSetup", {Ccd}, Connection_Setup(Camera), {"Connection Parameters"}},
        {"FocuserConnectionSetup", {Test_Focuser}, Connection_Setup(Focuser), {"Connection Parameters"}},
        {"WheelConnectionSetup", {Filters}, Connection_Setup(Wheel), {"Connection Parameters"}},
        // The focuser's presets and limits.
        {"FocusPresets", {Test_Focuser}, Button_Press(Main_Id::Obs_Focuser_Add_Preset), {"Focus Profiles"}},
        {"FocuserLimitsWizard",
         {Test_Focuser},
         Button_Press(Main_Id::Obs_Focuser_Set_Limits),
         {"Setup Focuser Limits"},
         Wizard_Pages()},
        // Its first page telling what a focuser without them cannot do.
        {"FocuserLimitsWizardWithoutSyncStopOrReverse",
         {Simulated_Focuser},
         Button_Press(Main_Id::Obs_Focuser_Set_Limits),
         {"Setup Focuser Limits"},
         Wizard_Pages()},
        // The filter wheel's names.
        {"FilterNaming", {Filters}, Button_Press(Main_Id::Obs_Wheel_Rename_All), {"Filter Rename"}},
        // The mount panel: the site asked for when a mount connects without
        // one, and the dialogs of its buttons with the mount connected.
        {"MountConnectsWithoutSite",
         {},
         [](Observatory_Window* w) { EXPECT_TRUE(Connect_To(w, Telescope)); },
         {"Geographical Location"},
         {},
         {wxID_YES}},
        {"MountSiteLocation", {Telescope}, Button_Press(Main_Id::Obs_Site_Location), {"Geographical Location"}},
        {"MountTime", {Telescope}, Button_Press(Main_Id::Obs_Mount_Time), {"Date and Time Settings"}},
        {"MountObjectList", {Telescope}, Button_Press(Main_Id::Obs_Mount_Objects), {"Korvinex - Object List"}},
        {"MountPreciseGoto", {Telescope}, Button_Press(Main_Id::Obs_Mount_Precise_Goto), {"Astrometry"}},
    };
    return cases;
}

struct Layout_Param {
    const Indi_Window_Case* window;
    int font_size;  // what Options -> "Font Size" adds to every font
};

void PrintTo(const Layout_Param& p, std::ostream* os) { *os << p.window->name << " at +" << p.font_size; }

class Every_Device_Window : public Observatory_Test, public ::testing::WithParamInterface<Layout_Param> {
public:
    // Connects the device in its panel and waits for its first reports, as
    // a user sees them before using the panel's buttons.
    static ::testing::AssertionResult Connect(Observatory_Window* w, const Device& device) {
        auto connected = Connect_Device(w, device.kind, *Running_Server, device.name);
        if (!connected) return connected;
        const std::function<bool()> reported[] = {
            [w] { return w->Mount_Ra_Text->GetLabel() != "No Data"; },
            [] { return true; },
            [w] { return w->Filter_Combo->GetCount() > 0; },
            [w] { return w->Focuser_Position_Text->GetLabel().IsNumber(); },
        };
        if (!Pump_Until(reported[device.kind], 10s))
            return ::testing::AssertionFailure() << device.name << " reported nothing";
        return ::testing::AssertionSuccess();
    }

protected:
    void SetUp() override {
        Observatory_Test::SetUp();
        // A winter night at the default site: the Sun is down.
        Korvinex::Set_Astro_Clock(1705276800);  // 2024-01-15 00:00 UTC
        Kvx_Database database(Kvx_Database::Focus_Database);
        database.Add_Focus_Profile("Ha", 42000);
        database.Add_Focus_Limit("Cold", 80000);
    }
    void TearDown() override {
        Observatory_Test::TearDown();
        Running_Server = nullptr;
        Font_Size_Addition = 0;
        Korvinex::Use_System_Clock();
    }
};

::testing::AssertionResult Connect_To(Observatory_Window* w, const Device& device) {
    return Every_Device_Window::Connect(w, device);
}

TEST_P(Every_Device_Window, ShowsAllItHoldsWhole) {
    const Indi_Window_Case& c = *GetParam().window;
    Indi_Test_Server server(
        {"indi_simulator_telescope", "indi_simulator_ccd", "indi_simulator_wheel", KVX_TEST_FOCUSER,
         "indi_simulator_focus"});
    ASSERT_TRUE(server.Started()) << server.Error();
    Running_Server = &server;
    Toolkit_Warnings warnings;
    Font_Size_Addition = GetParam().font_size;
    // The size of a first run: maximised where a window manager runs, else
    // the fixed start size.
    Write_Settings(First_Run_Size());
    Observatory_Window* w = Open_Observatory();
    EXPECT_TRUE(Wait_Managed(w, true)) << Managed_State(w);
    w->Advanced_Config.ip_gui = server.Host();
    w->Advanced_Config.port_gui = server.Port();
    for (const Device& device : c.devices) ASSERT_TRUE(Connect_To(w, device));
    // Message boxes are answered; every other window opens.
    recorder_ = std::make_unique<Message_Box_Recorder>(c.answers, true);
    if (!c.open) {
        w->Layout();
        Pump_For(300ms);
        for (const std::string& fault : Window_Faults(w)) ADD_FAILURE() << fault;
        for (wxScrolledWindow* column : {w->Scroll_Window, w->control_column})
            for (const std::string& cut : Cut_Off_Horizontally(column)) ADD_FAILURE() << "a column: " << cut;
    } else {
        Window_Inspector inspector(w, c.actions);
        c.open(w);
        EXPECT_TRUE(Pump_Until([&] { return !inspector.Busy(); }, 30s)) << "a window stayed open";
        // What the toolkit says as the windows are destroyed counts too.
        EXPECT_TRUE(Pump_Until([&] { return inspector.All_Destroyed(); }, 10s)) << "a closed window was not destroyed";
        EXPECT_EQ(In_Turn(inspector.Titles()), c.titles);
        // Every page was looked at.
        EXPECT_EQ(inspector.Actions_Left(), 0u);
        for (const std::string& fault : inspector.Faults()) ADD_FAILURE() << fault;
    }
    for (const std::string& message : warnings.Take()) ADD_FAILURE() << "the toolkit warned: " << message;
    // The server going away at the end is told in boxes.
    Answer({});
}

std::vector<Layout_Param> All_Params() {
    std::vector<Layout_Param> params;
    for (const Indi_Window_Case& c : Cases())
        for (int font : {0, 3})
            if (font == 0 || c.largest) params.push_back({&c, font});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Font_Sizes, Every_Device_Window, ::testing::ValuesIn(All_Params()),
                         [](const ::testing::TestParamInfo<Layout_Param>& info) {
                             return std::string(info.param.window->name) +
                                    (info.param.font_size == 0 ? "_Default" : "_Largest");
                         });

}  // namespace
}  // namespace kvx_test
