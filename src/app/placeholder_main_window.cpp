#include "app/placeholder_main_window.h"

#include <memory>
#include <wx/app.h>

#include "app/startup.h"
#include "app/version_check.h"
#include "core/log.h"

Placeholder_Main_Window::Placeholder_Main_Window(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1120, 690)) {
    Bind(wxEVT_CLOSE_WINDOW, &Placeholder_Main_Window::On_Close_Window, this);
    Log_Line("[MAIN] Constructed Main Application", 37);
    Startup_Version_Check();
}

Placeholder_Main_Window::~Placeholder_Main_Window() = default;

void Placeholder_Main_Window::Startup_Version_Check() {
    bool exit_flag = false;
    auto check = std::make_unique<Version_Check>("Auto Version Check", &version_check_,
                                                 &exit_flag, false);
    check.reset();
    if (exit_flag) {
        // The user went to the download page: the program closes once it runs.
        CallAfter([this] { Close(true); });
    }
}

void Placeholder_Main_Window::Shutdown_Main(bool restart) {
    if (shut_down_) return;
    shut_down_ = true;
    Log_Line("[MAIN] Shutting down the main window", 34);
    if (restart) {
        if (auto* app = dynamic_cast<Korvinex_Startup*>(wxTheApp)) app->Request_Restart();
        if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
    }
    Destroy();
}

void Placeholder_Main_Window::On_Key(wxKeyEvent& event) { event.Skip(); }

void Placeholder_Main_Window::On_Close_Window(wxCloseEvent&) { Shutdown_Main(false); }
