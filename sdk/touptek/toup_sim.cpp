// Simulated ToupTek camera library, built once per maker's build:
// TOUP_BUILD_HEADER names that build's header, TOUP_SIM_NAME its prefix
// (TOUP_SIM_UPPER in capitals; the prefix is also the build's name in the
// simulation's test control) and TOUP_SIM_VERSION its version text.
//
// Cameras come from the shared simulation (sdk/sim). A handle is one opening
// of a camera. Frames are delivered as the maker's library does it: once the
// program starts the delivery (pull or push mode), a thread of the handle's
// own calls the program back for every frame, until the handle is closed.
// In pull mode the thread raises the image event and the program pulls the
// frame from inside the callback; in push mode the thread hands the frame to
// the image callback. In video mode (trigger option 0) frames complete one
// interval apart; in trigger mode each software trigger exposes one frame.
//
// The frame's layout follows the options: raw output gives the sensor's
// mosaic (luminance for a mono sensor), 8-bit or, with the bit-depth option,
// 16-bit samples holding the ADC value; RGB output gives RGB24 (byte order
// option: 0 red first, 1 blue first) or, with the RGB option, RGB48 of ADC
// values. RGB frames come bottom row first unless the vertical flip is on.
// The region of interest applies at binning 1; binning 2 to 4 bins the
// whole sensor. Nothing is called back with a lock of the library held.
#include TOUP_BUILD_HEADER

#include "sim_camera.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define KVX_SIM_CAT_(a, b) a##b
#define KVX_SIM_CAT(a, b) KVX_SIM_CAT_(a, b)
#define FN(x) KVX_SIM_CAT(TOUP_SIM_NAME, x)
#define TYPE(x) KVX_SIM_CAT(TOUP_SIM_NAME, x)
#define CONST(x) KVX_SIM_CAT(TOUP_SIM_UPPER, x)
#define HANDLE KVX_SIM_CAT(H, TOUP_SIM_NAME)
#define KVX_SIM_STR_(x) #x
#define KVX_SIM_STR(x) KVX_SIM_STR_(x)

static_assert(sizeof(TYPE(DeviceV2)) == 136, "the device entry is 136 bytes");
static_assert(offsetof(TYPE(ModelV2), flag) == 8, "the model flag word is at byte 8");
static_assert(sizeof(TYPE(FrameInfoV2)) == 24, "the pull frame information is 24 bytes");

using Event_Callback = KVX_SIM_CAT(P, CONST(_EVENT_CALLBACK));
using Image_Callback = KVX_SIM_CAT(P, CONST(_DATA_CALLBACK_V3));
using Temp_Tint_Callback = KVX_SIM_CAT(P, CONST(_TEMPTINT_CALLBACK));

namespace {

using namespace kvx_sim;

constexpr Maker kMaker = Maker::TOUP_SIM_NAME;

constexpr int kOk = CONST(_S_OK);
constexpr int kInvalid = CONST(_E_INVALIDARG);
constexpr int kNotSupported = CONST(_E_NOTIMPL);
constexpr int kPointer = CONST(_E_POINTER);
constexpr int kUnexpected = CONST(_E_UNEXPECTED);
constexpr int kGone = CONST(_E_GEN_FAILURE);

constexpr int kGainUnity = 100;        // analogue gain in percent
constexpr int kFanLevels = 3;
constexpr int kHeaterLevels = 10;
constexpr unsigned kDefaultExposureUs = 10000;

// Events.
constexpr unsigned kEventImage = CONST(_EVENT_IMAGE);
constexpr unsigned kEventError = CONST(_EVENT_ERROR);

enum class Delivery { None, Pull, Push };

// What the library keeps of a camera between openings.
struct Device_State {
  bool open = false;  // one opening at a time, as with the maker's library
};

// One opening of a camera: its settings and its delivery thread. Guarded
// by the device's mutex.
struct Session {
  Device_Ptr device;
  std::shared_ptr<Renderer> renderer;
  Clock::time_point opened{};
  bool open = true;

