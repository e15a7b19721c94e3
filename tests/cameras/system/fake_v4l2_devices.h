/*
 * Tests describe devices with plain structs, and the class turns each description into a live
 * device state that the overridden system calls act on. A descriptor from Open leads through a map
 * to a device index, and Ioctl sends each request to that device. A capture runs as S_FMT,
 * REQBUFS, QUERYBUF and Map, QBUF, STREAMON, then rounds of Wait_For_Frame, DQBUF and QBUF. One
 * lock guards the whole state, and the private helpers expect it to be held already. The query
 * methods read the same state under that lock, so a test may look while another thread streams.
 */
#pragma once
// A fake set of V4L2 device nodes behind the processor's system calls. Each
// device answers the ioctls the processor makes from its description
// (formats, sizes, intervals, controls, how many buffers it grants) and keeps
// the state a driver keeps (the format set, the buffers, which are queued,
// streaming), so tests can check what the processor asked and what it left
// behind. Frames are made when a buffer is dequeued, by the device's frame
// maker or as a ramp that moves with every frame.
//
// Every call is recorded in order ("open /dev/video0", "REQBUFS 4",
// "S_CTRL 9963776 330"). Calls may come from two threads.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include "cameras/system/v4l2_io.h"

namespace kvx_test {

// One entry of a format's size listing. For a type other than discrete, Enum_Sizes reports a range
// from 16x16 up to width x height in steps of 1, and Enum_Intervals answers only for exactly width
// x height.
struct Fake_Size {
    uint32_t type = V4L2_FRMSIZE_TYPE_DISCRETE;
    uint32_t width = 0;   // discrete size, or the stepwise maximum
    uint32_t height = 0;
    std::vector<v4l2_fract> intervals;  // discrete frame intervals
    bool stepwise_intervals = false;    // lists one stepwise interval instead
};

struct Fake_Format {
    uint32_t fourcc = V4L2_PIX_FMT_YUYV;
    std::string description = "YUYV 4:2:2";
    // Sets just the flag in the format listing. Set_Format decides by fourcc whether a format is
    // compressed, so this does not change the buffer size.
    bool compressed = false;
    std::vector<Fake_Size> sizes;
};

// A control's range is reported by QUERYCTRL but not applied: S_CTRL stores a value outside
// minimum and maximum as it is.
struct Fake_Control {
    int32_t minimum = 0;
    int32_t maximum = 255;
    int32_t default_value = 128;
    int32_t value = 128;
    // S_CTRL counts this down in the description itself, so a test can set it again through Change
    // while the device is in use.
    int failures = 0;  // this many sets fail (EIO) before one works
};

// Fills one frame into a buffer of length bytes; answers the bytes used.
using Frame_Maker = std::function<uint32_t(uint8_t* data, std::size_t length, uint64_t frame)>;

// What a test wants a device to be and how it should misbehave. The description stays inside the
// live state and is read on each call, so an edit through Change takes effect at the next call
// that reads the field; a format already set and buffers already granted keep their sizes.
struct Fake_Device {
    // Should be unique within a set: Open takes the last device with a matching node, while the
    // query methods read the first.
    int node = 0;  // "/dev/video" + node
    std::string card = "Fake Camera";
    std::string bus_info = "usb-0000:00:14.0-1";
    std::string driver = "uvcvideo";
    uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    int open_errno = 0;      // the node does not open
    int querycap_errno = 0;  // VIDIOC_QUERYCAP fails
    // An unlisted fourcc in VIDIOC_S_FMT is replaced by the first format here; with no formats at
    // all it is accepted unchanged.
    std::vector<Fake_Format> formats;
    int format_end_errno = EINVAL;  // how the format listing ends; EACCES while starting up
    std::map<uint32_t, Fake_Control> controls;
    // With 0, REQBUFS still succeeds but answers a count of 0, and STREAMON then fails with
    // EINVAL.
    uint32_t max_buffers = 32;   // buffers granted: at most this many
    uint32_t buffer_extra = 0;   // bytes each buffer holds past the frame
    uint32_t line_padding = 0;   // bytes after each row of the frame
    bool halve_size = false;     // VIDIOC_S_FMT answers half the size asked for
    int s_parm_errno = 0;
    int dqbuf_errno = 0;         // VIDIOC_DQBUF fails while set
    uint32_t dqbuf_index = UINT32_MAX;  // VIDIOC_DQBUF answers this index instead
    // Looked at in Wait_For_Frame only; a DQBUF made without waiting still gets a frame.
    bool hold_frames = false;    // no frame becomes ready
    int frame_gap_ms = 0;        // each frame becomes ready this long after it is waited for
    // Runs with the fake's lock held, so it must not call back into the fake, which would lock the
    // same non-recursive mutex twice.
    Frame_Maker frame;           // empty: a ramp
    // Frames the driver drops before each frame it hands out, in the order
    // they are dequeued from STREAMON on (none past the end): the frame's
    // sequence number moves on by that many more.
    std::vector<uint32_t> dropped_before;
};

class Fake_V4l2 : public Korvinex::V4l2_Io {
public:
    explicit Fake_V4l2(std::vector<Fake_Device> devices = {}) { Set_Devices(std::move(devices)); }

