// The automatic exposure and gain buttons, the region of interest drawn on
// the preview, nudged with Shift and the arrow keys and read back from the
// camera, the USB speed control parked in long exposures and the 16-bit
// brightness multiplier. The stand-in library's ZWO camera shows what reaches
// a camera; a scripted camera shows refusals and the frame-size rules.

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <wx/frame.h>
#include <wx/weakref.h>

#include "ASICamera2.h"
#include "capture/cam_processor.h"
#include "kvx_sim_control.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/streaming_engine.h"

namespace kvx_test {
namespace {

// A scripted camera whose region of interest the test chooses.
class Roi_Camera : public Watched_Processor {
public:
    using Watched_Processor::Watched_Processor;
    // The window may ask for this as soon as it connects, so a test that needs false sets it
    // through the setup argument of Connect_Fake.
    bool has_roi = true;
    // Returned as it stands by Get_Roi_Start: the tests use 1 for a start that was read and 0 for
    // no region.
    int roi_answer = 1;
    int roi_x = 0;
    int roi_y = 0;
    bool roi_throws = false;
    bool Has_Roi_Start() override { return has_roi; }
    // The exception comes before x and y are written, so the caller's values stay as they were.
    // With an answer of 0 they are still filled in, so a caller has to go by the answer and not by
    // the numbers.
    int Get_Roi_Start(int& x, int& y) override {
        if (roi_throws) throw std::runtime_error("the camera lost its region");
        x = roi_x;
        y = roi_y;
        return roi_answer;
    }
    // The values sent to one control, oldest first, so back() is the latest. A refused request is
    // listed as well: the test of the refused USB speed expects to find its 0 here.
    std::vector<int> Sent(int id) const {
        std::vector<int> values;
        for (const auto& call : controls_set)
            if (std::get<0>(call) == id) values.push_back(std::get<1>(call));
        return values;
    }
};

class Auto_Roi_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // The stand-in ZWO camera streaming at its smallest listed size.
    void Connect_Zwo() {
        w = Open_Stream();
        w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        ASSERT_TRUE(Streaming());
        // Zwo_Auto and Zwo_Start_Reaches address the camera by the CameraID filled in here, so
        // they need this function to have run.
        ASSERT_EQ(ASIGetCameraProperty(&zwo, 0), ASI_SUCCESS);
    }

    // The scripted camera on a 1600 x 1200 sensor at 640 x 480, streaming
    // through a simple engine.
    void Connect_Fake(int mode = Korvinex::Camera_Mode_Simulated,
                      const std::function<void(Roi_Camera&)>& setup = {}) {
        w = Open_Stream();
        // mode and setup are captured by value because the window keeps this function after
        // Connect_Fake has returned.
        w->dialog = [this, mode, setup](auto* slot) {
            auto made = std::make_unique<Roi_Camera>(&camera_gone);
            made->Set_Camera_Mode(static_cast<uint16_t>(mode));
            made->Set_Sensor(1600, 1200);
            made->Discover_Resolutions();
            made->Set_Frame_Size(640, 480, 1);
            // The index comes from the length of the list, so the resolutions have to be
            // discovered first, and that in turn needs the sensor size.
            made->Set_Resolution_Index(static_cast<uint16_t>(made->Get_Resolution_Count() - 1));
            // Runs after the defaults, so a test can override them, and before the window gets the
            // camera.
            if (setup) setup(*made);
            // The slot takes ownership on the next line. This plain pointer is for the tests to
            // script and question the camera, and is valid for as long as the window keeps it.
            camera = made.get();
            *slot = std::move(made);
            return 0;
        };
        // The engine is built when the window calls this, not here: w->Camera_Processor is read at
        // that moment, once the dialog above has supplied the camera.
        w->make_engine = [this] {
            return new Streaming_Engine(w, &w->capture_state, w->Camera_Processor, &w->reply_queue,
                                        &frames, &engine_gone);
        };
        Connect();
        ASSERT_TRUE(Streaming());
    }

    // Handles events until the stream reports that it runs, and gives false if the time runs out.
    // The tests call it again after a drawn region, since the restart ends after Draw_Roi has
    // returned.
    bool Streaming() { return Pump_Until([&] { return w->camera_streaming.load(); }); }

