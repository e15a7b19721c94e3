// The version check against a loopback HTTP server started by the test: the
// request, the outcomes the user sees from the menu and at start-up, the
// limits on what the server may send, and the new-version dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "app/loopback_http_server.h"
#include "app/system_info.h"
#include "app/version_check.h"
#include "support/gui_support.h"

namespace {

using kvx_test::Loopback_Http_Server;
using Answer = Loopback_Http_Server::Answer;

// Tail of the menu's message for a failed fetch; it follows "ERROR: " and the transport error
// text. A reply that arrives but cannot be parsed gets Parse_Error instead, without this tail.
const std::string Make_Sure =
    "\n\nMake sure that you are connected to the Internet before running this function.";
const std::string Parse_Error =
    "ERROR: Version Parse Error\n\nAn error occurred while checking for a new version of "
    "Korvinex. Run in debugging mode for further information.";
const std::string Latest = "You are using the latest version of Korvinex Vuvadur.";
// Expected when the release on the server is lower than the running 2.1.0. That includes "2.1",
// because a version with fewer parts counts as lower and not as equal.
const std::string Higher =
    "This version of Korvinex Vuvadur has a higher version number than the current release.\n\n"
    "This usually means that you have been sent a debugging, test or a pre-release version of "
    "Korvinex.";

// Stands in for the user: answers message boxes with OK and records them;
// lets the new-version dialog show and runs the given steps inside it.
class Dialog_Driver : public wxModalDialogHook {
public:
    struct Message {
        std::string caption;
        std::string text;
    };
    // What the dialog held when it was about to be shown. Enter fills it before the steps run, so
    // box_ticked is the state the dialog opened with and not what a step set later.
    struct Version_Dialog {
        std::vector<std::string> texts;
        std::string link_label;
        std::string link_address;
        bool box_ticked = false;
    };

    // The hook works only while the object lives, so a test must create the driver before it calls
    // Run_Check. Without a driver, a message box or dialog would wait for a real user.
    explicit Dialog_Driver(std::function<void(Version_Check*)> steps = Press_Ok) : steps_(steps) {
        Register();
    }
    ~Dialog_Driver() override { Unregister(); }

    // Sends the button event straight to the dialog, so no button has to be found or clicked. The
    // id must stay equal to the one the dialog handles, or the dialog stays open and left_open is
    // set.
    static void Press_Ok(Version_Check* dialog) {
        wxCommandEvent press(wxEVT_BUTTON, 10000);
        press.SetEventObject(dialog);
        dialog->ProcessWindowEvent(press);
    }
    // The event is sent to the control and, as a command event, travels up to the dialog if the
    // control does not handle it. If the link is not found, the ASSERT leaves only this function,
    // and the dialog is then ended by the fallback in Enter.
    static void Follow_Link(Version_Check* dialog) {
        auto* link = dynamic_cast<wxHyperlinkCtrl*>(dialog->FindWindow(10001));
        ASSERT_NE(link, nullptr);
        wxHyperlinkEvent follow(link, 10001, link->GetURL());
        link->GetEventHandler()->ProcessEvent(follow);
    }
    // Looks only at direct children and returns the first check box, or nullptr if there is none.
    static wxCheckBox* Box_Of(Version_Check* dialog) {
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* box = dynamic_cast<wxCheckBox*>(child)) return box;
        }
        return nullptr;
    }

    std::vector<Message> messages;
    std::vector<Version_Dialog> version_dialogs;
    bool left_open = false;  // the steps did not end the dialog

