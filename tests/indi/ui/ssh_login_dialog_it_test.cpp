// The SSH login dialog with the test's own sshd: it opens with the stored
// details and password, Connect asks about an unknown host key and logs in
// once it is accepted, OK saves the details and the password (encrypted) and
// keeps the connection, and Disconnect closes it.
#include "indi/ui/ssh_login_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "core/dialog_test_support.h"
#include "core/records.h"
#include "core/text_crypto.h"
#include "core/text_crypto_test_support.h"
#include "indi/ui/ssh_test_support.h"
#include "profiles/kvx_database.h"
#include "support/gui_support.h"
#include "support/message_box_recorder.h"

namespace kvx_test {
namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;
using dialog_test::Text_Field;

// What the dialog showed at one moment.
struct Seen {
    std::vector<std::string> log;  // top first
    // Stands for the host, port, user and password fields together: Look checks that the four
    // agree.
    bool fields_enabled = false;
    bool connect_enabled = false;
    bool disconnect_enabled = false;
    std::string password;
};

// Copies what the dialog shows into plain values, so that a test can compare them after Run has
// returned and can keep the states before and after a click side by side.
Seen Look(wxDialog* dialog) {
    Seen seen;
    // The second argument limits the search to this dialog's own windows.
    auto* list = dynamic_cast<wxListBox*>(dialog->FindWindowByName(UI_SSH_Login::Log_Name, dialog));
    for (unsigned i = 0; i < list->GetCount(); ++i) seen.log.push_back(std::string(list->GetString(i).ToUTF8()));
    // New lines go in at the top, so the selected line is index 0, or none while the list is
    // empty.
    EXPECT_EQ(list->GetSelection(), list->GetCount() > 0 ? 0 : wxNOT_FOUND) << "the newest line is selected";
    seen.fields_enabled = Text_Field(dialog, UI_SSH_Login::Host_Name)->IsEnabled();
    for (const char* name : {UI_SSH_Login::Port_Name, UI_SSH_Login::User_Name, UI_SSH_Login::Password_Name})
        EXPECT_EQ(Text_Field(dialog, name)->IsEnabled(), seen.fields_enabled) << name;
    seen.connect_enabled = dialog->FindWindow(UI_SSH_Login::Id_Connect)->IsEnabled();
    seen.disconnect_enabled = dialog->FindWindow(UI_SSH_Login::Id_Disconnect)->IsEnabled();
    seen.password = std::string(Text_Field(dialog, UI_SSH_Login::Password_Name)->GetValue().ToUTF8());
    return seen;
}

// Gives the dialog a home folder of its own and hands it the fixture's ssh and config, so that
// tests can see what the dialog changed in them.
class Ssh_Login_Dialog_Test : public Ssh_Test {
protected:
    void SetUp() override {
        Ssh_Test::SetUp();
        // The text key lives in this folder and the database needs it too. The last test takes it
        // away to make the database fail.
        ASSERT_EQ(mkdir((home.path + "/.Korvinex").c_str(), 0700), 0);
    }

    // Shows the dialog and works through the steps in order, each receiving the open dialog. The
    // tests expect 0 when OK ends it and 1 for Cancel or closing the window, so the last step has
    // to be one that closes it.
    int Run(const std::vector<Modal_Answerer::Step>& steps) {
        return dialog_test::Run_Self_Closing(new UI_SSH_Login(&ssh, &config), steps);
    }
    // The details of the test's server in the configuration.
    void Point_At_Server() {
        config.ssh_host = server->Host();
        config.ssh_port = server->Port();
        config.ssh_user = server->User();
    }
    // Opens the database afresh and returns the text as it was stored, still encrypted, so a test
    // sees what was really saved and not what the dialog holds.
    std::string Stored_Password() { return Kvx_Database(Kvx_Database::INDI_Configurator).Get_SSH_Password(); }

