#pragma once
// Fake V4L2 cameras as the processor and engine tests describe them, and a
// processor opened on one the way the connection dialog and the capture
// thread drive it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cameras/system/fake_v4l2_devices.h"
#include "cameras/system/v4l2_processor.h"
#include "capture/capture_state.h"

namespace kvx_test {

// A camera at /dev/video<node> offering one format at the sizes given (the
// first at 1/30 and 1/15 s), with absolute exposure and gain controls.
inline Fake_Device V4l2_Camera(int node, const std::string& card, const std::string& bus,
                               uint32_t fourcc = V4L2_PIX_FMT_YUYV, uint32_t width = 16,
                               uint32_t height = 8) {
    Fake_Device d;
    d.node = node;
    d.card = card;
    d.bus_info = bus;
    Fake_Format f;
    f.fourcc = fourcc;
    f.description = "Format " + std::to_string(fourcc);
    f.compressed = fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG;
    Fake_Size size;
    size.width = width;
    size.height = height;
    size.intervals = {{1, 30}, {1, 15}};
    f.sizes = {size};
    d.formats = {f};
    d.controls[V4L2_CID_EXPOSURE_ABSOLUTE] = {1, 10000, 156, 156, 0};
    d.controls[V4L2_CID_EXPOSURE_AUTO] = {0, 3, 3, 3, 0};
    d.controls[V4L2_CID_GAIN] = {0, 100, 10, 10, 0};
    d.controls[V4L2_CID_AUTOGAIN] = {0, 1, 1, 1, 0};
    return d;
}

// Makes the device deliver the same frame again and again, saying it filled
// used bytes (0: the frame's size); the rest of each buffer is 0xEE, so that
// a copy of more than the frame shows.
inline void Repeat_Frame(Fake_Device& device, std::vector<uint8_t> frame, uint32_t used = 0) {
    device.frame = [frame = std::move(frame), used](uint8_t* data, std::size_t length, uint64_t) {
        std::memset(data, 0xEE, length);
        std::memcpy(data, frame.data(), std::min(length, frame.size()));
        return used != 0 ? used : static_cast<uint32_t>(frame.size());
    };
}

// A processor on the fake devices, opened on a camera with its first
// format and size chosen, as the connection dialog leaves it.
struct V4l2_Rig {
    Fake_V4l2 devices;
    Capture_State state;
    std::unique_ptr<Korvinex::v4l2_Processor> processor;

    explicit V4l2_Rig(std::vector<Fake_Device> set) : devices(std::move(set)) {
        processor = std::make_unique<Korvinex::v4l2_Processor>(devices);
        processor->Set_Capture_State(&state);
        state.transfer_buffers = 4;
    }

    Korvinex::v4l2_Processor& Open(int index = 0, int format = 0, int size = 0) {
        Korvinex::v4l2_Processor& p = *processor;
        EXPECT_GT(p.Count_Cameras(), index);
        p.Get_Camera_Name(index);
        p.Open_Camera(index);
        p.Set_Camera_Index(static_cast<uint16_t>(index));
        p.Query_Capabilities();
        p.Discover_Pixel_Formats();
        p.Select_Pixel_Format(format);
        p.Discover_Resolutions();
        uint16_t width = 0;
        uint16_t height = 0;
        p.Get_Resolution(width, height, size);
        p.Set_Frame_Size(width, height, 1);
        p.Query_Frame_Rates();
        return p;
    }

    // The capture thread's set-up: format, buffers, streaming.
    void Stream() {
        bool retry = false;
        processor->Apply_Frame_Setup(retry);
        bool warning = false;
        std::string text;
        processor->Init_Transfer_Buffers(warning, text);
        processor->Start_Streaming();
    }
};

}  // namespace kvx_test
