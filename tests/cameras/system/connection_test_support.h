#pragma once
// A fixture that opens the connection dialog over fake camera libraries,
// drives its controls as the user does, answers its message boxes and reads
// what it logs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "cameras/system/camera_connection_dialog.h"
#include "cameras/system/dslr_processor.h"
#include "cameras/system/fake_camera_library.h"
#include "cameras/system/fake_gphoto_cameras.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/yq_widgets.h"
#include "kvx_sim_control.h"
#include "support/gui_support.h"

namespace kvx_test {

// The words of a text with single spaces between them: the program's message
// box wraps its text, so line breaks do not count.
inline std::string Words(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

struct Shown_Box {
    std::string caption;
    std::string text;
    bool program_box = false;  // the program's own message box (else the toolkit's)
};

// Stands in for the user at every modal box the dialog shows: records its
// caption and text and answers at once (OK; AUTO for the colour question).
class Box_Recorder : public wxModalDialogHook {
public:
    Box_Recorder() { Register(); }
    ~Box_Recorder() override { Unregister(); }
    const std::vector<Shown_Box>& Shown() const { return shown_; }

protected:
    int Enter(wxDialog* dialog) override {
        Shown_Box box;
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            box.caption = message->GetCaption().ToStdString();
            box.text = message->GetMessage().ToStdString();
        } else {
            box.caption = dialog->GetTitle().ToStdString();
            box.program_box = dynamic_cast<YQ_MessageBox*>(dialog) != nullptr;
            Find_Text(dialog, box.text);
        }
        shown_.push_back(box);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    static void Find_Text(wxWindow* window, std::string& text) {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* label = dynamic_cast<yqStaticText*>(child)) text = label->GetLabel().ToStdString();
            Find_Text(child, text);
        }
    }
    std::vector<Shown_Box> shown_;
};

struct Logged_Line {
    int colour = 0;
    std::string text;
};

// The program's own libraries, the digital camera row on a libgphoto2
// without cameras: the tests see none of this machine's cameras and load no
// camera driver.
inline Korvinex::Camera_Library_Ops_Table Test_Library_Ops() {
    static Fake_Gphoto no_cameras;
    auto ops = Korvinex::Default_Camera_Library_Ops();
    ops[8].make = [] { return std::unique_ptr<Korvinex::Cam_Processor>(new Korvinex::dslr_Processor(no_cameras)); };
    return ops;
}

