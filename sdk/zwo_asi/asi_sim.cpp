// Simulated ZWO ASI camera library.
//
// Cameras come from the shared simulation (sdk/sim): their ids are their
// positions in the attached list, so without unplugging the id of the camera
// at listing index n is n. Each camera keeps its state under its device
// mutex; frames are drawn outside it, so control calls from another thread
// never wait for a frame copy.
#include "ASICamera2.h"

#include "sim_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace kvx_sim;

constexpr Maker kMaker = Maker::Zwo_Asi;

// Everything a single exposure needs is copied here by ASIStartExposure, so changing controls,
// region or simulated content while it runs does not alter the image that ASIGetDataAfterExp
// delivers.
struct Exposure {
  int status = ASI_EXP_IDLE;
  Clock::time_point end{};
  // Copied from the device at the start; it decides whether Update_Exposure ends in failed or
  // success.
  bool fails = false;
  Frame_Geometry geometry;
  Exposure_Settings settings;
  Frame_Content content;
  // Time from opening the camera to the start of the exposure, handed to Deliver with the frame.
  double seconds = 0.0;
};

// State of one camera between calls. Set_Defaults resets the region, controls, stream, exposure
// and cooler, but leaves open, generation, dropped_base, opened and renderer alone, so
// ASIInitCamera does not end the session.
struct Asi_Camera {
  bool open = false;
  unsigned generation = 0; // changes at every close, so waits of the old session end
  // Width, height and start position are in binned pixels: at bin 2, a width of 800 covers 1600
  // sensor pixels.
  int width = 0;
  int height = 0;
  int bin = 1;
  int img_type = ASI_IMG_RAW8;
  int start_x = 0;
  int start_y = 0;
  std::vector<Control> controls;
  Stream_Clock video;
  std::uint64_t fetched = 0; // video frames taken from the stream
  std::uint64_t dropped_base = 0; // the device's dropped count when the stream last started or stopped
  Exposure exposure;
  Cooler_Model cooler;
  Clock::time_point opened{};
  // Made at the first open and kept across closes, so a reopened camera uses it again.
  std::shared_ptr<Renderer> renderer;
};

// ---- Model to library terms ----

int Asi_Bayer(int pattern)
{
  switch (pattern) {
  case Bayer_Rggb: return ASI_BAYER_RG;
  case Bayer_Bggr: return ASI_BAYER_BG;
  case Bayer_Grbg: return ASI_BAYER_GR;
  default: return ASI_BAYER_GB;
  }
}

// ASIGetCameraProperty reports this list and ASISetROIFormat checks against it, so a format added
// here is both advertised and accepted. It then needs a case in Layout_Of too, or it is drawn as
// Raw8.
std::vector<int> Image_Types(const Camera_Model& m)
{
  if (m.colour) return {ASI_IMG_RAW8, ASI_IMG_RGB24, ASI_IMG_RAW16, ASI_IMG_Y8};
  return {ASI_IMG_RAW8, ASI_IMG_RAW16, ASI_IMG_Y8};
}

Pixel_Layout Layout_Of(int img_type)
{
  switch (img_type) {
  case ASI_IMG_RGB24: return Pixel_Layout::Bgr24;
  case ASI_IMG_RAW16: return Pixel_Layout::Raw16;
  case ASI_IMG_Y8: return Pixel_Layout::Y8;
  default: return Pixel_Layout::Raw8;
  }
}

