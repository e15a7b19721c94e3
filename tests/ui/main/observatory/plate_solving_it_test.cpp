// A frame solve from end to end: the main window streams the stand-in ZWO
// camera, the plate-solving dialog has it take one TIFF frame into the
// solver's private folder, the solver stand-in "solves" it, the dialog
// corrects the pointing of Debian's telescope simulator, and once the slew
// has ended the mount is synced. Also a solve that outlasts its time-out.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdio>
#include <wx/button.h>
#include <wx/checkbox.h>

#include "indi/indi_mnt.h"
#include "indi/indi_test_clients.h"
#include "indi/mount_test_sky.h"
#include "profiles/kvx_database.h"
#include "solver/astrometrics_dialog.h"
#include "solver/box_answers.h"
#include "solver/reference_image_dialog.h"
#include "ui/main/stream_test_support.h"

namespace kvx_test {
namespace {

using Korvinex_INDI::indi_mnt;

// "h", "m", "s.ss" of a right ascension in degrees, or "d", "m", "s.ss" of a
// declination.
std::vector<std::string> Parts(double value, bool hours) {
    const bool negative = value < 0;
    double v = std::fabs(hours ? value / 15.0 : value);
    const int whole = static_cast<int>(v);
    v = (v - whole) * 60.0;
    const int minutes = static_cast<int>(v);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", (v - minutes) * 60.0);
    return {std::string(negative ? "-" : "") + std::to_string(whole), std::to_string(minutes), seconds};
}

class Plate_Solving_Test : public Main_Stream_Test {
protected:
    void SetUp() override {
        Main_Stream_Test::SetUp();
        // The solver is the stand-in; the images go to a folder of the test.
        Solver_Config config;
        config.astap_path = KVX_FAKE_ASTAP;
        config.tmp_image_path = work_.Path();
        config.timeout = 10;
        config.Write_File();
        Kvx_Database db(Kvx_Database::Equipment_Profile);
        db.Add_Equipment("Scope", "1000", "200", "NONE", "NONE");
        db.Set_Active_Equipment("Scope");

        window_ = Open_Stream();
        // Only message boxes go to the window's recorder; the program's own
        // questions are answered by the test.
        recorder_ = std::make_unique<Message_Box_Recorder>(std::deque<int>{}, true);
        window_->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
        Connect();
        ASSERT_TRUE(Pump_Until([&] { return window_->camera_streaming.load(); }));

        server_ = std::make_unique<Indi_Test_Server>(std::vector<std::string>{"indi_simulator_telescope"});
        ASSERT_TRUE(server_->Started()) << server_->Error();
        mount_ = std::make_unique<Following<indi_mnt>>(*server_, "Telescope Simulator", &sky_.site, &sky_.settings);
        ASSERT_TRUE(mount_->ready);
        ASSERT_TRUE(Wait_Until_Works([&] {
            double ra, dec;
            mount_->client->Get_RA_DEC(ra, dec, 1);
        }));
    }
    void TearDown() override {
        if (dialog_ != nullptr) {
            // The dialog's log, newest first, tells what happened when a test fails.
            if (HasFailure())
                for (unsigned i = 0; i < dialog_->Log_List()->GetCount(); ++i)
                    std::fprintf(stderr, "dialog log: %s\n", dialog_->Log_List()->GetString(i).utf8_str().data());
            for (const Shown_Message& m : Shown())
                if (HasFailure()) std::fprintf(stderr, "box: %s | %s\n", m.caption.utf8_str().data(), m.text.utf8_str().data());
            for (const Box_Seen& seen : answers_.seen)
                if (HasFailure()) std::fprintf(stderr, "box: %s | %s\n", seen.caption.utf8_str().data(), seen.text.utf8_str().data());
            window_->Astrometry_Dialog = nullptr;
            dialog_->Destroy();
            dialog_ = nullptr;
            Pump_For(std::chrono::milliseconds(50));
        }
        mount_.reset();
        server_.reset();
        Main_Stream_Test::TearDown();
    }

    // Pumps until the simulator reports standing (not slewing) within 0.2
    // degrees of the position, after the reports seen so far.
    bool Wait_Standing_At(double ra, double dec, size_t after) {
        return Pump_Until(
            [&] {
                const auto reports = mount_->window.With_Id(INDI_Mount_Position);
                for (size_t i = after; i < reports.size(); ++i)
                    if (!reports[i].Flag && std::fabs(reports[i].Value_1 - ra) < 0.2 &&
                        std::fabs(reports[i].Value_2 - dec) < 0.2)
                        return true;
                return false;
            },
            std::chrono::seconds(120));
    }
    size_t Position_Reports() const { return mount_->window.With_Id(INDI_Mount_Position).size(); }
    bool Slew_And_Wait(double ra, double dec) {
        const size_t before = Position_Reports();
        mount_->client->Slew_To("NONE", true, ra, dec);
        return Wait_Standing_At(ra, dec, before);
    }

