#pragma once
// Scripted answers to the boxes the plate-solving dialogs show, and
// environment variables set for one test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "core/message_box.h"

namespace kvx_test {

struct Box_Seen {
    wxString caption;
    wxString text;
};

// Message boxes get the next scripted id (wxID_OK when none is left); the
// program's own Yes/No boxes the next scripted Yes (true) or No; any other
// dialog (file choosers) is cancelled.
class Box_Answers : public wxModalDialogHook {
public:
    Box_Answers() { Register(); }
    ~Box_Answers() override { Unregister(); }
    std::deque<int> box_ids;
    std::deque<bool> questions;
    std::vector<Box_Seen> seen;
    // Dialogs with these titles are shown as usual (a test works them).
    std::vector<wxString> shown_titles;

    bool Saw(const wxString& caption) const {
        for (const Box_Seen& s : seen)
            if (s.caption == caption) return true;
        return false;
    }
    wxString Text_Of(const wxString& caption) const {
        for (const Box_Seen& s : seen)
            if (s.caption == caption) return s.text;
        return wxString();
    }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            seen.push_back({box->GetCaption(), box->GetMessage()});
            if (box_ids.empty()) return wxID_OK;
            const int id = box_ids.front();
            box_ids.pop_front();
            return id;
        }
        if (dynamic_cast<YQ_MessageBox*>(dialog) != nullptr) {
            seen.push_back({dialog->GetTitle(), wxString()});
            const bool yes = !questions.empty() && questions.front();
            if (!questions.empty()) questions.pop_front();
            dialog->CallAfter([dialog, yes] {
                const int id = yes ? YQ_MB_Id_Yes : YQ_MB_Id_No;
                wxCommandEvent click(wxEVT_BUTTON, id);
                click.SetEventObject(dialog->FindWindow(id));
                dialog->GetEventHandler()->ProcessEvent(click);
            });
            return wxID_NONE;
        }
        for (const wxString& title : shown_titles)
            if (dialog->GetTitle() == title) return wxID_NONE;
        seen.push_back({dialog->GetTitle(), wxString()});
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Sets environment variables for the life of the object.
class Env_Vars {
public:
    void Set(const char* name, const std::string& value) {
        names_.push_back(name);
        ::setenv(name, value.c_str(), 1);
    }
    ~Env_Vars() {
        for (const char* n : names_) ::unsetenv(n);
    }

private:
    std::vector<const char*> names_;
};

}  // namespace kvx_test
