#pragma once
// Answers modal dialogs from inside their modal loop: a timer looks for the
// modal dialog and runs the test's steps on it, one step per tick, so that the
// events a step causes are handled before the next step runs. A dialog still
// open long after the last step is ended and the test fails, so a broken
// dialog never hangs the run.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "core/paths.h"
#include "support/gui_support.h"

namespace dialog_test {

class Modal_Answerer : public wxEvtHandler {
public:
    using Step = std::function<void(wxDialog*)>;

    explicit Modal_Answerer(std::vector<Step> steps) : steps_(std::move(steps)) {
        titles_.resize(steps_.size());
        timer_.SetOwner(this);
        Bind(wxEVT_TIMER, &Modal_Answerer::On_Tick, this);
        timer_.Start(15);
    }
    // Each step waits for a modal dialog with its title (any dialog for an
    // empty title), for dialogs that open a moment after the step before.
    explicit Modal_Answerer(const std::vector<std::pair<wxString, Step>>& titled_steps)
        : Modal_Answerer(std::vector<Step>()) {
        for (const auto& step : titled_steps) {
            titles_.push_back(step.first);
            steps_.push_back(step.second);
        }
    }
    ~Modal_Answerer() override { timer_.Stop(); }

    // Steps run so far; all of them when the dialog was answered.
    size_t Steps_Run() const { return next_; }

private:
    // The innermost modal dialog: one opened from another comes later in the
    // list of top-level windows.
    wxDialog* Find_Modal() const {
        wxDialog* found = nullptr;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog->IsModal() && dialog->IsShownOnScreen()) found = dialog;
        }
        return found;
    }

    void On_Tick(wxTimerEvent&) {
        wxDialog* dialog = Find_Modal();
        // Act only on a dialog seen on two ticks running, so a step never
        // meets a dialog that is still opening over another.
        const bool settled = dialog != nullptr && dialog == last_seen_;
        last_seen_ = dialog;
        if (!settled) return;
        if (next_ < steps_.size() && !titles_[next_].empty() && dialog->GetTitle() != titles_[next_]) {
            if (std::chrono::steady_clock::now() - last_step_ > std::chrono::seconds(10)) {
                ADD_FAILURE() << "no dialog \"" << titles_[next_] << "\" came";
                dialog->EndModal(-99);
            }
            return;
        }
        if (next_ < steps_.size()) {
            steps_[next_++](dialog);
            last_step_ = std::chrono::steady_clock::now();
            return;
        }
        if (std::chrono::steady_clock::now() - last_step_ > std::chrono::seconds(3)) {
            ADD_FAILURE() << "the dialog \"" << dialog->GetTitle() << "\" did not end";
            dialog->EndModal(-99);
        }
    }

    std::vector<Step> steps_;
    std::vector<wxString> titles_;
    size_t next_ = 0;
    wxDialog* last_seen_ = nullptr;
    std::chrono::steady_clock::time_point last_step_ = std::chrono::steady_clock::now();
    wxTimer timer_;
};

// Clicks a button as the user does: the button's own command event, which
// travels to the dialog.
inline void Click(wxDialog* dialog, int id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    ASSERT_TRUE(button->IsShown()) << "button " << id << " is hidden";
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Runs a dialog that destroys itself as it ends, working it with the steps
// (plain or titled, as Modal_Answerer takes them); returns its result once
// the toolkit has deleted it.
template <class Steps>
int Run_Self_Closing(wxDialog* dialog, const Steps& steps) {
    wxWeakRef<wxDialog> ref(dialog);
    Modal_Answerer answer(steps);
    const int result = dialog->ShowModal();
    EXPECT_EQ(answer.Steps_Run(), steps.size());
    EXPECT_TRUE(kvx_test::Pump_Until([&] { return !ref; })) << "the dialog was not destroyed";
    if (ref) ref->Destroy();
    return result;
}

// The text field with the window name in the dialog; null when there is none.
inline wxTextCtrl* Text_Field(wxDialog* dialog, const char* name) {
    return dynamic_cast<wxTextCtrl*>(dialog->FindWindowByName(name, dialog));
}

// While it lives, the toolkit's own message boxes (the font warning, for one)
// are answered with OK and fail the test instead of waiting for a user; the
// program's own dialogs run as usual.
class No_Stray_Message_Box : public wxModalDialogHook {
public:
    No_Stray_Message_Box() { Register(); }
    ~No_Stray_Message_Box() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            ADD_FAILURE() << "unexpected message box: " << box->GetMessage();
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Points the installed-files lookup at the staged tree, so the application
// face is found as in an installed program.
class Staged_Fonts {
public:
    Staged_Fonts() { Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin"); }
    ~Staged_Fonts() { Override_Executable_Folder(""); }
};

}  // namespace dialog_test