    // The event is handled before this returns, so a test can check the result on the next line.
    // It goes straight to the window's handlers without a real mouse click.
    void Press(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        w->ProcessWindowEvent(event);
    }
    // Notes reach the window as text events told apart by their id. The number they carry matters
    // to some of them, such as the 1 and 0 that switch the long exposure mode of the USB speed.
    void Notify(int id, int value = 0) {
        wxCommandEvent event(wxEVT_TEXT, id);
        event.SetInt(value);
        w->ProcessWindowEvent(event);
    }
    // A key as the application's filter hands it on, typed into target.
    bool Key(wxEventType type, int code, wxWindow* target) {
        // The event's own Shift modifier stays unset, so Shift has to be sent as a key of its own,
        // as Shift_Key does. The result is true when the window let the key go on to the control.
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.SetEventObject(target);
        w->On_Key(event);
        return event.GetSkipped();
    }
    // One full press with Shift held. Shift is released at the end, so the next press starts with
    // no key held down.
    void Shift_Key(int code, wxWindow* target) {
        Key(wxEVT_KEY_DOWN, WXK_SHIFT, target);
        Key(wxEVT_KEY_DOWN, code, target);
        Key(wxEVT_KEY_UP, code, target);
        Key(wxEVT_KEY_UP, WXK_SHIFT, target);
    }
    // Asks the camera for the size it really uses, which can differ from the size drawn or from
    // what the window shows.
    wxString Frame_Size() const {
        uint16_t width = 0;
        uint16_t height = 0;
        w->Camera_Processor->Get_Frame_Size(width, height);
        return wxString::Format("%ux%u", unsigned(width), unsigned(height));
    }
    // The rectangle has to be stored before the note is sent, because the note carries no
    // coordinates. x and y count from the corner of the frame on show, not from the corner of the
    // sensor.
    void Draw_Roi(int x, int y, int width, int height) {
        w->capture_state.roi_drag_rect.start_x.exchange(x);
        w->capture_state.roi_drag_rect.start_y.exchange(y);
        w->capture_state.roi_size.width.exchange(width);
        w->capture_state.roi_size.height.exchange(height);
        Notify(Main_Id::Note_Roi_Request);
    }
    // The stand-in camera's automatic mode and value of one control.
    bool Zwo_Auto(int control, long* value = nullptr) {
        // Reads from the library itself, so a flag or label changed in the window alone does not
        // pass for a change on the camera. Callers that want just the value ignore the result.
        long read = 0;
        bool is_auto = false;
        EXPECT_EQ(ASIGetControlValue(zwo.CameraID, control, &read, &is_auto), ASI_SUCCESS);
        if (value != nullptr) *value = read;
        return is_auto;
    }
    // Polls, because the new start may reach the camera some time after the key or note has been
    // handled. The -1 matches no expected start, so a call that leaves the variables unwritten
    // does not pass.
    bool Zwo_Start_Reaches(int x, int y) {
        return Pump_Until([&] {
            int cx = -1;
            int cy = -1;
            ASIGetStartPos(zwo.CameraID, &cx, &cy);
            return cx == x && cy == y;
        });
    }

