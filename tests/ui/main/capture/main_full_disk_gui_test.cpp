// A disk that fills during a capture: a SER capture of the capture window
// from the stand-in ZWO camera at its full rate, through the real engine,
// save handler, SER writer and capture log, into a small file system of the
// test's own. The capture ends with the error, and every count the user and
// the logs are given is the count of frames the file holds, the last one
// the end reported after the error.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <wx/choice.h>

#include "output/byte_order.h"
#include "output/capture_log_reading.h"
#include "ui/capture/capture_window.h"
#include "ui/main/stream_test_support.h"
#include "ui/main/window/main_ids.h"

namespace kvx_test {
namespace {

// A file system of two megabytes in memory, mounted on a folder of its own
// for the life of the object; unmounted and removed on every way out.
class Small_File_System {
public:
    Small_File_System() {
        char pattern[] = "/tmp/kvx_full_disk_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            why_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        path_ = pattern;
        if (::mount("kvx_full_disk", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0) {
            why_ = std::string("mount: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~Small_File_System() {
        if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    Small_File_System(const Small_File_System&) = delete;
    Small_File_System& operator=(const Small_File_System&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

class Full_Disk_Test : public Main_Stream_Test {
protected:
    static std::vector<std::string> Files_Named(const std::string& folder, const std::string& part) {
        std::vector<std::string> found;
        std::error_code ignored;
        for (std::filesystem::recursive_directory_iterator it(folder, ignored), end; it != end;
             it.increment(ignored))
            if (it->path().filename().string().find(part) != std::string::npos) found.push_back(it->path());
        return found;
    }

    void Click(UI__Capture_Dialog* capture, int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(capture->FindWindow(id));
        capture->GetEventHandler()->ProcessEvent(click);
    }
};

TEST_F(Full_Disk_Test, ACaptureThatFillsTheDiskCountsTheFramesItsFileHolds) {
    Small_File_System disk;
    if (!disk.Mounted()) GTEST_SKIP() << "no file system of the test's own can be mounted here: " << disk.Why();
    Write_Settings("", "", disk.Path());
    Stream_Window* w = Open_Stream();
    w->dialog = [](auto* slot) { return Open_Zwo(slot, 0); };
    Connect();
    ASSERT_TRUE(Pump_Until([&] { return w->camera_streaming.load(); }));
    Answer({});

    // Far more frames than the disk holds: the frames left count down in the title.
    w->capture_settings.run_duration_opt = 0;
    w->capture_settings.run_duration_frames = 3000;
    UI__Capture_Dialog* capture = Open_Capture_Window(3);  // SER
    ASSERT_NE(capture, nullptr);

    Start_Log();
    Click(capture, UI__Capture_Dialog::Id_Capture);
    ASSERT_TRUE(capture->Is_Run_Active());
    const bool ended = Pump_Until([&] { return !capture->Is_Run_Active() && !w->capture_state.capturing.load(); },
                                  std::chrono::seconds(60));
    Pump_Events();
    const std::string log = Stop_Log();
    ASSERT_TRUE(ended) << "the capture did not end when the disk filled";

    const Shown_Message* error = Box("Critical Error");
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->text.Find("No space left on device"), wxNOT_FOUND) << error->text;
    EXPECT_EQ(Count_Shown("Complete"), 0);
    EXPECT_EQ(capture->GetTitle(), "Vuvadur") << "the title still counts a run that has ended";

    const std::vector<Ser_File> files = Ser_Files(disk.Path());
    ASSERT_EQ(files.size(), 1u);
    const Ser_File& file = files[0];
    ASSERT_GT(file.frames, 0u);
    Expect_Whole(file);
    EXPECT_LT(file.size + file.frame_bytes, uintmax_t(3) << 20) << "the disk is larger than it should be";

    // The program's log and the capture log say what the file holds.
    std::smatch said;
    ASSERT_TRUE(std::regex_search(log, said, std::regex("Capture ended by an error, frames saved: ([0-9]+)")))
        << "no end by an error in the log";
    EXPECT_EQ(said[1].str(), std::to_string(file.frames));
    const std::vector<std::string> logs = Files_Named(disk.Path(), "__log.txt");
    ASSERT_EQ(logs.size(), 1u);
    std::vector<std::string> lines;
    std::istringstream text(Read_Text(logs[0]));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    Expect_Log_Values(Log_Values(lines), {{"Frames Captured", std::to_string(file.frames)}});

    // The end that follows the error tells the main window what the file
    // holds: the last count the user is shown.
    EXPECT_EQ(Field(5), wxString::Format("STATUS: Captured %u of 3000", file.frames));
}

}  // namespace
}  // namespace kvx_test
