#pragma once
// The digital camera processor on fake libgphoto2 cameras, opened for the
// photographs the tests hand it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cameras/system/dslr_photo_files.h"
#include "cameras/system/dslr_processor.h"
#include "cameras/system/fake_gphoto_cameras.h"
#include "capture/capture_state.h"
#include "support/error_text.h"
#include "support/temp_folder.h"

namespace kvx_test {

// A processor on fake cameras, opened on the camera of the index.
struct Dslr_Rig {
    Fake_Gphoto gphoto;
    Capture_State state;
    Korvinex::dslr_Processor processor{gphoto};

    explicit Dslr_Rig(std::vector<Fake_Gphoto_Camera> cameras = {Canon_Camera()}) {
        gphoto.cameras = std::move(cameras);
        processor.Set_Capture_State(&state);
    }
    void Open(int index = 0) {
        ASSERT_GT(processor.Count_Cameras(), index);
        processor.Open_Camera(index);
    }
    Fake_Gphoto_Camera& Camera(int index = 0) { return gphoto.cameras[static_cast<size_t>(index)]; }
};

// A rig whose camera sends DNG photographs of the filter order and size,
// opened for camera raw frames.
struct Raw_Rig : Dslr_Rig {
    Temp_Folder folder{"kvx_raw"};
    std::string dng;
    explicit Raw_Rig(const std::string& order = "RGGB", int width = 64, int height = 48,
                     Test_Colours levels = {3000, 2000, 1000}) {
        dng = Make_Dng(folder.File("made.dng"), order, width, height, levels);
        std::remove(folder.File("made.dng").c_str());
        Camera().photo_data = dng;
        Open();
        processor.Discover_Pixel_Formats();
        processor.Select_Pixel_Format(0);
    }
};

}  // namespace kvx_test