    // Set by Connect_Zwo or Connect_Fake, or by the test itself when it needs no camera.
    Stream_Window* w = nullptr;
    // Stays null with the ZWO camera. Connect_Fake replaces it, so a pointer from an earlier
    // connection must not be kept.
    Roi_Camera* camera = nullptr;
    ASI_CAMERA_INFO zwo{};
    // The scripted camera and its engine are given the addresses of these three. They live in the
    // fixture because both outlast the call of Connect_Fake.
    std::atomic<bool> camera_gone{false};
    std::atomic<bool> engine_gone{false};
    std::atomic<int> frames{0};
};

// ---- Automatic exposure and gain

struct Auto_Row {
    const char* what;
    int button;
    // The library's own number for the control, used to ask the camera what the press did.
    int asi_control;
    const char* on_label;
    const char* off_label;
};

// The labels tell the mode the camera is in, not what the next press will do.
const Auto_Row Auto_Rows[] = {
    {"exposure", Main_Id::Button_Auto_Exposure, ASI_EXPOSURE, "Auto Exposure: ON",
     "Auto Exposure: OFF"},
    {"gain", Main_Id::Button_Auto_Gain, ASI_GAIN, "Auto Gain: ON", "Auto Gain: OFF"},
};

// Two presses for each row: the first has to reach flag, camera, label and controls, the second
// has to undo all of that and bring back the manual value.
TEST_F(Auto_Roi_Test, ButtonsSwitchTheCameraAndTheRowsBothWays) {
    Connect_Zwo();
    // Native units make the gain field show the bare number that the checks at the end format with
    // %d, instead of a percentage.
    w->capture_settings.display_units = false;
    // The exposure row as the exposure controls set it up, in microseconds.
    w->exposure_slider->Set_Divisor(1);
    // While the exposure is automatic the slider rests at its minimum, which is 32 with this
    // range.
    w->exposure_slider->Set_Range64(32, 1000000);
    // The last exposure applied: 20 ms.
    const int64_t exposure_now = 20000;
    // The value the second press has to bring back. It differs from the slider's minimum, so a
    // slider left parked there would be noticed.
    w->capture_state.exposure.exchange(exposure_now);
    for (const Auto_Row& row : Auto_Rows) {
        SCOPED_TRACE(row.what);
        const bool exposure = row.button == Main_Id::Button_Auto_Exposure;
        wxButton* button = exposure ? w->auto_exposure_button : w->auto_gain_button;
        // The cast gives both branches of the choice one pointer type, as the two sliders are of
        // different classes.
        wxWindow* slider = exposure ? static_cast<wxWindow*>(w->exposure_slider) : w->gain_slider;
        yqTextCtrl* field = exposure ? w->exposure_field : w->gain_field;
        // A function and not a value, so that each use reads the flag anew after a press.
        auto flag = [&] {
            return exposure ? w->capture_state.control_46_on.load()
                            : w->capture_state.control_45_on.load();
        };
        // The press is a toggle. If the row started in automatic mode, every check below would be
        // the wrong way round, so the test stops here.
        ASSERT_EQ(button->GetLabel(), row.off_label);
        ASSERT_FALSE(Zwo_Auto(row.asi_control));

        Press(row.button);
        EXPECT_TRUE(flag());
        EXPECT_TRUE(Zwo_Auto(row.asi_control));
        EXPECT_EQ(button->GetLabel(), row.on_label);
        EXPECT_FALSE(slider->IsEnabled());
        EXPECT_EQ(field->GetValue(), "AUTO");
        if (exposure) {
            EXPECT_EQ(w->exposure_slider->Get_Value64(), w->exposure_slider->Get_Min64());
            EXPECT_FALSE(w->exposure_scale_choice->IsEnabled());
            EXPECT_FALSE(w->exposure_field->IsEnabled());
        } else {
            EXPECT_EQ(w->gain_slider->GetValue(), w->gain_slider->GetMin());
            // The two rows differ here: in automatic mode the exposure field is locked, while the
            // gain field can still be typed into.
            EXPECT_TRUE(w->gain_field->IsEnabled());
        }
        EXPECT_TRUE(Shown().empty());

        Press(row.button);
        EXPECT_FALSE(flag());
        long value = 0;
        EXPECT_FALSE(Zwo_Auto(row.asi_control, &value));
        EXPECT_EQ(button->GetLabel(), row.off_label);
        EXPECT_TRUE(slider->IsEnabled());
        // The last manual value is back on the row and on the camera.
        if (exposure) {
            // The state holds microseconds and the field shows them divided by this, so the
            // division has to be the same one for the text to match.
            const int units = w->Camera_Processor->Get_Exposure_Units();
            EXPECT_EQ(field->GetValue(),
                      wxString::Format("%lld ms", static_cast<long long>(exposure_now / units)));
            EXPECT_EQ(value, long(w->capture_state.exposure.load()));
            EXPECT_EQ(w->exposure_slider->Get_Value64(), w->capture_state.exposure.load());
            EXPECT_TRUE(w->exposure_scale_choice->IsEnabled());
            EXPECT_TRUE(w->exposure_field->IsEnabled());
        } else {
            EXPECT_EQ(field->GetValue(),
                      wxString::Format("%d", w->capture_state.control_values.gain.load()));
            EXPECT_EQ(value, long(w->capture_state.control_values.gain.load()));
            EXPECT_EQ(w->gain_slider->GetValue(), w->capture_state.control_values.gain.load());
        }
    }
}

// A refused press has to leave flag, label and controls as they were before it, in both
// directions, and must not stop a later press from working.
TEST_F(Auto_Roi_Test, RefusedRequestsPutFlagAndRowsBack) {
    struct Case {
        const char* what;
        int button;
        bool start_on;  // the mode before the refused press
        // The notice ends with the camera's own words. For the exposure the text names the
        // direction of the request, for the gain it is the same both ways.
        const char* notice;
    };
    const Case cases[] = {
        {"exposure on", Main_Id::Button_Auto_Exposure, false,
         "The camera rejected your automatic exposure request. Falling back to the previous "
         "value.\n\nno automatic mode"},
        {"exposure off", Main_Id::Button_Auto_Exposure, true,
         "The camera rejected your manual exposure request. Falling back to the previous "
         "value.\n\nno automatic mode"},
        {"gain on", Main_Id::Button_Auto_Gain, false,
         "The camera rejected your command. Falling back to the previous value.\n\nno automatic "
         "mode"},
        {"gain off", Main_Id::Button_Auto_Gain, true,
         "The camera rejected your command. Falling back to the previous value.\n\nno automatic "
         "mode"},
    };
    Connect_Fake();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool exposure = c.button == Main_Id::Button_Auto_Exposure;
        auto flag = [&] {
            return exposure ? w->capture_state.control_46_on.load()
                            : w->capture_state.control_45_on.load();
        };
        wxButton* button = exposure ? w->auto_exposure_button : w->auto_gain_button;
        wxWindow* slider = exposure ? static_cast<wxWindow*>(w->exposure_slider) : w->gain_slider;
        // The rows share one window, so each starts in the mode the last one left. "exposure on"
        // ends with the flag set, which is what "exposure off" needs, and no press is made here.
        if (flag() != c.start_on) Press(c.button);
        ASSERT_EQ(flag(), c.start_on);
        const wxString label = button->GetLabel();

        Answer({});
        // One refusal is scripted and the next press uses it up, so the press after that meets a
        // camera that agrees.
        camera->Script("Set_Control", {Fake_Step::Text("no automatic mode")});
        Press(c.button);
        ASSERT_NE(Box("Notice"), nullptr);
        EXPECT_EQ(Box("Notice")->text, c.notice);
        EXPECT_TRUE(Box("Notice")->style & wxICON_INFORMATION);
        EXPECT_EQ(flag(), c.start_on);
        EXPECT_EQ(button->GetLabel(), label);
        // The controls are open in manual mode, so a refused "on" leaves them enabled and a
        // refused "off" leaves them locked.
        EXPECT_EQ(slider->IsEnabled(), !c.start_on);
        if (exposure) {
            EXPECT_EQ(w->exposure_field->IsEnabled(), !c.start_on);
        }

        // The next press asks again, and this time the camera agrees.
        Answer({});
        Press(c.button);
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(flag(), !c.start_on);
        const int id = exposure ? 46 : 45;
        ASSERT_FALSE(camera->Sent(id).empty());
        // The last value sent is the opposite of the starting mode: 0 to leave automatic mode, 1
        // to enter it.
        EXPECT_EQ(camera->Sent(id).back(), c.start_on ? 0 : 1);
    }
}

