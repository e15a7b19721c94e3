// The filter wheel dialogs worked as the user works them: the names panel in
// the configuration dialog (what it shows, what "Save" stores, what OK and
// Cancel do to the filter wheel file) and the connection dialog with the
// stand-in ZWO EFW library (search, connect, test move, hand-over, and
// letting go of every wheel it does not hand over).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "cameras/makers/filterwheel/filter_names_panel.h"
#include "cameras/makers/filterwheel/filterwheel_config_dialog.h"
#include "cameras/makers/filterwheel/filterwheel_connect_dialog.h"
#include "cameras/makers/filterwheel/wheel_test_support.h"
#include "EFW_filter.h"
#include "core/dialog_test_support.h"
#include "kvx_sim_control.h"
#include "support/log_capture.h"
#include "ui/dialog_recorder.h"

namespace kvx_test {
namespace {

using dialog_test::Modal_Answerer;
using Panel = yqPanel_Filter_Names;
using Connect = UI__FilterWheel_Connect;
using namespace std::chrono_literals;

// Drives the filter wheel configuration and connection dialogs through scripted modal steps, then
// compares the wheel object, the recorded boxes, the file on disk and the simulated wheel with
// what a user should get. The fixture gives each test a temporary HOME and one simulated wheel, so
// file and wheel start from a known state. The free helpers look controls up by id or by name and
// send the events a user's choice would cause. Steps run in order inside ShowModal and the last
// one ends the dialog; results needed afterwards are copied into locals first, because the
// controls die with the dialog.
template <class T>
T* Child(wxWindow* window, int id) {
    return dynamic_cast<T*>(window->FindWindow(id));
}
// Searches from the given window downwards, so an equally named field in another open window is
// not picked up. The result is null when nothing is found or the match is not a text control.
wxTextCtrl* Named_Field(wxWindow* window, const char* name) {
    return dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(name, window));
}

// Takes the base class that wxChoice, wxComboBox and wxListBox share, so one helper reads all
// three. The strings are copied and stay valid after the dialog is destroyed.
std::vector<wxString> Items(const wxItemContainerImmutable* list) {
    std::vector<wxString> items;
    for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(list->GetString(i));
    return items;
}

// SetSelection alone sends no event in wxWidgets, so the choice event is built by hand and handed
// to the control, with the index in SetInt where a handler reads it. A null choice ends only this
// helper; the calling test goes on with a recorded failure.
void Choose(wxChoice* choice, int index) {
    ASSERT_NE(choice, nullptr);
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

// The names panel's slot, name and ratio as the user types them, then "Save".
void Name_Slot(wxWindow* dialog, int slot, const wxString& name, const wxString& ratio) {
    // The slot has to come first: choosing one loads its stored name and ratio into the two fields
    // and would overwrite text typed before.
    Choose(Child<wxChoice>(dialog, Panel::Id_Slot), slot);
    Named_Field(dialog, Panel::Name_Field_Name)->SetValue(name);
    Named_Field(dialog, Panel::Ratio_Field_Name)->SetValue(ratio);
    dialog_test::Click(static_cast<wxDialog*>(dialog), Panel::Id_Save);
}

// The wheel box opened (the search runs) and an entry chosen.
void Drop_Down(wxDialog* dialog) {
    // Sends the event of an opening list without opening a real popup. ProcessEvent returns after
    // the handlers have run, so the search results can be read on the next line.
    auto* box = Child<wxComboBox>(dialog, Connect::Id_Wheel);
    wxCommandEvent event(wxEVT_COMBOBOX_DROPDOWN, Connect::Id_Wheel);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}
// Selects the entry and then sends the event that makes the dialog connect, since the selection
// alone would send nothing. Entries count from 0 in the order the last search listed them.
void Pick_Wheel(wxDialog* dialog, int entry) {
    auto* box = Child<wxComboBox>(dialog, Connect::Id_Wheel);
    box->SetSelection(entry);
    wxCommandEvent event(wxEVT_COMBOBOX, Connect::Id_Wheel);
    event.SetEventObject(box);
    event.SetInt(entry);
    box->GetEventHandler()->ProcessEvent(event);
}
std::vector<wxString> Status(wxDialog* dialog) { return Items(Child<wxListBox>(dialog, Connect::Id_Status)); }

// Keeps the tests away from the real home folder and from each other: HOME points to a fresh
// temporary folder and the simulator is reset before and after each test.
class Wheel_Dialog_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // SetActiveTarget returns the target it replaces. It is kept here so that TearDown can put
        // it back.
        old_log_ = wxLog::SetActiveTarget(new wxLogStderr);
        // mkdtemp writes the folder's final name into its argument, which is why this is a local
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kvx_wheel_XXXXXX";
        home_ = mkdtemp(pattern);
        const char* old = std::getenv("HOME");
        // A HOME that was not set differs from an empty one, so this flag decides whether TearDown
        // sets the variable again or removes it.
        had_home_ = old != nullptr;
        // The text is copied before setenv, which may invalidate the pointer getenv returned.
        if (had_home_) old_home_ = old;
        setenv("HOME", home_.c_str(), 1);
        // The reset comes before the wheel is set up; the other way round it could wipe the new
        // wheel.
        kvx_sim::Reset();
        kvx_sim::Wheel_Model wheel;
        wheel.move_per_slot = 50ms;
        kvx_sim::Set_Wheels({wheel});
    }
    void TearDown() override {
        kvx_sim::Reset();
        if (had_home_)
            setenv("HOME", old_home_.c_str(), 1);
        else
            unsetenv("HOME");
        // With an error code the removal reports a failure instead of throwing, so a leftover
        // folder cannot fail a test that passed.
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        // This call hands back the wxLogStderr made in SetUp, and the delete frees it once the old
        // target is active again.
        delete wxLog::SetActiveTarget(old_log_);
    }

