#include "cameras/system/sim_processor.h"

#include <fitsio.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "capture/capture_state.h"
#include "core/log.h"
#include "core/paths.h"

namespace Korvinex {

namespace {

constexpr int Id_Software_Auto_Wb = 2021072801;

const char* const Camera_Names[] = {"Simulator 1 (Horse)", "Simulator 2 (Monkey)",
                                    "Simulator 3 (SpagNeb)", "Simulator 4 (M27)"};

const char* const Fits_Failure = "Unable to open FITS file.\n\n";

// Closes the file however the read ends.
class Fits_File {
public:
    Fits_File() = default;
    ~Fits_File() {
        if (file_ != nullptr) {
            int status = 0;
            fits_close_file(file_, &status);
        }
    }
    Fits_File(const Fits_File&) = delete;
    Fits_File& operator=(const Fits_File&) = delete;
    fitsfile** Address() { return &file_; }
    fitsfile* Get() const { return file_; }

private:
    fitsfile* file_ = nullptr;
};

[[noreturn]] void Raise_Fits_Status(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    Log_Line(std::string("[FITS] Unable to open fits file, the status code was: ") + text +
                 " | Code is: " + std::to_string(status),
             31);
    throw std::runtime_error(std::string(Fits_Failure) + text);
}

[[noreturn]] void Raise_Fits_Refusal(const std::string& reason) {
    Log_Line("[FITS] Unable to open fits file: " + reason, 31);
    throw std::runtime_error(Fits_Failure + reason);
}

}  // namespace

Simulator_Image_Paths Simulator_Image_Paths::Installed() {
    const std::string folder = Executable_Folder() + "/../share/simulator/";
    Simulator_Image_Paths paths;
    paths.cameras = {folder + "horse.fits", folder + "monkey.fits", folder + "spagneb.fits",
                     folder + "m27.fits"};
    paths.default_image = paths.cameras[0];
    return paths;
}

Fits_Image_Info Read_Fits_16(const std::string& path, uint16_t* buffer, size_t capacity,
                             bool read) {
    Fits_File file;
    int status = 0;
    // The path is taken literally: no extended file-name syntax.
    if (fits_open_diskfile(file.Address(), path.c_str(), READONLY, &status) != 0)
        Raise_Fits_Status(status);

    int bitpix = 0;
    int axes = 0;
    long size[3] = {0, 0, 0};
    if (fits_get_img_param(file.Get(), 3, &bitpix, &axes, size, &status) != 0)
        Raise_Fits_Status(status);

    Fits_Image_Info info;
    info.depth = bitpix;
    if (axes == 2 || (axes == 3 && size[2] == 1))
        info.planes = 1;
    else if (axes == 3 && size[2] == 3)
        info.planes = 3;
    else
        Raise_Fits_Refusal("The image is neither a two-axis image nor a three-plane colour cube");
    if (size[0] < 1 || size[1] < 1 || size[0] > 65535 || size[1] > 65535)
        Raise_Fits_Refusal("The image size is not supported");
    info.width = static_cast<int>(size[0]);
    info.height = static_cast<int>(size[1]);
    if (!read) return info;

    const size_t plane = static_cast<size_t>(info.width) * info.height;
    if (buffer == nullptr || capacity < plane * info.planes)
        Raise_Fits_Refusal("The image does not fit the frame buffer");

    int any_null = 0;
    unsigned short null_value = 0;
    if (info.planes == 1) {
        if (fits_read_img(file.Get(), TUSHORT, 1, static_cast<LONGLONG>(plane), &null_value, buffer,
                          &any_null, &status) != 0)
            Raise_Fits_Status(status);
        return info;
    }
    // A colour cube is stored plane by plane; the frame wants the three
    // samples of each pixel together.
    std::vector<uint16_t> samples(plane);
    for (int p = 0; p < 3; ++p) {
        const LONGLONG first = static_cast<LONGLONG>(p) * static_cast<LONGLONG>(plane) + 1;
        if (fits_read_img(file.Get(), TUSHORT, first, static_cast<LONGLONG>(plane), &null_value,
                          samples.data(), &any_null, &status) != 0)
            Raise_Fits_Status(status);
        for (size_t i = 0; i < plane; ++i) buffer[3 * i + p] = samples[i];
    }
    return info;
}

sim_Processor::sim_Processor(Simulator_Image_Paths paths)
    : paths_(std::move(paths)), image_path_(paths_.default_image) {}

sim_Processor::~sim_Processor() = default;

std::string sim_Processor::Get_Camera_Name(int index) const {
    if (index < 0 || index > 3) return "Error";
    return Camera_Names[index];
}

void sim_Processor::Open_Camera(int camera) {
    if (camera < 0 || camera > 3) throw std::runtime_error("Not implemented");
    image_path_ = paths_.cameras[static_cast<size_t>(camera)];
    const Fits_Image_Info info = Read_Fits_16(image_path_, nullptr, 0, false);
    max_width_ = static_cast<uint16_t>(info.width);
    max_height_ = static_cast<uint16_t>(info.height);
    image_width_ = info.width;
    image_height_ = info.height;
    image_planes_ = info.planes;
    colour_ = info.planes == 3;
    sixteen_bit_ = info.depth == 16;
    adc_bits_ = sixteen_bit_ ? 16 : 8;
    is_16_bit_ = sixteen_bit_;
    camera_name_ = Get_Camera_Name(camera);
}

void sim_Processor::Discover_Pixel_Formats() {
    formats_ = {{"Uncompressed", Needs_Debayer() ? "Simulator RGB-16" : "Simulator MONO-16",
                 Needs_Debayer() ? 0 : 1}};
    format_count_ = 1;
}

void sim_Processor::Discover_Resolutions() {
    resolutions_ = {{max_width_, max_height_}};
    resolution_count_ = 1;
}

bool sim_Processor::Is_Control_Available(int sdk_id) {
    return sdk_id == Id_Software_Auto_Wb && colour_;
}

void sim_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = sixteen_bit_;
    adc_bits = sixteen_bit_ ? 16 : 8;
}

int sim_Processor::Expose_Frame_16(uint16_t** destination) {
    if (destination == nullptr) throw std::invalid_argument("No frame pointer for the exposure");
    const size_t capacity =
        static_cast<size_t>(image_width_) * static_cast<size_t>(image_height_) * image_planes_;
    // The engine reads frame width x height pixels of what arrives here.
    if (static_cast<size_t>(frame_width_) * frame_height_ * image_planes_ > capacity)
        Raise_Fits_Refusal("The frame size is larger than the image");
    if (*destination == nullptr) *destination = new uint16_t[capacity]();

    const Fits_Image_Info info = Read_Fits_16(image_path_, *destination, capacity, true);
    // The image must still be the one the camera was opened with.
    if (info.width != image_width_ || info.height != image_height_ || info.planes != image_planes_)
        Raise_Fits_Refusal("The image changed size since the camera was opened");

    uint16_t brightest = 65535;
    uint16_t dimmest = 0;
    if (state_ != nullptr && state_->endpoint_trim.load()) {
        const uint16_t* samples = *destination;
        const auto [low, high] = std::minmax_element(samples, samples + capacity);
        brightest = *high;
        dimmest = *low;
    }
    if (brightest_ != nullptr) *brightest_ = brightest;
    if (dimmest_ != nullptr) *dimmest_ = dimmest;
    return 1;
}

}  // namespace Korvinex