TEST_F(Auto_Roi_Test, ManualGainComesBackInTheUnitsShown) {
    Connect_Fake();
    w->gain_slider->SetRange(0, 400);
    // The table has three numbers for each control, so control 4 begins at index 12 with its
    // minimum and has its maximum at 13. They have to agree with the slider's range, as 100 in 0
    // to 400 is the 25 % expected below.
    w->control_ranges[4 * 3] = 0;
    w->control_ranges[4 * 3 + 1] = 400;
    w->capture_state.control_values.gain.exchange(100);
    // Two presses a round bring the mode back to manual, so the second round starts like the
    // first.
    for (bool percent : {true, false}) {
        SCOPED_TRACE(percent ? "percent" : "native");
        w->capture_settings.display_units = percent;
        Press(Main_Id::Button_Auto_Gain);
        ASSERT_EQ(w->gain_field->GetValue(), "AUTO");
        Press(Main_Id::Button_Auto_Gain);
        EXPECT_EQ(w->gain_field->GetValue(), percent ? "25 %" : "100");
        EXPECT_EQ(w->gain_slider->GetValue(), 100);
    }
}

// ---- Region of interest

TEST_F(Auto_Roi_Test, ShiftArrowsNudgeTheRegionWithinTheSensor) {
    Connect_Zwo();
    ASSERT_EQ(w->feature_flags[44], 1);
    const int max_x = w->roi_horizontal_slider->GetMax();
    const int max_y = w->roi_vertical_slider->GetMax();
    // The edge rows further down use 4 as a place away from both ends and max_x - 1 as one next to
    // the end, which needs a range wider than a few pixels.
    ASSERT_GT(max_x, 8);
    ASSERT_GT(max_y, 8);
    const int x0 = w->capture_state.roi_x.load();
    const int y0 = w->capture_state.roi_y.load();
    wxWindow* in_window = w->gain_slider;

    // Three presses move by three steps, and the field shows the origin itself.
    for (int i = 0; i < 3; ++i) Shift_Key(WXK_RIGHT, in_window);
    Shift_Key(WXK_DOWN, in_window);
    EXPECT_EQ(w->capture_state.roi_x.load(), x0 + 6);
    EXPECT_EQ(w->capture_state.roi_y.load(), y0 + 2);
    EXPECT_EQ(w->roi_horizontal_field->GetValue(), wxString::Format("%d", x0 + 6));
    EXPECT_EQ(w->roi_vertical_field->GetValue(), wxString::Format("%d", y0 + 2));
    EXPECT_EQ(w->roi_horizontal_slider->GetValue(), x0 + 6);
    EXPECT_EQ(w->roi_vertical_slider->GetValue(), y0 + 2);
    EXPECT_TRUE(Zwo_Start_Reaches(x0 + 6, y0 + 2));

    // At the edges the region stops instead of leaving the sensor.
    struct Edge {
        const char* what;
        int key;
        int start_x, start_y;
        int end_x, end_y;
    };
    // A step of 2 is cut short at the ends: from 1 to the left gives 0 and not -1, and from max_x
    // - 1 to the right gives max_x. "up" and "down" start on the edge and stay there. The other
    // coordinate has to remain 4.
    const Edge edges[] = {
        {"left", WXK_LEFT, 1, 4, 0, 4},
        {"up", WXK_UP, 4, 0, 4, 0},
        {"right", WXK_RIGHT, max_x - 1, 4, max_x, 4},
        {"down", WXK_DOWN, 4, max_y, 4, max_y},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.what);
        // The sliders are not moved here, yet they are expected at the end position. The nudge
        // therefore has to start from this state and carry the sliders along.
        w->capture_state.roi_x.exchange(e.start_x);
        w->capture_state.roi_y.exchange(e.start_y);
        Shift_Key(e.key, in_window);
        EXPECT_EQ(w->capture_state.roi_x.load(), e.end_x);
        EXPECT_EQ(w->capture_state.roi_y.load(), e.end_y);
        EXPECT_EQ(w->roi_horizontal_slider->GetValue(), e.end_x);
        EXPECT_EQ(w->roi_vertical_slider->GetValue(), e.end_y);
    }
    // The last row ends at 4 and max_y. The camera is expected at an even line, so the lowest bit
    // is cleared: 721 would become 720.
    EXPECT_TRUE(Zwo_Start_Reaches(4, max_y & ~1));
}

