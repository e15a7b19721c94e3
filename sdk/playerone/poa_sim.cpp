// Simulated Player One camera library.
//
// Cameras come from the shared simulation (sdk/sim): their ids are their
// positions in the attached list. A camera streams continuously once
// POAStartExposure(id, 0) has run: frames complete one interval apart (the
// exposure, or the readout when that is longer), and POAGetImageData hands
// out the next completed one, waiting up to its time-out. RGB24 frames are
// blue first, as the maker's library delivers them. Frames are drawn outside
// the device mutex, so control calls from another thread never wait for a
// frame copy.
#include "PlayerOneCamera.h"

#include "sim_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace kvx_sim;

constexpr Maker kMaker = Maker::Player_One;
constexpr long kWhiteBalanceUnity = 0; // white balance is an offset around 0

// State of one camera, kept between calls and reached through Open_Session, which returns it
// locked. Opening resets it by Set_Defaults, so settings do not carry over to the next opening.
struct Poa_Camera {
  bool open = false;
  bool initialised = false;
  unsigned generation = 0; // changes at every close and stop, so waits of the old stream end
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int bin = 1;
  int format = POA_RAW8;
  std::vector<Control> controls;
  bool exposing = false;
  Stream_Clock video;
  std::uint64_t fetched = 0;
  std::uint64_t dropped_base = 0; // the device's dropped count when the stream started
  Cooler_Model cooler;
  Clock::time_point opened{};
  std::shared_ptr<Renderer> renderer;
};

// Feeds both the list in POAGetCameraProperties and the check in POASetImageFormat, so what is
// advertised is exactly what is accepted.
std::vector<int> Formats(const Camera_Model& m)
{
  if (m.colour) return {POA_RAW8, POA_RAW16, POA_RGB24, POA_MONO8};
  return {POA_RAW8, POA_RAW16};
}

Pixel_Layout Layout_Of(int format)
{
  switch (format) {
  case POA_RAW16: return Pixel_Layout::Raw16;
  case POA_RGB24: return Pixel_Layout::Bgr24;
  case POA_MONO8: return Pixel_Layout::Y8;
  default: return Pixel_Layout::Raw8;
  }
}

// Builds the control list from the model's abilities. The order here is the index order of
// POAGetConfigAttributes, and a control left out makes POASetConfig and POAGetConfig answer
// POA_ERROR_INVALID_CONFIG. The numbers are minimum, maximum and default; the two flags say
// whether automatic mode is supported and whether the control can be written.
std::vector<Control> Make_Controls(const Camera_Model& m)
{
  std::vector<Control> c;
  Add_Control(c, POA_EXPOSURE, "Exposure", "Exposure time (us)", m.exposure_min_us, m.exposure_max_us, 10000,
              true, true);
  Add_Control(c, POA_GAIN, "Gain", "Gain", 0, m.gain_max, m.gain_default, true, true);
  if (m.cooler || m.temperature_sensor)
    Add_Control(c, POA_TEMPERATURE, "Temperature", "Sensor temperature (C)", -50, 100, 20, false, false);
  if (m.colour) {
    Add_Control(c, POA_WB_R, "WB_R", "White balance red offset", -1200, 1200, kWhiteBalanceUnity, true, true);
    Add_Control(c, POA_WB_G, "WB_G", "White balance green offset", -1200, 1200, kWhiteBalanceUnity, true, true);
    Add_Control(c, POA_WB_B, "WB_B", "White balance blue offset", -1200, 1200, kWhiteBalanceUnity, true, true);
  }
  Add_Control(c, POA_OFFSET, "Offset", "Black level", 0, m.offset_max, m.offset_default, false, true);
  if (m.cooler) {
    Add_Control(c, POA_COOLER_POWER, "CoolerPower", "Cooler power (percent)", 0, 100, 0, false, false);
    Add_Control(c, POA_TARGET_TEMP, "TargetTemp", "Target temperature (C)", -50, 50, 0, false, true);
    Add_Control(c, POA_COOLER, "CoolerOn", "Cooler on/off", 0, 1, 0, false, true);
  }
  if (m.heater) {
    Add_Control(c, POA_HEATER, "HeaterOn", "Dew heater on/off", 0, 1, 0, false, true);
    Add_Control(c, POA_HEATER_POWER, "HeaterPower", "Dew heater power (percent)", 0, 100, 0, false, true);
  }
  if (m.fan) Add_Control(c, POA_FAN_POWER, "FanPower", "Fan power (percent)", 0, 100, 0, false, true);
  Add_Control(c, POA_FRAME_LIMIT, "FrameLimit", "Frame rate limit (0: none)", 0, 2000, 0, false, true);
  Add_Control(c, POA_USB_BANDWIDTH_LIMIT, "USBBandwidthLimit", "USB bandwidth limit (percent)", 35, 100, 100,
              false, true);
  return c;
}

