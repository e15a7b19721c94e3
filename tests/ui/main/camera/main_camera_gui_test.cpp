// "Connect Native Camera" with the program's own connection dialog, worked
// as the user works it: the stand-in library's ZWO camera, whose region of
// interest can be moved, connected at a size typed into "Custom Resolution".

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <wx/timer.h>

#include "cameras/system/camera_connection_dialog.h"
#include "capture/cam_processor.h"
#include "kvx_sim_control.h"
#include "support/message_box_recorder.h"
#include "ui/main/stream_test_support.h"
#include "ui/options/custom_resolution_dialog.h"

namespace kvx_test {
namespace {

// The main window with its own connection dialog, not the test's stand-in.
class Own_Dialog_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;

protected:
    int Run_Connection_Dialog(std::unique_ptr<Korvinex::Cam_Processor>* slot, int* startup_delay,
                              int* support_level, bool* monitor_switch) override {
        ++dialogs;
        return UI__Korvinex_Capture::Run_Connection_Dialog(slot, startup_delay, support_level,
                                                           monitor_switch);
    }
};

// The modal dialog of type D on screen, or null.
template <class D>
D* Modal() {
    for (wxWindow* top : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<D*>(top);
        if (dialog && dialog->IsModal() && dialog->IsShownOnScreen() && !dialog->IsBeingDeleted())
            return dialog;
    }
    return nullptr;
}

// The user at the nested modal dialogs: each step waits until its condition
// holds and then acts. Actions only queue the controls' events, so a dialog
// they open runs its modal loop from the event loop, never inside a tick.
// Whatever is still open long after the last step is ended and the test fails.
class Scripted_User : public wxEvtHandler {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Scripted_User(std::vector<Step> steps) : steps_(std::move(steps)) {
        timer_.SetOwner(this);
        Bind(wxEVT_TIMER, &Scripted_User::On_Tick, this);
        timer_.Start(15);
    }
    ~Scripted_User() override { timer_.Stop(); }
    size_t Steps_Run() const { return next_; }

private:
    void On_Tick(wxTimerEvent&) {
        if (next_ < steps_.size() && steps_[next_].ready()) {
            steps_[next_++].act();
            last_ = std::chrono::steady_clock::now();
            return;
        }
        if (std::chrono::steady_clock::now() - last_ < std::chrono::seconds(20)) return;
        if (next_ < steps_.size()) ADD_FAILURE() << "never ready: " << steps_[next_].what;
        next_ = steps_.size();
        // Innermost first: a dialog opened from another lies later in the list.
        wxDialog* open = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(top); d && d->IsModal()) open = d;
        if (open != nullptr) {
            ADD_FAILURE() << "still open: " << open->GetTitle();
            open->EndModal(-99);
        }
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    wxTimer timer_;
};

// Queues the control's own event, as a click or a choice does.
void Queue(wxWindow* control, wxEventType type) {
    auto* event = new wxCommandEvent(type, control->GetId());
    event->SetEventObject(control);
    control->GetEventHandler()->QueueEvent(event);
}

void Choose(wxItemContainer* list, wxWindow* control, int index, wxEventType type) {
    list->SetSelection(index);
    Queue(control, type);
}

class Main_Camera_Test : public Main_Stream_Test {
protected:
    void SetUp() override {
        Main_Stream_Test::SetUp();
        // One ZWO camera on USB 3 (the generic size rule) and no other
        // stand-in camera.
        for (kvx_sim::Maker maker :
             {kvx_sim::Maker::Svbony, kvx_sim::Maker::Qhy, kvx_sim::Maker::Atik_Artemis,
              kvx_sim::Maker::Atik_Camera, kvx_sim::Maker::Player_One, kvx_sim::Maker::Lumenera,
              kvx_sim::Maker::Altaircam, kvx_sim::Maker::Toupcam, kvx_sim::Maker::Omegonprocam,
              kvx_sim::Maker::Starshootg, kvx_sim::Maker::Nncam})
            kvx_sim::Set_Cameras(maker, {});
        kvx_sim::Camera_Model model = kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi).front();
        model.name = "ZWO ASI Roi Test";
        model.width = 640;
        model.height = 480;
        model.usb3 = true;
        model.has_start_pos = true;
        kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {model});
    }
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    static UI__Camera_Connection* Connection() { return Modal<UI__Camera_Connection>(); }
    static UI__CustomResolution* Custom() { return Modal<UI__CustomResolution>(); }
    static wxTextCtrl* Field(const char* name) {
        return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(name, Custom()));
    }
};

