// Simulated QHYCCD camera library.
//
// Cameras come from the shared simulation (sdk/sim). The library lists a
// camera by its id text "MODEL-SERIAL" and opens it by that text; the handle
// it gives stays valid until the camera is closed, the resources are
// released for the last time, or the camera is unplugged. A camera runs in
// live mode (frames complete one interval apart and GetQHYCCDLiveFrame takes
// the newest one without waiting) or takes single exposures, which
// GetQHYCCDSingleFrame waits for and CancelQHYCCDExposing ends. Frames are
// drawn outside the device mutex, so control calls from another thread never
// wait for a frame copy.
#include "qhyccd.h"

#include "sim_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Holds numbers, not a pointer to the camera: Open_Session compares `session` with the camera's
// own on each call, so a handle from an earlier opening is turned away.
struct qhyccd_handle {
  int device;       // the camera's id in the simulation
  unsigned session; // the opening this handle belongs to
};

namespace {

using namespace kvx_sim;

constexpr Maker kMaker = Maker::Qhy;
constexpr double kWhiteBalanceUnity = 1280.0;

// One control: its range, step and value, as doubles like the library's.
struct Param {
  double min;
  double max;
  double step;
  double value;
  bool writable;
};

enum class Exposure_State { Idle, Running };

// A snapshot made by ExpQHYCCDSingleFrame, so that settings changed during the exposure do not
// alter the frame under way. `end` also serves to tell one exposure from the next.
struct Single_Exposure {
  Exposure_State state = Exposure_State::Idle;
  Clock::time_point end{};
  bool fails = false;
  Frame_Geometry geometry;
  Exposure_Settings settings;
  Frame_Content content;
  double seconds = 0.0;
};

struct Qhy_Camera {
  bool open = false;
  unsigned session = 0; // changes at every opening and closing
  int stream_mode = 0;  // 0 single frames, 1 live
  int bits = 8;
  int bin = 1;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool debayer = false;
  std::map<int, Param> params;
  bool live = false;
  Stream_Clock video;
  std::uint64_t fetched = 0;
  Single_Exposure exposure;
  Cooler_Model cooler;
  Clock::time_point opened{};
  std::shared_ptr<Renderer> renderer;
};

// What the library keeps beside the cameras: its resources and every handle
// it gave out (handles are never freed, so a stale one is recognised).
struct Library {
  // Guards the members below. It is taken while a camera is locked in OpenQHYCCD, so no code may
  // lock a camera while holding it; the two orders together could deadlock.
  std::mutex mutex;
  int resources = 0;
  // `handles` serves for lookup by address and `made` owns the objects. Since none is freed, an
  // address is not used again for a newer handle.
  std::set<const qhyccd_handle*> handles;
  std::vector<std::unique_ptr<qhyccd_handle>> made;
};

Library& The_Library()
{
  static Library* library = new Library; // lives for the whole process
  return *library;
}

bool Has_Resources()
{
  Library& l = The_Library();
  std::lock_guard<std::mutex> lock(l.mutex);
  return l.resources > 0;
}

std::string Id_Text(const Device& d)
{
  char serial[16];
  // Camera 0 gets the serial 5a170001. OpenQHYCCD builds the same text to find a camera, so it
  // must stay unique and stable for each id.
  std::snprintf(serial, sizeof serial, "%04x%04x", 0x5a17u, static_cast<unsigned>(d.id + 1));
  return d.model.name + "-" + serial;
}

int Bayer_Answer(int pattern)
{
  switch (pattern) {
  case Bayer_Gbrg: return BAYER_GB;
  case Bayer_Grbg: return BAYER_GR;
  case Bayer_Bggr: return BAYER_BG;
  default: return BAYER_RG;
  }
}

bool Has_Temperature(const Camera_Model& m) { return m.cooler || m.temperature_sensor; }

// The map decides which controls exist: GetQHYCCDParam and SetQHYCCDParam refuse an id that is not
// in it. Each entry starts at its default, and the measured values, CONTROL_CURTEMP and
// CONTROL_CURPWM, are entered as not writable.
std::map<int, Param> Make_Params(const Camera_Model& m)
{
  std::map<int, Param> p;
  auto add = [&](int id, double min, double max, double step, double def, bool writable = true) {
    p[id] = Param{min, max, step, def, writable};
  };
  add(CONTROL_BRIGHTNESS, 0, m.offset_max, 1, m.offset_default);
  add(CONTROL_CONTRAST, 0, 100, 1, 50);
  if (m.colour) {
    add(CONTROL_WBR, 0, 2550, 10, kWhiteBalanceUnity);
    add(CONTROL_WBB, 0, 2550, 10, kWhiteBalanceUnity);
    add(CONTROL_WBG, 0, 2550, 10, kWhiteBalanceUnity);
  }
  add(CONTROL_GAMMA, 0.1, 2.0, 0.1, 1.0);
  add(CONTROL_GAIN, 0, m.gain_max, 1, m.gain_default);
  add(CONTROL_EXPOSURE, static_cast<double>(m.exposure_min_us), static_cast<double>(m.exposure_max_us), 1, 10000);
  if (m.live_video) {
    add(CONTROL_SPEED, 0, 2, 1, 0);
    add(CONTROL_USBTRAFFIC, 0, 60, 1, 30);
  }
  if (m.transfer_16) add(CONTROL_TRANSFERBIT, 8, 16, 8, 8);
  if (Has_Temperature(m)) add(CONTROL_CURTEMP, -50, 50, 0.5, 20, false);
  if (m.cooler) {
    add(CONTROL_CURPWM, 0, 100, 1, 0, false);
    add(CONTROL_MANULPWM, 0, 100, 1, 0);
    add(CONTROL_COOLER, -50, 50, 0.5, 0);
  }
  return p;
}

// The fallback covers controls a model lacks: without live video there is no CONTROL_USBTRAFFIC
// entry, and Readout then uses 0, the full bandwidth.
double Param_Of(const Qhy_Camera& cam, int id, double fallback)
{
  auto it = cam.params.find(id);
  return it == cam.params.end() ? fallback : it->second.value;
}

Frame_Geometry Geometry(const Qhy_Camera& cam)
{
  // Debayering wins over the bit depth: with it on, a camera set to 16 bits still delivers 8-bit
  // colour.
  return Region_Geometry(cam.width, cam.height, cam.bin, cam.x, cam.y, cam.debayer ? Pixel_Layout::Bgr24 : cam.bits == 16 ? Pixel_Layout::Raw16 : Pixel_Layout::Raw8);
}

Exposure_Settings Settings(const Qhy_Camera& cam, const Camera_Model& m)
{
  Exposure_Settings s;
  s.exposure_us = Param_Of(cam, CONTROL_EXPOSURE, 10000);
  // A gain of 40 gives a factor of 10, and 20 gives 10^0.5, about 3.2.
  s.gain_factor = std::pow(10.0, Param_Of(cam, CONTROL_GAIN, 0) / 40.0); // 0.5 dB steps
  // Brightness counts 8-bit levels: 10 on a 12-bit camera becomes 10 << 4 = 160. It is rounded
  // first, since the control holds a double and a shift needs an integer.
  s.black_level = static_cast<int>(std::lround(Param_Of(cam, CONTROL_BRIGHTNESS, 0))) << (m.adc_bits - 8);
  // The factors go in the order red, green, blue; 1280 is neutral and 640 halves a channel.
  s.white_balance[0] = Param_Of(cam, CONTROL_WBR, kWhiteBalanceUnity) / kWhiteBalanceUnity;
  s.white_balance[1] = Param_Of(cam, CONTROL_WBG, kWhiteBalanceUnity) / kWhiteBalanceUnity;
  s.white_balance[2] = Param_Of(cam, CONTROL_WBB, kWhiteBalanceUnity) / kWhiteBalanceUnity;
  return s;
}

// Readout of one frame: the USB traffic setting (0 fastest, 60 slowest)
// takes from the camera's bandwidth.
double Readout(const Qhy_Camera& cam, const Camera_Model& m)
{
  // The share runs from 1.0 at 0 to 0.5 at 60, so it cannot reach zero; the default of 30 leaves
  // 0.75.
  const double share = 1.0 - Param_Of(cam, CONTROL_USBTRAFFIC, 0) / 120.0;
  return Readout_Us(Frame_Bytes(Geometry(cam)), m.readout_mb_per_s * share);
}

// In live mode the longer of exposure and readout sets the pace; ExpQHYCCDSingleFrame adds the two
// instead.
double Frame_Interval(const Qhy_Camera& cam, const Camera_Model& m)
{
  return std::max(Param_Of(cam, CONTROL_EXPOSURE, 10000), Readout(cam, m));
}

// Used by both OpenQHYCCD and InitQHYCCD. The stream mode, the session number and the opening time
// are left as they are, so a handle stays valid and a mode chosen before InitQHYCCD is kept.
void Set_Defaults(Qhy_Camera& cam, const Camera_Model& m)
{
  cam.bits = 8;
  cam.bin = 1;
  cam.x = 0;
  cam.y = 0;
  cam.width = m.width;
  cam.height = m.height;
  cam.debayer = false;
  cam.params = Make_Params(m);
  cam.live = false;
  cam.video.Stop();
  cam.fetched = 0;
  cam.exposure = Single_Exposure{};
  cam.cooler.Set(Clock::now(), false, 0.0);
}

// Ends a session: waits of the old one end, the handle goes stale.
void End_Session(Qhy_Camera& cam)
{
  // The caller holds the camera's lock and signals `changed` afterwards; without the signal a
  // waiting GetQHYCCDSingleFrame would not learn at once that its session is over.
  cam.open = false;
  ++cam.session;
  cam.live = false;
  cam.video.Stop();
  cam.exposure.state = Exposure_State::Idle;
}

// The camera of a handle, locked; empty when the handle is unknown or stale
// or the camera was unplugged.
struct Session {
  Device_Ptr device;
  std::unique_lock<std::mutex> lock;
  Qhy_Camera* cam = nullptr;
  unsigned session = 0;
  explicit operator bool() const { return cam != nullptr; }
};

// Every failure returns an empty Session, so callers cannot tell a stale handle from an unplugged
// camera.
Session Open_Session(qhyccd_handle* handle)
{
  Session s;
  if (!handle) return s;
  int device = 0;
  {
    Library& l = The_Library();
    std::lock_guard<std::mutex> lock(l.mutex);
    // The pointer is looked up by address before it is read, so an unknown one is not
    // dereferenced. The block ends before the camera is locked, which keeps the library mutex from
    // being held across that lock.
    if (l.handles.count(handle) == 0) return s;
    device = handle->device;
  }
  Locked_Camera<Qhy_Camera> c = Lock_Camera<Qhy_Camera>(kMaker, device);
  // The tests run under the camera's lock, so a close in another thread cannot slip in between
  // them and the caller's work. On a mismatch the local lock is released on return.
  if (!c.cam || c.device->Removed() || !c.cam->open || c.cam->session != handle->session) return s;
  s.device = std::move(c.device);
  s.lock = std::move(c.lock);
  s.cam = c.cam;
  s.session = handle->session;
  return s;
}

// Null outputs are skipped. Raw16 is reported as 16 bits in 1 channel, debayered frames as 8 bits
// in 3.
void Report_Frame(const Frame_Geometry& g, uint32_t* width, uint32_t* height, uint32_t* bits,
                  uint32_t* channels)
{
  if (width) *width = static_cast<uint32_t>(g.width);
  if (height) *height = static_cast<uint32_t>(g.height);
  if (bits) *bits = g.layout == Pixel_Layout::Raw16 ? 16u : 8u;
  if (channels) *channels = g.layout == Pixel_Layout::Bgr24 ? 3u : 1u;
}

} // namespace

