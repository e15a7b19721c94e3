// Simulated SVBONY camera library.
//
// Cameras come from the shared simulation (sdk/sim): their ids are their
// positions in the attached list. A camera streams in one of two modes: in
// normal mode frames complete one interval apart while video capture runs;
// in soft-trigger mode each SVBSendSoftTrigger exposes one frame, which
// SVBGetVideoData hands out once it is read out. Frames are drawn outside
// the device mutex, so control calls from another thread never wait for a
// frame copy.
#include "SVBCameraSDK.h"

#include "sim_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

using namespace kvx_sim;

// Turns library calls into changes of one Svb_Camera per device and draws frames from that state
// on demand. Apart from the version text, a call first asks Enter, whose answer, if it gives one,
// is returned in place of the call's own work; calls on one camera then go through Open_Session
// and hold the device's lock until their Session ends. A program opens the camera, sets region,
// type, mode and controls, starts the capture, sends triggers in soft-trigger mode and fetches
// frames with SVBGetVideoData. That call sleeps with the lock released, so calls that change the
// timing, layout or session notify the device's condition variable to make it look again.
constexpr Maker kMaker = Maker::Svbony;
// The white balance value that leaves a channel unchanged: Settings divides by it, so 128 gives a
// factor of 1.0 and 64 gives 0.5.
constexpr long kWhiteBalanceUnity = 128;

// The state behind one camera id, guarded by the device's mutex. It outlasts a close: generation
// goes on counting and the renderer is reused, while Set_Defaults renews the settings at the next
// opening.
struct Svb_Camera {
  bool open = false;
  unsigned generation = 0; // changes at every close, so waits of the old session end
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int bin = 1;
  int img_type = SVB_IMG_RAW8;
  int mode = SVB_MODE_NORMAL;
  std::vector<Control> controls;
  bool capturing = false;                    // between start and stop of video capture
  Stream_Clock video;                        // normal mode
  std::uint64_t fetched = 0;                 // video frames taken from the stream
  std::uint64_t dropped_base = 0;            // the device's dropped count at the last start or stop
  std::deque<Clock::time_point> triggered;   // trigger mode: frames under way, by readout time
  Cooler_Model cooler;
  Clock::time_point opened{};
  std::shared_ptr<Renderer> renderer;
};

// ---- Model to library terms ----

std::vector<int> Image_Types(const Camera_Model& m)
{
  // Serves both the property record and the check in SVBSetOutputImageType, so the types announced
  // are the ones accepted. Colour models have no Y16 and mono models no RGB24.
  if (m.colour) return {SVB_IMG_RGB24, SVB_IMG_RAW8, SVB_IMG_RAW16, SVB_IMG_Y8};
  return {SVB_IMG_RAW8, SVB_IMG_RAW16, SVB_IMG_Y8, SVB_IMG_Y16};
}

// RGB24 frames are laid out blue first, whatever the type's name suggests. RAW8 takes the default
// branch.
Pixel_Layout Layout_Of(int img_type)
{
  switch (img_type) {
  case SVB_IMG_RGB24: return Pixel_Layout::Bgr24;
  case SVB_IMG_RAW16: return Pixel_Layout::Raw16;
  case SVB_IMG_Y8: return Pixel_Layout::Y8;
  case SVB_IMG_Y16: return Pixel_Layout::Y16;
  default: return Pixel_Layout::Raw8;
  }
}

bool Has_Temperature(const Camera_Model& m) { return m.cooler || m.temperature_sensor; }

