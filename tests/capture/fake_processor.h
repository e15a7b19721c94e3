/*
 * Takes the place of real hardware behind the Cam_Processor interface, so a test decides what the
 * engine's camera calls do and when. Most overrides that act on the camera go through Run_Step
 * first, which may hold, delay or throw, and do their own work only if it returns. The plain
 * queries answer straight from the public fields and leave no trace in the counts or the log. One
 * mutex guards the script, the counts, the log and the frame number, because the test thread reads
 * them while the capture thread calls in. Script the steps before the calls that should meet them.
 */
#pragma once
// A scripted camera for engine tests. Each operation can be given a queue of
// steps (a delay, a block until the test releases it, a thrown text or a
// thrown integer); an operation without steps answers at once. Calls are
// counted and recorded in order. Frames are ramps that move by one with
// every frame, so flips and stale frames show.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "capture/cam_processor.h"

namespace kvx_test {

// The parts of a step combine in a fixed order: the block first, then the delay, then the throw. A
// default step does none of these, which is also what a call with an empty queue gets.
struct Fake_Step {
    enum class Kind { Answer, Throw_Text, Throw_Code };
    Kind kind = Kind::Answer;
    std::chrono::milliseconds delay{0};
    bool block = false;           // wait until Fake_Processor::Release
    std::string text;             // Throw_Text
    int code = 0;                 // Throw_Code
    bool retry_may_help = false;  // Apply_Frame_Setup's out flag

    // Fills a place in a queue: the steps Answer() and Text("x") let the first call succeed and
    // make the second one throw.
    static Fake_Step Answer() { return {}; }
    static Fake_Step Delay(std::chrono::milliseconds time) {
        Fake_Step s;
        s.delay = time;
        return s;
    }
    static Fake_Step Block() {
        Fake_Step s;
        s.block = true;
        return s;
    }
    // The text arrives as a std::runtime_error. The retry flag matters only for Apply_Frame_Setup,
    // since other operations pass Run_Step no place to store it.
    static Fake_Step Text(const std::string& what, bool retry = false) {
        Fake_Step s;
        s.kind = Kind::Throw_Text;
        s.text = what;
        s.retry_may_help = retry;
        return s;
    }
    // Throws a bare int, so a handler for std::exception does not catch it; it needs catch (int)
    // or a catch-all.
    static Fake_Step Code(int value) {
        Fake_Step s;
        s.kind = Kind::Throw_Code;
        s.code = value;
        return s;
    }
    // The step, after a block until released.
    Fake_Step After_Block() const {
        // Works on a copy and keeps the rest of the step: Code(5).After_Block() waits for the
        // release and then throws 5.
        Fake_Step s = *this;
        s.block = true;
        return s;
    }
};

class Fake_Processor : public Korvinex::Cam_Processor {
public:
    // How long a blocked call waits for Release before it gives up, so that a
    // broken test fails instead of hanging.
    static constexpr std::chrono::seconds Block_Limit{30};

    explicit Fake_Processor(uint16_t width = 64, uint16_t height = 48, int colour_mode = 0) {
        max_width_ = width;
        max_height_ = height;
        camera_name_ = "Fake Camera";
        formats_ = {{"MONO8", "Mono 8-bit", colour_mode}};
        format_count_ = 1;
        // Equal to the mode of the only list entry, so the current format and the list agree from
        // the start.
        pixel_format_ = colour_mode;
        adc_bits_ = 8;
        Set_Frame_Size(width, height, 1);
    }

    // ---- Answers of the queries, set before the engine is built.
    int bayer_pattern = -1;
    bool needs_debayer = false;
    bool raw_bayer = false;
    int sensor_kind = 2;
    int exposure_units = 1000;
    double pixel_x = -1.0;
    double pixel_y = -1.0;
    bool long_exposure = false;
    bool usb3 = false;
    bool transfer_warning = false;
    std::string transfer_text;
    bool control_enabled = false;
    std::set<int> missing_controls;  // Map_Control_Id answers Control_Not_Available
    int read_value = 0;              // Read_Control's answer (-9999: unreadable)
    int dropped_frames = -1;         // Get_Dropped_Frames' answer
    bool can_set_exposure = true;
    int channels = 1;  // samples per pixel of the frames Fetch_Frame_* deliver
    int white_balance[4] = {0, 0, 0, 0};  // Get_White_Balance's red, green, blue, balance

