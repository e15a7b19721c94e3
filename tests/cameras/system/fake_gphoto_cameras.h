#pragma once
// A fake set of digital cameras behind the processor's libgphoto2 calls. Each
// camera has a model, a port and a configuration described as widgets (name,
// label, type, value, choices); its configuration is handed out as a real
// libgphoto2 widget tree, made with libgphoto2's own widget functions as a
// camera driver makes it, and a tree sent back writes its values into the
// description. The camera keeps what a driver keeps: which camera object
// is bound to it, whether it is open, the answers scripted for its next
// calls.
//
// libgphoto2 behaviour the fake keeps: autodetect lists the cameras by model
// with their port as the value, or answers negative when the drivers cannot
// be loaded; a camera object that was not bound to a model and port opens
// the first camera attached; configuration writes may answer busy (-110);
// a photograph timed by the camera gives its path from the capture, a bulb
// photograph (remote release) announces the file with GP_EVENT_FILE_ADDED
// and then GP_EVENT_CAPTURE_COMPLETE; no event for the wait's time gives
// GP_EVENT_TIMEOUT.
//
// Every call is recorded in order ("autodetect", "select Canon EOS 600D
// usb:001,004", "init usb:001,004", "set_config 1"). Calls may come from two
// threads.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gphoto2/gphoto2-camera.h>
#include <gphoto2/gphoto2-file.h>
#include <gphoto2/gphoto2-list.h>
#include <gphoto2/gphoto2-result.h>
#include <gphoto2/gphoto2-widget.h>

#include "cameras/system/gphoto_io.h"

namespace kvx_test {

struct Fake_Widget {
    Fake_Widget(std::string widget_name, CameraWidgetType widget_type, std::string widget_value,
                std::vector<std::string> widget_choices = {}, int toggle_value = 0)
        : name(std::move(widget_name)),
          type(widget_type),
          value(std::move(widget_value)),
          choices(std::move(widget_choices)),
          toggle(toggle_value) {}

    std::string name;
    CameraWidgetType type = GP_WIDGET_TEXT;
    std::string value;                 // text, radio and menu widgets
    std::vector<std::string> choices;  // radio and menu widgets
    int toggle = 0;                    // toggle widgets
    std::string label;                 // empty: the name
};

// One event a camera answers a wait with; file and folder for FILE_ADDED.
struct Fake_Event {
    Fake_Event(CameraEventType event_type = GP_EVENT_CAPTURE_COMPLETE, std::string file_folder = {},
               std::string file_name = {}, int wait_result = GP_OK)
        : type(event_type), folder(std::move(file_folder)), name(std::move(file_name)), result(wait_result) {}

    CameraEventType type = GP_EVENT_CAPTURE_COMPLETE;
    std::string folder;
    std::string name;
    int result = GP_OK;  // a failed wait
};

struct Fake_Gphoto_Camera {
    std::string model = "Canon EOS 600D";
    std::string port = "usb:001,004";
    std::vector<Fake_Widget> widgets;
    int init_result = GP_OK;
    int get_config_result = GP_OK;
    std::deque<int> set_config_answers;  // in order; GP_OK once used up

    // Photographs: what the camera's next file holds, where it puts it, and
    // the events a wait is answered with (taken in order; a wait with none
    // left times out).
    std::string photo_data = "photo";
    std::string photo_folder = "/store_00020001/DCIM/100CANON";
    std::string photo_name = "IMG_0001.CR2";
    std::string preview_data = "preview";
    int capture_result = GP_OK;
    std::deque<Fake_Event> events;
    // With no event left: keep answering GP_EVENT_UNKNOWN (a camera that
    // never finishes) instead of timing out, for a thousand waits, after
    // which even this camera falls silent.
    bool endless_events = false;
    int endless_left = 1000;
    std::vector<std::string> deleted;  // folder + "/" + name

    // State.
    bool open = false;
    int set_configs = 0;  // configurations accepted

