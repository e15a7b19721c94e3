#pragma once
// What the plate-solving dialog tests share: scripted answers to the boxes
// the dialogs show, a private home folder with the solver's settings and an
// equipment profile, and environment variables set for one test.

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "core/message_box.h"
#include "core/records.h"
#include "profiles/kvx_database.h"
#include "support/temp_folder.h"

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

// HOME is a folder of the test's own for its life, holding the solver's
// settings (the stand-in as the solver, the test's temporary folder) and the
// equipment profile "Scope" (1000 mm, no reducer or Barlow), made active.
class Solver_Home {
public:
    // With an empty solver no settings and no profile are written.
    explicit Solver_Home(const std::string& solver) : home_("kvx_solver_home"), work_("kvx_solver_work") {
        const char* old = std::getenv("HOME");
        if (old != nullptr) old_home_ = old;
        had_home_ = old != nullptr;
        ::setenv("HOME", home_.Path().c_str(), 1);
        if (solver.empty()) return;
        Solver_Config config;
        config.astap_path = solver;
        config.tmp_image_path = work_.Path();
        config.astap_radius = 20;
        config.timeout = 10;
        config.Write_File();
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        db.Add_Equipment("Scope", "1000", "200", "NONE", "NONE");
        db.Set_Active_Equipment("Scope");
    }
    ~Solver_Home() {
        if (had_home_)
            ::setenv("HOME", old_home_.c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    const std::string& Home() const { return home_.Path(); }
    const std::string& Work() const { return work_.Path(); }
    std::string Private_Folder() const { return work_.Path() + "/korvinex-solver-" + std::to_string(::getuid()); }

private:
    Temp_Folder home_;
    Temp_Folder work_;
    std::string old_home_;
    bool had_home_ = false;
};

}  // namespace kvx_test