// The list depends on the model: a mono camera without options gets six controls, and colour adds
// two. Code reading a control that may be absent must therefore give Value_Of a sensible fallback.
std::vector<Control> Make_Controls(const Camera_Model& m)
{
  std::vector<Control> c;
  auto add = [&](int id, const char* name, const char* description, long min, long max, long def,
                 bool auto_supported, bool writable) {
    Add_Control(c, id, name, description, min, max, def, auto_supported, writable);
  };
  add(ASI_GAIN, "Gain", "Gain", 0, m.gain_max, m.gain_default, true, true);
  add(ASI_EXPOSURE, "Exposure", "Exposure Time(us)", m.exposure_min_us, m.exposure_max_us, 10000,
      true, true);
  add(ASI_GAMMA, "Gamma", "gamma", 1, 100, 50, false, true);
  if (m.colour) {
    add(ASI_WB_R, "WB_R", "White balance: Red component", 1, 99, 52, true, true);
    add(ASI_WB_B, "WB_B", "White balance: Blue component", 1, 99, 95, true, true);
  }
  add(ASI_OFFSET, "Offset", "offset", 0, m.offset_max, m.offset_default, false, true);
  add(ASI_BANDWIDTHOVERLOAD, "BandWidth", "The total data transfer rate percentage", 40, 100, 50,
      true, true);
  add(ASI_TEMPERATURE, "Temperature", "Sensor temperature(degrees Celsius)", -500, 1000, 20, false,
      false);
  if (m.high_speed_mode) add(ASI_HIGH_SPEED_MODE, "HighSpeedMode", "Is high speed mode:0:No;1:Yes", 0, 1, 0, true, true);
  if (m.cooler) {
    add(ASI_COOLER_POWER_PERC, "CoolPowerPerc", "Cooler power percent", 0, 100, 0, false, false);
    add(ASI_TARGET_TEMP, "TargetTemp", "Target temperature(cool camera only)", -40, 30, 0, false, true);
    add(ASI_COOLER_ON, "CoolerOn", "turn on/off cooler(cool camera only)", 0, 1, 0, false, true);
  }
  if (m.fan) add(ASI_FAN_ON, "FanOn", "turn on/off fan(cool camera only)", 0, 1, 1, false, true);
  if (m.heater) add(ASI_ANTI_DEW_HEATER, "AntiDewHeater", "turn on/off anti dew heater", 0, 1, 0, false, true);
  return c;
}

// The qualified name selects the simulation's lookup in a control list; this wrapper only saves
// passing cam.controls each time.
long Value_Of(const Asi_Camera& cam, int id, long fallback) { return kvx_sim::Value_Of(cam.controls, id, fallback); }

Frame_Geometry Geometry(const Asi_Camera& cam)
{
  return Region_Geometry(cam.width, cam.height, cam.bin, cam.start_x, cam.start_y, Layout_Of(cam.img_type));
}

Exposure_Settings Settings(Asi_Camera& cam, const Camera_Model& m)
{
  Exposure_Settings s;
  s.exposure_us = static_cast<double>(Value_Of(cam, ASI_EXPOSURE, 10000));
  // Gain 0 gives a factor of 1, 60 about 2, and 200 exactly 10.
  s.gain_factor = std::pow(10.0, static_cast<double>(Value_Of(cam, ASI_GAIN, 0)) / 200.0); // 0.1 dB steps
  // The offset counts in 8-bit steps and is shifted up to the converter's depth: offset 10 on a
  // 12-bit model becomes 10 << 4 = 160. The model must have at least 8 bits, as a negative shift
  // is undefined.
  s.black_level = static_cast<int>(Value_Of(cam, ASI_OFFSET, 0) << (m.adc_bits - 8));
  // The defaults 52 and 95 map to a factor of 1.0, and red at 26 gives 0.5. Mono cameras lack
  // these controls, so the fallbacks leave them at 1.0. Keep the divisors equal to the defaults in
  // Make_Controls.
  s.white_balance[0] = static_cast<double>(Value_Of(cam, ASI_WB_R, 52)) / 52.0;
  s.white_balance[2] = static_cast<double>(Value_Of(cam, ASI_WB_B, 95)) / 95.0;
  return s;
}

// Readout of one frame at the bandwidth setting.
double Readout(Asi_Camera& cam, const Camera_Model& m)
{
  // The default setting of 50 halves the model's transfer rate.
  const double share = static_cast<double>(Value_Of(cam, ASI_BANDWIDTHOVERLOAD, 100)) / 100.0;
  return Readout_Us(Frame_Bytes(Geometry(cam)), m.readout_mb_per_s * share);
}

// Streaming overlaps exposure and readout, so the slower one sets the pace: a 10000 us exposure
// with a 30000 us readout gives a frame every 30000 us. ASIStartExposure adds the two instead.
double Frame_Interval(Asi_Camera& cam, const Camera_Model& m)
{
  return std::max(static_cast<double>(Value_Of(cam, ASI_EXPOSURE, 10000)), Readout(cam, m));
}

// Shared by ASIOpenCamera and ASIInitCamera. It discards a running stream or exposure and any
// finished image, and switches the cooler off.
void Set_Defaults(Asi_Camera& cam, const Camera_Model& m)
{
  cam.bin = 1;
  cam.img_type = ASI_IMG_RAW8;
  // Rounds down to the multiples of 8 and 2 that ASISetROIFormat demands, so 1941 becomes 1936 and
  // the default region is one a caller could set.
  cam.width = m.width & ~7;
  cam.height = m.height & ~1;
  // Models without USB3 also need an area divisible by 1024. For 1304 x 976 the width drops
  // through 1296 and 1288 to 1280, where the area is 1220 x 1024.
  if (!m.usb3)
    while (cam.width > 8 && (static_cast<long>(cam.width) * cam.height) % 1024 != 0) cam.width -= 8;
  cam.start_x = 0;
  cam.start_y = 0;
  cam.controls = Make_Controls(m);
  cam.video.Stop();
  cam.fetched = 0;
  cam.exposure = Exposure{};
  cam.cooler.Set(Clock::now(), false, 0.0);
}

