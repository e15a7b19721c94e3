// Simulated Atik camera class library.
//
// Cameras come from the shared simulation (sdk/sim). AtikCamera::list hands
// out one camera object per attached camera; the objects belong to the
// library and live as long as the process (release() only closes the
// camera), so a pointer the program kept never dangles. Every frame is one
// exposure: startExposure starts it, the program times it, and readCCD ends
// it, waits for the readout and draws the image into the library's buffer,
// which getImage copies out. Frames are drawn outside the device mutex, so
// control calls from another thread never wait for a frame copy.
//
// A result set with kvx_sim::Set_Result for "AtikCamera::<operation>" is
// answered as (code != 0) by the operations that answer true/false (a false
// one sets the last error "Simulated failure"), and as it is by
// imageWidth and imageHeight.
#include "atik_camera.h"

#include "sim_camera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The program reads this record by byte position, so a moved member must stop the build. The four
// flags fill bytes 0 to 3, and the reserved int at 60 brings the last two doubles to 64 and 72.
static_assert(sizeof(AtikCapabilities) == 80, "the capabilities record is 80 bytes");
static_assert(offsetof(AtikCapabilities, pixelCountX) == 8, "maximum width at byte 8");
static_assert(offsetof(AtikCapabilities, pixelCountY) == 12, "maximum height at byte 12");
static_assert(offsetof(AtikCapabilities, pixelSizeX) == 16, "pixel width at byte 16");
static_assert(offsetof(AtikCapabilities, pixelSizeY) == 24, "pixel height at byte 24");
static_assert(offsetof(AtikCapabilities, tempSensorCount) == 40, "sensor count at byte 40");
static_assert(offsetof(AtikCapabilities, cooler) == 44, "cooler type at byte 44");
static_assert(offsetof(AtikCapabilities, colour) == 48, "colour type at byte 48");

// The program defines the flag; a program that does not is run quietly.
#pragma weak AtikDebug

namespace {

using namespace kvx_sim;

constexpr Maker kMaker = Maker::Atik_Camera;
constexpr double kAmbient_C = 20.0;
constexpr double kPreview_Speed = 4.0; // the fast preview reads out this much quicker

// The weak flag has a null address when the program does not define it. Reading that address
// through a volatile pointer keeps the compiler from dropping the null test.
bool Debugging()
{
  bool* volatile flag = &AtikDebug;
  return flag != nullptr && *flag;
}

// The library's state for one attached camera.
struct Class_Camera {
  bool open = false;
  bool preview = false;
  bool shutter_open = false;
  // Stays set from startExposure until readCCD, close or release, however long that takes, as the
  // camera itself does not know the exposure time.
  bool exposing = false;
  Clock::time_point started{};
  // The device's fail_exposures as it stood at the start; readCCD reports the failure.
  bool fails = false;
  Frame_Content content;
  int gain = 0;
  int offset = 0;
  bool has_image = false;
  std::vector<std::uint16_t> image;
  Cooler_Model cooler{kAmbient_C};
  // Cooling state, target and cooler model are not reset by open or close, so cooling carries on
  // across a reopening.
  int cooling_state = COOLING_INACTIVE;
  float target = 0.0f;
  Clock::time_point opened{};
  std::shared_ptr<Renderer> renderer;
};

// Also the bound for getTemperatureSensorStatus, whose numbers run from 0 to one less than this
// count. Without a temperature sensor the count is 0 even on a cooled model.
int Temperature_Sensors(const Camera_Model& m)
{
  if (!m.temperature_sensor) return 0;
  return m.cooler ? 2 : 1; // the sensor, and the cold side's ambient
}

// Live video in the model decides this. It selects the reported camera type and whether
// setGainOffset is available.
bool Is_Cmos(const Camera_Model& m) { return m.live_video; }

class Sim_Camera final : public AtikCamera {
public:
  explicit Sim_Camera(Device_Ptr device) : device_(std::move(device)) {}

  // The text belongs to the device's model, which this object keeps through device_, so the caller
  // must not free it.
  const char* name() override { return device_->model.name.c_str(); }