protected:
    // wxWidgets calls this before a modal dialog is shown. Any return value other than wxID_NONE
    // becomes the result of ShowModal and the dialog never appears, which is how message boxes are
    // answered.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back({box->GetCaption().utf8_string(), box->GetMessage().utf8_string()});
            return wxID_OK;
        }
        auto* check = dynamic_cast<Version_Check*>(dialog);
        // Other kinds of dialog are answered with OK and leave no record.
        if (check == nullptr) return wxID_OK;
        Version_Dialog seen;
        for (wxWindow* child : check->GetChildren()) {
            // Texts are stored in the order of the child windows, and a test compares the whole
            // list, so reordering the labels in the dialog breaks that test.
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                seen.texts.push_back(text->GetLabel().utf8_string());
            if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child)) {
                seen.link_label = link->GetLabel().utf8_string();
                seen.link_address = link->GetURL().utf8_string();
            }
            if (auto* box = dynamic_cast<wxCheckBox*>(child)) seen.box_ticked = box->GetValue();
        }
        version_dialogs.push_back(seen);
        auto steps = steps_;
        // The dialog is not modal yet at this point, so the steps could not end it. CallAfter
        // queues them until the modal loop runs. The steps are copied into the lambda, but this is
        // captured as a pointer, so the driver must outlive the dialog.
        check->CallAfter([this, check, steps] {
            steps(check);
            // Steps that fail to end the dialog would hang the test run in the modal loop. It is
            // ended here instead, and left_open lets the test report it.
            if (check->IsModal()) {
                left_open = true;
                check->EndModal(1);
            }
        });
        // Lets ShowModal go on, so the queued steps meet a dialog that is really modal.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(Version_Check*)> steps_;
};

// The settings are shared by the whole process, so each test starts from the defaults and TearDown
// puts them back. The environment variable is removed first so that a value from the developer's
// shell cannot reach the tests.
class Version_Check_Test : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("KVX_VERSION_CHECK_SERVER");
        // The replies in the tests are older, equal or newer relative to this version. When the
        // program's version changes, those replies and the expected texts must change with it.
        ASSERT_EQ(system_info().Get_Version(), "2.1.0");
    }
    void TearDown() override { Set_Version_Check_Settings(Version_Check_Settings()); }

    // Points the check at the address with short time limits.
    static void Use_Server(const std::string& address, long total_ms = 1500) {
        // Only the address and the two limits are replaced. The other fields keep their defaults,
        // which is why the dialog test can compare the link with the default download page.
        Version_Check_Settings settings;
        settings.server = address;
        settings.connect_timeout_ms = 1000;
        settings.total_timeout_ms = total_ms;
        Set_Version_Check_Settings(settings);
    }

    // Runs one check as the menu (manual) or the start-up does it.
    static void Run_Check(bool manual, bool& setting, bool& exit_flag) {
        // The constructor does the whole check, including any dialog, so everything is over when
        // this line returns. The check writes its results through the two pointers.
        auto check = std::make_unique<Version_Check>(manual ? "New Version" : "Auto Version Check",
                                                     &setting, &exit_flag, manual);
    }
};

TEST_F(Version_Check_Test, FetchAsksForTheFileAndKeepsTheReply) {
    Loopback_Http_Server server(Answer::Body, "2.1.0\n");
    Use_Server(server.Address());
    const Version_Fetch fetch = Fetch_Release_Version(Current_Version_Check_Settings());
    EXPECT_TRUE(fetch.ok) << fetch.error;
    // The fetch keeps the line feed; it is dropped later, when the reply is read as a version.
    EXPECT_EQ(fetch.reply, "2.1.0\n");
    EXPECT_EQ(server.Last_Request_Line(), "GET /version_check_linux.html HTTP/1.1");
}

