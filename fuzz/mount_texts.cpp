// The mount's clock texts (its UTC time "YYYY-MM-DDTHH:MM:SS" and its UTC
// offset), as the mount panel logs them and the time dialog reads them:
// either refused with an exception, or read into whole numbers and a
// finite offset.
#include <cmath>
#include <stdexcept>
#include <wx/init.h>

#include "fuzz_support.h"
#include "ui/main/observatory/mount/mount_texts.h"
#include "ui/mount/mount_time_dialog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = kvx_fuzz::Parts(data, size, 2);
    try {
        const std::string line = Mount_Clock_Line(parts[0], parts[1]);
        FUZZ_CHECK(line.rfind("Mount time has been set to: ", 0) == 0, "a clock line of another form");
    } catch (const std::exception&) {
    }
    try {
        double offset = 0;
        (void)UI_MountTime::Parse_Mount_Time(parts[0], parts[1], offset);
        FUZZ_CHECK(std::isfinite(offset), "an offset that is not a number");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