  bool open() override
  {
    Call c = Enter_Call("AtikCamera::open", false);
    if (!c.go) return c.answer;
    Class_Camera& cam = *c.cam;
    // Opening an open camera answers true and changes nothing, so an exposure under way survives
    // it.
    if (!cam.open) {
      cam.open = true;
      cam.opened = Clock::now();
      cam.preview = false;
      cam.shutter_open = false;
      cam.exposing = false;
      cam.has_image = false;
      cam.offset = device_->model.offset_default;
      cam.gain = device_->model.gain_default;
      if (!cam.renderer) cam.renderer = std::make_shared<Renderer>(device_->model);
    }
    return true;
  }

  void close() override
  {
    // The result of Enter is ignored and Enter_Call is not used, so closing also goes through on
    // an unplugged or already closed camera.
    Enter(kMaker, "AtikCamera::close");
    std::lock_guard<std::mutex> lock(device_->mutex);
    Class_Camera& cam = device_->State<Class_Camera>();
    cam.open = false;
    cam.exposing = false;
    cam.has_image = false;
    // Wakes waiting threads, so that a readCCD still in its readout can see that the camera was
    // closed.
    device_->changed.notify_all();
  }

  void reserved_3() override {}
  void reserved_4() override {}
  void reserved_5() override {}

  bool getCapabilities(const char** text, int* type, AtikCapabilities* caps) override
  {
    Call c = Enter_Call("AtikCamera::getCapabilities");
    if (!c.go) return c.answer;
    const Camera_Model& m = device_->model;
    if (text) *text = "Atik simulated camera";
    if (type) *type = Is_Cmos(m) ? SONY_SCI : ORIGINAL_HSC;
    if (caps) {
      // Members not set below, such as the guide port and filter wheel flags, read as false or 0.
      std::memset(caps, 0, sizeof *caps);
      caps->hasShutter = m.mechanical_shutter;
      caps->supportsLongExposure = true;
      caps->lineCount = m.height;
      caps->pixelCountX = m.width;
      caps->pixelCountY = m.height;
      caps->pixelSizeX = m.pixel_um;
      caps->pixelSizeY = m.pixel_um;
      // This is the largest bin, not a promise of each one below it: a list of 1, 2 and 4 gives 4,
      // yet readCCD refuses 3.
      caps->maxBinX = m.bins.empty() ? 1 : *std::max_element(m.bins.begin(), m.bins.end());
      caps->maxBinY = caps->maxBinX;
      caps->tempSensorCount = Temperature_Sensors(m);
      caps->cooler = m.cooler ? COOLER_SETPOINT : COOLER_NONE;
      caps->colour = m.colour ? COLOUR_RGGB : COLOUR_NONE;
      // The model holds microseconds and the record milliseconds: 32 becomes 0.032.
      caps->minShortExposure = static_cast<double>(m.exposure_min_us) / 1000.0;
      caps->maxShortExposure = 1000.0;
    }
    return true;
  }

  // Sensors are numbered from 0: the sensor, then the ambient one.
  bool getTemperatureSensorStatus(unsigned sensor, float* temperature) override
  {
    Call c = Enter_Call("AtikCamera::getTemperatureSensorStatus");
    if (!c.go) return c.answer;
    // With a count of 0 each sensor number is refused, 0 included.
    if (!temperature || sensor >= static_cast<unsigned>(Temperature_Sensors(device_->model)))
      return Fail(c, "Invalid temperature sensor");
    const double celsius = sensor == 0 ? c.cam->cooler.Temperature(Clock::now()) : kAmbient_C;
    *temperature = static_cast<float>(celsius);
    return true;
  }

  bool getCoolingStatus(int* state, float* setpoint, float* power) override
  {
    Call c = Enter_Call("AtikCamera::getCoolingStatus");
    if (!c.go) return c.answer;
    Class_Camera& cam = *c.cam;
    const Clock::time_point now = Clock::now();
    if (!device_->model.cooler) {
      // Nothing to cool: the state of a cooler that is off.
      if (state) *state = COOLING_INACTIVE;
      if (setpoint) *setpoint = 0.0f;
      if (power) *power = 0.0f;
      return true;
    }
    // The end of a warm-up is noticed here, when someone asks, once the sensor is above 19
    // degrees. Until such a call the state stays at warming up.
    if (cam.cooling_state == WARMING_UP && cam.cooler.Temperature(now) > kAmbient_C - 1.0)
      cam.cooling_state = COOLING_INACTIVE;
    if (state) *state = cam.cooling_state;
    if (setpoint) *setpoint = cam.target;
    if (power) *power = static_cast<float>(cam.cooler.Power_Percent(now));
    return true;
  }

