#pragma once
// A temporary home with its settings folder for the dialogs that keep their
// data in the settings database; the toolkit is the test main's. Message
// boxes are answered with OK and kept; the dialogs under test run as usual.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/dialog_test_support.h"
#include "profiles/database_fixture.h"
#include "support/message_box_recorder.h"
#include "support/temp_folder.h"

namespace kvx_test {

class Mount_Dialog_Home : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        home_ = temp_.Path();
        if (const char* old = std::getenv("HOME")) old_home_ = old;
        setenv("HOME", home_.c_str(), 1);
        ASSERT_EQ(::mkdir((home_ + "/.Korvinex").c_str(), 0700), 0);
    }
    void TearDown() override { setenv("HOME", old_home_.c_str(), 1); }
    std::string Settings_Db() const { return home_ + "/.Korvinex/adv_settings.db"; }
    std::vector<std::string> Query(const std::string& sql) { return Sqlite(Settings_Db(), sql); }

    // Runs a self-destroying dialog of type D with the steps.
    template <class D>
    int Run_Dialog(D* dialog, std::vector<std::function<void(D*)>> steps) {
        std::vector<dialog_test::Modal_Answerer::Step> wrapped;
        for (auto& step : steps) wrapped.push_back([step](wxDialog* d) { step(static_cast<D*>(d)); });
        return dialog_test::Run_Self_Closing(dialog, wrapped);
    }
    // The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const Shown_Message& m : boxes.Shown()) texts.push_back(std::string(m.text.ToUTF8()));
        return texts;
    }

    Message_Box_Recorder boxes{{}, true};
    Temp_Folder temp_{"kvx_mount_dialogs"};
    std::string home_;
    std::string old_home_;
};

}  // namespace kvx_test
