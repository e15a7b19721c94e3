// The main window's digital camera rows on the fake camera: a photograph
// fired and downloaded, the battery level shown, live view switched on and
// off, and a parameter the camera refuses.

#include <gtest/gtest.h>

#include <gphoto2/gphoto2-result.h>

#include "cameras/system/dslr_processor.h"
#include "cameras/system/dslr_photo_files.h"
#include "cameras/system/fake_gphoto_cameras.h"
#include "capture/dslr_engine.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

// Drives the window's digital camera handlers against a scripted gphoto2 camera. The derived
// window makes those handlers public, so the tests call them directly with hand-made events
// instead of clicking. The first test connects, then takes a photo, runs live view and has a
// setting refused, in that order on one window; it checks both the calls the fake recorded and
// what the controls show. Work that finishes later is awaited with Pump_Until, which has a time
// limit. The second test needs no camera, as it passes state numbers straight to the handlers.
class Dslr_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    using UI__Korvinex_Capture::On_Dslr_Choice;
    using UI__Korvinex_Capture::On_Fire_Shutter;
    using UI__Korvinex_Capture::On_Live_View;
    using UI__Korvinex_Capture::On_Fast_Preview_State;
    using UI__Korvinex_Capture::On_Shutter_State;
};

// Compares the whole recorded text, arguments included, so "capture" is not satisfied by
// "capture_preview".
bool Called(const Fake_Gphoto& gphoto, const std::string& call) {
    for (const std::string& c : gphoto.Calls())
        if (c == call) return true;
    return false;
}

TEST_F(Main_Stream_Test, DigitalCameraRowsTakePhotosRunLiveViewAndKeepARefusedChoice) {
    // Outlives the window, which may still hold the processor at the end.
    static Fake_Gphoto gphoto;
    // The list is replaced, not extended, because the static object keeps its contents if the test
    // is repeated in one process. The reference taken next stays valid only while no camera is
    // added or removed.
    gphoto.cameras = {Canon_Camera()};
    Fake_Gphoto_Camera& camera = gphoto.cameras[0];
    camera.photo_data = Make_Jpeg(64, 48, {200, 100, 50});
    camera.photo_name = "IMG_0001.JPG";
    camera.preview_data = Make_Jpeg(32, 24, {20, 40, 60});
    Dslr_Window* w = Open_Stream<Dslr_Window>({wxID_YES});
    w->dialog = Dslr_Connection(gphoto, 1);
    Connect();
    ASSERT_TRUE(w->camera_connected.load());
    ASSERT_NE(dynamic_cast<Korvinex::dslr_Engine*>(w->engine), nullptr);

    // One photograph: taken, downloaded, deleted on the camera.
    wxCommandEvent fire(wxEVT_BUTTON, Main_Id::Button_Fire_Shutter);
    w->On_Fire_Shutter(fire);
    EXPECT_FALSE(Shown_Text("not available"));
    // The handler returns with the photo still under way; the flag drops only later, while events
    // are pumped.
    EXPECT_TRUE(w->dslr_photo_busy);
    ASSERT_TRUE(Pump_Until([&] { return !w->dslr_photo_busy; }, std::chrono::seconds(20)));
    EXPECT_TRUE(Called(gphoto, "capture"));
    EXPECT_TRUE(Called(gphoto, "file_delete " + camera.photo_folder + "/" + camera.photo_name));
    EXPECT_EQ(camera.deleted.size(), 1u);
    ASSERT_NE(w->battery_gauge, nullptr);
    // Polled separately because the level may reach the gauge after the photo is already finished.
    EXPECT_TRUE(Pump_Until([&] { return w->battery_gauge->GetValue() == 75; }, std::chrono::seconds(5)));
    EXPECT_TRUE(w->fire_shutter_button->IsEnabled());
    EXPECT_EQ(Count_Shown("Error"), 0);

    // Live view: preview images until it is switched off.
    wxCommandEvent live(wxEVT_BUTTON, Main_Id::Button_Live_View);
    // Remembered so that the end of this block can show that a round of live view leaves the
    // exposure slider where it was.
    const int slider = w->exposure_slider->GetValue();
    w->On_Live_View(live);
    EXPECT_EQ(w->live_view_button->GetLabel(), "DSLR: Live View: ON");
    EXPECT_FALSE(w->fire_shutter_button->IsEnabled());
    EXPECT_TRUE(w->capture_state.live_view.load());
    EXPECT_TRUE(Pump_Until([&] { return Called(gphoto, "capture_preview"); }, std::chrono::seconds(10)));
    // The same handler switches off. Label and shutter button change at once, but the live_view
    // flag may clear later, so it is awaited before end_live_view is checked.
    w->On_Live_View(live);
    EXPECT_EQ(w->live_view_button->GetLabel(), "DSLR: Live View: OFF");
    EXPECT_TRUE(w->fire_shutter_button->IsEnabled());
    EXPECT_TRUE(Pump_Until([&] { return !w->capture_state.live_view.load(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(w->capture_state.end_live_view.load());
    EXPECT_EQ(w->exposure_slider->GetValue(), slider);

    // A parameter the camera refuses: the choice goes back to its entry.
    ASSERT_NE(w->iso_choice, nullptr);
    const int iso = w->iso_choice->GetSelection();
    camera.set_config_answers = {GP_ERROR_NOT_SUPPORTED};
    // Picks an entry that differs from the current one: 2 if 1 is selected, otherwise 1. Without a
    // real change, the return to the old entry would prove nothing. SetSelection sends no event,
    // so the handler is called by hand.
    w->iso_choice->SetSelection(iso == 1 ? 2 : 1);
    wxCommandEvent choose(wxEVT_CHOICE, Main_Id::Choice_Iso);
    w->On_Dslr_Choice(choose);
    EXPECT_EQ(w->iso_choice->GetSelection(), iso);
    EXPECT_TRUE(Shown_Text("It is possible that your camera does not allow changing this parameter remotely."));
}

TEST_F(Main_Stream_Test, ShutterAndFastPreviewStatesReportedByTheCameraAreShown) {
    Dslr_Window* w = Open_Stream<Dslr_Window>();
    ASSERT_NE(w->shutter_state_field, nullptr);
    ASSERT_NE(w->fast_preview_field, nullptr);
    // 7 stands for a number outside the known states, which must show the error text rather than
    // keep the previous one.
    const std::vector<std::pair<int, const char*>> shutter = {{0, "CLOSED"}, {1, "OPEN"}, {2, "<AUTO>"}, {7, "< ERROR >"}};
    for (const auto& [value, text] : shutter) {
        wxCommandEvent note(wxEVT_TEXT, Main_Id::Note_Shutter_State);
        note.SetInt(value);
        w->On_Shutter_State(note);
        EXPECT_EQ(w->shutter_state_field->GetValue(), text) << value;
    }
    // Here the unknown value is negative, and it too must replace the "ACTIVE" left by the row
    // before.
    const std::vector<std::pair<int, const char*>> preview = {{0, "INACTIVE"}, {1, "ACTIVE"}, {-1, "< ERROR >"}};
    for (const auto& [value, text] : preview) {
        wxCommandEvent note(wxEVT_TEXT, Main_Id::Note_Fast_Preview_State);
        note.SetInt(value);
        w->On_Fast_Preview_State(note);
        EXPECT_EQ(w->fast_preview_field->GetValue(), text) << value;
    }
}

}  // namespace
}  // namespace kvx_test