  bool setCooling(float target) override
  {
    Call c = Enter_Call("AtikCamera::setCooling");
    if (!c.go) return c.answer;
    if (!device_->model.cooler) return Fail(c, "No cooler");
    Class_Camera& cam = *c.cam;
    cam.target = target;
    // Replaces a warm-up in progress, so the state goes straight back to set-point cooling.
    cam.cooling_state = COOLING_SETPOINT;
    cam.cooler.Set(Clock::now(), true, target);
    return true;
  }

  bool initiateWarmUp() override
  {
    Call c = Enter_Call("AtikCamera::initiateWarmUp");
    if (!c.go) return c.answer;
    if (!device_->model.cooler) return Fail(c, "No cooler");
    // The last target is kept and still reported by getCoolingStatus during and after the warm-up.
    c.cam->cooling_state = WARMING_UP;
    c.cam->cooler.Set(Clock::now(), false, kAmbient_C);
    return true;
  }

  void reserved_11() override {}
  void reserved_12() override {}

  bool setPreviewMode(bool preview) override
  {
    Call c = Enter_Call("AtikCamera::setPreviewMode");
    if (!c.go) return c.answer;
    // Switching preview off is accepted on models without it.
    if (preview && !device_->model.fast_preview) return Fail(c, "Preview mode not available");
    c.cam->preview = preview;
    return true;
  }

  void reserved_14() override {}
  void reserved_15() override {}

  bool startExposure(bool) override
  {
    Call c = Enter_Call("AtikCamera::startExposure");
    if (!c.go) return c.answer;
    Class_Camera& cam = *c.cam;
    // Each exposure must be ended by readCCD, or dropped by close or release, before the next can
    // start.
    if (cam.exposing) return Fail(c, "Exposure already in progress");
    cam.exposing = true;
    cam.started = Clock::now();
    cam.fails = device_->fail_exposures;
    cam.content = device_->content;
    cam.has_image = false;
    if (Debugging()) std::fprintf(stderr, "AtikCamera: exposure started\n");
    return true;
  }

  void reserved_17() override {}

  // Ends the exposure, waits for the readout and keeps the image.
  bool readCCD(unsigned x, unsigned y, unsigned width, unsigned height, unsigned bin_x, unsigned bin_y) override
  {
    Call c = Enter_Call("AtikCamera::readCCD");
    if (!c.go) return c.answer;
    Class_Camera& cam = *c.cam;
    const Camera_Model& m = device_->model;
    if (!cam.exposing) return Fail(c, "No exposure to read");
    const Clock::time_point now = Clock::now();
    // Cleared before the checks that follow, so a failed exposure or a refused area also uses the
    // exposure up and a new startExposure is needed.
    cam.exposing = false;
    if (cam.fails) return Fail(c, "Exposure failed");
    const bool bin_known = std::find(m.bins.begin(), m.bins.end(), static_cast<int>(bin_x)) != m.bins.end();
    // The area is given in unbinned sensor pixels and tested against the full sensor, whatever the
    // bin.
    if (bin_x != bin_y || !bin_known || width == 0 || height == 0 || x + width > static_cast<unsigned>(m.width) ||
        y + height > static_cast<unsigned>(m.height))
      return Fail(c, "Invalid readout area");
    const int bin = static_cast<int>(bin_x);
    // Size and position are turned into binned pixels: an area 4000 wide starting at 200 becomes,
    // at bin 2, 2000 wide starting at 100.
    const Frame_Geometry g = Region_Geometry(static_cast<int>(width) / bin, static_cast<int>(height) / bin, bin,
                                             static_cast<int>(x) / bin, static_cast<int>(y) / bin, Pixel_Layout::Raw16);
    Exposure_Settings settings;
    // The exposure time is what really passed between startExposure and this call, so the
    // program's own timing sets the brightness.
    settings.exposure_us = std::chrono::duration<double, std::micro>(now - cam.started).count();
    // Gain 0 gives a factor of 1, 60 about 2 and 200 exactly 10.
    settings.gain_factor = std::pow(10.0, cam.gain / 200.0);
    settings.black_level = cam.offset;
    const double seconds = std::chrono::duration<double>(cam.started - cam.opened).count();
    const Clock::time_point read = After_Us(now, Readout_Us(Frame_Bytes(g), m.readout_mb_per_s *
                                                                           (cam.preview ? kPreview_Speed : 1.0)));
    // There is no time limit of its own here; the wait ends at the readout time, or early when the
    // camera is closed or removed.
    const Wait_End waited =
        Wait_Until(*device_, c.lock, read, Clock::time_point::max(), [&cam] { return cam.open; });
    if (waited == Wait_End::Removed) return Fail(c, "Device removed");
    if (waited != Wait_End::Ready) return Fail(c, "Camera closed");
    cam.image.resize(static_cast<std::size_t>(g.width) * g.height);
    cam.has_image = true;
    // A local copy, because Deliver draws with the device mutex released and a new exposure may
    // replace cam.content meanwhile.
    const Frame_Content content = cam.content;
    Deliver(*device_, c.lock, cam.renderer, g, settings, content, seconds,
            reinterpret_cast<unsigned char*>(cam.image.data()));
    return true;
  }

