#pragma once
// Motion_Detector: decides, frame by frame during a capture, whether
// something moved, so that the save handler keeps only the frames that show
// motion and a chosen number of frames after it stops. Each frame is reduced
// to an 8-bit grey image (optionally scaled down to 640 x 480) and compared
// with a reference image: the pixels that became brighter by more than the
// noise threshold are counted, and motion is seen when the count exceeds the
// sensitivity. The settings are read afresh from Capture_State's motion
// settings at every frame.
//
// One detector per capture, made by the capture engine and used only on the
// capture thread. Its buffers are made from the first frame and made again
// only when the detection size changes (a switch between full and scaled
// frames during a capture), never per frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/notify.h"

struct Capture_State;
struct Motion_Settings;
class wxEvtHandler;

namespace Korvinex {

// The detections of a test run go to the motion options dialog with the
// count of changed pixels as the event's integer.
constexpr int Event_Motion_Detected = 1000067;

class Motion_Detector {
public:
    // Frame size of the capture; window: where the test run's detections go
    // (none outside a test).
    Motion_Detector(uint16_t frame_width, uint16_t frame_height, const Capture_State* state,
                    wxEvtHandler* window);
    ~Motion_Detector();
    Motion_Detector(const Motion_Detector&) = delete;
    Motion_Detector& operator=(const Motion_Detector&) = delete;

    // How many bits of a 16-bit sample carry the picture (the ADC depth for
    // samples kept at it, 16 for samples spread over the whole word); 16-bit
    // frames are brought down to 8 bits from their top carrying bit.
    void Set_Sample_Bits(int bits);

    // Prepares the detection input from a frame of the capture's size with
    // 1 or 3 samples per pixel (any other count is read as one sample). The
    // frame must stay valid until Detect returns.
    void Load_Frame(const uint8_t* frame, int channels);
    void Load_Frame_16(const uint16_t* frame, int channels);

    // True when the frame loaded last is to be treated as showing motion:
    // motion seen in it, or still within the frames kept after motion.
    bool Detect();

    // The changed pixels counted in the last frame, and the size of the grey
    // image compared.
    int32_t Last_Count() const { return last_count_; }
    int Detection_Width() const { return detect_width_; }
    int Detection_Height() const { return detect_height_; }

    // The rise of a pixel over the reference that counts as a change, by the
    // noise compensation setting: 25, 30, 35, 40, 60 (any other value 25).
    static int Noise_Threshold(int32_t noise_compensation);
    // The grey level of a three-sample pixel: 0.21, 0.72 and 0.07 of its
    // samples in byte order, truncated.
    static uint8_t Grey_Of(unsigned first, unsigned second, unsigned third) {
        return static_cast<uint8_t>((21u * first + 72u * second + 7u * third) / 100u);
    }
    // Grey_Of of every pixel of a three-byte image (in vector registers
    // where the processor has them).
    static void Grey_Image(const uint8_t* rgb, uint8_t* grey, std::size_t pixels);

    static constexpr int Scaled_Width = 640;
    static constexpr int Scaled_Height = 480;

private:
    template <typename Sample>
    void Load(const Sample* frame, int channels);
    template <typename Sample>
    void Scale_Down(const Sample* frame);
    template <typename Sample>
    void Make_Grey(const Sample* image, std::size_t pixels);
    template <typename Sample>
    void Reduce(const Sample* frame, std::size_t samples);
    void Set_Detection_Size(int width, int height);
    bool Detect_8();

    const Capture_State* state_;
    Event_Target test_window_;  // guarded: the motion options may close meanwhile
    const uint8_t* input_ = nullptr;  // the frame itself, the grey or the scaled buffer
    std::vector<uint8_t> reference_;
    std::vector<uint8_t> scaled_;
    std::vector<uint8_t> grey_;
    std::vector<uint32_t> scale_columns_;  // source column of each scaled column
    std::vector<uint32_t> scale_rows_;     // source row of each scaled row
    int channels_ = 1;
    int detect_width_ = 0;
    int detect_height_ = 0;
    int frame_width_ = 0;
    int frame_height_ = 0;
    int sample_shift_ = 8;  // 16-bit samples to 8 bits
    int32_t hold_count_ = 0;
    bool hold_ = false;
    int32_t last_count_ = 0;
};

}  // namespace Korvinex
