// Simulated Atik Artemis library.
//
// Cameras come from the shared simulation (sdk/sim); a camera is listed by
// its position among the attached cameras and reached through the handle
// ArtemisConnect gives. Every frame is one exposure: ArtemisStartExposureMS
// starts it, the camera exposes, then downloads (ArtemisCameraState 4) and
// reports ArtemisImageReady; ArtemisGetImageData draws the image into the
// library's buffer, which ArtemisImageBuffer hands out. Nothing here waits:
// the program polls. Frames are drawn outside the device mutex, so control
// calls from another thread never wait for a frame copy.
//
// A result set with kvx_sim::Set_Result is answered as it is by the
// functions that answer a code or a count; functions that answer true/false
// answer (code != 0), and ArtemisConnect and ArtemisImageBuffer answer null.
#include "artemis_api.h"

#include "sim_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace kvx_sim;

constexpr Maker kMaker = Maker::Atik_Artemis;
// The room temperature of the simulation: the cooler model is built with it, sensor 2 reports it,
// and the end of a warm-up and the target of a fixed power are worked out from it.
constexpr double kAmbient_C = 20.0;
constexpr int kMax_Level = 255;     // cooler power levels
constexpr double kPreview_Speed = 4.0; // the fast preview reads out this much quicker

// What a handle points at: the camera and the connection it belongs to.
struct Connection {
  // The two fields name one connection, not just one camera: the device id finds the camera, and
  // the session number tells this connection from others made to the same camera.
  int device;
  unsigned session;
};

// One exposure, with what its frame needs fixed when ArtemisStartExposureMS runs. No timer moves
// it along: the calls compare the clock with end and ready, so its phase follows from the moment
// of asking.
struct Exposure {
  bool running = false;
  Clock::time_point end{};   // the exposure time is over
  Clock::time_point ready{}; // the download is over
  // Taken from the device's fail_exposures at the start, so switching that flag later does not
  // alter an exposure already running.
  bool fails = false;
  Frame_Geometry geometry;
  Exposure_Settings settings;
  Frame_Content content;
  double seconds = 0.0;
};

// The state kept for one camera, reached through the device mutex. It outlives a connection:
// ArtemisConnect resets exposure, binning, preview and shutter but leaves the cooler and its set
// point as they were.
struct Artemis_Camera {
  bool connected = false;
  unsigned session = 0; // changes at every connection and disconnection
  int bin = 1;
  bool preview = false;
  bool shutter_open = false;
  Exposure exposure;
  // Set when ArtemisGetImageData takes a finished exposure; a new exposure, a new connection or a
  // disconnection clears it.
  bool has_image = false;
  int image_width = 0;
  int image_height = 0;
  std::vector<std::uint16_t> image;
  Cooler_Model cooler{kAmbient_C};
  bool cooling_on = false;
  bool warming = false;
  int setpoint = 0;
  Clock::time_point opened{};
  std::shared_ptr<Renderer> renderer;
};

// Every handle the library gave out; handles are never freed, so a stale
// one is recognised.
struct Library {
  // Guards the two containers below. Open_Session and ArtemisConnect let go of one mutex before
  // they take the other, library or device, which rules out a deadlock from opposite lock orders.
  std::mutex mutex;
  std::set<const Connection*> handles;
  std::vector<std::unique_ptr<Connection>> made;
};

// Made on first use and not deleted, so no destructor runs at exit and a late call during shutdown
// still finds the mutex and the handles.
Library& The_Library()
{
  static Library* library = new Library; // lives for the whole process
  return *library;
}

// The common opening of every call on a connected camera.
struct Session {
  // The order of these members matters: they are destroyed from last to first, so the lock
  // releases the mutex before the reference to the device holding that mutex is dropped.
  Device_Ptr device;
  std::unique_lock<std::mutex> lock;
  Artemis_Camera* cam = nullptr;
  explicit operator bool() const { return cam != nullptr; }
};