    // Starts anew for each test; the dialog reads its details from here and OK writes them back.
    Adv_Config config;
};

TEST_F(Ssh_Login_Dialog_Test, ItOpensWithTheStoredDetailsAndPassword) {
    config.ssh_host = "obs1.local";
    config.ssh_port = 2222;
    config.ssh_user = "observer";
    // Stored encrypted with the key from the key file, which is created here if there is none. The
    // dialog must find that same key to show the password.
    Kvx_Database(Kvx_Database::INDI_Configurator)
        .Store_SSH_Password(Encrypt_Text("s3cret 'pw'", Read_Or_Create_Text_Key()));
    Seen seen;
    wxString host, port, user;
    const int result = Run({[&](wxDialog* d) {
                                EXPECT_EQ(d->GetTitle(), "SSH Login");
                                seen = Look(d);
                                host = Text_Field(d, UI_SSH_Login::Host_Name)->GetValue();
                                port = Text_Field(d, UI_SSH_Login::Port_Name)->GetValue();
                                user = Text_Field(d, UI_SSH_Login::User_Name)->GetValue();
                                // The port takes digits only.
                                auto* digits = dynamic_cast<wxTextValidator*>(
                                    Text_Field(d, UI_SSH_Login::Port_Name)->GetValidator());
                                // A failing ASSERT leaves this step only, not the test, so the
                                // checks after Run are still reached.
                                ASSERT_NE(digits, nullptr);
                                // IsValid returns the complaint as text, so an empty string means
                                // that the value is accepted.
                                EXPECT_FALSE(digits->IsValid("22a").empty());
                                EXPECT_TRUE(digits->IsValid("2222").empty());
                            },
                            [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Cancel); }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(host, "obs1.local");
    EXPECT_EQ(port, "2222");
    EXPECT_EQ(user, "observer");
    EXPECT_EQ(seen.password, "s3cret 'pw'");
    EXPECT_EQ(seen.log, std::vector<std::string>{"SSH: Disconnected"});
    EXPECT_TRUE(seen.fields_enabled);
    EXPECT_TRUE(seen.connect_enabled);
    EXPECT_FALSE(seen.disconnect_enabled);
}

TEST_F(Ssh_Login_Dialog_Test, APasswordStoredTheEarlierWayIsReadAndRewrittenAtOk) {
    // Text in the earlier format, made with the current key. The euro sign takes several bytes in
    // UTF-8, so a conversion that loses them would show.
    const std::string earlier = Earlier_Stored_Text("old 'pw' €", Read_Or_Create_Text_Key());
    Kvx_Database(Kvx_Database::INDI_Configurator).Store_SSH_Password(earlier);
    Message_Box_Recorder boxes({}, true);
    Seen seen;
    const int result = Run({[&](wxDialog* d) { seen = Look(d); }, [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Ok); }});
    EXPECT_EQ(result, 0);
    // The earlier format is read without a question or a warning.
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(seen.password, "old 'pw' €");
    const std::string stored = Stored_Password();
    // Pressing OK without any edit is enough to replace the stored text by one in the current
    // format, which the same key still opens.
    EXPECT_TRUE(Has_Current_Marker(stored));
    const std::optional<Text_Cipher_Key> key = Read_Text_Key();
    // Checked as fatal, because the key is dereferenced next.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(Decrypt_Text(stored, *key), "old 'pw' €");
}

TEST_F(Ssh_Login_Dialog_Test, AStoredPasswordThatFailsItsCheckIsRefusedWithAMessage) {
    struct Case {
        const char* what;
        // A function and not a ready text, because the text has to be made with a key file that is
        // created after the loop has removed the last case's.
        std::function<std::string()> store;  // makes the stored text (and the key file)
    };
    const std::string key_path = home.path + "/.Korvinex/text_key";
    const std::vector<Case> cases = {
        {"a changed byte",
         [] {
             std::string stored = Encrypt_Text("the real pw", Read_Or_Create_Text_Key());
             // Flips a single bit in the middle and keeps the length, so nothing but a check of
             // the content can notice the change.
             stored[stored.size() / 2] ^= 0x04;
             return stored;
         }},
        // Earlier texts had no check: a changed first block came up as noise.
        {"an earlier text with a changed block",
         [] {
             std::string stored = Earlier_Stored_Text("the real pw, 2 blocks", Read_Or_Create_Text_Key());
             stored[2] ^= 0x40;
             return stored;
         }},
        {"no key file",
         [&] {
             // The text itself is intact here, but the key that made it is deleted before the
             // dialog opens.
             const std::string stored = Encrypt_Text("the real pw", Read_Or_Create_Text_Key());
             ::unlink(key_path.c_str());
             return stored;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(key_path.c_str());
        // The old key file is gone by now, so store() creates a new key. It has to run before the
        // dialog opens and reads the result.
        const std::string stored = c.store();
        Kvx_Database(Kvx_Database::INDI_Configurator).Store_SSH_Password(stored);
        // One recorder for each case, so that the count below covers this case's boxes alone.
        Message_Box_Recorder boxes({}, true);
        Seen seen;
        const int result =
            Run({[&](wxDialog* d) { seen = Look(d); }, [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Cancel); }});
        EXPECT_EQ(result, 1);
        // Fatal, because the first box is read right after it.
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, "SSH Connection");
        EXPECT_EQ(boxes.Shown()[0].text, UI_SSH_Login::Stored_Password_Refused_Text);
        EXPECT_TRUE(boxes.Shown()[0].text.Contains("Please enter the password again"));
        // The field is empty and open for the user; nothing was connected.
        EXPECT_EQ(seen.password, "");
        EXPECT_TRUE(seen.fields_enabled);
        EXPECT_EQ(seen.log, std::vector<std::string>{"SSH: Disconnected"});
        EXPECT_EQ(ssh.session, nullptr);
        EXPECT_EQ(Stored_Password(), stored) << "Cancel keeps what was stored";
    }
}

// A typed port the network cannot carry is refused in the dialog's log;
// none is replaced by another port (a number too large for the field's
// integer included, which once wrapped round into one).
TEST_F(Ssh_Login_Dialog_Test, APortOutsideTheRangeIsRefusedAndNothingIsConnected) {
    config.ssh_host = "127.0.0.1";
    config.ssh_user = "observer";
    // "0" and "65536" lie just outside the two ends of the range. The last two would turn into
    // usable ports if cut short: 70000 becomes 4464 in 16 bits, and 4294967318, which is 2^32 +
    // 22, becomes 22 in 32 bits.
    for (const char* typed : {"0", "", "65536", "70000", "4294967318"}) {
        SCOPED_TRACE(typed);
        Message_Box_Recorder boxes({}, true);
        Seen seen;
        // ChangeValue sets the text directly, without the key presses that the field's validator
        // filters, so the check made at Connect is what is tested.
        const int result = Run({[&](wxDialog* d) { Text_Field(d, UI_SSH_Login::Port_Name)->ChangeValue(typed); },
                                [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Connect); },
                                [&](wxDialog* d) { seen = Look(d); },
                                [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Cancel); }});
        EXPECT_EQ(result, 1);
        // The refusal goes to the log and opens no message box, and the fields stay open for
        // another try.
        EXPECT_TRUE(boxes.Shown().empty());
        ASSERT_FALSE(seen.log.empty());
        // The front of the log is its newest line.
        EXPECT_EQ(seen.log.front(), "SSH: ERROR: Invalid port: it must be a number from 1 to 65535");
        EXPECT_TRUE(seen.fields_enabled);
        EXPECT_TRUE(seen.connect_enabled);
        EXPECT_EQ(ssh.session, nullptr);
        EXPECT_FALSE(ssh.connected);
    }
}

