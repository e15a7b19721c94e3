#pragma once
// A main window whose connection dialog and engine the test chooses, the
// stand-in library's ZWO camera opened as the dialog opens it, and a fixture
// that shows the window and shuts it down at the end.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <wx/choice.h>
#include <wx/splash.h>

#include "cameras/system/camera_library_table.h"
#include "cameras/system/dslr_processor.h"
#include "cameras/system/fake_gphoto_cameras.h"
#include "capture/cam_processor.h"
#include "capture/video_engine.h"
#include "core/notify.h"
#include "output/byte_order.h"
#include "ui/capture/capture_window.h"
#include "ui/main/window/main_ids.h"
#include "ui/main/main_window_test_support.h"

namespace kvx_test {

class Stream_Window : public Test_Window {
public:
    using Test_Window::Test_Window;
    using UI__Korvinex_Capture::On_Connect_Camera;
    using UI__Korvinex_Capture::On_Disconnect_Camera;
    using UI__Korvinex_Capture::On_Pixel_Format_Choice;
    using UI__Korvinex_Capture::On_Resolution_Choice;

    // What the connection dialog does: fills the slot and answers 0, or 1.
    std::function<int(std::unique_ptr<Korvinex::Cam_Processor>*)> dialog;
    // Replaces the engine of the camera mode when set.
    std::function<Korvinex::Video_Engine*()> make_engine;
    int dialogs = 0;

protected:
    int Run_Connection_Dialog(std::unique_ptr<Korvinex::Cam_Processor>* slot, int*, int*,
                              bool*) override {
        ++dialogs;
        return dialog(slot);
    }
    Korvinex::Video_Engine* Make_Engine(int mode) override {
        if (make_engine) return make_engine();
        return UI__Korvinex_Capture::Make_Engine(mode);
    }
};

// The first camera of a library's stand-in (its row in the camera library
// table), opened as the dialog opens it.
inline int Open_Library_Camera(std::unique_ptr<Korvinex::Cam_Processor>* slot, int library, int format) {
    auto ops = Korvinex::Default_Camera_Library_Ops();
    auto camera = ops[static_cast<size_t>(library)].make();
    ops[static_cast<size_t>(library)].count(*camera);
    camera->Set_Camera_Mode(Korvinex::Camera_Libraries[static_cast<size_t>(library)].camera_mode);
    camera->Open_Camera(0);
    camera->Discover_Pixel_Formats();
    camera->Select_Pixel_Format(format);
    camera->Discover_Resolutions();
    // The smallest size keeps the test quick.
    int chosen = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    for (int i = 0; i < camera->Get_Resolution_Count(); ++i) {
        uint16_t w = 0;
        uint16_t h = 0;
        camera->Get_Resolution(w, h, i);
        if (i == 0 || int(w) * h < int(width) * height) {
            chosen = i;
            width = w;
            height = h;
        }
    }
    camera->Set_Frame_Size(width, height, 1);
    camera->Set_Resolution_Index(static_cast<uint16_t>(chosen));
    camera->Check_Size_Change();
    *slot = std::move(camera);
    return 0;
}

// The stand-in library's first ZWO camera, opened as the dialog opens it.
inline int Open_Zwo(std::unique_ptr<Korvinex::Cam_Processor>* slot, int format) {
    return Open_Library_Camera(slot, 4, format);
}

// A SER file as its header describes it, beside its size on disk.
struct Ser_File {
    std::string path;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 0;  // the header's count
    uintmax_t size = 0;
    uintmax_t frame_bytes = 0;
};

// The SER files anywhere under the folder that hold a whole header.
inline std::vector<Ser_File> Ser_Files(const std::string& folder) {
    std::vector<Ser_File> files;
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
        if (it->path().extension() != ".ser") continue;
        // The header alone: a test polls a file that a capture is still
        // filling, which grows to hundreds of megabytes.
        const uintmax_t size = std::filesystem::file_size(it->path(), ignored);
        uint8_t header[178];
        std::ifstream in(it->path(), std::ios::binary);
        if (size == static_cast<uintmax_t>(-1) || size < sizeof header ||
            !in.read(reinterpret_cast<char*>(header), sizeof header))
            continue;
        Ser_File file;
        file.path = it->path();
        file.width = Korvinex::Get_LE32(header + 26);
        file.height = Korvinex::Get_LE32(header + 30);
        file.frames = Korvinex::Get_LE32(header + 38);
        file.size = size;
        const uintmax_t planes = Korvinex::Get_LE32(header + 18) >= 100 ? 3 : 1;
        file.frame_bytes = uintmax_t(file.width) * file.height * planes * (Korvinex::Get_LE32(header + 34) > 8 ? 2 : 1);
        files.push_back(file);
    }
    return files;
}

