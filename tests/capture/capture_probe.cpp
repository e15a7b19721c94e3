// A capture in a process of its own, for the tests that kill one: the
// engine's turns with a stand-in camera, saved through the real save handler
// and writer into a folder.
//
//   kvx_capture_probe <folder> <output format> run
//       saves a frame every 20 ms until it is killed; after each saved frame
//       prints "saved <frames> <steady clock ms>"
//   kvx_capture_probe <folder> <output format> burst
//       the same without waiting between frames, so that a kill is likely to
//       meet a frame half written
//   kvx_capture_probe <folder> <output format> unplug <frames>
//       saves that many frames, then the camera fails; once the engine has
//       asked the main window its "Connection Failure" question, prints
//       "question" and waits to be killed
//
// The output format is the capture state's number: 3 SER, 0 AVI.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <wx/init.h>

#include "capture/saving_maker.h"
#include "capture/step_engine.h"

namespace {

constexpr uint16_t Width = 64;
constexpr uint16_t Height = 48;

long long Now_Ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kvx_capture_probe <folder> <output format> run | burst | unplug <frames>\n");
        return 2;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk()) return 2;
    const std::string folder = argv[1];
    const int format = std::atoi(argv[2]);
    const std::string mode = argv[3];
    const int unplug_after = argc > 4 ? std::atoi(argv[4]) : 0;

    // The settings and the maker go after the engine, whose save handler
    // writes with them.
    Capture_Settings settings = kvx_test::Saving_Settings(folder, format == 3 ? ".ser" : ".avi");
    kvx_test::Saving_Maker maker(&settings);
    kvx_test::Step_Rig rig(Width, Height);
    rig.state.output_format = format;
    rig.state.capture_mode = 3;  // manual: no limit
    rig.state.error_after_frames = 1;
    rig.engine = std::make_unique<kvx_test::Step_Engine>(&rig.window, &rig.state, &rig.camera, &rig.replies);
    rig.engine->Set_Capture_Window(&rig.capture);
    rig.engine->Init_Preview(nullptr, maker);
    rig.state.capturing = true;

    const bool endless = mode == "run" || mode == "burst";
    for (int saved = 0; endless || saved < unplug_after;) {
        rig.Fetch_One();
        rig.engine->Save(20);
        ++saved;
        std::printf("saved %d %lld\n", saved, Now_Ms());
        std::fflush(stdout);
        if (mode != "burst") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The camera is gone: every fetch fails until the question is asked.
    rig.camera.Script("Fetch_Frame_8", std::vector<kvx_test::Fake_Step>(50, kvx_test::Fake_Step::Text("unplugged")));
    for (int turn = 0; turn < 50 && !rig.window.Has(Korvinex::Event_Connection_Failure); ++turn) {
        rig.engine->Turn();
        rig.window.ProcessPendingEvents();
    }
    if (!rig.window.Has(Korvinex::Event_Connection_Failure)) {
        std::fprintf(stderr, "the engine asked no question\n");
        return 1;
    }
    std::printf("question\n");
    std::fflush(stdout);
    // The question stays open until the test kills the process.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