// Width, height and start position count binned pixels, since the setters check them against the
// sensor size divided by the bin.
Frame_Geometry Geometry(const Poa_Camera& cam)
{
  return Region_Geometry(cam.width, cam.height, cam.bin, cam.x, cam.y, Layout_Of(cam.format));
}

// The last argument of Value_Of stands in for a control the camera lacks, so a mono camera gets
// white balance factors of 1.0.
Exposure_Settings Settings(const Poa_Camera& cam, const Camera_Model& m)
{
  Exposure_Settings s;
  s.exposure_us = static_cast<double>(Value_Of(cam.controls, POA_EXPOSURE, 10000));
  // Gain is in steps of 0.1 dB: 200 gives a factor of 10, and 60 gives 10^0.3, about 2.
  s.gain_factor = std::pow(10.0, static_cast<double>(Value_Of(cam.controls, POA_GAIN, 0)) / 200.0);
  // The offset counts 8-bit levels and is scaled to the converter's depth: 10 on a 12-bit camera
  // becomes 10 << 4 = 160.
  s.black_level = static_cast<int>(Value_Of(cam.controls, POA_OFFSET, 0) << (m.adc_bits - 8));
  const int ids[3] = {POA_WB_R, POA_WB_G, POA_WB_B};
  // The range of -1200 to 1200 maps to factors from 0.5 to 1.5: an offset of 600 gives 1.25.
  for (int i = 0; i < 3; ++i)
    s.white_balance[i] = 1.0 + static_cast<double>(Value_Of(cam.controls, ids[i], kWhiteBalanceUnity)) / 2400.0;
  return s;
}

// One frame takes the exposure, or its readout at the bandwidth allowed
// when that is longer; a frame limit slows the stream further.
double Frame_Interval(const Poa_Camera& cam, const Camera_Model& m)
{
  const double share = static_cast<double>(Value_Of(cam.controls, POA_USB_BANDWIDTH_LIMIT, 100)) / 100.0;
  double us = std::max(static_cast<double>(Value_Of(cam.controls, POA_EXPOSURE, 10000)),
                       Readout_Us(Frame_Bytes(Geometry(cam)), m.readout_mb_per_s * share));
  const long limit = Value_Of(cam.controls, POA_FRAME_LIMIT, 0);
  // The limit sets a shortest interval: 50 frames per second means at least 20000 us, so a 10000
  // us exposure is stretched to that, while a 30000 us one stays as it is. Zero means no limit and
  // must skip the division.
  if (limit > 0) us = std::max(us, 1e6 / static_cast<double>(limit));
  return us;
}

// Runs when a closed camera is opened. It leaves the generation alone: going back to an old number
// could let a wait from a former stream take the new one for its own.
void Set_Defaults(Poa_Camera& cam, const Camera_Model& m)
{
  cam.x = 0;
  cam.y = 0;
  cam.width = m.width;
  cam.height = m.height;
  cam.bin = 1;
  cam.format = POA_RAW8;
  cam.controls = Make_Controls(m);
  cam.exposing = false;
  cam.video.Stop();
  cam.fetched = 0;
  cam.cooler.Set(Clock::now(), false, 0.0);
}

// The stream starts again from now with the settings in force.
void Restart_Stream(Poa_Camera& cam, const Camera_Model& m)
{
  // The clock starts only when `exposing` is already set, so POAStartExposure sets that flag
  // first.
  cam.video.Stop();
  cam.fetched = 0;
  if (cam.exposing) cam.video.Start(Clock::now(), Frame_Interval(cam, m));
}

