/*
 * Checks Instructions_Command, which builds a command line from words, device paths and process
 * ids, and YQ_Instructions, the dialog that shows such a command. The command tests compare the
 * joined text and expect an exception for parts that are not in the accepted form. In the dialog
 * tests ShowModal blocks the test, so the outcome is produced from inside the modal loop, by a
 * Modal_Answerer step or by an event that a worker thread queues. The test owns the dialog through
 * a unique_ptr and can still read it after it has ended.
 */
#include "core/instructions_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/dialog_test_support.h"
#include "core/widget_test_support.h"
#include "core/yq_widgets.h"

namespace {

using dialog_test::Click;
using dialog_test::Modal_Answerer;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// The command text

TEST(Instructions_Command, JoinsFixedWordsAndCheckedValues) {
    Instructions_Command command;
    command.Word("sudo").Word("fuser").Word("-k").Device_Path("/dev/video0");
    EXPECT_EQ(command.Text(), "sudo fuser -k /dev/video0");

    Instructions_Command kill;
    kill.Word("kill").Process_Id(4242).Process_Id(17);
    EXPECT_EQ(kill.Text(), "kill 4242 17");

    Instructions_Command usb;
    usb.Word("ls").Word("-l").Device_Path("/dev/bus/usb/001/014");
    EXPECT_EQ(usb.Text(), "ls -l /dev/bus/usb/001/014");
}

TEST(Instructions_Command, RefusesAnythingThatCouldChangeTheCommand) {
    // Each entry is empty or holds a character that would split the word or that a shell or
    // terminal treats specially, so accepting it could make the command mean something else.
    const std::vector<std::string> bad_words = {
        "",          "rm -rf",      "a;b",        "$(reboot)", "`id`", "x|y",
        "a&&b",      "quote'",      "dq\"",       "new\nline", "tab\t", "~",
        "*",         "a>b",         "\x1b[31m",   "back\\slash",
    };
    for (const std::string& word : bad_words) {
        SCOPED_TRACE(word);
        Instructions_Command command;
        EXPECT_THROW(command.Word(word), std::runtime_error);
        EXPECT_EQ(command.Text(), "") << "nothing is added";
    }
    // The digit counts matter as much as the characters: /dev/bus/usb/001/014 passes in the test
    // above while /dev/bus/usb/1/14 is refused, and four digits after /dev/video are too many.
    const std::vector<std::string> bad_paths = {
        "/dev/video",          "/dev/video0; reboot", "/dev/video0 ",     "/dev/videoX",
        "/dev/../etc/passwd",  "/dev/video1234",      "video0",           "/dev/sda",
        "/dev/bus/usb/1/14",   "/dev/bus/usb/001/01a", "/dev/bus/usb/001/014/x",
        "/dev/video0\n",       "/dev/bus/usb/001;014",
    };
    for (const std::string& path : bad_paths) {
        SCOPED_TRACE(path);
        Instructions_Command command;
        EXPECT_THROW(command.Device_Path(path), std::runtime_error);
    }
    // To kill, 0 and negative numbers name process groups or, for -1, every process that may be
    // signalled, so these must not get into a command.
    for (int64_t pid : {int64_t{0}, int64_t{-1}, int64_t{-4242}}) {
        Instructions_Command command;
        EXPECT_THROW(command.Process_Id(pid), std::runtime_error);
    }
}

// ---------------------------------------------------------------------------
// The dialog

class Instructions_Test : public ::testing::Test {
protected:
    YQ_Instructions* Make() {
        Instructions_Command command;
        command.Word("sudo").Word("fuser").Word("-k").Device_Path("/dev/video2");
        return new YQ_Instructions(nullptr, "Camera Busy",
                                   "Another program is using the camera. Close it, or run the "
                                   "command below in a terminal; the camera connects as soon as "
                                   "it is free.",
                                   "Command:", command);
    }

