// The plate-solving dialog with a stand-in main window (it answers the
// request for a frame as the real one does), the stand-in solver and a fake
// camera processor: readiness from settings, camera and equipment; the run's
// failures, save errors, cancel and the capture settings given back once.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "capture/fake_processor.h"
#include "solver/astrometrics_dialog.h"
#include "solver/solver_test_support.h"
#include "core/settings.h"
#include "support/gui_support.h"

namespace kvx_test {
namespace {

// Answers id 3 as the main window does: one frame saved into the folder and
// 1000069 to the dialog, or 1000007 with the reason; or nothing (hold).
class Fake_Main : public wxEvtHandler {
public:
    // Hold records the request but sends no answer, which keeps the dialog waiting for its frame.
    enum Mode { Save, Fail, Hold };
    Mode mode = Save;
    // Filled in by the fixture's Open. It has to be set before a frame is requested, because Save
    // and Fail send their answer through it.
    wxEvtHandler* dialog = nullptr;
    std::vector<wxString> frame_folders;
    int restores = 0;
    std::vector<int> other_ids;

    Fake_Main() {
        // One handler serves all four ids: 3 asks for a frame, 4 gives the capture settings back,
        // and 5 and 8 are only noted.
        for (int id : {3, 4, 5, 8}) Bind(Kvx_INDI_Event_Type, &Fake_Main::On_Message, this, id);
    }

private:
    void On_Message(Kvx_INDI_Event& e) {
        if (e.GetId() == 4) {
            ++restores;
            return;
        }
        if (e.GetId() != 3) {
            other_ids.push_back(e.GetId());
            return;
        }
        // Noted before the mode is looked at, so a test can wait for the request even when no
        // answer follows.
        frame_folders.push_back(e.GetString());
        if (mode == Save) {
            // The stream is a temporary and closes at the end of this statement, so the file is
            // complete before the dialog is told about it.
            std::ofstream(e.GetString().utf8_string() + "/" + UI__Astrometrics::Frame_File) << "frame";
            // QueueEvent takes over the event and delivers it from the event loop, not inside this
            // call. Tests must therefore pump events before they see the result.
            dialog->QueueEvent(new wxCommandEvent(wxEVT_TEXT, 1000069));
        } else if (mode == Fail) {
            auto* failure = new wxCommandEvent(wxEVT_TEXT, 1000007);
            failure->SetString("Is the camera connected and streaming?");
            dialog->QueueEvent(failure);
        }
    }
};

// Several fields share one id, so a plain search by id would not reach them all. This one goes
// depth first in child order, and callers rely on that order when they pick a field by its index.
std::vector<wxTextCtrl*> Texts_With_Id(wxWindow* parent, int id) {
    std::vector<wxTextCtrl*> found;
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            if (child->GetId() == id) found.push_back(text);
        for (wxTextCtrl* t : Texts_With_Id(child, id)) found.push_back(t);
    }
    return found;
}

// Compares with a whole entry, so a line that ends in a path has to be given with that path.
bool Log_Has(UI__Astrometrics* d, const wxString& line) {
    return d->Log_List()->FindString(line) != wxNOT_FOUND;
}

class Astrometrics_Dialog_Test : public ::testing::Test {
protected:
    // Fills in every target field, so a run is not refused for missing data unless a test clears
    // one.
    void SetUp() override {
        camera_.pixel_x = 3.76;
        camera_.pixel_y = 3.76;
        target_.Goto_Ra_Hours = "5";
        target_.Goto_Ra_Minutes = "35";
        target_.Goto_Ra_Seconds = "17.3";
        target_.Goto_Dec_Degrees = "-5";
        target_.Goto_Dec_Minutes = "23";
        target_.Goto_Dec_Seconds = "28";
    }
    // wxWidgets deletes a top-level window later, from the event loop. Pumping here lets that
    // happen while the members the dialog points to still exist.
    void TearDown() override {
        if (dialog_ != nullptr) dialog_->Destroy();
        Pump_For(std::chrono::milliseconds(50));
    }
    // The dialog reads its settings and looks for the solver while opening, so the Solver_Home and
    // any change to PATH must be in place before this call.
    UI__Astrometrics* Open(Korvinex::Cam_Processor* camera) {
        dialog_ = new UI__Astrometrics(nullptr, camera, &main_, &target_, &site_, &adv_);
        main_.dialog = dialog_;
        dialog_->Show();
        Pump_For(std::chrono::milliseconds(50));
        return dialog_;
    }
    // The id alone chooses the action; the event's source is the solve button even for Close. The
    // handler has finished when this returns, but queued answers still need pumping.
    void Click(int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(dialog_->Solve_Button());
        dialog_->ProcessWindowEvent(click);
    }
    // One button serves for both solving and cancelling, so being idle also means that its id and
    // label have changed back.
    bool Idle() const {
        return !dialog_->Is_Running() && dialog_->Solve_Button()->GetId() == UI__Astrometrics::Id_Solve &&
               dialog_->Solve_Button()->GetLabel() == "Solve Field and Correct Mount";
    }