    UI__Astrometrics* Open_Dialog(double target_ra, double target_dec) {
        const auto ra = Parts(target_ra, true);
        const auto dec = Parts(target_dec, false);
        Sky_Target& t = window_->Target_Object;
        t.Goto_Ra_Hours = ra[0];
        t.Goto_Ra_Minutes = ra[1];
        t.Goto_Ra_Seconds = ra[2];
        t.Goto_Dec_Degrees = dec[0];
        t.Goto_Dec_Minutes = dec[1];
        t.Goto_Dec_Seconds = dec[2];
        dialog_ = new UI__Astrometrics(mount_->client.get(), window_->Camera_Processor, window_, &t,
                                       &window_->Observing_Site, &window_->Advanced_Config);
        window_->Astrometry_Dialog = dialog_;
        dialog_->Show();
        Pump_For(std::chrono::milliseconds(100));
        return dialog_;
    }
    void Click(int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        dialog_->ProcessWindowEvent(click);
    }
    // A message box seen by either hook that answers them.
    bool Box_Shown(const wxString& caption) const {
        if (answers_.Saw(caption)) return true;
        for (const Shown_Message& m : Shown())
            if (m.caption == caption) return true;
        return false;
    }
    wxString Box_Text(const wxString& caption) const {
        if (answers_.Saw(caption)) return answers_.Text_Of(caption);
        for (const Shown_Message& m : Shown())
            if (m.caption == caption) return m.text;
        return wxString();
    }
    bool Log_Has(const wxString& line) const { return dialog_->Log_List()->FindString(line) != wxNOT_FOUND; }

    Fixed_Sky sky_{Fixed_Sky::Night};
    // The solver's temporary folder, of the test's own.
    struct Work_Folder {
        Work_Folder() {
            char pattern[] = "/tmp/kvx_solver_work_XXXXXX";
            if (::mkdtemp(pattern) != nullptr) path = pattern;
        }
        ~Work_Folder() {
            boost::system::error_code ec;
            boost::filesystem::remove_all(path, ec);
        }
        const std::string& Path() const { return path; }
        std::string File(const std::string& name) const { return path + "/" + name; }
        std::string path;
    } work_;
    Box_Answers answers_;
    Env_Vars env_;
    std::unique_ptr<Indi_Test_Server> server_;
    std::unique_ptr<Following<indi_mnt>> mount_;
    UI__Astrometrics* dialog_ = nullptr;
};

TEST_F(Plate_Solving_Test, FrameSolveCorrectsThePointingAndSyncsTheMountAfterTheSlew) {
    const double ra = sky_.Zenith_Ra();
    ASSERT_TRUE(Slew_And_Wait(ra, 45.0));
    // The frame's centre is half a degree south of the target.
    const auto ra_parts = Parts(ra, true);
    env_.Set("FAKE_ASTAP_SOLUTION", ra_parts[0] + ": " + ra_parts[1] + " " + ra_parts[2] + " +45d 30 00");
    env_.Set("FAKE_ASTAP_ARGS_FILE", work_.File("args.txt"));
    answers_.questions = {true};

    UI__Astrometrics* d = Open_Dialog(ra, 46.0);
    ASSERT_TRUE(d->Is_Solver_Valid());
    ASSERT_TRUE(d->Solve_Button()->IsEnabled()) << "the camera and profile give a field of view";
    auto* sync = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByLabel("Sync Mount", d));
    ASSERT_NE(sync, nullptr);
    sync->SetValue(true);
    const int syncs_before = static_cast<int>(mount_->window.With_Id(INDI_Mount_Sync).size());
    const size_t reports_before = Position_Reports();

    Click(UI__Astrometrics::Id_Solve);
    ASSERT_TRUE(Pump_Until([&] { return answers_.Saw("Astrometry Completed"); }, std::chrono::seconds(30)))
        << "the solution reached the dialog";
    EXPECT_TRUE(Log_Has("[SOLVER] Successfully captured image, starting Astrometry."));
    EXPECT_TRUE(Log_Has("[SOLVER] Slewing mount, please wait..."));
    EXPECT_FALSE(d->Is_Running());