extern "C" {

uint32_t GetQHYCCDSDKVersion(uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* subday)
{
  if (year) *year = 23;
  if (month) *month = 4;
  if (day) *day = 7;
  if (subday) *subday = 0;
  return QHYCCD_SUCCESS;
}

void SetQHYCCDLogLevel(uint8_t) {}

// Calls are counted: two of these need two ReleaseQHYCCDResource calls before the cameras are
// closed.
uint32_t InitQHYCCDResource(void)
{
  if (auto r = Enter(kMaker, "InitQHYCCDResource")) return static_cast<uint32_t>(*r);
  Library& l = The_Library();
  std::lock_guard<std::mutex> lock(l.mutex);
  ++l.resources;
  return QHYCCD_SUCCESS;
}

// The last release closes every open camera: its handles go stale.
uint32_t ReleaseQHYCCDResource(void)
{
  if (auto r = Enter(kMaker, "ReleaseQHYCCDResource")) return static_cast<uint32_t>(*r);
  {
    // The library mutex is dropped at the end of this block, before cameras are locked below. The
    // count stops at zero, so a surplus release cannot make it negative and spoil the next
    // InitQHYCCDResource.
    Library& l = The_Library();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.resources > 0) --l.resources;
    if (l.resources > 0) return QHYCCD_SUCCESS;
  }
  for (int id = 0;; ++id) {
    Locked_Camera<Qhy_Camera> c = Lock_Camera<Qhy_Camera>(kMaker, id);
    if (!c.cam) break;
    if (c.cam->open) End_Session(*c.cam);
    c.device->changed.notify_all();
  }
  return QHYCCD_SUCCESS;
}

