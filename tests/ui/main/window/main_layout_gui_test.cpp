// Every window the menus, buttons and observatory panels of the main window
// open, opened through the real window at the default font size and at
// "Largest": no shown control lies outside its window or its scrolled area,
// no two overlap, every text has the room it needs, and the toolkit warns of
// no widget squeezed below what it can take. A window that can be opened
// here joins the table of cases.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/timer.h>

#include "core/paths.h"
#include "support/layout_checks.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/window/main_ids.h"

namespace kvx_test {
namespace {

using namespace Main_Id;

// The main window with the real connection dialog unless a test chooses
// what the dialog does.
class Layout_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;

protected:
    int Run_Connection_Dialog(std::unique_ptr<Korvinex::Cam_Processor>* slot, int* a, int* b, bool* c) override {
        if (dialog) return Stream_Window::Run_Connection_Dialog(slot, a, b, c);
        return UI__Korvinex_Capture::Run_Connection_Dialog(slot, a, b, c);
    }
};

// Looks at each window that opens over the main window once it has come to
// rest (shown, its size unchanged for a while), records what is wrong with
// it, and closes it as the user would, with its close box. It works from a
// timer, so it also reaches modal dialogs from inside their modal loop.
class Window_Inspector : public wxEvtHandler {
public:
    explicit Window_Inspector(wxWindow* main) {
        for (wxWindow* top : wxTopLevelWindows) known_.insert(top);
        known_.insert(main);
        timer_.SetOwner(this);
        Bind(wxEVT_TIMER, &Window_Inspector::On_Tick, this);
        timer_.Start(20);
    }
    ~Window_Inspector() override { timer_.Stop(); }

    // The titles of the windows looked at, in the order they came.
    const std::vector<std::string>& Titles() const { return titles_; }
    const std::vector<std::string>& Faults() const { return faults_; }
    // True while a window it found is still open.
    bool Busy() const {
        for (wxWindow* top : wxTopLevelWindows)
            if (known_.count(top) == 0 && top->IsShown()) return true;
        return !closing_.empty();
    }

private:
    struct Seen {
        wxSize size;
        int still_ticks = 0;
    };

    void On_Tick(wxTimerEvent&) {
        for (auto it = closing_.begin(); it != closing_.end();) {
            wxWindow* top = it->first;
            if (!Is_Top_Level(top) || !top->IsShown()) {
                // A box shown again later (one object asking in turn) is a
                // window of its own.
                if (Is_Top_Level(top)) {
                    known_.erase(top);
                    seen_.erase(top);
                }
                it = closing_.erase(it);
                continue;
            }
            // Some windows ignore their close box by design: then their own
            // Close, Cancel or OK button, and at last the test ends them.
            ++it->second;
            if (it->second == 50) Press_Closing_Button(top);
            if (it->second == 150) {
                if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog != nullptr && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
                else
                    top->Destroy();
            }
            ++it;
        }
        for (wxWindow* top : wxTopLevelWindows) {
            if (known_.count(top) != 0 || !top->IsShownOnScreen()) continue;
            // Only the innermost modal dialog takes input; an outer one is
            // looked at once the inner one has gone.
            if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog != nullptr && dialog->IsModal()) {
                bool inner = true;
                for (wxWindow* other : wxTopLevelWindows) {
                    auto* later = dynamic_cast<wxDialog*>(other);
                    if (later != nullptr && later != dialog && later->IsModal() && later->IsShownOnScreen() &&
                        known_.count(later) == 0 && Opened_After(dialog, later))
                        inner = false;
                }
                if (!inner) continue;
            }
            Seen& seen = seen_[top];
            if (top->GetSize() == seen.size) {
                ++seen.still_ticks;
            } else {
                seen.size = top->GetSize();
                seen.still_ticks = 0;
            }
            // About half a second at rest: the toolkit has laid it out.
            if (seen.still_ticks < 25) continue;
            Inspect(top);
            known_.insert(top);
            closing_[top] = 0;
            top->Close();
            return;
        }
    }

    void Inspect(wxWindow* top) {
        const std::string title = Title(top);
        titles_.push_back(title);
        for (const std::string& fault : Window_Faults(top)) faults_.push_back("\"" + title + "\": " + fault);
    }

    static void Press_Closing_Button(wxWindow* top) {
        for (const char* label : {"Close", "Cancel", "OK"}) {
            std::vector<wxWindow*> controls;
            Shown_Controls(top, controls);
            for (wxWindow* control : controls) {
                auto* button = dynamic_cast<wxButton*>(control);
                if (button == nullptr || button->GetLabelText() != label) continue;
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                return;
            }
        }
    }

    static bool Is_Top_Level(wxWindow* window) {
        for (wxWindow* top : wxTopLevelWindows)
            if (top == window) return true;
        return false;
    }
    // Windows are listed in the order they were made.
    static bool Opened_After(wxWindow* first, wxWindow* second) {
        bool seen_first = false;
        for (wxWindow* top : wxTopLevelWindows) {
            if (top == first) seen_first = true;
            if (top == second) return seen_first;
        }
        return false;
    }
    static std::string Title(wxWindow* top) { return std::string(top->GetLabel().ToUTF8()); }

