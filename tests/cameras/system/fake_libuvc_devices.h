/*
 * Plays libuvc in memory: each Fake_Uvc_Device is held in a Device_State, and the opaque device,
 * handle and stream pointers given to the caller are addresses of the fake's own records. Control
 * runs from Init and Get_Device_List to Open, then to Get_Stream_Ctrl_Format_Size, whose format
 * and frame indexes Stream_Open_Ctrl turns back into a size, and after Stream_Start to polling
 * with Stream_Get_Frame. Handles and streams are looked up in maps, so a closed one answers an
 * error, while device pointers are cast straight back and rely on entries staying in devices_. One
 * mutex guards the state that these calls share.
 */
#pragma once
// A fake set of USB video class cameras behind the processor's libuvc
// calls. Each camera answers from its description (descriptor strings,
// formats and sizes, controls, which calls fail) and keeps the state libuvc
// keeps (the context, device lists and their references, descriptors handed
// out, open handles, the stream), so tests can check what the processor
// asked and what it left behind. It behaves as libuvc does where the
// processor relies on it: frames are polled (a stream has no callback), a
// fetch that waits out its time answers UVC_ERROR_TIMEOUT, a control read of
// three zeros is how a missing control may look, a stream whose camera has
// gone no longer runs, and a handle closes its stream with it.
//
// Calls that change something are recorded in order ("open 1-4",
// "set Gain 40", "stream start"); frame fetches are only counted. Calls may
// come from two threads.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cameras/system/libuvc_io.h"

namespace kvx_test {

// The limits are only what reads of them report. A write is not compared with them, so 300 is
// stored in a control of 0 to 255 unless refused holds 300.
struct Fake_Uvc_Control {
    Fake_Uvc_Control() = default;
    // The order is minimum, maximum, default, current: {0, 100, 50, 40} reads 40 now and 50 as its
    // default.
    Fake_Uvc_Control(int64_t low, int64_t high, int64_t default_at, int64_t now)
        : minimum(low), maximum(high), default_value(default_at), value(now) {}

    int64_t minimum = 0;
    int64_t maximum = 255;
    int64_t default_value = 128;
    int64_t value = 128;
    uvc_error_t get_error = UVC_SUCCESS;  // every read answers this
    uvc_error_t set_error = UVC_SUCCESS;  // every write answers this
    // Looked at after set_error; a refused write leaves value as it was.
    std::set<int64_t> refused;            // values a write refuses (the pipe stalls)
};

// The place in the format's list, counted from 1, becomes the size's bFrameIndex.
struct Fake_Uvc_Size {
    uint16_t width = 0;
    uint16_t height = 0;
};

struct Fake_Uvc_Format {
    // Frame_Format_Of compares the whole string, so the trailing space of "BY8 " and "Y16 " must
    // be written for the format to be recognised.
    std::string fourcc = "YUY2";  // up to four bytes; a shorter one ends in zeros
    int subtype = UVC_VS_FORMAT_UNCOMPRESSED;
    std::vector<Fake_Uvc_Size> sizes;
};

// Fills one frame into data (sized by the maker); answers data_bytes.
using Uvc_Frame_Maker = std::function<std::size_t(std::vector<uint8_t>& data, uint64_t frame)>;

// The fake works on its own copy, which calls also alter: a control write changes value and a
// failed negotiation uses up stream_ctrl_failures. After Set_Devices a test reaches that copy
// through Change.
struct Fake_Uvc_Device {
    uint16_t vendor = 0x046d;
    uint16_t product = 0x0825;
    // Without a name the descriptor is still handed out, with a null product string;
    // descriptor_error makes the whole read fail instead.
    std::optional<std::string> name = std::string("Fake UVC Camera");  // none: strings unreadable
    std::string serial;  // empty: none
    uint8_t bus = 1;
    uint8_t address = 4;
    uvc_error_t descriptor_error = UVC_SUCCESS;  // the descriptor cannot be read
    uvc_error_t open_error = UVC_SUCCESS;
    std::vector<Fake_Uvc_Format> formats;
    std::map<Korvinex::Libuvc_Control, Fake_Uvc_Control> controls;
    std::optional<Fake_Uvc_Control> wb_blue;  // with wb_red: the white balance component
    std::optional<Fake_Uvc_Control> wb_red;
    // Counted down by the negotiations themselves: with 2, the first two answer UVC_ERROR_IO and
    // the third is matched against the formats.
    int stream_ctrl_failures = 0;  // this many negotiations fail first
    uvc_error_t stream_open_error = UVC_SUCCESS;
    uvc_error_t stream_start_error = UVC_SUCCESS;
    bool hold_frames = false;  // no frame comes
    int frame_gap_ms = 0;      // each frame comes this long after it is waited for
    // Called with the fake's lock held, so it must not call the fake's locking methods, which
    // would deadlock.
    Uvc_Frame_Maker frame;     // empty: a ramp of the whole frame's bytes
    // Frames the library passes over before each frame it hands out (they
    // came while the program was busy), in order from the stream's start:
    // the frame's sequence number moves on by that many more.
    std::vector<uint32_t> dropped_before;
};

// Bytes of a whole frame of the libuvc format (MJPEG: three a pixel, room
// for any JPEG of the size).
inline std::size_t Uvc_Frame_Bytes(uvc_frame_format format, std::size_t width, std::size_t height) {
    // For 640x480 this gives 614400 bytes for YUYV, 921600 for MJPEG and 307200 for the one-byte
    // formats.
    switch (format) {
        case UVC_FRAME_FORMAT_YUYV:
        case UVC_FRAME_FORMAT_GRAY16: return width * height * 2;
        case UVC_FRAME_FORMAT_MJPEG: return width * height * 3;
        default: return width * height;
    }
}

class Fake_Libuvc : public Korvinex::Libuvc_Io {
public:
    explicit Fake_Libuvc(std::vector<Fake_Uvc_Device> devices = {}) { Set_Devices(std::move(devices)); }