    // What the engine asked of the camera (read after the capture thread ended).
    std::vector<std::tuple<int, int, std::string>> controls_set;  // Set_Control
    std::vector<int64_t> exposures_set;                           // Set_Exposure
    std::vector<int> pauses;                                      // Pause_Streaming

    void Set_Name(const std::string& name) { camera_name_ = name; }
    // Changes only the maximum size. The frame size set by the constructor stays, so frames keep
    // their old sample count.
    void Set_Sensor(uint16_t width, uint16_t height) {
        max_width_ = width;
        max_height_ = height;
    }
    void Set_Formats(std::vector<Korvinex::Pixel_Format_Entry> formats) {
        formats_ = std::move(formats);
        // Counted from the member, because the parameter has been moved from by now. The current
        // pixel format is left as it was.
        format_count_ = static_cast<uint16_t>(formats_.size());
    }
    void Set_Raw16(const std::vector<uint8_t>& bytes) {
        Alloc_Raw16_Buffer(brightest_, dimmest_, true);
        // Copies no more than the buffer holds: extra bytes are dropped, and a short input leaves
        // the rest of the buffer as the allocation made it.
        std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), Raw16_Size()),
                  Raw16_Buffer());
    }

    // ---- Script.
    void Script(const std::string& operation, std::vector<Fake_Step> steps) {
        std::lock_guard<std::mutex> hold(lock_);
        // Later calls append behind steps not yet used. The name must be exactly the string the
        // override passes to Run_Step, or the steps are never taken.
        auto& queue = scripts_[operation];
        queue.insert(queue.end(), steps.begin(), steps.end());
    }
    int Calls(const std::string& operation) const {
        std::lock_guard<std::mutex> hold(lock_);
        // Uses find because operator[] would insert an entry and cannot be used in a const method.
        // A call counts from its entry, so one that is still blocked or that threw is included.
        auto it = counts_.find(operation);
        return it == counts_.end() ? 0 : it->second;
    }
    std::vector<std::string> Call_Log() const {
        std::lock_guard<std::mutex> hold(lock_);
        // Returns a copy, so the caller can walk through it while the capture thread goes on
        // adding entries.
        return log_;
    }
    // Lets every blocked call, and every later blocking step, go on.
    void Release() {
        std::lock_guard<std::mutex> hold(lock_);
        // Never set back to false, so one release holds for the rest of the object's life.
        // Capture_Thread::Stop relies on this to join without waiting for Block_Limit.
        released_ = true;
        changed_.notify_all();
    }
    // Waits until a call is held at a blocking step.
    bool Wait_Until_Blocked(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> hold(lock_);
        // Tests the count, not the notification, so a call that was already held before this wait
        // began is seen at once. Use it before Release: afterwards a blocking step passes through
        // without giving up the lock, and this wait cannot notice it.
        return changed_.wait_for(hold, limit, [this] { return blocked_ > 0; });
    }
    int Frames_Delivered() const {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }

    // ---- Pure operations.
    void Open_Camera(int) override { Run_Step("Open_Camera"); }
    void Discover_Pixel_Formats() override { Run_Step("Discover_Pixel_Formats"); }
    void Discover_Resolutions() override {
        Run_Step("Discover_Resolutions");
        // Reached only when the step did not throw, so a scripted failure leaves the resolution
        // list unbuilt.
        Build_Resolution_List();
    }
    void Set_Control(int sdk_id, int value, const std::string& name) override {
        {
            // The inner scope must end before Run_Step, which locks the same non-recursive mutex;
            // holding it across the call would deadlock. Recording first also keeps the request
            // when the step throws.
            std::lock_guard<std::mutex> hold(lock_);
            controls_set.emplace_back(sdk_id, value, name);
        }
        Run_Step("Set_Control");
    }
    void Set_Exposure(int64_t value) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            exposures_set.push_back(value);
        }
        Run_Step("Set_Exposure");
    }
    void Close_Camera() override { Run_Step("Close_Camera"); }
    void Class_Cleanup() override { Run_Step("Class_Cleanup"); }
    void Reset_Connection() override { Run_Step("Reset_Connection"); }
    void Get_White_Balance(int& r, int& g, int& b, int& wb) override {
        Run_Step("Get_White_Balance");
        r = white_balance[0];
        g = white_balance[1];
        b = white_balance[2];
        wb = white_balance[3];
    }
    int Get_Bayer_Pattern() override { return bayer_pattern; }
    int Get_Exposure_Units() override { return exposure_units; }
    int Get_Sensor_Kind() override { return sensor_kind; }
    int Map_Control_Id(int control) override {
        // An id that is not listed as missing maps to itself, so the same number serves on both
        // sides of the mapping.
        return missing_controls.count(control) ? Korvinex::Control_Not_Available : control;
    }
    bool Is_Control_Available(int) override { return true; }
    bool Needs_Debayer() override { return needs_debayer; }
    bool Cancel_Exposure(int) override {
        Run_Step("Cancel_Exposure");
        return true;
    }
    bool Is_Raw_Bayer() override { return raw_bayer; }
    std::string Get_Sdk_Version() override { return "Fake SDK: 1.0"; }
    void Get_Bit_Depth_Info(bool& is_16_bit, int& adc_bits) override {
        is_16_bit = Is_16_Bit_Format();
        adc_bits = Get_Adc_Bits();
    }
    bool Is_Control_Enabled(int) override { return control_enabled; }

    // ---- Operations the capture thread uses.
    bool Is_Long_Exposure_Mode() override { return long_exposure; }
    bool Is_Usb3_Camera() const override { return usb3; }
    void Apply_Frame_Setup(bool& retry_may_help) override {
        // The flag is written on every call, so without a scripted step it comes back false.
        Run_Step("Apply_Frame_Setup", &retry_may_help);
    }
    void Init_Transfer_Buffers(bool& warning, std::string& text) override {
        Run_Step("Init_Transfer_Buffers");
        warning = transfer_warning;
        // Without a warning the caller's text is left untouched, not cleared.
        if (warning) text = transfer_text;
    }
    void Start_Streaming() override { Run_Step("Start_Streaming"); }
    void End_Camera_Loop(int) override { Run_Step("End_Camera_Loop"); }
    void Pause_Streaming(int resume) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            pauses.push_back(resume);
        }
        Run_Step("Pause_Streaming");
    }
    void Set_Roi() override { Run_Step("Set_Roi"); }
    bool Can_Set_Exposure() override { return can_set_exposure; }
    int Read_Control(int) override {
        Run_Step("Read_Control");
        return read_value;
    }
    int Get_Dropped_Frames(int) override {
        Run_Step("Get_Dropped_Frames");
        return dropped_frames;
    }
    void Get_Pixel_Size(double& x, double& y) override {
        x = pixel_x;
        y = pixel_y;
    }
    void Fetch_Frame_8(uint8_t* destination) override {
        Run_Step("Fetch_Frame_8");
        // Taken after the step, so a call that throws uses up no frame number and the ramp does
        // not skip.
        const int frame = Next_Frame();
        const size_t n = Samples();
        // The cast wraps at 256: sample 250 of frame 10 is 260, stored as 4.
        for (size_t i = 0; i < n; ++i) destination[i] = static_cast<uint8_t>(i + frame);
    }
    void Fetch_Frame_16(uint16_t* destination) override {
        Run_Step("Fetch_Frame_16");
        const int frame = Next_Frame();
        const size_t n = Samples();
        // Steps of 16 spread the ramp over the wider range: sample 100 of frame 3 is 1603. With
        // one channel at the default 64 x 48 the last sample of frame 0 is 3071 * 16 = 49136,
        // still below the wrap at 65536.
        for (size_t i = 0; i < n; ++i) destination[i] = static_cast<uint16_t>(i * 16 + frame);
    }
    int Expose_Frame_16(uint16_t** destination) override {
        Run_Step("Expose_Frame_16");
        own_16_.resize(Samples());
        // A null pointer borrows the fake's own buffer, which the caller must not free and which a
        // later, larger frame may move. A pointer that is not null is written through, so it must
        // have room for Samples() values.
        if (*destination == nullptr) *destination = own_16_.data();
        const int frame = Next_Frame();
        for (size_t i = 0; i < own_16_.size(); ++i)
            (*destination)[i] = static_cast<uint16_t>(i * 16 + frame);
        return 0;
    }
    int Expose_Frame_8(uint8_t** destination) override {
        Run_Step("Expose_Frame_8");
        own_8_.resize(Samples());
        // Same rule as in Expose_Frame_16: null borrows the member buffer, anything else is filled
        // in place.
        if (*destination == nullptr) *destination = own_8_.data();
        const int frame = Next_Frame();
        for (size_t i = 0; i < own_8_.size(); ++i)
            (*destination)[i] = static_cast<uint8_t>(i + frame);
        return 0;
    }