  // Options and settings.
  unsigned roi_x = 0, roi_y = 0, roi_width = 0, roi_height = 0;
  int bin = 1;
  int raw = 0;
  int bit_depth = 0;
  int rgb48 = 0;
  int byte_order = 1;  // blue first until told otherwise
  int trigger = 0;
  int vflip = 0;
  int black_level = 0;
  int fan = 0;
  int heater = 0;
  int tec = 0;
  int tec_target = 0;  // tenths of a degree
  int auto_exposure = 0;
  unsigned exposure_us = kDefaultExposureUs;
  int gain = kGainUnity;
  int speed = 0;
  int hue = 0, saturation = 128, brightness = 0, contrast = 0, gamma = 100;
  int temp = 6503, tint = 1000;
  Cooler_Model cooler;

  // Delivery.
  Delivery delivery = Delivery::None;
  Event_Callback event_callback = nullptr;
  void* event_context = nullptr;
  Image_Callback image_callback = nullptr;
  void* image_context = nullptr;
  Stream_Clock video;
  std::uint64_t completed = 0;              // video frames completed so far
  std::deque<Clock::time_point> triggered;  // trigger mode: frames under way, by readout time
  bool image_waiting = false;               // pull mode: an image the program has not pulled
  bool error_sent = false;
  Temp_Tint_Callback awb_callback = nullptr;  // a one-push balance to report
  void* awb_context = nullptr;
  std::thread thread;
  std::vector<std::uint8_t> push_frame;  // the pushed frame, drawn by the delivery thread
};

using Session_Ptr = std::shared_ptr<Session>;

}  // namespace

// The handle the program holds.
struct TYPE(T) {
  Session_Ptr session;
};