// The order of the calls below is the order in which SVBGetControlCaps numbers the controls, and
// it shifts with the model: a mono camera has no white balance or saturation entries. Programs
// therefore have to find a control by its type, not by a fixed index. The last two arguments say
// whether automatic mode is supported and whether the control can be written.
std::vector<Control> Make_Controls(const Camera_Model& m)
{
  std::vector<Control> c;
  Add_Control(c, SVB_GAIN, "Gain", "Gain", 0, m.gain_max, m.gain_default, true, true);
  Add_Control(c, SVB_EXPOSURE, "Exposure", "Exposure Time(us)", m.exposure_min_us, m.exposure_max_us,
              10000, true, true);
  Add_Control(c, SVB_GAMMA, "Gamma", "Gamma", 0, 1000, 100, false, true);
  if (m.colour) {
    Add_Control(c, SVB_WB_R, "WB_R", "White balance: Red component", 0, 255, kWhiteBalanceUnity, true, true);
    Add_Control(c, SVB_WB_G, "WB_G", "White balance: Green component", 0, 255, kWhiteBalanceUnity, true, true);
    Add_Control(c, SVB_WB_B, "WB_B", "White balance: Blue component", 0, 255, kWhiteBalanceUnity, true, true);
  }
  Add_Control(c, SVB_FRAME_SPEED_MODE, "FrameSpeed", "Frame speed mode: 0 low, 1 normal, 2 high", 0, 2, 2,
              false, true);
  Add_Control(c, SVB_CONTRAST, "Contrast", "Contrast", 0, 100, 50, false, true);
  Add_Control(c, SVB_SHARPNESS, "Sharpness", "Sharpness", 0, 100, 0, false, true);
  if (m.colour) Add_Control(c, SVB_SATURATION, "Saturation", "Saturation", 0, 255, 128, false, true);
  Add_Control(c, SVB_BLACK_LEVEL, "Offset", "Black level", 0, m.offset_max, m.offset_default, false, true);
  if (m.cooler) {
    Add_Control(c, SVB_COOLER_ENABLE, "CoolerEnable", "Cooler on/off", 0, 1, 0, false, true);
    // Limits are in tenths of a degree, so -350 to 300 means -35.0 to 30.0 C.
    Add_Control(c, SVB_TARGET_TEMPERATURE, "TargetTemp", "Target temperature (0.1 C)", -350, 300, 0, false,
                true);
    Add_Control(c, SVB_COOLER_POWER, "CoolerPower", "Cooler power (percent)", 0, 100, 0, false, false);
  }
  if (Has_Temperature(m))
    Add_Control(c, SVB_CURRENT_TEMPERATURE, "CurrentTemp", "Sensor temperature (0.1 C)", -500, 1000, 200,
                false, false);
  return c;
}

Frame_Geometry Geometry(const Svb_Camera& cam)
{
  return Region_Geometry(cam.width, cam.height, cam.bin, cam.x, cam.y, Layout_Of(cam.img_type));
}

Exposure_Settings Settings(const Svb_Camera& cam, const Camera_Model& m)
{
  Exposure_Settings s;
  s.exposure_us = static_cast<double>(Value_Of(cam.controls, SVB_EXPOSURE, 10000));
  // Gain counts in tenths of a decibel: 200 multiplies the signal by 10, and 60 roughly doubles
  // it.
  s.gain_factor = std::pow(10.0, static_cast<double>(Value_Of(cam.controls, SVB_GAIN, 0)) / 200.0);
  // The offset is set on an 8-bit scale and moved up to the ADC's: 10 on a 12-bit sensor becomes
  // 10 << 4 = 160. This needs adc_bits to be at least 8.
  s.black_level = static_cast<int>(Value_Of(cam.controls, SVB_BLACK_LEVEL, 0) << (m.adc_bits - 8));
  // Mono models have no white balance controls, so the fallback value gives them a factor of 1.0
  // on all three channels.
  s.white_balance[0] = static_cast<double>(Value_Of(cam.controls, SVB_WB_R, kWhiteBalanceUnity)) / kWhiteBalanceUnity;
  s.white_balance[1] = static_cast<double>(Value_Of(cam.controls, SVB_WB_G, kWhiteBalanceUnity)) / kWhiteBalanceUnity;
  s.white_balance[2] = static_cast<double>(Value_Of(cam.controls, SVB_WB_B, kWhiteBalanceUnity)) / kWhiteBalanceUnity;
  return s;
}