    widget_test::Input_Lock input;
    widget_test::Assert_Guard asserts;
    dialog_test::No_Stray_Message_Box no_stray;
};

TEST_F(Instructions_Test, ShowsTheCommandUnchangedAndSelectable) {
    std::unique_ptr<YQ_Instructions> dialog(Make());
    EXPECT_EQ(dialog->GetTitle(), "Camera Busy");
    EXPECT_TRUE(dialog->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_FALSE(dialog->IsShown()) << "the caller shows it";

    wxTextCtrl* entry = nullptr;
    for (wxWindow* panel : dialog->GetChildren()) {
        for (wxWindow* child : panel->GetChildren()) {
            if (auto* t = dynamic_cast<wxTextCtrl*>(child)) entry = t;
        }
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetValue(), "sudo fuser -k /dev/video2");
    EXPECT_EQ(entry->GetMinSize(), wxSize(300, 28));
    EXPECT_EQ(entry->GetSize().y, 28);
    entry->SelectAll();
    EXPECT_EQ(entry->GetStringSelection(), "sudo fuser -k /dev/video2");

    wxWindow* cancel = dialog->FindWindow(YQ_Instructions_Cancel_Id);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->GetLabel(), "Cancel");
    EXPECT_EQ(dialog->FindWindow(YQ_Instructions_Done_Id), nullptr)
        << "the worker's id has no button";
}

TEST_F(Instructions_Test, CancelEndsWithOne) {
    std::unique_ptr<YQ_Instructions> dialog(Make());
    // The answerer has to exist before ShowModal, which does not return until the dialog ends. Its
    // timer runs the step from inside the modal loop.
    Modal_Answerer answer({[](wxDialog* d) { Click(d, YQ_Instructions_Cancel_Id); }});
    EXPECT_EQ(dialog->ShowModal(), YQ_Instructions_Cancelled);
}

TEST_F(Instructions_Test, WorkerEndsTheWaitWithZero) {
    std::unique_ptr<YQ_Instructions> dialog(Make());
    std::atomic<bool> cancelled{false};
    std::thread worker([&] {
        // The worker keeps trying to open the camera; it succeeds after a while.
        std::this_thread::sleep_for(200ms);
        if (!cancelled) {
            // QueueEvent may be called from another thread and takes ownership of the heap event;
            // the handler then runs on the thread that is inside ShowModal.
            dialog->GetEventHandler()->QueueEvent(
                new wxCommandEvent(wxEVT_BUTTON, YQ_Instructions_Done_Id));
        }
    });
    const int result = dialog->ShowModal();
    cancelled = result == YQ_Instructions_Cancelled;
    // The join comes before the dialog and the flag go out of scope, because the worker uses both.
    worker.join();
    EXPECT_EQ(result, YQ_Instructions_Done);
}

TEST_F(Instructions_Test, EscapeLeavesItOpenAndClosingTheWindowCancels) {
    std::unique_ptr<YQ_Instructions> dialog(Make());
    bool open_after_escape = false;
    Modal_Answerer answer({
        [&](wxDialog* d) {
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(d);
            d->GetEventHandler()->ProcessEvent(escape);
        },
        [&](wxDialog* d) {
            open_after_escape = d->IsModal() && d->IsShown();
            d->Close();  // the window manager's close
        },
    });
    EXPECT_EQ(dialog->ShowModal(), YQ_Instructions_Cancelled);
    // Had Escape ended the dialog, the second step would have found none to run on, leaving the
    // count at 1 and open_after_escape false.
    EXPECT_EQ(answer.Steps_Run(), 2u);
    EXPECT_TRUE(open_after_escape);
}

TEST_F(Instructions_Test, WorkerEventAfterCancelIsHarmless) {
    // The user cancels just as the worker succeeds: both events arrive.
    std::unique_ptr<YQ_Instructions> dialog(Make());
    Modal_Answerer answer({[](wxDialog* d) {
        Click(d, YQ_Instructions_Cancel_Id);
        d->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, YQ_Instructions_Done_Id));
    }});
    EXPECT_EQ(dialog->ShowModal(), YQ_Instructions_Cancelled);
    // The queued event may not have been handled yet when ShowModal returns; pumping gives it time
    // to arrive, and the return code must still be the one from Cancel.
    kvx_test::Pump_For(50ms);
    EXPECT_EQ(dialog->GetReturnCode(), YQ_Instructions_Cancelled);
}

}  // namespace