    std::string File_Path() const { return home_ + "/.Korvinex/filter_wheel"; }
    bool File_Exists() const { return std::filesystem::exists(File_Path()); }
    // A file that does not exist gives an empty list, as the first getline fails. A final line
    // feed adds no extra entry.
    std::vector<std::string> File_Lines() const {
        std::ifstream in(File_Path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void Write_File(const std::string& text) {
        // The folder must be made first, because an output stream creates the file but not its
        // parent folders.
        std::filesystem::create_directories(home_ + "/.Korvinex");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a dialog reads it.
        std::ofstream(File_Path()) << text;
    }

    // Connects the stand-in's wheel in the open connection dialog.
    static void Connect_First_Wheel(wxDialog* dialog) {
        // The search fills the list that entry 0 is picked from, so these two calls cannot change
        // places.
        Drop_Down(dialog);
        Pick_Wheel(dialog, 0);
    }

    dialog_test::Staged_Fonts fonts_;
    // Records the boxes shown during a test, to be counted or found by caption. It lives as long
    // as the test, so tests that loop over cases clear it between them.
    Dialog_Recorder boxes_{{}, true};
    std::string home_;

private:
    std::string old_home_;
    bool had_home_ = false;
    wxLog* old_log_ = nullptr;
};

// ---------------------------------------------------------------------------
// The configuration dialog and the names panel

TEST_F(Wheel_Dialog_Test, ConfigurationShowsEachSlotAndOkWritesTheFile) {
    Slots_Wheel wheel(5);
    wheel.Set_Filter("Filter 3", 2, 2.5);
    // A very small ratio shows which number format is used: both the field and the file are
    // expected to hold "1e-06" and not a row of zeros.
    wheel.Set_Filter("Filter 5", 4, 0.000001);
    std::vector<wxString> slots;
    std::vector<std::pair<wxString, wxString>> shown;  // name and ratio of the entries visited
    {
        UI__FilterWheel_Config dialog("Filter Wheel Configuration", &wheel);
        // Slots count from 0 here, so 1 preselects the entry labelled "2", and the first visit
        // below must find "Filter 2" without any choice being made.
        dialog.Select_Filter(1);
        Modal_Answerer answer({
            [&](wxDialog* d) {
                EXPECT_EQ(d->GetTitle(), "Filter Wheel Configuration");
                slots = Items(Child<wxChoice>(d, Panel::Id_Slot));
                auto visit = [&] {
                    shown.emplace_back(Named_Field(d, Panel::Name_Field_Name)->GetValue(),
                                       Named_Field(d, Panel::Ratio_Field_Name)->GetValue());
                };
                // The preselected slot is read before any event is sent, which checks that the
                // panel fills its fields on opening. The loop then checks that a choice refills
                // them.
                visit();
                for (int slot : {2, 4}) {
                    Choose(Child<wxChoice>(d, Panel::Id_Slot), slot);
                    visit();
                }
                // Entry "3" is slot 2: line 4 of the file, its ratio line N + 4.
                Name_Slot(d, 2, "Ha", "3.5");
            },
            [](wxDialog* d) { dialog_test::Click(d, UI__FilterWheel_Config::Id_Ok); },
        });
        dialog.ShowModal();
    }
    EXPECT_EQ(slots, (std::vector<wxString>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(shown, (std::vector<std::pair<wxString, wxString>>{
                         {"Filter 2", "1.0"}, {"Filter 3", "2.5"}, {"Filter 5", "1e-06"}}));
    EXPECT_EQ(boxes_.Message_Boxes(), 0);
    EXPECT_EQ(wheel.Get_Filter_Name(2), "Ha");
    const std::vector<std::string> lines = File_Lines();
    // One header line, five names and five ratios make 11 lines. Counted from 0, slot i has its
    // name at 1 + i and its ratio at 6 + i: slot 2 gives 3 and 8, and the ratio of slot 4 is at
    // 10.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[3], "Ha");
    EXPECT_EQ(lines[8], "3.5");
    EXPECT_EQ(lines[10], "1e-06");
}

// "Save" changes the wheel object at once, while the file is written only by OK. Leaving by either
// of the other two ways must therefore skip the file and still keep the name in the wheel.
TEST_F(Wheel_Dialog_Test, CancelAndTheCloseBoxWriteNoFileButKeepTheSavedNames) {
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "Cancel");
        // Each pass has its own wheel; otherwise the name saved in the first pass would satisfy
        // the check in the second.
        Slots_Wheel wheel(5);
        Log_File_Capture log;
        {
            UI__FilterWheel_Config dialog("Filter Wheel Configuration", &wheel);
            Modal_Answerer answer({
                [](wxDialog* d) { Name_Slot(d, 3, "Ha", "3.5"); },
                [close_box](wxDialog* d) {
                    if (close_box)
                        d->Close();
                    else
                        dialog_test::Click(d, UI__FilterWheel_Config::Id_Cancel);
                },
            });
            dialog.ShowModal();
        }
        EXPECT_TRUE(log.Has("Filter wheel configuration not saved, dialog cancelled"));
        EXPECT_FALSE(File_Exists());
        EXPECT_EQ(wheel.Get_Filter_Name(3), "Ha");
        // An exact comparison works because 3.5 has an exact binary form.
        EXPECT_EQ(wheel.Get_Exposure_Ratio(3), 3.5);
    }
}

// One row of the table: what is typed, and what slot 1 must hold afterwards. Refused input has to
// leave the defaults, "Filter 2" and 1.0.
struct Save_Case {
    const char* what;
    wxString name;
    wxString ratio;
    const char* caption;  // the box shown, nullptr: stored
    const char* stored_name;
    double stored_ratio;
};

TEST_F(Wheel_Dialog_Test, SaveStoresSafeNamesAndRefusesWhatCannotBeStored) {
    // Reading a ratio stops where the number ends, so "2.5.1" gives 2.5. The separator, the tab
    // and the line break each become "_", which turns "H/a\tb" into "H_a_b", while the name ".."
    // as a whole becomes a single "_".
    const Save_Case cases[] = {
        {"a plain name", "Red", "2", nullptr, "Red", 2.0},
        {"the leading number of the ratio", "Red", "2.5.1", nullptr, "Red", 2.5},
        {"a path separator and a tab", "H/a\tb", "1.0", nullptr, "H_a_b", 1.0},
        {"a line break", "Red\nGreen", "1.0", nullptr, "Red_Green", 1.0},
        {"a name of two dots", "..", "1.0", nullptr, "_", 1.0},
        {"no name", "", "2", "Message", "Filter 2", 1.0},
        {"no ratio", "Red", "", "Warning", "Filter 2", 1.0},
        {"a minus sign alone", "Red", "-", "Warning", "Filter 2", 1.0},
        {"a ratio of zero", "Red", "0", "Warning", "Filter 2", 1.0},
        {"a negative ratio", "Red", "-2", "Warning", "Filter 2", 1.0},
    };
    for (const Save_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, Find could return the box of an earlier row and hide that the present row
        // showed none.
        boxes_.Clear();
        Slots_Wheel wheel(3);
        wxString shown_after;
        {
            UI__FilterWheel_Config dialog("Filter Wheel Configuration", &wheel);
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    Name_Slot(d, 1, c.name, c.ratio);
                    // Read after "Save" and before the dialog closes, to see whether the field was
                    // refreshed with the cleaned name or still shows the typed text.
                    shown_after = Named_Field(d, Panel::Name_Field_Name)->GetValue();
                },
                [](wxDialog* d) { dialog_test::Click(d, UI__FilterWheel_Config::Id_Cancel); },
            });
            dialog.ShowModal();
        }
        EXPECT_EQ(wheel.Get_Filter_Name(1), c.stored_name);
        EXPECT_EQ(wheel.Get_Exposure_Ratio(1), c.stored_ratio);
        if (c.caption == nullptr) {
            EXPECT_EQ(boxes_.Message_Boxes(), 0);
            EXPECT_EQ(shown_after, c.stored_name) << "the field shows the name as stored";
            continue;
        }
        const Shown_Dialog* box = boxes_.Find(c.caption);
        // A missing box ends the whole test, later rows included; the trace above names the row
        // that failed.
        ASSERT_NE(box, nullptr);
        // The wxString makes this a comparison of text; two char pointers would be compared by
        // address.
        if (wxString(c.caption) == "Message")
            EXPECT_EQ(box->text, "Please specify a name for this filter");
        else
            EXPECT_TRUE(box->text.StartsWith("Unable to name the selected filter. The exact error is detailed "
                                             "below.\n\nThe exposure ratio must be a number greater than zero"))
                << box->text;
    }
}

