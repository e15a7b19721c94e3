// The driver start and stop lines of the INDI server's control FIFO, and
// the names they refuse.
#include "indi/ui/fifo_lines.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The program's path is the root, "/bin/" and the executable. The start line passes the device
// name after `-n`, while the stop line gives it without an option. The newline at the end closes
// the command.
TEST(Fifo_Lines, StartAndStopLinesNameTheDriverAndTheDevice) {
    EXPECT_EQ(Driver_Start_Line("/usr", "indi_simulator_telescope", "Scope A"),
              "start /usr/bin/indi_simulator_telescope -n \"Scope A\"\n");
    EXPECT_EQ(Driver_Stop_Line("/usr", "indi_simulator_telescope", "Scope A"),
              "stop /usr/bin/indi_simulator_telescope \"Scope A\"\n");
    EXPECT_EQ(Driver_Start_Line("/opt/indi-2.0", "indi_lx200_OnStep", "OnStep # 2"),
              "start /opt/indi-2.0/bin/indi_lx200_OnStep -n \"OnStep # 2\"\n");
    // Bytes outside ASCII, as in the degree sign, must pass unchanged, so a check for control
    // characters must not take them for such.
    EXPECT_EQ(Driver_Start_Line("/usr", "indi_asi_ccd", "ZWO CCD ASI120MM-S (°)"),
              "start /usr/bin/indi_asi_ccd -n \"ZWO CCD ASI120MM-S (°)\"\n");
}

// Each refused part: a name that would run a program outside the root's
// "bin", pass the server another option, or start a second command.
TEST(Fifo_Lines, NamesThatCouldChangeTheCommandAreRefused) {
    struct Case {
        const char* root;
        const char* executable;
        const char* custom;
        // A piece of the message that names the refused part. Each case spoils just one of the
        // three arguments, so this shows that the right check refused it.
        const char* complaint;
    };
    const Case cases[] = {
        {"/usr", "", "A", "driver name"},
        {"/usr", ".", "A", "driver name"},
        {"/usr", "..", "A", "driver name"},
        {"/usr", "../../tmp/evil", "A", "driver name"},
        {"/usr", "sub/driver", "A", "driver name"},
        {"/usr", "indi sim", "A", "driver name"},
        {"/usr", "indi;rm", "A", "driver name"},
        {"/usr", "$(id)", "A", "driver name"},
        {"/usr", "indi\nstart", "A", "driver name"},
        {"/usr", "indi_simulator_ccd", "", "custom device name"},
        {"/usr", "indi_simulator_ccd", "A\" -s \"B", "custom device name"},
        {"/usr", "indi_simulator_ccd", "A\\", "custom device name"},
        {"/usr", "indi_simulator_ccd", "A\nstart /tmp/evil -n \"B", "custom device name"},
        {"/usr", "indi_simulator_ccd", "Tab\there", "custom device name"},
        {"/usr", "indi_simulator_ccd", "Del\x7f", "custom device name"},
        {"", "indi_simulator_ccd", "A", "INDI path"},
        {"/opt/my indi", "indi_simulator_ccd", "A", "INDI path"},
        {"/opt/\"x", "indi_simulator_ccd", "A", "INDI path"},
        {"/opt/x\nstop", "indi_simulator_ccd", "A", "INDI path"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since the loop would otherwise not say which one
        // failed.
        SCOPED_TRACE(std::string(c.root) + "|" + c.executable + "|" + c.custom);
        // Both functions share one signature, so each case runs through start and stop alike and
        // neither can be looser than the other on these names.
        for (auto line : {&Driver_Start_Line, &Driver_Stop_Line}) {
            try {
                line(c.root, c.executable, c.custom);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                // Only the piece is looked for, so the rest of the wording may change.
                EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