    Fake_Widget* Find(const std::string& name) {
        for (Fake_Widget& w : widgets)
            if (w.name == name) return &w;
        return nullptr;
    }
    void Remove(const std::string& name) {
        for (auto it = widgets.begin(); it != widgets.end(); ++it)
            if (it->name == name) {
                widgets.erase(it);
                return;
            }
    }
};

// A camera as a Canon body presents itself: text battery and size, choices
// for the rest, remote release for bulb exposures.
inline Fake_Gphoto_Camera Canon_Camera(const std::string& model = "Canon EOS 600D",
                                const std::string& port = "usb:001,004") {
    Fake_Gphoto_Camera c;
    c.model = model;
    c.port = port;
    const CameraWidgetType R = GP_WIDGET_RADIO;
    c.widgets = {
        {"batterylevel", GP_WIDGET_TEXT, "75%", {}},
        {"imagesize", GP_WIDGET_TEXT, "5184x3456", {}},
        {"shutterspeed", R, "1/60", {"bulb", "30", "1", "1/60", "1/125"}},
        {"aperture", R, "8", {"5.6", "8", "11"}},
        {"iso", R, "400", {"Auto", "100", "200", "400", "800"}},
        {"imageformat", R, "RAW", {"Large Fine JPEG", "RAW", "RAW + Large Fine JPEG"}},
        {"whitebalance", R, "Auto", {"Auto", "Daylight", "Tungsten"}},
        {"capturetarget", R, "Internal RAM", {"Internal RAM", "Memory card"}},
        {"colorspace", R, "sRGB", {"sRGB", "AdobeRGB"}},
        {"eosremoterelease", R, "None",
         {"None", "Press Half", "Press Full", "Release Half", "Release Full"}},
        {"autopoweroff", GP_WIDGET_MENU, "30", {"0", "30", "60"}},
        {"cameramodel", GP_WIDGET_TEXT, model, {}},
    };
    return c;
}

class Fake_Gphoto : public Korvinex::Gphoto_Io {
public:
    std::vector<Fake_Gphoto_Camera> cameras;
    int autodetect_result = 0;  // negative: the drivers cannot be loaded
    // Names listed by autodetect in place of the models (a generic name).
    std::vector<std::string> listed_names;

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    std::vector<std::chrono::milliseconds> Pauses() const {
        std::lock_guard<std::mutex> hold(lock_);
        return pauses_;
    }
    // The camera an open camera object is bound to, or null.
    Fake_Gphoto_Camera* Open_Camera() {
        for (Fake_Gphoto_Camera& c : cameras)
            if (c.open) return &c;
        return nullptr;
    }

    int Autodetect(CameraList* list, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("autodetect");
        if (autodetect_result < 0) return autodetect_result;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            gp_list_append(list, i < listed_names.size() ? listed_names[i].c_str() : cameras[i].model.c_str(),
                           cameras[i].port.c_str());
        return static_cast<int>(cameras.size());
    }

    int Camera_New(Camera** camera) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("new");
        handles_.push_back(std::make_unique<Handle>());
        *camera = reinterpret_cast<Camera*>(handles_.back().get());
        return GP_OK;
    }