TEST_F(Wheel_Dialog_Test, FileThatCannotBeWrittenIsReportedAtOk) {
    // A folder at this name makes the write fail for any user, root included, which removed write
    // permissions would not do. The call also creates the parent folder.
    std::filesystem::create_directories(File_Path());  // a folder where the file goes
    Slots_Wheel wheel(2);
    {
        UI__FilterWheel_Config dialog("Filter Wheel Configuration", &wheel);
        Modal_Answerer answer({[](wxDialog* d) { dialog_test::Click(d, UI__FilterWheel_Config::Id_Ok); }});
        dialog.ShowModal();
    }
    const Shown_Dialog* box = boxes_.Find("Warning");
    ASSERT_NE(box, nullptr);
    // The text ends with the system's own message for the failed write, so the user learns the
    // cause.
    EXPECT_EQ(box->text,
              "An error occurred while saving your filter name. Filter names may not be available after restarting. "
              "The exact error message is detailed below.\n\nIs a directory");
}

// ---------------------------------------------------------------------------
// The connection dialog

TEST_F(Wheel_Dialog_Test, NoWheelAttachedLeavesTheMainWindowWithoutOne) {
    // Takes away the wheel that SetUp attached.
    kvx_sim::Set_Wheels({});
    Korvinex::FilterWheel_Engine* wheel = nullptr;
    // Neither 0 nor 1, so a 0 at the end proves that the dialog wrote the flag itself.
    uint8_t connected = 7;
    std::vector<wxString> status;
    std::vector<wxString> listed;
    {
        Connect dialog("Filter Wheel Connect", &wheel, &connected);
        Modal_Answerer answer({
            [&](wxDialog* d) {
                Drop_Down(d);
                status = Status(d);
                listed = Items(Child<wxComboBox>(d, Connect::Id_Wheel));
                // The only entry is an empty text. Picking it must neither connect nor show a box,
                // which the checks on the box count and the null wheel cover.
                Pick_Wheel(d, 0);
            },
            [](wxDialog* d) { dialog_test::Click(d, Connect::Id_Ok); },
        });
        dialog.ShowModal();
    }
    EXPECT_EQ(status, (std::vector<wxString>{"Filter Wheels Found: 0", "---> No Filter Wheels Found",
                                             "---> Click the drop-down box to refresh."}));
    EXPECT_EQ(listed, (std::vector<wxString>{""}));
    EXPECT_EQ(boxes_.Message_Boxes(), 0);
    EXPECT_EQ(wheel, nullptr);
    EXPECT_EQ(connected, 0);
}

