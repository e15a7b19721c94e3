#pragma once
// Fake USB video class cameras as the processor and engine tests describe
// them, and a processor opened on one the way the connection dialog and
// the capture thread drive it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cameras/system/fake_libuvc_devices.h"
#include "support/error_text.h"
#include "cameras/system/libuvc_processor.h"
#include "capture/capture_state.h"

namespace kvx_test {

// A camera at the bus address offering one format at the sizes given, with
// absolute exposure, automatic exposure and gain.
inline Fake_Uvc_Device Uvc_Camera(uint8_t address, const std::string& name, const std::string& fourcc = "YUY2",
                                  std::vector<Fake_Uvc_Size> sizes = {{16, 8}}) {
    Fake_Uvc_Device d;
    d.address = address;
    d.name = name;
    Fake_Uvc_Format f;
    f.fourcc = fourcc;
    f.subtype = fourcc == "MJPG" ? UVC_VS_FORMAT_MJPEG : UVC_VS_FORMAT_UNCOMPRESSED;
    f.sizes = std::move(sizes);
    d.formats = {f};
    using C = Korvinex::Libuvc_Control;
    d.controls[C::Exposure_Abs] = {1, 10000, 156, 156};
    d.controls[C::Ae_Mode] = {1, 8, 8, 8};
    d.controls[C::Gain] = {0, 100, 10, 10};
    return d;
}

// Makes the camera deliver the same frame again and again, saying it holds
// used bytes (0: the frame's size).
inline void Repeat_Uvc_Frame(Fake_Uvc_Device& device, std::vector<uint8_t> frame, std::size_t used = 0) {
    device.frame = [frame = std::move(frame), used](std::vector<uint8_t>& data, uint64_t) {
        data = frame;
        return used != 0 ? used : frame.size();
    };
}

// A processor on the fake cameras, opened on one with a format and size
// chosen, as the connection dialog leaves it.
struct Uvc_Rig {
    Fake_Libuvc cameras;
    Capture_State state;
    std::unique_ptr<Korvinex::libuvc_Processor> processor;

    explicit Uvc_Rig(std::vector<Fake_Uvc_Device> set) : cameras(std::move(set)) {
        processor = std::make_unique<Korvinex::libuvc_Processor>(cameras);
        processor->Set_Capture_State(&state);
        state.running = true;
    }

    Korvinex::libuvc_Processor& Open(int index = 0, int format = 0, int size = 0) {
        Korvinex::libuvc_Processor& p = *processor;
        EXPECT_GT(p.Count_Cameras(), index);
        p.Get_Camera_Name(index);
        p.Open_Camera(index);
        p.Set_Camera_Index(static_cast<uint16_t>(index));
        p.Discover_Pixel_Formats();
        p.Select_Pixel_Format(format);
        p.Discover_Resolutions();
        uint16_t width = 0;
        uint16_t height = 0;
        p.Get_Resolution(width, height, size);
        p.Set_Frame_Size(width, height, 1);
        return p;
    }

    // The capture thread's set-up: stream negotiated and started.
    void Stream() {
        bool retry = true;
        processor->Apply_Frame_Setup(retry);
        EXPECT_FALSE(retry);
        processor->Start_Streaming();
    }
};

}  // namespace kvx_test