// Carries the camera's lock, which is held until this object goes, unless a wait or Deliver gives
// it up earlier. Members are destroyed in reverse order, so the lock is released before the device
// reference is dropped.
struct Session {
  Device_Ptr device;
  std::unique_lock<std::mutex> lock;
  Poa_Camera* cam = nullptr;
  int code = POA_OK;
};

// The camera with this id, locked; `code` is set when the call cannot go on.
Session Open_Session(int id, bool must_be_open = true)
{
  // The null test must come first, since the later ones use the device and the camera. An
  // unplugged camera reports POA_ERROR_DEVICE_NOT_FOUND even when it was never opened.
  Locked_Camera<Poa_Camera> c = Lock_Camera<Poa_Camera>(kMaker, id);
  Session s{std::move(c.device), std::move(c.lock), c.cam};
  if (!s.cam)
    s.code = POA_ERROR_INVALID_ID;
  else if (s.device->Removed())
    s.code = POA_ERROR_DEVICE_NOT_FOUND;
  else if (must_be_open && !s.cam->open)
    s.code = POA_ERROR_NOT_OPENED;
  return s;
}

// A change of the frame's layout is refused while the camera exposes.
int Refuse_While_Exposing(const Session& s) { return s.cam->exposing ? POA_ERROR_EXPOSING : POA_OK; }

} // namespace

