// The program's real start-up with its main window made to do one thing more
// that the tests need, chosen by KVX_PROBE:
//   restart    the first run notes its process id in $HOME/restart_probe and
//              shuts down with a restart; later runs note theirs and stay open
//   debug_log  opens the debug log file $HOME/kvx_probe.log as the main window
//              does in debugging mode, and stays open
//   throw      its construction throws "probe failure"
//   question   once shown, asks a question in a modal box titled "Probe Question"
//   dialog     once shown, opens a modal dialog titled "Probe Dialog" whose
//              Cancel button logs "[PROBE] Dialog cancelled"
//   connect    once shown, clicks "Connect Native Camera", which opens the
//              camera connection dialog
//   notices    once shown, a handler asks two OK/Cancel notices ("Probe
//              Notice 1", "Probe Notice 2") and a Yes/No question ("Probe
//              Question") one after another and logs each answer
//   capture    once shown, connects the simulated camera through "Connect
//              Native Camera", and once it streams, makes its frames look
//              like those of an undebayered colour camera with a movable
//              region of interest and clicks "Capture Data": the capture
//              window opens with its undebayered-data question, then its
//              region-of-interest notice
//   book       once shown, shows a window with a book of two pages whose pages
//              an assistive technology listens to (as the desktop's
//              accessibility bridge does), closes it, gives a warning of the
//              toolkit's own and logs "[PROBE] Book closed"
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <wx/timer.h>

#include "app/fatal_signals.h"
#include "app/startup.h"
#include "cameras/system/camera_library_table.h"
#include "core/log.h"
#include "core/message_box.h"
#include "core/paths.h"
#include "ui/main/window/korvinex_capture.h"
#include "ui/main/window/main_ids.h"

namespace {

std::string Probe_Mode() {
    const char* mode = std::getenv("KVX_PROBE");
    return mode != nullptr ? mode : "";
}

// One OK/Cancel notice in a box of its own, as the program's notice helpers
// ask them: one after another, each box sits where the one before was.
bool Probe_Notice(wxWindow* parent, const wxString& caption) {
    bool cancelled = false;
    YQ_MessageBox box(parent);
    box.Show_Message(caption, "Carry on?", YQ_MB_Ok_Cancel_Dont_Show, &cancelled);
    return !cancelled;
}

class Probe_Window : public UI__Korvinex_Capture {
public:
    explicit Probe_Window(const wxString& title) : UI__Korvinex_Capture(title) {
        const std::string mode = Probe_Mode();
        if (mode == "throw") throw std::runtime_error("probe failure");
        if (mode == "debug_log") {
            const std::string path = Home_Folder() + "/kvx_probe.log";
            Log_To_File = true;
            if (Open_Log_File(path)) Set_Crash_Log_File(path);
            Log_Line("[PROBE] Log file open", 37);
        }
        if (mode == "question") {
            CallAfter([] {
                wxMessageBox("Still there?", "Probe Question", wxYES_NO, nullptr);
                Log_Line("[PROBE] Question answered", 37);
            });
        }
        if (mode == "dialog") {
            CallAfter([] {
                wxDialog dialog(nullptr, wxID_ANY, "Probe Dialog");
                auto* sizer = new wxBoxSizer(wxVERTICAL);
                auto* cancel = new wxButton(&dialog, wxID_CANCEL, "Cancel");
                cancel->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) {
                    Log_Line("[PROBE] Dialog cancelled", 37);
                    dialog.EndModal(wxID_CANCEL);
                });
                sizer->Add(cancel, 0, wxALL, 20);
                dialog.SetSizerAndFit(sizer);
                const int result = dialog.ShowModal();
                Log_Line_Value("[PROBE] Dialog ended: ", result, 37);
            });
        }
        if (mode == "connect") {
            CallAfter([this] {
                wxCommandEvent click(wxEVT_BUTTON, Main_Id::Button_Connect_Camera);
                ProcessWindowEvent(click);
                Log_Line("[PROBE] Connection dialog ended", 37);
            });
        }
        if (mode == "notices") {
            CallAfter([this] {
                for (const char* caption : {"Probe Notice 1", "Probe Notice 2"}) {
                    const bool ok = Probe_Notice(this, caption);
                    Log_Line(std::string("[PROBE] ") + caption + (ok ? ": OK" : ": Cancel"), 37);
                }
                const int answer = wxMessageBox("Carry on?", "Probe Question", wxYES_NO, this);
                Log_Line(answer == wxYES  ? "[PROBE] Probe Question: Yes"
                         : answer == wxNO ? "[PROBE] Probe Question: No"
                                          : "[PROBE] Probe Question: Cancel",
                         37);
            });
        }
        if (mode == "capture") {
            // The simulated camera's images are installed beside the staged program.
            Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin");
            CallAfter([this] {
                wxCommandEvent click(wxEVT_BUTTON, Main_Id::Button_Connect_Camera);
                ProcessWindowEvent(click);
                capture_timer_.SetOwner(this);
                Bind(wxEVT_TIMER, &Probe_Window::Open_Capture_When_Streaming, this, capture_timer_.GetId());
                capture_timer_.Start(100);
            });
        }
        if (mode == "book") {
            CallAfter([] {
                auto* window = new wxDialog(nullptr, wxID_ANY, "Probe Book");
                auto* book = new wxNotebook(window, wxID_ANY);
                book->AddPage(new wxPanel(book), "One");
                book->AddPage(new wxPanel(book), "Two");
                window->Show();
                // A listener to each page's state, as an assistive technology
                // has one: it reads the state of a page as it changes.
                AtkObject* accessible = gtk_widget_get_accessible(static_cast<GtkWidget*>(book->GetHandle()));
                const int pages = atk_object_get_n_accessible_children(accessible);
                const auto read_state = +[](AtkObject* object, gchar*, gboolean, gpointer) {
                    if (AtkStateSet* state = atk_object_ref_state_set(object)) g_object_unref(state);
                };
                for (int i = 0; i < pages; ++i) {
                    AtkObject* page = atk_object_ref_accessible_child(accessible, i);
                    g_signal_connect(page, "state-change", G_CALLBACK(read_state), nullptr);
                    g_object_unref(page);
                }
                Log_Line_Value("[PROBE] Pages listened to: ", pages, 37);
                delete window;
                g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "probe: a warning of the toolkit's");
                Log_Line("[PROBE] Book closed", 37);
            });
        }
        if (mode == "restart") {
            const std::string notes = Home_Folder() + "/restart_probe";
            const bool first = !std::ifstream(notes).is_open();
            std::ofstream(notes, std::ios::app) << ::getpid() << "\n";
            if (first) CallAfter([this] { Shutdown_Main(true); });
        }
    }