TEST_F(Wheel_Dialog_Test, ConnectTestMoveNameAndHandTheWheelOver) {
    Korvinex::FilterWheel_Engine* wheel = nullptr;
    uint8_t connected = 0;
    std::vector<std::vector<wxString>> status;
    std::vector<wxString> listed, positions;
    int position_shown = -1;
    {
        Connect dialog("Filter Wheel Connect", &wheel, &connected);
        Modal_Answerer answer({
            [&](wxDialog* d) {
                // Read before the list is opened: a wheel already counted here shows that the
                // dialog searches once by itself when it opens.
                status.push_back(Status(d));
                Drop_Down(d);
                listed = Items(Child<wxComboBox>(d, Connect::Id_Wheel));
                Pick_Wheel(d, 0);
                status.push_back(Status(d));
                positions = Items(Child<wxChoice>(d, Connect::Id_Position));
                position_shown = Child<wxChoice>(d, Connect::Id_Position)->GetSelection();
            },
            [&](wxDialog* d) {
                // The position it stands at already.
                dialog_test::Click(d, Connect::Id_Move);
                // No event is needed for this control, because the Move button reads the selection
                // when it is clicked. Index 2 is the position shown as 3.
                Child<wxChoice>(d, Connect::Id_Position)->SetSelection(2);
                dialog_test::Click(d, Connect::Id_Move);
                status.push_back(Status(d));
            },
            [](wxDialog* d) { Name_Slot(d, 1, "Red", "2"); },
            [](wxDialog* d) { dialog_test::Click(d, Connect::Id_Ok); },
        });
        dialog.ShowModal();
    }
    // Stops here if a step did not run, since the checks below index into the list.
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0], (std::vector<wxString>{"Filter Wheels Found: 1", "---> Click the drop-down box to select."}));
    EXPECT_EQ(listed, (std::vector<wxString>{"1 : ZWO EFW Sim 5"}));
    EXPECT_EQ(status[1], (std::vector<wxString>{"Filter Wheel: ZWO EFW Sim 5", "---> Number of Slots: 5",
                                                "---> Current Filter Position: 1"}));
    EXPECT_EQ(positions, (std::vector<wxString>{"1", "2", "3", "4", "5"}));
    // The control counts from 0 and the status text from 1, so index 0 agrees with "Current Filter
    // Position: 1".
    EXPECT_EQ(position_shown, 0);
    EXPECT_EQ(status[2], (std::vector<wxString>{"Filter Wheel: ZWO EFW Sim 5", "---> Number of Slots: 5",
                                                "---> Current Filter Position: 3", "---> Filter Wheel: READY"}));
    // Asks the simulator and not the dialog, so the test knows that the wheel itself moved. It
    // also counts from 0: 2 is position 3.
    EXPECT_EQ(kvx_sim::Wheel_Slot(0), 2);

    // The first connection has no filter file yet.
    const Shown_Dialog* warning = boxes_.Find("Warning");
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text.StartsWith("An error occurred while loading your filter names. Default filter names "
                                         "have been used."));
    EXPECT_TRUE(warning->text.EndsWith("Error: No such file or directory"));
    const Shown_Dialog* notice = boxes_.Find("Notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text, "Already at position 1, please change the filter position and try again.");

    // Handed over open, and the names went into the file.
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(kvx_sim::Wheel_Open(0));
    EXPECT_EQ(wheel->Get_Filter_Name(1), "Red");
    const std::vector<std::string> lines = File_Lines();
    // The layout is the same as for the configuration dialog: slot 1 has its name at 1 + 1 = 2 and
    // its ratio at 6 + 1 = 7.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "Red");
    EXPECT_EQ(lines[7], "2");
    // After OK the wheel belongs to the caller, who has to close and delete it.
    wheel->Close();
    delete wheel;
}

