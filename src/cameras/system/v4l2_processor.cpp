/*
 * Runs a V4L2 camera from listing to closing. Count_Cameras comes first, because the index check
 * and the scan rest on its count; Get_Camera_Name then fills the device list that Open_Camera
 * reads. The chosen format, size and frame interval go to the driver in Apply_Frame_Setup,
 * Init_Transfer_Buffers maps and queues the buffers, and Start_Streaming sets the stream going.
 * The fetch methods take a filled buffer, copy or decode it for the engine and give it back. The
 * descriptor, the mapped buffers and the paused and blocked flags are shared by nearly all of
 * these steps.
 */
#include "cameras/system/v4l2_processor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>

#include "cameras/system/video_frame_steps.h"
#include "capture/capture_state.h"
#include "capture/uvc_convert.h"
#include "core/log.h"

namespace Korvinex {

namespace {

// Feature numbers of the camera interface this processor answers itself.
constexpr int Feature_Flip = 950002;
constexpr int Feature_Exposure_Mode = 950003;
constexpr int Feature_Grey_Transform = 20201010;
constexpr int Feature_20201011 = 20201011;
constexpr int Feature_2020121401 = 2020121401;
constexpr int Feature_Software_Auto_Wb = 2021072801;
constexpr int Feature_2021092501 = 2021092501;
constexpr int Feature_2022050501 = 2022050501;

// Controls some cameras' drivers offer in the private range.
constexpr uint32_t Control_Auto_Gain_Fallback = 0x0199E205;
constexpr uint32_t Control_Roi_X = 0x0199E218;
constexpr uint32_t Control_Roi_Y = 0x0199E219;
constexpr uint32_t Control_Roi_Reset = 0x0199E220;

// A driver's listing ends when its call fails; one that never fails is cut
// off here.
constexpr int Enumeration_Limit = 1024;
// The most buffers the kernel gives one stream.
constexpr uint32_t Buffer_Limit = VIDEO_MAX_FRAME;
constexpr int32_t Default_Buffers = 32;
constexpr int32_t Most_Buffers = 42;
// The wait for a frame is cut into steps, so that a stop is seen.
constexpr int Wait_Step_Ms = 100;

const char* const Guid_Description = "70323159-0000-0010-8000-00aa003";
const char* const Initialising_Name = "v4l2 Camera Initialising (Please Wait)";
const char* const Not_On_Port = "not on expected port";
const char* const One_Buffer_Warning =
    "Camera Connection Alert\n\nYour camera does not support multiple buffers. Defaulting to one "
    "buffer, performance might be affected.";

// Reads errno at the moment of the call, so it has to come before any other system call, such as
// an unmap, that could overwrite the cause.
std::string System_Error() { return std::strerror(errno); }

// A fixed-size text field of a kernel record, which need not end in a zero.
template <std::size_t N>
std::string Field_Text(const uint8_t (&field)[N]) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, N));
}

// The first letter sits in the lowest byte: 0x56595559 gives 59, 55, 59, 56 in hexadecimal, which
// reads "YUYV". A byte that does not print becomes a question mark, so the text can go into an
// error message.
std::string Fourcc_Text(uint32_t fourcc) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text;
}

// The bytes of a whole frame of the code, as the device packs it without
// padding; 0 for a code whose frames are not copied by size.
std::size_t Packed_Frame_Bytes(int32_t code, std::size_t width, std::size_t height) {
    // One full plane of brightness and two planes of half the width and height. At 640 x 480 that
    // is 307,200 + 2 x 76,800 = 460,800 bytes. The halves round down for odd sizes.
    if (code == Uvc_Format::Yu12) return width * height + 2 * ((width / 2) * (height / 2));
    if (Uvc_Format::Is_Jpeg(code)) return 0;
    return Uvc_Fetch_Bytes(code, width, height);
}

// Bytes of one row of the first plane, without padding.
std::size_t Packed_Row_Bytes(int32_t code, std::size_t width) {
    // Formats not named here take one byte per pixel in their first plane, which for Yu12 is the
    // brightness plane alone. A row of 640 pixels takes 1280 bytes in Yuyv and 1920 in Rgb24.
    switch (code) {
        case Uvc_Format::Yuyv:
        case Uvc_Format::Grey16:
        case Uvc_Format::Rgb565: return width * 2;
        case Uvc_Format::Rgb24: return width * 3;
        default: return width;
    }
}

// The record of one of the stream's mapped buffers.
v4l2_buffer Buffer_Record(uint32_t index) {
    v4l2_buffer buffer{};
    buffer.index = index;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    return buffer;
}

// Copies rows of row bytes from a source whose rows lie stride bytes apart.
void Copy_Rows(const uint8_t* source, std::size_t stride, uint8_t* destination, std::size_t row,
               std::size_t rows) {
    // The destination rows are laid end to end, so the padding between row and stride is dropped
    // on the way.
    for (std::size_t r = 0; r < rows; ++r) std::memcpy(destination + r * row, source + r * stride, row);
}

}  // namespace

// Turns the driver's format number into the engine's code. Both JPEG numbers share one code, since
// their frames take the same decoding path. A format without a match becomes Unknown, and
// Discover_Pixel_Formats still lists it.
int32_t V4l2_Format_Code(uint32_t fourcc) {
    switch (fourcc) {
        case V4L2_PIX_FMT_GREY: return Uvc_Format::Grey8;
        case V4L2_PIX_FMT_YUYV: return Uvc_Format::Yuyv;
        case V4L2_PIX_FMT_YUV420: return Uvc_Format::Yu12;
        case V4L2_PIX_FMT_MJPEG:
        case V4L2_PIX_FMT_JPEG: return Uvc_Format::Mjpeg;
        case V4L2_PIX_FMT_SRGGB8: return Uvc_Format::Rggb8;
        case V4L2_PIX_FMT_SGBRG8: return Uvc_Format::Gbrg8;
        case V4L2_PIX_FMT_SGRBG8: return Uvc_Format::Grbg8;
        case V4L2_PIX_FMT_SBGGR8: return Uvc_Format::Bggr8;
        case V4L2_PIX_FMT_Y16: return Uvc_Format::Grey16;
        case V4L2_PIX_FMT_RGB565: return Uvc_Format::Rgb565;
        default: return Uvc_Format::Unknown;
    }
}

v4l2_Processor::v4l2_Processor(V4l2_Io& io) : io_(io) {}

// Calls the device directly instead of going through Close_Camera, because that can throw when the
// stream does not stop, and an exception leaving a destructor ends the program. The buffers are
// unmapped before the descriptor is closed.
v4l2_Processor::~v4l2_Processor() {
    // A device left open would keep its buffers and its stream; nothing is
    // reported from here.
    for (Mapped_Buffer& b : buffers_)
        if (b.start != nullptr) io_.Unmap(b.start, b.length);
    buffers_.clear();
    const int fd = fd_.exchange(-1);
    if (fd >= 0) io_.Close(fd);
}