// Readout of one frame: the frame speed mode takes a quarter, a half or
// all of the camera's bandwidth.
double Readout(const Svb_Camera& cam, const Camera_Model& m)
{
  static const double share[3] = {0.25, 0.5, 1.0};
  // The clamp keeps the value usable as an index into share, and the fallback of 2 means full
  // bandwidth.
  const long speed = std::clamp(Value_Of(cam.controls, SVB_FRAME_SPEED_MODE, 2), 0L, 2L);
  return Readout_Us(Frame_Bytes(Geometry(cam)), m.readout_mb_per_s * share[speed]);
}

double Exposure_Us(const Svb_Camera& cam) { return static_cast<double>(Value_Of(cam.controls, SVB_EXPOSURE, 10000)); }

// In video mode the next exposure runs while the last frame is read out, so the longer of the two
// sets the pace: 10 ms of exposure with 25 ms of readout gives a frame every 25 ms. A triggered
// frame takes the sum instead, 35 ms.
double Frame_Interval(const Svb_Camera& cam, const Camera_Model& m) { return std::max(Exposure_Us(cam), Readout(cam, m)); }

// Runs when a closed camera is opened, so nothing set in an earlier session carries over, control
// values and cooler state included.
void Set_Defaults(Svb_Camera& cam, const Camera_Model& m)
{
  cam.x = 0;
  cam.y = 0;
  cam.width = m.width;
  cam.height = m.height;
  cam.bin = 1;
  cam.img_type = m.colour ? SVB_IMG_RGB24 : SVB_IMG_Y8;
  cam.mode = SVB_MODE_NORMAL;
  cam.controls = Make_Controls(m);
  cam.capturing = false;
  cam.video.Stop();
  cam.fetched = 0;
  cam.triggered.clear();
  cam.cooler.Set(Clock::now(), false, 0.0);
}

// (Re)starts the delivery of the mode in force while video capture runs.
void Restart_Delivery(Svb_Camera& cam, const Camera_Model& m, Clock::time_point now)
{
  // Frames under way belong to the old settings and are discarded. fetched goes back to 0 together
  // with the clock, because the video wait measures one against the other. In trigger mode the
  // clock stays stopped and frames come only from new triggers.
  cam.video.Stop();
  cam.triggered.clear();
  cam.fetched = 0;
  if (cam.capturing && cam.mode == SVB_MODE_NORMAL) cam.video.Start(now, Frame_Interval(cam, m));
}

// The common opening of every call on one camera: the device, locked, with
// its state. `code` is set when the call cannot go on.
struct Session {
  // Declared before the lock so that it is destroyed after it: the mutex lives in the device,
  // which must still exist when the lock lets go.
  Device_Ptr device;
  std::unique_lock<std::mutex> lock;
  Svb_Camera* cam = nullptr;
  int code = SVB_SUCCESS;
};

// The checks run from unknown id to removed to closed, and the first that applies decides the
// code. cam is null only for an unknown id; with the other codes it stays usable, which
// SVBCloseCamera relies on. Opening and closing pass false, as they judge the open flag
// themselves.
Session Open_Session(int id, bool must_be_open = true)
{
  Locked_Camera<Svb_Camera> c = Lock_Camera<Svb_Camera>(kMaker, id);
  Session s{std::move(c.device), std::move(c.lock), c.cam};
  if (!s.cam)
    s.code = SVB_ERROR_INVALID_ID;
  else if (s.device->Removed())
    s.code = SVB_ERROR_CAMERA_REMOVED;
  else if (must_be_open && !s.cam->open)
    s.code = SVB_ERROR_CAMERA_CLOSED;
  return s;
}

int Code_Of(Wait_End end)
{
  switch (end) {
  case Wait_End::Ready: return SVB_SUCCESS;
  case Wait_End::Timeout: return SVB_ERROR_TIMEOUT;
  case Wait_End::Removed: return SVB_ERROR_CAMERA_REMOVED;
  // SVBGetVideoData answers a timeout itself when only the capture was stopped, so this code is
  // left for a session that was closed.
  case Wait_End::Ended: return SVB_ERROR_CAMERA_CLOSED;
  }
  return SVB_ERROR_GENERAL_ERROR;
}