private:
    size_t Samples() const {
        uint16_t w = 0;
        uint16_t h = 0;
        Get_Frame_Size(w, h);
        // Widened before multiplying, so the product is computed in size_t. With 64 x 48 and 3
        // channels it is 9216.
        return static_cast<size_t>(w) * h * static_cast<size_t>(channels);
    }
    int Next_Frame() {
        std::lock_guard<std::mutex> hold(lock_);
        // Hands out the old value, so the first frame is number 0 and the counter equals the
        // frames begun so far.
        return frames_++;
    }

    // Shared entry of the scripted operations: records the call, takes at most one step from its
    // queue and plays it. Any exception leaves from here, before the override does the rest of its
    // work.
    void Run_Step(const std::string& operation, bool* retry_may_help = nullptr) {
        Fake_Step step;
        {
            std::unique_lock<std::mutex> hold(lock_);
            ++counts_[operation];
            log_.push_back(operation);
            auto it = scripts_.find(operation);
            // A used-up queue stays in the map, so finding the name is not enough; an empty one
            // means the default step.
            if (it != scripts_.end() && !it->second.empty()) {
                step = it->second.front();
                it->second.pop_front();
            }
            if (step.block) {
                ++blocked_;
                changed_.notify_all();
                // The wait gives up the lock, which lets Release and the counting methods run
                // meanwhile. When Block_Limit passes, the call goes on as if released, and its
                // delay or throw still follows.
                changed_.wait_for(hold, Block_Limit, [this] { return released_; });
                --blocked_;
            }
        }
        // Sleeps with the lock dropped, so the test thread is not held up. Release does not
        // shorten a delay.
        if (step.delay.count() > 0) std::this_thread::sleep_for(step.delay);
        // Written before the throws, so the flag is already set when the caller catches the
        // exception.
        if (retry_may_help != nullptr) *retry_may_help = step.retry_may_help;
        if (step.kind == Fake_Step::Kind::Throw_Text) throw std::runtime_error(step.text);
        if (step.kind == Fake_Step::Kind::Throw_Code) throw step.code;
    }

    mutable std::mutex lock_;
    // Signals both ways: a call has become blocked, or the blocked calls may go on. Each waiter
    // checks its own condition, hence notify_all.
    std::condition_variable changed_;
    std::map<std::string, std::deque<Fake_Step>> scripts_;
    std::map<std::string, int> counts_;
    std::vector<std::string> log_;
    bool released_ = false;
    int blocked_ = 0;
    int frames_ = 0;
    std::vector<uint16_t> own_16_;
    std::vector<uint8_t> own_8_;
};

}  // namespace kvx_test
