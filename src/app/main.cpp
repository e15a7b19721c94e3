// Korvinex Vuvadur entry point. For now the program opens its main window
// and exits cleanly when the window is closed.
#include <cstdlib>
#include <cstring>
#include <wx/app.h>
#include <wx/frame.h>
#include <cstdio>

#include "core/log.h"

namespace {

class Korvinex_Startup : public wxApp {
public:
    bool OnInit() override {
        const char* launcher = std::getenv("KVX_LAUNCHER");
        if (launcher == nullptr || std::strcmp(launcher, KVX_LAUNCHER_VALUE) != 0) {
            fputs("Please start Korvinex Vuvadur with its launcher.\n", stderr);
            return false;
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Korvinex Vuvadur", wxDefaultPosition,
                                  wxSize(1024, 700));
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(Korvinex_Startup);