protected:
    int Run_Connection_Dialog(std::unique_ptr<Korvinex::Cam_Processor>* slot, int* startup_delay,
                              int* support_level, bool* monitor_switch) override {
        if (Probe_Mode() != "capture")
            return UI__Korvinex_Capture::Run_Connection_Dialog(slot, startup_delay, support_level, monitor_switch);
        // The simulated camera's row of the library table, opened as the
        // connection dialog opens it.
        constexpr std::size_t Simulator_Row = 19;
        auto camera = Korvinex::Default_Camera_Library_Ops()[Simulator_Row].make();
        camera->Set_Camera_Mode(Korvinex::Camera_Libraries[Simulator_Row].camera_mode);
        camera->Open_Camera(0);
        camera->Discover_Pixel_Formats();
        camera->Select_Pixel_Format(0);
        camera->Discover_Resolutions();
        uint16_t width = 0;
        uint16_t height = 0;
        camera->Get_Resolution(width, height, 0);
        camera->Set_Frame_Size(width, height, 1);
        camera->Set_Resolution_Index(0);
        camera->Check_Size_Change();
        *slot = std::move(camera);
        *monitor_switch = false;
        return 0;
    }

private:
    void Open_Capture_When_Streaming(wxTimerEvent&) {
        if (!camera_streaming.load()) return;
        capture_timer_.Stop();
        capture_state.raw_bayer.store(true);
        capture_state.debayer_mode.store(0);
        capture_state.roi_enabled.store(true);
        Log_Line("[PROBE] Opening the capture window", 37);
        wxCommandEvent click(wxEVT_BUTTON, Main_Id::Button_Capture);
        ProcessWindowEvent(click);
        Log_Line("[PROBE] Capture window opened", 37);
    }

    wxTimer capture_timer_;
};

class Probe_App : public Korvinex_Startup {
protected:
    Main_Window_Handle Construct_Main_Window(const wxString& title) override {
        auto* window = new Probe_Window(title);
        return {window, [window](wxKeyEvent& event) { window->On_Key(event); }};
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(Probe_App);

int main(int argc, char** argv) { return Korvinex_Main(argc, argv); }