namespace {

// Handles that are open; a call with any other handle fails.
struct Handles {
  std::mutex mutex;
  std::set<HANDLE> live;
};

Handles& The_Handles()
{
  static Handles* handles = new Handles;  // lives for the whole process
  return *handles;
}

Session_Ptr Session_Of(HANDLE h)
{
  Handles& handles = The_Handles();
  std::lock_guard<std::mutex> lock(handles.mutex);
  if (!h || handles.live.count(h) == 0) return nullptr;
  return h->session;
}

// The model records the device table points at; they live for the whole
// process, as the program may read them after the cameras changed. A device
// made after another one was freed may have its address: the record is
// known by the device itself, not by its address.
const TYPE(ModelV2) * Model_Record(const Device_Ptr& device)
{
  struct Record {
    std::weak_ptr<Device> device;
    TYPE(ModelV2)* model = nullptr;
  };
  static std::mutex mutex;
  static std::map<const Device*, Record>* records = new std::map<const Device*, Record>;
  static std::vector<std::unique_ptr<TYPE(ModelV2)>>* kept = new std::vector<std::unique_ptr<TYPE(ModelV2)>>;
  std::lock_guard<std::mutex> lock(mutex);
  Record& record = (*records)[device.get()];
  if (record.model == nullptr || record.device.lock() != device) {
    const Camera_Model& m = device->model;
    record.device = device;
    // The record of the device gone is kept: the program may hold it.
    kept->push_back(std::make_unique<TYPE(ModelV2)>());
    record.model = kept->back().get();
    TYPE(ModelV2)* model = record.model;
    std::memset(model, 0, sizeof *model);
    model->name = "Simulated camera";
    unsigned long long flag = 0;
    if (!m.colour) flag |= TOUP_FLAG_MONO;
    if (m.temperature_sensor || m.cooler) flag |= TOUP_FLAG_GETTEMPERATURE;
    if (m.fan) flag |= TOUP_FLAG_FAN;
    if (m.cooler) flag |= TOUP_FLAG_TEC_ONOFF;
    if (m.heater) flag |= TOUP_FLAG_HEAT;
    model->flag = flag;
    model->maxspeed = m.usb3 ? 2 : 1;
    model->preview = 1;
    model->still = 0;
    model->maxfanspeed = m.fan ? kFanLevels : 0;
    model->xpixsz = static_cast<float>(m.pixel_um);
    model->ypixsz = static_cast<float>(m.pixel_um);
    model->res[0].width = static_cast<unsigned>(m.width);
    model->res[0].height = static_cast<unsigned>(m.height);
  }
  return record.model;
}

// ---- Frames.

Pixel_Layout Layout_Of(const Session& s, const Camera_Model& m)
{
  if (s.raw != 0) {
    if (m.colour) return s.bit_depth != 0 ? Pixel_Layout::Raw16 : Pixel_Layout::Raw8;
    return s.bit_depth != 0 ? Pixel_Layout::Y16 : Pixel_Layout::Y8;
  }
  if (s.rgb48 != 0) return Pixel_Layout::Rgb48;
  return s.byte_order == 0 ? Pixel_Layout::Rgb24 : Pixel_Layout::Bgr24;
}

Frame_Geometry Geometry(const Session& s, const Camera_Model& m)
{
  const bool binned = s.bin > 1;
  const int width = binned ? m.width / s.bin : static_cast<int>(s.roi_width);
  const int height = binned ? m.height / s.bin : static_cast<int>(s.roi_height);
  const int x = binned ? 0 : static_cast<int>(s.roi_x);
  const int y = binned ? 0 : static_cast<int>(s.roi_y);
  Frame_Geometry g = Region_Geometry(width, height, s.bin, x, y, Layout_Of(s, m));
  g.msb_aligned = false;  // 16-bit samples hold the ADC value itself
  return g;
}

int Bits_Of(Pixel_Layout layout) { return Bytes_Per_Pixel(layout) * 8; }

Exposure_Settings Settings(const Session& s, const Camera_Model& m)
{
  Exposure_Settings e;
  e.exposure_us = static_cast<double>(s.exposure_us);
  e.gain_factor = static_cast<double>(s.gain) / kGainUnity;
  e.black_level = s.black_level << std::max(0, m.adc_bits - 8);
  return e;
}

double Readout(const Session& s, const Camera_Model& m)
{
  return Readout_Us(Frame_Bytes(Geometry(s, m)), m.readout_mb_per_s);
}

double Frame_Interval(const Session& s, const Camera_Model& m)
{
  return std::max(static_cast<double>(s.exposure_us), Readout(s, m));
}

// RGB rows come bottom first unless the vertical flip is on.
void Turn_Rows_Over(std::uint8_t* frame, const Frame_Geometry& g)
{
  const std::size_t row = static_cast<std::size_t>(g.width) * static_cast<std::size_t>(Bytes_Per_Pixel(g.layout));
  for (int top = 0, bottom = g.height - 1; top < bottom; ++top, --bottom) {
    std::uint8_t* a = frame + static_cast<std::size_t>(top) * row;
    std::swap_ranges(a, a + row, frame + static_cast<std::size_t>(bottom) * row);
  }
}

bool Rgb_Output(const Session& s) { return s.raw == 0; }

// Draws the session's current frame into `out` with the device's lock
// released (Deliver counts it); the lock is held again on return.
void Draw_Frame(Session& s, std::unique_lock<std::mutex>& lock, std::uint8_t* out)
{
  Device& d = *s.device;
  const Frame_Geometry g = Geometry(s, d.model);
  const bool turn_over = Rgb_Output(s) && s.vflip == 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - s.opened).count();
  Deliver(d, lock, s.renderer, g, Settings(s, d.model), d.content, seconds, out);
  if (turn_over) Turn_Rows_Over(out, g);
  lock.lock();
}

// ---- Delivery.

// Restarts the frames of the mode in force: the video clock in video mode,
// nothing under way in trigger mode.
void Restart_Frames(Session& s, Clock::time_point now)
{
  s.video.Stop();
  s.completed = 0;
  s.triggered.clear();
  s.image_waiting = false;
  if (s.delivery != Delivery::None && s.trigger == 0) s.video.Start(now, Frame_Interval(s, s.device->model));
}

// When the next frame completes; max() when none is under way.
Clock::time_point Next_Completion(const Session& s)
{
  if (s.trigger == 0 && s.video.Running()) return s.video.Completion(s.completed + 1);
  if (s.trigger != 0 && !s.triggered.empty()) return s.triggered.front();
  return Clock::time_point::max();
}