// Trigger mode: waits for the oldest triggered frame to be read out. No
// frame under way waits until a trigger comes or the deadline passes.
Wait_End Wait_Triggered_Frame(Session& s, Clock::time_point deadline, unsigned generation, bool capturing)
{
  Svb_Camera& cam = *s.cam;
  Device& d = *s.device;
  for (;;) {
    // Everything is checked again on each pass, since the lock is released during the sleep and
    // another thread may have closed, stopped or retimed the camera meanwhile.
    if (d.Removed()) return Wait_End::Removed;
    if (!cam.open || cam.generation != generation || cam.capturing != capturing) return Wait_End::Ended;
    const Clock::time_point now = Clock::now();
    // Looked at before the deadline, so a call with a wait of 0 still gets a frame that is already
    // read out.
    if (!cam.triggered.empty() && cam.triggered.front() <= now) {
      cam.triggered.pop_front();
      return Wait_End::Ready;
    }
    if (now >= deadline) return Wait_End::Timeout;
    // Sleeps until the oldest frame is due or the deadline, whichever is earlier. A trigger or a
    // shorter exposure arriving meanwhile notifies, and the wake time is worked out afresh.
    const Clock::time_point wake = cam.triggered.empty() ? deadline : std::min(deadline, cam.triggered.front());
    d.changed.wait_until(s.lock, wake);
  }
}

} // namespace