    // Replaces the device set (devices unplugged and plugged in); open
    // descriptors stay open, their devices gone.
    void Set_Devices(std::vector<Fake_Device> devices) {
        // Old states are moved, not copied, because moving a vector keeps its storage: pointers
        // handed out by Map stay valid and Unmap can still find them by address in gone_.
        std::lock_guard<std::mutex> hold(lock_);
        // The buffers of devices that go stay where they were mapped.
        for (Device_State& d : devices_) gone_.push_back(std::move(d));
        devices_.clear();
        for (Fake_Device& d : devices) {
            devices_.emplace_back();
            devices_.back().device = std::move(d);
        }
        // Descriptors are cut off even if the new set has a device at the same node, so the
        // processor must open it again. Until closed, such a descriptor gets ENODEV from Ioctl,
        // and Close on it succeeds.
        for (auto& [fd, index] : fds_) index = -1;
    }

    // Runs f on the description of the device at the node, under the lock.
    void Change(int node, const std::function<void(Fake_Device&)>& f) {
        // The lock is held while f runs, so f must not call other methods of this object.
        std::lock_guard<std::mutex> hold(lock_);
        for (Device_State& d : devices_)
            if (d.device.node == node) f(d.device);
    }

    // ---- What the processor did.

    std::vector<std::string> Calls() const {
        // Answers a copy, since another thread may add calls once the lock is released. The list
        // holds what was passed to Note: the listing ioctls, Map, Unmap and Wait_For_Frame leave
        // no entry.
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    // Compares the whole text, arguments included: "REQBUFS 4" does not count "REQBUFS 0". Use
    // Count_Prefix when the arguments do not matter.
    int Count(const std::string& call) const {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }
    // Calls that start with the text.
    int Count_Prefix(const std::string& prefix) const {
        std::lock_guard<std::mutex> hold(lock_);
        // rfind with position 0 can match only at the start, so it tests the prefix without
        // searching the rest. "S_CTRL 9963776 " counts the sets of that one control, whatever the
        // value.
        return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    void Clear_Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }
    // Off: calls are no longer recorded (a benchmark's long stream).
    void Record_Calls(bool on) {
        std::lock_guard<std::mutex> hold(lock_);
        record_ = on;
    }
    int Open_Descriptors() const {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(fds_.size());
    }
    // Counts over present and gone devices alike, so 0 means that every successful Map was matched
    // by an Unmap.
    int Mapped_Buffers() const {
        std::lock_guard<std::mutex> hold(lock_);
        return mapped_;
    }
    // The node whose device the descriptor was opened on, -1 for none.
    int Node_Of(int fd) const {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = fds_.find(fd);
        return it == fds_.end() || it->second < 0 ? -1 : devices_[it->second].device.node;
    }
    bool Streaming(int node) const {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Device_State& d : devices_)
            if (d.device.node == node) return d.streaming;
        return false;
    }
    // Buffers the device holds now. DQBUF takes one off and QBUF puts one back; STREAMOFF, or
    // closing the streaming descriptor, drops it to 0.
    int Queued(int node) const {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Device_State& d : devices_)
            if (d.device.node == node) return static_cast<int>(d.queued.size());
        return 0;
    }
    // Counts since the device was put in the set and goes on across streams, unlike the sequence
    // number, which STREAMON resets.
    uint64_t Frames_Delivered(int node) const {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Device_State& d : devices_)
            if (d.device.node == node) return d.frames;
        return 0;
    }
    // 0/0 until an S_PARM succeeds, and also for an unknown node.
    v4l2_fract Interval_Set(int node) const {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Device_State& d : devices_)
            if (d.device.node == node) return d.interval;
        return {};
    }
    // -1 stands for an unknown node or control, so it cannot be told from a control whose value is
    // -1.
    int32_t Control_Value(int node, uint32_t id) const {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Device_State& d : devices_)
            if (d.device.node == node) {
                auto it = d.device.controls.find(id);
                return it == d.device.controls.end() ? -1 : it->second.value;
            }
        return -1;
    }

    // ---- The system calls.

    int Open(const char* path, int) override {
        std::lock_guard<std::mutex> hold(lock_);
        Note(std::string("open ") + path);
        const std::string text = path;
        const std::string stem = "/dev/video";
        int index = -1;
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (text == stem + std::to_string(devices_[i].device.node)) index = static_cast<int>(i);
        if (index < 0) return Fail(ENOENT);
        // A refused open is still in the call list, because Note ran first, but it makes no
        // descriptor.
        if (devices_[index].device.open_errno != 0) return Fail(devices_[index].device.open_errno);
        // Numbers go up and are not reused, so a descriptor used after Close gets EBADF instead of
        // reaching a device opened later.
        const int fd = next_fd_++;
        fds_[fd] = index;
        return fd;
    }

    int Close(int fd) override {
        std::lock_guard<std::mutex> hold(lock_);
        Note("close");
        auto it = fds_.find(fd);
        if (it == fds_.end()) return Fail(EBADF);
        // Closing the descriptor that streams ends the stream, as a driver does.
        if (it->second >= 0) {
            Device_State& d = devices_[it->second];
            // Closing another descriptor of the same device leaves the stream running; only the
            // one that made the last STREAMON ends it.
            if (d.owner == fd) {
                d.streaming = false;
                d.queued.clear();
                d.owner = -1;
            }
        }
        fds_.erase(it);
        return 0;
    }

    void* Map(std::size_t length, int, int, int fd, off_t offset) override {
        std::lock_guard<std::mutex> hold(lock_);
        Device_State* d = Device_Of(fd);
        // The offset is a token, not a position: QUERYBUF answers index << 20 and this shifts it
        // back, so buffer 3 has offset 3145728. The bits below 20 are ignored.
        const std::size_t index = static_cast<std::size_t>(offset) >> 20;
        if (d == nullptr || index >= d->buffers.size() || length > d->buffers[index].size()) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        // Two counts are kept: the total that tests read, and the device's own, which makes
        // REQBUFS answer EBUSY while a mapping could be left pointing at freed memory.
        ++mapped_;
        ++d->mapped;
        return d->buffers[index].data();
    }

    int Unmap(void* address, std::size_t) override {
        std::lock_guard<std::mutex> hold(lock_);
        // The address alone identifies the mapping; the length is not compared.
        for (Device_State& d : devices_)
            for (auto& b : d.buffers)
                if (b.data() == address) {
                    --mapped_;
                    --d.mapped;
                    return 0;
                }
        // A buffer of a device that has gone.
        for (Device_State& d : gone_)
            for (auto& b : d.buffers)
                if (b.data() == address) {
                    // Only the total is lowered: no descriptor leads to a gone device, so its own
                    // count is not read again.
                    --mapped_;
                    return 0;
                }
        return Fail(EINVAL);
    }

    // Answers 1 when DQBUF should be tried and 0 when the wait ran out. No state changes here; the
    // frame is made later in Dequeue.
    int Wait_For_Frame(int fd, int timeout_ms) override {
        int gap = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            Device_State* d = Device_Of(fd);
            // A missing device, a stopped stream or a set dequeue error counts as ready, so the
            // caller goes on to DQBUF and receives the error there instead of waiting forever.
            if (d == nullptr || !d->streaming || d->device.dqbuf_errno != 0) return 1;
            gap = d->device.frame_gap_ms;
            if (!d->device.hold_frames && !d->queued.empty() && gap == 0) return 1;
        }
        // The sleep is done without the lock, so another thread can queue buffers or stop the
        // stream meanwhile. The gap starts afresh with each call: with a gap of 50 and a timeout
        // of 20 no call sees a frame, while a timeout of 100 sees one after 50 ms.
        if (gap > 0 && gap <= timeout_ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap));
            std::lock_guard<std::mutex> hold(lock_);
            // Looked up again because Set_Devices may have run during the sleep and left the
            // earlier pointer dangling.
            Device_State* d = Device_Of(fd);
            if (d == nullptr || !d->streaming) return 1;
            return !d->device.hold_frames && !d->queued.empty() ? 1 : 0;
        }
        // The wait is cut to 20 ms to keep tests quick: a timeout of 1000 still answers 0 after
        // about 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 20)));
        return 0;
    }

    // The argument is cast by request code alone, so the caller must pass the struct that belongs
    // to the request. The lock is held for the whole call, frame making included.
    int Ioctl(int fd, unsigned long request, void* argument) override {
        std::lock_guard<std::mutex> hold(lock_);
        Device_State* d = Device_Of(fd);
        if (d == nullptr) {
            Note("ioctl on a closed or gone device");
            // A descriptor still in the map has lost its device and gets ENODEV; one that was
            // closed or never opened gets EBADF.
            return Fail(fds_.count(fd) != 0 ? ENODEV : EBADF);
        }
        switch (request) {
            case VIDIOC_QUERYCAP: return Query_Cap(*d, static_cast<v4l2_capability*>(argument));
            case VIDIOC_ENUM_FMT: return Enum_Format(*d, static_cast<v4l2_fmtdesc*>(argument));
            case VIDIOC_ENUM_FRAMESIZES: return Enum_Sizes(*d, static_cast<v4l2_frmsizeenum*>(argument));
            case VIDIOC_ENUM_FRAMEINTERVALS:
                return Enum_Intervals(*d, static_cast<v4l2_frmivalenum*>(argument));
            case VIDIOC_S_FMT: return Set_Format(*d, static_cast<v4l2_format*>(argument));
            case VIDIOC_G_PARM: {
                auto* p = static_cast<v4l2_streamparm*>(argument);
                Note("G_PARM");
                p->parm.capture.timeperframe = d->interval;
                return 0;
            }
            case VIDIOC_S_PARM: {
                auto* p = static_cast<v4l2_streamparm*>(argument);
                Note("S_PARM " + std::to_string(p->parm.capture.timeperframe.numerator) + "/" +
                                 std::to_string(p->parm.capture.timeperframe.denominator));
                if (d->device.s_parm_errno != 0) return Fail(d->device.s_parm_errno);
                // Kept exactly as asked, without matching it to the listed intervals; G_PARM then
                // answers the same fraction.
                d->interval = p->parm.capture.timeperframe;
                return 0;
            }
            case VIDIOC_REQBUFS: return Request_Buffers(*d, static_cast<v4l2_requestbuffers*>(argument));
            case VIDIOC_QUERYBUF: {
                auto* b = static_cast<v4l2_buffer*>(argument);
                Note("QUERYBUF " + std::to_string(b->index));
                if (b->index >= d->buffers.size()) return Fail(EINVAL);
                b->length = static_cast<uint32_t>(d->buffers[b->index].size());
                b->m.offset = b->index << 20;
                return 0;
            }
            case VIDIOC_QBUF: {
                auto* b = static_cast<v4l2_buffer*>(argument);
                Note("QBUF " + std::to_string(b->index));
                // A buffer can be in the queue only once, so queueing it again before it is
                // dequeued fails. Queueing before STREAMON is allowed.
                if (b->index >= d->buffers.size() ||
                    std::find(d->queued.begin(), d->queued.end(), b->index) != d->queued.end())
                    return Fail(EINVAL);
                d->queued.push_back(b->index);
                return 0;
            }
            case VIDIOC_DQBUF: return Dequeue(*d, static_cast<v4l2_buffer*>(argument));
            case VIDIOC_STREAMON:
                Note("STREAMON");
                // Needs granted buffers, though none has to be queued yet.
                if (d->buffers.empty()) return Fail(EINVAL);
                d->streaming = true;
                d->owner = fd;
                // Sequence numbers and the place in dropped_before start over with each stream;
                // the frame count that drives the ramp does not.
                d->sequence = 0;
                d->dequeued = 0;
                return 0;
            case VIDIOC_STREAMOFF:
                Note("STREAMOFF");
                d->streaming = false;
                // Buffers not yet dequeued go back to the caller, who must queue them again before
                // the next stream can deliver.
                d->queued.clear();
                return 0;
            case VIDIOC_QUERYCTRL: {
                auto* q = static_cast<v4l2_queryctrl*>(argument);
                Note("QUERYCTRL " + std::to_string(q->id));
                auto it = d->device.controls.find(q->id);
                if (it == d->device.controls.end()) return Fail(EINVAL);
                q->minimum = it->second.minimum;
                q->maximum = it->second.maximum;
                q->default_value = it->second.default_value;
                return 0;
            }
            case VIDIOC_G_CTRL: {
                auto* c = static_cast<v4l2_control*>(argument);
                Note("G_CTRL " + std::to_string(c->id));
                auto it = d->device.controls.find(c->id);
                if (it == d->device.controls.end()) return Fail(EINVAL);
                c->value = it->second.value;
                return 0;
            }
            case VIDIOC_S_CTRL: {
                auto* c = static_cast<v4l2_control*>(argument);
                Note("S_CTRL " + std::to_string(c->id) + " " + std::to_string(c->value));
                auto it = d->device.controls.find(c->id);
                if (it == d->device.controls.end()) return Fail(EINVAL);
                // With failures at 2, the first two sets answer EIO and leave the value alone, and
                // the third stores it. All three are recorded.
                if (it->second.failures > 0) {
                    --it->second.failures;
                    return Fail(EIO);
                }
                it->second.value = c->value;
                return 0;
            }
            default: Note("unknown ioctl"); return Fail(ENOTTY);
        }
    }

    // Bytes a frame of the format and size takes without padding.
    static std::size_t Frame_Bytes(uint32_t fourcc, uint32_t width, uint32_t height) {
        switch (fourcc) {
            case V4L2_PIX_FMT_YUYV:
            case V4L2_PIX_FMT_Y16:
            case V4L2_PIX_FMT_RGB565: return std::size_t{width} * height * 2;
            case V4L2_PIX_FMT_YUV420: return std::size_t{width} * height * 3 / 2;
            case V4L2_PIX_FMT_MJPEG:
            case V4L2_PIX_FMT_JPEG: return std::size_t{width} * height * 3;
            default: return std::size_t{width} * height;
        }
    }