TEST_F(Version_Check_Test, FetchRefusesWhatTheServerMustNotSend) {
    struct Case {
        const char* name;
        Answer answer;
        std::string body;
        bool ok;
        std::string error;
    };
    // Nine single digits, nine dots and "10" make 20 characters, exactly the limit, so one more
    // character must be refused.
    const std::string twenty = "1.2.3.4.5.6.7.8.9.10";
    ASSERT_EQ(twenty.size(), Version_Reply_Limit);
    // An announced length is refused by its size, while a chunked reply has no length and is
    // stopped only as the data arrives, hence the two error texts. The missing file and the
    // redirect carry "2.2", a valid newer version, to show that the status decides and not the
    // body.
    const Case cases[] = {
        {"reply of the largest size", Answer::Body, twenty, true, ""},
        {"reply above the size, announced", Answer::Body, twenty + "1", false,
         "Maximum file size exceeded"},
        {"reply above the size, not announced", Answer::Chunked, std::string(64, '9'), false,
         "Failed writing received data to disk/application"},
        {"chunked reply within the size", Answer::Chunked, "2.1.0", true, ""},
        {"missing file", Answer::Not_Found, "2.2", false, "HTTP response code said error"},
        {"redirect not followed", Answer::Redirect, "2.2", false, "HTTP response code said error"},
    };
    for (const Case& c : cases) {
        Loopback_Http_Server server(c.answer, c.body);
        Use_Server(server.Address());
        const Version_Fetch fetch = Fetch_Release_Version(Current_Version_Check_Settings());
        EXPECT_EQ(fetch.ok, c.ok) << c.name << ": " << fetch.error;
        EXPECT_EQ(fetch.error, c.error) << c.name;
        // After a failure the reply must be empty, so that a partly received text cannot be taken
        // for a version.
        if (c.ok) EXPECT_EQ(fetch.reply, c.body) << c.name;
        else EXPECT_TRUE(fetch.reply.empty()) << c.name;
    }
}

TEST_F(Version_Check_Test, StalledServerEndsAtTheTimeLimit) {
    // The server accepts the request and then sends nothing, so the connect limit is already met
    // and the total limit of 800 ms has to end the wait. The bound of 4 seconds leaves room for a
    // slow machine.
    Loopback_Http_Server server(Answer::Stall, "");
    Use_Server(server.Address(), 800);
    const auto start = std::chrono::steady_clock::now();
    const Version_Fetch fetch = Fetch_Release_Version(Current_Version_Check_Settings());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(fetch.ok);
    EXPECT_EQ(fetch.error, "Timeout was reached");
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_LT(took, std::chrono::seconds(4));
}

// Host and scheme both count: the ftp address has the loopback host but is refused all the same.
TEST_F(Version_Check_Test, PlainHttpOnlyForTheLoopbackAddress) {
    // Refused before any connection is tried.
    for (const char* address : {"http://192.0.2.1", "http://korvinex.example", "ftp://127.0.0.1",
                                "file:///etc"}) {
        Use_Server(address);
        const Version_Fetch fetch = Fetch_Release_Version(Current_Version_Check_Settings());
        EXPECT_FALSE(fetch.ok) << address;
        EXPECT_EQ(fetch.error, "Unsupported protocol") << address;
    }
    // The stored default is https, which the loopback exception does not touch.
    EXPECT_EQ(Version_Check_Settings().server.rfind("https://", 0), 0u);
}

TEST_F(Version_Check_Test, EveryOutcomeIsReportedWhenTheUserAsks) {
    struct Case {
        const char* name;
        Answer answer;
        std::string body;
        std::string message;
    };
    // The unreadable replies, apart from the oversized one, stay within the 20 characters, so they
    // reach the parser. The escape sequence ends in "2.2" and 99999999999 is above the 32-bit
    // maximum of 4294967295; a lenient parser could take either for a new release.
    const Case cases[] = {
        {"same version", Answer::Body, "2.1.0", Latest},
        {"same version with a line feed", Answer::Body, "2.1.0\n", Latest},
        {"release with fewer parts", Answer::Body, "2.1", Higher},
        {"older release", Answer::Body, "2.0.10", Higher},
        {"letters", Answer::Body, "abc", Parse_Error},
        {"empty reply", Answer::Body, "", Parse_Error},
        {"escape sequence", Answer::Body, "\x1b]0;x\a2.2", Parse_Error},
        {"part beyond 32 bits", Answer::Body, "2.99999999999", Parse_Error},
        {"oversized reply", Answer::Chunked, std::string(40, '1'),
         "ERROR: Failed writing received data to disk/application" + Make_Sure},
        {"missing file", Answer::Not_Found, "", "ERROR: HTTP response code said error" + Make_Sure},
        {"stalled server", Answer::Stall, "", "ERROR: Timeout was reached" + Make_Sure},
    };
    for (const Case& c : cases) {
        Loopback_Http_Server server(c.answer, c.body);
        // The short limit keeps the stalled case from slowing the loop.
        Use_Server(server.Address(), 800);
        Dialog_Driver user;
        bool setting = true;
        bool exit_flag = false;
        Run_Check(true, setting, exit_flag);
        ASSERT_EQ(user.messages.size(), 1u) << c.name;
        EXPECT_EQ(user.messages[0].caption, "Version Check") << c.name;
        EXPECT_EQ(user.messages[0].text, c.message) << c.name;
        EXPECT_TRUE(user.version_dialogs.empty()) << c.name;
        EXPECT_TRUE(setting) << c.name;
        EXPECT_FALSE(exit_flag) << c.name;
    }
}