// The camera of a handle, locked; empty when the handle is unknown, its
// connection ended or the camera was unplugged (unless allow_removed).
Session Open_Session(ArtemisHandle handle, bool allow_removed = false)
{
  Session s;
  if (!handle) return s;
  // The record is copied out under the library mutex, so that mutex is already free when the
  // camera is locked below.
  Connection connection{};
  {
    Library& l = The_Library();
    std::lock_guard<std::mutex> lock(l.mutex);
    const auto* key = static_cast<const Connection*>(handle);
    // The address is looked up before it is read, so a pointer the library did not give out is
    // refused without being dereferenced.
    if (l.handles.count(key) == 0) return s;
    connection = *key;
  }
  Locked_Camera<Artemis_Camera> c = Lock_Camera<Artemis_Camera>(kMaker, connection.device);
  // The first connection has session 1, disconnecting raises the number to 2 and the next
  // connection gets 3. A handle kept from the first connection therefore stays refused although
  // the camera is connected again.
  if (!c.cam || !c.cam->connected || c.cam->session != connection.session) return s;
  if (c.device->Removed() && !allow_removed) return s;
  s.device = std::move(c.device);
  s.lock = std::move(c.lock);
  s.cam = c.cam;
  return s;
}

// A model without a temperature sensor gives 0 even when it has a cooler. The result is also the
// highest sensor number ArtemisTemperatureSensorInfo accepts.
int Temperature_Sensors(const Camera_Model& m)
{
  if (!m.temperature_sensor) return 0;
  return m.cooler ? 2 : 1; // the sensor, and the cold side's ambient
}

// Preview acts through the readout speed alone: a model rated at 10 MB/s is reckoned at 40, which
// shortens the download and leaves the frame size as it is.
double Readout(const Artemis_Camera& cam, const Camera_Model& m, const Frame_Geometry& g)
{
  return Readout_Us(Frame_Bytes(g), m.readout_mb_per_s * (cam.preview ? kPreview_Speed : 1.0));
}

// Warming up ends once the sensor is back near the ambient temperature.
void Follow_Warm_Up(Artemis_Camera& cam, Clock::time_point now)
{
  // With an ambient of 20 degrees the warm-up counts as over above 19. Nothing runs in the
  // background, so the flag changes when a cooling call comes through here.
  if (cam.warming && cam.cooler.Temperature(now) > kAmbient_C - 1.0) cam.warming = false;
}

// The exposure has been read out and can be downloaded.
bool Image_Waiting(const Artemis_Camera& cam, Clock::time_point now)
{
  return cam.exposure.running && !cam.exposure.fails && now >= cam.exposure.ready;
}

// The caller holds the device mutex. Raising the session retires the handle for good, where
// clearing connected alone would last just until the next connection.
void Disconnect(Artemis_Camera& cam)
{
  cam.connected = false;
  ++cam.session;
  cam.exposure.running = false;
  cam.has_image = false;
}

} // namespace