TEST_F(Main_Camera_Test, CustomResolutionOfTheConnectionDialogSizesTheCamera) {
    auto* w = Open_Stream<Own_Dialog_Window>();
    // Only the toolkit's message boxes are answered; the program's dialogs open.
    recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{}, true);

    bool cancelled_once = false;
    bool connect_after_cancel = true;
    std::vector<Scripted_User::Step> steps = {
        {"the connection dialog", [] { return Connection() != nullptr; },
         [] {
             UI__Camera_Connection* d = Connection();
             const int row = d->Camera_Choice()->FindString("ZWO ASI Roi Test ( ZWO )");
             ASSERT_NE(row, wxNOT_FOUND);
             Choose(d->Camera_Choice(), d->Camera_Choice(), row, wxEVT_COMBOBOX);
         }},
        {"the camera's formats",
         [] {
             UI__Camera_Connection* d = Connection();
             return d && !d->Is_Connecting() && d->Format_Choice()->GetCount() > 0 &&
                    d->Format_Choice()->GetString(0) != "Connecting, please wait...";
         },
         [] { Choose(Connection()->Format_Choice(), Connection()->Format_Choice(), 0, wxEVT_CHOICE); }},
        {"\"Custom Resolution\" among the resolutions",
         [] {
             UI__Camera_Connection* d = Connection();
             return d && d->Resolution_Choice()->GetCount() > 0 &&
                    d->Resolution_Choice()->GetString(d->Resolution_Choice()->GetCount() - 1) ==
                        "Custom Resolution";
         },
         [] {
             wxChoice* c = Connection()->Resolution_Choice();
             Choose(c, c, static_cast<int>(c->GetCount()) - 1, wxEVT_CHOICE);
         }},
        // Cancelled: nothing to connect with.
        {"the size dialog", [] { return Custom() != nullptr; },
         [] {
             EXPECT_EQ(Custom()->GetTitle(), "Custom Resolution");
             Queue(Custom()->FindWindow(UI__CustomResolution::Id_Cancel), wxEVT_BUTTON);
         }},
        {"the size dialog closed",
         [] { return Custom() == nullptr && Connection() != nullptr; },
         [&] {
             cancelled_once = true;
             connect_after_cancel = Connection()->Connect_Button()->IsEnabled();
             wxChoice* c = Connection()->Resolution_Choice();
             Choose(c, c, static_cast<int>(c->GetCount()) - 1, wxEVT_CHOICE);
         }},
        // A size that is not aligned is fitted by "Validate Resolution".
        {"the size dialog again", [] { return Custom() != nullptr; },
         [] {
             Field(UI__CustomResolution::Width_Name)->SetValue("203");
             Field(UI__CustomResolution::Height_Name)->SetValue("151");
             Queue(Custom()->FindWindow(UI__CustomResolution::Id_Validate), wxEVT_BUTTON);
         }},
        {"the fitted size",
         [] { return Custom() != nullptr && Field(UI__CustomResolution::Width_Name)->GetValue() == "200"; },
         [] { Queue(Custom()->FindWindow(UI__CustomResolution::Id_Ok), wxEVT_BUTTON); }},
        {"Connect enabled",
         [] {
             UI__Camera_Connection* d = Connection();
             return Custom() == nullptr && d != nullptr && d->Connect_Button()->IsEnabled();
         },
         [] { Queue(Connection()->Connect_Button(), wxEVT_BUTTON); }},
    };
    Scripted_User user(steps);
    Connect();
    EXPECT_EQ(user.Steps_Run(), steps.size());
    EXPECT_TRUE(cancelled_once);
    EXPECT_FALSE(connect_after_cancel) << "a cancelled size leaves nothing to connect with";

    ASSERT_TRUE(w->camera_connected.load());
    ASSERT_NE(w->Camera_Processor, nullptr);
    uint16_t width = 0;
    uint16_t height = 0;
    w->Camera_Processor->Get_Frame_Size(width, height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    EXPECT_EQ(w->resolution_choice->GetStringSelection(), "Custom Resolution");
    EXPECT_EQ(w->feature_flags[69], 1);
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
}

}  // namespace
}  // namespace kvx_test
