// Korvinex Vuvadur's entry point: the application object with the program's
// main window.
#include <wx/app.h>

#include "app/startup.h"
#include "ui/main/window/korvinex_capture.h"

// Outside an unnamed namespace: the toolkit's macro below gives it an
// accessor, wxGetApp(), which nothing here calls.
class Korvinex_Program : public Korvinex_Startup {
protected:
    Main_Window_Handle Construct_Main_Window(const wxString& title) override {
        auto* window = new UI__Korvinex_Capture(title);
        return {window, [window](wxKeyEvent& event) { window->On_Key(event); }};
    }
};

wxIMPLEMENT_APP_NO_MAIN(Korvinex_Program);

int main(int argc, char** argv) { return Korvinex_Main(argc, argv); }