private:
    // The description plus what the calls have changed. Buffer indexes in the queue refer to the
    // buffers vector, so the queue is emptied whenever the buffers are replaced.
    struct Device_State {
        Fake_Device device;
        v4l2_pix_format format{};
        v4l2_fract interval{};
        std::vector<std::vector<uint8_t>> buffers;
        std::deque<uint32_t> queued;
        bool streaming = false;
        int owner = -1;  // the descriptor that streams
        int mapped = 0;
        uint64_t frames = 0;
        uint32_t sequence = 0;    // the next frame's number in this stream
        std::size_t dequeued = 0;  // frames handed out since STREAMON
    };

    // Follows the system call convention, -1 with the reason in errno, so a call can fail with a
    // single return.
    int Fail(int error) {
        errno = error;
        return -1;
    }

    // The pointer is good only while the lock is held, since Set_Devices empties the vector it
    // points into.
    Device_State* Device_Of(int fd) {
        auto it = fds_.find(fd);
        if (it == fds_.end() || it->second < 0) return nullptr;
        return &devices_[it->second];
    }

    template <std::size_t N>
    static void Put_Text(uint8_t (&field)[N], const std::string& text) {
        // Clearing first pads a short text with zeros and leaves nothing of the caller's old
        // bytes. N comes from the field's own type, so longer text is cut to fit it.
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), std::min(N, text.size()));  // a full field has no zero
    }

    int Query_Cap(Device_State& d, v4l2_capability* caps) {
        Note("QUERYCAP");
        if (d.device.querycap_errno != 0) return Fail(d.device.querycap_errno);
        Put_Text(caps->driver, d.device.driver);
        Put_Text(caps->card, d.device.card);
        Put_Text(caps->bus_info, d.device.bus_info);
        caps->capabilities = d.device.capabilities;
        return 0;
    }

    int Enum_Format(Device_State& d, v4l2_fmtdesc* f) {
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
        // Running past the last index is how a caller learns that the listing is over; an errno
        // other than EINVAL here plays a listing that broke off instead.
        if (f->index >= d.device.formats.size()) return Fail(d.device.format_end_errno);
        const Fake_Format& format = d.device.formats[f->index];
        f->pixelformat = format.fourcc;
        f->flags = format.compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
        Put_Text(f->description, format.description);
        return 0;
    }

    const Fake_Format* Format_Of(const Device_State& d, uint32_t fourcc) const {
        for (const Fake_Format& f : d.device.formats)
            if (f.fourcc == fourcc) return &f;
        return nullptr;
    }

    int Enum_Sizes(Device_State& d, v4l2_frmsizeenum* s) {
        const Fake_Format* format = Format_Of(d, s->pixel_format);
        // An unlisted format and an index past the end both answer EINVAL, so an unknown format
        // looks like an empty listing.
        if (format == nullptr || s->index >= format->sizes.size()) return Fail(EINVAL);
        const Fake_Size& size = format->sizes[s->index];
        s->type = size.type;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            s->discrete.width = size.width;
            s->discrete.height = size.height;
        } else {
            s->stepwise.min_width = 16;
            s->stepwise.min_height = 16;
            s->stepwise.max_width = size.width;
            s->stepwise.max_height = size.height;
            s->stepwise.step_width = 1;
            s->stepwise.step_height = 1;
        }
        return 0;
    }

    int Enum_Intervals(Device_State& d, v4l2_frmivalenum* i) {
        const Fake_Format* format = Format_Of(d, i->pixel_format);
        if (format == nullptr) return Fail(EINVAL);
        for (const Fake_Size& size : format->sizes) {
            // The first size that matches exactly decides the answer; a later entry with the same
            // size is not reached.
            if (size.width != i->width || size.height != i->height) continue;
            if (size.stepwise_intervals) {
                // A stepwise range is a single entry, so index 1 ends the listing.
                if (i->index != 0) return Fail(EINVAL);
                i->type = V4L2_FRMIVAL_TYPE_STEPWISE;
                // Intervals are seconds per frame, so the smallest, 1/60, is the fastest rate and
                // 1/1 the slowest.
                i->stepwise.min = {1, 60};
                i->stepwise.max = {1, 1};
                i->stepwise.step = {1, 60};
                return 0;
            }
            if (i->index >= size.intervals.size()) return Fail(EINVAL);
            i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            i->discrete = size.intervals[i->index];
            return 0;
        }
        return Fail(EINVAL);
    }

    // Like a driver, adjusts the request and writes back what it settled on, so the caller must
    // read the struct again. The recorded size is the one asked for, before any halving.
    int Set_Format(Device_State& d, v4l2_format* f) {
        Note("S_FMT " + std::to_string(f->fmt.pix.width) + "x" + std::to_string(f->fmt.pix.height));
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
        // Buffer sizes come from the format, so it cannot change until the stream is off and
        // REQBUFS 0 has released the buffers.
        if (d.streaming || !d.buffers.empty()) return Fail(EBUSY);
        v4l2_pix_format& p = f->fmt.pix;
        if (Format_Of(d, p.pixelformat) == nullptr && !d.device.formats.empty())
            p.pixelformat = d.device.formats.front().fourcc;
        if (d.device.halve_size) {
            p.width /= 2;
            p.height /= 2;
        }
        const std::size_t packed = Frame_Bytes(p.pixelformat, p.width, p.height);
        const bool compressed = p.pixelformat == V4L2_PIX_FMT_MJPEG || p.pixelformat == V4L2_PIX_FMT_JPEG;
        // The height test avoids a division by zero. For YUV420 the line length is that of the
        // luma plane, 640 for 640x480, whereas packed / height would give 960 because it includes
        // chroma.
        const uint32_t row = p.height == 0 || compressed
                                 ? 0
                                 : static_cast<uint32_t>(p.pixelformat == V4L2_PIX_FMT_YUV420
                                                             ? p.width
                                                             : packed / p.height);
        p.bytesperline = row == 0 ? 0 : row + d.device.line_padding;
        // Room for a compressed frame's headers too, as drivers give it.
        p.sizeimage = static_cast<uint32_t>(compressed ? packed + 65536
                                                       : packed + std::size_t{d.device.line_padding} * p.height * 2);
        d.format = p;
        return 0;
    }

    int Request_Buffers(Device_State& d, v4l2_requestbuffers* r) {
        Note("REQBUFS " + std::to_string(r->count));
        if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
        // Replacing the buffers frees the old ones, so every mapping must be undone and the stream
        // stopped first.
        if (d.streaming || d.mapped > 0) return Fail(EBUSY);
        const uint32_t granted = std::min(r->count, d.device.max_buffers);
        // Sized from the last S_FMT, which therefore has to come before. A count of 0 releases all
        // buffers and lets the format change again.
        d.buffers.assign(granted, std::vector<uint8_t>(d.format.sizeimage + d.device.buffer_extra, 0));
        d.queued.clear();
        r->count = granted;
        return 0;
    }

    int Dequeue(Device_State& d, v4l2_buffer* b) {
        Note("DQBUF");
        if (d.device.dqbuf_errno != 0) return Fail(d.device.dqbuf_errno);
        if (!d.streaming) return Fail(EINVAL);
        // Does not block: with nothing queued the caller is told to try again. Buffers come back
        // in the order they were queued.
        if (d.queued.empty()) return Fail(EAGAIN);
        const uint32_t index = d.queued.front();
        d.queued.pop_front();
        std::vector<uint8_t>& data = d.buffers[index];
        uint32_t used = 0;
        if (d.device.frame) {
            used = d.device.frame(data.data(), data.size(), d.frames);
        } else {
            // Byte i of frame n is (i + n) mod 256, so in frame 3 byte 0 is 3 and byte 253 is 0.
            // The extra bytes past the frame are filled too but are not counted in used.
            for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + d.frames);
            used = d.format.sizeimage;
        }
        ++d.frames;
        // With dropped_before {0, 2} the frames carry sequence 0, 3 and 4: the second skips 1 and
        // 2, and past the end of the list the numbers rise by one.
        if (d.dequeued < d.device.dropped_before.size()) d.sequence += d.device.dropped_before[d.dequeued];
        ++d.dequeued;
        *b = v4l2_buffer{};
        b->sequence = d.sequence++;
        // Only the reported index is replaced; the buffer that was filled and taken off the queue,
        // and the offset below, remain those of the real one.
        b->index = d.device.dqbuf_index != UINT32_MAX ? d.device.dqbuf_index : index;
        b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b->memory = V4L2_MEMORY_MMAP;
        b->bytesused = used;
        b->length = static_cast<uint32_t>(data.size());
        b->m.offset = index << 20;
        return 0;
    }

    // Not recursive, so a public method that holds it must not call another one that locks.
    // Mutable so that the const query methods can lock.
    mutable std::mutex lock_;
    std::vector<Device_State> devices_;
    // Indexes stay right because the device vector changes only as a whole in Set_Devices, which
    // sets each of them to -1.
    std::map<int, int> fds_;  // descriptor to device index, -1 when the device went
    // Kept until the fake is destroyed, so that late reads and Unmap calls on old mappings still
    // find their memory.
    std::deque<Device_State> gone_;
    std::vector<std::string> calls_;
    bool record_ = true;

    // Records a call; under lock_.
    void Note(std::string call) {
        if (record_) calls_.push_back(std::move(call));
    }
    int next_fd_ = 100;
    int mapped_ = 0;
};

}  // namespace kvx_test
