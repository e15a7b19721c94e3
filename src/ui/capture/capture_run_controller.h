#pragma once
// The arithmetic of a capture run that the capture window does not need a
// window for: whether a time-lapse group fits its interval, and how large the
// frame data of a run have grown.

#include <cstdint>
#include <wx/string.h>

struct Capture_Settings;

// Whether the frames of one time-lapse group can be saved within the
// interval; when not, the text of the refusal. exposure_ms is the camera's
// exposure, frame_interval_ms the interval of the last delivered frame.
struct Group_Timing {
    bool fits = true;
    wxString refusal;
};
Group_Timing Check_Group_Timing(const Capture_Settings& settings, int64_t exposure_ms, uint16_t frame_interval_ms);

// Bytes of frame data in a run of the given frames.
inline int64_t Run_Data_Bytes(int64_t frames, uint16_t width, uint16_t height, uint16_t channels) {
    return frames * width * height * channels;
}
