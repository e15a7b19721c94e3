// Simulated Lumenera camera library.
//
// Cameras come from the shared simulation (sdk/sim); the library counts them
// from 1 when opening. A handle names one opening of one camera: once the
// camera is closed its handle is refused. A camera delivers frames from its
// video stream (LucamStreamVideoControl, then LucamTakeVideo) or as single
// snapshots (LucamTakeSnapshot, which exposes for the snapshot's exposure
// and fails when that and the readout take longer than its time-out).
// Properties are floats; the exposure is in milliseconds. The model number
// of a camera is the number that ends its model's name, 423 for the
// Infinity 2-2C. Frames are drawn outside the device mutex.
#include "lucamapi.h"

#include "sim_camera.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kvx_sim;

constexpr Maker kMaker = Maker::Lumenera;

// Kept per thread, so a failure on one thread does not change what another thread reads. A
// successful call does not clear it, so it means something only right after a call that reported
// failure.
thread_local uint32_t last_error = LucamNoError;

// Records the code and yields the zero that a LUCAM_BOOL call returns for failure, so callers can
// write "return Fail(code)". Calls that answer a handle or a count set last_error themselves.
LUCAM_BOOL Fail(uint32_t code)
{
  last_error = code;
  return 0;
}

// Make_Properties fills these members by position, so their order must match its rows. The limits
// are inclusive, and LucamSetProperty checks a value against them before storing it.
struct Property {
  uint32_t id;
  float min;
  float max;
  float def;
  float value;
  bool writable;
};

// State kept with the device and used under the device mutex. It outlasts a close, which lets the
// generation keep counting and the renderer be reused by the next opening.
struct Lucam_Camera {
  bool open = false;
  unsigned generation = 0; // changes at every close, so old handles and waits end
  LUCAM_FRAME_FORMAT format{};
  float rate = 30.0f;
  std::vector<Property> properties;
  bool streaming = false;
  Stream_Clock video;
  // Progress through the video stream. It goes with the video clock to Wait_Video_Frame, so it is
  // reset whenever that clock is restarted.
  std::uint64_t fetched = 0;
  // Zero point of the time in seconds that is handed to Deliver with each frame.
  Clock::time_point opened{};
  std::shared_ptr<Renderer> renderer;
};

const float kRates[] = {7.5f, 15.0f, 30.0f, 60.0f};

uint32_t Model_Number(const Camera_Model& m)
{
  // This name ends in a letter, so the digit scan below would find nothing and give 0.
  if (m.name.find("Infinity 2-2C") != std::string::npos) return 423;
  std::size_t end = m.name.size();
  // Walks back from the end over trailing digits: a name ending in "-35" gives 35, and one without
  // a final digit gives 0. The cast to unsigned char is needed because isdigit is undefined for
  // negative char values.
  std::size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(m.name[start - 1]))) --start;
  return start < end ? static_cast<uint32_t>(std::stoul(m.name.substr(start))) : 0;
}

std::vector<Property> Make_Properties(const Camera_Model& m)
{
  // The model holds its top gain in tenths: a gain_max of 160 becomes a limit of 16.0.
  const float gain_max = static_cast<float>(m.gain_max) / 10.0f;
  // Each row is id, minimum, maximum, default, current value, writable. The shortest exposure is
  // converted from microseconds to milliseconds, so 100 becomes 0.1. The two sensor size entries
  // are read-only and carry the model's own dimensions.
  return {
      {LUCAM_PROP_BRIGHTNESS, 0.0f, 10.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_CONTRAST, 0.0f, 10.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_HUE, -180.0f, 180.0f, 0.0f, 0.0f, true},
      {LUCAM_PROP_SATURATION, 0.0f, 5.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_GAMMA, 0.1f, 5.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_EXPOSURE, static_cast<float>(m.exposure_min_us) / 1000.0f, 60000.0f, 10.0f, 10.0f, true},
      {LUCAM_PROP_GAIN, 0.0f, gain_max, 1.0f, 1.0f, true},
      {LUCAM_PROP_GAIN_RED, 0.0f, 8.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_GAIN_BLUE, 0.0f, 8.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_GAIN_GREEN1, 0.0f, 8.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_GAIN_GREEN2, 0.0f, 8.0f, 1.0f, 1.0f, true},
      {LUCAM_PROP_MAX_WIDTH, 0.0f, 65535.0f, static_cast<float>(m.width), static_cast<float>(m.width), false},
      {LUCAM_PROP_MAX_HEIGHT, 0.0f, 65535.0f, static_cast<float>(m.height), static_cast<float>(m.height), false},
  };
}