// Keeps the full text in last_error_ before throwing it. Callers pass the reason as a finished
// string, so nothing done in here can change the errno it was made from.
void v4l2_Processor::Throw_Error(const std::string& context, const std::string& reason) {
    last_error_ = context + ": " + reason;
    throw std::runtime_error(last_error_);
}

// ---- Listing.

int v4l2_Processor::Count_Formats(int fd, int& ending) const {
    // Reports why the listing stopped: the errno of the call that failed, or 0 if the limit cut it
    // off. EINVAL is the usual end of a list, while EACCES makes Scan_Devices treat the device as
    // still starting up.
    ending = 0;
    int count = 0;
    for (uint32_t index = 0; index < Enumeration_Limit; ++index) {
        v4l2_fmtdesc format{};
        format.index = index;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_.Ioctl(fd, VIDIOC_ENUM_FMT, &format) != 0) {
            ending = errno;
            break;
        }
        ++count;
    }
    return count;
}

// Counts the nodes that open and list at least one capture format. One camera can own several
// nodes, and those without a capture format, such as metadata nodes, drop out here. Scan_Devices
// applies the same test in the same order, so an index below this count normally finds its entry
// there.
uint16_t v4l2_Processor::Count_Cameras() {
    device_count_ = 0;
    for (int n = 0; n < Node_Count; ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        const int fd = io_.Open(path.c_str(), O_RDWR);
        if (fd < 0) continue;
        int ending = 0;
        if (Count_Formats(fd, ending) > 0) ++device_count_;
        io_.Close(fd);
    }
    return device_count_;
}

// Builds a new device list and swaps it in at the end. With a count of 0 it returns at once and
// leaves the old list as it was, so Count_Cameras has to run before it.
void v4l2_Processor::Scan_Devices() {
    if (device_count_ == 0) return;
    std::vector<V4l2_Device_Entry> found;
    for (int n = 0; n < Node_Count; ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        const int fd = io_.Open(path.c_str(), O_RDWR);
        if (fd < 0) continue;
        int ending = 0;
        if (Count_Formats(fd, ending) == 0) {
            io_.Close(fd);
            continue;
        }
        V4l2_Device_Entry entry;
        if (ending == EACCES) {
            // The device is still starting up.
            entry.name = Initialising_Name;
            // An entry made here has a name but no path or bus, so Reset_Connection cannot match
            // it to a port. The reason is overwritten for each device found; the last one stands
            // and heads the error when a reconnection fails.
            scan_reason_ = std::strerror(EACCES);
        } else {
            v4l2_capability caps{};
            if (io_.Ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
                const std::string card = Field_Text(caps.card);
                // Drivers may repeat the name after a colon: "UVC Camera: UVC Camera" is cut to
                // "UVC Camera". If there is no colon followed by a space, find gives npos and the
                // whole text is kept.
                entry.name = card.substr(0, card.find(": "));
                entry.bus_info = Field_Text(caps.bus_info);
                entry.driver_name = Field_Text(caps.driver);
            } else {
                entry.name = entry.bus_info = entry.driver_name = "<ERROR>";
            }
            entry.device_path = path;
            scan_reason_ = Not_On_Port;
        }
        io_.Close(fd);
        found.push_back(std::move(entry));
    }
    devices_ = std::move(found);
}

// Checks against the last count, not against the device list, which may be empty or shorter by
// now. Callers that go on to read devices_ therefore compare the index with its size as well.
void v4l2_Processor::Check_Camera_Index(int index) const {
    if (device_count_ == 0) throw std::runtime_error("No V4L2 cameras found");
    if (index < 0 || index >= device_count_) throw std::runtime_error("Internal error in the V4L2 subsystem");
}

// Scans the devices again on every call, which opens each node in turn. That scan is also what
// fills the list Open_Camera takes its path from.
std::string v4l2_Processor::Get_Camera_Name(int index) {
    Check_Camera_Index(index);
    Scan_Devices();
    // A device unplugged since the count.
    if (static_cast<std::size_t>(index) >= devices_.size())
        throw std::runtime_error("Internal error in the V4L2 subsystem");
    return devices_[static_cast<std::size_t>(index)].name;
}

// ---- Opening and formats.

void v4l2_Processor::Open_Camera(int camera) {
    Check_Camera_Index(camera);
    // A second open is logged and ignored, even for a different camera; the current one has to be
    // closed first.
    if (open_.load()) {
        Log_Line("[V4L2] Camera already open", 33);
        return;
    }
    // No scan is made here, so this also catches an open before the list was ever filled.
    if (static_cast<std::size_t>(camera) >= devices_.size())
        throw std::runtime_error("Internal error in the V4L2 subsystem");
    const V4l2_Device_Entry& entry = devices_[static_cast<std::size_t>(camera)];
    const int fd = io_.Open(entry.device_path.c_str(), O_RDWR);
    if (fd < 0) Throw_Error("Cannot open camera", System_Error());
    fd_.store(fd);
    camera_name_ = entry.name;
    device_path_ = entry.device_path;
    bus_info_ = entry.bus_info;
    selected_device_ = camera;
    open_.store(true);
    Log_Line("[V4L2] Opened Camera", 33);
}

// Frames arrive in mapped buffers that are queued and dequeued, which needs the streaming
// capability as well as capture. A device that offers only plain reads is turned away here, before
// any format is set.
void v4l2_Processor::Query_Capabilities() {
    v4l2_capability caps{};
    if (io_.Ioctl(fd_.load(), VIDIOC_QUERYCAP, &caps) != 0)
        Throw_Error("Unable to query the camera", System_Error());
    if ((caps.capabilities & V4L2_CAP_VIDEO_CAPTURE) == 0)
        throw std::runtime_error("Camera does not support video capture");
    if ((caps.capabilities & V4L2_CAP_STREAMING) == 0)
        throw std::runtime_error("Camera does not support video streaming");
}

// Fills formats_ and fourccs_ side by side: the same index names one format in both, and
// Selected_Fourcc relies on that. An entry left out of one list has to be left out of the other
// too.
void v4l2_Processor::Discover_Pixel_Formats() {
    formats_.clear();
    fourccs_.clear();
    format_count_ = 0;
    const int fd = fd_.load();
    std::vector<v4l2_fmtdesc> listed;
    for (uint32_t index = 0; index < Enumeration_Limit; ++index) {
        v4l2_fmtdesc format{};
        format.index = index;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_.Ioctl(fd, VIDIOC_ENUM_FMT, &format) != 0) break;
        listed.push_back(format);
    }
    if (listed.empty()) Throw_Error("No camera pixel formats found", System_Error());
    // The string and vector work below may change errno. The value is kept so that, if every
    // listed format is left out, the error still gives the reason the listing ended.
    const int ending = errno;

    for (const v4l2_fmtdesc& format : listed) {
        // Some drivers describe a format they have no name for by its GUID,
        // cut to the field; it is not offered.
        const std::string description = Field_Text(format.description);
        if (description == Guid_Description) continue;
        formats_.push_back({(format.flags & V4L2_FMT_FLAG_COMPRESSED) != 0 ? "Compressed" : "Uncompressed",
                            description, V4l2_Format_Code(format.pixelformat)});
        fourccs_.push_back(format.pixelformat);
    }
    if (formats_.empty()) {
        errno = ending;
        Throw_Error("No camera pixel formats found", System_Error());
    }
    format_count_ = static_cast<uint16_t>(formats_.size());
}