class Connection_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Camera_Count_Error_Shown = false;
        Show_Again_Flags.fill(true);
        // The stand-in libraries present no camera unless a test attaches one.
        for (kvx_sim::Maker maker : {kvx_sim::Maker::Zwo_Asi, kvx_sim::Maker::Svbony, kvx_sim::Maker::Qhy,
                                     kvx_sim::Maker::Atik_Artemis, kvx_sim::Maker::Atik_Camera})
            kvx_sim::Set_Cameras(maker, {});
        for (kvx_sim::Maker maker : {kvx_sim::Maker::Player_One, kvx_sim::Maker::Lumenera, kvx_sim::Maker::Altaircam, kvx_sim::Maker::Toupcam,
                                     kvx_sim::Maker::Omegonprocam, kvx_sim::Maker::Starshootg, kvx_sim::Maker::Nncam})
            kvx_sim::Set_Cameras(maker, {});
        // The program's message boxes use the installed font face.
        Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin");
        setup_.libraries = Test_Library_Ops();
        setup_.retry.attempts = 2;
        setup_.retry.pause = std::chrono::milliseconds(1);
        Log_Verbose = true;
        Log_Colour = true;
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    void TearDown() override {
        if (dialog_) {
            dialog_->Destroy();
            Pump_Events();
        }
        Take_Log();
        Log_Verbose = false;
        Log_Colour = false;
        Override_Executable_Folder("");
        kvx_sim::Reset();
    }

    // Puts a fake library behind a row of the table.
    std::shared_ptr<Fake_Library> Library(int index, std::vector<std::string> cameras) {
        auto library = std::make_shared<Fake_Library>();
        library->cameras = std::move(cameras);
        setup_.libraries[index] = Fake_Ops(library);
        return library;
    }

    UI__Camera_Connection* Open() {
        dialog_ = new UI__Camera_Connection(&slot_, &delay_, &advice_, &monitor_, setup_);
        return dialog_.get();
    }
    UI__Camera_Connection* Dialog() { return dialog_.get(); }
    bool Dialog_Gone() {
        Pump_Events();
        return dialog_.get() == nullptr;
    }

    void Send(wxWindow* control, wxEventType type) {
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }
    void Dropdown() { Send(dialog_->Camera_Choice(), wxEVT_COMBOBOX_DROPDOWN); }
    // Chooses a camera row and waits until the camera has opened or failed.
    void Choose_Camera(int row, bool wait = true) {
        dialog_->Camera_Choice()->SetSelection(row);
        Send(dialog_->Camera_Choice(), wxEVT_COMBOBOX);
        if (wait) {
            ASSERT_TRUE(Pump_Until([this] { return !dialog_->Is_Connecting(); }));
        }
    }
    void Choose_Format(int index) {
        dialog_->Format_Choice()->SetSelection(index);
        Send(dialog_->Format_Choice(), wxEVT_CHOICE);
    }
    void Choose_Resolution(int index) {
        dialog_->Resolution_Choice()->SetSelection(index);
        Send(dialog_->Resolution_Choice(), wxEVT_CHOICE);
    }
    void Set_Libuvc(bool ticked) {
        dialog_->Libuvc_Check()->SetValue(ticked);
        Send(dialog_->Libuvc_Check(), wxEVT_CHECKBOX);
    }
    void Press(wxButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // Camera, format and resolution chosen: Connect is ready.
    void Choose_All(int row = 0, int format = 0, int resolution = 0) {
        Choose_Camera(row);
        Choose_Format(format);
        Choose_Resolution(resolution);
    }

    static std::vector<std::string> Lines(wxItemContainerImmutable* list) {
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetString(i).ToStdString());
        return lines;
    }
    std::vector<std::string> Rows() { return Lines(dialog_->Camera_Choice()); }
    std::vector<std::string> Formats() { return Lines(dialog_->Format_Choice()); }
    std::vector<std::string> Resolutions() { return Lines(dialog_->Resolution_Choice()); }
    std::vector<std::string> Status() { return Lines(dialog_->Status_List()); }

    // The texts of the message boxes shown so far with this caption; the
    // program's own boxes give their words (see Words).
    std::vector<std::string> Boxes(const std::string& caption) const {
        std::vector<std::string> texts;
        for (const auto& shown : boxes_.Shown())
            if (shown.caption == caption)
                texts.push_back(shown.program_box ? Words(shown.text) : shown.text);
        return texts;
    }

    // Everything logged since the test started (ends the capture).
    const std::vector<Logged_Line>& Take_Log() {
        if (!capturing_) return log_;
        capturing_ = false;
        const std::string all = ::testing::internal::GetCapturedStderr();
        size_t at = 0;
        while ((at = all.find("\033[1;", at)) != std::string::npos) {
            const size_t m = all.find('m', at);
            const size_t end = all.find("\033[0m", m);
            if (m == std::string::npos || end == std::string::npos) break;
            log_.push_back({std::stoi(all.substr(at + 4, m - at - 4)), all.substr(m + 1, end - m - 1)});
            at = end;
        }
        return log_;
    }
    std::vector<Logged_Line> Log_Containing(const std::string& part) {
        std::vector<Logged_Line> found;
        for (const auto& line : Take_Log())
            if (line.text.find(part) != std::string::npos) found.push_back(line);
        return found;
    }

    Camera_Connection_Setup setup_;
    std::unique_ptr<Korvinex::Cam_Processor> slot_;
    int delay_ = -1;
    int advice_ = 2;
    bool monitor_ = true;
    Box_Recorder boxes_;

private:
    wxWeakRef<UI__Camera_Connection> dialog_;
    bool capturing_ = false;
    std::vector<Logged_Line> log_;
};

}  // namespace kvx_test
