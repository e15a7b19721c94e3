#pragma once
// A scripted camera library for the connection dialog: the cameras it lists,
// the failures of its count, name and open operations, and the processors it
// makes, which count their own construction, deletion and calls. A test puts
// one library behind any row of the dialog's library table.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cameras/system/camera_library_table.h"
#include "capture/cam_processor.h"

namespace kvx_test {

struct Fake_Format {
    std::string name;
    std::string label;
    std::vector<Korvinex::Resolution_Entry> sizes;
};

struct Fake_Library {
    // ---- What the library answers.
    std::vector<std::string> cameras;
    std::string count_error;         // Count_Cameras throws it when set
    int name_error_at = -1;          // the name of this camera throws name_error
    std::string name_error = "Unable to get camera properties";
    bool make_throws = false;        // the processor's constructor throws
    std::string sdk_version = "Fake SDK: 1.0";
    std::vector<Fake_Format> formats = {
        {"RAW8", "RAW8 (8-Bit Bayer)", {{1920, 1080}, {1280, 720}}},
        {"RAW16", "RAW16 (16-Bit Bayer)", {{1920, 1080}, {640, 480}}},
        {"RGB24", "RGB24 (8-Bit Colour)", {{1920, 1080}}}};
    bool roi_start = false;          // Has_Roi_Start
    int frame_rate = 30;             // Query_Frame_Rates
    bool usb3 = true;
    int open_failures = 0;           // the first n opens throw open_error
    std::string open_error = "Unable to open the camera";
    bool open_throws_code = false;   // the failing opens throw a plain integer instead
    std::string formats_error;       // Discover_Pixel_Formats throws it when set
    std::string resolutions_error;   // Discover_Resolutions throws it when set
    bool hold_open = false;          // Open_Camera waits until Release_Open

    // ---- What happened.
    std::atomic<int> made{0};
    std::atomic<int> deleted{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> cleanups{0};
    std::atomic<int> size_checks{0};
    std::atomic<int> colour_mode{-1};

    void Release_Open() {
        std::lock_guard<std::mutex> hold(lock);
        hold_open = false;
        changed.notify_all();
    }
    bool Wait_Until_Held(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, [this] { return held > 0; });
    }

    std::mutex lock;
    std::condition_variable changed;
    int held = 0;
};

class Fake_Camera : public Korvinex::Stub_Processor {
public:
    explicit Fake_Camera(std::shared_ptr<Fake_Library> library) : library_(std::move(library)) {
        if (library_->make_throws) throw std::runtime_error("No library installed");
        ++library_->made;
    }
    ~Fake_Camera() override { ++library_->deleted; }

    int Count_Cameras() {
        if (!library_->count_error.empty()) throw std::runtime_error(library_->count_error);
        return static_cast<int>(library_->cameras.size());
    }
    std::string Get_Camera_Name_At(int index) {
        if (index == library_->name_error_at) throw std::runtime_error(library_->name_error);
        return library_->cameras.at(index);
    }
    bool Is_Usb3() const { return library_->usb3; }

    void Open_Camera(int camera) override {
        const int attempt = ++library_->opens;
        {
            std::unique_lock<std::mutex> hold(library_->lock);
            ++library_->held;
            library_->changed.notify_all();
            library_->changed.wait_for(hold, std::chrono::seconds(30),
                                       [this] { return !library_->hold_open; });
            --library_->held;
        }
        if (attempt <= library_->open_failures) {
            if (library_->open_throws_code) throw -7;
            throw std::runtime_error(library_->open_error);
        }
        camera_name_ = library_->cameras.at(camera);
    }
    void Discover_Pixel_Formats() override {
        if (!library_->formats_error.empty()) throw std::runtime_error(library_->formats_error);
        formats_.clear();
        for (const auto& f : library_->formats) formats_.push_back({f.name, f.label, 0});
        format_count_ = static_cast<uint16_t>(formats_.size());
    }
    void Discover_Resolutions() override {
        if (!library_->resolutions_error.empty())
            throw std::runtime_error(library_->resolutions_error);
        resolutions_ = library_->formats.at(Get_Format_Index()).sizes;
        resolution_count_ = static_cast<uint16_t>(resolutions_.size());
    }
    void Close_Camera() override { ++library_->closes; }
    void Class_Cleanup() override { ++library_->cleanups; }
    std::string Get_Sdk_Version() override { return library_->sdk_version; }
    bool Has_Roi_Start() override { return library_->roi_start; }
    int Query_Frame_Rates() override { return library_->frame_rate; }
    void Check_Size_Change() override { ++library_->size_checks; }

    void Set_Colour_Mode(int mode) { library_->colour_mode = mode; }

private:
    std::shared_ptr<Fake_Library> library_;
};

// The operations of a library row that reach a fake library.
inline Korvinex::Camera_Library_Ops Fake_Ops(std::shared_ptr<Fake_Library> library) {
    Korvinex::Camera_Library_Ops ops;
    ops.make = [library] { return std::unique_ptr<Korvinex::Cam_Processor>(new Fake_Camera(library)); };
    ops.count = [](Korvinex::Cam_Processor& p) { return dynamic_cast<Fake_Camera&>(p).Count_Cameras(); };
    ops.name = [](Korvinex::Cam_Processor& p, int i) {
        return dynamic_cast<Fake_Camera&>(p).Get_Camera_Name_At(i);
    };
    ops.is_usb3 = [](Korvinex::Cam_Processor& p) { return dynamic_cast<Fake_Camera&>(p).Is_Usb3(); };
    ops.set_colour_mode = [](Korvinex::Cam_Processor& p, int mode) {
        dynamic_cast<Fake_Camera&>(p).Set_Colour_Mode(mode);
    };
    return ops;
}

}  // namespace kvx_test