// No timer ends an exposure; its status moves on only when a call comes here. Run this before
// reading the status, or an exposure whose time is up still looks as if it were working.
void Update_Exposure(Asi_Camera& cam, Clock::time_point now)
{
  if (cam.exposure.status == ASI_EXP_WORKING && now >= cam.exposure.end)
    cam.exposure.status = cam.exposure.fails ? ASI_EXP_FAILED : ASI_EXP_SUCCESS;
}

// The common opening of every call on one camera: the device, locked, with
// its state. `code` is set when the call cannot go on.
struct Session {
  Device_Ptr device;
  // Declared after device so that it is destroyed first: the mutex is released while the device
  // that holds it is still referenced.
  std::unique_lock<std::mutex> lock;
  Asi_Camera* cam = nullptr;
  int code = ASI_SUCCESS;
};

// Removal is tested before the open flag, so an unplugged camera answers REMOVED even when it was
// never opened. Only an invalid id leaves cam null; with the other codes it can still be used, as
// ASICloseCamera does.
Session Open_Session(int id, bool must_be_open = true)
{
  Locked_Camera<Asi_Camera> c = Lock_Camera<Asi_Camera>(kMaker, id);
  Session s{std::move(c.device), std::move(c.lock), c.cam};
  if (!s.cam)
    s.code = ASI_ERROR_INVALID_ID;
  else if (s.device->Removed())
    s.code = ASI_ERROR_CAMERA_REMOVED;
  else if (must_be_open && !s.cam->open)
    s.code = ASI_ERROR_CAMERA_CLOSED;
  return s;
}

} // namespace

