// Exposure entry points until the exposure logic is in place: the range is
// kept, the rest reports that it is not available.

#include "ui/main/korvinex_capture.h"
#include "ui/main/not_available.h"

void UI__Korvinex_Capture::Setup_Exposure_Controls(int64_t default_value, int64_t maximum,
                                                   int64_t minimum, int) {
    exposure_default = default_value;
    exposure_max = maximum;
    exposure_min = minimum;
}

int UI__Korvinex_Capture::Apply_Short_Exposure() {
    Report_Not_Available(this, "Apply_Short_Exposure");
    return 0;
}

void UI__Korvinex_Capture::Apply_Exposure(bool) { Report_Not_Available(this, "Apply_Exposure"); }