// Each row breaks one condition for a nudge and keeps the others, so a check that is dropped shows
// up under its own name.
TEST_F(Auto_Roi_Test, OnlyShiftArrowsTypedIntoTheWindowMoveTheRegion) {
    Connect_Zwo();
    auto* other = new wxFrame(nullptr, wxID_ANY, "Another window");
    wxWeakRef<wxFrame> other_ref(other);
    struct Case {
        const char* what;
        bool shift;
        int key;
        wxWindow* target;
    };
    const Case cases[] = {
        {"arrow without Shift", false, WXK_RIGHT, w->gain_slider},
        {"Shift with another key", true, 'A', w->gain_slider},
        {"text field of the window", true, WXK_RIGHT, w->gain_field},
        {"another window", true, WXK_RIGHT, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int x = w->capture_state.roi_x.load();
        const int y = w->capture_state.roi_y.load();
        const wxString field = w->roi_horizontal_field->GetValue();
        // Takes away a request left by the connection or by the row before, so that one found
        // pending at the end of the row comes from these keys.
        w->capture_state.Clear_Pending_Change(Pending_Change::Apply_Roi);
        if (c.shift) {
            EXPECT_TRUE(Key(wxEVT_KEY_DOWN, WXK_SHIFT, c.target));
        }
        // The key always goes on to the control it was typed into.
        EXPECT_TRUE(Key(wxEVT_KEY_DOWN, c.key, c.target));
        EXPECT_TRUE(Key(wxEVT_KEY_UP, c.key, c.target));
        if (c.shift) {
            EXPECT_TRUE(Key(wxEVT_KEY_UP, WXK_SHIFT, c.target));
        }
        EXPECT_EQ(w->capture_state.roi_x.load(), x);
        EXPECT_EQ(w->capture_state.roi_y.load(), y);
        EXPECT_EQ(w->roi_horizontal_field->GetValue(), field);
        // Position and field alone would not show a request that asks for the old place again.
        EXPECT_FALSE(w->capture_state.Is_Change_Pending(Pending_Change::Apply_Roi));
    }
    // Released Shift no longer counts.
    const int x = w->capture_state.roi_x.load();
    Key(wxEVT_KEY_DOWN, WXK_SHIFT, w->gain_slider);
    Key(wxEVT_KEY_UP, WXK_SHIFT, w->gain_slider);
    // Shift went down and up before this arrow. If the release were missed, the region would move
    // to the left.
    Key(wxEVT_KEY_DOWN, WXK_LEFT, w->gain_slider);
    EXPECT_EQ(w->capture_state.roi_x.load(), x);
    other->Destroy();
    // Destroy puts off the deletion of a frame until events are handled. The weak reference turns
    // null when it is gone, so the window does not outlive the test.
    Pump_Until([&] { return !other_ref; });
}

TEST_F(Auto_Roi_Test, DrawnRegionRestartsTheStreamWithItsSize) {
    Connect_Zwo();
    // The stream shows a region of the sensor already: what is drawn on it
    // lies that far into the sensor.
    int frame_x = -1;
    int frame_y = -1;
    ASSERT_EQ(ASIGetStartPos(zwo.CameraID, &frame_x, &frame_y), ASI_SUCCESS);
    // With a start of 0 the test could not tell a position within the frame from one on the
    // sensor.
    ASSERT_GT(frame_x, 0);
    const int x = frame_x + 100;
    const int y = frame_y + 50;
    const std::string at = " Position X=" + std::to_string(x) + ", Y=" + std::to_string(y);
    const uint64_t threads = w->capture_threads_started;
    // A size the camera takes as it is: 800 x 512 is 400 blocks of 1024 pixels.
    Start_Log();
    Draw_Roi(100, 50, 800, 512);
    const std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[MAIN] Requested Resolution: 800x512" + at +
                                  " Resolution corrected: 0\n"))
        << log;
    EXPECT_TRUE(Contains(log, "[MAIN] ROI has been set to: Actual Resolution: 800x512" + at +
                                  " Resolution corrected: 0\n"))
        << log;
    // Exactly one new capture thread: the stream was restarted once for the drawing, not once for
    // the size and again for the position.
    EXPECT_EQ(w->capture_threads_started, threads + 1);
    EXPECT_EQ(Frame_Size(), "800x512");
    EXPECT_EQ(w->resolution_choice->GetStringSelection(), "Custom Resolution");
    // The remembered selection has to follow the list, which now stands on the custom entry.
    EXPECT_EQ(w->resolution_selection, w->resolution_choice->GetSelection());
    EXPECT_EQ(w->capture_state.roi_x.load(), x);
    EXPECT_EQ(w->capture_state.roi_y.load(), y);
    EXPECT_EQ(w->roi_horizontal_slider->GetValue(), x);
    EXPECT_EQ(w->roi_vertical_slider->GetValue(), y);
    EXPECT_EQ(w->roi_horizontal_field->GetValue(), wxString::Format("%d", x));
    EXPECT_EQ(w->roi_vertical_field->GetValue(), wxString::Format("%d", y));
    ASSERT_TRUE(Streaming());
    EXPECT_TRUE(Zwo_Start_Reaches(x, y));

    // Drawn again on the new region: within it on the sensor.
    Draw_Roi(20, 10, 400, 256);
    EXPECT_EQ(Frame_Size(), "400x256");
    EXPECT_EQ(w->capture_state.roi_x.load(), x + 20);
    EXPECT_EQ(w->capture_state.roi_y.load(), y + 10);
    ASSERT_TRUE(Streaming());
    EXPECT_TRUE(Zwo_Start_Reaches(x + 20, y + 10));
    // The camera delivers frames of the new size: a buffer of the old one
    // would not take them.
    const std::uint64_t delivered = kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0);
    // At least three more frames have to arrive, so a single frame is not enough to pass.
    EXPECT_TRUE(Pump_Until(
        [&] { return kvx_sim::Frames_Delivered(kvx_sim::Maker::Zwo_Asi, 0) > delivered + 2; }));
}