extern "C" {

const char* POAGetSDKVersion(void) { return "3.3.0"; }

const char* POAGetErrorString(int code)
{
  // Indexed by the POAErrors value itself, so the entries must keep the order of that enum, from 0
  // to 17.
  static const char* const names[] = {
      "no error",           "invalid index",         "invalid camera id",
      "invalid config",     "invalid argument",      "camera not opened",
      "device not found",   "value out of limit",    "exposure failed",
      "timeout",            "buffer size too small", "camera is exposing",
      "null pointer",       "config cannot write",   "config cannot read",
      "access denied",      "operation failed",      "memory allocation failed"};
  if (code < 0 || code >= static_cast<int>(sizeof names / sizeof names[0])) return "unknown error";
  return names[code];
}

int POAGetCameraCount(void)
{
  // When Enter yields a value, that value is the whole answer and the call's own work is skipped.
  if (auto r = Enter(kMaker, "POAGetCameraCount")) return *r;
  return Camera_Count(kMaker);
}

// Works on a closed camera as well, because it reads the model through Device_At and takes no
// session.
int POAGetCameraProperties(int index, POACameraProperties* properties)
{
  if (auto r = Enter(kMaker, "POAGetCameraProperties")) return *r;
  if (!properties) return POA_ERROR_POINTER;
  Device_Ptr d = Device_At(kMaker, index);
  if (!d) return POA_ERROR_INVALID_INDEX;
  const Camera_Model& m = d->model;
  // Zeroing first leaves the last byte of the name 0, so the strncpy below, which copies one byte
  // less than the array holds, ends in a NUL.
  std::memset(properties, 0, sizeof *properties);
  std::strncpy(properties->cameraModelName, m.name.c_str(), sizeof properties->cameraModelName - 1);
  properties->cameraID = d->id;
  properties->maxWidth = m.width;
  properties->maxHeight = m.height;
  properties->bitDepth = m.adc_bits;
  properties->isColorCamera = m.colour;
  properties->isHasCooler = m.cooler;
  properties->isUSB3Speed = m.usb3;
  properties->bayerPattern = m.colour ? m.bayer : POA_BAYER_MONO;
  properties->pixelSize = m.pixel_um;
  Fill_List(properties->bins, m.bins, 0);
  Fill_List(properties->imgFormats, Formats(m), POA_END);
  return POA_OK;
}

int POAOpenCamera(int id)
{
  if (auto r = Enter(kMaker, "POAOpenCamera")) return *r;
  Session s = Open_Session(id, false);
  if (s.code != POA_OK) return s.code;
  Poa_Camera& cam = *s.cam;
  // Opening a camera that is already open succeeds and changes nothing, so a running stream and
  // its settings survive.
  if (!cam.open) {
    cam.open = true;
    cam.initialised = false;
    cam.opened = Clock::now();
    if (!cam.renderer) cam.renderer = std::make_shared<Renderer>(s.device->model);
    Set_Defaults(cam, s.device->model);
  }
  return POA_OK;
}

int POAInitCamera(int id)
{
  if (auto r = Enter(kMaker, "POAInitCamera")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  s.cam->initialised = true;
  return POA_OK;
}

int POACloseCamera(int id)
{
  if (auto r = Enter(kMaker, "POACloseCamera")) return *r;
  Session s = Open_Session(id, false);
  // An unplugged camera that was open can still be closed.
  if (s.code == POA_ERROR_INVALID_ID) return s.code;
  if (!s.cam->open) return s.device->Removed() ? POA_ERROR_DEVICE_NOT_FOUND : POA_ERROR_NOT_OPENED;
  s.cam->open = false;
  s.cam->initialised = false;
  s.cam->exposing = false;
  // Without the new generation, a reopening before a waiting thread wakes would show `open` as
  // true again, and its wait would carry on into the new session.
  ++s.cam->generation;
  s.cam->video.Stop();
  // Wakes a waiting POAGetImageData, so that it sees the change now instead of at its deadline.
  s.device->changed.notify_all();
  return POA_OK;
}

int POAGetConfigsCount(int id, int* count)
{
  if (auto r = Enter(kMaker, "POAGetConfigsCount")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (!count) return POA_ERROR_POINTER;
  *count = static_cast<int>(s.cam->controls.size());
  return POA_OK;
}

int POAGetConfigAttributes(int id, int index, POAConfigAttributes* attributes)
{
  if (auto r = Enter(kMaker, "POAGetConfigAttributes")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (!attributes) return POA_ERROR_POINTER;
  const std::vector<Control>& controls = s.cam->controls;
  if (index < 0 || index >= static_cast<int>(controls.size())) return POA_ERROR_INVALID_INDEX;
  const Control& c = controls[static_cast<std::size_t>(index)];
  std::memset(attributes, 0, sizeof *attributes);
  attributes->isSupportAuto = c.auto_supported;
  attributes->isWritable = c.writable;
  attributes->isReadable = 1;
  attributes->configID = c.id;
  // Temperature is the one floating-point control, so its limits go into another member of the
  // union. On/off switches are reported as integers from 0 to 1, and POASetConfig reads them that
  // way.
  attributes->valueType = c.id == POA_TEMPERATURE ? VAL_FLOAT : VAL_INT;
  if (c.id == POA_TEMPERATURE) {
    attributes->maxValue.floatValue = static_cast<double>(c.max);
    attributes->minValue.floatValue = static_cast<double>(c.min);
    attributes->defaultValue.floatValue = static_cast<double>(c.def);
  } else {
    attributes->maxValue.intValue = c.max;
    attributes->minValue.intValue = c.min;
    attributes->defaultValue.intValue = c.def;
  }
  std::strncpy(attributes->szConfName, c.name, sizeof attributes->szConfName - 1);
  std::strncpy(attributes->szDescription, c.description, sizeof attributes->szDescription - 1);
  return POA_OK;
}

// Values out of range are refused, not clamped, and nothing is stored in that case.
int POASetConfig(int id, int config, POAConfigValue value, int is_auto)
{
  if (auto r = Enter(kMaker, "POASetConfig")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  Poa_Camera& cam = *s.cam;
  Control* c = Find_Control(cam.controls, config);
  if (!c) return POA_ERROR_INVALID_CONFIG;
  // Refusing read-only controls before the range test also keeps the temperature out of it, the
  // one control whose value is not in intValue.
  if (!c->writable) return POA_ERROR_CONF_CANNOT_WRITE;
  if (value.intValue < c->min || value.intValue > c->max) return POA_ERROR_OUT_OF_LIMIT;
  Write_Control(cam.controls, config, value.intValue, is_auto != 0);
  const Clock::time_point now = Clock::now();
  const Camera_Model& m = s.device->model;
  // The exposure under way ends with the new setting.
  if (config == POA_EXPOSURE || config == POA_FRAME_LIMIT || config == POA_USB_BANDWIDTH_LIMIT)
    cam.video.Retime(now, Frame_Interval(cam, m));
  // The cooler model takes switch and target together, so a change of either passes both; a target
  // set while the cooler is off is stored and takes effect when the cooler goes on.
  if (config == POA_COOLER || config == POA_TARGET_TEMP)
    cam.cooler.Set(now, Value_Of(cam.controls, POA_COOLER, 0) != 0,
                   static_cast<double>(Value_Of(cam.controls, POA_TARGET_TEMP, 0)));
  s.device->changed.notify_all();
  return POA_OK;
}

int POAGetConfig(int id, int config, POAConfigValue* value, int* is_auto)
{
  if (auto r = Enter(kMaker, "POAGetConfig")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (!value) return POA_ERROR_POINTER;
  Poa_Camera& cam = *s.cam;
  const Control* c = Find_Control(cam.controls, config);
  if (!c) return POA_ERROR_INVALID_CONFIG;
  const Clock::time_point now = Clock::now();
  // Temperature and cooler power come from the cooler model at this moment; the values stored in
  // their controls are not used.
  if (config == POA_TEMPERATURE)
    value->floatValue = cam.cooler.Temperature(now);
  else if (config == POA_COOLER_POWER)
    value->intValue = cam.cooler.Power_Percent(now);
  else
    value->intValue = c->value;
  if (is_auto) *is_auto = c->is_auto;
  return POA_OK;
}

int POASetImageBin(int id, int bin)
{
  if (auto r = Enter(kMaker, "POASetImageBin")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (int refused = Refuse_While_Exposing(s)) return refused;
  const Camera_Model& m = s.device->model;
  if (std::find(m.bins.begin(), m.bins.end(), bin) == m.bins.end()) return POA_ERROR_INVALID_ARGU;
  Poa_Camera& cam = *s.cam;
  // A smaller bin does not enlarge the region again. On a sensor 1920 pixels wide, a region 640
  // wide at x = 500 keeps its width at bin 2, as the limit is 960, and moves to x = 960 - 640 =
  // 320.
  cam.bin = bin;
  // The region shrinks with the binning, as the maker's library does.
  cam.width = std::min(cam.width, m.width / bin);
  cam.height = std::min(cam.height, m.height / bin);
  cam.x = std::min(cam.x, m.width / bin - cam.width);
  cam.y = std::min(cam.y, m.height / bin - cam.height);
  return POA_OK;
}

int POASetImageSize(int id, int width, int height)
{
  if (auto r = Enter(kMaker, "POASetImageSize")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (int refused = Refuse_While_Exposing(s)) return refused;
  Poa_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  if (width <= 0 || height <= 0 || width > m.width / cam.bin || height > m.height / cam.bin)
    return POA_ERROR_INVALID_ARGU;
  cam.width = width;
  cam.height = height;
  // A region that would now stick out is moved back: with a limit of 1920 and x = 1000, a width of
  // 1280 puts x at 640.
  cam.x = std::min(cam.x, m.width / cam.bin - width);
  cam.y = std::min(cam.y, m.height / cam.bin - height);
  return POA_OK;
}

int POASetImageFormat(int id, int format)
{
  if (auto r = Enter(kMaker, "POASetImageFormat")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (int refused = Refuse_While_Exposing(s)) return refused;
  const std::vector<int> formats = Formats(s.device->model);
  if (std::find(formats.begin(), formats.end(), format) == formats.end()) return POA_ERROR_INVALID_ARGU;
  s.cam->format = format;
  return POA_OK;
}

// Unlike size, bin and format, the position may change while the camera exposes, since the number
// of bytes in a frame stays the same. POAGetImageData reads it after its wait.
int POASetImageStartPos(int id, int x, int y)
{
  if (auto r = Enter(kMaker, "POASetImageStartPos")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  Poa_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  if (!m.has_start_pos) return POA_ERROR_OPERATION_FAILED;
  if (x < 0 || y < 0 || x + cam.width > m.width / cam.bin || y + cam.height > m.height / cam.bin)
    return POA_ERROR_OUT_OF_LIMIT;
  cam.x = x;
  cam.y = y;
  return POA_OK;
}

int POAGetImageStartPos(int id, int* x, int* y)
{
  if (auto r = Enter(kMaker, "POAGetImageStartPos")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (!x || !y) return POA_ERROR_POINTER;
  if (!s.device->model.has_start_pos) return POA_ERROR_OPERATION_FAILED;
  *x = s.cam->x;
  *y = s.cam->y;
  return POA_OK;
}

// Needs POAOpenCamera and POAInitCamera first. Starting a running stream succeeds without
// restarting it or its dropped count.
int POAStartExposure(int id, int single_frame)
{
  if (auto r = Enter(kMaker, "POAStartExposure")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  // Only the continuous stream is simulated.
  if (single_frame != 0) return POA_ERROR_INVALID_ARGU;
  if (!s.cam->initialised) return POA_ERROR_OPERATION_FAILED;
  if (!s.cam->exposing) {
    s.cam->exposing = true;
    // The device's count runs on from stream to stream; remembering it here makes
    // POAGetDroppedImagesCount begin at 0. If it stands at 7 now and at 10 later, the answer is 3.
    s.cam->dropped_base = s.device->dropped;
    Restart_Stream(*s.cam, s.device->model);
  }
  s.device->changed.notify_all();
  return POA_OK;
}

int POAStopExposure(int id)
{
  if (auto r = Enter(kMaker, "POAStopExposure")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  s.cam->exposing = false;
  // Ends waits of this stream even if a new one starts before they wake.
  ++s.cam->generation;
  s.cam->video.Stop();
  s.device->changed.notify_all();
  return POA_OK;
}

int POAGetDroppedImagesCount(int id, int* dropped)
{
  if (auto r = Enter(kMaker, "POAGetDroppedImagesCount")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  if (!dropped) return POA_ERROR_POINTER;
  *dropped = static_cast<int>(s.device->dropped - s.cam->dropped_base);
  return POA_OK;
}

int POAGetImageData(int id, unsigned char* buffer, long size, int timeout_ms)
{
  if (auto r = Enter(kMaker, "POAGetImageData")) return *r;
  Session s = Open_Session(id);
  if (s.code != POA_OK) return s.code;
  Poa_Camera& cam = *s.cam;
  Device& d = *s.device;
  if (!buffer) return POA_ERROR_POINTER;
  if (!cam.exposing) return POA_ERROR_OPERATION_FAILED;
  // The sign is tested before the cast, as a negative size would turn into a huge unsigned one and
  // pass.
  if (size < 0 || static_cast<std::size_t>(size) < Frame_Bytes(Geometry(cam))) return POA_ERROR_SIZE_LESS;

  const Clock::time_point start = Clock::now();
  // A negative time-out becomes a deadline 24 hours away; 0 gives a deadline that has already
  // come.
  const Clock::time_point deadline =
      timeout_ms < 0 ? start + std::chrono::hours(24) : start + std::chrono::milliseconds(timeout_ms);
  // Taken while locked; the wait lets other threads in, and comparing with this copy tells whether
  // one of them stopped or closed this stream.
  const unsigned generation = cam.generation;
  const Wait_End end = Wait_Video_Frame(d, s.lock, cam.video, cam.fetched, deadline,
                                        [&] { return cam.open && cam.generation == generation; });
  switch (end) {
  case Wait_End::Ready: break;
  case Wait_End::Timeout: return POA_ERROR_TIMEOUT;
  case Wait_End::Removed: return POA_ERROR_DEVICE_NOT_FOUND;
  case Wait_End::Ended: return POA_ERROR_EXPOSURE_FAILED;
  }
  // Tested after the wait, so a failure set for the device shows up when the frame is due, not at
  // once.
  if (d.fail_exposures) return POA_ERROR_EXPOSURE_FAILED;

  // Worked out anew because the start position may have moved during the wait. The size test above
  // still holds: bin, size and format are refused while exposing, and a stop that would allow them
  // changes the generation.
  const Frame_Geometry geometry = Geometry(cam);
  const double seconds = std::chrono::duration<double>(Clock::now() - cam.opened).count();
  // Deliver receives the lock and draws without it, so what is read from the camera is gathered as
  // arguments here, and nothing after the call may rely on the lock.
  Deliver(d, s.lock, cam.renderer, geometry, Settings(cam, d.model), d.content, seconds, buffer);
  return POA_OK;
}

}