// The delivery thread of one session.
void Run_Delivery(const Session_Ptr& keep)
{
  Session& s = *keep;
  Device& d = *s.device;
  std::unique_lock<std::mutex> lock(d.mutex);
  while (s.open && s.delivery != Delivery::None) {
    if (d.Removed()) {
      if (!s.error_sent) {
        s.error_sent = true;
        const Event_Callback callback = s.event_callback;
        void* context = s.event_context;
        lock.unlock();
        if (callback) callback(kEventError, context);
        lock.lock();
        continue;
      }
      d.changed.wait(lock);
      continue;
    }
    const Clock::time_point now = Clock::now();
    const Clock::time_point next = Next_Completion(s);
    if (now < next) {
      if (next == Clock::time_point::max())
        d.changed.wait(lock);
      else
        d.changed.wait_until(lock, next);
      continue;
    }
    // A frame is complete; frames the program was too slow for are dropped.
    if (s.trigger == 0) {
      const std::uint64_t completed = s.video.Completed(now);
      if (completed > s.completed + 1) d.dropped += completed - s.completed - 1;
      s.completed = completed;
    } else {
      s.triggered.pop_front();
    }

    if (s.delivery == Delivery::Pull) {
      if (s.image_waiting) ++d.dropped;  // the last one was never pulled
      s.image_waiting = true;
      const Event_Callback callback = s.event_callback;
      void* context = s.event_context;
      lock.unlock();
      if (callback) callback(kEventImage, context);
      lock.lock();
    } else {
      const Frame_Geometry g = Geometry(s, d.model);
      s.push_frame.resize(Frame_Bytes(g));
      Draw_Frame(s, lock, s.push_frame.data());
      if (!s.open) break;
      TYPE(FrameInfoV3) info;
      std::memset(&info, 0, sizeof info);
      info.width = static_cast<unsigned>(g.width);
      info.height = static_cast<unsigned>(g.height);
      info.seq = static_cast<unsigned>(d.delivered);
      info.expotime = s.exposure_us;
      info.expogain = static_cast<unsigned short>(s.gain);
      const Image_Callback callback = s.image_callback;
      void* context = s.image_context;
      // The frame stays the thread's own while the program copies it.
      lock.unlock();
      if (callback) callback(s.push_frame.data(), &info, 0, context);
      lock.lock();
    }
    if (s.awb_callback) {
      const Temp_Tint_Callback callback = s.awb_callback;
      void* context = s.awb_context;
      s.awb_callback = nullptr;
      const int temp = s.temp;
      const int tint = s.tint;
      lock.unlock();
      callback(temp, tint, context);
      lock.lock();
    }
  }
}

int Start_Delivery(HANDLE h, Delivery mode, Event_Callback event_callback, void* event_context,
                   Image_Callback image_callback, void* image_context)
{
  Session_Ptr keep = Session_Of(h);
  if (!keep) return kInvalid;
  Session& s = *keep;
  std::unique_lock<std::mutex> lock(s.device->mutex);
  if (s.device->Removed()) return kGone;
  if (s.delivery != Delivery::None) return kUnexpected;
  s.delivery = mode;
  s.event_callback = event_callback;
  s.event_context = event_context;
  s.image_callback = image_callback;
  s.image_context = image_context;
  s.error_sent = false;
  Restart_Frames(s, Clock::now());
  s.thread = std::thread([keep] { Run_Delivery(keep); });
  return kOk;
}

// Ends the delivery; the thread has ended on return, unless it is the
// caller (a callback stopping its own delivery), when it ends as it returns.
void Stop_Delivery(const Session_Ptr& keep, std::unique_lock<std::mutex>& lock)
{
  Session& s = *keep;
  s.delivery = Delivery::None;
  s.video.Stop();
  s.triggered.clear();
  s.device->changed.notify_all();
  if (!s.thread.joinable()) return;
  std::thread thread = std::move(s.thread);
  lock.unlock();
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
  lock.lock();
}

// The common opening of every call on an open handle: the session, locked.
struct Call {
  Session_Ptr keep;
  std::unique_lock<std::mutex> lock;
  Session* s = nullptr;
  int code = kOk;
};

Call Open_Call(HANDLE h)
{
  Call c;
  c.keep = Session_Of(h);
  if (!c.keep) {
    c.code = kInvalid;
    return c;
  }
  c.lock = std::unique_lock<std::mutex>(c.keep->device->mutex);
  c.s = c.keep.get();
  if (!c.s->open)
    c.code = kUnexpected;
  else if (c.s->device->Removed())
    c.code = kGone;
  return c;
}

// The frame timing changed: video frames follow the new interval, triggered
// frames under way end no later than a new exposure would.
void Retime(Session& s)
{
  const Clock::time_point now = Clock::now();
  const Camera_Model& m = s.device->model;
  s.video.Retime(now, Frame_Interval(s, m));
  const Clock::time_point soonest = After_Us(now, static_cast<double>(s.exposure_us) + Readout(s, m));
  for (Clock::time_point& t : s.triggered) t = std::min(t, soonest);
  s.device->changed.notify_all();
}