TEST_F(Auto_Roi_Test, DrawnRegionIsFittedToTheCamerasRules) {
    Connect_Fake();
    Start_Log();
    // Neither side fits this camera: 1001 x 601 is cut to 1000 x 600. The first log line gives the
    // size as drawn with 0 for corrected, the second the fitted size with 1.
    Draw_Roi(10, 20, 1001, 601);
    const std::string log = Stop_Log();
    EXPECT_TRUE(Contains(log, "[MAIN] Requested Resolution: 1001x601 Position X=10, Y=20 "
                              "Resolution corrected: 0\n"))
        << log;
    EXPECT_TRUE(Contains(log, "[MAIN] Setting ROI values to: Actual Resolution: 1000x600 Position "
                              "X=10, Y=20 Resolution corrected: 1\n"))
        << log;
    EXPECT_EQ(Frame_Size(), "1000x600");
    // The window keeps the fitted size, not the drawn one, so that it agrees with the camera.
    EXPECT_EQ(w->custom_width, 1000);
    EXPECT_EQ(w->custom_height, 600);
    EXPECT_EQ(w->resolution_choice->GetStringSelection(), "Custom Resolution");
    // Fitting changes the size and leaves the start alone. The scripted camera reports its frame
    // at 0, 0, so the drawn start is also the start on the sensor.
    EXPECT_EQ(w->capture_state.roi_x.load(), 10);
    EXPECT_EQ(w->capture_state.roi_y.load(), 20);
    EXPECT_EQ(w->roi_horizontal_slider->GetValue(), 10);
    EXPECT_EQ(w->roi_vertical_slider->GetValue(), 20);
    ASSERT_TRUE(Streaming());
}