// Guards against a selection that was never made as well as one left over from a longer list.
uint32_t v4l2_Processor::Selected_Fourcc() const {
    if (selected_format_ < 0 || static_cast<std::size_t>(selected_format_) >= fourccs_.size())
        throw std::runtime_error("Camera pixel format not initialised");
    return fourccs_[static_cast<std::size_t>(selected_format_)];
}

// Asks for the sizes of the selected format only, so the pixel format has to be chosen first. The
// driver's listing is read to its end before any entry is judged, and a driver that lists none is
// an error.
void v4l2_Processor::Discover_Resolutions() {
    if (device_count_ == 0) throw std::runtime_error("Internal error while processing the v4l2 camera");
    const uint32_t fourcc = Selected_Fourcc();
    const int fd = fd_.load();
    std::vector<v4l2_frmsizeenum> listed;
    for (uint32_t index = 0; index < Enumeration_Limit; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = fourcc;
        if (io_.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
        listed.push_back(size);
    }
    if (listed.empty()) Throw_Error("No camera resolution formats found", System_Error());

    std::vector<Resolution_Entry> rows;
    bool last_stepwise = false;
    for (const v4l2_frmsizeenum& size : listed) {
        uint32_t width = 0;
        uint32_t height = 0;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            width = size.discrete.width;
            height = size.discrete.height;
            last_stepwise = false;
        } else if (size.type == V4L2_FRMSIZE_TYPE_STEPWISE) {
            // A stepwise range is offered as its largest size rather than as all its steps.
            width = size.stepwise.max_width;
            height = size.stepwise.max_height;
            last_stepwise = true;
        } else {
            // This includes drivers that report a continuous range of sizes.
            throw std::runtime_error("Unsupported resolution mode");
        }
        // A size the frame geometry cannot hold is not offered.
        if (width == 0 || height == 0 || width > 65535 || height > 65535) continue;
        rows.push_back({static_cast<uint16_t>(width), static_cast<uint16_t>(height)});
    }
    // Gives a range a smaller choice beside its maximum: 32 x 32 up to 1920 x 1080 is offered as
    // 1920 x 1080 and 640 x 480. If the driver will not take 640 x 480 unchanged,
    // Apply_Frame_Setup refuses it later.
    if (last_stepwise) rows.push_back({640, 480});

    Keep_Resolutions(std::move(rows));
}

// Answers the highest whole frame rate for the chosen size and format, and on the way keeps the
// frame interval that Apply_Frame_Setup sends to the driver. It should therefore run after the
// size and format are chosen and before the stream is set up.
int v4l2_Processor::Query_Frame_Rates() {
    if (frame_width_ == 0 || frame_height_ == 0) throw std::runtime_error("Output size not initialised");
    if (pixel_format_ == 0) throw std::runtime_error("Camera pixel format not initialised");
    const uint32_t fourcc = Selected_Fourcc();
    const int fd = fd_.load();
    uint32_t fastest = 0;
    bool last_discrete = false;
    for (uint32_t index = 0; index < Enumeration_Limit; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = fourcc;
        interval.width = frame_width_;
        interval.height = frame_height_;
        if (io_.Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            last_discrete = true;
            const v4l2_fract& d = interval.discrete;
            if (d.numerator == 0) continue;  // no rate to work out
            // An interval is seconds per frame, so the rate is its inverse, cut to a whole number:
            // 1/30 gives 30, and 1001/30000 gives 29.
            fastest = std::max(fastest, d.denominator / d.numerator);
            if (d.denominator > interval_denominator_) {
                interval_numerator_ = d.numerator;
                interval_denominator_ = d.denominator;
            }
        } else {
            last_discrete = false;
            // A range of intervals has no single value to pick, so 25 frames per second is asked
            // for.
            interval_numerator_ = 1;
            interval_denominator_ = 25;
        }
    }
    // The answer is also 9999 when the driver lists no intervals at all, since last_discrete
    // starts as false.
    if (!last_discrete) return 9999;
    return static_cast<int>(std::min<uint32_t>(fastest, std::numeric_limits<int>::max()));
}

// ---- Stream set-up.

void v4l2_Processor::Apply_Frame_Setup(bool& retry_may_help) {
    const int fd = fd_.load();
    const uint32_t fourcc = Selected_Fourcc();
    // The driver writes what it settled on back into this record. VIDIOC_S_FMT can succeed with
    // another size or format than the one asked for, so success alone proves nothing and the
    // fields are compared below.
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = frame_width_;
    format.fmt.pix.height = frame_height_;
    format.fmt.pix.pixelformat = fourcc;
    if (io_.Ioctl(fd, VIDIOC_S_FMT, &format) != 0)
        Throw_Error("Critical initialisation error #1", System_Error());
    // The engine's buffers are made for the size and format chosen: a driver
    // that changed either would deliver frames that do not fit them.
    const v4l2_pix_format& set = format.fmt.pix;
    if (set.width != frame_width_ || set.height != frame_height_ || set.pixelformat != fourcc)
        Throw_Error("Critical initialisation error #1",
                    "The camera gives " + std::to_string(set.width) + " x " + std::to_string(set.height) +
                        " " + Fourcc_Text(set.pixelformat) + " frames instead of " +
                        std::to_string(frame_width_) + " x " + std::to_string(frame_height_) + " " +
                        Fourcc_Text(fourcc));
    // The driver's row length can exceed the pixels' own bytes, for example 704 for a grey row of
    // 640. Deliver uses it to decide whether rows must be copied one by one.
    line_bytes_ = set.bytesperline;

    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The current parameters are read first, so that the fields not set below go back to the
    // driver as it gave them.
    if (io_.Ioctl(fd, VIDIOC_G_PARM, &parameters) != 0)
        Throw_Error("Critical initialisation error #2", System_Error());
    parameters.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    parameters.parm.capture.timeperframe.numerator = interval_numerator_;
    parameters.parm.capture.timeperframe.denominator = interval_denominator_;
    if (io_.Ioctl(fd, VIDIOC_S_PARM, &parameters) != 0) {
        // Set for a refused frame interval only; the other failures here leave the caller's flag
        // as it was.
        retry_may_help = true;
        Throw_Error("Critical initialisation error #3", System_Error());
    }
}

