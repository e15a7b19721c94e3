/*
 * Stands in for a camera by serving a stored FITS image as the exposure. Open_Camera picks the
 * image and takes its size, planes and depth from the reader; the format, resolution, control and
 * bit-depth answers follow from those values, so it has to run first. Expose_Frame_16 then reads
 * the file again, holds it to the size found at opening, brings 8-bit samples to 16 bits and
 * reports the brightness limits. An image that cannot be used is logged and refused with a
 * runtime_error.
 */
#include "cameras/system/sim_processor.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "capture/capture_state.h"
#include "output/fits_processor.h"
#include "output/output_file.h"
#include "core/log.h"
#include "core/paths.h"

namespace Korvinex {

namespace {

constexpr int Id_Software_Auto_Wb = 2021072801;

const char* const Camera_Names[] = {"Simulator 1 (Horse)", "Simulator 2 (Monkey)",
                                    "Simulator 3 (SpagNeb)", "Simulator 4 (M27)"};

[[noreturn]] void Refuse_Image(const std::string& reason) {
    Log_Line("[FITS] Unable to open fits file: " + reason, 31);
    throw std::runtime_error("Unable to open FITS file.\n\n" + reason);
}

}  // namespace

Simulator_Image_Paths Simulator_Image_Paths::Installed() {
    const std::string folder = Executable_Folder() + "/../share/simulator/";
    Simulator_Image_Paths paths;
    // The order matches Camera_Names, since one camera index picks from both lists.
    paths.cameras = {folder + "horse.fits", folder + "monkey.fits", folder + "spagneb.fits",
                     folder + "m27.fits"};
    paths.default_image = paths.cameras[0];
    return paths;
}

// image_path_ is copied from the member, not from the parameter, which has already been moved out;
// paths_ must therefore stay declared before image_path_.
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
    int width = 0;
    int height = 0;
    int planes = 0;
    int depth = 0;
    FITS_Processor reader(true);
    // The reader checks the header against the file; the frames are made
    // 16 bits wide whatever the file's depth, so the room they take is
    // checked here again.
    reader.Read_16(nullptr, 0, width, height, planes, depth, image_path_, false);
    // Widened to 64 bits before multiplying, so a large header cannot wrap round the limit. An
    // image of 4000 x 3000 with 3 planes needs 72,000,000 bytes.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(planes) *
            sizeof(uint16_t) >
        Max_Image_Bytes)
        Refuse_Image("The image is larger than " + std::to_string(Max_Image_Bytes >> 20) + " MiB.");
    max_width_ = static_cast<uint16_t>(width);
    max_height_ = static_cast<uint16_t>(height);
    image_width_ = width;
    image_height_ = height;
    image_planes_ = planes;
    colour_ = planes == 3;
    sixteen_bit_ = depth == 16;
    adc_bits_ = sixteen_bit_ ? 16 : 8;
    is_16_bit_ = sixteen_bit_;
    camera_name_ = Get_Camera_Name(camera);
}

void sim_Processor::Discover_Pixel_Formats() {
    // The label says 16 bits even for an 8-bit file, because Expose_Frame_16 widens its samples.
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
        Refuse_Image("The frame size is larger than the image.");
    // The buffer is stored through the pointer before the file is read, so the caller still holds
    // it, and has to free it, when a later step throws.
    if (*destination == nullptr) {
        *destination = new (std::nothrow) uint16_t[capacity]();
        if (*destination == nullptr) Refuse_Image("There is not enough memory for the image.");
    }

    int width = 0;
    int height = 0;
    int planes = 0;
    int depth = 0;
    FITS_Processor reader(true);
    reader.Read_16(*destination, capacity, width, height, planes, depth, image_path_, true);
    // The image must still be the one the camera was opened with.
    if (width != image_width_ || height != image_height_ || planes != image_planes_)
        Refuse_Image("The image changed size since the camera was opened.");
    if (depth == 8) {
        // The reader left one byte per sample at the start of the buffer;
        // from the last one down, each becomes its own 16-bit sample.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*destination);
        // Going down keeps unread bytes intact, as sample i covers bytes 2i and 2i + 1. With 4
        // samples, i = 3 reads byte 3 and writes bytes 6 and 7; going up, i = 0 would overwrite
        // byte 1 before it was read.
        for (size_t i = capacity; i-- > 0;) (*destination)[i] = bytes[i];
    }

    // Without endpoint trimming the full 16-bit range is reported, whatever the image holds.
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