TEST_F(Auto_Roi_Test, RegionThatCannotBeSetLeavesTheStreamAsItWas) {
    struct Case {
        const char* what;
        bool has_roi;
        bool calibration;  // a realtime calibration the user keeps
        bool start_unreadable;
        int width, height;
        // The title of the message box, or null where the user is shown nothing and the log alone
        // tells of the failure.
        const char* box;
        const char* log;
    };
    const Case cases[] = {
        {"camera without a region start", false, false, false, 800, 600, "Information", nullptr},
        {"calibration kept", true, true, false, 800, 600, "WARNING", "[MAIN] Failed to set ROI"},
        {"rectangle of no area", true, false, false, 0, 600, nullptr, "[MAIN] Failed to set ROI"},
        {"frame start unreadable", true, false, true, 800, 600, nullptr, "[MAIN] Failed to set ROI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // has_roi goes in through the setup function, so it already holds while the window
        // connects.
        Connect_Fake(Korvinex::Camera_Mode_Simulated,
                     [&](Roi_Camera& made) { made.has_roi = c.has_roi; });
        const uint64_t threads = w->capture_threads_started;
        const int selection = w->resolution_choice->GetSelection();
        const wxString size = Frame_Size();
        const int slider_x = w->roi_horizontal_slider->GetValue();
        const int roi_x = w->capture_state.roi_x.load();
        // Switched on after connecting, so the exception meets the drawn region and not the start
        // of the stream.
        camera->roi_throws = c.start_unreadable;
        w->calibration_setup.flat_loaded = c.calibration;
        w->calibration_setup.flat_on = c.calibration;
        // Answers No where a question is asked, which is how the calibration is kept and the
        // region given up. The rows without a box do not use it.
        Answer({wxID_NO});
        Start_Log();
        Draw_Roi(40, 30, c.width, c.height);
        const std::string log = Stop_Log();
        if (c.box == nullptr) {
            EXPECT_TRUE(Shown().empty());
        } else {
            ASSERT_NE(Box(c.box), nullptr);
            if (!c.has_roi) {
                EXPECT_EQ(Box(c.box)->text, "The connected camera does not support Region of Interest");
            }
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(Contains(log, c.log)) << log;
        }
        // The same count means that the stream was not restarted, not even with its old size.
        EXPECT_EQ(w->capture_threads_started, threads);
        EXPECT_EQ(Frame_Size(), size);
        EXPECT_EQ(w->resolution_choice->GetSelection(), selection);
        EXPECT_EQ(w->roi_horizontal_slider->GetValue(), slider_x);
        EXPECT_EQ(w->capture_state.roi_x.load(), roi_x);
        EXPECT_EQ(w->custom_width, 0);
        EXPECT_EQ(w->feature_flags[69], 0);

        // Each row connects in a window of its own. The weak reference shows when this one is
        // really gone, since closing it needs events to be handled.
        wxWeakRef<Stream_Window> ref(w);
        w->Shutdown_Main(false);
        Pump_Until([&] { return !ref; });
        // The base class's pointer would still lead to the window just destroyed.
        window_ = nullptr;
    }
}

TEST_F(Auto_Roi_Test, CameraRegionStartIsShownOnTheSliders) {
    struct Case {
        const char* what;
        int answer;
        bool throws;
        int x, y;  // what the sliders show afterwards; -1: as before
    };
    const Case cases[] = {
        {"start read", 1, false, 120, 90},
        {"no region", 0, false, -1, -1},
        {"camera error", 1, true, -1, -1},
    };
    Connect_Fake();
    // The room a 640 x 480 frame has on the 1600 x 1200 sensor: 1600 - 640 is 960 and 1200 - 480
    // is 720. The start 120, 90 lies within it.
    w->roi_horizontal_slider->SetRange(0, 960);
    w->roi_vertical_slider->SetRange(0, 720);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 7 and 9 differ from what the camera reports, so an update that should not happen, or one
        // that is missing, can be seen. ChangeValue sends no text event, so setting up the fields
        // does not run the window's handlers.
        w->roi_horizontal_slider->SetValue(7);
        w->roi_vertical_slider->SetValue(9);
        w->roi_horizontal_field->ChangeValue("7");
        w->roi_vertical_field->ChangeValue("9");
        camera->roi_answer = c.answer;
        camera->roi_throws = c.throws;
        camera->roi_x = 120;
        camera->roi_y = 90;
        Answer({});
        Notify(Main_Id::Note_Roi_Sync);
        const int x = c.x < 0 ? 7 : c.x;
        const int y = c.y < 0 ? 9 : c.y;
        EXPECT_EQ(w->roi_horizontal_slider->GetValue(), x);
        EXPECT_EQ(w->roi_vertical_slider->GetValue(), y);
        EXPECT_EQ(w->roi_horizontal_field->GetValue(), wxString::Format("%d", x));
        EXPECT_EQ(w->roi_vertical_field->GetValue(), wxString::Format("%d", y));
        if (c.throws) {
            ASSERT_NE(Box("Error"), nullptr);
            EXPECT_EQ(Box("Error")->text,
                      "Warning\n\nUnable to update the ROI sliders, you can try right clicking the "
                      "ROI sliders to reset to default");
        } else {
            EXPECT_TRUE(Shown().empty());
        }
    }
}