int Pull(HANDLE h, void* buffer, int bits, TYPE(FrameInfoV2) * info)
{
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  Session& s = *c.s;
  if (!buffer) return kPointer;
  if (!s.image_waiting) return kUnexpected;
  const Frame_Geometry g = Geometry(s, s.device->model);
  if (bits != Bits_Of(g.layout)) return kInvalid;
  s.image_waiting = false;
  Draw_Frame(s, c.lock, static_cast<std::uint8_t*>(buffer));
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->width = static_cast<unsigned>(g.width);
    info->height = static_cast<unsigned>(g.height);
    info->seq = static_cast<unsigned>(s.device->delivered);
  }
  return kOk;
}

bool In_Range(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

extern "C" {

const char* FN(_Version)(void) { return TOUP_SIM_VERSION; }

unsigned FN(_EnumV2)(TYPE(DeviceV2) devices[])
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_EnumV2)))) return static_cast<unsigned>(std::max(0, *r));
  if (!devices) return 0;
  unsigned n = 0;
  for (int index = 0; n < static_cast<unsigned>(CONST(_MAX)); ++index) {
    Device_Ptr d = Device_At(kMaker, index);
    if (!d) break;
    TYPE(DeviceV2)& entry = devices[n++];
    std::memset(&entry, 0, sizeof entry);
    std::strncpy(entry.displayname, d->model.name.c_str(), sizeof entry.displayname - 1);
    std::snprintf(entry.id, sizeof entry.id, "sim-%d", d->id);
    entry.model = Model_Record(d);
  }
  return n;
}

HANDLE FN(_Open)(const char* id)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_Open)))) return nullptr;
  int number = -1;
  if (!id || std::sscanf(id, "sim-%d", &number) != 1) return nullptr;
  Device_Ptr d = Device_By_Id(kMaker, number);
  if (!d || d->Removed()) return nullptr;
  std::lock_guard<std::mutex> lock(d->mutex);
  Device_State& state = d->State<Device_State>();
  if (state.open) return nullptr;
  state.open = true;

  auto s = std::make_shared<Session>();
  s->device = d;
  s->renderer = std::make_shared<Renderer>(d->model);
  s->opened = Clock::now();
  s->roi_width = static_cast<unsigned>(d->model.width);
  s->roi_height = static_cast<unsigned>(d->model.height);
  s->gain = kGainUnity + 10 * d->model.gain_default;
  s->black_level = d->model.offset_default;
  s->cooler.Set(s->opened, false, 0.0);
  auto* h = new TYPE(T){s};
  Handles& handles = The_Handles();
  std::lock_guard<std::mutex> hold(handles.mutex);
  handles.live.insert(h);
  return h;
}

void FN(_Close)(HANDLE h)
{
  Enter(kMaker, KVX_SIM_STR(FN(_Close)));
  {
    Handles& handles = The_Handles();
    std::lock_guard<std::mutex> lock(handles.mutex);
    if (!h || handles.live.erase(h) == 0) return;
  }
  Session_Ptr keep = h->session;
  delete h;
  std::unique_lock<std::mutex> lock(keep->device->mutex);
  keep->open = false;
  Stop_Delivery(keep, lock);
  keep->device->State<Device_State>().open = false;
}

int FN(_get_Resolution)(HANDLE h, unsigned index, int* width, int* height)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_Resolution)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (index != 0) return kInvalid;
  if (!width || !height) return kPointer;
  *width = c.s->device->model.width;
  *height = c.s->device->model.height;
  return kOk;
}

int FN(_get_MaxBitDepth)(HANDLE h)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_MaxBitDepth)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  return c.s->device->model.adc_bits;
}

int FN(_get_Roi)(HANDLE h, unsigned* x, unsigned* y, unsigned* width, unsigned* height)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_Roi)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!x || !y || !width || !height) return kPointer;
  *x = c.s->roi_x;
  *y = c.s->roi_y;
  *width = c.s->roi_width;
  *height = c.s->roi_height;
  return kOk;
}