    // Replaces the cameras plugged in. Cameras that go stay known to the
    // handles and lists that hold them, but answer as unplugged.
    void Set_Devices(std::vector<Fake_Uvc_Device> devices) {
        std::lock_guard<std::mutex> hold(lock_);
        // Old entries are marked and kept, because lists and handles hold their bare addresses;
        // erasing them would leave those pointers dangling.
        for (auto& d : devices_) d->present = false;
        for (Fake_Uvc_Device& d : devices) {
            // Each entry is its own allocation, so the address handed out as a uvc_device_t stays
            // the same while devices_ grows.
            devices_.push_back(std::make_unique<Device_State>());
            devices_.back()->device = std::move(d);
            // Must follow the move, since the descriptors are built from the description stored in
            // the entry.
            Build_Descriptors(*devices_.back());
        }
    }

    // Runs f on the description of every plugged camera with the address.
    void Change(uint8_t address, const std::function<void(Fake_Uvc_Device&)>& f) {
        // The lock is not recursive and stays held while f runs, so f may only touch the
        // description it is given.
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& d : devices_)
            if (d->present && d->device.address == address) {
                f(d->device);
                // Rebuilding replaces the linked descriptors, so pointers got earlier from
                // Get_Format_Descs must not be used after a change. A stream already open keeps
                // the format and size it copied.
                Build_Descriptors(*d);
            }
    }

    // The camera goes while it streams: its stream stops running.
    void Unplug_All() {
        std::lock_guard<std::mutex> hold(lock_);
        // Only the flag changes here. Handles, references and streams remain until the caller
        // closes them, and a stream's running flag is cleared by the next fetch.
        for (auto& d : devices_) d->present = false;
    }

    // Tests write these two fields directly, without the lock, so they are to be set while no
    // other thread is calling the fake.
    uvc_error_t init_error = UVC_SUCCESS;
    uvc_error_t list_error = UVC_SUCCESS;