  void reserved_19() override {}

  bool getImage(std::uint16_t* image, unsigned pixels) override
  {
    Call c = Enter_Call("AtikCamera::getImage");
    if (!c.go) return c.answer;
    const Class_Camera& cam = *c.cam;
    if (!cam.has_image) return Fail(c, "No image");
    // Asking for fewer pixels than the image holds is allowed and copies the first ones; asking
    // for more is refused. The count is in 16-bit samples, not bytes.
    if (!image || pixels > cam.image.size()) return Fail(c, "Image buffer size mismatch");
    std::memcpy(image, cam.image.data(), static_cast<std::size_t>(pixels) * 2);
    return true;
  }

  bool setShutter(bool open) override
  {
    Call c = Enter_Call("AtikCamera::setShutter");
    if (!c.go) return c.answer;
    if (!device_->model.mechanical_shutter) return Fail(c, "No shutter");
    c.cam->shutter_open = open;
    return true;
  }

  void reserved_22() override {}
  void reserved_23() override {}
  void reserved_24() override {}
  void reserved_25() override {}
  void reserved_26() override {}

  bool setGainOffset(int gain, int offset) override
  {
    Call c = Enter_Call("AtikCamera::setGainOffset");
    if (!c.go) return c.answer;
    const Camera_Model& m = device_->model;
    if (!Is_Cmos(m)) return Fail(c, "Gain and offset not available");
    // Both values are checked before either is stored, so a refused call changes nothing. Accepted
    // values count from the next readCCD, which takes them when it is called.
    if (gain < 0 || gain > m.gain_max || offset < 0 || offset > m.offset_max) return Fail(c, "Value out of range");
    c.cam->gain = gain;
    c.cam->offset = offset;
    return true;
  }

  void reserved_28() override {}

  std::uint16_t imageWidth(unsigned max_width, unsigned bin) override
  {
    if (auto r = Enter(kMaker, "AtikCamera::imageWidth")) return static_cast<std::uint16_t>(*r);
    // Plain arithmetic that needs no open camera. Bin 0 counts as unbinned, and the remainder is
    // dropped as in readCCD: 4001 at bin 2 gives 2000.
    return static_cast<std::uint16_t>(bin == 0 ? max_width : max_width / bin);
  }

  std::uint16_t imageHeight(unsigned max_height, unsigned bin) override
  {
    if (auto r = Enter(kMaker, "AtikCamera::imageHeight")) return static_cast<std::uint16_t>(*r);
    return static_cast<std::uint16_t>(bin == 0 ? max_height : max_height / bin);
  }

  void reserved_31() override {}
  void reserved_32() override {}
  void reserved_33() override {}