    // The frame was one TIFF in the private folder, and the main window
    // has its own naming back.
    const std::string folder = work_.Path() + "/korvinex-solver-" + std::to_string(::getuid());
    EXPECT_TRUE(boost::filesystem::exists(folder + "/solve__000000__data.tiff"));
    std::ifstream args(work_.File("args.txt"));
    std::string first, image;
    std::getline(args, first);
    std::getline(args, image);
    EXPECT_EQ(image, folder + "/solve__000000__data.tiff");
    EXPECT_NE(window_->capture_settings.prefix, "solve");
    EXPECT_FALSE(window_->capture_settings.path == folder);

    // The correction of +0.5 degrees in declination is slewed to; its end
    // (told by the mount panel) makes the dialog sync the mount once.
    ASSERT_TRUE(Wait_Standing_At(ra, 45.5, reports_before)) << "the corrected position";
    Pump_For(std::chrono::milliseconds(500));
    window_->Forward_Slew_Complete();
    auto completed_syncs = [&] {
        int completed = 0;
        for (const auto& e : mount_->window.With_Id(INDI_Mount_Sync))
            if (e.GetString() == "Sync operation completed successfully") ++completed;
        return completed;
    };
    ASSERT_TRUE(Pump_Until([&] { return completed_syncs() > 0; }, std::chrono::seconds(20)))
        << "the simulator reports the sync";
    EXPECT_GT(static_cast<int>(mount_->window.With_Id(INDI_Mount_Sync).size()), syncs_before);

    // A second slew completion does not sync again. (The mount's later
    // reports of the same sync may still arrive: only completions count.)
    const int completed = completed_syncs();
    window_->Forward_Slew_Complete();
    Pump_For(std::chrono::milliseconds(1000));
    EXPECT_EQ(completed_syncs(), completed);
}

TEST_F(Plate_Solving_Test, SolverThatOutlastsTheTimeOutIsEndedAndTheDialogIsIdle) {
    Solver_Config config;
    config.Read_File();
    config.timeout = 1;
    config.Write_File();
    env_.Set("FAKE_ASTAP_SLEEP", "30");
    env_.Set("FAKE_ASTAP_PID_FILE", work_.File("pid"));

    UI__Astrometrics* d = Open_Dialog(sky_.Zenith_Ra(), 46.0);
    Click(UI__Astrometrics::Id_Solve);
    ASSERT_TRUE(Pump_Until([&] { return Box_Shown("Solve Failed"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(Box_Text("Solve Failed").StartsWith("Astrometry has timeout before a solution was found."));
    EXPECT_FALSE(d->Is_Running());
    EXPECT_EQ(d->Solve_Button()->GetId(), UI__Astrometrics::Id_Solve);
    pid_t pid = -1;
    std::ifstream(work_.File("pid")) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Pump_Until([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(5)))
        << "the solver program was ended";
    Pump_For(std::chrono::milliseconds(300));
    EXPECT_FALSE(answers_.Saw("Astrometry Completed"));
}

TEST_F(Plate_Solving_Test, ReferenceImageCentreBecomesTheTargetOfTheMainWindow) {
    env_.Set("FAKE_ASTAP_SOLUTION", "05: 35 17.3 -05d 23 28");
    env_.Set("FAKE_ASTAP_ARGS_FILE", work_.File("args.txt"));
    answers_.questions = {false};  // no slew to the centre
    UI__Astrometrics* d = Open_Dialog(sky_.Zenith_Ra(), 46.0);
    window_->Target_Object.Name = "M42";

    Reference_Image_Result result;
    result.Image_Path = work_.File("reference frame.fits");
    result.FOV_Height = 0.123456789;
    result.Search_Radius = 15;
    result.Timeout = 0;
    d->Start_Reference_Solve(result);
    ASSERT_TRUE(Pump_Until([&] { return answers_.Saw("Astrometry Completed"); }, std::chrono::seconds(30)));
    Pump_For(std::chrono::milliseconds(200));
    EXPECT_TRUE(Log_Has("[SOLVER] Reference Image Solved"));
    EXPECT_FALSE(d->Is_Running());
    // The solver got the image as one argument and the numbers as given.
    std::ifstream args(work_.File("args.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(args, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], work_.File("reference frame.fits"));
    EXPECT_EQ(lines[7], "0.123457");
    EXPECT_EQ(lines[9], "15");
    // The main window's GOTO target holds the centre as the solver gave it.
    const Sky_Target& t = window_->Target_Object;
    EXPECT_EQ(t.Goto_Ra_Hours + " " + t.Goto_Ra_Minutes + " " + t.Goto_Ra_Seconds, "05 35 17.3");
    EXPECT_EQ(t.Goto_Dec_Degrees + " " + t.Goto_Dec_Minutes + " " + t.Goto_Dec_Seconds, "-05 23 28");
    EXPECT_EQ(t.Name, "M42") << "declining the slew keeps the object";
}

}  // namespace
}  // namespace kvx_test