// Also clears up after a set-up that failed half way: entries not yet mapped still hold a null
// start and are passed over. Pointers into the buffers are dead afterwards, and mapped_ tells
// Dequeue_Frame so.
void v4l2_Processor::Release_Buffers() {
    for (Mapped_Buffer& b : buffers_)
        if (b.start != nullptr) io_.Unmap(b.start, b.length);
    buffers_.clear();
    mapped_ = false;
}

// Asks the driver for buffers, maps each one and queues them all, so that the stream can be
// started next. If a step fails after the mapping began, everything mapped so far is released
// before the error is thrown. The warning flag is only ever raised, never cleared, so the caller
// sets it to false beforehand.
void v4l2_Processor::Init_Transfer_Buffers(bool& warning, std::string& warning_text) {
    // Buffers still mapped would keep the driver from making new ones.
    if (!buffers_.empty()) Release_Buffers();
    const int fd = fd_.load();
    int32_t count = Default_Buffers;
    if (state_ != nullptr) {
        count = state_->transfer_buffers.load();
        // Accepts 0 to 42. A setting of 50 becomes 32 and is written back, so the shared state
        // shows the number really asked for.
        if (count < 0 || count > Most_Buffers) {
            count = Default_Buffers;
            state_->transfer_buffers.store(count);
            Log_Line_Value("[V4L2] Buffer level error, normalising to ", count, 31);
        }
    }
    // The driver overwrites the count with what it granted, which may differ from what was asked.
    // The code after a request therefore reads request_.count, not the argument.
    const auto request = [&](uint32_t buffers) {
        request_ = v4l2_requestbuffers{};
        request_.count = buffers;
        request_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request_.memory = V4L2_MEMORY_MMAP;
        return io_.Ioctl(fd, VIDIOC_REQBUFS, &request_) == 0;
    };
    if (!request(static_cast<uint32_t>(count))) Throw_Error("Buffer Error #1", System_Error());

    if (request_.count < 2) {
        warning_text = One_Buffer_Warning;
        if (!request(1)) Throw_Error("Buffer Error #2", System_Error());
        if (request_.count == 0) Throw_Error("Buffer Error #2", "The camera gave no buffer");
        Log_Line("[V4L2] Allocating 1 buffer", 37);
        warning = true;
    } else {
        Log_Line("[V4L2] Allocating " + std::to_string(request_.count) + " buffers", 37);
    }

    const uint32_t granted = std::min(request_.count, Buffer_Limit);
    // The whole list is made with null starts before any mapping, which lets Release_Buffers tell
    // mapped entries from the rest.
    buffers_.assign(granted, Mapped_Buffer{});
    for (uint32_t i = 0; i < granted; ++i) {
        v4l2_buffer buffer = Buffer_Record(i);
        if (io_.Ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0) {
            // Taken before the release, because unmapping can change errno and the message would
            // then name the wrong cause.
            const std::string reason = System_Error();
            Release_Buffers();
            Throw_Error("Buffer Error #4", reason);
        }
        // The length and offset come from the query just above; the offset is the driver's token
        // for this buffer. The mapping has to be shared, or the frames the driver writes would not
        // be sure to show up here.
        void* start = io_.Map(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        if (start == MAP_FAILED) {
            const std::string reason = System_Error();
            Release_Buffers();
            Throw_Error("Buffer Error #5", reason);
        }
        buffers_[i] = {start, buffer.length};
    }
    // The driver fills only buffers that are in its queue, so all of them are handed over before
    // the stream starts.
    for (uint32_t i = 0; i < granted; ++i) {
        v4l2_buffer buffer = Buffer_Record(i);
        if (io_.Ioctl(fd, VIDIOC_QBUF, &buffer) != 0) {
            const std::string reason = System_Error();
            Release_Buffers();
            Throw_Error("Buffer Error #6", reason);
        }
    }
    // Set last, so that Dequeue_Frame never takes a half-finished set for a usable one.
    mapped_ = true;
}

void v4l2_Processor::Start_Streaming() {
    if (Is_Control_Available(V4L2_CID_EXPOSURE_ABSOLUTE)) {
        try {
            // V4L2 counts absolute exposure in units of 100 microseconds, so 330 is 33 ms. The
            // stream starts without it if the camera refuses.
            Set_Exposure(330);
        } catch (const std::exception& e) {
            Log_Line(std::string("[V4L2] unable to set initial exposure : ") + e.what(), 31);
        }
    } else {
        Log_Line("[V4L2] Unable to set the exposure, absolute exposure not supported by the camera.", 31);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.Ioctl(fd_.load(), VIDIOC_STREAMON, &type) != 0)
        Throw_Error("Unable to start streaming", System_Error());
    // The driver numbers the frames of each stream from its start.
    Restart_Frame_Sequence();
    try {
        // A camera without this private control makes the call throw; that is logged and the
        // stream goes on.
        Set_Control(static_cast<int>(Control_Roi_Reset), 0, "");
    } catch (...) {
        Log_Line("[V4L2] ROI: Not supported for the connected camera.", 37);
    }
    // Frames are let through only now that the stream is running.
    exposure_blocked_.store(false);
    streaming_ = true;
}

// Stopping the stream also takes every buffer out of the driver's queues, filled or not. They have
// to be queued again before frames can arrive, which Init_Transfer_Buffers does on resuming.
void v4l2_Processor::Stream_Off() {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.Ioctl(fd_.load(), VIDIOC_STREAMOFF, &type) != 0)
        Throw_Error("Unable to deactivate streaming", System_Error());
}

// Nonzero resumes and 0 pauses; asking for the state already in force does nothing. A pause gives
// up the buffers as well, so resuming makes, maps and queues a new set before the stream is
// started.
void v4l2_Processor::Pause_Streaming(int resume) {
    if (resume != 0) {
        if (!paused_.load()) return;
        bool warning = false;
        std::string dropped;
        // A warning about a single buffer is dropped here and not shown to the user again.
        Init_Transfer_Buffers(warning, dropped);
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io_.Ioctl(fd_.load(), VIDIOC_STREAMON, &type) != 0)
            Throw_Error("Unable to start streaming", System_Error());
        Restart_Frame_Sequence();
        exposure_blocked_.store(false);
        // Cleared only once the stream runs: after a failed resume the camera still counts as
        // paused, and resuming can be tried again.
        paused_.store(false);
        Log_Line("[V4L2] Streaming unpaused", 37);
        return;
    }
    if (paused_.load()) return;
    // The stream stops before the buffers are unmapped, so the driver is no longer filling them
    // when they go.
    Stream_Off();
    if (mapped_) Release_Buffers();
    if (long_exposure_.load()) Post_Exposure_Restarted();
    mapped_ = false;
    paused_.store(true);
    Log_Line("[V4L2] Streaming paused", 37);
}

// ---- Frames.