    // ---- What the processor did.

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> hold(lock_);
        // A copy made under the lock, so a test can go through it while another thread goes on
        // recording.
        return calls_;
    }
    int Count(const std::string& call) const {
        std::lock_guard<std::mutex> hold(lock_);
        // The whole text must match: "set Gain 40" counts writes of 40 only, and "set Gain" finds
        // none.
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }
    void Clear_Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }
    // Successful Init calls less the matching Exit calls; 0 once they balance.
    int Contexts() const {
        std::lock_guard<std::mutex> hold(lock_);
        return contexts_;
    }
    int Lists() const {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(lists_.size());
    }
    // Descriptors handed out and not yet freed.
    int Descriptors() const {
        std::lock_guard<std::mutex> hold(lock_);
        return descriptors_;
    }
    int Open_Handles() const {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(handles_.size());
    }
    int Open_Streams() const {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(streams_.size());
    }
    // References the lists and handles hold on all cameras.
    int References() const {
        std::lock_guard<std::mutex> hold(lock_);
        int refs = 0;
        // Unplugged cameras count too, so a reference left on a camera that has gone still shows.
        for (const auto& d : devices_) refs += d->refs;
        return refs;
    }
    int Frame_Fetches() const {
        std::lock_guard<std::mutex> hold(lock_);
        // Counts fetches that time out or fail as well as those that bring a frame.
        return fetches_;
    }
    // The address of the camera the open handle is on; 0 for none.
    uint8_t Opened_Address() const {
        std::lock_guard<std::mutex> hold(lock_);
        // With several handles open, this is the first in the map's pointer order, so the answer
        // is only definite when a single camera is open.
        return handles_.empty() ? 0 : handles_.begin()->second->device->device.address;
    }
    int64_t Control_Value(uint8_t address, Korvinex::Libuvc_Control control) const {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& d : devices_)
            if (d->present && d->device.address == address) {
                auto it = d->device.controls.find(control);
                // A control the camera lacks answers -1, as does an address with no plugged
                // camera.
                return it == d->device.controls.end() ? -1 : it->second.value;
            }
        return -1;
    }

    // ---- The library.

    uvc_error_t Init(uvc_context_t** context) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("init");
        // A failed Init is recorded but leaves the context pointer and the count alone, so it
        // needs no Exit.
        if (init_error != UVC_SUCCESS) return init_error;
        ++contexts_;
        *context = reinterpret_cast<uvc_context_t*>(&context_token_);
        return UVC_SUCCESS;
    }

    void Exit(uvc_context_t* context) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("exit");
        // Only the pointer that Init gave out lowers the count; after an Exit with another one,
        // Contexts stays above zero.
        if (context == reinterpret_cast<uvc_context_t*>(&context_token_)) --contexts_;
        // A handle left open would keep the camera claimed.
        if (!handles_.empty()) calls_.push_back("exit with a camera open");
    }

    uvc_error_t Get_Device_List(uvc_context_t*, uvc_device_t*** list) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("list");
        if (list_error != UVC_SUCCESS) return list_error;
        auto elements = std::make_unique<std::vector<uvc_device_t*>>();
        for (auto& d : devices_)
            if (d->present) {
                // Each listing takes one reference per plugged camera, to be given back by
                // Free_Device_List.
                elements->push_back(Device_Pointer(d.get()));
                ++d->refs;
            }
        // The caller finds the end of the list by this null. It also keeps the array from being
        // empty, so that with no cameras there is still an address to free the list by.
        elements->push_back(nullptr);
        *list = elements->data();
        // The array's address is the key. Moving the unique_ptr does not move the array, so the
        // pointer just given to the caller stays valid until the list is freed.
        lists_[*list] = std::move(elements);
        return UVC_SUCCESS;
    }

    void Free_Device_List(uvc_device_t** list) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("free list");
        auto it = lists_.find(list);
        if (it == lists_.end()) {
            calls_.push_back("free of an unknown list");
            return;
        }
        // Walks the list as it was handed out, so cameras unplugged since then get their reference
        // back too. A reference held by an open handle is separate and stays.
        for (uvc_device_t* d : *it->second)
            if (d != nullptr) --Device_Of(d)->refs;
        lists_.erase(it);
    }

    uvc_error_t Get_Device_Descriptor(uvc_device_t* device, uvc_device_descriptor_t** descriptor) override {
        std::lock_guard<std::mutex> hold(lock_);
        const Device_State* d = Device_Of(device);
        if (d->device.descriptor_error != UVC_SUCCESS) return d->device.descriptor_error;
        // Value-initialised, so the members not filled in below read as zero or null.
        auto* made = new uvc_device_descriptor_t{};
        made->idVendor = d->device.vendor;
        made->idProduct = d->device.product;
        // Copied with strdup, so the strings do not depend on the description, which Change may
        // alter; Free_Device_Descriptor releases them with free to match.
        made->serialNumber = d->device.serial.empty() ? nullptr : strdup(d->device.serial.c_str());
        made->product = d->device.name ? strdup(d->device.name->c_str()) : nullptr;
        ++descriptors_;
        *descriptor = made;
        return UVC_SUCCESS;
    }

    void Free_Device_Descriptor(uvc_device_descriptor_t* descriptor) override {
        std::lock_guard<std::mutex> hold(lock_);
        // The cast is needed because free takes a pointer to non-const. A string that was absent
        // is null, which free ignores.
        std::free(const_cast<char*>(descriptor->serialNumber));
        std::free(const_cast<char*>(descriptor->product));
        delete descriptor;
        --descriptors_;
    }

    uint8_t Get_Bus_Number(uvc_device_t* device) override {
        std::lock_guard<std::mutex> hold(lock_);
        return Device_Of(device)->device.bus;
    }
    uint8_t Get_Device_Address(uvc_device_t* device) override {
        std::lock_guard<std::mutex> hold(lock_);
        return Device_Of(device)->device.address;
    }

    uvc_error_t Open(uvc_device_t* device, uvc_device_handle_t** handle) override {
        std::lock_guard<std::mutex> hold(lock_);
        Device_State* d = Device_Of(device);
        // Recorded before the checks, so refused opens appear in the calls as well.
        calls_.push_back("open " + std::to_string(d->device.bus) + "-" + std::to_string(d->device.address));
        if (!d->present) return UVC_ERROR_NO_DEVICE;
        if (d->device.open_error != UVC_SUCCESS) return d->device.open_error;
        // A camera takes one handle at a time; a second open answers busy until Close.
        for (auto& [h, state] : handles_)
            if (state->device == d) return UVC_ERROR_BUSY;
        auto state = std::make_unique<Handle_State>();
        state->device = d;
        // The handle's own reference, apart from the list's: after the list is freed, an open
        // camera still counts 1.
        ++d->refs;
        *handle = reinterpret_cast<uvc_device_handle_t*>(state.get());
        // The key was taken from the record's address before the move, and moving the unique_ptr
        // leaves the record in place, so key and record stay matched.
        handles_[*handle] = std::move(state);
        return UVC_SUCCESS;
    }

    void Close(uvc_device_handle_t* handle) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("close");
        auto it = handles_.find(handle);
        if (it == handles_.end()) {
            calls_.push_back("close of an unknown handle");
            return;
        }
        // Streams go before the handle, because each holds a bare pointer to its Handle_State that
        // would dangle once the handle is erased.
        for (auto s = streams_.begin(); s != streams_.end();)
            s = s->second->handle == it->second.get() ? streams_.erase(s) : std::next(s);
        --it->second->device->refs;
        handles_.erase(it);
    }

    const uvc_format_desc_t* Get_Format_Descs(uvc_device_handle_t* handle) override {
        std::lock_guard<std::mutex> hold(lock_);
        Handle_State* h = Handle_Of(handle);
        if (h == nullptr || h->device->formats.empty()) return nullptr;
        // The first of a chain joined by next. The caller does not own it: it lives in the
        // Device_State and is replaced when the descriptors are rebuilt.
        return &h->device->formats.front();
    }

    // ---- The stream.

    uvc_error_t Get_Stream_Ctrl_Format_Size(uvc_device_handle_t* handle, uvc_stream_ctrl_t* control,
                                            uvc_frame_format format, int width, int height, int fps) override {
        std::lock_guard<std::mutex> hold(lock_);
        // Reads like "stream ctrl YUYV 640x480 30". The rate is recorded but takes no part in the
        // match below.
        calls_.push_back("stream ctrl " + Format_Name(format) + " " + std::to_string(width) + "x" +
                         std::to_string(height) + " " + std::to_string(fps));
        Handle_State* h = Handle_Of(handle);
        if (h == nullptr) return UVC_ERROR_INVALID_PARAM;
        Device_State& d = *h->device;
        if (d.device.stream_ctrl_failures > 0) {
            --d.device.stream_ctrl_failures;
            return UVC_ERROR_IO;
        }
        for (std::size_t f = 0; f < d.device.formats.size(); ++f) {
            // The search goes on past a format without the wanted size, so a later entry of the
            // same frame format can still supply it.
            if (Frame_Format_Of(d.device.formats[f].fourcc) != format) continue;
            for (std::size_t s = 0; s < d.device.formats[f].sizes.size(); ++s) {
                const Fake_Uvc_Size& size = d.device.formats[f].sizes[s];
                if (size.width != width || size.height != height) continue;
                *control = uvc_stream_ctrl_t{};
                // Indexes count from 1, as in the descriptors: the first format with its second
                // size gives 1 and 2. Stream_Open_Ctrl subtracts the 1 again.
                control->bFormatIndex = static_cast<uint8_t>(f + 1);
                control->bFrameIndex = static_cast<uint8_t>(s + 1);
                return UVC_SUCCESS;
            }
        }
        return UVC_ERROR_INVALID_MODE;
    }

    uvc_error_t Stream_Open_Ctrl(uvc_device_handle_t* handle, uvc_stream_handle_t** stream,
                                 uvc_stream_ctrl_t* control) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("stream open");
        Handle_State* h = Handle_Of(handle);
        if (h == nullptr) return UVC_ERROR_INVALID_PARAM;
        if (h->device->device.stream_open_error != UVC_SUCCESS) return h->device->device.stream_open_error;
        for (auto& [s, state] : streams_)
            if (state->handle == h) return UVC_ERROR_BUSY;  // the interface is claimed
        const std::size_t f = control->bFormatIndex - 1u;
        const std::size_t s = control->bFrameIndex - 1u;
        const auto& formats = h->device->device.formats;
        // The test of f must come before formats[f] is read. An index of 0 would wrap to a huge
        // number in the subtraction and is refused by name.
        if (control->bFormatIndex == 0 || f >= formats.size() || control->bFrameIndex == 0 ||
            s >= formats[f].sizes.size())
            return UVC_ERROR_INVALID_PARAM;
        auto state = std::make_unique<Stream_State>();
        state->handle = h;
        // Format and size are copied, so a later Change of the camera does not reach a stream that
        // is already open.
        state->format = Frame_Format_Of(formats[f].fourcc);
        state->width = formats[f].sizes[s].width;
        state->height = formats[f].sizes[s].height;
        *stream = reinterpret_cast<uvc_stream_handle_t*>(state.get());
        streams_[*stream] = std::move(state);
        return UVC_SUCCESS;
    }

    uvc_error_t Stream_Start(uvc_stream_handle_t* stream) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("stream start");
        Stream_State* s = Stream_Of(stream);
        if (s == nullptr) return UVC_ERROR_INVALID_PARAM;
        if (s->handle->device->device.stream_start_error != UVC_SUCCESS)
            return s->handle->device->device.stream_start_error;
        if (s->running) return UVC_ERROR_BUSY;
        s->running = true;
        // Sequence numbers and the place in dropped_before begin again with each start. The
        // camera's own frames count does not, so the ramp carries on across restarts.
        s->sequence = 0;
        s->handed_out = 0;
        return UVC_SUCCESS;
    }

    uvc_error_t Stream_Get_Frame(uvc_stream_handle_t* stream, uvc_frame_t** frame, int32_t timeout_us) override {
        // The settings are copied under the lock and the waiting is done without it, so another
        // thread can stop the stream, unplug the camera or set controls meanwhile.
        int gap_ms = 0;
        bool hold_frames = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++fetches_;
            *frame = nullptr;
            Stream_State* s = Stream_Of(stream);
            if (s == nullptr) return UVC_ERROR_INVALID_PARAM;
            // A camera that went takes its stream with it.
            if (!s->handle->device->present) s->running = false;
            if (!s->running) return UVC_ERROR_INVALID_PARAM;
            gap_ms = s->handle->device->device.frame_gap_ms;
            hold_frames = s->handle->device->device.hold_frames;
        }
        // A timeout of zero or less is taken as one microsecond, so no fetch waits without end.
        const auto wait = std::chrono::microseconds(std::max<int32_t>(timeout_us, 1));
        // A gap of 50 ms against a timeout of 20000 microseconds sleeps 20 ms and times out. The
        // gap starts afresh with each fetch, so repeating that call never gets the frame.
        if (hold_frames || std::chrono::milliseconds(gap_ms) > wait) {
            std::this_thread::sleep_for(wait);
            return UVC_ERROR_TIMEOUT;
        }
        if (gap_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
        std::lock_guard<std::mutex> hold(lock_);
        // Looked up again because the stream may have been stopped, closed or unplugged during the
        // sleep; the pointer found before it could be dangling.
        Stream_State* s = Stream_Of(stream);
        if (s == nullptr || !s->running || !s->handle->device->present) return UVC_ERROR_INVALID_PARAM;
        Device_State& d = *s->handle->device;
        std::size_t used = 0;
        if (d.device.frame) {
            // The buffer still holds the stream's previous frame, so the maker has to size and
            // fill it itself. An answer below the buffer's size gives a short frame.
            used = d.device.frame(s->data, d.frames);
        } else {
            s->data.assign(Uvc_Frame_Bytes(s->format, s->width, s->height), 0);
            // The start moves on by one each frame, modulo 256: frame 0 begins 0, 1, 2 and frame 1
            // begins 1, 2, 3, so successive frames can be told apart.
            for (std::size_t i = 0; i < s->data.size(); ++i) s->data[i] = static_cast<uint8_t>(i + d.frames);
            used = s->data.size();
        }
        ++d.frames;
        // With dropped_before {0, 2} the frames are numbered 0, 3, 4: the second skips two
        // numbers, and past the end of the list nothing more is skipped.
        if (s->handed_out < d.device.dropped_before.size()) s->sequence += d.device.dropped_before[s->handed_out];
        ++s->handed_out;
        s->frame = uvc_frame_t{};
        s->frame.sequence = s->sequence++;
        // The frame points into the stream's own buffer, which the next fetch overwrites and
        // closing frees, so the caller copies what it wants to keep.
        s->frame.data = s->data.data();
        // Keeps data_bytes within the buffer when a maker answers more than it stored.
        s->frame.data_bytes = std::min(used, s->data.size());
        s->frame.width = s->width;
        s->frame.height = s->height;
        s->frame.frame_format = s->format;
        *frame = &s->frame;
        return UVC_SUCCESS;
    }

    uvc_error_t Stream_Stop(uvc_stream_handle_t* stream) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("stream stop");
        Stream_State* s = Stream_Of(stream);
        // Also the answer for a stream whose camera went, once a fetch has noticed and cleared
        // running.
        if (s == nullptr || !s->running) return UVC_ERROR_INVALID_PARAM;
        // The stream stays open and can be started again; Stream_Close is still needed.
        s->running = false;
        return UVC_SUCCESS;
    }

    void Stream_Close(uvc_stream_handle_t* stream) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("stream close");
        // There is no result to return an error in, so an unknown stream leaves a mark in the
        // calls for tests to find.
        if (streams_.erase(stream) == 0) calls_.push_back("close of an unknown stream");
    }

    // ---- Controls.

    uvc_error_t Get_Control(uvc_device_handle_t* handle, Korvinex::Libuvc_Control control, int64_t& value,
                            uvc_req_code request) override {
        std::lock_guard<std::mutex> hold(lock_);
        Fake_Uvc_Control* c = nullptr;
        const uvc_error_t found = Control_Of(handle, control, c);
        // On a failure value is left as the caller had it.
        if (found != UVC_SUCCESS) return found;
        if (c->get_error != UVC_SUCCESS) return c->get_error;
        value = Read(*c, request);
        return UVC_SUCCESS;
    }

    uvc_error_t Set_Control(uvc_device_handle_t* handle, Korvinex::Libuvc_Control control,
                            int64_t value) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("set " + Control_Name(control) + " " + std::to_string(value));
        Fake_Uvc_Control* c = nullptr;
        const uvc_error_t found = Control_Of(handle, control, c);
        if (found != UVC_SUCCESS) return found;
        if (c->set_error != UVC_SUCCESS) return c->set_error;
        // The attempt is already in the calls, so a test sees what was tried even though the old
        // value stays.
        if (c->refused.count(value) != 0) return UVC_ERROR_PIPE;
        c->value = value;
        return UVC_SUCCESS;
    }

    uvc_error_t Get_White_Balance_Component(uvc_device_handle_t* handle, uint16_t& blue, uint16_t& red,
                                            uvc_req_code request) override {
        std::lock_guard<std::mutex> hold(lock_);
        Handle_State* h = Handle_Of(handle);
        if (h == nullptr) return UVC_ERROR_INVALID_PARAM;
        if (!h->device->present) return UVC_ERROR_NO_DEVICE;
        auto& d = h->device->device;
        // Both halves must be described; with either absent the answer is the same as for a
        // control the camera lacks.
        if (!d.wb_blue || !d.wb_red) return UVC_ERROR_PIPE;
        // The red half's errors stand for the pair, here and in the write, so a test scripts a
        // failure on wb_red.
        if (d.wb_red->get_error != UVC_SUCCESS) return d.wb_red->get_error;
        blue = static_cast<uint16_t>(Read(*d.wb_blue, request));
        red = static_cast<uint16_t>(Read(*d.wb_red, request));
        return UVC_SUCCESS;
    }

    uvc_error_t Set_White_Balance_Component(uvc_device_handle_t* handle, uint16_t blue, uint16_t red) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("set White_Balance_Component " + std::to_string(blue) + " " + std::to_string(red));
        Handle_State* h = Handle_Of(handle);
        if (h == nullptr) return UVC_ERROR_INVALID_PARAM;
        if (!h->device->present) return UVC_ERROR_NO_DEVICE;
        auto& d = h->device->device;
        if (!d.wb_blue || !d.wb_red) return UVC_ERROR_PIPE;
        if (d.wb_red->set_error != UVC_SUCCESS) return d.wb_red->set_error;
        // The two halves change together, and their refused sets are not consulted.
        d.wb_blue->value = blue;
        d.wb_red->value = red;
        return UVC_SUCCESS;
    }

    // The text comes from libuvc itself, so messages match the real library's.
    const char* Error_Text(uvc_error_t code) override { return uvc_strerror(code); }

    // These names go into the recorded calls, so tests that compare "set Gain 40" depend on their
    // spelling.
    static std::string Control_Name(Korvinex::Libuvc_Control control) {
        using C = Korvinex::Libuvc_Control;
        switch (control) {
            case C::Exposure_Abs: return "Exposure_Abs";
            case C::Exposure_Rel: return "Exposure_Rel";
            case C::Ae_Mode: return "Ae_Mode";
            case C::Gain: return "Gain";
            case C::Gamma: return "Gamma";
            case C::Brightness: return "Brightness";
            case C::Contrast: return "Contrast";
            case C::Sharpness: return "Sharpness";
            case C::Hue: return "Hue";
            case C::Saturation: return "Saturation";
            case C::White_Balance_Temperature: return "White_Balance_Temperature";
            case C::White_Balance_Temperature_Auto: return "White_Balance_Temperature_Auto";
            case C::White_Balance_Component_Auto: return "White_Balance_Component_Auto";
        }
        // Reached only by a value that is none of the listed enumerators.
        return "?";
    }

    static uvc_frame_format Frame_Format_Of(const std::string& fourcc) {
        if (fourcc == "YUY2" || fourcc == "YUYV") return UVC_FRAME_FORMAT_YUYV;
        if (fourcc == "Y800") return UVC_FRAME_FORMAT_GRAY8;
        if (fourcc == "BY8 ") return UVC_FRAME_FORMAT_BY8;
        if (fourcc == "MJPG") return UVC_FRAME_FORMAT_MJPEG;
        if (fourcc == "Y16 ") return UVC_FRAME_FORMAT_GRAY16;
        return UVC_FRAME_FORMAT_UNKNOWN;
    }

