#pragma once
// The simulated camera (camera mode 12): no hardware; each exposure reads a
// stored FITS image (through the FITS reader of the output files) and hands
// its 16-bit samples to the capture engine, so
// that the capture, processing and output chain can run without a camera.
// Its camera count is 0, so the connection dialog lists none; the names and
// opening answer for the simulated cameras 0 to 3 when asked.

#include <array>
#include <cstdint>
#include <string>

#include "capture/cam_processor.h"

namespace Korvinex {

// The FITS images of the four simulated cameras, and the one used until a
// camera is opened. Installed beside the program by default.
struct Simulator_Image_Paths {
    std::string default_image;
    std::array<std::string, 4> cameras;

    // Executable folder + "/../share/simulator/" and the four file names.
    static Simulator_Image_Paths Installed();
};

class sim_Processor : public Cam_Processor {
public:
    explicit sim_Processor(Simulator_Image_Paths paths = Simulator_Image_Paths::Installed());
    ~sim_Processor() override;

    int Count_Cameras() { return 0; }
    // "Simulator 1 (Horse)" to "Simulator 4 (M27)" for 0 to 3, else "Error".
    std::string Get_Camera_Name(int index) const;
    using Cam_Processor::Get_Camera_Name;
    const std::string& Get_Image_Path() const { return image_path_; }

    void Open_Camera(int camera) override;
    void Discover_Pixel_Formats() override;
    void Discover_Resolutions() override;
    void Set_Control(int, int, const std::string&) override {}
    void Set_Exposure(int64_t) override {}
    void Close_Camera() override {}
    void Class_Cleanup() override {}
    void Reset_Connection() override {}
    void Get_White_Balance(int&, int&, int&, int&) override {}
    int Get_Bayer_Pattern() override { return 0; }
    int Get_Exposure_Units() override { return 1; }
    int Get_Sensor_Kind() override { return colour_ ? 0 : 2; }
    int Map_Control_Id(int) override { return 0; }
    bool Is_Control_Available(int sdk_id) override;
    bool Needs_Debayer() override { return colour_; }
    bool Cancel_Exposure(int) override { return false; }
    bool Is_Raw_Bayer() override { return false; }
    std::string Get_Sdk_Version() override { return "Internal Simulator"; }
    // Reads the image into the buffer the pointer designates; with no buffer
    // there yet, makes one (new[], the caller owns and frees it with
    // delete[]) and stores it through the pointer. The samples of an 8-bit
    // image arrive widened, one to a 16-bit sample. Answers 1.
    int Expose_Frame_16(uint16_t** destination) override;
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override;
    bool Is_Control_Enabled(int) override { return false; }

private:
    Simulator_Image_Paths paths_;
    std::string image_path_;
    bool colour_ = false;
    bool sixteen_bit_ = false;
    // The image size read at opening: what every exposure must deliver.
    int image_width_ = 0;
    int image_height_ = 0;
    int image_planes_ = 1;
};

}  // namespace Korvinex
