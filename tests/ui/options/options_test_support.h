#pragma once
// What the option dialog tests share: the dialog worked from inside its modal
// loop, message boxes answered and recorded, and a home folder of the test's
// own for the settings file.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "core/dialog_test_support.h"
#include "core/records.h"
#include "support/gui_support.h"
#include "ui/dialog_recorder.h"

namespace kvx_test {

// Clicks a button of the dialog as the user does.
inline void Press(wxDialog* dialog, int id) { dialog_test::Click(dialog, id); }

inline void Type(wxWindow* field, const wxString& text) {
    auto* text_field = dynamic_cast<wxTextCtrl*>(field);
    ASSERT_NE(text_field, nullptr);
    text_field->SetValue(text);
}

template <class T>
T* Named(wxWindow* dialog, const char* name) {
    return dynamic_cast<T*>(wxWindow::FindWindowByName(name, dialog));
}

// The first child of the type (depth first), or the one with the label.
template <class T>
T* Find_Child(wxWindow* window, const wxString& label = wxString()) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* t = dynamic_cast<T*>(child); t && (label.empty() || child->GetLabel() == label)) return t;
        if (T* found = Find_Child<T>(child, label)) return found;
    }
    return nullptr;
}

// Ticks a box or chooses an entry as the user does: the control's own event follows.
inline void Tick(wxCheckBox* box, bool value) {
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(value);
    box->GetEventHandler()->ProcessEvent(event);
}

inline void Choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Moves a slider as the user does: its scroll event follows.
inline void Scroll_To(wxSlider* slider, int value, wxEventType type = wxEVT_SCROLL_THUMBTRACK) {
    slider->SetValue(value);
    wxScrollEvent event(type, slider->GetId(), slider->GetValue());
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
}

// Runs a dialog that destroys itself as it closes, with the steps (the
// last one closing it); true when every step ran, the modal run ended with 0
// and the dialog destroyed itself.
inline bool Run_Self_Closing(wxDialog* dialog, std::vector<dialog_test::Modal_Answerer::Step> steps) {
    wxWeakRef<wxDialog> ref(dialog);
    dialog_test::Modal_Answerer answer(steps);
    const int result = dialog->ShowModal();
    const bool all_steps = answer.Steps_Run() == steps.size();
    const bool destroyed = Pump_Until([&] { return !ref; });
    if (ref) ref->Destroy();
    EXPECT_TRUE(all_steps) << "steps run: " << answer.Steps_Run() << " of " << steps.size();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(destroyed) << "the dialog was not destroyed";
    return all_steps && result == 0 && destroyed;
}

// Sets the character set the C library converts with, for the test's life.
class Character_Set {
public:
    explicit Character_Set(const char* locale) : old_(std::setlocale(LC_CTYPE, nullptr)) {
        std::setlocale(LC_CTYPE, locale);
    }
    ~Character_Set() { std::setlocale(LC_CTYPE, old_.c_str()); }

private:
    std::string old_;
};

class Option_Dialog_Test : public ::testing::Test {
protected:
    void SetUp() override {
        old_log_ = wxLog::SetActiveTarget(new wxLogStderr);
        char pattern[] = "/tmp/kvx_options_XXXXXX";
        home_ = mkdtemp(pattern);
        const char* old = std::getenv("HOME");
        had_home_ = old != nullptr;
        if (had_home_) old_home_ = old;
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (had_home_)
            setenv("HOME", old_home_.c_str(), 1);
        else
            unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        delete wxLog::SetActiveTarget(old_log_);
    }

    // The record as the settings file gives it back after a write.
    Capture_Settings Stored_And_Read_Back(Capture_Settings& settings) {
        Connection_Monitor_Settings monitor;
        V4L2_Buffer_Settings v4l2;
        std::atomic<int32_t> preview_mode{1};
        settings.Write_File(monitor, v4l2, preview_mode);
        Capture_Settings read;
        read.Read_File(monitor, v4l2, preview_mode);
        return read;
    }

    dialog_test::Staged_Fonts fonts_;
    Dialog_Recorder boxes_{{}, true};
    std::string home_;

private:
    std::string old_home_;
    bool had_home_ = false;
    wxLog* old_log_ = nullptr;
};

}  // namespace kvx_test
