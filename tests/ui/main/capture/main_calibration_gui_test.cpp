// The "Calibration Frames" menu with the stand-in ZWO camera streaming: a
// dark master loaded through the calibration dialog and switched on corrects
// what is saved; switched off, the saved frames are as the camera gave them.
// The status bar and the realtime items follow, and the guards refuse the
// dialog while the capture window is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <wx/checkbox.h>

#include "capture/capture_state.h"
#include "kvx_sim_control.h"
#include "output/byte_order.h"
#include "output/tiff_processor.h"
#include "ui/capture/calibration_frames_dialog.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

using namespace std::chrono_literals;
using D = UI__Calibration_Frames;

class Calibration_Window : public Stream_Window {
public:
    using Stream_Window::Stream_Window;
    using UI__Korvinex_Capture::On_Calibration_Darks;
    using UI__Korvinex_Capture::On_Realtime_Calibration;

    // What the user does in the dialog; it is never shown.
    std::function<void(D&)> answer;
    int dialogs_run = 0;

protected:
    int Run_Calibration_Dialog(D& dialog) override {
        ++dialogs_run;
        if (answer) answer(dialog);
        return 0;
    }
};

void Send(wxWindow* dialog, int id, wxEventType type, int value = 0) {
    wxWindow* control = dialog->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) box->SetValue(value != 0);
    wxCommandEvent event(type, id);
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}

// The samples of every frame of a SER file.
std::vector<std::vector<uint8_t>> Ser_Frames(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    uint8_t header[178] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t width = Korvinex::Get_LE32(header + 26);
    const uint32_t height = Korvinex::Get_LE32(header + 30);
    const uint32_t count = Korvinex::Get_LE32(header + 38);
    std::vector<std::vector<uint8_t>> frames(count, std::vector<uint8_t>(std::size_t(width) * height));
    for (auto& frame : frames) in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size()));
    return frames;
}

class Main_Calibration_Test : public Main_Stream_Test {
protected:
    void TearDown() override {
        Main_Stream_Test::TearDown();
        kvx_sim::Reset();
    }

    // The stand-in camera delivers the same flat frame every time.
    void Connect_Flat_Camera() {
        // The catalogue's mono camera.
        kvx_sim::Camera_Model mono;
        for (const auto& model : kvx_sim::Catalogue(kvx_sim::Maker::Zwo_Asi))
            if (!model.colour) mono = model;
        ASSERT_FALSE(mono.name.empty());
        kvx_sim::Set_Cameras(kvx_sim::Maker::Zwo_Asi, {mono});
        kvx_sim::Frame_Content flat;
        flat.kind = kvx_sim::Content::Flat;
        flat.level[0] = flat.level[1] = flat.level[2] = 100 << (mono.adc_bits - 8);  // 100 in 8 bits
        kvx_sim::Set_Content(kvx_sim::Maker::Zwo_Asi, 0, flat);
        w = Open_Stream<Calibration_Window>();
        w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
        w->Camera_Processor->Get_Frame_Size(width, height);
        ASSERT_FALSE(w->Camera_Processor->Is_16_Bit_Format());
    }

    // Three frames saved as a SER file by the engine, as a frame-limit run
    // of the capture window saves them; returns their samples.
    std::vector<std::vector<uint8_t>> Capture_Ser(const std::string& prefix) {
        Pump_For(300ms);  // frames of the mode now in use
        w->capture_settings.prefix = prefix;
        w->capture_settings.extension = ".ser";
        Capture_State& s = w->capture_state;
        s.output_format.exchange(3);
        s.capture_mode.exchange(0);
        s.frame_limit.exchange(3);
        s.capturing.exchange(true);
        EXPECT_TRUE(Pump_Until([&] { return !s.capturing.load(); }, 10s));
        s.frame_limit.exchange(0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(w->capture_settings.path))
            if (entry.path().extension() == ".ser" && entry.path().filename().string().rfind(prefix, 0) == 0)
                return Ser_Frames(entry.path());
        ADD_FAILURE() << "no SER file of " << prefix;
        return {};
    }

    static bool All(const std::vector<std::vector<uint8_t>>& frames, uint8_t value) {
        if (frames.size() != 3) return false;
        for (const auto& frame : frames)
            for (uint8_t sample : frame)
                if (sample != value) return false;
        return true;
    }

    Calibration_Window* w = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
};

TEST_F(Main_Calibration_Test, RealtimeDarkChangesWhatTheSavedSerHolds) {
    Connect_Flat_Camera();
    const std::string master = home_ + "/dark_master.tif";
    const std::vector<uint8_t> dark(std::size_t(width) * height, 30);
    Korvinex::TIFF_Processor().Save_Image_8(dark.data(), width, height, 1, 8, master);

    const auto before = Capture_Ser("Plain");
    ASSERT_EQ(before.size(), 3u);
    const uint8_t level = before[0][0];
    ASSERT_GT(level, 30);
    ASSERT_TRUE(All(before, level));

    w->answer = [&](D& dialog) {
        ASSERT_TRUE(dialog.Load_Master_File(master));
        Send(&dialog, D::Id_Activate, wxEVT_CHECKBOX, 1);
        Send(&dialog, D::Id_Ok, wxEVT_BUTTON);
        EXPECT_TRUE(dialog.Has_Ended());
    };
    wxCommandEvent load(wxEVT_MENU, Main_Id::Menu_Load_Dark);
    w->On_Calibration_Darks(load);
    ASSERT_EQ(w->dialogs_run, 1);
    EXPECT_EQ(Field(4), "CALIBRATION: DARK");
    EXPECT_TRUE(w->Menu_Is_Checked(Main_Id::Menu_Realtime_Dark));
    EXPECT_EQ(w->capture_state.realtime_calibration.load(), 8);
    if (w->flip_horizontal_check != nullptr) {
        EXPECT_FALSE(w->flip_horizontal_check->IsEnabled());
    }

    EXPECT_TRUE(All(Capture_Ser("Dark_On"), uint8_t(level - 30))) << "the saved frames are corrected";

    w->Menu_Check(Main_Id::Menu_Realtime_Dark, false);
    wxCommandEvent off(wxEVT_MENU, Main_Id::Menu_Realtime_Dark);
    w->On_Realtime_Calibration(off);
    EXPECT_EQ(Field(4), "CALIBRATION: NONE");
    EXPECT_EQ(w->capture_state.realtime_calibration.load(), 6);
    EXPECT_TRUE(All(Capture_Ser("Dark_Off"), level)) << "the saved frames are as the camera gave them";

    // A change that spoils the master, confirmed: nothing is loaded any more.
    Answer({wxID_YES});
    EXPECT_FALSE(w->Confirm_Calibration_Change());
    EXPECT_FALSE(w->calibration_setup.dark_loaded);
    EXPECT_EQ(w->engine->Peek_Calibration_Engine(), nullptr);
    if (w->flip_horizontal_check != nullptr) {
        EXPECT_TRUE(w->flip_horizontal_check->IsEnabled());
    }
}

TEST_F(Main_Calibration_Test, DialogIsRefusedWhileTheCaptureWindowIsOpen) {
    Connect_Flat_Camera();
    w->capture_dialog_open = true;
    wxCommandEvent load(wxEVT_MENU, Main_Id::Menu_Load_Dark);
    w->On_Calibration_Darks(load);
    EXPECT_EQ(w->dialogs_run, 0);
    EXPECT_TRUE(Shown_Text("Please close the capture dialog before using this option"));
    w->capture_dialog_open = false;
}

}  // namespace
}  // namespace kvx_test