int v4l2_Processor::Frame_Wait_Limit_Ms() const {
    // The limit is the exposure plus a margin of 5 seconds, at most a day, which still fits an
    // int. An exposure of 330 is 33 ms and gives 5033 ms; one of 6,000,000 is 600 seconds and
    // gives 605,000 ms. Relative exposure values have no time unit, so the margin alone applies to
    // them.
    constexpr int64_t Margin_Ms = 5000;
    constexpr int64_t Longest_Ms = 24LL * 3600 * 1000;
    int64_t exposure_ms = 0;
    if (state_ != nullptr && absolute_exposure_) exposure_ms = std::max<int64_t>(0, state_->exposure.load() / 10);
    return static_cast<int>(std::min(exposure_ms + Margin_Ms, Longest_Ms));
}

// Brings one driver buffer into the layout the engine expects. JPEG data is decoded, rows without
// padding are copied as one block, and padded rows are copied one at a time with the padding left
// out. Padded frames that arrive short throw before anything is written, and Dequeue_Frame then
// returns the buffer and passes the error on.
void v4l2_Processor::Deliver(const uint8_t* data, std::size_t used, uint8_t* destination) {
    const int32_t code = pixel_format_;
    if (Uvc_Format::Is_Jpeg(code)) {
        Decode_Jpeg(data, destination, used);
        return;
    }
    const std::size_t width = frame_width_;
    const std::size_t height = frame_height_;
    const std::size_t room = Uvc_Fetch_Bytes(code, width, height);
    const std::size_t packed = Packed_Frame_Bytes(code, width, height);
    if (packed == 0 || room == 0) {
        // A format the engine has no buffer for: nothing is written.
        return;
    }
    const std::size_t row = Packed_Row_Bytes(code, width);
    // A line length of 0, from a driver that does not state it, also counts as unpadded.
    if (line_bytes_ <= row) {
        Copy_Whole_Frame(data, used, packed, destination, room);
        return;
    }
    // Rows padded to the driver's line length.
    const std::size_t stride = line_bytes_;
    // The last row needs no padding after it. Grey 640 x 480 with lines of 704 bytes needs 704 x
    // 479 + 640 = 337,856 bytes.
    std::size_t needed = stride * (height - 1) + row;
    if (code == Uvc_Format::Yu12) {
        const std::size_t chroma_rows = height / 2;
        const std::size_t chroma_stride = stride / 2;
        // The colour planes are padded to half the line length. For 640 x 480 with lines of 704
        // this comes to 337,920 + 2 x 352 x 240 = 506,880 bytes.
        needed = stride * height + 2 * chroma_stride * chroma_rows;
        if (used < needed)
            throw std::runtime_error("Incomplete frame from the camera (" + std::to_string(used) + " of " +
                                     std::to_string(needed) + " bytes)");
        const std::size_t chroma_row = width / 2;
        Copy_Rows(data, stride, destination, width, height);
        const uint8_t* u = data + stride * height;
        // The planes are packed behind each other in the destination: at 640 x 480 the first
        // colour plane starts at 307,200 and the second at 307,200 + 320 x 240 = 384,000.
        uint8_t* out = destination + width * height;
        Copy_Rows(u, chroma_stride, out, chroma_row, chroma_rows);
        Copy_Rows(u + chroma_stride * chroma_rows, chroma_stride, out + chroma_row * chroma_rows, chroma_row,
                  chroma_rows);
        return;
    }
    if (used < needed)
        throw std::runtime_error("Incomplete frame from the camera (" + std::to_string(used) + " of " +
                                 std::to_string(needed) + " bytes)");
    // The row count is also held to what fits in room, so the copy cannot run past the size worked
    // out for the destination.
    Copy_Rows(data, stride, destination, row, std::min(height, room / row));
}

// Waits for a filled buffer, delivers its frame and queues the buffer again. False means there is
// no frame and no fault, because exposures are blocked or the capture is stopping; real failures
// throw.
bool v4l2_Processor::Dequeue_Frame(uint8_t* destination) {
    if (exposure_blocked_.load()) {
        // The exchange lets the message through once per blocked spell; the flag is cleared below
        // as soon as a fetch gets past the block. The short sleep keeps a caller that asks again
        // at once from spinning.
        if (!blocked_logged_.exchange(true)) Log_Line("[V4L2] Blocking exposure", 37);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    blocked_logged_.store(false);
    if (long_exposure_.load()) Post_Exposure_Started();
    if (state_ != nullptr && state_->output_format.load() == 5) Stamp_Frame_Time();
    if (!mapped_ || buffers_.empty()) throw std::runtime_error("The camera has no buffers to fill");

    const int fd = fd_.load();
    const int limit_ms = Frame_Wait_Limit_Ms();
    // A steady clock, so that setting the system time can neither cut the wait short nor draw it
    // out.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The short steps let a stop be noticed within about a tenth of a second, even when the
        // limit is hours away.
        const int ready = io_.Wait_For_Frame(fd, Wait_Step_Ms);
        if (ready > 0) break;
        if (ready < 0) throw std::runtime_error(System_Error());
        // The loop is ending: the fetch returns without a frame.
        if (state_ != nullptr && !state_->running.load()) return false;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (waited >= limit_ms)
            throw std::runtime_error("The camera delivered no frame for " + std::to_string(waited / 1000) +
                                     " seconds");
    }

    // The index given here does not choose a buffer: the driver puts in the number of the one it
    // has filled.
    v4l2_buffer buffer = Buffer_Record(0);
    if (io_.Ioctl(fd, VIDIOC_DQBUF, &buffer) != 0) throw std::runtime_error(System_Error());
    if (buffer.index >= buffers_.size()) throw std::runtime_error("The camera returned a buffer it was not given");
    // A gap in the driver's frame numbers: frames it dropped, its queue full.
    Note_Frame_Sequence(buffer.sequence);

    // A driver that leaves bytesused at 0 is taken to have filled the whole buffer, so a length of
    // 614,400 gives 614,400 used bytes.
    const Mapped_Buffer& mapped = buffers_[buffer.index];
    // What the driver says it filled, never more than the buffer holds.
    const std::size_t used = buffer.bytesused == 0 ? mapped.length : std::min<std::size_t>(buffer.bytesused, mapped.length);
    // The copy is made while the buffer is out of the driver's queue. Queued any earlier, it could
    // be overwritten by the next frame half way through.
    try {
        Deliver(static_cast<const uint8_t*>(mapped.start), used, destination);
    } catch (...) {
        // The buffer goes back to the driver whatever became of its frame.
        io_.Ioctl(fd, VIDIOC_QBUF, &buffer);
        // The result of the requeue is not looked at, so the caller gets the error that spoiled
        // the frame and not a later one.
        throw;
    }
    if (io_.Ioctl(fd, VIDIOC_QBUF, &buffer) != 0) throw std::runtime_error(System_Error());
    return true;
}

