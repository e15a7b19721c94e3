// A program that runs solves with the solver stand-in (its path the first
// argument) on several runners at once, ends each runner as soon as its
// solve's outcome is in, and ends at once after the last: the toolkit's
// clean-up at exit then meets whatever the runners left running. Exit code 0
// when every solve ended and the program ended cleanly.
#include <memory>
#include <vector>
#include <wx/event.h>
#include <wx/init.h>

#include "solver/astrometrics.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    wxInitializer toolkit;
    if (!toolkit.IsOk()) return 2;
    wxEvtHandler owner;
    std::vector<std::unique_ptr<Korvinex_INDI::Astrometrics>> runners;
    for (int i = 0; i < 16; ++i) {
        runners.push_back(std::make_unique<Korvinex_INDI::Astrometrics>(&owner));
        runners.back()->Start_Solve("1", "20", argv[1], "/tmp/none.tiff", 1, 1);
    }
    for (auto& runner : runners)
        if (!runner->Wait_Finished(30000)) return 3;
    runners.clear();
    return 0;
}