uint32_t ScanQHYCCD(void)
{
  if (auto r = Enter(kMaker, "ScanQHYCCD")) return static_cast<uint32_t>(*r);
  if (!Has_Resources()) return QHYCCD_ERROR;
  return static_cast<uint32_t>(Camera_Count(kMaker));
}

uint32_t GetQHYCCDId(uint32_t index, char* id)
{
  if (auto r = Enter(kMaker, "GetQHYCCDId")) return static_cast<uint32_t>(*r);
  if (!id || !Has_Resources()) return QHYCCD_ERROR;
  Device_Ptr d = Device_At(kMaker, static_cast<int>(index));
  if (!d) return QHYCCD_ERROR;
  std::snprintf(id, QHYCCD_ID_LENGTH, "%s", Id_Text(*d).c_str());
  return QHYCCD_SUCCESS;
}

// Finds the camera by comparing texts one by one, then marks it open and gives out a new handle.
// Every failure is a null pointer, including an answer from Enter, whose code has no place in this
// return type.
qhyccd_handle* OpenQHYCCD(char* id)
{
  if (auto r = Enter(kMaker, "OpenQHYCCD")) return nullptr;
  if (!id || !Has_Resources()) return nullptr;
  // Reads at most QHYCCD_ID_LENGTH characters, so a text without a NUL does not run on.
  const std::string wanted(id, strnlen(id, QHYCCD_ID_LENGTH));
  for (int index = 0;; ++index) {
    Device_Ptr d = Device_At(kMaker, index);
    if (!d) return nullptr;
    if (Id_Text(*d) != wanted) continue;
    Locked_Camera<Qhy_Camera> c = Lock_Camera<Qhy_Camera>(kMaker, d->id);
    if (!c.cam || c.cam->open) return nullptr; // gone, or open already
    Qhy_Camera& cam = *c.cam;
    cam.open = true;
    // Raised at closing as well, so a handle from before cannot match the new session.
    ++cam.session;
    cam.stream_mode = 0;
    cam.opened = Clock::now();
    if (!cam.renderer) cam.renderer = std::make_shared<Renderer>(d->model);
    Set_Defaults(cam, d->model);
    Library& l = The_Library();
    std::lock_guard<std::mutex> lock(l.mutex);
    // The session number is copied into the handle while the camera is still locked. The vector
    // may grow and move its pointers, but the handles themselves stay put, so the address returned
    // stays good.
    l.made.push_back(std::make_unique<qhyccd_handle>(qhyccd_handle{d->id, cam.session}));
    l.handles.insert(l.made.back().get());
    return l.made.back().get();
  }
}