int v4l2_Processor::Get_Dropped_Frames(int reset) { return Dropped_Since_Reset(Sequence_Dropped_Frames(), reset); }

// Without a frame only the miss is noted and the software controls are skipped, as they would
// otherwise be applied to whatever the buffer held before. They also wait until their settings
// have been saved in the shared state.
void v4l2_Processor::Fetch_Frame_8(uint8_t* destination) {
    if (!Dequeue_Frame(destination)) {
        Note_No_Frame();
        return;
    }
    if (state_ == nullptr || !state_->software_controls_saved.load()) return;
    Apply_Video_Software_Controls(pixel_format_, destination, frame_width_, frame_height_, lookup_tables_, *state_);
}

// The frame is written as raw bytes into the 16-bit buffer.
void v4l2_Processor::Fetch_Frame_16(uint16_t* destination) {
    if (!Dequeue_Frame(reinterpret_cast<uint8_t*>(destination))) {
        Note_No_Frame();
        return;
    }
    // An Rgb565 sample packs three colours into one number, so its brightest and dimmest values
    // would say nothing about light.
    if (pixel_format_ == Uvc_Format::Rgb565) return;
    uint16_t brightest = 0;
    uint16_t dimmest = 0;
    // The 12 matches the depth Get_Bit_Depth_Info reports for Grey16; the two have to change
    // together.
    Frame_Levels_16(destination, static_cast<std::size_t>(frame_width_) * frame_height_, 12, state_, brightest,
                    dimmest);
    if (brightest_ != nullptr) *brightest_ = brightest;
    if (dimmest_ != nullptr) *dimmest_ = dimmest;
}

// ---- Controls.

void v4l2_Processor::Set_V4l2_Control(uint32_t id, int32_t value) {
    // Sends one value to the driver and throws if it is refused, so the change is logged only when
    // it took effect. Set_Auto_Gain relies on the exception to try its second control.
    v4l2_control control{};
    control.id = id;
    control.value = value;
    if (io_.Ioctl(fd_.load(), VIDIOC_S_CTRL, &control) != 0) throw std::runtime_error(System_Error());
    Log_Exposure_Change(static_cast<int>(id), value, "[V4L2]", false, false);
}

// The two automatic modes have their own methods, as each needs more than one plain call. A
// control without a V4L2 match and the software white balance are ignored without an error; any
// other number is sent to the driver, which may refuse it.
void v4l2_Processor::Set_Control(int sdk_id, int value, const std::string&) {
    switch (sdk_id) {
        case V4L2_CID_AUTOGAIN: Set_Auto_Gain(value); return;
        case V4L2_CID_EXPOSURE_AUTO: Set_Auto_Exposure(value); return;
        case Control_Not_Available:
        case Feature_Software_Auto_Wb: return;
        default: Set_V4l2_Control(static_cast<uint32_t>(sdk_id), value); return;
    }
}

// The control changes with the mode found earlier: absolute exposure is a time, relative exposure
// a driver-defined number. A 64-bit value is held to the 32 bits a control takes, so 3,000,000,000
// becomes 2,147,483,647. The block on exposures is lifted only after the driver has accepted the
// value.
void v4l2_Processor::Set_Exposure(int64_t exposure) {
    const uint32_t id = absolute_exposure_ ? V4L2_CID_EXPOSURE_ABSOLUTE : V4L2_CID_EXPOSURE;
    const int32_t value = static_cast<int32_t>(
        std::clamp<int64_t>(exposure, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    Set_V4l2_Control(id, value);
    Log_Exposure_Change(static_cast<int>(id), value, "[V4L2]", true, absolute_exposure_);
    exposure_blocked_.store(false);
}

// Sends the stored exposure again after a tenth of a second. A refusal is logged and not passed
// on, so callers need not catch it.
void v4l2_Processor::Reapply_Exposure() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    try {
        Set_Exposure(state_ != nullptr ? state_->exposure.load() : 0);
    } catch (const std::exception&) {
        Log_Line("[V4L2] Unable to re-apply exposure", 31);
    }
}

// A value of 1 lets the camera choose the exposure time; any other value makes it manual.
void v4l2_Processor::Set_Auto_Exposure(int on) {
    v4l2_control control{};
    control.id = V4L2_CID_EXPOSURE_AUTO;
    control.value = on == 1 ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL;
    bool switched = false;
    // A refused switch is tried up to 20 times with no pause between. If none succeeds the method
    // returns quietly and the exposure is left alone.
    for (int attempt = 0; attempt < 20 && !switched; ++attempt)
        switched = io_.Ioctl(fd_.load(), VIDIOC_S_CTRL, &control) == 0;
    if (!switched) return;
    // The automatic mode may have left the camera at a time of its own, so the stored exposure is
    // sent again. Here it is held to 0 or more, as an absolute time cannot be negative.
    if (control.value == V4L2_EXPOSURE_MANUAL) {
        const int64_t exposure = state_ != nullptr ? state_->exposure.load() : 0;
        Set_V4l2_Control(V4L2_CID_EXPOSURE_ABSOLUTE,
                         static_cast<int32_t>(std::clamp<int64_t>(exposure, 0, std::numeric_limits<int32_t>::max())));
    }
}

// Tries the standard control first and the private one only if that is refused. If both fail, the
// second exception reaches the caller.
void v4l2_Processor::Set_Auto_Gain(int on) {
    if (on > 1) throw std::runtime_error("Invalid gain flag");
    try {
        Set_V4l2_Control(V4L2_CID_AUTOGAIN, on);
    } catch (const std::exception&) {
        Set_V4l2_Control(Control_Auto_Gain_Fallback, on);
    }
}

int v4l2_Processor::Read_Control(int sdk_id) {
    v4l2_control control{};
    control.id = static_cast<uint32_t>(sdk_id);
    if (io_.Ioctl(fd_.load(), VIDIOC_G_CTRL, &control) != 0) throw std::runtime_error(System_Error());
    return control.value;
}

// Asks the driver for a control's limits. On failure the default, minimum and maximum keep the
// caller's values, though flag may already be 1.
bool v4l2_Processor::Get_Control_Range(int sdk_id, int& default_value, int& minimum, int& maximum, int& flag) {
    if (sdk_id == Control_Not_Available) return false;
    flag = 1;
    v4l2_queryctrl query{};
    query.id = static_cast<uint32_t>(sdk_id);
    if (io_.Ioctl(fd_.load(), VIDIOC_QUERYCTRL, &query) == 0) {
        default_value = query.default_value;
        minimum = query.minimum;
        maximum = query.maximum;
        Log_Exposure_Range(sdk_id, maximum, minimum, default_value, "V4L2", false);
        return true;
    }
    if (static_cast<uint32_t>(sdk_id) == V4L2_CID_EXPOSURE_ABSOLUTE) {
        // A query that fails for absolute exposure changes more than the answer: from here on
        // Set_Exposure uses the relative control and Frame_Wait_Limit_Ms no longer counts the
        // exposure time.
        absolute_exposure_ = false;
        Log_Line("[V4L2] Exposure is operating in relative mode", 37);
    }
    return false;
}

// Tries absolute exposure first and relative second. Once the absolute control has been found
// missing, absolute_exposure_ stays false here, so later calls go straight to the relative one.
// With neither, the limits come back as 0 with an answer of false.
bool v4l2_Processor::Discover_Exposure_Range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                             int& flag) {
    Log_Line("[V4L2] Discovering exposure capabilities", 37);
    int d = 0;
    int lo = 0;
    int hi = 0;
    int f = 0;
    if (absolute_exposure_) {
        if (Get_Control_Range(V4L2_CID_EXPOSURE_ABSOLUTE, d, lo, hi, f)) {
            default_value = d;
            minimum = lo;
            maximum = hi;
            flag = f;
            Log_Exposure_Range(V4L2_CID_EXPOSURE_ABSOLUTE, hi, lo, d, "V4L2", true);
            Log_Line("[V4L2] Discovered absolute exposure control", 37);
            return true;
        }
        Log_Line("[V4L2] Absolute exposure control not found, will try relative", 37);
        absolute_exposure_ = false;
    }
    if (Get_Control_Range(V4L2_CID_EXPOSURE, d, lo, hi, f)) {
        default_value = d;
        minimum = lo;
        maximum = hi;
        flag = f;
        Log_Exposure_Range(V4L2_CID_EXPOSURE, hi, lo, d, "V4L2", true);
        Log_Line("[V4L2] Discovered relative exposure control", 37);
        return true;
    }
    default_value = 0;
    minimum = 0;
    maximum = 0;
    flag = 1;
    return false;
}