extern "C" {

int ArtemisDLLVersion(void) { return 1; }

int ArtemisDeviceCount(void)
{
  // Here and in the calls below an injected result is answered before the arguments are looked at,
  // so it also comes back for a null or stale handle.
  if (auto r = Enter(kMaker, "ArtemisDeviceCount")) return *r;
  return Camera_Count(kMaker);
}

bool ArtemisDeviceName(int index, char* name)
{
  if (auto r = Enter(kMaker, "ArtemisDeviceName")) return *r != 0;
  if (!name) return false;
  name[0] = '\0';
  Device_Ptr d = Device_At(kMaker, index);
  if (!d) return false;
  // strncpy fills the rest of its 254 bytes with zeros, so the caller's buffer must hold 255 bytes
  // even for a short name. The line after it ends a name that was cut off.
  std::strncpy(name, d->model.name.c_str(), 254);
  name[254] = '\0';
  return true;
}

ArtemisHandle ArtemisConnect(int index)
{
  if (Enter(kMaker, "ArtemisConnect")) return nullptr;
  Device_Ptr d = Device_At(kMaker, index);
  if (!d) return nullptr;
  unsigned session = 0;
  {
    // The test and the setting of connected happen under one lock, so of two threads connecting at
    // once one is refused.
    std::lock_guard<std::mutex> lock(d->mutex);
    Artemis_Camera& cam = d->State<Artemis_Camera>();
    if (cam.connected) return nullptr; // one connection at a time
    cam.connected = true;
    session = ++cam.session;
    cam.opened = Clock::now();
    cam.bin = 1;
    cam.preview = false;
    cam.shutter_open = false;
    cam.exposure = Exposure{};
    cam.has_image = false;
    // The renderer depends on the model alone, so it is built at the first connection and kept for
    // later ones.
    if (!cam.renderer) cam.renderer = std::make_shared<Renderer>(d->model);
  }
  Library& l = The_Library();
  std::lock_guard<std::mutex> lock(l.mutex);
  // The vector owns the records through pointers, so their addresses, which serve as the handles,
  // stay put when the vector grows.
  l.made.push_back(std::make_unique<Connection>(Connection{d->id, session}));
  l.handles.insert(l.made.back().get());
  return l.made.back().get();
}

bool ArtemisDisconnect(ArtemisHandle handle)
{
  if (auto r = Enter(kMaker, "ArtemisDisconnect")) return *r != 0;
  // An unplugged camera can still be let go.
  Session s = Open_Session(handle, true);
  if (!s) return false;
  // An exposure under way is dropped with the connection, and its image can no longer be fetched.
  Disconnect(*s.cam);
  s.device->changed.notify_all();
  return true;
}

int ArtemisProperties(ArtemisHandle handle, ARTEMISPROPERTIES* properties)
{
  if (auto r = Enter(kMaker, "ArtemisProperties")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  if (!properties) return ARTEMIS_INVALID_PARAMETER;
  const Camera_Model& m = s.device->model;
  // Clearing first makes the fields not set below read as 0. It also ends both strings, since at
  // most 39 of their 40 bytes are copied.
  std::memset(properties, 0, sizeof *properties);
  properties->nPixelsX = m.width;
  properties->nPixelsY = m.height;
  properties->PixelMicronsX = static_cast<float>(m.pixel_um);
  properties->PixelMicronsY = static_cast<float>(m.pixel_um);
  properties->cameraflags = (m.fast_preview ? ARTEMIS_PROPERTIES_CAMERAFLAGS_PREVIEW : 0) |
                            (m.mechanical_shutter ? ARTEMIS_PROPERTIES_CAMERAFLAGS_HAS_SHUTTER : 0);
  std::strncpy(properties->Description, m.name.c_str(), sizeof properties->Description - 1);
  std::strncpy(properties->Manufacturer, "Atik Cameras", sizeof properties->Manufacturer - 1);
  return ARTEMIS_OK;
}

int ArtemisColourProperties(ArtemisHandle handle, int* colour_type, int* normal_offset_x, int* normal_offset_y,
                            int* preview_offset_x, int* preview_offset_y)
{
  if (auto r = Enter(kMaker, "ArtemisColourProperties")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  const Camera_Model& m = s.device->model;
  // Where the first red pixel lies.
  const int x = m.bayer == Bayer_Grbg || m.bayer == Bayer_Bggr ? 1 : 0;
  // GRBG begins with a green and then a red pixel, so red lies at (1, 0). GBRG has it at (0, 1),
  // BGGR at (1, 1) and RGGB at (0, 0).
  const int y = m.bayer == Bayer_Gbrg || m.bayer == Bayer_Bggr ? 1 : 0;
  // Colour models all report RGGB and leave it to the offsets to say where that pattern begins.
  // Each out pointer may be null.
  if (colour_type) *colour_type = m.colour ? ARTEMIS_COLOUR_RGGB : ARTEMIS_COLOUR_NONE;
  for (int* out : {normal_offset_x, preview_offset_x})
    if (out) *out = m.colour ? x : 0;
  for (int* out : {normal_offset_y, preview_offset_y})
    if (out) *out = m.colour ? y : 0;
  return ARTEMIS_OK;
}

int ArtemisBin(ArtemisHandle handle, int x, int y)
{
  if (auto r = Enter(kMaker, "ArtemisBin")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  const std::vector<int>& bins = s.device->model.bins;
  // Binning must be square and in the model's list. It counts from the next exposure on, because a
  // running one already holds its geometry.
  if (x != y || std::find(bins.begin(), bins.end(), x) == bins.end()) return ARTEMIS_INVALID_PARAMETER;
  s.cam->bin = x;
  return ARTEMIS_OK;
}

int ArtemisSetPreview(ArtemisHandle handle, bool preview)
{
  if (auto r = Enter(kMaker, "ArtemisSetPreview")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  // Switching preview off is accepted on models without it, so a caller can reset the mode without
  // asking first.
  if (preview && !s.device->model.fast_preview) return ARTEMIS_INVALID_FUNCTION;
  s.cam->preview = preview;
  return ARTEMIS_OK;
}

int ArtemisStartExposureMS(ArtemisHandle handle, int milliseconds)
{
  if (auto r = Enter(kMaker, "ArtemisStartExposureMS")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  Artemis_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  if (milliseconds < 0) return ARTEMIS_INVALID_PARAMETER;
  const Clock::time_point now = Clock::now();
  // A new exposure cannot start while one is under way.
  if (cam.exposure.running && !Image_Waiting(cam, now) && !cam.exposure.fails) return ARTEMIS_OPERATION_FAILED;
  // Past the check above, the old exposure was stopped, fetched, failed or finished. A finished
  // image that was not fetched is thrown away here.
  Exposure& e = cam.exposure;
  e = Exposure{};
  e.running = true;
  // The division drops the remainder: 1001 pixels at bin 2 give a row of 500.
  e.geometry = Region_Geometry(m.width / cam.bin, m.height / cam.bin, cam.bin, 0, 0, Pixel_Layout::Raw16);
  e.settings.exposure_us = milliseconds * 1000.0;
  e.settings.black_level = m.offset_default;
  e.content = s.device->content;
  e.fails = s.device->fail_exposures;
  e.seconds = std::chrono::duration<double>(now - cam.opened).count();
  e.end = now + std::chrono::milliseconds(milliseconds);
  // With 2000 ms of exposure and 300 ms of readout, the camera exposes until 2000 ms, downloads
  // until 2300 ms and has its image waiting from then on.
  e.ready = After_Us(e.end, Readout(cam, m, e.geometry));
  cam.has_image = false;
  s.device->changed.notify_all();
  return ARTEMIS_OK;
}

int ArtemisStopExposure(ArtemisHandle handle)
{
  if (auto r = Enter(kMaker, "ArtemisStopExposure")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  // Stopping also discards a finished exposure that was not fetched yet. An image already fetched
  // stays in the buffer.
  s.cam->exposure.running = false;
  s.device->changed.notify_all();
  return ARTEMIS_OK;
}

bool ArtemisImageReady(ArtemisHandle handle)
{
  if (auto r = Enter(kMaker, "ArtemisImageReady")) return *r != 0;
  Session s = Open_Session(handle);
  if (!s) return false;
  // This turns false again once ArtemisGetImageData has taken the image. It stays false for an
  // exposure that fails, so a polling caller must watch ArtemisCameraState as well.
  return Image_Waiting(*s.cam, Clock::now());
}

int ArtemisCameraState(ArtemisHandle handle)
{
  if (auto r = Enter(kMaker, "ArtemisCameraState")) return *r;
  Session s = Open_Session(handle);
  if (!s) return CAMERA_ERROR;
  const Exposure& e = s.cam->exposure;
  if (!e.running) return CAMERA_IDLE;
  const Clock::time_point now = Clock::now();
  // The time is tested before the failure, so a failing exposure shows as exposing until its end
  // and as an error afterwards, with no download phase.
  if (now < e.end) return CAMERA_EXPOSING;
  if (e.fails) return CAMERA_ERROR;
  if (now < e.ready) return CAMERA_DOWNLOADING;
  // Idle covers a finished image too; ArtemisImageReady tells that apart from a camera doing
  // nothing.
  return CAMERA_IDLE;
}

int ArtemisGetImageData(ArtemisHandle handle, int* x, int* y, int* width, int* height, int* bin_x, int* bin_y)
{
  if (auto r = Enter(kMaker, "ArtemisGetImageData")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  Artemis_Camera& cam = *s.cam;
  // The first call after an exposure draws the image; further calls skip this block and answer the
  // size of the same image.
  if (!cam.has_image) {
    if (!Image_Waiting(cam, Clock::now())) return ARTEMIS_OPERATION_FAILED;
    // A copy is needed because Deliver draws with the device mutex released, when another call may
    // overwrite cam.exposure.
    const Exposure e = cam.exposure;
    cam.exposure.running = false;
    cam.image.resize(static_cast<std::size_t>(e.geometry.width) * e.geometry.height);
    cam.image_width = e.geometry.width;
    cam.image_height = e.geometry.height;
    cam.has_image = true;
    Deliver(*s.device, s.lock, cam.renderer, e.geometry, e.settings, e.content, e.seconds,
            reinterpret_cast<unsigned char*>(cam.image.data()));
    // The handle is checked and the camera locked anew, since the connection may have ended during
    // the drawing. An unplugged camera is let through because its image is already complete.
    s = Open_Session(handle, true);
    if (!s) return ARTEMIS_NOT_CONNECTED; // disconnected meanwhile
  }
  if (x) *x = 0;
  if (y) *y = 0;
  if (width) *width = s.cam->image_width;
  if (height) *height = s.cam->image_height;
  if (bin_x) *bin_x = s.cam->bin;
  if (bin_y) *bin_y = s.cam->bin;
  return ARTEMIS_OK;
}

void* ArtemisImageBuffer(ArtemisHandle handle)
{
  if (Enter(kMaker, "ArtemisImageBuffer")) return nullptr;
  Session s = Open_Session(handle, true);
  // The buffer stays the library's: the caller must not free it and should copy it out before
  // fetching the next image, which may move the storage.
  if (!s || !s.cam->has_image) return nullptr;
  return s.cam->image.data();
}

int ArtemisTemperatureSensorInfo(ArtemisHandle handle, int sensor, int* value)
{
  if (auto r = Enter(kMaker, "ArtemisTemperatureSensorInfo")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  if (!value) return ARTEMIS_INVALID_PARAMETER;
  const int sensors = Temperature_Sensors(s.device->model);
  if (sensor == 0) {
    *value = sensors;
    return ARTEMIS_OK;
  }
  if (sensor < 0 || sensor > sensors) return ARTEMIS_INVALID_PARAMETER;
  // Sensor 1 follows the cooler model and sensor 2 stays at ambient, answered as 2000. A sensor at
  // -10.25 degrees gives -1025.
  const double celsius = sensor == 1 ? s.cam->cooler.Temperature(Clock::now()) : kAmbient_C;
  *value = static_cast<int>(std::lround(celsius * 100.0));
  return ARTEMIS_OK;
}

int ArtemisCoolingInfo(ArtemisHandle handle, int* flags, int* level, int* min_level, int* max_level, int* setpoint)
{
  if (auto r = Enter(kMaker, "ArtemisCoolingInfo")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  Artemis_Camera& cam = *s.cam;
  const bool cooler = s.device->model.cooler;
  const Clock::time_point now = Clock::now();
  // This must come before the flags are put together, or a warm-up that has just ended would still
  // be reported.
  Follow_Warm_Up(cam, now);
  int f = 0;
  if (cooler) {
    f = ARTEMIS_COOLING_INFO_HASCOOLING | ARTEMIS_COOLING_INFO_CONTROLLABLE |
        ARTEMIS_COOLING_INFO_ONOFFCOOLINGCONTROL | ARTEMIS_COOLING_INFO_POWERLEVELCONTROL |
        ARTEMIS_COOLING_INFO_SETPOINTCONTROL;
    if (cam.warming) f |= ARTEMIS_COOLING_INFO_WARMINGUP;
    if (cam.cooling_on) f |= ARTEMIS_COOLING_INFO_COOLINGON | ARTEMIS_COOLING_INFO_SETPOINTCOOLING;
  }
  if (flags) *flags = f;
  // The percentage is scaled to the 0 to 255 range and cut to a whole number: 50 percent gives
  // 127.
  if (level) *level = cooler ? cam.cooler.Power_Percent(now) * kMax_Level / 100 : 0;
  if (min_level) *min_level = 0;
  if (max_level) *max_level = cooler ? kMax_Level : 0;
  if (setpoint) *setpoint = cooler ? cam.setpoint : 0;
  return ARTEMIS_OK;
}

int ArtemisSetCooling(ArtemisHandle handle, int setpoint)
{
  if (auto r = Enter(kMaker, "ArtemisSetCooling")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  if (!s.device->model.cooler) return ARTEMIS_INVALID_FUNCTION;
  Artemis_Camera& cam = *s.cam;
  cam.setpoint = setpoint;
  cam.cooling_on = true;
  // Cooling to a target ends a warm-up; otherwise ArtemisCoolingInfo would report warming and
  // cooling together.
  cam.warming = false;
  cam.cooler.Set(Clock::now(), true, setpoint);
  return ARTEMIS_OK;
}

int ArtemisSetCoolingPower(ArtemisHandle handle, int power)
{
  if (auto r = Enter(kMaker, "ArtemisSetCoolingPower")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  if (!s.device->model.cooler) return ARTEMIS_INVALID_FUNCTION;
  if (power < 0 || power > kMax_Level) return ARTEMIS_INVALID_PARAMETER;
  Artemis_Camera& cam = *s.cam;
  // A fixed power holds the sensor that far below ambient.
  cam.cooling_on = power > 0;
  cam.warming = false;
  // Full power, 255, aims at 20 - 35 = -15 degrees, and 51 aims at 20 - 7 = 13. Power 0 switches
  // the cooler off.
  cam.cooler.Set(Clock::now(), cam.cooling_on, kAmbient_C - 35.0 * power / kMax_Level);
  return ARTEMIS_OK;
}

int ArtemisCoolerWarmUp(ArtemisHandle handle)
{
  if (auto r = Enter(kMaker, "ArtemisCoolerWarmUp")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  if (!s.device->model.cooler) return ARTEMIS_INVALID_FUNCTION;
  Artemis_Camera& cam = *s.cam;
  const Clock::time_point now = Clock::now();
  cam.cooling_on = false;
  cam.cooler.Set(now, false, kAmbient_C);
  cam.warming = true;
  // A sensor already near ambient has nothing to warm up, so the flag is cleared again at once.
  Follow_Warm_Up(cam, now);
  return ARTEMIS_OK;
}

int ArtemisOpenShutter(ArtemisHandle handle)
{
  if (auto r = Enter(kMaker, "ArtemisOpenShutter")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  // Models without a mechanical shutter refuse, in line with the shutter flag ArtemisProperties
  // reports.
  if (!s.device->model.mechanical_shutter) return ARTEMIS_INVALID_FUNCTION;
  s.cam->shutter_open = true;
  return ARTEMIS_OK;
}

int ArtemisCloseShutter(ArtemisHandle handle)
{
  if (auto r = Enter(kMaker, "ArtemisCloseShutter")) return *r;
  Session s = Open_Session(handle);
  if (!s) return ARTEMIS_NOT_CONNECTED;
  if (!s.device->model.mechanical_shutter) return ARTEMIS_INVALID_FUNCTION;
  s.cam->shutter_open = false;
  return ARTEMIS_OK;
}

}