    // Tells the tests which message boxes appeared and what they said, looked up by title.
    Box_Answers answers_;
    Fake_Processor camera_{4144, 2822};
    Fake_Main main_;
    Sky_Target target_;
    Site_Location site_;
    Adv_Config adv_;
    UI__Astrometrics* dialog_ = nullptr;
};

TEST_F(Astrometrics_Dialog_Test, SettingsCameraAndEquipmentMakeItReady) {
    Solver_Home home(KVX_FAKE_ASTAP);
    UI__Astrometrics* d = Open(&camera_);
    EXPECT_TRUE(d->Is_Solver_Valid());
    EXPECT_TRUE(d->Solve_Button()->IsEnabled());
    EXPECT_TRUE(Log_Has(d, "[SOLVER] Astrometry is Ready."));
    EXPECT_TRUE(Log_Has(d, "[SOLVER] Default configuration loaded."));
    // Pixel sizes are shown as 3.8 and the fields of view follow from them
    // and the profile's 1000 mm.
    const auto optics = Texts_With_Id(d, UI__Astrometrics::Id_Optics);
    const auto fov = Texts_With_Id(d, UI__Astrometrics::Id_Field_Of_View);
    ASSERT_EQ(fov.size(), 2u);
    // The width is 4144 pixels of 0.0038 mm, 15.7472 mm; divided by 1000 mm and turned into
    // degrees it gives 0.90225. With the unrounded 3.76 it would be about 0.89275, so the shown
    // value is the one used.
    EXPECT_EQ(fov[0]->GetValue(), "0.90225");
    EXPECT_EQ(fov[1]->GetValue(), "0.61442");
    // Radius, focal length, width, height, pixel x, pixel y.
    ASSERT_EQ(optics.size(), 6u);
    EXPECT_EQ(optics[0]->GetValue(), "20");
    EXPECT_EQ(optics[1]->GetValue(), "1000");
    EXPECT_EQ(optics[4]->GetValue(), "3.8");

    // A focal length of 0 makes both fields of view invalid.
    optics[1]->SetValue("0");
    // SetValue sends a text event just as typing does, so the fields of view are worked out again
    // at once.
    EXPECT_EQ(fov[0]->GetValue(), "Invalid");
    EXPECT_FALSE(d->Solve_Button()->IsEnabled());

    // Fields of view typed by hand count when both are in range.
    fov[0]->SetValue("0.5");
    EXPECT_FALSE(d->Solve_Button()->IsEnabled()) << "the height still reads Invalid";
    fov[1]->SetValue("0.4");
    EXPECT_TRUE(d->Solve_Button()->IsEnabled());
    // 25 is outside the accepted range, and one bad field is enough to disable the button although
    // the width is still good.
    fov[1]->SetValue("25");
    EXPECT_FALSE(d->Solve_Button()->IsEnabled());
}

// PATH for the life of the object, then as it was.
class Search_Path {
public:
    explicit Search_Path(const std::string& value) {
        // Copied into a string, because the pointer from getenv may no longer hold the old value
        // after setenv.
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~Search_Path() { ::setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// The working folder for the life of the object, then as it was.
class Working_Folder {
public:
    // The old folder is read in the initializer, before the body changes it.
    explicit Working_Folder(const std::string& folder) : old_(boost::filesystem::current_path().string()) {
        boost::filesystem::current_path(folder);
    }
    ~Working_Folder() { boost::filesystem::current_path(old_); }

private:
    std::string old_;
};

// One way of opening the dialog: what is saved, what is installed, and what the path field and the
// log must then show.
struct Settings_Case {
    const char* what;
    const char* saved;        // the settings file: "" none, "solver" the stand-in saved, else its text
    bool solver_on_path;      // the stand-in as astap_cli in the first folder of PATH
    bool valid;               // the solver is taken
    const char* shown_solver; // "path" the one on PATH, "saved" the stand-in's own path, "" none
    // Entries must match in full, except Found_Line, which the test completes with the installed
    // path.
    std::vector<const char*> logged;
    // Compared as beginnings of log entries, so Found_Line rules out a find at any path.
    std::vector<const char*> not_logged;
};

const char* const Found_Line = "[SOLVER] Plate solver found on the search path: ";
const char* const Unreadable = "[WARNING] Unable to load default configuration, specify the parameters.";

// Where the solver comes from when the dialog opens, and that the log says
// only what happened.
TEST_F(Astrometrics_Dialog_Test, TheSolverComesFromTheSettingsElseFromTheSearchPath) {
    // Saved settings that name a solver win over the search path. Missing, incomplete or
    // unreadable settings fall back to it, and each of these leaves a different set of log lines.
    const Settings_Case cases[] = {
        {"no settings, the solver installed",
         "",
         true,
         true,
         "path",
         {"[SOLVER] No saved configuration, the defaults are used.", Found_Line, "[SOLVER] ASTAP is valid."},
         {Unreadable, "[SOLVER] Default configuration loaded."}},
        {"no settings, no solver installed",
         "",
         false,
         false,
         "",
         {"[SOLVER] No saved configuration, the defaults are used.",
          "[WARNING] No plate solver (astap_cli) on the search path, specify its path.",
          "[ERROR] ASTAP is not functioning."},
         {Unreadable, Found_Line}},
        {"a saved solver is kept",
         "solver",
         true,
         true,
         "saved",
         {"[SOLVER] Default configuration loaded.", "[SOLVER] ASTAP is valid."},
         {Unreadable, Found_Line, "[SOLVER] No saved configuration, the defaults are used."}},
        {"saved settings without a solver",
         "[Solver]\nastap_radius=15\n",
         true,
         true,
         "path",
         {"[SOLVER] Default configuration loaded.", Found_Line},
         {Unreadable}},
        {"unreadable settings",
         "[Solver\nastap_path=/nowhere\n",
         true,
         true,
         "path",
         {Unreadable, Found_Line},
         {"[SOLVER] Default configuration loaded.", "[SOLVER] No saved configuration, the defaults are used."}},
    };
    for (const Settings_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Solver_Home home(std::string(c.saved) == "solver" ? KVX_FAKE_ASTAP : "");
        const std::string bin = home.Work() + "/bin";
        ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
        const std::string installed = bin + "/astap_cli";
        if (c.solver_on_path) {
            ASSERT_EQ(::symlink(KVX_FAKE_ASTAP, installed.c_str()), 0);
        }
        const std::string text = c.saved;
        // Only literal file contents are written here; the "solver" case has its settings from
        // Solver_Home already.
        if (!text.empty() && text != "solver") {
            Ensure_Settings_Folder();
            std::ofstream(Settings_File_Path("plate_solver")) << text;
        }
        // The stand-in needs env and bash. A relative folder never counts,
        // even when it holds a solver where the program was started.
        const std::string relative = home.Work() + "/relative";
        ASSERT_EQ(::mkdir(relative.c_str(), 0700), 0);
        ASSERT_EQ(::symlink(KVX_FAKE_ASTAP, (relative + "/astap_cli").c_str()), 0);
        // Makes "relative" lead to a real folder with a solver in it. The locals are undone in
        // reverse order, so PATH and the working folder are restored before the home object goes.
        Working_Folder started_in(home.Work());
        // Without an installed solver the system folders are left out too, so an astap_cli on the
        // test machine cannot be found. The relative folder then comes first and must still be
        // passed over.
        Search_Path path(c.solver_on_path ? bin + ":relative:/usr/bin:/bin" : "relative:" + bin);

        UI__Astrometrics* d = Open(&camera_);
        EXPECT_EQ(d->Is_Solver_Valid(), c.valid);
        const std::string shown_kind = c.shown_solver;
        const std::string expected = shown_kind == "path" ? installed : shown_kind == "saved" ? KVX_FAKE_ASTAP : "";
        EXPECT_EQ(d->Solver_Path()->GetValue().utf8_string(), expected);
        for (const char* line : c.logged) {
            const wxString wanted = std::string(line) == Found_Line ? wxString(line) + installed : wxString(line);
            EXPECT_TRUE(Log_Has(d, wanted)) << wanted;
        }
        for (const char* line : c.not_logged)
            for (unsigned i = 0; i < d->Log_List()->GetCount(); ++i)
                EXPECT_FALSE(d->Log_List()->GetString(i).StartsWith(line)) << d->Log_List()->GetString(i);
        // Index 0 is the radius. Only the case with astap_radius=15 shows 15, which proves that
        // the rest of the settings is used even when the solver comes from PATH; the others show
        // the default 20.
        EXPECT_EQ(Texts_With_Id(d, UI__Astrometrics::Id_Optics)[0]->GetValue(),
                  text.find("astap_radius=15") != std::string::npos ? "15" : "20");
        // Each case needs its own dialog. It is destroyed while the case's folders still exist,
        // and the pointer is cleared so that TearDown does not destroy it a second time.
        dialog_->Destroy();
        dialog_ = nullptr;
        Pump_For(std::chrono::milliseconds(20));
    }
}

TEST_F(Astrometrics_Dialog_Test, LogDropsARepeatAndShowsTheNewestFirst) {
    Solver_Home home(KVX_FAKE_ASTAP);
    UI__Astrometrics* d = Open(&camera_);
    d->Log("one");
    d->Log("one");
    d->Log_Tagged("two", 2);
    // The same words under another tag are a new entry, and the line before it is "two" in any
    // case.
    d->Log_Tagged("one", 0);
    EXPECT_EQ(d->Log_List()->GetString(0), "[ERROR] one");
    EXPECT_EQ(d->Log_List()->GetString(1), "[WARNING] two");
    EXPECT_EQ(d->Log_List()->GetString(2), "[SOLVER] one");
    // If the second "one" had been kept, it would stand here, right below the first.
    EXPECT_NE(d->Log_List()->GetString(3), "[SOLVER] one");
}

TEST_F(Astrometrics_Dialog_Test, FrameGoesToAPrivateFolderAndAMissingMountEndsTheRunIdle) {
    Solver_Home home(KVX_FAKE_ASTAP);
    Open(&camera_);
    Click(UI__Astrometrics::Id_Solve);
    // The frame is answered through the event loop, so the test waits for the final message box
    // instead of checking straight after the click.
    ASSERT_TRUE(Pump_Until([&] { return answers_.Saw("Solve Failed"); }));
    ASSERT_EQ(main_.frame_folders.size(), 1u);
    EXPECT_EQ(main_.frame_folders[0], home.Private_Folder());
    struct stat info {};
    ASSERT_EQ(::stat(home.Private_Folder().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 lets only the owner list,
    // read or write in the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(answers_.Text_Of("Solve Failed").Contains("No mount is connected."));
    // A run that fails after the frame was taken must still give the capture settings back, and
    // just once.
    EXPECT_EQ(main_.restores, 1);
    EXPECT_TRUE(Idle());
}

TEST_F(Astrometrics_Dialog_Test, SaveErrorShowsTheReasonAndGivesTheSettingsBack) {
    Solver_Home home(KVX_FAKE_ASTAP);
    main_.mode = Fake_Main::Fail;
    Open(&camera_);
    Click(UI__Astrometrics::Id_Solve);
    ASSERT_TRUE(Pump_Until([&] { return answers_.Saw("Image Save Error"); }));
    // The second part is the reason the main window sent with 1000007, passed on unchanged after a
    // blank line.
    EXPECT_EQ(answers_.Text_Of("Image Save Error"),
              "Unable to save image for Astrometry.\n\nIs the camera connected and streaming?");
    EXPECT_TRUE(Log_Has(dialog_, "[ERROR] Unable to save star field image."));
    // Gives a queued second restore time to arrive, so that the count of 1 below means exactly
    // one.
    Pump_For(std::chrono::milliseconds(50));
    EXPECT_EQ(main_.restores, 1);
    EXPECT_TRUE(Idle());
}

TEST_F(Astrometrics_Dialog_Test, CancelWhileImagingGivesSettingsBackOnceAndALateFrameStartsNothing) {
    Solver_Home home(KVX_FAKE_ASTAP);
    main_.mode = Fake_Main::Hold;
    Open(&camera_);
    Click(UI__Astrometrics::Id_Solve);
    // With Hold no frame comes back, so once the request has arrived the run stays in its imaging
    // step.
    Pump_Until([&] { return !main_.frame_folders.empty(); });
    EXPECT_TRUE(dialog_->Is_Running());
    // The solve button has taken on the cancel id for as long as the run lasts.
    EXPECT_EQ(dialog_->Solve_Button()->GetId(), UI__Astrometrics::Id_Cancel);
    // While running the dialog refuses to close.
    Click(UI__Astrometrics::Id_Close);
    EXPECT_TRUE(answers_.Saw("Information"));

    Click(UI__Astrometrics::Id_Cancel);
    Pump_For(std::chrono::milliseconds(50));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(main_.restores, 1);
    EXPECT_TRUE(Log_Has(dialog_, "[SOLVER] Astrometry successfully cancelled."));

    // Plays a frame that was already on its way when the run was cancelled.
    dialog_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_TEXT, 1000069));
    // Long enough for a run wrongly started by the late frame to show itself: without a mount it
    // would end in the "Solve Failed" box and a second restore.
    Pump_For(std::chrono::milliseconds(300));
    EXPECT_FALSE(answers_.Saw("Solve Failed"));
    EXPECT_EQ(main_.restores, 1);
    EXPECT_TRUE(Idle());
}

TEST_F(Astrometrics_Dialog_Test, MissingTargetFieldIsRefusedBeforeAnythingIsAsked) {
    Solver_Home home(KVX_FAKE_ASTAP);
    // One empty field out of six is enough for the refusal.
    target_.Goto_Dec_Seconds.clear();
    Open(&camera_);
    Click(UI__Astrometrics::Id_Solve);
    // No pumping is needed first, because the check runs inside the click handler.
    EXPECT_TRUE(answers_.Saw("Missing Data"));
    // A frame request would travel as an event, so the queue is emptied before the test states
    // that none was sent.
    Pump_For(std::chrono::milliseconds(50));
    EXPECT_TRUE(main_.frame_folders.empty());
    EXPECT_TRUE(Log_Has(dialog_, "[WARNING] Missing coordinates"));
    EXPECT_TRUE(Idle());
}

}  // namespace
}  // namespace kvx_test