// Turns the program's control numbers into V4L2 ids or into the feature numbers above; 4 becomes
// the gain, for example. A number not listed gives Control_Not_Available, which Set_Control
// ignores and Is_Control_Available answers with false, so callers can pass the result on
// unchecked.
int v4l2_Processor::Map_Control_Id(int control) {
    switch (control) {
        case 4: return V4L2_CID_GAIN;
        case 5: return V4L2_CID_GAMMA;
        case 6: return V4L2_CID_BRIGHTNESS;
        case 7: return V4L2_CID_CONTRAST;
        case 8: return V4L2_CID_SHARPNESS;
        case 9: return V4L2_CID_HUE;
        case 10: return V4L2_CID_SATURATION;
        case 11: return V4L2_CID_RED_BALANCE;
        case 13: return V4L2_CID_BLUE_BALANCE;
        case 14: return V4L2_CID_WHITE_BALANCE_TEMPERATURE;
        case 22: return Feature_2020121401;
        case 36: return Feature_20201011;
        case 37: return Feature_Grey_Transform;
        case 41: return Feature_Flip;
        case 45: return V4L2_CID_AUTOGAIN;
        case 46: return V4L2_CID_EXPOSURE_AUTO;
        case 47: return V4L2_CID_AUTO_WHITE_BALANCE;
        case 48: return static_cast<int>(Control_Auto_Gain_Fallback);
        case 54: return Feature_2022050501;
        case 55: return Feature_2021092501;
        case 77: return Feature_Exposure_Mode;
        default: return Control_Not_Available;
    }
}

// The features handled in software are answered without asking the driver. Everything else is a
// query to the device, so the answer needs an open camera and costs a system call each time.
bool v4l2_Processor::Is_Control_Available(int sdk_id) {
    switch (sdk_id) {
        case Feature_Flip:
        case Feature_2020121401: return true;
        case Feature_Exposure_Mode:
        case Control_Not_Available: return false;
        case Feature_Grey_Transform:
        case Feature_20201011:
        case Feature_Software_Auto_Wb:
        case Feature_2021092501:
        case Feature_2022050501:
            // This rests on the numeric order of the format codes: all from just after Grey8 up to
            // Jpeg, with Rgb24 added. Grey8 itself is left out, and a new code placed inside that
            // range would be taken in.
            return (pixel_format_ >= Uvc_Format::Grey8 + 1 && pixel_format_ <= Uvc_Format::Jpeg) ||
                   pixel_format_ == Uvc_Format::Rgb24;
        default: {
            v4l2_queryctrl query{};
            query.id = static_cast<uint32_t>(sdk_id);
            return io_.Ioctl(fd_.load(), VIDIOC_QUERYCTRL, &query) == 0;
        }
    }
}