// The pointer leads into the vector itself, so writing through it changes the camera's setting. It
// is good until Set_Defaults replaces the vector, and must be used while the device mutex is held.
Property* Find(std::vector<Property>& properties, uint32_t id)
{
  for (Property& p : properties)
    if (p.id == id) return &p;
  return nullptr;
}

float Value(std::vector<Property>& properties, uint32_t id, float fallback)
{
  const Property* p = Find(properties, id);
  return p ? p->value : fallback;
}

// Any pixel format other than LUCAM_PF_16 is treated as 8-bit, so a format from a caller must pass
// Valid_Format first. The camera's own format has already done so or comes from Set_Defaults.
Frame_Geometry Geometry(const LUCAM_FRAME_FORMAT& f)
{
  return Region_Geometry(static_cast<int>(f.width), static_cast<int>(f.height), 1, static_cast<int>(f.xOffset),
                         static_cast<int>(f.yOffset),
                         f.pixelFormat == LUCAM_PF_16 ? Pixel_Layout::Raw16 : Pixel_Layout::Raw8);
}

// Exposure and gain are arguments because video takes them from the properties and a snapshot from
// its own record. The colour gains come from the camera's properties in both cases.
Exposure_Settings Settings(Lucam_Camera& cam, float exposure_ms, float gain)
{
  Exposure_Settings s;
  // Milliseconds to microseconds: 10 ms becomes 10000.
  s.exposure_us = static_cast<double>(exposure_ms) * 1000.0;
  s.gain_factor = std::max(0.0f, gain);
  // The entries run red, green, blue, while the property ids run red, blue, green.
  s.white_balance[0] = Value(cam.properties, LUCAM_PROP_GAIN_RED, 1.0f);
  s.white_balance[1] = Value(cam.properties, LUCAM_PROP_GAIN_GREEN1, 1.0f);
  s.white_balance[2] = Value(cam.properties, LUCAM_PROP_GAIN_BLUE, 1.0f);
  return s;
}

double Readout(const LUCAM_FRAME_FORMAT& f, const Camera_Model& m)
{
  return Readout_Us(Frame_Bytes(Geometry(f)), m.readout_mb_per_s);
}

// Frames come as fast as the exposure and the readout allow; the frame rate
// chosen is only checked.
double Frame_Interval(Lucam_Camera& cam, const Camera_Model& m)
{
  const double exposure_us = static_cast<double>(Value(cam.properties, LUCAM_PROP_EXPOSURE, 10.0f)) * 1000.0;
  // The longer of the two sets the pace, not their sum: a 10 ms exposure with a 25 ms readout
  // gives 25000 microseconds, and a 50 ms exposure with the same readout gives 50000. A snapshot,
  // by contrast, adds the two.
  return std::max(exposure_us, Readout(cam.format, m));
}

bool Valid_Format(const LUCAM_FRAME_FORMAT& f, const Camera_Model& m)
{
  if (f.pixelFormat != LUCAM_PF_8 && f.pixelFormat != LUCAM_PF_16) return false;
  // Subsampling is not simulated, so a factor of 1 is the sole one accepted; a zeroed record is
  // therefore refused.
  if (f.subSampleX != 1 || f.subSampleY != 1) return false;
  if (f.width == 0 || f.height == 0) return false;
  return f.xOffset + f.width <= static_cast<uint32_t>(m.width) &&
         f.yOffset + f.height <= static_cast<uint32_t>(m.height);
}