    wxTimer timer_;
    std::set<wxWindow*> known_;
    std::map<wxWindow*, Seen> seen_;
    std::map<wxWindow*, int> closing_;
    std::vector<std::string> titles_;
    std::vector<std::string> faults_;
};

// What the main window holds while the window is opened.
enum class Camera { None, Zwo };

struct Window_Case {
    const char* name;  // for the test's name
    Camera camera;
    std::function<void(Layout_Window*)> open;  // what the user does
    std::vector<std::string> titles;           // the windows that open, in turn
};

void Menu(Layout_Window* w, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(w);
    w->ProcessWindowEvent(event);
}

void Button(Layout_Window* w, int id) {
    wxWindow* button = w->FindWindow(id);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button != nullptr ? button : w);
    w->ProcessWindowEvent(event);
}

std::function<void(Layout_Window*)> Menu_Item(int id) {
    return [id](Layout_Window* w) { Menu(w, id); };
}
std::function<void(Layout_Window*)> Button_Press(int id) {
    return [id](Layout_Window* w) { Button(w, id); };
}

// The main window itself: the window, and both columns within their width
// (they scroll only down).
const std::function<void(Layout_Window*)> Main_Window;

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
        // The buttons of the main window.
        {"ConnectCamera", Camera::None, Button_Press(Button_Connect_Camera), {"Connect Camera"}},
        {"SnapshotConfig", Camera::Zwo, Button_Press(Button_Snapshot_Config), {"Snapshot Configuration"}},
        {"CustomResolution", Camera::Zwo, Button_Press(Button_Custom_Resolution), {"Custom Resolution"}},
        {"ProfileNew", Camera::Zwo, Button_Press(Button_Profile_New), {"Create New Profile"}},
        {"ProfileManage", Camera::Zwo, Button_Press(Button_Profile_Manage), {"Manage Profiles"}},
        {"MiscContact", Camera::None, Button_Press(Button_Misc_Contact), {"Contact Information"}},
        // The observatory panels.
        {"Equipment", Camera::None, Button_Press(Obs_Equipment), {"Korvinex - Equipment Profile"}},
        {"SiteLocation", Camera::None, Button_Press(Obs_Site_Location), {"Geographical Location"}},
        {"IndiControlPanel", Camera::None, Button_Press(Obs_INDI_Control_Panel), {"INDI Server Login"}},
        {"IndiConfigurator", Camera::None, Button_Press(Obs_INDI_Configurator), {"INDI Configurator"}},
        {"MountTime", Camera::None, Button_Press(Obs_Mount_Time), {"Date and Time Settings"}},
        {"ObjectList", Camera::None, Button_Press(Obs_Mount_Objects), {"Korvinex - Object List"}},
        {"PreciseGoto", Camera::None, Button_Press(Obs_Mount_Precise_Goto), {"Astrometry"}},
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
    }

    Layout_Window* Open_Main(Camera camera) {
        Font_Size_Addition = GetParam().font_size;
        // The size of a first run where no window manager maximises it.
        Write_Settings("start_size_auto=false");
        auto* window = Open_Stream<Layout_Window>();
        recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{}, true);
        if (camera == Camera::Zwo) {
            window->dialog = [](std::unique_ptr<Korvinex::Cam_Processor>* slot) { return Open_Zwo(slot, 0); };
            Connect();
            EXPECT_TRUE(Pump_Until([&] { return Field(5) == "STATUS: Streaming"; }, std::chrono::seconds(20)))
                << Field(5);
            window->dialog = nullptr;
        }
        return window;
    }
};

TEST_P(Every_Window, ShowsAllItHoldsWhole) {
    const Window_Case& c = *GetParam().window;
    Toolkit_Warnings warnings;
    Layout_Window* window = Open_Main(c.camera);
    if (!c.open) {
        // Laid out again as the window does for a change of its rows.
        window->Layout();
        Pump_For(std::chrono::milliseconds(300));
        for (const std::string& fault : Window_Faults(window)) ADD_FAILURE() << fault;
        for (wxScrolledWindow* column : {window->Scroll_Window, window->control_column})
            for (const std::string& cut : Cut_Off_Horizontally(column)) ADD_FAILURE() << "a column: " << cut;
    } else {
        Window_Inspector inspector(window);
        c.open(window);
        EXPECT_TRUE(Pump_Until([&] { return !inspector.Busy(); }, std::chrono::seconds(30)))
            << "a window stayed open";
        EXPECT_EQ(inspector.Titles(), c.titles);
        for (const std::string& fault : inspector.Faults()) ADD_FAILURE() << fault;
    }
    for (const std::string& message : warnings.Take()) ADD_FAILURE() << "the toolkit warned: " << message;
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