extern "C" {

const char* SVBGetSDKVersion(void) { return "1.11.4"; }

int SVBGetNumOfConnectedCameras(void)
{
  if (auto r = Enter(kMaker, "SVBGetNumOfConnectedCameras")) return *r;
  return Camera_Count(kMaker);
}

int SVBGetCameraInfo(SVB_CAMERA_INFO* info, int index)
{
  if (auto r = Enter(kMaker, "SVBGetCameraInfo")) return *r;
  if (!info) return SVB_ERROR_GENERAL_ERROR;
  Device_Ptr d = Device_At(kMaker, index);
  if (!d) return SVB_ERROR_INVALID_INDEX;
  const Camera_Model& m = d->model;
  std::memset(info, 0, sizeof *info);
  // The record was zeroed and one byte is held back, so a name longer than 31 characters is cut
  // but still terminated.
  std::strncpy(info->FriendlyName, m.name.c_str(), sizeof info->FriendlyName - 1);
  // Serial numbers count from 1 while ids count from 0: id 0 becomes SIM00000001.
  std::snprintf(info->CameraSN, sizeof info->CameraSN, "SIM%08d", d->id + 1);
  std::strncpy(info->PortType, m.usb3 ? "USB3.0" : "USB2.0", sizeof info->PortType - 1);
  info->DeviceID = 0xF000u + static_cast<unsigned>(d->id);
  info->CameraID = d->id;
  return SVB_SUCCESS;
}

int SVBOpenCamera(int id)
{
  if (auto r = Enter(kMaker, "SVBOpenCamera")) return *r;
  Session s = Open_Session(id, false);
  if (s.code != SVB_SUCCESS) return s.code;
  Svb_Camera& cam = *s.cam;
  // Opening an open camera succeeds and leaves its settings and capture alone. Openings are not
  // counted, so a single close ends them all.
  if (!cam.open) {
    cam.open = true;
    cam.opened = Clock::now();
    if (!cam.renderer) cam.renderer = std::make_shared<Renderer>(s.device->model);
    Set_Defaults(cam, s.device->model);
  }
  return SVB_SUCCESS;
}

int SVBCloseCamera(int id)
{
  if (auto r = Enter(kMaker, "SVBCloseCamera")) return *r;
  Session s = Open_Session(id, false);
  // An unplugged camera that was open can still be closed.
  if (s.code == SVB_ERROR_INVALID_ID) return s.code;
  if (!s.cam->open) return s.device->Removed() ? SVB_ERROR_CAMERA_REMOVED : SVB_ERROR_CAMERA_CLOSED;
  s.cam->open = false;
  // A waiter may wake only after the camera has been opened again, when open is true once more;
  // the changed generation still tells it that its own session is over.
  ++s.cam->generation;
  s.cam->capturing = false;
  s.cam->video.Stop();
  s.cam->triggered.clear();
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBGetCameraProperty(int id, SVB_CAMERA_PROPERTY* property)
{
  if (auto r = Enter(kMaker, "SVBGetCameraProperty")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!property) return SVB_ERROR_GENERAL_ERROR;
  const Camera_Model& m = s.device->model;
  std::memset(property, 0, sizeof *property);
  property->MaxWidth = m.width;
  property->MaxHeight = m.height;
  property->IsColorCam = m.colour;
  property->BayerPattern = m.colour ? m.bayer : 0;
  Fill_List(property->SupportedBins, m.bins, 0);
  Fill_List(property->SupportedVideoFormat, Image_Types(m), SVB_IMG_END);
  property->MaxBitDepth = m.adc_bits;
  property->IsTriggerCam = m.soft_trigger;
  return SVB_SUCCESS;
}

int SVBSetAutoSaveParam(int id, bool)
{
  if (auto r = Enter(kMaker, "SVBSetAutoSaveParam")) return *r;
  // The setting itself is ignored; the call only reports whether the camera could take it.
  return Open_Session(id).code;
}

int SVBSetROIFormat(int id, int x, int y, int width, int height, int bin)
{
  if (auto r = Enter(kMaker, "SVBSetROIFormat")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  Svb_Camera& cam = *s.cam;
  const Camera_Model& m = s.device->model;
  // Comes first because the limits below divide by bin.
  if (std::find(m.bins.begin(), m.bins.end(), bin) == m.bins.end()) return SVB_ERROR_INVALID_SIZE;
  // Sizes and positions count in binned pixels. On a 1920 x 1080 sensor at bin 2 the limit is 960
  // x 540: a width of 1000 is an invalid size, while a width of 900 at x = 100 fits by itself but
  // ends at 1000 and is out of bounds.
  if (width <= 0 || height <= 0 || width > m.width / bin || height > m.height / bin)
    return SVB_ERROR_INVALID_SIZE;
  if (x < 0 || y < 0 || x + width > m.width / bin || y + height > m.height / bin)
    return SVB_ERROR_OUTOF_BOUNDARY;
  cam.x = x;
  cam.y = y;
  cam.width = width;
  cam.height = height;
  cam.bin = bin;
  Restart_Delivery(cam, m, Clock::now());
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBSetCameraMode(int id, int mode)
{
  if (auto r = Enter(kMaker, "SVBSetCameraMode")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (mode != SVB_MODE_NORMAL && mode != SVB_MODE_TRIG_SOFT) return SVB_ERROR_INVALID_MODE;
  if (mode == SVB_MODE_TRIG_SOFT && !s.device->model.soft_trigger) return SVB_ERROR_INVALID_MODE;
  s.cam->mode = mode;
  // Also restarts when the mode is the one already in force, which drops any triggered frames
  // still under way.
  Restart_Delivery(*s.cam, s.device->model, Clock::now());
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBSetOutputImageType(int id, int img_type)
{
  if (auto r = Enter(kMaker, "SVBSetOutputImageType")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  const std::vector<int> types = Image_Types(s.device->model);
  if (std::find(types.begin(), types.end(), img_type) == types.end()) return SVB_ERROR_INVALID_IMGTYPE;
  s.cam->img_type = img_type;
  Restart_Delivery(*s.cam, s.device->model, Clock::now());
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBGetNumOfControls(int id, int* count)
{
  if (auto r = Enter(kMaker, "SVBGetNumOfControls")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!count) return SVB_ERROR_GENERAL_ERROR;
  *count = static_cast<int>(s.cam->controls.size());
  return SVB_SUCCESS;
}

int SVBGetControlCaps(int id, int index, SVB_CONTROL_CAPS* caps)
{
  if (auto r = Enter(kMaker, "SVBGetControlCaps")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!caps) return SVB_ERROR_GENERAL_ERROR;
  return Fill_Caps(s.cam->controls, index, *caps) ? SVB_SUCCESS : SVB_ERROR_INVALID_INDEX;
}

int SVBGetControlValue(int id, int control, long* value, bool* is_auto)
{
  if (auto r = Enter(kMaker, "SVBGetControlValue")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!value) return SVB_ERROR_GENERAL_ERROR;
  const Control* c =
      Read_Control(s.cam->controls, control, s.cam->cooler, SVB_CURRENT_TEMPERATURE, SVB_COOLER_POWER, *value);
  if (!c) return SVB_ERROR_INVALID_CONTROL_TYPE;
  // is_auto may be null when the caller wants only the value; value itself is required.
  if (is_auto) *is_auto = c->is_auto;
  return SVB_SUCCESS;
}

int SVBSetControlValue(int id, int control, long value, bool is_auto)
{
  if (auto r = Enter(kMaker, "SVBSetControlValue")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  Svb_Camera& cam = *s.cam;
  if (!Write_Control(cam.controls, control, value, is_auto)) return SVB_ERROR_INVALID_CONTROL_TYPE;
  const Clock::time_point now = Clock::now();
  const Camera_Model& m = s.device->model;
  // Both controls enter the frame interval, so the running clock is adjusted. Unlike
  // Restart_Delivery, this leaves fetched as it is and the capture goes on.
  if (control == SVB_EXPOSURE || control == SVB_FRAME_SPEED_MODE) cam.video.Retime(now, Frame_Interval(cam, m));
  // A shorter exposure ends the triggered ones under way sooner.
  if (control == SVB_EXPOSURE) {
    const Clock::time_point soonest = After_Us(now, Exposure_Us(cam) + Readout(cam, m));
    // A common upper bound cannot change the order of the queue, so the front stays the earliest
    // frame. Times are only brought forward: a longer exposure leaves the triggered frames as they
    // were.
    for (Clock::time_point& t : cam.triggered) t = std::min(t, soonest);
  }
  // Both values are read back whichever one was written, so the target and the switch can be set
  // in either order. The target goes from tenths to degrees: -100 becomes -10.0.
  if (control == SVB_COOLER_ENABLE || control == SVB_TARGET_TEMPERATURE)
    cam.cooler.Set(now, Value_Of(cam.controls, SVB_COOLER_ENABLE, 0) != 0,
                   static_cast<double>(Value_Of(cam.controls, SVB_TARGET_TEMPERATURE, 0)) / 10.0);
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBWhiteBalanceOnce(int id)
{
  if (auto r = Enter(kMaker, "SVBWhiteBalanceOnce")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!s.device->model.colour) return SVB_ERROR_INVALID_CONTROL_TYPE;
  // The simulated sky is balanced a little warm.
  const long balanced[3] = {140, kWhiteBalanceUnity, 118};
  // In the same order as the balanced values. Settings reads them when a frame is drawn, so they
  // show in the next frame fetched without a restart.
  const int ids[3] = {SVB_WB_R, SVB_WB_G, SVB_WB_B};
  for (int i = 0; i < 3; ++i)
    if (Control* c = Find_Control(s.cam->controls, ids[i])) c->value = balanced[i];
  return SVB_SUCCESS;
}

int SVBStartVideoCapture(int id)
{
  if (auto r = Enter(kMaker, "SVBStartVideoCapture")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!s.cam->capturing) {
    s.cam->capturing = true;
    // The device's count is not reset, so the capture's own drops are the difference from this
    // mark: 12 at the start and 15 now reads as 3. Starting a running capture again skips this and
    // keeps both the mark and the stream.
    s.cam->dropped_base = s.device->dropped;
    Restart_Delivery(*s.cam, s.device->model, Clock::now());
  }
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBStopVideoCapture(int id)
{
  if (auto r = Enter(kMaker, "SVBStopVideoCapture")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  s.cam->capturing = false;
  // Moving the mark at the stop as well makes SVBGetDroppedFrames answer 0 afterwards.
  s.cam->dropped_base = s.device->dropped;
  Restart_Delivery(*s.cam, s.device->model, Clock::now());
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBGetDroppedFrames(int id, int* dropped)
{
  if (auto r = Enter(kMaker, "SVBGetDroppedFrames")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!dropped) return SVB_ERROR_GENERAL_ERROR;
  *dropped = static_cast<int>(s.device->dropped - s.cam->dropped_base);
  return SVB_SUCCESS;
}

int SVBSendSoftTrigger(int id)
{
  if (auto r = Enter(kMaker, "SVBSendSoftTrigger")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  Svb_Camera& cam = *s.cam;
  if (cam.mode != SVB_MODE_TRIG_SOFT) return SVB_ERROR_INVALID_MODE;
  if (!cam.capturing) return SVB_ERROR_INVALID_SEQUENCE;
  // Exposures follow each other: a trigger during an exposure queues one more.
  const Clock::time_point now = Clock::now();
  // The new exposure starts when the last queued frame has been read out. With 100 ms of exposure
  // and 20 ms of readout, triggers at 0 and 50 ms complete at 120 and 240 ms.
  const Clock::time_point start = cam.triggered.empty() ? now : std::max(now, cam.triggered.back());
  cam.triggered.push_back(After_Us(start, Exposure_Us(cam) + Readout(cam, s.device->model)));
  s.device->changed.notify_all();
  return SVB_SUCCESS;
}

int SVBGetVideoData(int id, unsigned char* buffer, long size, int wait_ms)
{
  if (auto r = Enter(kMaker, "SVBGetVideoData")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  Svb_Camera& cam = *s.cam;
  Device& d = *s.device;
  if (!buffer) return SVB_ERROR_GENERAL_ERROR;
  // Checked before the wait, so a buffer that is too small from the start does not use up a frame.
  if (size < 0 || static_cast<std::size_t>(size) < Frame_Bytes(Geometry(cam))) return SVB_ERROR_BUFFER_TOO_SMALL;

  const Clock::time_point start = Clock::now();
  // A negative wait is bounded at 24 hours instead of being endless. A wait of 0 puts the deadline
  // at the start, so only a frame that is already complete is handed out.
  const Clock::time_point deadline =
      wait_ms < 0 ? start + std::chrono::hours(24) : start + std::chrono::milliseconds(wait_ms);
  // Session, mode and capture state are noted before the lock can be released, so that a change
  // during the wait can be recognised.
  const unsigned generation = cam.generation;
  const bool triggered = cam.mode == SVB_MODE_TRIG_SOFT;
  // Stopping the capture ends a wait without a frame.
  const bool capturing = cam.capturing;
  const Wait_End end =
      triggered ? Wait_Triggered_Frame(s, deadline, generation, capturing)
                : Wait_Video_Frame(d, s.lock, cam.video, cam.fetched, deadline, [&] {
                    return cam.open && cam.generation == generation && cam.capturing == capturing;
                  });
  // The session is still the same, so only the capture was started or stopped during the wait; the
  // caller sees that as no frame in time, not as a closed camera.
  if (end == Wait_End::Ended && cam.open && cam.generation == generation) return SVB_ERROR_TIMEOUT;
  if (end != Wait_End::Ready) return Code_Of(end);
  // A triggered exposure may fail; the video stream never does.
  if (triggered && d.fail_exposures) return SVB_ERROR_GENERAL_ERROR;

  const Frame_Geometry geometry = Geometry(cam);
  // The region or image type may have changed while the lock was released, so the size is checked
  // again against the geometry that will really be drawn.
  if (static_cast<std::size_t>(size) < Frame_Bytes(geometry)) return SVB_ERROR_BUFFER_TOO_SMALL;
  const double seconds = std::chrono::duration<double>(Clock::now() - cam.opened).count();
  // The geometry and settings are passed as copies taken under the lock, because drawing goes on
  // without it. Code added after this call must not read cam unless it takes the lock again.
  Deliver(d, s.lock, cam.renderer, geometry, Settings(cam, d.model), d.content, seconds, buffer);
  return SVB_SUCCESS;
}

int SVBGetSensorPixelSize(int id, float* pixel_size_um)
{
  if (auto r = Enter(kMaker, "SVBGetSensorPixelSize")) return *r;
  Session s = Open_Session(id);
  if (s.code != SVB_SUCCESS) return s.code;
  if (!pixel_size_um) return SVB_ERROR_GENERAL_ERROR;
  *pixel_size_um = static_cast<float>(s.device->model.pixel_um);
  return SVB_SUCCESS;
}

}
