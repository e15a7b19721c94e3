// The lines written into the INDI server's FIFO: the install root, a
// driver's executable name and a device name from the user or the driver
// catalogue. A name is either refused, or the line is one line that starts
// the driver under exactly that name.
#include <stdexcept>

#include "fuzz_support.h"
#include "indi/ui/fifo_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = kvx_fuzz::Parts(data, size, 3);
    const std::string &root = parts[0], &executable = parts[1], &name = parts[2];
    bool driver_ok = true, name_ok = true;
    try {
        Check_Driver_Name(executable);
    } catch (const std::runtime_error&) {
        driver_ok = false;
    }
    try {
        Check_Custom_Name(name);
    } catch (const std::runtime_error&) {
        name_ok = false;
    }
    FUZZ_CHECK(driver_ok == Is_Valid_Driver_Name(executable), "the driver name's check and test disagree");
    FUZZ_CHECK(name_ok == Is_Valid_Custom_Name(name), "the device name's check and test disagree");
    if (driver_ok) {
        FUZZ_CHECK(executable != "." && executable != ".." && executable.find('/') == std::string::npos &&
                       executable.find(' ') == std::string::npos,
                   "a driver name that is a path or two words");
    }
    if (!driver_ok || !name_ok) return 0;
    for (bool start : {true, false}) {
        std::string line;
        try {
            line = start ? Driver_Start_Line(root, executable, name) : Driver_Stop_Line(root, executable, name);
        } catch (const std::runtime_error&) {
            continue;  // a root that cannot be written into a line
        }
        FUZZ_CHECK(!line.empty() && line.back() == '\n', "a line without its end");
        FUZZ_CHECK(line.find('\n') == line.size() - 1 && line.find('\r') == std::string::npos, "more than one line");
        const std::string quoted = "\"" + name + "\"\n";
        FUZZ_CHECK(line.size() >= quoted.size() && line.compare(line.size() - quoted.size(), quoted.size(), quoted) == 0,
                   "the line does not end with the quoted name");
        FUZZ_CHECK(line.rfind(start ? "start " : "stop ", 0) == 0, "the line does not start with its command");
    }
    return 0;
}
