#include "cameras/system/gphoto_io.h"

#include <thread>

#include <gphoto2/gphoto2-abilities-list.h>
#include <gphoto2/gphoto2-port-info-list.h>
#include <gphoto2/gphoto2-result.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Korvinex {

namespace {

// libgphoto2's port and camera drivers keep some of what they allocate while
// they look for cameras, and are unloaded afterwards, so that a leak checker
// cannot tell whose it is. What this thread allocates meanwhile is left out
// of the check; a build without the checker has nothing to do.
class Driver_Allocations {
public:
    Driver_Allocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~Driver_Allocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    Driver_Allocations(const Driver_Allocations&) = delete;
    Driver_Allocations& operator=(const Driver_Allocations&) = delete;
};

// The driver of the model, as the abilities list of the loaded camera drivers
// knows it.
int Select_Model(Camera* camera, const char* model, GPContext* context) {
    CameraAbilitiesList* list = nullptr;
    int result = gp_abilities_list_new(&list);
    if (result < GP_OK) return result;
    result = gp_abilities_list_load(list, context);
    CameraAbilities abilities{};
    if (result >= GP_OK) result = gp_abilities_list_lookup_model(list, model);
    if (result >= GP_OK) result = gp_abilities_list_get_abilities(list, result, &abilities);
    gp_abilities_list_free(list);
    if (result < GP_OK) return result;
    return gp_camera_set_abilities(camera, abilities);
}

// The port, as the list of the loaded port drivers knows it.
int Select_Port(Camera* camera, const char* port) {
    GPPortInfoList* list = nullptr;
    int result = gp_port_info_list_new(&list);
    if (result < GP_OK) return result;
    result = gp_port_info_list_load(list);
    if (result >= GP_OK) result = gp_port_info_list_lookup_path(list, port);
    GPPortInfo info = nullptr;
    if (result >= GP_OK) result = gp_port_info_list_get_info(list, result, &info);
    // The camera keeps its own copy of the port's description.
    if (result >= GP_OK) result = gp_camera_set_port_info(camera, info);
    gp_port_info_list_free(list);
    return result;
}

}  // namespace

int System_Gphoto_Io::Autodetect(CameraList* list, GPContext* context) {
    Driver_Allocations drivers;
    return gp_camera_autodetect(list, context);
}

int System_Gphoto_Io::Camera_New(Camera** camera) { return gp_camera_new(camera); }

int System_Gphoto_Io::Camera_Select(Camera* camera, const char* model, const char* port,
                                    GPContext* context) {
    if (camera == nullptr || model == nullptr || port == nullptr) return GP_ERROR_BAD_PARAMETERS;
    Driver_Allocations drivers;
    const int result = Select_Model(camera, model, context);
    if (result < GP_OK) return result;
    return Select_Port(camera, port);
}

int System_Gphoto_Io::Camera_Init(Camera* camera, GPContext* context) {
    Driver_Allocations drivers;
    return gp_camera_init(camera, context);
}

int System_Gphoto_Io::Camera_Exit(Camera* camera, GPContext* context) {
    return gp_camera_exit(camera, context);
}

int System_Gphoto_Io::Camera_Unref(Camera* camera) { return gp_camera_unref(camera); }

int System_Gphoto_Io::Get_Config(Camera* camera, CameraWidget** tree, GPContext* context) {
    return gp_camera_get_config(camera, tree, context);
}

int System_Gphoto_Io::Set_Config(Camera* camera, CameraWidget* tree, GPContext* context) {
    return gp_camera_set_config(camera, tree, context);
}

int System_Gphoto_Io::Capture(Camera* camera, CameraCaptureType type, CameraFilePath* path,
                              GPContext* context) {
    return gp_camera_capture(camera, type, path, context);
}

int System_Gphoto_Io::Capture_Preview(Camera* camera, CameraFile* file, GPContext* context) {
    return gp_camera_capture_preview(camera, file, context);
}

int System_Gphoto_Io::Wait_For_Event(Camera* camera, int timeout_ms, CameraEventType* type,
                                     void** data, GPContext* context) {
    return gp_camera_wait_for_event(camera, timeout_ms, type, data, context);
}

int System_Gphoto_Io::File_Get(Camera* camera, const char* folder, const char* name,
                               CameraFileType type, CameraFile* file, GPContext* context) {
    return gp_camera_file_get(camera, folder, name, type, file, context);
}

int System_Gphoto_Io::File_Delete(Camera* camera, const char* folder, const char* name,
                                  GPContext* context) {
    return gp_camera_file_delete(camera, folder, name, context);
}

void System_Gphoto_Io::Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

std::chrono::steady_clock::time_point System_Gphoto_Io::Now() { return std::chrono::steady_clock::now(); }

Gphoto_Io& System_Gphoto() {
    static System_Gphoto_Io io;
    return io;
}

}  // namespace Korvinex