    int Camera_Select(Camera* camera, const char* model, const char* port, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::string("select ") + model + " " + port);
        bool model_known = false;
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            if (cameras[i].model != model) continue;
            model_known = true;
            if (cameras[i].port == port) {
                Of(camera).camera = static_cast<int>(i);
                return GP_OK;
            }
        }
        return model_known ? GP_ERROR_UNKNOWN_PORT : GP_ERROR_MODEL_NOT_FOUND;
    }

    int Camera_Init(Camera* camera, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        Handle& h = Of(camera);
        // Not bound: the first camera found.
        if (h.camera < 0 && !cameras.empty()) h.camera = 0;
        if (h.camera < 0) return GP_ERROR_IO_USB_FIND;
        Fake_Gphoto_Camera& c = cameras[static_cast<std::size_t>(h.camera)];
        calls_.push_back("init " + c.port);
        if (c.init_result < GP_OK) return c.init_result;
        c.open = true;
        h.initialised = true;
        return GP_OK;
    }

    int Camera_Exit(Camera* camera, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        Handle& h = Of(camera);
        calls_.push_back("exit");
        if (h.initialised) cameras[static_cast<std::size_t>(h.camera)].open = false;
        h.initialised = false;
        return GP_OK;
    }

    int Camera_Unref(Camera* camera) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("unref");
        Handle& h = Of(camera);
        if (h.initialised) cameras[static_cast<std::size_t>(h.camera)].open = false;
        for (auto it = handles_.begin(); it != handles_.end(); ++it)
            if (it->get() == &h) {
                handles_.erase(it);
                break;
            }
        return GP_OK;
    }

    int Get_Config(Camera* camera, CameraWidget** tree, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("get_config");
        Fake_Gphoto_Camera* c = Bound(camera);
        if (c == nullptr) return GP_ERROR_BAD_PARAMETERS;
        if (c->get_config_result < GP_OK) return c->get_config_result;
        CameraWidget* root = nullptr;
        CameraWidget* section = nullptr;
        gp_widget_new(GP_WIDGET_WINDOW, "Camera and Driver Configuration", &root);
        gp_widget_set_name(root, "main");
        gp_widget_new(GP_WIDGET_SECTION, "Camera Settings", &section);
        gp_widget_set_name(section, "settings");
        gp_widget_append(root, section);
        for (const Fake_Widget& w : c->widgets) {
            CameraWidget* widget = nullptr;
            gp_widget_new(w.type, (w.label.empty() ? w.name : w.label).c_str(), &widget);
            gp_widget_set_name(widget, w.name.c_str());
            for (const std::string& choice : w.choices) gp_widget_add_choice(widget, choice.c_str());
            if (w.type == GP_WIDGET_TOGGLE)
                gp_widget_set_value(widget, &w.toggle);
            else
                gp_widget_set_value(widget, w.value.c_str());
            gp_widget_append(section, widget);
        }
        *tree = root;
        return GP_OK;
    }

    int Set_Config(Camera* camera, CameraWidget* tree, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        Fake_Gphoto_Camera* c = Bound(camera);
        if (c == nullptr) return GP_ERROR_BAD_PARAMETERS;
        int answer = GP_OK;
        if (!c->set_config_answers.empty()) {
            answer = c->set_config_answers.front();
            c->set_config_answers.pop_front();
        }
        calls_.push_back("set_config " + std::to_string(answer));
        if (answer != GP_OK) return answer;
        for (Fake_Widget& w : c->widgets) {
            CameraWidget* widget = nullptr;
            if (gp_widget_get_child_by_name(tree, w.name.c_str(), &widget) < GP_OK) continue;
            if (w.type == GP_WIDGET_TOGGLE) {
                gp_widget_get_value(widget, &w.toggle);
            } else {
                const char* value = nullptr;
                gp_widget_get_value(widget, &value);
                w.value = value != nullptr ? value : "";
            }
        }
        ++c->set_configs;
        return GP_OK;
    }

    int Capture(Camera* camera, CameraCaptureType, CameraFilePath* path, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("capture");
        Fake_Gphoto_Camera* c = Bound(camera);
        if (c == nullptr) return GP_ERROR_BAD_PARAMETERS;
        if (c->capture_result < GP_OK) return c->capture_result;
        Copy_Path(*c, path);
        if (c->events.empty()) c->events.push_back({GP_EVENT_CAPTURE_COMPLETE});
        return GP_OK;
    }

    int Capture_Preview(Camera* camera, CameraFile* file, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("capture_preview");
        Fake_Gphoto_Camera* c = Bound(camera);
        if (c == nullptr) return GP_ERROR_BAD_PARAMETERS;
        if (c->capture_result < GP_OK) return c->capture_result;
        return gp_file_append(file, c->preview_data.data(), c->preview_data.size());
    }

    int Wait_For_Event(Camera* camera, int timeout_ms, CameraEventType* type, void** data,
                       GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("wait_for_event");
        *data = nullptr;
        Fake_Gphoto_Camera* c = Bound(camera);
        if (c == nullptr) return GP_ERROR_BAD_PARAMETERS;
        // Each wait takes the camera's time on the fake clock: the wait's
        // whole length when nothing comes, a second for an event.
        if (c->events.empty() && (!c->endless_events || c->endless_left-- <= 0)) {
            now_ += std::chrono::milliseconds(timeout_ms);
            *type = GP_EVENT_TIMEOUT;
            return GP_OK;
        }
        now_ += std::chrono::seconds(1);
        if (c->events.empty()) {
            *type = GP_EVENT_UNKNOWN;
            return GP_OK;
        }
        const Fake_Event event = c->events.front();
        c->events.pop_front();
        if (event.result < GP_OK) return event.result;
        *type = event.type;
        if (event.type == GP_EVENT_FILE_ADDED) {
            // libgphoto2 hands the path over in memory the caller frees.
            auto* path = static_cast<CameraFilePath*>(std::calloc(1, sizeof(CameraFilePath)));
            std::strncpy(path->folder, event.folder.c_str(), sizeof path->folder - 1);
            std::strncpy(path->name, event.name.c_str(), sizeof path->name - 1);
            *data = path;
        }
        return GP_OK;
    }

    int File_Get(Camera* camera, const char* folder, const char* name, CameraFileType,
                 CameraFile* file, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::string("file_get ") + folder + "/" + name);
        Fake_Gphoto_Camera* c = Bound(camera);
        if (c == nullptr) return GP_ERROR_BAD_PARAMETERS;
        if (c->photo_folder != folder || c->photo_name != name) return GP_ERROR_FILE_NOT_FOUND;
        return gp_file_append(file, c->photo_data.data(), c->photo_data.size());
    }

    int File_Delete(Camera* camera, const char* folder, const char* name, GPContext*) override {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::string("file_delete ") + folder + "/" + name);
        Fake_Gphoto_Camera* c = Bound(camera);
        if (c == nullptr) return GP_ERROR_BAD_PARAMETERS;
        c->deleted.push_back(std::string(folder) + "/" + name);
        return GP_OK;
    }

    void Pause(std::chrono::milliseconds time) override {
        std::lock_guard<std::mutex> hold(lock_);
        pauses_.push_back(time);
    }

    std::chrono::steady_clock::time_point Now() override {
        std::lock_guard<std::mutex> hold(lock_);
        return now_;
    }

    // The events of a bulb photograph: the file, then the end of the capture.
    static std::deque<Fake_Event> Bulb_Events(const Fake_Gphoto_Camera& c) {
        return {{GP_EVENT_FILE_ADDED, c.photo_folder, c.photo_name}, {GP_EVENT_CAPTURE_COMPLETE}};
    }

private:
    struct Handle {
        int camera = -1;  // index in cameras once bound
        bool initialised = false;
    };

    static Handle& Of(Camera* camera) { return *reinterpret_cast<Handle*>(camera); }
    Fake_Gphoto_Camera* Bound(Camera* camera) {
        if (camera == nullptr) return nullptr;
        const Handle& h = Of(camera);
        if (!h.initialised || h.camera < 0) return nullptr;
        return &cameras[static_cast<std::size_t>(h.camera)];
    }
    static void Copy_Path(const Fake_Gphoto_Camera& c, CameraFilePath* path) {
        std::memset(path, 0, sizeof *path);
        std::strncpy(path->folder, c.photo_folder.c_str(), sizeof path->folder - 1);
        std::strncpy(path->name, c.photo_name.c_str(), sizeof path->name - 1);
    }

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Handle>> handles_;
    std::vector<std::string> calls_;
    std::vector<std::chrono::milliseconds> pauses_;
    std::chrono::steady_clock::time_point now_{};
};

}  // namespace kvx_test