// A second close with the same handle fails, because the first one moved the session number on.
uint32_t CloseQHYCCD(qhyccd_handle* handle)
{
  if (auto r = Enter(kMaker, "CloseQHYCCD")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  End_Session(*s.cam);
  s.device->changed.notify_all();
  return QHYCCD_SUCCESS;
}

uint32_t IsQHYCCDControlAvailable(qhyccd_handle* handle, int control)
{
  if (auto r = Enter(kMaker, "IsQHYCCDControlAvailable")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  const Camera_Model& m = s.device->model;
  switch (control) {
  // A colour camera answers with its Bayer pattern in place of QHYCCD_SUCCESS, so callers must
  // compare with QHYCCD_ERROR.
  case CAM_COLOR: return m.colour ? static_cast<uint32_t>(Bayer_Answer(m.bayer)) : QHYCCD_ERROR;
  case CAM_BIN1X1MODE:
  case CAM_BIN2X2MODE:
  case CAM_BIN3X3MODE:
  case CAM_BIN4X4MODE: {
    // Relies on the four bin constants being consecutive: CAM_BIN3X3MODE is then 2 above
    // CAM_BIN1X1MODE and gives level 3.
    const int level = control - CAM_BIN1X1MODE + 1;
    return std::find(m.bins.begin(), m.bins.end(), level) != m.bins.end() ? QHYCCD_SUCCESS : QHYCCD_ERROR;
  }
  case CAM_HUMIDITY_SENSOR: return Has_Temperature(m) ? QHYCCD_SUCCESS : QHYCCD_ERROR;
  case CAM_LIVEVIDEOMODE: return m.live_video ? QHYCCD_SUCCESS : QHYCCD_ERROR;
  default: return s.cam->params.count(control) != 0 ? QHYCCD_SUCCESS : QHYCCD_ERROR;
  }
}

uint32_t SetQHYCCDStreamMode(qhyccd_handle* handle, uint8_t mode)
{
  if (auto r = Enter(kMaker, "SetQHYCCDStreamMode")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s || mode > 1 || s.cam->live) return QHYCCD_ERROR;
  if (mode == 1 && !s.device->model.live_video) return QHYCCD_ERROR;
  s.cam->stream_mode = mode;
  return QHYCCD_SUCCESS;
}

// Puts the settings back to their defaults and ends a running stream or exposure, so it belongs
// before the setters, not after them.
uint32_t InitQHYCCD(qhyccd_handle* handle)
{
  if (auto r = Enter(kMaker, "InitQHYCCD")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  Set_Defaults(*s.cam, s.device->model);
  s.device->changed.notify_all();
  return QHYCCD_SUCCESS;
}

uint32_t GetQHYCCDChipInfo(qhyccd_handle* handle, double* chip_width_mm, double* chip_height_mm,
                           uint32_t* image_width, uint32_t* image_height, double* pixel_width_um,
                           double* pixel_height_um, uint32_t* bits_per_pixel)
{
  if (auto r = Enter(kMaker, "GetQHYCCDChipInfo")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  const Camera_Model& m = s.device->model;
  // Pixels times micrometres, over 1000 for millimetres: 1920 pixels of 2.9 um make 5.568 mm.
  if (chip_width_mm) *chip_width_mm = m.width * m.pixel_um / 1000.0;
  if (chip_height_mm) *chip_height_mm = m.height * m.pixel_um / 1000.0;
  if (image_width) *image_width = static_cast<uint32_t>(m.width);
  if (image_height) *image_height = static_cast<uint32_t>(m.height);
  if (pixel_width_um) *pixel_width_um = m.pixel_um;
  if (pixel_height_um) *pixel_height_um = m.pixel_um;
  if (bits_per_pixel) *bits_per_pixel = m.transfer_16 ? 16u : 8u;
  return QHYCCD_SUCCESS;
}

uint32_t SetQHYCCDBitsMode(qhyccd_handle* handle, uint32_t bits)
{
  if (auto r = Enter(kMaker, "SetQHYCCDBitsMode")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  if (bits != 8 && !(bits == 16 && s.device->model.transfer_16)) return QHYCCD_ERROR;
  s.cam->bits = static_cast<int>(bits);
  // A raw frame of 16 bits has twice the bytes of an 8-bit one, so the readout and with it the
  // frame interval may change.
  s.cam->video.Retime(Clock::now(), Frame_Interval(*s.cam, s.device->model));
  return QHYCCD_SUCCESS;
}

uint32_t SetQHYCCDBinMode(qhyccd_handle* handle, uint32_t bin_x, uint32_t bin_y)
{
  if (auto r = Enter(kMaker, "SetQHYCCDBinMode")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  const std::vector<int>& bins = s.device->model.bins;
  if (bin_x != bin_y || std::find(bins.begin(), bins.end(), static_cast<int>(bin_x)) == bins.end())
    return QHYCCD_ERROR;
  s.cam->bin = static_cast<int>(bin_x);
  return QHYCCD_SUCCESS;
}

uint32_t SetQHYCCDResolution(qhyccd_handle* handle, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
  if (auto r = Enter(kMaker, "SetQHYCCDResolution")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  Qhy_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  const uint32_t max_w = static_cast<uint32_t>(m.width / cam.bin);
  const uint32_t max_h = static_cast<uint32_t>(m.height / cam.bin);
  // Width and height are tested first so the unsigned subtractions cannot wrap; comparing x with
  // the remainder also avoids an overflow in x + width. With a limit of 1920 and a width of 1280,
  // x may be at most 640.
  if (width == 0 || height == 0 || width > max_w || height > max_h || x > max_w - width || y > max_h - height)
    return QHYCCD_ERROR;
  cam.x = static_cast<int>(x);
  cam.y = static_cast<int>(y);
  cam.width = static_cast<int>(width);
  cam.height = static_cast<int>(height);
  cam.video.Retime(Clock::now(), Frame_Interval(cam, m));
  return QHYCCD_SUCCESS;
}

uint32_t SetQHYCCDDebayerOnOff(qhyccd_handle* handle, bool on)
{
  if (auto r = Enter(kMaker, "SetQHYCCDDebayerOnOff")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s || (on && !s.device->model.colour)) return QHYCCD_ERROR;
  s.cam->debayer = on;
  return QHYCCD_SUCCESS;
}

double GetQHYCCDParam(qhyccd_handle* handle, int control)
{
  if (auto r = Enter(kMaker, "GetQHYCCDParam")) return static_cast<double>(static_cast<uint32_t>(*r));
  Session s = Open_Session(handle);
  if (!s) return static_cast<double>(QHYCCD_ERROR);
  auto it = s.cam->params.find(control);
  if (it == s.cam->params.end()) return static_cast<double>(QHYCCD_ERROR);
  const Clock::time_point now = Clock::now();
  // Rounds to the control's 0.5 degree step: -9.8 becomes -19.6, then -20, and is given as -10.0.
  if (control == CONTROL_CURTEMP) return std::round(s.cam->cooler.Temperature(now) * 2.0) / 2.0;
  if (control == CONTROL_CURPWM) return s.cam->cooler.Power_Percent(now);
  return it->second.value;
}

uint32_t SetQHYCCDParam(qhyccd_handle* handle, int control, double value)
{
  if (auto r = Enter(kMaker, "SetQHYCCDParam")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  Qhy_Camera& cam = *s.cam;
  auto it = cam.params.find(control);
  // NaN must be stopped here, as std::clamp would let it through and it would end up in the
  // exposure or gain calculations.
  if (it == cam.params.end() || !it->second.writable || !std::isfinite(value)) return QHYCCD_ERROR;
  Param& p = it->second;
  // Out-of-range values are pulled to the nearest limit and still count as success: 70 for
  // CONTROL_USBTRAFFIC is stored as 60. The step is not enforced.
  p.value = std::clamp(value, p.min, p.max);
  const Clock::time_point now = Clock::now();
  const Camera_Model& m = s.device->model;
  if (control == CONTROL_EXPOSURE || control == CONTROL_USBTRAFFIC) cam.video.Retime(now, Frame_Interval(cam, m));
  // A set point regulates the sensor; a manual power drives the cooler at
  // that share of its reach below ambient.
  if (control == CONTROL_COOLER) cam.cooler.Set(now, true, p.value);
  // At 50 percent the target is 20 - 17.5 = 2.5 C, at 100 percent -15 C; 0 switches the cooler
  // off. Whichever of the two controls was written last is in force.
  if (control == CONTROL_MANULPWM) cam.cooler.Set(now, p.value > 0, 20.0 - 35.0 * p.value / 100.0);
  s.device->changed.notify_all();
  return QHYCCD_SUCCESS;
}

uint32_t GetQHYCCDParamMinMaxStep(qhyccd_handle* handle, int control, double* min, double* max, double* step)
{
  if (auto r = Enter(kMaker, "GetQHYCCDParamMinMaxStep")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  auto it = s.cam->params.find(control);
  if (it == s.cam->params.end()) return QHYCCD_ERROR;
  if (min) *min = it->second.min;
  if (max) *max = it->second.max;
  if (step) *step = it->second.step;
  return QHYCCD_SUCCESS;
}

uint32_t BeginQHYCCDLive(qhyccd_handle* handle)
{
  if (auto r = Enter(kMaker, "BeginQHYCCDLive")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s || s.cam->stream_mode != 1) return QHYCCD_ERROR;
  Qhy_Camera& cam = *s.cam;
  // Starting again while live succeeds and keeps the running clock and the fetch position.
  if (!cam.live) {
    cam.live = true;
    cam.video.Start(Clock::now(), Frame_Interval(cam, s.device->model));
    cam.fetched = 0;
  }
  s.device->changed.notify_all();
  return QHYCCD_SUCCESS;
}

uint32_t StopQHYCCDLive(qhyccd_handle* handle)
{
  if (auto r = Enter(kMaker, "StopQHYCCDLive")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  s.cam->live = false;
  s.cam->video.Stop();
  s.device->changed.notify_all();
  return QHYCCD_SUCCESS;
}

// Does not wait: a frame is copied when one has completed since the last.
uint32_t GetQHYCCDLiveFrame(qhyccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bits_per_pixel,
                            uint32_t* channels, uint8_t* buffer)
{
  if (auto r = Enter(kMaker, "GetQHYCCDLiveFrame")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s || !buffer) return QHYCCD_ERROR;
  Qhy_Camera& cam = *s.cam;
  Device& d = *s.device;
  if (!cam.live) return QHYCCD_ERROR;
  // A deadline of now turns the wait into a single look. No new frame and a failure both give
  // QHYCCD_ERROR, so a polling caller cannot tell them apart.
  if (Wait_Video_Frame(d, s.lock, cam.video, cam.fetched, Clock::now(), [] { return true; }) != Wait_End::Ready)
    return QHYCCD_ERROR;
  const Frame_Geometry geometry = Geometry(cam);
  Report_Frame(geometry, width, height, bits_per_pixel, channels);
  // No buffer size is passed in, so the caller must provide room for the geometry reported above.
  // Settings are read here, before Deliver gives up the lock.
  Deliver(d, s.lock, cam.renderer, geometry, Settings(cam, d.model), d.content, cam.video.Seconds(Clock::now()),
          buffer);
  return QHYCCD_SUCCESS;
}

uint32_t ExpQHYCCDSingleFrame(qhyccd_handle* handle)
{
  if (auto r = Enter(kMaker, "ExpQHYCCDSingleFrame")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  Qhy_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  // One exposure at a time: the earlier one has to be fetched or cancelled first, even when its
  // time is up.
  if (cam.exposure.state == Exposure_State::Running) return QHYCCD_ERROR;
  const Clock::time_point now = Clock::now();
  Single_Exposure& e = cam.exposure;
  e.state = Exposure_State::Running;
  // From here the frame is fixed: GetQHYCCDSingleFrame draws from these copies. `fails` is taken
  // now as well, so a failure set later does not touch this exposure.
  e.geometry = Geometry(cam);
  e.settings = Settings(cam, m);
  e.content = s.device->content;
  e.fails = s.device->fail_exposures;
  e.seconds = std::chrono::duration<double>(now - cam.opened).count();
  // A single frame is exposed and then read out: 10000 us of exposure and 40000 us of readout end
  // after 50000 us, where live mode would need 40000.
  e.end = After_Us(now, Param_Of(cam, CONTROL_EXPOSURE, 10000) + Readout(cam, m));
  s.device->changed.notify_all();
  return QHYCCD_SUCCESS;
}

// Waits until the exposure is read out; a cancel, a close or an unplugged
// camera ends the wait with a failure.
uint32_t GetQHYCCDSingleFrame(qhyccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bits_per_pixel,
                              uint32_t* channels, uint8_t* buffer)
{
  if (auto r = Enter(kMaker, "GetQHYCCDSingleFrame")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s || !buffer) return QHYCCD_ERROR;
  Qhy_Camera& cam = *s.cam;
  Device& d = *s.device;
  if (cam.exposure.state != Exposure_State::Running) return QHYCCD_ERROR;
  const unsigned session = s.session;
  // The end time identifies the exposure. Should another thread cancel it and start a new one
  // before this one wakes, the state is Running again, but the end differs and the wait stops.
  const Clock::time_point end = cam.exposure.end;
  const Wait_End waited = Wait_Until(d, s.lock, end, Clock::time_point::max(), [&] {
    return cam.open && cam.session == session && cam.exposure.state == Exposure_State::Running &&
           cam.exposure.end == end;
  });
  if (waited != Wait_End::Ready) return QHYCCD_ERROR;
  // A copy, because a new exposure may overwrite the record while Deliver works without the lock.
  const Single_Exposure e = cam.exposure;
  // Set before the failure test and the delivery, so the camera is ready for the next exposure
  // either way, and a frame is fetched only once.
  cam.exposure.state = Exposure_State::Idle;
  if (e.fails) return QHYCCD_ERROR;
  Report_Frame(e.geometry, width, height, bits_per_pixel, channels);
  Deliver(d, s.lock, cam.renderer, e.geometry, e.settings, e.content, e.seconds, buffer);
  return QHYCCD_SUCCESS;
}

// Succeeds also with no exposure running. The signal makes a waiting GetQHYCCDSingleFrame return
// with a failure.
uint32_t CancelQHYCCDExposing(qhyccd_handle* handle)
{
  if (auto r = Enter(kMaker, "CancelQHYCCDExposing")) return static_cast<uint32_t>(*r);
  Session s = Open_Session(handle);
  if (!s) return QHYCCD_ERROR;
  s.cam->exposure.state = Exposure_State::Idle;
  s.device->changed.notify_all();
  return QHYCCD_SUCCESS;
}

}