TEST_F(Version_Check_Test, NoServerIsReportedWhenTheUserAsks) {
    int port = 0;
    {
        // Starting and stopping a server yields a port that was free a moment ago and has no
        // listener now, so the connection is refused at once.
        Loopback_Http_Server closed(Answer::Body, "");
        port = closed.Port();
    }
    Use_Server("http://127.0.0.1:" + std::to_string(port));
    Dialog_Driver user;
    bool setting = true;
    bool exit_flag = false;
    Run_Check(true, setting, exit_flag);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, "ERROR: Couldn't connect to server" + Make_Sure);
}

TEST_F(Version_Check_Test, StartupCheckIsSilentUnlessThereIsANewRelease) {
    struct Case {
        Answer answer;
        std::string body;
    };
    const Case cases[] = {{Answer::Body, "2.1.0"},       {Answer::Body, "2.0.10"},
                          {Answer::Body, "abc"},         {Answer::Chunked, std::string(40, '1')},
                          {Answer::Not_Found, ""},       {Answer::Stall, ""}};
    for (const Case& c : cases) {
        Loopback_Http_Server server(c.answer, c.body);
        Use_Server(server.Address(), 800);
        Dialog_Driver user;
        bool setting = true;
        bool exit_flag = false;
        Run_Check(false, setting, exit_flag);
        // Shows that the silence comes from the outcome and not from a check that never ran.
        EXPECT_EQ(server.Requests(), 1) << c.body;
        EXPECT_TRUE(user.messages.empty()) << c.body;
        EXPECT_TRUE(user.version_dialogs.empty()) << c.body;
        EXPECT_FALSE(exit_flag);
    }
}

TEST_F(Version_Check_Test, StartupCheckSwitchedOffAsksNothing) {
    Loopback_Http_Server server(Answer::Body, "2.2");
    Use_Server(server.Address());
    Dialog_Driver user;
    bool setting = false;
    bool exit_flag = false;
    Run_Check(false, setting, exit_flag);
    EXPECT_EQ(server.Requests(), 0);
    EXPECT_TRUE(user.version_dialogs.empty());
    EXPECT_TRUE(user.messages.empty());
    // The user's own check still runs.
    Run_Check(true, setting, exit_flag);
    // The same server counts both runs, so 1 means that the switched-off check added nothing.
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_EQ(user.version_dialogs.size(), 1u);
}

TEST_F(Version_Check_Test, NewReleaseShowsBothVersionsAndTheDownloadLink) {
    // The dialog must be the same from the menu and at start-up; 2.2 is newer than 2.1.0 by its
    // second part.
    for (bool manual : {false, true}) {
        Loopback_Http_Server server(Answer::Body, "2.2\n");
        Use_Server(server.Address());
        Dialog_Driver user;
        bool setting = true;
        bool exit_flag = false;
        Run_Check(manual, setting, exit_flag);
        ASSERT_EQ(user.version_dialogs.size(), 1u);
        EXPECT_TRUE(user.messages.empty());
        const auto& seen = user.version_dialogs[0];
        const std::vector<std::string> expected = {"New Version Available",
                                                   "Current Version : 2.1.0",
                                                   "New Version     : 2.2"};
        EXPECT_EQ(seen.texts, expected);
        EXPECT_EQ(seen.link_label, "Download Link");
        EXPECT_EQ(seen.link_address, Version_Check_Settings().download_page);
        EXPECT_TRUE(seen.box_ticked);
        EXPECT_FALSE(user.left_open);
        EXPECT_TRUE(setting);
        EXPECT_FALSE(exit_flag);
    }
}