// ---- USB speed and 16-bit brightness

TEST_F(Auto_Roi_Test, LongExposureParksTheUsbSpeedOnTheCamera) {
    Connect_Zwo();
    ASSERT_EQ(w->feature_flags[2], 1);
    // The value that has to survive the long exposure: the camera goes to 0 meanwhile and gets
    // this 1 back.
    w->usb_speed_slider->SetValue(1);
    Notify(Main_Id::Note_Usb_Long_Mode, 1);
    // Starts at -1 so that the 0 below has to come from the camera.
    long value = -1;
    Zwo_Auto(ASI_HIGH_SPEED_MODE, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(w->usb_speed_field->GetValue(), "LX");
    EXPECT_FALSE(w->usb_speed_slider->IsEnabled());

    Notify(Main_Id::Note_Usb_Long_Mode, 0);
    Zwo_Auto(ASI_HIGH_SPEED_MODE, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(w->usb_speed_field->GetValue(), "1");
    EXPECT_TRUE(w->usb_speed_slider->IsEnabled());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(Auto_Roi_Test, UsbSpeedTheCameraRefusesIsReported) {
    Connect_Fake();
    camera->Script("Set_Control", {Fake_Step::Text("bus busy")});
    Answer({});
    Notify(Main_Id::Note_Usb_Long_Mode, 1);
    ASSERT_NE(Box("Error"), nullptr);
    EXPECT_EQ(Box("Error")->text, "Unable to apply USB speed value:\n\nbus busy");
    // The refused 0 was sent once and not tried again, and nothing else went to this control.
    EXPECT_EQ(camera->Sent(2), std::vector<int>{0});
}

TEST_F(Auto_Roi_Test, BrightnessChoiceSetsTheMultiplier) {
    w = Open_Stream();
    struct Case {
        int selection;
        int multiplier;
    };
    // Neighbouring rows expect different multipliers, so an event that changes nothing is noticed.
    // The multiplier is not a plain doubling, as index 3 gives 6, and -1, no selection, gives 1.
    for (const Case& c : {Case{3, 6}, Case{0, 1}, Case{9, 64}, Case{1, 2}, Case{-1, 1}}) {
        SCOPED_TRACE(c.selection);
        // SetSelection sends no event of its own, so the choice event is made by hand below.
        w->brightness_16_choice->SetSelection(c.selection);
        wxCommandEvent event(wxEVT_CHOICE, Main_Id::Choice_Brightness_16);
        w->ProcessWindowEvent(event);
        EXPECT_EQ(w->capture_state.brightness_16.load(), c.multiplier);
    }
}

}  // namespace
}  // namespace kvx_test