TEST_F(Ssh_Login_Dialog_Test, AnAcceptedKeyLogsInAndOkSavesEverythingAndKeepsTheConnection) {
    ASSERT_TRUE(Start_Server());
    Point_At_Server();
    // A user the server's login is not meant for, so that the connection and the saved name can
    // only come from what is typed into the dialog.
    config.ssh_user = "nobody-here";
    // The one answer prepared is Yes, for the question about the unknown host key.
    Message_Box_Recorder boxes({wxID_YES}, true);
    Seen connected;
    const std::string password = Ssh_Test_Server::Password();
    const int result = Run({[&](wxDialog* d) {
                                Text_Field(d, UI_SSH_Login::User_Name)->ChangeValue(wxString::FromUTF8(server->User()));
                                Text_Field(d, UI_SSH_Login::Password_Name)->ChangeValue(wxString::FromUTF8(password));
                            },
                            [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Connect); },
                            [&](wxDialog* d) { connected = Look(d); },
                            [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Ok); }});
    EXPECT_EQ(result, 0);
    // One box in all: the host key question, and nothing more from Connect or OK.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "SSH Connection");
    // The question has to show the server's real fingerprint, or the user would have nothing to
    // compare.
    EXPECT_NE(boxes.Shown()[0].text.find(wxString::FromUTF8(server->Host_Key_Fingerprint())), wxString::npos)
        << boxes.Shown()[0].text;
    ASSERT_FALSE(connected.log.empty());
    EXPECT_EQ(connected.log.front(), "SSH: Connected");
    // While connected the fields are locked and Disconnect is the button on offer, so the details
    // shown stay those of the open connection.
    EXPECT_FALSE(connected.fields_enabled);
    EXPECT_FALSE(connected.connect_enabled);
    EXPECT_TRUE(connected.disconnect_enabled);

    EXPECT_TRUE(ssh.connected) << "OK leaves the connection open";
    // No longer the "nobody-here" set above: OK copied the typed name into the configuration.
    EXPECT_EQ(config.ssh_user, server->User());
    EXPECT_EQ(config.ssh_port, server->Port());
    const std::string stored = Stored_Password();
    // Searches the whole stored text, so the password must not appear even as a part of it. That
    // it can be recovered with the key is checked below.
    EXPECT_EQ(stored.find(password), std::string::npos) << "never stored in the clear";
    const std::optional<Text_Cipher_Key> key = Read_Text_Key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(Decrypt_Text(stored, *key), password);
}

