// Korvinex Vuvadur's entry point.
#include <wx/app.h>

#include "app/startup.h"

wxIMPLEMENT_APP_NO_MAIN(Korvinex_Startup);

int main(int argc, char** argv) { return Korvinex_Main(argc, argv); }