TEST_F(Wheel_Dialog_Test, CancelAndNewSearchesLetGoOfTheConnectedWheel) {
    // A file of another wheel: refused, the defaults stay, the file too.
    const std::string other = "Do not manually edit this file\nL\nR\nG\n1\n2\n3\n";
    // One header, three names and three ratios are 7 lines, where five slots need 1 + 5 + 5 = 11.
    // The file is therefore refused on connecting, and the wheel keeps its default names.
    Write_File(other);
    for (bool search_again : {false, true}) {
        SCOPED_TRACE(search_again ? "a new search, then OK" : "Cancel");
        boxes_.Clear();
        Log_File_Capture log;
        Korvinex::FilterWheel_Engine* wheel = nullptr;
        uint8_t connected = 7;
        wxString first_name;
        // Both start values are the opposite of what is expected, so the checks fail if the step
        // that sets them never runs.
        bool open_after_search = true;
        unsigned slots_after_search = 99;
        {
            Connect dialog("Filter Wheel Connect", &wheel, &connected);
            Modal_Answerer answer({
                [&](wxDialog* d) {
                    Connect_First_Wheel(d);
                    // "Filter 1" here, and not "L", shows that nothing from the refused file
                    // reached the panel.
                    first_name = Named_Field(d, Panel::Name_Field_Name)->GetValue();
                },
                [&](wxDialog* d) {
                    if (!search_again) {
                        dialog_test::Click(d, Connect::Id_Cancel);
                        return;
                    }
                    Drop_Down(d);
                    // Asked between the new search and OK, because after OK it would be unclear
                    // which of the two had closed the wheel.
                    open_after_search = kvx_sim::Wheel_Open(0);
                    slots_after_search = Child<wxChoice>(d, Panel::Id_Slot)->GetCount();
                    dialog_test::Click(d, Connect::Id_Ok);
                },
            });
            dialog.ShowModal();
        }
        const Shown_Dialog* warning = boxes_.Find("Warning");
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->text.EndsWith("Error: The filter wheel file holds 7 lines where a wheel of 5 slots "
                                           "needs 11: it was written for another wheel or it has been damaged."))
            << warning->text;
        EXPECT_EQ(first_name, "Filter 1");
        EXPECT_EQ(wheel, nullptr);
        EXPECT_EQ(connected, 0);
        EXPECT_FALSE(kvx_sim::Wheel_Open(0));
        if (search_again) {
            EXPECT_FALSE(open_after_search);
            EXPECT_EQ(slots_after_search, 0u) << "the names panel let go of the wheel";
        } else {
            EXPECT_TRUE(log.Has("Filter wheel configuration not saved, dialog cancelled"));
        }
        // Reads the file whole instead of by lines, so a changed or missing final line feed would
        // show up too.
        std::ifstream in(File_Path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), other);
    }
}

