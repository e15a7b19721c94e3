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
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "app/fatal_signals.h"
#include "app/startup.h"
#include "core/log.h"
#include "core/paths.h"
#include "ui/main/korvinex_capture.h"
#include "ui/main/main_ids.h"

namespace {

std::string Probe_Mode() {
    const char* mode = std::getenv("KVX_PROBE");
    return mode != nullptr ? mode : "";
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
        if (mode == "restart") {
            const std::string notes = Home_Folder() + "/restart_probe";
            const bool first = !std::ifstream(notes).is_open();
            std::ofstream(notes, std::ios::app) << ::getpid() << "\n";
            if (first) CallAfter([this] { Shutdown_Main(true); });
        }
    }
};

class Probe_App : public Korvinex_Startup {
protected:
    UI__Korvinex_Capture* Construct_Main_Window(const wxString& title) override {
        return new Probe_Window(title);
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(Probe_App);

int main(int argc, char** argv) { return Korvinex_Main(argc, argv); }
