#pragma once
// A private home folder with the solver's settings and an equipment profile
// for the plate-solving dialog tests.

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
#include "solver/box_answers.h"
#include "support/temp_folder.h"

namespace kvx_test {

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