  const char* getLastError() override
  {
    std::lock_guard<std::mutex> lock(error_mutex_);
    // The pointer leads into last_error_ and holds until the next failure replaces the text, so a
    // caller who needs it longer must copy it. Successful calls do not clear the text.
    return last_error_.c_str();
  }

  void reserved_35() override {}

  // Lets the camera go; the object stays the library's and can open it again.
  void release() override
  {
    Enter(kMaker, "AtikCamera::release");
    std::lock_guard<std::mutex> lock(device_->mutex);
    Class_Camera& cam = device_->State<Class_Camera>();
    // The image flag may stay set here: getImage needs an open camera, and open clears the flag.
    cam.open = false;
    cam.exposing = false;
    device_->changed.notify_all();
  }

private:
  // One call on the camera: go is false when it must answer `answer` at
  // once (an injected result or a camera that cannot take it).
  struct Call {
    // While go is true, the lock is held and cam is valid. The lock lasts as long as the Call, so
    // an operation keeps the camera until it returns, unless it lets go on the way.
    bool go = false;
    bool answer = false;
    std::unique_lock<std::mutex> lock;
    Class_Camera* cam = nullptr;
  };

  // The tests run in a fixed order: injected result, removed device, closed camera. An injected
  // non-zero code makes the operation answer true without doing its work.
  Call Enter_Call(const char* what, bool must_be_open = true)
  {
    Call c;
    if (auto r = Enter(kMaker, what)) {
      c.answer = *r != 0;
      if (!c.answer) Set_Error("Simulated failure");
      return c;
    }
    if (device_->Removed()) {
      Set_Error("Device removed");
      return c;
    }
    c.lock = std::unique_lock<std::mutex>(device_->mutex);
    c.cam = &device_->State<Class_Camera>();
    if (must_be_open && !c.cam->open) {
      // The device mutex is released before Set_Error takes the error mutex, so the two are not
      // held together. Fail keeps the same order.
      c.lock.unlock();
      Set_Error("Camera not open");
      return c;
    }
    c.go = true;
    return c;
  }

  // Ends a call with a false answer. The lock may already be gone after a wait, hence the test;
  // cam must not be used afterwards.
  bool Fail(Call& c, const char* text)
  {
    if (c.lock.owns_lock()) c.lock.unlock();
    Set_Error(text);
    return false;
  }

  void Set_Error(const char* text)
  {
    std::lock_guard<std::mutex> lock(error_mutex_);
    last_error_ = text;
  }

  Device_Ptr device_;
  // A mutex apart from the device's, so getLastError can answer while another thread holds the
  // camera.
  std::mutex error_mutex_;
  std::string last_error_ = "No error";
};

// The camera objects, one per attached camera, for the whole process.
struct Library {
  std::mutex mutex;
  // Keyed by device, so a camera listed again gets the same object. The pointers keep each
  // object's address fixed as the map grows, and the map owns Sim_Camera because AtikCamera's
  // destructor is protected.
  std::map<const Device*, std::unique_ptr<Sim_Camera>> cameras;
};

// Not deleted at exit, so camera pointers the program still holds stay usable during shutdown.
Library& The_Library()
{
  static Library* library = new Library; // lives for the whole process
  return *library;
}

} // namespace

// An injected result is answered as the count, and the table is then left untouched.
int AtikCamera::list(AtikCamera** cameras, int max)
{
  if (auto r = Enter(kMaker, "AtikCamera::list")) return *r;
  if (!cameras || max <= 0) return 0;
  Library& l = The_Library();
  std::lock_guard<std::mutex> lock(l.mutex);
  int count = 0;
  for (int i = 0; i < max; ++i) {
    Device_Ptr d = Device_At(kMaker, i);
    // Positions run without gaps from 0, so the first empty one ends the list.
    if (!d) break;
    std::unique_ptr<Sim_Camera>& object = l.cameras[d.get()];
    if (!object) object = std::make_unique<Sim_Camera>(d);
    cameras[count++] = object.get();
  }
  // The rest of the table is cleared: with room for 4 and 2 cameras attached, entries 2 and 3
  // become null and the answer is 2.
  for (int i = count; i < max; ++i) cameras[i] = nullptr;
  return count;
}
