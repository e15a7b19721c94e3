#pragma once
// A temporary home for the tests of the profile and catalogue dialogs: the
// settings folder, and a catalogue folder of its own with a small catalogue.
// The toolkit is the GUI test main's (no second one is started).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/paths.h"
#include "profiles/database_fixture.h"
#include "profiles/kvx_database.h"
#include "support/temp_folder.h"

namespace kvx_test {

class Dialog_Home_Test : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = temp_.Path();
        ASSERT_FALSE(home_.empty());
        if (const char* old = std::getenv("HOME")) old_home_ = old;
        setenv("HOME", home_.c_str(), 1);
        for (const char* folder : {"/.Korvinex", "/bin", "/db"}) ASSERT_EQ(::mkdir((home_ + folder).c_str(), 0700), 0);
        Override_Executable_Folder(home_ + "/bin");
        Make_Small_Catalogue(Catalogue_Db());
    }
    void TearDown() override {
        Override_Executable_Folder("");
        setenv("HOME", old_home_.c_str(), 1);
    }

    std::string Settings_Db() const { return home_ + "/.Korvinex/" + Kvx_Database::Settings_File; }
    std::string Custom_Db() const { return home_ + "/.Korvinex/" + Kvx_Database::Custom_Objects_File; }
    std::string Catalogue_Db() const { return home_ + "/db/" + Kvx_Database::Catalogue_File; }

    Temp_Folder temp_{"kvx_dialog_home"};
    std::string home_;
    std::string old_home_;
};

}  // namespace kvx_test
