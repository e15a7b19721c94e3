// The donation dialog: nothing is opened until the user clicks the link;
// the click hands the address to the desktop's opener as its one argument;
// a missing or failing browser and an address that is not https are told to
// the user with the address to copy; OK and the close box close it.

#include "ui/options/donation_dialog.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <wx/hyperlink.h>

#include "ui/options/options_test_support.h"

namespace kvx_test {
namespace {

using D = UI__Options_Donation;
using Step = dialog_test::Modal_Answerer::Step;

void Click_Link(wxDialog* d) {
    auto* link = Find_Child<wxHyperlinkCtrl>(d);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLabel(), D::Link_Text);
    wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
    link->GetEventHandler()->ProcessEvent(click);
}

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A stand-in for the desktop's opener: writes its argument count and its
// arguments, one a line, then ends with the status asked for.
class Donation_Dialog : public Option_Dialog_Test {
protected:
    void SetUp() override {
        Option_Dialog_Test::SetUp();
        const char* path = std::getenv("PATH");
        old_path_ = path != nullptr ? path : "";
        bin_ = home_ + "/bin";
        mkdir(bin_.c_str(), 0700);
        record_ = home_ + "/opened.txt";
        setenv("KVX_TEST_OPEN_RECORD", record_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("KVX_TEST_OPEN_RECORD");
        unsetenv("KVX_TEST_OPEN_STATUS");
        Set_Donation_Page_Address(default_address_);
        Option_Dialog_Test::TearDown();
    }
    void Install_Opener(int status) {
        const std::string script = bin_ + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$KVX_TEST_OPEN_RECORD\"\nexit "
                              << status << "\n";
        chmod(script.c_str(), 0700);
        setenv("PATH", bin_.c_str(), 1);
    }

    std::string old_path_;
    std::string bin_;
    std::string record_;
    const std::string default_address_ = Donation_Page_Address();
};

TEST_F(Donation_Dialog, TheClickHandsTheAddressToTheDesktop) {
    Install_Opener(0);
    bool opened_before_click = true;
    Run_Self_Closing(new D("Donate"), {[&](wxDialog* d) {
                                           opened_before_click = std::ifstream(record_).good();
                                           Click_Link(d);
                                       },
                                       [&](wxDialog* d) {
                                           EXPECT_TRUE(Pump_Until([&] { return !Read(record_).empty(); }));
                                           // The opener has ended and been waited for.
                                           EXPECT_TRUE(Pump_Until([] { return Web_Page_Requests_Running() == 0; }));
                                           Press(d, D::Id_Ok);
                                       }});
    EXPECT_FALSE(opened_before_click);
    EXPECT_EQ(Read(record_), "1\n" + Donation_Page_Address() + "\n");
    EXPECT_EQ(Donation_Page_Address().rfind("https://", 0), 0u);
    EXPECT_EQ(boxes_.Message_Boxes(), 0);
}

TEST_F(Donation_Dialog, NoBrowserIsToldWithTheAddress) {
    struct Case {
        const char* what;
        int opener;  // -1 none on the path, else its exit status
        std::string address;
        const char* reason;
    };
    const Case cases[] = {
        {"no opener on the path", -1, "https://www.korvinex.example/donate", "\"xdg-open\" was not found"},
        {"the opener finds no browser", 3, "https://www.korvinex.example/donate", "could not start one"},
        {"an address that is not https", 0, "http://www.korvinex.example/donate", "not a secure web address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.Clear();
        std::remove(record_.c_str());
        if (c.opener >= 0) {
            Install_Opener(c.opener);
        } else {
            setenv("PATH", bin_.c_str(), 1);
            std::remove((bin_ + "/xdg-open").c_str());
        }
        Set_Donation_Page_Address(c.address);
        Run_Self_Closing(new D("Donate"), {[](wxDialog* d) { Click_Link(d); },
                                           [&](wxDialog* d) {
                                               EXPECT_TRUE(Pump_Until([&] { return boxes_.Count("Warning") > 0; }));
                                               EXPECT_TRUE(Pump_Until([] { return Web_Page_Requests_Running() == 0; }));
                                               d->Close();
                                           }});
        const Shown_Dialog* warning = boxes_.Find("Warning");
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->text.Contains(c.reason)) << warning->text;
        EXPECT_TRUE(warning->text.Contains(c.address)) << warning->text;
        if (c.address.rfind("https://", 0) != 0) {
            EXPECT_FALSE(std::ifstream(record_).good()) << "opened anyway";
        }
    }
}

}  // namespace
}  // namespace kvx_test