int FN(_put_Roi)(HANDLE h, unsigned x, unsigned y, unsigned width, unsigned height)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_Roi)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  Session& s = *c.s;
  const Camera_Model& m = s.device->model;
  // Even positions and sizes, inside the sensor.
  if (x % 2 != 0 || y % 2 != 0 || width % 2 != 0 || height % 2 != 0) return kInvalid;
  if (width < 16 || height < 16 || x + width > static_cast<unsigned>(m.width) ||
      y + height > static_cast<unsigned>(m.height))
    return kInvalid;
  const bool resized = width != s.roi_width || height != s.roi_height;
  s.roi_x = x;
  s.roi_y = y;
  s.roi_width = width;
  s.roi_height = height;
  if (resized && s.bin == 1) Restart_Frames(s, Clock::now());
  s.device->changed.notify_all();
  return kOk;
}

int FN(_get_Option)(HANDLE h, unsigned option, int* value)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_Option)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!value) return kPointer;
  Session& s = *c.s;
  const Camera_Model& m = s.device->model;
  switch (option) {
  case CONST(_OPTION_RAW): *value = s.raw; return kOk;
  case CONST(_OPTION_BITDEPTH): *value = s.bit_depth; return kOk;
  case CONST(_OPTION_FAN):
    if (!m.fan) return kNotSupported;
    *value = s.fan;
    return kOk;
  case CONST(_OPTION_TEC):
    if (!m.cooler) return kNotSupported;
    *value = s.tec;
    return kOk;
  case CONST(_OPTION_TRIGGER): *value = s.trigger; return kOk;
  case CONST(_OPTION_RGB): *value = s.rgb48; return kOk;
  case CONST(_OPTION_TECTARGET):
    if (!m.cooler) return kNotSupported;
    *value = s.tec_target;
    return kOk;
  case CONST(_OPTION_BLACKLEVEL): *value = s.black_level; return kOk;
  case CONST(_OPTION_BINNING): *value = s.bin; return kOk;
  case CONST(_OPTION_BYTEORDER): *value = s.byte_order; return kOk;
  case CONST(_OPTION_HEAT_MAX):
    if (!m.heater) return kNotSupported;
    *value = kHeaterLevels;
    return kOk;
  case CONST(_OPTION_HEAT):
    if (!m.heater) return kNotSupported;
    *value = s.heater;
    return kOk;
  case CONST(_OPTION_TEC_POWER):
    if (!m.cooler) return kNotSupported;
    *value = s.cooler.Power_Percent(Clock::now());
    return kOk;
  default: return kNotSupported;
  }
}

int FN(_put_Option)(HANDLE h, unsigned option, int value)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_Option)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  Session& s = *c.s;
  const Camera_Model& m = s.device->model;
  const Clock::time_point now = Clock::now();
  bool restart = false;
  switch (option) {
  case CONST(_OPTION_RAW):
    if (!In_Range(value, 0, 1)) return kInvalid;
    restart = s.raw != value;
    s.raw = value;
    break;
  case CONST(_OPTION_BITDEPTH):
    if (!In_Range(value, 0, 1)) return kInvalid;
    restart = s.bit_depth != value;
    s.bit_depth = value;
    break;
  case CONST(_OPTION_FAN):
    if (!m.fan) return kNotSupported;
    if (!In_Range(value, 0, kFanLevels)) return kInvalid;
    s.fan = value;
    break;
  case CONST(_OPTION_TEC):
    if (!m.cooler) return kNotSupported;
    s.tec = value != 0 ? 1 : 0;
    s.cooler.Set(now, s.tec != 0, s.tec_target / 10.0);
    break;
  case CONST(_OPTION_TRIGGER):
    if (!In_Range(value, 0, 1)) return kInvalid;
    restart = s.trigger != value;
    s.trigger = value;
    break;
  case CONST(_OPTION_RGB):
    if (!In_Range(value, 0, 1)) return kInvalid;
    restart = s.rgb48 != value;
    s.rgb48 = value;
    break;
  case CONST(_OPTION_TECTARGET):
    if (!m.cooler) return kNotSupported;
    if (!In_Range(value, -500, 400)) return kInvalid;
    s.tec_target = value;
    s.cooler.Set(now, s.tec != 0, s.tec_target / 10.0);
    break;
  case CONST(_OPTION_BLACKLEVEL):
    if (!In_Range(value, 0, 31 << std::max(0, m.adc_bits - 8))) return kInvalid;
    s.black_level = value;
    break;
  case CONST(_OPTION_BINNING):
    if (!In_Range(value, 1, 4)) return kInvalid;
    restart = s.bin != value;
    s.bin = value;
    break;
  case CONST(_OPTION_PIXEL_FORMAT):
    if (value != 0) return kNotSupported;
    break;
  case CONST(_OPTION_BYTEORDER):
    if (!In_Range(value, 0, 1)) return kInvalid;
    s.byte_order = value;
    break;
  case CONST(_OPTION_HEAT):
    if (!m.heater) return kNotSupported;
    if (!In_Range(value, 0, kHeaterLevels)) return kInvalid;
    s.heater = value;
    break;
  default: return kNotSupported;
  }
  if (restart) Restart_Frames(s, now);
  s.device->changed.notify_all();
  return kOk;
}

