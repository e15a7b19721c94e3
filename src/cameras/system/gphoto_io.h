#pragma once
// The calls through which the digital camera processor reaches a camera with
// libgphoto2: finding the cameras attached, binding a camera object to one of
// them, opening and closing it, reading and sending its configuration, taking
// photographs and preview images, waiting for its events, and fetching and
// deleting the files it made. Each answers as libgphoto2 does: GP_OK (0) or a
// count, or a negative result code.
//
// Contexts, lists, widget trees and camera files are libgphoto2's own objects,
// made and read with its functions directly: they only hold data. A camera
// object comes from Camera_New and goes back through Camera_Unref, so that a
// set of calls other than the library's (the tests' fake cameras) can stand
// behind it. The processor uses Debian's libgphoto2 unless it is handed
// another set.

#include <chrono>

#include <gphoto2/gphoto2-camera.h>

namespace Korvinex {

class Gphoto_Io {
public:
    virtual ~Gphoto_Io() = default;

    // gp_camera_autodetect: one list entry per camera attached, named by its
    // model with its port as the value; the count, or a negative result when
    // the camera or port drivers cannot be loaded.
    virtual int Autodetect(CameraList* list, GPContext* context) = 0;
    virtual int Camera_New(Camera** camera) = 0;
    // Binds a new camera object to the driver of the model and to the port,
    // so that Camera_Init opens that camera and no other.
    virtual int Camera_Select(Camera* camera, const char* model, const char* port,
                              GPContext* context) = 0;
    virtual int Camera_Init(Camera* camera, GPContext* context) = 0;
    virtual int Camera_Exit(Camera* camera, GPContext* context) = 0;
    virtual int Camera_Unref(Camera* camera) = 0;

    // The camera's whole configuration as a new widget tree, which the caller
    // frees (gp_widget_free); and the tree sent back with its changed values.
    virtual int Get_Config(Camera* camera, CameraWidget** tree, GPContext* context) = 0;
    virtual int Set_Config(Camera* camera, CameraWidget* tree, GPContext* context) = 0;

    // Photographs, preview images, events and the camera's files.
    virtual int Capture(Camera* camera, CameraCaptureType type, CameraFilePath* path,
                        GPContext* context) = 0;
    virtual int Capture_Preview(Camera* camera, CameraFile* file, GPContext* context) = 0;
    // data: for GP_EVENT_FILE_ADDED a CameraFilePath, otherwise text or
    // nothing; what it points to is the caller's to free().
    virtual int Wait_For_Event(Camera* camera, int timeout_ms, CameraEventType* type, void** data,
                               GPContext* context) = 0;
    virtual int File_Get(Camera* camera, const char* folder, const char* name, CameraFileType type,
                         CameraFile* file, GPContext* context) = 0;
    virtual int File_Delete(Camera* camera, const char* folder, const char* name,
                            GPContext* context) = 0;

    // The pause before another attempt at a camera that answered busy.
    virtual void Pause(std::chrono::milliseconds time) = 0;
    // The clock the waits for the camera's events are measured by.
    virtual std::chrono::steady_clock::time_point Now() = 0;
};

// Debian's libgphoto2, with the camera and port drivers that CAMLIBS and
// IOLIBS name.
class System_Gphoto_Io : public Gphoto_Io {
public:
    int Autodetect(CameraList* list, GPContext* context) override;
    int Camera_New(Camera** camera) override;
    int Camera_Select(Camera* camera, const char* model, const char* port,
                      GPContext* context) override;
    int Camera_Init(Camera* camera, GPContext* context) override;
    int Camera_Exit(Camera* camera, GPContext* context) override;
    int Camera_Unref(Camera* camera) override;
    int Get_Config(Camera* camera, CameraWidget** tree, GPContext* context) override;
    int Set_Config(Camera* camera, CameraWidget* tree, GPContext* context) override;
    int Capture(Camera* camera, CameraCaptureType type, CameraFilePath* path,
                GPContext* context) override;
    int Capture_Preview(Camera* camera, CameraFile* file, GPContext* context) override;
    int Wait_For_Event(Camera* camera, int timeout_ms, CameraEventType* type, void** data,
                       GPContext* context) override;
    int File_Get(Camera* camera, const char* folder, const char* name, CameraFileType type,
                 CameraFile* file, GPContext* context) override;
    int File_Delete(Camera* camera, const char* folder, const char* name,
                    GPContext* context) override;
    void Pause(std::chrono::milliseconds time) override;
    std::chrono::steady_clock::time_point Now() override;
};

// The process's one set of library calls.
Gphoto_Io& System_Gphoto();

}  // namespace Korvinex