// The file holds exactly the frames its header counts (and, once finished,
// their time stamps).
inline void Expect_Whole(const Ser_File& file) {
    const uintmax_t frames = 178 + uintmax_t(file.frames) * file.frame_bytes;
    EXPECT_TRUE(file.size == frames || file.size == frames + 8 * uintmax_t(file.frames))
        << file.path << ": " << file.size << " bytes for " << file.frames << " frames";
}

class Main_Stream_Test : public Main_Window_Test {
protected:
    void SetUp() override {
        Main_Window_Test::SetUp();
        Write_Settings("");
    }
    void TearDown() override {
        if (window_ != nullptr) {
            wxWeakRef<Stream_Window> ref(window_);
            if (ref && !ref->IsBeingDeleted()) ref->Shutdown_Main(false);
            Pump_Until([&] { return !ref; });
        }
        Main_Window_Test::TearDown();
    }
    // W is Stream_Window or a test's own subclass of it.
    template <class W = Stream_Window>
    W* Open_Stream(std::deque<int> answers = {}) {
        recorder_ = std::make_unique<Message_Box_Recorder>(std::move(answers));
        W* made = new W("Korvinex Vuvadur (test)");
        window_ = made;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* splash = dynamic_cast<wxSplashScreen*>(top)) splash->Destroy();
        // The preview draws into the canvas once the window is on screen.
        window_->Show();
        Pump_Until([&] { return window_->IsShownOnScreen(); });
        Pump_For(std::chrono::milliseconds(200));
        return made;
    }
    void Connect() {
        wxCommandEvent click(wxEVT_BUTTON, Main_Id::Button_Connect_Camera);
        window_->On_Connect_Camera(click);
    }
    // "C&apture Data": the capture window, its save format entry chosen as
    // the user chooses it. Null where the window or its entry did not come.
    UI__Capture_Dialog* Open_Capture_Window(int save_format) {
        wxCommandEvent open(wxEVT_BUTTON, Main_Id::Button_Capture);
        window_->ProcessWindowEvent(open);
        UI__Capture_Dialog* capture = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* found = dynamic_cast<UI__Capture_Dialog*>(top)) capture = found;
        auto* format =
            capture != nullptr ? dynamic_cast<wxChoice*>(capture->FindWindow(UI__Capture_Dialog::Id_Save_Format)) : nullptr;
        if (format == nullptr) return nullptr;
        format->SetSelection(save_format);
        wxCommandEvent chosen(wxEVT_CHOICE, UI__Capture_Dialog::Id_Save_Format);
        chosen.SetEventObject(format);
        chosen.SetInt(save_format);
        format->GetEventHandler()->ProcessEvent(chosen);
        return capture;
    }
    wxString Field(int n) const { return window_->GetStatusBar()->GetStatusText(n); }
    bool Shown_Text(const wxString& part) const {
        for (const Shown_Message& m : Shown())
            if (m.text.Contains(part)) return true;
        return false;
    }

    Stream_Window* window_ = nullptr;
};

// What the connection dialog leaves for a digital camera on the fake
// cameras: the first camera opened in the pixel format (0 raw, 1 JPEG).
// gphoto must outlive the window, which may hold the processor to the end.
inline std::function<int(std::unique_ptr<Korvinex::Cam_Processor>*)> Dslr_Connection(Fake_Gphoto& gphoto,
                                                                                      int format) {
    return [&gphoto, format](std::unique_ptr<Korvinex::Cam_Processor>* slot) {
        auto camera = std::make_unique<Korvinex::dslr_Processor>(gphoto);
        camera->Set_Camera_Mode(Korvinex::Camera_Mode_Dslr);
        camera->Count_Cameras();
        camera->Open_Camera(0);
        camera->Discover_Pixel_Formats();
        camera->Select_Pixel_Format(format);
        camera->Discover_Resolutions();
        camera->Set_Resolution_Index(0);
        *slot = std::move(camera);
        return 0;
    };
}

}  // namespace kvx_test