private:
    // The descriptors in formats and sizes point at one another, so a copied entry would still be
    // linked to the original's. The frames count runs over all the camera's streams.
    struct Device_State {
        Fake_Uvc_Device device;
        bool present = true;
        int refs = 0;
        uint64_t frames = 0;
        std::vector<uvc_format_desc_t> formats;
        std::vector<std::vector<uvc_frame_desc_t>> sizes;
    };
    struct Handle_State {
        Device_State* device = nullptr;
    };
    // Owns the buffer and the frame header that Stream_Get_Frame hands out, so both last as long
    // as the stream.
    struct Stream_State {
        Handle_State* handle = nullptr;
        uvc_frame_format format = UVC_FRAME_FORMAT_UNKNOWN;
        int width = 0;
        int height = 0;
        bool running = false;
        uvc_frame_t frame{};
        std::vector<uint8_t> data;
        uint32_t sequence = 0;       // the next frame's number in this stream
        std::size_t handed_out = 0;  // frames handed out since the start
    };

    static std::string Format_Name(uvc_frame_format format) {
        switch (format) {
            case UVC_FRAME_FORMAT_YUYV: return "YUYV";
            case UVC_FRAME_FORMAT_GRAY8: return "GRAY8";
            case UVC_FRAME_FORMAT_BY8: return "BY8";
            case UVC_FRAME_FORMAT_MJPEG: return "MJPEG";
            case UVC_FRAME_FORMAT_GRAY16: return "GRAY16";
            default: return "format " + std::to_string(static_cast<int>(format));
        }
    }

    // The descriptors as libuvc links them: formats in order, each with
    // its frame sizes.
    static void Build_Descriptors(Device_State& d) {
        const auto& formats = d.device.formats;
        // Sized in full before any address is taken: the links below point at elements, and
        // growing the vector afterwards would move them.
        d.formats.assign(formats.size(), uvc_format_desc_t{});
        d.sizes.assign(formats.size(), {});
        for (std::size_t f = 0; f < formats.size(); ++f) {
            uvc_format_desc_t& desc = d.formats[f];
            desc.bDescriptorSubtype = static_cast<uvc_vs_desc_subtype>(formats[f].subtype);
            desc.bFormatIndex = static_cast<uint8_t>(f + 1);
            // Copies four bytes at most; the rest of a shorter code stays zero from the assignment
            // above.
            std::memcpy(desc.fourccFormat, formats[f].fourcc.data(), std::min<std::size_t>(4, formats[f].fourcc.size()));
            auto& sizes = d.sizes[f];
            sizes.assign(formats[f].sizes.size(), uvc_frame_desc_t{});
            for (std::size_t s = 0; s < sizes.size(); ++s) {
                sizes[s].wWidth = formats[f].sizes[s].width;
                sizes[s].wHeight = formats[f].sizes[s].height;
                sizes[s].bFrameIndex = static_cast<uint8_t>(s + 1);
                sizes[s].parent = &desc;
                // With two sizes the first points to the second and the second to null, which ends
                // the chain.
                sizes[s].next = s + 1 < sizes.size() ? &sizes[s + 1] : nullptr;
                sizes[s].prev = s > 0 ? &sizes[s - 1] : nullptr;
            }
            desc.frame_descs = sizes.empty() ? nullptr : sizes.data();
            desc.bNumFrameDescriptors = static_cast<uint8_t>(sizes.size());
        }
        for (std::size_t f = 0; f < d.formats.size(); ++f) {
            d.formats[f].next = f + 1 < d.formats.size() ? &d.formats[f + 1] : nullptr;
            d.formats[f].prev = f > 0 ? &d.formats[f - 1] : nullptr;
        }
    }

    static uvc_device_t* Device_Pointer(Device_State* d) { return reinterpret_cast<uvc_device_t*>(d); }
    // No lookup is made, so the pointer must be one that Get_Device_List gave out.
    static Device_State* Device_Of(uvc_device_t* d) { return reinterpret_cast<Device_State*>(d); }
    // Searches by the pointer's value without reading through it, so a handle already closed
    // simply gives null.
    Handle_State* Handle_Of(uvc_device_handle_t* handle) {
        auto it = handles_.find(handle);
        return it == handles_.end() ? nullptr : it->second.get();
    }
    Stream_State* Stream_Of(uvc_stream_handle_t* stream) {
        auto it = streams_.find(stream);
        return it == streams_.end() ? nullptr : it->second.get();
    }

    // Checks the handle, then the camera's presence, then the control; c is set only on success,
    // so callers look at the result first.
    uvc_error_t Control_Of(uvc_device_handle_t* handle, Korvinex::Libuvc_Control control, Fake_Uvc_Control*& c) {
        Handle_State* h = Handle_Of(handle);
        if (h == nullptr) return UVC_ERROR_INVALID_PARAM;
        if (!h->device->present) return UVC_ERROR_NO_DEVICE;
        auto it = h->device->device.controls.find(control);
        // A control the camera lacks stalls the pipe.
        if (it == h->device->device.controls.end()) return UVC_ERROR_PIPE;
        c = &it->second;
        return UVC_SUCCESS;
    }

    static int64_t Read(const Fake_Uvc_Control& c, uvc_req_code request) {
        switch (request) {
            case UVC_GET_MIN: return c.minimum;
            case UVC_GET_MAX: return c.maximum;
            case UVC_GET_DEF: return c.default_value;
            // Any other request, the current value among them, reads value.
            default: return c.value;
        }
    }

    // Mutable so that the const queries can lock it. The private helpers do not lock, since their
    // callers may already hold it.
    mutable std::mutex lock_;
    std::deque<std::unique_ptr<Device_State>> devices_;
    std::map<uvc_device_t**, std::unique_ptr<std::vector<uvc_device_t*>>> lists_;
    std::map<uvc_device_handle_t*, std::unique_ptr<Handle_State>> handles_;
    std::map<uvc_stream_handle_t*, std::unique_ptr<Stream_State>> streams_;
    std::vector<std::string> calls_;
    int contexts_ = 0;
    int descriptors_ = 0;
    int fetches_ = 0;
    // Only its address is used, as a non-null context pointer that belongs to this one fake.
    char context_token_ = 0;
};

}  // namespace kvx_test
