#pragma once
// What the save handler asks of the capture's motion detector for every frame
// it is about to write: take the frame, then say whether it shows motion.

namespace Korvinex {

class Motion_Gate {
public:
    virtual ~Motion_Gate() = default;
    // The frame's samples stay valid until Detect returns.
    virtual void Load_Frame(const unsigned char* frame, int channels) = 0;
    virtual void Load_Frame_16(const unsigned short* frame, int channels) = 0;
    // True when the frame is to be treated as showing motion (motion seen,
    // or still within the frames kept after it).
    virtual bool Detect() = 0;
};

}  // namespace Korvinex
