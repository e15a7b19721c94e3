// The "Fast Preview" and "Shutter State" rows with an Atik camera of each
// library connected and streaming: the user's switches reach the camera,
// the fields wait, then show what the engine reads back.

#include <gtest/gtest.h>

#include <string>

#include "kvx_sim_control.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

struct Library {
    const char* name;
    int row;  // in the camera library table
    kvx_sim::Maker maker;
};

class Shutter_Preview_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // A small cooled camera with a shutter and a fast preview, connected and
    // streaming with its defaults sent.
    Stream_Window* Connect_Atik(const Library& library) {
        kvx_sim::Camera_Model m = kvx_sim::Catalogue(library.maker).front();
        m.width = 64;
        m.height = 48;
        m.mechanical_shutter = true;
        m.fast_preview = true;
        m.readout_mb_per_s = 1000.0;
        kvx_sim::Set_Cameras(library.maker, {m});
        Stream_Window* w = Open_Stream();
        const int row = library.row;
        w->dialog = [row](auto* slot) { return Open_Library_Camera(slot, row, 0); };
        Connect();
        EXPECT_TRUE(Pump_Until([&] { return w->capture_state.defaults_set.load(); }));
        // Exposures of a few milliseconds keep the read-back quick.
        w->capture_state.exposure = 2;
        w->Camera_Processor->Set_Exposure(2);
        return w;
    }
    void Tick(int id, bool on) {
        auto* box = dynamic_cast<wxCheckBox*>(window_->FindWindow(id));
        ASSERT_NE(box, nullptr);
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(on ? 1 : 0);
        window_->ProcessWindowEvent(event);
    }
    void Choose(int id, int index) {
        auto* choice = dynamic_cast<wxChoice*>(window_->FindWindow(id));
        ASSERT_NE(choice, nullptr);
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(index);
        window_->ProcessWindowEvent(event);
    }
    bool Shows(wxTextCtrl* field, const wxString& text) {
        return Pump_Until([&] { return field->GetValue() == text; });
    }
    int On_Camera(int control) {
        Korvinex::Cam_Processor* camera = window_->Camera_Processor;
        return camera->Read_Control(camera->Map_Control_Id(control));
    }
};

TEST_F(Shutter_Preview_Test, TheRowsDriveTheCameraAndShowItsAnswer) {
    const Library libraries[] = {{"ATIK Cloudmakers", 6, kvx_sim::Maker::Atik_Camera},
                                 {"ATIK Artemis", 7, kvx_sim::Maker::Atik_Artemis}};
    for (const Library& library : libraries) {
        SCOPED_TRACE(library.name);
        if (kvx_sim::Catalogue(library.maker).empty()) GTEST_SKIP() << "built with the maker's own Atik libraries";
        Stream_Window* w = Connect_Atik(library);
        ASSERT_NE(w->Camera_Processor, nullptr);
        EXPECT_TRUE(Shows(w->shutter_state_field, "CLOSED"));
        EXPECT_TRUE(Shows(w->fast_preview_field, "INACTIVE"));

        Tick(Main_Id::Check_Fast_Preview, true);
        EXPECT_EQ(On_Camera(23), 1);
        EXPECT_TRUE(Shows(w->fast_preview_field, "ACTIVE"));
        Tick(Main_Id::Check_Shutter_State, true);
        EXPECT_EQ(On_Camera(34), 1);
        EXPECT_TRUE(Shows(w->shutter_state_field, "OPEN"));

        // Automatic: the camera moves the shutter itself and the box is off.
        Choose(Main_Id::Choice_Shutter_Mode, 1);
        EXPECT_FALSE(w->shutter_state_check->IsEnabled());
        EXPECT_EQ(On_Camera(34), 2);
        EXPECT_TRUE(Shows(w->shutter_state_field, "<AUTO>"));
        Tick(Main_Id::Check_Shutter_State, false);
        EXPECT_EQ(On_Camera(34), 2) << "nothing is sent in automatic mode";
        Choose(Main_Id::Choice_Shutter_Mode, 0);
        EXPECT_TRUE(w->shutter_state_check->IsEnabled());
        EXPECT_FALSE(w->shutter_state_check->GetValue());
        EXPECT_TRUE(Shows(w->shutter_state_field, "CLOSED"));
        EXPECT_TRUE(Shown().empty()) << Shown().front().text;

        window_->Shutdown_Main(false);
        wxWeakRef<Stream_Window> ref(window_);
        Pump_Until([&] { return !ref; });
        window_ = nullptr;
    }
}

}  // namespace
}  // namespace kvx_test