TEST_F(Ssh_Login_Dialog_Test, ARefusedKeyOrCancelSavesNothing) {
    ASSERT_TRUE(Start_Server());
    Point_At_Server();
    // Taken after the server's details are filled in, so the comparison at the end shows whether
    // the typed name leaked into the configuration.
    const Adv_Config before = config;
    // Answers the host key question with No, which ends the login attempt.
    Message_Box_Recorder boxes({wxID_NO}, true);
    Seen refused;
    const int result = Run({[&](wxDialog* d) {
                                Text_Field(d, UI_SSH_Login::Password_Name)
                                    ->ChangeValue(wxString::FromUTF8(Ssh_Test_Server::Password()));
                                // Typed but never confirmed with OK, so it must not reach the
                                // configuration.
                                Text_Field(d, UI_SSH_Login::User_Name)->ChangeValue("someone else");
                            },
                            [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Connect); },
                            [&](wxDialog* d) { refused = Look(d); },
                            [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Cancel); }});
    EXPECT_EQ(result, 1);
    ASSERT_FALSE(refused.log.empty());
    // rfind with position 0 looks at the start alone, so 0 means that the line begins with this
    // text.
    EXPECT_EQ(refused.log.front().rfind("SSH: ERROR: The host key of 127.0.0.1 was not accepted", 0), 0u)
        << refused.log.front();
    EXPECT_TRUE(refused.fields_enabled);
    EXPECT_TRUE(refused.connect_enabled);
    EXPECT_FALSE(refused.disconnect_enabled);
    // A refused login leaves no half-open session behind, so a later Connect begins afresh.
    EXPECT_EQ(ssh.session, nullptr);
    EXPECT_FALSE(ssh.connected);
    EXPECT_EQ(config.ssh_user, before.ssh_user);
    // This test stored no password beforehand, so any text found here would have been written in
    // spite of Cancel.
    EXPECT_TRUE(Stored_Password().empty());
}

TEST_F(Ssh_Login_Dialog_Test, OpenedWhileConnectedItDisconnects) {
    ASSERT_TRUE(Start_Server());
    // Logs in before the dialog exists, so the dialog has to take its first state from the
    // connection it is given.
    ASSERT_TRUE(Connect());
    Point_At_Server();
    Seen opened, closed;
    const int result = Run({[&](wxDialog* d) { opened = Look(d); },
                            [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Disconnect); },
                            [&](wxDialog* d) { closed = Look(d); }, [](wxDialog* d) { d->Close(); }});
    // Closing the window counts as Cancel.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(opened.log, std::vector<std::string>{"SSH: Connected"});
    EXPECT_FALSE(opened.fields_enabled);
    EXPECT_FALSE(opened.connect_enabled);
    EXPECT_TRUE(opened.disconnect_enabled);
    // Compares the newest line alone, since the line from the opening may still stand below it.
    EXPECT_EQ(closed.log.front(), "SSH: Disconnected");
    EXPECT_TRUE(closed.fields_enabled);
    EXPECT_TRUE(closed.connect_enabled);
    EXPECT_FALSE(closed.disconnect_enabled);
    // Disconnect takes effect at once and on the caller's own record; it does not wait for OK.
    EXPECT_EQ(ssh.session, nullptr);
    EXPECT_FALSE(ssh.connected);
}

TEST_F(Ssh_Login_Dialog_Test, WithoutItsDatabaseTheDialogStillWorks) {
    // With a plain file in the folder's place nothing can be created beneath that path, so the
    // database cannot be opened. Removing the folder alone might let it be made again.
    boost::filesystem::remove_all(home.path + "/.Korvinex");
    // The unnamed stream is closed at the end of this statement, so the file is in place before
    // the dialog opens.
    std::ofstream(home.path + "/.Korvinex") << "not a folder";
    Message_Box_Recorder boxes({}, true);
    Seen seen;
    const int result = Run({[&](wxDialog* d) {
                                seen = Look(d);
                                Text_Field(d, UI_SSH_Login::Host_Name)->ChangeValue("obs2");
                            },
                            [](wxDialog* d) { Click(d, UI_SSH_Login::Id_Ok); }});
    EXPECT_EQ(result, 0);
    // One box for the whole run, though the password is wanted at the opening and again at OK.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "SSH Connection");
    // Compares the fixed beginning; the error's own wording follows it and is left open.
    EXPECT_TRUE(boxes.Shown()[0].text.StartsWith(
        "A critical error occurred while processing the database. The exact error is detailed below:\n\n"));
    EXPECT_TRUE(seen.password.empty());
    // The host is still taken over into the configuration, though the password could not be
    // stored.
    EXPECT_EQ(config.ssh_host, "obs2");
}

}  // namespace
}  // namespace kvx_test