// Forces one failed connection and one failed move within a single dialog, to show that neither
// blocks the next action or the hand-over.
TEST_F(Wheel_Dialog_Test, WheelFailuresAreShownAndTheDialogStaysUsable) {
    Korvinex::FilterWheel_Engine* wheel = nullptr;
    uint8_t connected = 0;
    std::vector<std::vector<wxString>> status;
    {
        Connect dialog("Filter Wheel Connect", &wheel, &connected);
        Modal_Answerer answer({
            [&](wxDialog* d) {
                // The failure is set for one call only, so the second pick below connects.
                kvx_sim::Set_Result(kvx_sim::Maker::Zwo_Efw, "EFWOpen", EFW_ERROR_GENERAL_ERROR, 1);
                Connect_First_Wheel(d);
                status.push_back(Status(d));
                // The same entry is picked again without a new search, so the list has to survive
                // a failed connection.
                Pick_Wheel(d, 0);
                kvx_sim::Set_Result(kvx_sim::Maker::Zwo_Efw, "EFWSetPosition", EFW_ERROR_ERROR_STATE, 1);
                // Index 4 differs from the position the wheel stands at, so the click leads to a
                // real move and not to the "Already at position" notice.
                Child<wxChoice>(d, Connect::Id_Position)->SetSelection(4);
                dialog_test::Click(d, Connect::Id_Move);
                status.push_back(Status(d));
            },
            [](wxDialog* d) { dialog_test::Click(d, Connect::Id_Ok); },
        });
        dialog.ShowModal();
    }
    EXPECT_EQ(status[0], (std::vector<wxString>{"Filter Wheel not Connected",
                                                "---> Filter wheel connect error #1: General Error"}));
    const Shown_Dialog* error = boxes_.Find("Error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, "Critical Error\n\nThe system was unable to connect to your filter wheel. The exact error "
                           "is detailed below.\n\nFilter wheel connect error #1: General Error");
    // The failed move replaces the earlier status lines, leaving this single one.
    EXPECT_EQ(status[1], (std::vector<wxString>{"---> Unable to move your filter wheel."}));
    // The two failures have different captions, "Error" for connecting and "Critical Error" for
    // moving, so each can be found separately.
    const Shown_Dialog* critical = boxes_.Find("Critical Error");
    ASSERT_NE(critical, nullptr);
    EXPECT_TRUE(critical->text.EndsWith("Unable to move the filter wheel: Filter wheel Jammed / Undefined Error"));
    // The second attempt connected: the wheel is handed over.
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(connected, 1);
    wheel->Close();
    delete wheel;
}

}  // namespace
}  // namespace kvx_test