// Runs at each opening, so settings from an earlier opening do not carry over. It leaves the open
// flag, generation, opening time and renderer alone, which LucamCameraOpen looks after.
void Set_Defaults(Lucam_Camera& cam, const Camera_Model& m)
{
  // Zeroes the offsets and flags, which are not set below; the region then starts at the sensor's
  // corner and covers all of it.
  std::memset(&cam.format, 0, sizeof cam.format);
  cam.format.width = static_cast<uint32_t>(m.width);
  cam.format.height = static_cast<uint32_t>(m.height);
  cam.format.pixelFormat = LUCAM_PF_8;
  cam.format.subSampleX = cam.format.subSampleY = 1;
  cam.rate = 30.0f;
  cam.properties = Make_Properties(m);
  cam.streaming = false;
  cam.video.Stop();
  cam.fetched = 0;
}

// Starts the frame timing afresh from now, or leaves it stopped when not streaming. Callers must
// store the new format or streaming flag first, because both are read here.
void Restart_Stream(Lucam_Camera& cam, const Camera_Model& m)
{
  cam.video.Stop();
  cam.fetched = 0;
  if (cam.streaming) cam.video.Start(Clock::now(), Frame_Interval(cam, m));
}

// A handle: the opening's generation and the camera's id.
LUCAM_HANDLE Make_Handle(int id, unsigned generation)
{
  // The low byte holds id + 1, so the first camera's handle is not null; the generation sits above
  // it. Camera id 0 at generation 1 gives 0x101. After a close and a new opening the generation is
  // 3 and the handle 0x301.
  return reinterpret_cast<LUCAM_HANDLE>((static_cast<std::uintptr_t>(generation) << 8) |
                                        static_cast<std::uintptr_t>(id + 1));
}

// Holding a Session means holding the device mutex, until it goes out of scope or the lock is
// released. Members are destroyed in reverse order, so the lock is let go before the device
// pointer.
struct Session {
  Device_Ptr device;
  std::unique_lock<std::mutex> lock;
  Lucam_Camera* cam = nullptr;
  uint32_t code = LucamNoError;
};

// The camera a handle names, locked; `code` is set when the call cannot go on.
Session Open_Session(LUCAM_HANDLE handle)
{
  const std::uintptr_t h = reinterpret_cast<std::uintptr_t>(handle);
  // Undoes Make_Handle: 0x301 gives id 0 and generation 3. A null handle gives id -1.
  const int id = static_cast<int>(h & 0xFF) - 1;
  const unsigned generation = static_cast<unsigned>(h >> 8);
  Locked_Camera<Lucam_Camera> c = Lock_Camera<Lucam_Camera>(kMaker, id);
  Session s{std::move(c.device), std::move(c.lock), c.cam};
  // The handle is judged before the removal. So LucamInvalidParameter means cam may be null, while
  // LucamCameraNotFound still comes with a valid, open cam; LucamCameraClose relies on that
  // difference.
  if (!s.cam || !s.cam->open || s.cam->generation != generation)
    s.code = LucamInvalidParameter;
  else if (s.device->Removed())
    s.code = LucamCameraNotFound;
  return s;
}

uint32_t Code_Of(Wait_End end)
{
  switch (end) {
  case Wait_End::Ready: return LucamNoError;
  case Wait_End::Timeout: return LucamTimeout;
  case Wait_End::Removed: return LucamCameraNotFound;
  case Wait_End::Ended: return LucamStreamingStopped;
  }
  // Reached only by a value outside the four cases above.
  return LucamUnexpectedError;
}

