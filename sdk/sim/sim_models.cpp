// The simulated camera models each library offers, and the filter wheel models.
#include "kvx_sim_control.h"

namespace kvx_sim {

namespace {

std::vector<Camera_Model> Zwo_Asi_Models()
{
  std::vector<Camera_Model> models;

  Camera_Model planetary; // the default: a small fast colour camera
  planetary.name = "ZWO ASI Sim 1920C";
  // 6 dB: at the default 10 ms the planet's bright zones reach about 80%
  // of full scale, its cloud bands well below.
  planetary.gain_default = 60;
  models.push_back(planetary);

  Camera_Model cooled;
  cooled.name = "ZWO ASI Sim 3096C Pro";
  cooled.width = 3096;
  cooled.height = 2080;
  cooled.bayer = Bayer_Grbg;
  cooled.adc_bits = 14;
  cooled.pixel_um = 2.4;
  cooled.bins = {1, 2, 3, 4};
  cooled.readout_mb_per_s = 320.0;
  cooled.gain_max = 570;
  cooled.gain_default = 120;
  cooled.offset_max = 240;
  cooled.offset_default = 30;
  cooled.cooler = cooled.fan = cooled.heater = true;
  models.push_back(cooled);

  Camera_Model guide; // USB2, mono, fixed region start
  guide.name = "ZWO ASI Sim 1280M";
  guide.width = 1280;
  guide.height = 960;
  guide.colour = false;
  guide.pixel_um = 3.75;
  guide.bins = {1, 2};
  guide.usb3 = false;
  guide.readout_mb_per_s = 40.0;
  guide.has_start_pos = false;
  guide.high_speed_mode = false;
  guide.gain_max = 100;
  guide.gain_default = 50;
  models.push_back(guide);

  Camera_Model large;
  large.name = "ZWO ASI Sim 4144C Pro";
  large.width = 4144;
  large.height = 2822;
  large.bayer = Bayer_Bggr;
  large.adc_bits = 14;
  large.pixel_um = 4.63;
  large.bins = {1, 2, 3, 4};
  large.readout_mb_per_s = 300.0;
  large.gain_max = 570;
  large.gain_default = 100;
  large.offset_max = 240;
  large.offset_default = 50;
  large.cooler = large.fan = large.heater = true;
  models.push_back(large);

  Camera_Model small; // USB2 colour, 10-bit
  small.name = "ZWO ASI Sim 640C";
  small.width = 640;
  small.height = 480;
  small.bayer = Bayer_Gbrg;
  small.adc_bits = 10;
  small.pixel_um = 5.6;
  small.bins = {1, 2};
  small.usb3 = false;
  small.readout_mb_per_s = 40.0;
  small.high_speed_mode = false;
  small.gain_max = 100;
  small.gain_default = 60;
  models.push_back(small);

  Camera_Model deep; // 16-bit ADC, mono, cooled
  deep.name = "ZWO ASI Sim 3840M Pro";
  deep.width = 3840;
  deep.height = 2160;
  deep.colour = false;
  deep.adc_bits = 16;
  deep.pixel_um = 3.76;
  deep.bins = {1, 2, 3, 4};
  deep.readout_mb_per_s = 300.0;
  deep.gain_max = 400;
  deep.gain_default = 100;
  deep.offset_max = 200;
  deep.offset_default = 20;
  deep.cooler = deep.fan = deep.heater = true;
  models.push_back(deep);

  return models;
}

// SVBONY cameras: 12-bit, except the SV405 and SV605 families (14-bit);
// frames on a software trigger where the model allows it. Colour sensors
// are GRBG, the pattern the program takes for every SVBONY camera.
std::vector<Camera_Model> Svbony_Models()
{
  std::vector<Camera_Model> models;

  Camera_Model planetary; // the default: a small fast colour camera
  planetary.name = "SVBONY Sim 1920C";
  planetary.bayer = Bayer_Grbg;
  planetary.pixel_um = 2.9;
  planetary.bins = {1, 2};
  planetary.readout_mb_per_s = 300.0;
  planetary.gain_max = 720;
  planetary.gain_default = 100;
  planetary.offset_max = 255;
  planetary.offset_default = 10;
  planetary.temperature_sensor = false;
  models.push_back(planetary);

  Camera_Model cooled;
  cooled.name = "SVBONY SV405 Sim 4144C";
  cooled.width = 4144;
  cooled.height = 2822;
  cooled.bayer = Bayer_Grbg;
  cooled.adc_bits = 14;
  cooled.pixel_um = 4.63;
  cooled.bins = {1, 2, 3, 4};
  cooled.readout_mb_per_s = 250.0;
  cooled.gain_max = 570;
  cooled.gain_default = 120;
  cooled.offset_max = 255;
  cooled.offset_default = 30;
  cooled.cooler = true;
  models.push_back(cooled);

  Camera_Model guide; // mono, USB2, video only
  guide.name = "SVBONY Sim 1280M";
  guide.width = 1280;
  guide.height = 960;
  guide.colour = false;
  guide.pixel_um = 3.75;
  guide.bins = {1, 2};
  guide.usb3 = false;
  guide.readout_mb_per_s = 40.0;
  guide.gain_max = 100;
  guide.gain_default = 50;
  guide.temperature_sensor = false;
  guide.soft_trigger = false;
  models.push_back(guide);

  return models;
}

// QHY cameras: the library names a camera "MODEL-SERIAL". The QHY5LII
// models have no temperature sensor; the CCD model takes single frames only.
std::vector<Camera_Model> Qhy_Models()
{
  std::vector<Camera_Model> models;

  Camera_Model planetary; // the default: a small fast colour camera
  planetary.name = "QHY Sim 1920C";
  planetary.bayer = Bayer_Rggb;
  planetary.pixel_um = 2.9;
  planetary.bins = {1, 2};
  planetary.readout_mb_per_s = 300.0;
  planetary.gain_max = 100;
  planetary.gain_default = 30;
  planetary.offset_max = 255;
  planetary.offset_default = 20;
  models.push_back(planetary);

  Camera_Model cooled;
  cooled.name = "QHY Sim 4144C Cool";
  cooled.width = 4144;
  cooled.height = 2822;
  cooled.bayer = Bayer_Gbrg;
  cooled.pixel_um = 4.63;
  cooled.bins = {1, 2, 3, 4};
  cooled.readout_mb_per_s = 250.0;
  cooled.gain_max = 100;
  cooled.gain_default = 30;
  cooled.offset_max = 255;
  cooled.offset_default = 30;
  cooled.cooler = true;
  models.push_back(cooled);

  Camera_Model guide; // 8-bit only, no temperature sensor
  guide.name = "QHY5LII-C";
  guide.width = 1280;
  guide.height = 960;
  guide.bayer = Bayer_Bggr;
  guide.pixel_um = 3.75;
  guide.bins = {1, 2};
  guide.usb3 = false;
  guide.readout_mb_per_s = 40.0;
  guide.gain_max = 100;
  guide.gain_default = 50;
  guide.temperature_sensor = false;
  guide.transfer_16 = false;
  models.push_back(guide);

  Camera_Model ccd; // mono, cooled, single frames only
  ccd.name = "QHY Sim 3000M CCD";
  ccd.width = 3000;
  ccd.height = 2000;
  ccd.colour = false;
  ccd.pixel_um = 5.4;
  ccd.bins = {1, 2, 3, 4};
  ccd.readout_mb_per_s = 20.0;
  ccd.gain_max = 60;
  ccd.gain_default = 10;
  ccd.cooler = true;
  ccd.live_video = false;
  models.push_back(ccd);

  return models;
}

// ToupTek cameras, one catalogue per maker's build of the library: the
// same three models under each maker's name. Colour sensors are RGGB, the
// pattern the program takes for every ToupTek camera; binning bins the
// whole sensor 1 to 4 times.
std::vector<Camera_Model> Touptek_Models(const std::string& brand)
{
  std::vector<Camera_Model> models;

  Camera_Model planetary; // the default: a small fast colour camera
  planetary.name = brand + " Sim 1920C";
  planetary.bayer = Bayer_Rggb;
  planetary.pixel_um = 2.9;
  planetary.bins = {1, 2, 3, 4};
  planetary.readout_mb_per_s = 300.0;
  planetary.gain_max = 500;
  planetary.gain_default = 0;
  planetary.offset_max = 31;
  planetary.offset_default = 3;
  models.push_back(planetary);

  Camera_Model cooled; // cooler, fan and dew heater
  cooled.name = brand + " Sim 4144C TEC";
  cooled.width = 4144;
  cooled.height = 2822;
  cooled.bayer = Bayer_Rggb;
  cooled.adc_bits = 14;
  cooled.pixel_um = 4.63;
  cooled.bins = {1, 2, 3, 4};
  cooled.readout_mb_per_s = 250.0;
  cooled.gain_max = 300;
  cooled.gain_default = 0;
  cooled.offset_max = 31;
  cooled.offset_default = 3;
  cooled.cooler = cooled.fan = cooled.heater = true;
  models.push_back(cooled);

  Camera_Model guide; // mono, USB2, 10-bit, no temperature sensor
  guide.name = brand + " Sim 1280M";
  guide.width = 1280;
  guide.height = 960;
  guide.colour = false;
  guide.adc_bits = 10;
  guide.pixel_um = 3.75;
  guide.bins = {1, 2, 3, 4};
  guide.usb3 = false;
  guide.readout_mb_per_s = 40.0;
  guide.gain_max = 100;
  guide.gain_default = 0;
  guide.temperature_sensor = false;
  models.push_back(guide);

  return models;
}

// Atik cameras on the Artemis library: 16-bit CCDs that take single
// exposures only. The program takes every colour sensor on this library for
// GRBG except the Atik 320E's, which is RGGB.
std::vector<Camera_Model> Atik_Artemis_Models()
{
  std::vector<Camera_Model> models;

  Camera_Model mono; // the default: a cooled mono CCD with a fast preview
  mono.name = "Atik Sim 414EX";
  mono.width = 1392;
  mono.height = 1040;
  mono.colour = false;
  mono.adc_bits = 16;
  mono.pixel_um = 6.45;
  mono.bins = {1, 2, 3, 4};
  mono.usb3 = false;
  mono.readout_mb_per_s = 12.0;
  mono.gain_max = 0;
  mono.gain_default = 0;
  mono.offset_max = 0;
  mono.offset_default = 0;
  mono.exposure_min_us = 1000;
  mono.exposure_max_us = 36000000000L;
  mono.cooler = true;
  mono.live_video = false;
  mono.soft_trigger = false;
  mono.fast_preview = true;
  models.push_back(mono);

  Camera_Model shutter = mono; // a large cooled CCD with a mechanical shutter
  shutter.name = "Atik Sim 383L+";
  shutter.width = 3354;
  shutter.height = 2529;
  shutter.pixel_um = 5.4;
  shutter.readout_mb_per_s = 8.0;
  shutter.mechanical_shutter = true;
  models.push_back(shutter);

  Camera_Model colour = mono; // cooled colour CCD
  colour.name = "Atik Sim 460EX Colour";
  colour.width = 2750;
  colour.height = 2200;
  colour.colour = true;
  colour.bayer = Bayer_Grbg;
  colour.pixel_um = 4.54;
  models.push_back(colour);

  Camera_Model small = mono; // small colour CCD, temperature sensor but no cooler control
  small.name = "Atik 320E";
  small.width = 1620;
  small.height = 1220;
  small.colour = true;
  small.bayer = Bayer_Rggb;
  small.pixel_um = 4.4;
  small.bins = {1, 2};
  small.cooler = false;
  models.push_back(small);

  return models;
}

// Atik cameras on the camera class library: the program takes every colour
// sensor on it for RGGB. CCDs take single exposures only; the CMOS model
// (it streams video besides) has its own gain and offset.
std::vector<Camera_Model> Atik_Camera_Models()
{
  std::vector<Camera_Model> models;

  Camera_Model colour; // the default: a small cooled colour CCD
  colour.name = "Atik Sim Infinity";
  colour.width = 1392;
  colour.height = 1040;
  colour.colour = true;
  colour.bayer = Bayer_Rggb;
  colour.adc_bits = 16;
  colour.pixel_um = 6.45;
  colour.bins = {1, 2, 3, 4};
  colour.usb3 = false;
  colour.readout_mb_per_s = 12.0;
  colour.gain_max = 0;
  colour.gain_default = 0;
  colour.offset_max = 0;
  colour.offset_default = 0;
  colour.exposure_min_us = 1000;
  colour.exposure_max_us = 36000000000L;
  colour.cooler = true;
  colour.live_video = false;
  colour.soft_trigger = false;
  colour.fast_preview = true;
  models.push_back(colour);

  Camera_Model guide = colour; // mono guide camera: no cooler, no preview mode
  guide.name = "Atik Sim GP";
  guide.width = 1280;
  guide.height = 960;
  guide.colour = false;
  guide.pixel_um = 3.75;
  guide.bins = {1, 2};
  guide.cooler = false;
  guide.fast_preview = false;
  models.push_back(guide);

  Camera_Model shutter = colour; // large cooled mono CCD with a mechanical shutter
  shutter.name = "Atik Sim 11000M";
  shutter.width = 4008;
  shutter.height = 2672;
  shutter.colour = false;
  shutter.pixel_um = 9.0;
  shutter.readout_mb_per_s = 8.0;
  shutter.mechanical_shutter = true;
  models.push_back(shutter);

  Camera_Model cmos = colour; // cooled colour CMOS with gain and offset
  cmos.name = "Atik Sim Horizon";
  cmos.width = 4644;
  cmos.height = 3506;
  cmos.adc_bits = 12;
  cmos.pixel_um = 3.8;
  cmos.readout_mb_per_s = 200.0;
  cmos.gain_max = 60;
  cmos.gain_default = 0;
  cmos.offset_max = 511;
  cmos.offset_default = 100;
  cmos.live_video = true;
  models.push_back(cmos);

  return models;
}

// Player One cameras: continuous streams; colour sensors in the maker's
// numbering of Bayer patterns, which is the program's.
std::vector<Camera_Model> Player_One_Models()
{
  std::vector<Camera_Model> models;

  Camera_Model planetary; // the default: a small fast colour camera
  planetary.name = "Player One Sim Mars-C";
  planetary.bayer = Bayer_Rggb;
  planetary.pixel_um = 2.9;
  planetary.bins = {1, 2};
  planetary.readout_mb_per_s = 300.0;
  planetary.gain_max = 500;
  planetary.gain_default = 100;
  planetary.offset_max = 255;
  planetary.offset_default = 12;
  models.push_back(planetary);

  Camera_Model cooled;
  cooled.name = "Player One Sim Poseidon-C Pro";
  cooled.width = 4144;
  cooled.height = 2822;
  cooled.bayer = Bayer_Gbrg;
  cooled.adc_bits = 14;
  cooled.pixel_um = 4.63;
  cooled.bins = {1, 2, 3, 4};
  cooled.readout_mb_per_s = 250.0;
  cooled.gain_max = 600;
  cooled.gain_default = 120;
  cooled.offset_max = 255;
  cooled.offset_default = 30;
  cooled.cooler = cooled.fan = cooled.heater = true;
  models.push_back(cooled);

  Camera_Model guide; // mono, 8-bit ADC
  guide.name = "Player One Sim Neptune-M";
  guide.width = 1280;
  guide.height = 960;
  guide.colour = false;
  guide.adc_bits = 8;
  guide.pixel_um = 3.75;
  guide.bins = {1, 2};
  guide.usb3 = false;
  guide.readout_mb_per_s = 40.0;
  guide.gain_max = 100;
  guide.gain_default = 50;
  models.push_back(guide);

  return models;
}

// Lumenera cameras: colour sensors (RGGB) streaming video or taking
// snapshots. The library reports a model number: the one that ends the
// model's name, 423 for the Infinity 2-2C.
std::vector<Camera_Model> Lumenera_Models()
{
  std::vector<Camera_Model> models;

  Camera_Model infinity; // the default
  infinity.name = "Lumenera Infinity 2-2C";
  infinity.width = 1616;
  infinity.height = 1216;
  infinity.bayer = Bayer_Rggb;
  infinity.pixel_um = 4.4;
  infinity.bins = {1};
  infinity.readout_mb_per_s = 120.0;
  infinity.has_start_pos = true;
  infinity.temperature_sensor = false;
  models.push_back(infinity);

  Camera_Model large;
  large.name = "Lumenera Sim 500";
  large.width = 2592;
  large.height = 1944;
  large.bayer = Bayer_Rggb;
  large.pixel_um = 2.2;
  large.bins = {1};
  large.readout_mb_per_s = 80.0;
  large.temperature_sensor = false;
  models.push_back(large);

  return models;
}

} // namespace

std::vector<Camera_Model> Catalogue(Maker maker)
{
  switch (maker) {
  case Maker::Zwo_Asi: return Zwo_Asi_Models();
  case Maker::Svbony: return Svbony_Models();
  case Maker::Qhy: return Qhy_Models();
  case Maker::Altaircam: return Touptek_Models("Altair");
  case Maker::Toupcam: return Touptek_Models("ToupTek");
  case Maker::Omegonprocam: return Touptek_Models("Omegon");
  case Maker::Starshootg: return Touptek_Models("StarShoot");
  case Maker::Nncam: return Touptek_Models("RisingCam");
  case Maker::Atik_Artemis: return Atik_Artemis_Models();
  case Maker::Atik_Camera: return Atik_Camera_Models();
  case Maker::Player_One: return Player_One_Models();
  case Maker::Lumenera: return Lumenera_Models();
  default: return {};
  }
}

std::vector<Wheel_Model> Wheel_Catalogue()
{
  std::vector<Wheel_Model> models;
  models.push_back(Wheel_Model{}); // the default: five 1.25" filters

  Wheel_Model seven;
  seven.name = "ZWO EFW Sim 7";
  seven.slots = 7;
  seven.move_per_slot = std::chrono::milliseconds(300);
  models.push_back(seven);

  Wheel_Model eight; // 36 mm filters: a larger, slower wheel
  eight.name = "ZWO EFW Sim 8";
  eight.slots = 8;
  eight.move_per_slot = std::chrono::milliseconds(400);
  models.push_back(eight);

  return models;
}

} // namespace kvx_sim