extern "C" {

// Answers text rather than a result code, so it does not go through Enter.
const char* ASIGetSDKVersion(void) { return "1, 31, 0"; }

int ASIGetNumOfConnectedCameras(void)
{
  // When Enter holds a value, it is answered at once, before arguments are checked or state is
  // touched. The name must match the function for the hook to recognise the call.
  if (auto r = Enter(kMaker, "ASIGetNumOfConnectedCameras")) return *r;
  return Camera_Count(kMaker);
}

// Takes a listing index, not an id, and works on a camera that is not open. It reads just the
// model and id, so it takes no lock on the camera's state.
int ASIGetCameraProperty(ASI_CAMERA_INFO* info, int index)
{
  if (auto r = Enter(kMaker, "ASIGetCameraProperty")) return *r;
  if (!info) return ASI_ERROR_GENERAL_ERROR;
  Device_Ptr d = Device_At(kMaker, index);
  if (!d) return ASI_ERROR_INVALID_INDEX;
  const Camera_Model& m = d->model;
  std::memset(info, 0, sizeof *info);
  // Copying one byte less than the array after the memset keeps the name terminated, even when it
  // has to be cut.
  std::strncpy(info->Name, m.name.c_str(), sizeof info->Name - 1);
  info->CameraID = d->id;
  info->MaxWidth = m.width;
  info->MaxHeight = m.height;
  info->IsColorCam = m.colour;
  // A mono camera reports RG as a mere filler; callers must look at IsColorCam first.
  info->BayerPattern = m.colour ? Asi_Bayer(m.bayer) : ASI_BAYER_RG;
  // The last argument is the end mark callers look for: 0 after the bins, ASI_IMG_END after the
  // formats.
  Fill_List(info->SupportedBins, m.bins, 0);
  Fill_List(info->SupportedVideoFormat, Image_Types(m), ASI_IMG_END);
  info->PixelSize = m.pixel_um;
  info->IsCoolerCam = m.cooler;
  info->IsUSB3Host = m.usb3;
  info->IsUSB3Camera = m.usb3;
  info->BitDepth = m.adc_bits;
  return ASI_SUCCESS;
}

int ASIOpenCamera(int id)
{
  if (auto r = Enter(kMaker, "ASIOpenCamera")) return *r;
  Session s = Open_Session(id, false);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  // Opening an open camera succeeds and changes nothing, so its settings and any running stream
  // survive.
  if (!cam.open) {
    cam.open = true;
    cam.opened = Clock::now();
    if (!cam.renderer) cam.renderer = std::make_shared<Renderer>(s.device->model);
    Set_Defaults(cam, s.device->model);
  }
  return ASI_SUCCESS;
}

int ASIInitCamera(int id)
{
  if (auto r = Enter(kMaker, "ASIInitCamera")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Set_Defaults(*s.cam, s.device->model);
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

int ASICloseCamera(int id)
{
  if (auto r = Enter(kMaker, "ASICloseCamera")) return *r;
  Session s = Open_Session(id, false);
  // An unplugged camera that was open can still be closed.
  if (s.code == ASI_ERROR_INVALID_ID) return s.code;
  // After unplugging, the first close of an open camera succeeds and a second one answers REMOVED.
  if (!s.cam->open) return s.device->Removed() ? ASI_ERROR_CAMERA_REMOVED : ASI_ERROR_CAMERA_CLOSED;
  s.cam->open = false;
  // A thread waiting in ASIGetVideoData compares this number, so it ends even if the camera is
  // closed and reopened before that thread runs again. The open flag alone would miss that.
  ++s.cam->generation;
  s.cam->video.Stop();
  s.cam->exposure = Exposure{};
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

int ASIGetNumOfControls(int id, int* count)
{
  if (auto r = Enter(kMaker, "ASIGetNumOfControls")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  if (!count) return ASI_ERROR_GENERAL_ERROR;
  *count = static_cast<int>(s.cam->controls.size());
  return ASI_SUCCESS;
}

int ASIGetControlCaps(int id, int index, ASI_CONTROL_CAPS* caps)
{
  if (auto r = Enter(kMaker, "ASIGetControlCaps")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  if (!caps) return ASI_ERROR_GENERAL_ERROR;
  return Fill_Caps(s.cam->controls, index, *caps) ? ASI_SUCCESS : ASI_ERROR_INVALID_INDEX;
}

int ASIGetControlValue(int id, int control, long* value, bool* is_auto)
{
  if (auto r = Enter(kMaker, "ASIGetControlValue")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  if (!value) return ASI_ERROR_GENERAL_ERROR;
  // The cooler model goes in along with the ids of temperature and cooler power, the two readings
  // that callers cannot write.
  const Control* c =
      Read_Control(s.cam->controls, control, s.cam->cooler, ASI_TEMPERATURE, ASI_COOLER_POWER_PERC, *value);
  if (!c) return ASI_ERROR_INVALID_CONTROL_TYPE;
  if (is_auto) *is_auto = c->is_auto;
  return ASI_SUCCESS;
}

int ASISetControlValue(int id, int control, long value, bool is_auto)
{
  if (auto r = Enter(kMaker, "ASISetControlValue")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  if (!Write_Control(cam.controls, control, value, is_auto)) return ASI_ERROR_INVALID_CONTROL_TYPE;
  const Clock::time_point now = Clock::now();
  const Camera_Model& m = s.device->model;
  // These two controls determine the frame interval, which is worked out after the write so that
  // it uses the new value. An exposure already running keeps its end time.
  if (control == ASI_EXPOSURE || control == ASI_BANDWIDTHOVERLOAD)
    cam.video.Retime(now, Frame_Interval(cam, m));
  // Both values are read back from the list, so changing the target keeps the on/off state and the
  // other way round.
  if (control == ASI_COOLER_ON || control == ASI_TARGET_TEMP)
    cam.cooler.Set(now, Value_Of(cam, ASI_COOLER_ON, 0) != 0,
                   static_cast<double>(Value_Of(cam, ASI_TARGET_TEMP, 0)));
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

// All checks come before the first assignment, so a refused call leaves the old region and format
// in force.
int ASISetROIFormat(int id, int width, int height, int bin, int img_type)
{
  if (auto r = Enter(kMaker, "ASISetROIFormat")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  if (std::find(m.bins.begin(), m.bins.end(), bin) == m.bins.end()) return ASI_ERROR_INVALID_SIZE;
  const std::vector<int> types = Image_Types(m);
  if (std::find(types.begin(), types.end(), img_type) == types.end()) return ASI_ERROR_INVALID_IMGTYPE;
  // Sizes arrive in binned pixels. On a sensor 1936 wide at bin 2, 968 fits this test, while 976
  // covers 1952 and is refused.
  if (width <= 0 || height <= 0 || static_cast<long>(width) * bin > m.width ||
      static_cast<long>(height) * bin > m.height)
    return ASI_ERROR_INVALID_SIZE;
  if (width % 8 != 0 || height % 2 != 0) return ASI_ERROR_INVALID_SIZE;
  if (!m.usb3 && (static_cast<long>(width) * height) % 1024 != 0) return ASI_ERROR_INVALID_SIZE;
  const Clock::time_point now = Clock::now();
  Update_Exposure(cam, now);
  if (cam.exposure.status == ASI_EXP_WORKING) return ASI_ERROR_EXPOSURE_IN_PROGRESS;
  cam.width = width;
  cam.height = height;
  cam.bin = bin;
  cam.img_type = img_type;
  // A new format centres the region on the sensor.
  cam.start_x = ((m.width / bin - width) / 2) & ~1;
  // Clearing the lowest bit keeps the start even, which preserves the colour pattern's phase at
  // bin 1: a height of 1002 on 1080 rows gives 39, then 38.
  cam.start_y = ((m.height / bin - height) / 2) & ~1;
  cam.video.Retime(now, Frame_Interval(cam, m));
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

int ASISetStartPos(int id, int x, int y)
{
  if (auto r = Enter(kMaker, "ASISetStartPos")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  if (!m.has_start_pos) return ASI_ERROR_INVALID_CONTROL_TYPE;
  if (x < 0 || y < 0) return ASI_ERROR_OUTOF_BOUNDARY;
  // Odd positions are rounded down rather than refused, and the boundary test uses the rounded
  // value.
  x &= ~1;
  y &= ~1;
  // Compared in binned pixels: with a 1936 wide sensor at bin 2 and a width of 800, the largest x
  // is 168.
  if (x + cam.width > m.width / cam.bin || y + cam.height > m.height / cam.bin)
    return ASI_ERROR_OUTOF_BOUNDARY;
  cam.start_x = x;
  cam.start_y = y;
  return ASI_SUCCESS;
}

int ASIGetStartPos(int id, int* x, int* y)
{
  if (auto r = Enter(kMaker, "ASIGetStartPos")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  if (!s.device->model.has_start_pos) return ASI_ERROR_INVALID_CONTROL_TYPE;
  if (!x || !y) return ASI_ERROR_GENERAL_ERROR;
  *x = s.cam->start_x;
  *y = s.cam->start_y;
  return ASI_SUCCESS;
}

int ASIStartVideoCapture(int id)
{
  if (auto r = Enter(kMaker, "ASIStartVideoCapture")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  const Clock::time_point now = Clock::now();
  Update_Exposure(cam, now);
  if (cam.exposure.status == ASI_EXP_WORKING) return ASI_ERROR_EXPOSURE_IN_PROGRESS;
  // Starting a running stream again succeeds without resetting its clock or counts.
  if (!cam.video.Running()) {
    cam.video.Start(now, Frame_Interval(cam, s.device->model));
    cam.fetched = 0;
    cam.dropped_base = s.device->dropped;
  }
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

int ASIStopVideoCapture(int id)
{
  if (auto r = Enter(kMaker, "ASIStopVideoCapture")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  s.cam->video.Stop();
  // Moving the base makes ASIGetDroppedFrames read 0 right after a stop, so a caller who wants the
  // stream's total must ask before stopping.
  s.cam->dropped_base = s.device->dropped;
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

int ASIGetDroppedFrames(int id, int* dropped)
{
  if (auto r = Enter(kMaker, "ASIGetDroppedFrames")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  if (!dropped) return ASI_ERROR_GENERAL_ERROR;
  *dropped = static_cast<int>(s.device->dropped - s.cam->dropped_base);
  return ASI_SUCCESS;
}

int ASIGetVideoData(int id, unsigned char* buffer, long size, int wait_ms)
{
  if (auto r = Enter(kMaker, "ASIGetVideoData")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  Device& d = *s.device;
  if (!buffer) return ASI_ERROR_GENERAL_ERROR;
  // Refuses a small buffer before spending time on the wait. The sign is tested first because a
  // negative size would turn into a huge unsigned one.
  if (size < 0 || static_cast<std::size_t>(size) < Frame_Bytes(Geometry(cam))) return ASI_ERROR_BUFFER_TOO_SMALL;

  const Clock::time_point start = Clock::now();
  // A negative wait stands for no limit, but is held to 24 hours.
  const Clock::time_point deadline =
      wait_ms < 0 ? start + std::chrono::hours(24) : start + std::chrono::milliseconds(wait_ms);
  // Remembered because the lock can be given up during the wait, letting another thread close the
  // camera.
  const unsigned generation = cam.generation;
  switch (Wait_Video_Frame(d, s.lock, cam.video, cam.fetched, deadline,
                           [&] { return cam.open && cam.generation == generation; })) {
  case Wait_End::Ready: break;
  case Wait_End::Timeout: return ASI_ERROR_TIMEOUT;
  case Wait_End::Removed: return ASI_ERROR_CAMERA_REMOVED;
  case Wait_End::Ended: return ASI_ERROR_CAMERA_CLOSED;
  }
  const Clock::time_point now = Clock::now();

  const Frame_Geometry geometry = Geometry(cam);
  // The format may have changed during the wait, so the size is tested again against the geometry
  // that will be drawn.
  if (static_cast<std::size_t>(size) < Frame_Bytes(geometry)) return ASI_ERROR_BUFFER_TOO_SMALL;
  // A video frame uses the settings and content of this moment, unlike a single exposure, which
  // uses its stored copy.
  Deliver(d, s.lock, cam.renderer, geometry, Settings(cam, d.model), d.content, cam.video.Seconds(now), buffer);
  return ASI_SUCCESS;
}

int ASIStartExposure(int id, bool is_dark)
{
  if (auto r = Enter(kMaker, "ASIStartExposure")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  if (cam.video.Running()) return ASI_ERROR_VIDEO_MODE_ACTIVE;
  const Clock::time_point now = Clock::now();
  Update_Exposure(cam, now);
  if (cam.exposure.status == ASI_EXP_WORKING) return ASI_ERROR_EXPOSURE_IN_PROGRESS;
  Exposure& e = cam.exposure;
  e.status = ASI_EXP_WORKING;
  e.geometry = Geometry(cam);
  e.settings = Settings(cam, m);
  // Only the light is removed; the duration below comes from the control, so a dark takes as long
  // as a normal exposure.
  if (is_dark) e.settings.exposure_us = 0.0; // shutter closed: black level and noise only
  e.content = s.device->content;
  e.fails = s.device->fail_exposures;
  e.seconds = std::chrono::duration<double>(now - cam.opened).count();
  // Exposure and readout follow each other here: 10000 us plus a 30000 us readout ends after 40000
  // us.
  const double us = static_cast<double>(Value_Of(cam, ASI_EXPOSURE, 10000)) + Readout(cam, m);
  e.end = After_Us(now, us);
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

int ASIStopExposure(int id)
{
  if (auto r = Enter(kMaker, "ASIStopExposure")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  // Brings the status up to date first, so an exposure whose time has just run out counts as
  // finished and is not abandoned.
  Update_Exposure(*s.cam, Clock::now());
  // A running exposure is abandoned; a finished one keeps its image.
  if (s.cam->exposure.status == ASI_EXP_WORKING) s.cam->exposure.status = ASI_EXP_IDLE;
  s.device->changed.notify_all();
  return ASI_SUCCESS;
}

int ASIGetExpStatus(int id, int* status)
{
  if (auto r = Enter(kMaker, "ASIGetExpStatus")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  if (!status) return ASI_ERROR_GENERAL_ERROR;
  Update_Exposure(*s.cam, Clock::now());
  *status = s.cam->exposure.status;
  return ASI_SUCCESS;
}

int ASIGetDataAfterExp(int id, unsigned char* buffer, long size)
{
  if (auto r = Enter(kMaker, "ASIGetDataAfterExp")) return *r;
  Session s = Open_Session(id);
  if (s.code != ASI_SUCCESS) return s.code;
  Asi_Camera& cam = *s.cam;
  if (!buffer) return ASI_ERROR_GENERAL_ERROR;
  Update_Exposure(cam, Clock::now());
  // Idle, working and failed exposures all end here. The status stays at success after delivery,
  // so the same image can be fetched again.
  if (cam.exposure.status != ASI_EXP_SUCCESS) return ASI_ERROR_INVALID_SEQUENCE;
  // A copy, because Deliver is given the lock and another thread could start a new exposure or
  // close the camera while the frame is drawn.
  const Exposure e = cam.exposure;
  if (size < 0 || static_cast<std::size_t>(size) < Frame_Bytes(e.geometry)) return ASI_ERROR_BUFFER_TOO_SMALL;
  Deliver(*s.device, s.lock, cam.renderer, e.geometry, e.settings, e.content, e.seconds, buffer);
  return ASI_SUCCESS;
}

}