// The white balance actions: the simulated sky is balanced a little warm.
LUCAM_BOOL Balance(const char* call, LUCAM_HANDLE camera, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height)
{
  // When Enter answers with a code, the call ends with it before the handle is looked at. The
  // other entry points begin in the same way.
  if (auto r = Enter(kMaker, call)) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (width == 0 || height == 0 || x + width > s.cam->format.width || y + height > s.cam->format.height)
    return Fail(LucamInvalidParameter);
  // Fixed results: the area is checked but not measured, and the green gains stay as they were.
  // Find needs no null check, since Make_Properties puts both ids in the table.
  Find(s.cam->properties, LUCAM_PROP_GAIN_RED)->value = 1.1f;
  Find(s.cam->properties, LUCAM_PROP_GAIN_BLUE)->value = 0.9f;
  return 1;
}

} // namespace

extern "C" {

int32_t LucamNumCameras(void)
{
  if (auto r = Enter(kMaker, "LucamNumCameras")) return *r;
  return Camera_Count(kMaker);
}

int32_t LucamEnumCameras(LUCAM_VERSION* list, uint32_t count)
{
  if (auto r = Enter(kMaker, "LucamEnumCameras")) return *r;
  if (!list) return -1;
  const int cameras = Camera_Count(kMaker);
  // Filling stops at count, but the return value is the number of cameras present: with 3 cameras
  // and a count of 2, two entries are written and 3 is returned.
  for (int i = 0; i < cameras && static_cast<uint32_t>(i) < count; ++i) {
    Device_Ptr d = Device_At(kMaker, i);
    if (!d) break;
    LUCAM_VERSION& v = list[i];
    std::memset(&v, 0, sizeof v);
    v.firmware = 0x0102;
    v.fpga = 0x0203;
    v.api = 0x0204;
    v.driver = 0x0305;
    // A made-up serial number that stays with the camera's id: id 2 gives 100002.
    v.serialnumber = 100000u + static_cast<uint32_t>(d->id);
    v.cameraid = Model_Number(d->model);
  }
  return cameras;
}

LUCAM_HANDLE LucamCameraOpen(uint32_t index)
{
  if (auto r = Enter(kMaker, "LucamCameraOpen")) {
    last_error = static_cast<uint32_t>(*r);
    return nullptr;
  }
  // Index 0 is refused here, before the subtraction could turn it into -1.
  Device_Ptr d = index >= 1 ? Device_At(kMaker, static_cast<int>(index) - 1) : nullptr;
  if (!d) {
    last_error = LucamNoSuchIndex;
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(d->mutex);
  Lucam_Camera& cam = d->State<Lucam_Camera>();
  // Checked with the mutex held, as is the open flag below, so two threads opening the same camera
  // cannot both succeed.
  if (d->Removed()) {
    last_error = LucamCameraNotFound;
    return nullptr;
  }
  if (cam.open) {
    last_error = LucamBusy;
    return nullptr;
  }
  cam.open = true;
  // Must come before Make_Handle, which puts the new number in the handle.
  ++cam.generation;
  cam.opened = Clock::now();
  // Made at the first opening and then kept, since the device's model stays the same between
  // openings.
  if (!cam.renderer) cam.renderer = std::make_shared<Renderer>(d->model);
  Set_Defaults(cam, d->model);
  return Make_Handle(d->id, cam.generation);
}

LUCAM_BOOL LucamCameraClose(LUCAM_HANDLE camera)
{
  if (auto r = Enter(kMaker, "LucamCameraClose")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  // An unplugged camera that was open can still be closed.
  if (s.code == LucamInvalidParameter) return Fail(s.code);
  // cam is not null here, because the one code that allows a null cam was turned away above.
  s.cam->open = false;
  // Makes the closed handle stale even after the camera is opened again, when the open flag alone
  // would let it through.
  ++s.cam->generation;
  s.cam->streaming = false;
  s.cam->video.Stop();
  // Wakes calls waiting for a frame or a snapshot. Their conditions test the open flag and the
  // generation, so they end with LucamStreamingStopped once this call lets go of the mutex.
  s.device->changed.notify_all();
  return 1;
}

uint32_t LucamGetLastError(void) { return last_error; }

LUCAM_BOOL LucamGetProperty(LUCAM_HANDLE camera, uint32_t property, float* value, int32_t* flags)
{
  if (auto r = Enter(kMaker, "LucamGetProperty")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (!value) return Fail(LucamInvalidParameter);
  const Property* p = Find(s.cam->properties, property);
  if (!p) return Fail(LucamPropertyUnknown);
  *value = p->value;
  if (flags) *flags = 0;
  return 1;
}

LUCAM_BOOL LucamSetProperty(LUCAM_HANDLE camera, uint32_t property, float value, int32_t)
{
  if (auto r = Enter(kMaker, "LucamSetProperty")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  Property* p = Find(s.cam->properties, property);
  if (!p) return Fail(LucamPropertyUnknown);
  if (!p->writable) return Fail(LucamPropertyUnsupported);
  // Written as a negated test so that NaN is refused too: each comparison with NaN is false, where
  // "value < min || value > max" would let it pass.
  if (!(value >= p->min && value <= p->max)) return Fail(LucamInvalidParameter);
  p->value = value;
  // The frame under way ends with the new exposure.
  if (property == LUCAM_PROP_EXPOSURE) s.cam->video.Retime(Clock::now(), Frame_Interval(*s.cam, s.device->model));
  s.device->changed.notify_all();
  return 1;
}

LUCAM_BOOL LucamPropertyRange(LUCAM_HANDLE camera, uint32_t property, float* min, float* max, float* def,
                              int32_t* flags)
{
  if (auto r = Enter(kMaker, "LucamPropertyRange")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  const Property* p = Find(s.cam->properties, property);
  if (!p) return Fail(LucamPropertyUnknown);
  // Each output is optional, so a caller can ask for just the limit it needs.
  if (min) *min = p->min;
  if (max) *max = p->max;
  if (def) *def = p->def;
  if (flags) *flags = 0;
  return 1;
}

LUCAM_BOOL LucamGetFormat(LUCAM_HANDLE camera, LUCAM_FRAME_FORMAT* format, float* rate)
{
  if (auto r = Enter(kMaker, "LucamGetFormat")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (!format || !rate) return Fail(LucamInvalidParameter);
  *format = s.cam->format;
  *rate = s.cam->rate;
  return 1;
}

LUCAM_BOOL LucamSetFormat(LUCAM_HANDLE camera, const LUCAM_FRAME_FORMAT* format, float rate)
{
  if (auto r = Enter(kMaker, "LucamSetFormat")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (!format) return Fail(LucamInvalidParameter);
  if (!Valid_Format(*format, s.device->model)) return Fail(LucamInvalidFrameFormat);
  // Exact comparison works because 7.5, 15, 30 and 60 have exact float values. A near miss such as
  // 29.97 is refused.
  if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates)) return Fail(LucamInvalidParameter);
  // All checks are done by now, so a refused call changes nothing. The format has to be stored
  // before Restart_Stream, which works out the readout time from it.
  s.cam->format = *format;
  s.cam->rate = rate;
  Restart_Stream(*s.cam, s.device->model);
  s.device->changed.notify_all();
  return 1;
}

uint32_t LucamEnumAvailableFrameRates(LUCAM_HANDLE camera, uint32_t count, float* list)
{
  if (auto r = Enter(kMaker, "LucamEnumAvailableFrameRates")) {
    last_error = static_cast<uint32_t>(*r);
    return 0;
  }
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) {
    last_error = s.code;
    return 0;
  }
  // The full number of rates, 4, is returned whatever count is, so a caller can pass a null list
  // to learn the size it needs.
  const uint32_t rates = sizeof kRates / sizeof kRates[0];
  if (list)
    for (uint32_t i = 0; i < rates && i < count; ++i) list[i] = kRates[i];
  return rates;
}

LUCAM_BOOL LucamStreamVideoControl(LUCAM_HANDLE camera, uint32_t control, void*)
{
  if (auto r = Enter(kMaker, "LucamStreamVideoControl")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (control != LUCAM_START_STREAMING && control != LUCAM_STOP_STREAMING) return Fail(LucamInvalidParameter);
  const bool start = control == LUCAM_START_STREAMING;
  // Starting a running stream or stopping a stopped one changes nothing; in particular, a repeated
  // start does not reset the timing or the frames already counted.
  if (start != s.cam->streaming) {
    s.cam->streaming = start;
    Restart_Stream(*s.cam, s.device->model);
  }
  s.device->changed.notify_all();
  return 1;
}

LUCAM_BOOL LucamTakeVideo(LUCAM_HANDLE camera, int32_t frames, uint8_t* buffer)
{
  if (auto r = Enter(kMaker, "LucamTakeVideo")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (!buffer || frames < 1) return Fail(LucamInvalidParameter);
  Lucam_Camera& cam = *s.cam;
  Device& d = *s.device;
  if (!cam.streaming) return Fail(LucamNotRunning);
  // Remembered because the mutex is not held throughout the wait. A close and reopening in that
  // time would leave the open flag true, but the generation would differ.
  const unsigned generation = cam.generation;
  for (int32_t i = 0; i < frames; ++i) {
    // One frame takes its interval; a second more is allowed before the wait gives up.
    const Clock::time_point deadline = After_Us(Clock::now(), Frame_Interval(cam, d.model) + 1e6);
    const Wait_End end = Wait_Video_Frame(d, s.lock, cam.video, cam.fetched, deadline, [&] {
      return cam.open && cam.generation == generation && cam.streaming;
    });
    if (end != Wait_End::Ready) return Fail(Code_Of(end));
    // The simulated exposure fault shows up as a time-out, after the frame's normal wait.
    if (d.fail_exposures) return Fail(LucamTimeout);
    // Format and settings are read after the wait, with the mutex held again, so a change made
    // during the wait applies to this frame.
    const Frame_Geometry geometry = Geometry(cam.format);
    const Exposure_Settings settings =
        Settings(cam, Value(cam.properties, LUCAM_PROP_EXPOSURE, 10.0f), Value(cam.properties, LUCAM_PROP_GAIN, 1.0f));
    const double seconds = std::chrono::duration<double>(Clock::now() - cam.opened).count();
    // Frames are packed one after another: at 800000 bytes each, the third starts at byte 1600000.
    // The buffer must have room for all the frames asked for. The cast keeps the product from
    // overflowing a 32-bit int.
    uint8_t* out = buffer + static_cast<std::size_t>(i) * Frame_Bytes(geometry);
    Deliver(d, s.lock, cam.renderer, geometry, settings, d.content, seconds, out);
    // Deliver returns with the mutex released, so it is taken again for the next wait. The last
    // frame needs no further locking.
    if (i + 1 < frames) {
      s.lock.lock();
      // The camera may have been closed while the frame was being drawn. This has to be known
      // before the next round reads its settings.
      if (!cam.open || cam.generation != generation) return Fail(LucamStreamingStopped);
    }
  }
  return 1;
}

LUCAM_BOOL LucamTakeSnapshot(LUCAM_HANDLE camera, LUCAM_SNAPSHOT* settings, uint8_t* buffer)
{
  if (auto r = Enter(kMaker, "LucamTakeSnapshot")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (!settings || !buffer) return Fail(LucamInvalidParameter);
  Lucam_Camera& cam = *s.cam;
  Device& d = *s.device;
  // The snapshot brings its own format, which may differ from the video format and does not
  // replace it.
  if (!Valid_Format(settings->format, d.model)) return Fail(LucamInvalidFrameFormat);
  // The negated tests refuse NaN as well as zero and negative times.
  if (!(settings->exposure > 0.0f) || !(settings->timeout > 0.0f)) return Fail(LucamInvalidParameter);
  const unsigned generation = cam.generation;
  const Clock::time_point start = Clock::now();
  // Exposure and readout add up here: 100 ms plus a readout of 20000 microseconds ends 120 ms
  // after the start. The deadline is measured from the same start.
  const Clock::time_point end =
      After_Us(start, static_cast<double>(settings->exposure) * 1000.0 + Readout(settings->format, d.model));
  const Clock::time_point deadline = After_Us(start, static_cast<double>(settings->timeout) * 1000.0);
  // The streaming flag is left out of the condition, so stopping the video does not end a snapshot
  // under way; closing the camera does.
  const Wait_End waited =
      Wait_Until(d, s.lock, end, deadline, [&] { return cam.open && cam.generation == generation; });
  if (waited != Wait_End::Ready) return Fail(Code_Of(waited));
  if (d.fail_exposures) return Fail(LucamTimeout);
  const Frame_Geometry geometry = Geometry(settings->format);
  // A gain of zero or less counts as not given and becomes 1.0, not the camera's gain property.
  const Exposure_Settings exposure = Settings(cam, settings->exposure, settings->gain > 0.0f ? settings->gain : 1.0f);
  const double seconds = std::chrono::duration<double>(Clock::now() - cam.opened).count();
  Deliver(d, s.lock, cam.renderer, geometry, exposure, d.content, seconds, buffer);
  return 1;
}

// The one-shot actions settle the exposure, gain or colour gains on the
// values the simulated sky asks for.
LUCAM_BOOL LucamOneShotAutoExposure(LUCAM_HANDLE camera, uint8_t, uint32_t x, uint32_t y, uint32_t width,
                                    uint32_t height)
{
  if (auto r = Enter(kMaker, "LucamOneShotAutoExposure")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (width == 0 || height == 0 || x + width > s.cam->format.width || y + height > s.cam->format.height)
    return Fail(LucamInvalidParameter);
  // The result is 25 ms whatever the area shows. It must be stored before the next line, because
  // Frame_Interval reads the property.
  Find(s.cam->properties, LUCAM_PROP_EXPOSURE)->value = 25.0f;
  s.cam->video.Retime(Clock::now(), Frame_Interval(*s.cam, s.device->model));
  return 1;
}

LUCAM_BOOL LucamOneShotAutoGain(LUCAM_HANDLE camera, uint8_t, uint32_t x, uint32_t y, uint32_t width,
                                uint32_t height)
{
  if (auto r = Enter(kMaker, "LucamOneShotAutoGain")) return Fail(static_cast<uint32_t>(*r));
  Session s = Open_Session(camera);
  if (s.code != LucamNoError) return Fail(s.code);
  if (width == 0 || height == 0 || x + width > s.cam->format.width || y + height > s.cam->format.height)
    return Fail(LucamInvalidParameter);
  // Gain has no part in the frame interval, so the video clock needs no retiming.
  Find(s.cam->properties, LUCAM_PROP_GAIN)->value = 2.0f;
  return 1;
}

LUCAM_BOOL LucamDigitalWhiteBalance(LUCAM_HANDLE camera, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
  // Both white balance calls do the same work; they differ in the name passed to Enter.
  return Balance("LucamDigitalWhiteBalance", camera, x, y, width, height);
}

LUCAM_BOOL LucamOneShotAutoWhiteBalance(LUCAM_HANDLE camera, uint32_t x, uint32_t y, uint32_t width,
                                        uint32_t height)
{
  return Balance("LucamOneShotAutoWhiteBalance", camera, x, y, width, height);
}

}