TEST_F(Version_Check_Test, OkStoresTheAutoCheckBox) {
    Loopback_Http_Server server(Answer::Body, "3.0");
    Use_Server(server.Address());
    bool setting = true;
    bool exit_flag = false;
    {
        // The inner block removes this driver before the second one is made. With both registered,
        // both would queue their steps on the second dialog.
        Dialog_Driver user([](Version_Check* dialog) {
            wxCheckBox* box = Dialog_Driver::Box_Of(dialog);
            ASSERT_NE(box, nullptr);
            box->SetValue(false);
            Dialog_Driver::Press_Ok(dialog);
        });
        Run_Check(false, setting, exit_flag);
        EXPECT_FALSE(user.left_open);
        EXPECT_FALSE(setting);
    }

    // Ticking it again from the menu's check switches the start-up check back on.
    Dialog_Driver again([](Version_Check* dialog) {
        Dialog_Driver::Box_Of(dialog)->SetValue(true);
        Dialog_Driver::Press_Ok(dialog);
    });
    Run_Check(true, setting, exit_flag);
    EXPECT_EQ(again.version_dialogs.size(), 1u);
    // Recorded before the step ticks the box, so it shows that the dialog opens with the stored
    // setting.
    EXPECT_FALSE(again.version_dialogs[0].box_ticked);
    EXPECT_TRUE(setting);
}

TEST_F(Version_Check_Test, DownloadLinkAtStartupEndsTheDialogAndAsksToClose) {
    Loopback_Http_Server server(Answer::Body, "2.1.1");
    Use_Server(server.Address());
    // No step presses OK, so left_open stays false only if the link itself ends the dialog.
    Dialog_Driver user(Dialog_Driver::Follow_Link);
    bool setting = true;
    bool exit_flag = false;
    Run_Check(false, setting, exit_flag);
    EXPECT_FALSE(user.left_open);
    EXPECT_TRUE(exit_flag);
    EXPECT_TRUE(setting);
}

TEST_F(Version_Check_Test, DownloadLinkFromTheMenuKeepsTheDialogAndTheProgram) {
    Loopback_Http_Server server(Answer::Body, "2.1.1");
    Use_Server(server.Address());
    bool open_after_link = false;
    Dialog_Driver user([&open_after_link](Version_Check* dialog) {
        Dialog_Driver::Follow_Link(dialog);
        open_after_link = dialog->IsModal();
        Dialog_Driver::Press_Ok(dialog);
    });
    bool setting = true;
    // Starts as true, so the test also proves that a check from the menu clears the flag and does
    // not merely leave it alone.
    bool exit_flag = true;
    Run_Check(true, setting, exit_flag);
    EXPECT_TRUE(open_after_link);
    EXPECT_FALSE(user.left_open);
    EXPECT_FALSE(exit_flag);
}

TEST_F(Version_Check_Test, ClosingTheDialogLeavesTheSetting) {
    Loopback_Http_Server server(Answer::Body, "2.2");
    Use_Server(server.Address());
    Dialog_Driver user([](Version_Check* dialog) {
        // The box is changed first, so the setting can stay true only if closing discards the
        // change; OK would store it.
        Dialog_Driver::Box_Of(dialog)->SetValue(false);
        dialog->Close();
    });
    bool setting = true;
    bool exit_flag = false;
    Run_Check(true, setting, exit_flag);
    EXPECT_FALSE(user.left_open);
    EXPECT_TRUE(setting);
}

}  // namespace