int FN(_get_ExpTimeRange)(HANDLE h, unsigned* min, unsigned* max, unsigned* def)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_ExpTimeRange)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!min || !max || !def) return kPointer;
  const Camera_Model& m = c.s->device->model;
  *min = static_cast<unsigned>(std::max(1L, m.exposure_min_us));
  *max = static_cast<unsigned>(std::min<long>(m.exposure_max_us, UINT_MAX));
  *def = kDefaultExposureUs;
  return kOk;
}

int FN(_put_ExpoTime)(HANDLE h, unsigned microseconds)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_ExpoTime)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  const Camera_Model& m = c.s->device->model;
  if (microseconds < static_cast<unsigned long>(std::max(1L, m.exposure_min_us)) ||
      microseconds > static_cast<unsigned long>(std::min<long>(m.exposure_max_us, UINT_MAX)))
    return kInvalid;
  c.s->exposure_us = microseconds;
  Retime(*c.s);
  return kOk;
}

int FN(_put_AutoExpoEnable)(HANDLE h, int enable)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_AutoExpoEnable)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  c.s->auto_exposure = enable != 0 ? 1 : 0;
  return kOk;
}

int FN(_get_ExpoAGainRange)(HANDLE h, unsigned short* min, unsigned short* max, unsigned short* def)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_ExpoAGainRange)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!min || !max || !def) return kPointer;
  const Camera_Model& m = c.s->device->model;
  *min = kGainUnity;
  *max = static_cast<unsigned short>(kGainUnity + 10 * m.gain_max);
  *def = static_cast<unsigned short>(kGainUnity + 10 * m.gain_default);
  return kOk;
}

int FN(_put_ExpoAGain)(HANDLE h, unsigned short gain)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_ExpoAGain)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!In_Range(gain, kGainUnity, kGainUnity + 10 * c.s->device->model.gain_max)) return kInvalid;
  c.s->gain = gain;
  return kOk;
}

int FN(_get_MaxSpeed)(HANDLE h)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_MaxSpeed)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  return c.s->device->model.usb3 ? 2 : 1;
}

int FN(_get_Speed)(HANDLE h, unsigned short* speed)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_Speed)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!speed) return kPointer;
  *speed = static_cast<unsigned short>(c.s->speed);
  return kOk;
}

int FN(_put_Speed)(HANDLE h, unsigned short speed)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_Speed)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (speed > (c.s->device->model.usb3 ? 2 : 1)) return kInvalid;
  c.s->speed = speed;
  return kOk;
}

int FN(_get_FanMaxSpeed)(HANDLE h)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_FanMaxSpeed)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  return c.s->device->model.fan ? kFanLevels : kNotSupported;
}

int FN(_get_Temperature)(HANDLE h, short* temperature)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_Temperature)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!temperature) return kPointer;
  const Camera_Model& m = c.s->device->model;
  if (!m.temperature_sensor && !m.cooler) return kNotSupported;
  *temperature = static_cast<short>(std::lround(c.s->cooler.Temperature(Clock::now()) * 10.0));
  return kOk;
}

int FN(_get_PixelSize)(HANDLE h, unsigned index, float* x, float* y)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_get_PixelSize)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (index != 0) return kInvalid;
  if (!x || !y) return kPointer;
  *x = *y = static_cast<float>(c.s->device->model.pixel_um);
  return kOk;
}