// Red and blue are looked for separately, and each falls back on the colour temperature. A camera
// with only the temperature gives red and blue as 0 and the temperature in white_balance. Green
// stays 0, and a camera that offers neither way throws.
void v4l2_Processor::Get_White_Balance(int& red, int& green, int& blue, int& white_balance) {
    red = green = blue = white_balance = 0;
    if (Is_Control_Available(V4L2_CID_RED_BALANCE))
        red = Read_Control(V4L2_CID_RED_BALANCE);
    else if (Is_Control_Available(V4L2_CID_WHITE_BALANCE_TEMPERATURE))
        white_balance = Read_Control(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    else
        throw std::runtime_error("White balance not available");
    if (Is_Control_Available(V4L2_CID_BLUE_BALANCE))
        blue = Read_Control(V4L2_CID_BLUE_BALANCE);
    else if (Is_Control_Available(V4L2_CID_WHITE_BALANCE_TEMPERATURE))
        white_balance = Read_Control(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    else
        throw std::runtime_error("White balance not available");
}

// The two axes are checked one by one, so a camera that lacks one control still gets the other. A
// position is set only when the camera has the control, which keeps Set_Control from throwing for
// an unknown id.
void v4l2_Processor::Set_Roi() {
    if (state_ == nullptr) return;
    if (Is_Control_Available(static_cast<int>(Control_Roi_X)))
        Set_Control(static_cast<int>(Control_Roi_X), state_->roi_x.load(), "");
    if (Is_Control_Available(static_cast<int>(Control_Roi_Y)))
        Set_Control(static_cast<int>(Control_Roi_Y), state_->roi_y.load(), "");
}

int v4l2_Processor::Get_Roi_Start(int& x, int& y) {
    // Gives the largest start position the driver allows on each axis, not the current one. x and
    // y are written only when both ranges are known; otherwise the answer is 0 and they keep their
    // values.
    int d = 0;
    int x_max = 0;
    int y_max = 0;
    int lo = 0;
    int flag = 0;
    if (!Get_Control_Range(static_cast<int>(Control_Roi_X), d, lo, x_max, flag)) return 0;
    if (!Get_Control_Range(static_cast<int>(Control_Roi_Y), d, lo, y_max, flag)) return 0;
    x = x_max;
    y = y_max;
    return 1;
}

// Sets the JPEG quality to the highest value the driver allows and hands nothing back. The result
// is not checked, so a camera without this control carries on as before.
void v4l2_Processor::Get_Jpeg_Quality() {
    v4l2_queryctrl query{};
    query.id = V4L2_CID_JPEG_COMPRESSION_QUALITY;
    const bool known = io_.Ioctl(fd_.load(), VIDIOC_QUERYCTRL, &query) == 0;
    v4l2_control control{};
    control.id = V4L2_CID_JPEG_COMPRESSION_QUALITY;
    control.value = known ? query.maximum : 0;
    io_.Ioctl(fd_.load(), VIDIOC_S_CTRL, &control);
}

// Works by asking for a short exposure of 330, or 33 ms, and raising the cancel flag in the shared
// state. That needs absolute exposure; without it nothing is changed and the answer is false. If
// the driver refuses the new exposure, the exception leaves before the flag is raised.
bool v4l2_Processor::Cancel_Exposure(int request) {
    Log_Line("[V4L2] Attempting to cancel exposure", 37);
    if (!Is_Control_Available(V4L2_CID_EXPOSURE_ABSOLUTE)) {
        Log_Line("[V4L2] Unable to cancel exposure - not supported by camera", 37);
        return false;
    }
    exposure_blocked_.store(request != 0);
    Set_Exposure(330);
    if (state_ != nullptr) state_->cancel_exposure.store(true);
    Log_Line("[V4L2] Exposure looks like it has been cancelled", 37);
    return true;
}

// Only sets the flag that Dequeue_Frame and Pause_Streaming read; nothing is sent to the camera.
void v4l2_Processor::Set_Long_Exposure_Mode(int on) {
    if (on == 1) {
        long_exposure_.store(true);
        Log_Line("[V4L2] Long Exposure Mode: ACTIVE", 37);
    } else {
        long_exposure_.store(false);
        Log_Line("V4L2] Short Exposure Mode: ACTIVE", 37);
    }
}

// ---- Answers by format.

int v4l2_Processor::Get_Bayer_Pattern() {
    // Raw formats state their own pattern. For the others a value is still answered: 1 for one
    // particular driver, otherwise 2.
    switch (pixel_format_) {
        case Uvc_Format::Rggb8: return 0;
        case Uvc_Format::Bggr8: return 1;
        case Uvc_Format::Gbrg8: return 2;
        case Uvc_Format::Grbg8: return 3;
        default: break;
    }
    // A negative selection turns into a very large index here, so the size check below rejects it
    // too.
    const std::size_t index = static_cast<std::size_t>(selected_device_);
    if (open_.load() && index < devices_.size() && devices_[index].driver_name == "gspca_sn9c20x") return 1;
    return 2;
}

int v4l2_Processor::Get_Sensor_Kind() {
    return pixel_format_ == Uvc_Format::Grey8 || pixel_format_ == Uvc_Format::Grey16 ? 2 : 0;
}

// True for every format that is not grey, so also for Yuyv and JPEG, which carry colour but no
// Bayer pattern. Is_Raw_Bayer tells those apart.
bool v4l2_Processor::Needs_Debayer() {
    return pixel_format_ != Uvc_Format::Grey8 && pixel_format_ != Uvc_Format::Grey16;
}

// Relies on the four Bayer codes lying next to each other, with Rggb8 first and Bggr8 last.
bool v4l2_Processor::Is_Raw_Bayer() {
    return pixel_format_ >= Uvc_Format::Rggb8 && pixel_format_ <= Uvc_Format::Bggr8;
}

void v4l2_Processor::Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) {
    is_16_bit = pixel_format_ == Uvc_Format::Grey16;
    // Grey16 samples are reported as 12-bit values in 16-bit words.
    adc_bits = is_16_bit ? 12 : 8;
}

// ---- Reconnection and closing.

void v4l2_Processor::Reset_Connection() {
    // Closes the old descriptor, lists the devices again and opens the one on the same bus. Only
    // the descriptor and the selection are restored: the format, the buffers and the stream have
    // to be set up again afterwards.
    if (mapped_ || !buffers_.empty()) Release_Buffers();
    const int old_fd = fd_.exchange(-1);
    if (old_fd >= 0) io_.Close(old_fd);
    // Closing the descriptor ended any stream.
    streaming_ = false;
    paused_.store(false);
    Log_Line("[V4L2] Camera is closed", 37);

    // The port the camera was plugged into when it was opened.
    std::string port = bus_info_;
    // The port is copied, because the scan below replaces the list it may come from. The bus is
    // compared and not the path, as a camera plugged in again can move, say, from /dev/video0 to
    // /dev/video2.
    if (port.empty() && camera_index_ < devices_.size()) port = devices_[camera_index_].bus_info;

    // The count has to be renewed first, because Scan_Devices does nothing while it is 0.
    if (Count_Cameras() == 0) throw std::runtime_error("No v4l2 cameras found");
    Scan_Devices();
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        // An unknown port matches nothing, so a different camera is not opened by chance.
        if (port.empty() || devices_[i].bus_info != port) continue;
        const int fd = io_.Open(devices_[i].device_path.c_str(), O_RDWR);
        if (fd < 0) Throw_Error("Cannot open camera", System_Error());
        fd_.store(fd);
        camera_index_ = static_cast<uint16_t>(i);
        selected_device_ = static_cast<int>(i);
        device_path_ = devices_[i].device_path;
        open_.store(true);
        Log_Line("[V4L2] Camera Opened", 37);
        return;
    }
    Throw_Error(scan_reason_, "Unable to find the camera");
}

// Undoes the set-up in reverse: automatic modes off, stream stopped, buffers unmapped, descriptor
// closed. The controls come first because they need the open descriptor. Closing a camera that is
// not open is only logged.
void v4l2_Processor::Close_Camera() {
    Log_Line("V4L2] Closing the camera", 37);
    if (!open_.load()) {
        Log_Line("[V4L2] Camera not open", 34);
        return;
    }
    if (streaming_) {
        try {
            Set_Auto_Exposure(0);
            Set_Auto_Gain(0);
        } catch (...) {
            // The camera keeps its automatic modes.
        }
        Stream_Off();
        streaming_ = false;
    }
    if (mapped_ || !buffers_.empty()) Release_Buffers();
    mapped_ = false;
    open_.store(false);
    paused_.store(false);
    // The swap leaves -1 behind, so the destructor does not close the same number again after the
    // system may have given it to another file.
    const int fd = fd_.exchange(-1);
    if (fd >= 0) io_.Close(fd);
    Log_Line("[V4L2] Closed Camera", 34);
}

// Forgets what was learned about formats and sizes. The device list and its count are left alone,
// and fourccs_ is cleared along with formats_ because the two share their indexes.
void v4l2_Processor::Class_Cleanup() {
    resolutions_.clear();
    formats_.clear();
    fourccs_.clear();
    resolution_count_ = 0;
    format_count_ = 0;
}

}  // namespace Korvinex