int FN(_put_VFlip)(HANDLE h, int flip)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_VFlip)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  c.s->vflip = flip != 0 ? 1 : 0;
  return kOk;
}

// The colour settings are kept; the simulated picture does not show them.
#define KVX_TOUP_SIM_SETTING(name, field, low, high)                                                   \
  int FN(name)(HANDLE h, int value)                                                                    \
  {                                                                                                    \
    if (auto r = Enter(kMaker, KVX_SIM_STR(FN(name)))) return *r;                                      \
    Call c = Open_Call(h);                                                                             \
    if (c.code != kOk) return c.code;                                                                  \
    if (!In_Range(value, low, high)) return kInvalid;                                                  \
    c.s->field = value;                                                                                \
    return kOk;                                                                                        \
  }
KVX_TOUP_SIM_SETTING(_put_Hue, hue, -180, 180)
KVX_TOUP_SIM_SETTING(_put_Saturation, saturation, 0, 255)
KVX_TOUP_SIM_SETTING(_put_Brightness, brightness, -100, 100)
KVX_TOUP_SIM_SETTING(_put_Contrast, contrast, -100, 100)
KVX_TOUP_SIM_SETTING(_put_Gamma, gamma, 20, 180)
#undef KVX_TOUP_SIM_SETTING

int FN(_put_TempTint)(HANDLE h, int temp, int tint)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_put_TempTint)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  if (!c.s->device->model.colour) return kNotSupported;
  if (!In_Range(temp, 2000, 15000) || !In_Range(tint, 200, 2500)) return kInvalid;
  c.s->temp = temp;
  c.s->tint = tint;
  return kOk;
}

int FN(_StartPullModeWithCallback)(HANDLE h, Event_Callback callback, void* ctx)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_StartPullModeWithCallback)))) return *r;
  if (!callback) return kPointer;
  return Start_Delivery(h, Delivery::Pull, callback, ctx, nullptr, nullptr);
}

int FN(_StartPushModeV3)(HANDLE h, Image_Callback image_callback, void* image_ctx, Event_Callback event_callback,
                         void* event_ctx)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_StartPushModeV3)))) return *r;
  if (!image_callback) return kPointer;
  return Start_Delivery(h, Delivery::Push, event_callback, event_ctx, image_callback, image_ctx);
}

int FN(_PullImageV2)(HANDLE h, void* buffer, int bits, TYPE(FrameInfoV2) * info)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_PullImageV2)))) return *r;
  return Pull(h, buffer, bits, info);
}

int FN(_PullStillImageV2)(HANDLE h, void* buffer, int bits, TYPE(FrameInfoV2) * info)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_PullStillImageV2)))) return *r;
  return Pull(h, buffer, bits, info);
}

int FN(_Stop)(HANDLE h)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_Stop)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  Stop_Delivery(c.keep, c.lock);
  return kOk;
}

int FN(_Trigger)(HANDLE h, unsigned short frames)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_Trigger)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  Session& s = *c.s;
  if (s.trigger == 0 || s.delivery == Delivery::None) return kUnexpected;
  if (frames == 0) {  // cancels the frames under way
    s.triggered.clear();
    return kOk;
  }
  // Exposures follow each other: a trigger during an exposure queues more.
  const Camera_Model& m = s.device->model;
  const double each = static_cast<double>(s.exposure_us) + Readout(s, m);
  Clock::time_point at = s.triggered.empty() ? Clock::now() : std::max(Clock::now(), s.triggered.back());
  for (unsigned short i = 0; i < frames; ++i) {
    at = After_Us(at, each);
    s.triggered.push_back(at);
  }
  s.device->changed.notify_all();
  return kOk;
}

int FN(_AwbOnce)(HANDLE h, Temp_Tint_Callback callback, void* ctx)
{
  if (auto r = Enter(kMaker, KVX_SIM_STR(FN(_AwbOnce)))) return *r;
  Call c = Open_Call(h);
  if (c.code != kOk) return c.code;
  Session& s = *c.s;
  if (!s.device->model.colour || Rgb_Output(s) == false) return kUnexpected;
  // The simulated sky is balanced a little warm; the result comes with the next frame.
  s.temp = 5900;
  s.tint = 1050;
  s.awb_callback = callback;
  s.awb_context = ctx;
  return kOk;
}

}
