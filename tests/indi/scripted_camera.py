#!/usr/bin/env python3
"""A scripted INDI driver for the tests: indiserver runs it like any driver
and it speaks INDI XML on its standard input and output. It serves the
devices a scenario file (JSON, the first argument) describes, covering what
Debian's simulators cannot: colour 8-bit cameras, cameras named like the
drivers the program refuses, properties deleted while the device stays
connected, and images of the wrong size, depth or length.

A scenario holds "devices", each with:
  name, interface (DRIVER_INTERFACE flags, default 2),
  camera (false: only CONNECTION and DRIVER_INFO),
  width, height, bits (8 or 16), formats ([[name, label], ...]), format_on,
  cfa (CFA_TYPE text, or null for none), stream_on (STREAM_ON at definition),
  cooler (bool), exposure [min, max, step], exposure_value (seconds, at first),
  gain / offset {min,max,step,value},
  abort_confirm_ms (-1: never), images (one kind per exposure, the last one
  repeats: normal, larger, smaller, truncated, wrong_depth, not_fits,
  unpadded (the data not padded to a whole record), jpeg (a BLOB of the
  format ".jpg"), file:<path> (the bytes of that file as they are, of the
  format ".fits.fz" when the path ends in ".fz", else ".fits")),
  extra_numbers (that many number properties EXTRA_0, EXTRA_1, ... of one
  element VALUE, i at first, range 0 to 1000000, step 0, defined with the
  device; a new value is taken, reported back and kept for later
  definitions; default 0),
  extra_group_size (EXTRA_i is in group "Extra <i // size>"; default 10),
  burst (how many reports the EXTRA_ACTION switch BURST sends; default 1000),
  capture_format (false: no CCD_CAPTURE_FORMAT; default true),
  keep_on_disconnect (true: the camera properties, once defined, stay
  defined while the device is disconnected and are not defined again when
  it connects, as a driver may do; default false),
  connection_pulses (after each connection the driver reports CONNECTION
  again that many times, 0.2 s apart, and after each one sets the number
  PULSES, which it defines with the camera, to the count so far; default 0),
  connection_delay_ms (the answer to a client's getProperties holds
  DRIVER_INFO alone, and the rest of the device's properties, CONNECTION
  first, follow that many milliseconds later, as a server may forward a
  driver's answer in pieces; -1: CONNECTION never comes; default 0),
  withdraw_ms (how long the CONNECTION switch stays deleted after a
  SCRIPT_ACTION WITHDRAW_CONNECTION request, below; default -1: until a
  RESTORE_CONNECTION request),
  echoes (after answering a FAN or CCD_GAIN request the driver sets the
  number REQUESTS, which it defines with the camera (group "Controls",
  read only): COUNT the requests of
  the two so far, FAN the index of the fan switch the last FAN request had
  on (-1: none, 2: more than one), GAIN the value of the last CCD_GAIN
  request; then it reports the property it answered that many times more,
  so that reports of it keep arriving while the client sends the next
  request; default 0),
  image_counter (true: the number IMAGES, element COUNT, which it defines
  with the camera (group "Controls"), counts the images sent: the driver
  sets it after each image, so that the device changes a value of its own
  accord; default false),
  description_counter (true: the number DESCRIPTIONS, element COUNT, which
  it defines with the camera (group "Controls"), counts the getProperties
  requests that name the device; the driver sets it before it answers
  one, so that the report reaches a client ahead of the description, and
  the description carries the new count; default false).

With extra numbers the device also has the switch EXTRA_ACTION (group
"Extra Control"): BURST reports the extra numbers that many times in turn,
the values 0, 1, 2, ... and last EXTRA_0 with the value burst; DELETE_EXTRA
deletes EXTRA_0 (for good).

CCD_FRAME is in the sensor's pixels; CCD_BINNING (HOR_BIN 1 to 4, VER_BIN 1
to 3) bins the images as a driver does: an image is the frame's width and
height divided by the binning.

The test-only switch SCRIPT_ACTION (group "Script") deletes CCD_GAIN
(DELETE_GAIN), defines it again (DEFINE_GAIN), halves the frame
(HALF_FRAME), deletes the CONNECTION switch (WITHDRAW_CONNECTION) and
defines it again (RESTORE_CONNECTION, or by itself withdraw_ms later), or
ends the driver at once as one that fails does (CRASH: indiserver then
removes its devices and starts it again), so that a test can change the
device under a running client. The driver takes the requests about
CONNECTION, and CRASH, for any of its devices, cameras or not.

What the driver is asked and what it sends (requests, exposures, images,
frame and binning changes) goes to its standard error, which indiserver
writes into its log.

Sample values, so that a test can check every pixel it decodes: plane p of
8-bit image n has (x*3 + y*5 + p*70 + n) % 256 at column x, row y; 16-bit
images have (x*300 + y*7 + n*11) % 65536.
"""

import base64
import json
import os
import select
import sys
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr


def out(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def log(text):
    sys.stderr.write("scripted_camera: " + text + "\n")
    sys.stderr.flush()


def now_stamp():
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime())


# ---- FITS images.

def card(key, value):
    text = "%-8s= %20s" % (key, value)
    return text.ljust(80)[:80]


def fits_image(width, height, planes, bits, index):
    cards = [card("SIMPLE", "T"), card("BITPIX", str(bits)), card("NAXIS", "3" if planes == 3 else "2"),
             card("NAXIS1", str(width)), card("NAXIS2", str(height))]
    if planes == 3:
        cards.append(card("NAXIS3", "3"))
    if bits == 16:
        cards += [card("BZERO", "32768"), card("BSCALE", "1")]
    cards.append("END".ljust(80))
    header = "".join(cards)
    header += " " * ((2880 - len(header) % 2880) % 2880)
    data = bytearray()
    for p in range(planes):
        for y in range(height):
            for x in range(width):
                if bits == 8:
                    data.append((x * 3 + y * 5 + p * 70 + index) % 256)
                else:
                    value = (x * 300 + y * 7 + index * 11) % 65536
                    stored = value - 32768
                    data += stored.to_bytes(2, "big", signed=True)
    data += bytes((2880 - len(data) % 2880) % 2880)
    return header.encode("ascii") + bytes(data)


# ---- Properties.

class Device:
    def __init__(self, setup):
        self.setup = setup
        self.name = setup["name"]
        self.camera = setup.get("camera", True)
        self.connected = False
        self.width = setup.get("width", 32)
        self.height = setup.get("height", 24)
        self.frame_w = self.width
        self.frame_h = self.height
        self.bin_x = 1
        self.bin_y = 1
        self.bits = setup.get("bits", 8)
        self.formats = setup.get("formats", [["FORMAT_MONO", "Mono"]])
        self.format_on = setup.get("format_on", 0)
        self.stream_on = setup.get("stream_on", False)
        self.exposure = setup.get("exposure_value", 1.0)
        self.exposure_end = None
        self.exposure_count = 0
        self.abort_at = None
        self.gain = dict(setup.get("gain", {"min": 0, "max": 400, "step": 1, "value": 120.7}))
        self.offset = dict(setup.get("offset", {"min": 0, "max": 100, "step": 1, "value": 10}))
        self.temperature = 20.0
        self.cooler_on = False
        self.camera_defined = False
        self.pulses_left = 0
        self.pulse_at = None
        self.pulse_count = 0
        self.requests = 0
        self.last_fan = -1
        self.last_gain = 0
        self.rest_at = None
        self.connection_back_at = None
        self.images_sent = 0
        self.descriptions = 0

    def q(self, text):
        return quoteattr(str(text))

    def head(self, kind, name, label, group, perm, extra="", state="Idle"):
        return "<def%sVector device=%s name=%s label=%s group=%s state=\"%s\" perm=\"%s\" timeout=\"60\" timestamp=\"%s\"%s>" % (
            kind, self.q(self.name), self.q(name), self.q(label), self.q(group), state, perm, now_stamp(), extra)

    def def_switch(self, name, label, group, elements, rule="OneOfMany", perm="rw", state="Idle"):
        text = self.head("Switch", name, label, group, perm, " rule=\"%s\"" % rule, state)
        for e_name, e_label, on in elements:
            text += "<defSwitch name=%s label=%s>%s</defSwitch>" % (self.q(e_name), self.q(e_label), "On" if on else "Off")
        out(text + "</defSwitchVector>")

    def def_number(self, name, label, group, elements, perm="rw"):
        text = self.head("Number", name, label, group, perm)
        for e_name, e_label, lo, hi, step, value in elements:
            text += "<defNumber name=%s label=%s format=\"%%g\" min=\"%s\" max=\"%s\" step=\"%s\">%s</defNumber>" % (
                self.q(e_name), self.q(e_label), lo, hi, step, value)
        out(text + "</defNumberVector>")

    def def_text(self, name, label, group, elements, perm="ro"):
        text = self.head("Text", name, label, group, perm)
        for e_name, value in elements:
            text += "<defText name=%s label=%s>%s</defText>" % (self.q(e_name), self.q(e_name), escape(value))
        out(text + "</defTextVector>")

    def set_number(self, name, state, elements):
        text = "<setNumberVector device=%s name=%s state=\"%s\" timeout=\"60\" timestamp=\"%s\">" % (
            self.q(self.name), self.q(name), state, now_stamp())
        for e_name, value in elements:
            text += "<oneNumber name=%s>%s</oneNumber>" % (self.q(e_name), value)
        out(text + "</setNumberVector>")

    def set_switch(self, name, state, elements):
        text = "<setSwitchVector device=%s name=%s state=\"%s\" timeout=\"60\" timestamp=\"%s\">" % (
            self.q(self.name), self.q(name), state, now_stamp())
        for e_name, on in elements:
            text += "<oneSwitch name=%s>%s</oneSwitch>" % (self.q(e_name), "On" if on else "Off")
        out(text + "</setSwitchVector>")

    def delete(self, name):
        out("<delProperty device=%s name=%s timestamp=\"%s\"/>" % (self.q(self.name), self.q(name), now_stamp()))

    # -- definitions

    def define_base(self):
        self.def_text("DRIVER_INFO", "Driver Info", "General Info",
                      [("DRIVER_NAME", self.name), ("DRIVER_EXEC", "scripted_camera"), ("DRIVER_VERSION", "1.0"),
                       ("DRIVER_INTERFACE", str(self.setup.get("interface", 2)))])
        delay = self.setup.get("connection_delay_ms", 0)
        if delay < 0:
            return
        if delay > 0:
            self.rest_at = time.time() + delay / 1000.0
            return
        self.define_rest()

    def define_rest(self):
        # A client counts a device connected only while CONNECTION is Ok.
        self.def_switch("CONNECTION", "Connection", "Main Control",
                        [("CONNECT", "Connect", self.connected), ("DISCONNECT", "Disconnect", not self.connected)],
                        state="Ok" if self.connected else "Idle")
        if self.connected or (self.camera_defined and self.setup.get("keep_on_disconnect")):
            self.define_camera()
        self.define_extra()

    def define_extra(self):
        count = self.setup.get("extra_numbers", 0)
        if count <= 0:
            return
        size = max(1, self.setup.get("extra_group_size", 10))
        if not hasattr(self, "extra_values"):
            self.extra_values = {}
        for i in range(count):
            name = "EXTRA_%d" % i
            if name in self.extra_values and self.extra_values[name] is None:
                continue  # deleted
            self.def_number(name, "Extra %d" % i, "Extra %d" % (i // size),
                            [("VALUE", "Value", 0, 1000000, 0, self.extra_values.get(name, i))])
        self.def_switch("EXTRA_ACTION", "Extra", "Extra Control",
                        [("BURST", "Burst", False), ("DELETE_EXTRA", "Delete extra", False)], "AtMostOne")

    def define_gain(self):
        g = self.gain
        self.def_number("CCD_GAIN", "Gain", "Main Control", [("GAIN", "Gain", g["min"], g["max"], g["step"], g["value"])])

    def define_camera(self):
        if not self.camera:
            return
        self.camera_defined = True
        self.def_number("CCD_INFO", "CCD Information", "Image Info",
                        [("CCD_MAX_X", "Max. Width", 1, 16000, 0, self.width),
                         ("CCD_MAX_Y", "Max. Height", 1, 16000, 0, self.height),
                         ("CCD_PIXEL_SIZE", "Pixel size (um)", 1, 40, 0, 3.75),
                         ("CCD_PIXEL_SIZE_X", "Pixel size X", 1, 40, 0, 3.75),
                         ("CCD_PIXEL_SIZE_Y", "Pixel size Y", 1, 40, 0, 4.5),
                         ("CCD_BITSPERPIXEL", "Bits per pixel", 8, 64, 0, self.bits)], perm="ro")
        self.def_number("CCD_FRAME", "Frame", "Image Settings",
                        [("X", "Left", 0, self.width - 1, 1, 0), ("Y", "Top", 0, self.height - 1, 1, 0),
                         ("WIDTH", "Width", 1, self.width, 1, self.frame_w),
                         ("HEIGHT", "Height", 1, self.height, 1, self.frame_h)])
        self.def_number("CCD_BINNING", "Binning", "Image Settings",
                        [("HOR_BIN", "X", 1, 4, 1, self.bin_x), ("VER_BIN", "Y", 1, 3, 1, self.bin_y)])
        lo, hi, step = self.setup.get("exposure", [0.001, 3600, 0.001])
        self.def_number("CCD_EXPOSURE", "Expose", "Main Control",
                        [("CCD_EXPOSURE_VALUE", "Duration (s)", lo, hi, step, self.exposure)])
        self.def_switch("CCD_ABORT_EXPOSURE", "Abort", "Main Control", [("ABORT", "Abort", False)], "AtMostOne")
        out(self.head("BLOB", "CCD1", "Image Data", "Image Info", "ro") +
            "<defBLOB name=\"CCD1\" label=\"Image\"/></defBLOBVector>")
        if self.setup.get("capture_format", True):
            self.def_switch("CCD_CAPTURE_FORMAT", "Format", "Image Settings",
                            [(n, l, i == self.format_on) for i, (n, l) in enumerate(self.formats)])
        if self.setup.get("connection_pulses", 0) > 0:
            self.def_number("PULSES", "Pulses", "Script", [("COUNT", "Count", 0, 1000, 1, self.pulse_count)], perm="ro")
        if self.setup.get("echoes", 0) > 0:
            self.def_number("REQUESTS", "Requests", "Controls",
                            [("COUNT", "Count", 0, 1e9, 1, self.requests), ("FAN", "Fan", -1, 2, 1, self.last_fan),
                             ("GAIN", "Gain", -1e9, 1e9, 0, self.last_gain)], perm="ro")
        if self.setup.get("image_counter"):
            self.def_number("IMAGES", "Images", "Controls", [("COUNT", "Count", 0, 1e9, 1, self.images_sent)])
        if self.setup.get("description_counter"):
            self.def_number("DESCRIPTIONS", "Descriptions", "Controls",
                            [("COUNT", "Count", 0, 1e9, 1, self.descriptions)])
        if self.setup.get("cfa"):
            self.def_text("CCD_CFA", "Bayer Info", "Image Info",
                          [("CFA_OFFSET_X", "0"), ("CFA_OFFSET_Y", "0"), ("CFA_TYPE", self.setup["cfa"])])
        self.def_switch("CCD_VIDEO_STREAM", "Video Stream", "Streaming",
                        [("STREAM_ON", "Stream On", self.stream_on), ("STREAM_OFF", "Stream Off", not self.stream_on)])
        self.define_gain()
        o = self.offset
        self.def_number("CCD_OFFSET", "Offset", "Main Control",
                        [("OFFSET", "Offset", o["min"], o["max"], o["step"], o["value"])])
        if self.setup.get("cooler", True):
            self.def_switch("CCD_COOLER", "Cooler", "Main Control",
                            [("COOLER_ON", "On", self.cooler_on), ("COOLER_OFF", "Off", not self.cooler_on)])
            self.def_number("CCD_COOLER_POWER", "Cooling Power", "Main Control",
                            [("CCD_COOLER_POWER_VALUE", "Power (%)", 0, 100, 1, 42.9)], perm="ro")
        self.def_number("CCD_TEMPERATURE", "Temperature", "Main Control",
                        [("CCD_TEMPERATURE_VALUE", "Temperature (C)", -50, 50, 0, self.temperature)])
        self.def_number("ADC", "ADC", "Controls", [("ADC_VALUE", "Bits", 8, 16, 1, 12)])
        self.def_switch("GUIDER_ABORT_EXPOSURE", "Guide Abort", "Controls", [("ABORT", "Abort", False)], "AtMostOne")
        self.def_switch("FAN", "Fan", "Controls", [("FAN_LOW", "Low", False), ("FAN_HIGH", "High", False)],
                        "AtMostOne")
        self.def_switch("SCRIPT_ACTION", "Script", "Script",
                        [("DELETE_GAIN", "Delete gain", False), ("DEFINE_GAIN", "Define gain", False),
                         ("HALF_FRAME", "Half frame", False), ("WITHDRAW_CONNECTION", "Withdraw connection", False),
                         ("RESTORE_CONNECTION", "Restore connection", False), ("CRASH", "Crash", False)],
                        "AtMostOne")

    def camera_properties(self):
        names = ["CCD1", "CCD_INFO", "CCD_FRAME", "CCD_BINNING", "CCD_EXPOSURE", "CCD_ABORT_EXPOSURE",
                 "CCD_VIDEO_STREAM", "CCD_GAIN", "CCD_OFFSET", "CCD_TEMPERATURE", "ADC", "GUIDER_ABORT_EXPOSURE",
                 "FAN", "SCRIPT_ACTION"]
        if self.setup.get("capture_format", True):
            names.append("CCD_CAPTURE_FORMAT")
        if self.setup.get("connection_pulses", 0) > 0:
            names.append("PULSES")
        if self.setup.get("echoes", 0) > 0:
            names.append("REQUESTS")
        if self.setup.get("image_counter"):
            names.append("IMAGES")
        if self.setup.get("description_counter"):
            names.append("DESCRIPTIONS")
        if self.setup.get("cfa"):
            names.append("CCD_CFA")
        if self.setup.get("cooler", True):
            names += ["CCD_COOLER", "CCD_COOLER_POWER"]
        return names

    def count_description(self):
        if not self.setup.get("description_counter"):
            return
        self.descriptions += 1
        if self.camera_defined:
            self.set_number("DESCRIPTIONS", "Ok", [("COUNT", self.descriptions)])

    # -- requests

    def on_switch(self, name, values):
        log("%s %s %s" % (self.name, name, values))
        if name == "CONNECTION":
            connect = values.get("CONNECT") == "On"
            keep = self.setup.get("keep_on_disconnect", False)
            if connect and not self.connected:
                self.connected = True
                self.set_switch("CONNECTION", "Ok", [("CONNECT", True), ("DISCONNECT", False)])
                if not (keep and self.camera_defined):
                    self.define_camera()
                self.pulses_left = self.setup.get("connection_pulses", 0)
                self.pulse_at = time.time() + 0.2 if self.pulses_left > 0 else None
            elif not connect and values.get("DISCONNECT") == "On" and self.connected:
                self.connected = False
                self.exposure_end = None
                self.pulse_at = None
                if self.camera and not keep:
                    self.camera_defined = False
                    for p in self.camera_properties():
                        self.delete(p)
                self.set_switch("CONNECTION", "Idle", [("CONNECT", False), ("DISCONNECT", True)])
            else:
                self.set_switch("CONNECTION", "Ok" if self.connected else "Idle",
                                [("CONNECT", self.connected), ("DISCONNECT", not self.connected)])
        elif name == "CCD_ABORT_EXPOSURE":
            self.exposure_end = None
            self.set_number("CCD_EXPOSURE", "Alert", [("CCD_EXPOSURE_VALUE", 0)])
            delay = self.setup.get("abort_confirm_ms", 0)
            if delay >= 0:
                self.abort_at = time.time() + delay / 1000.0
        elif name == "CCD_VIDEO_STREAM":
            self.stream_on = values.get("STREAM_ON") == "On"
            self.set_switch(name, "Ok", [("STREAM_ON", self.stream_on), ("STREAM_OFF", not self.stream_on)])
        elif name == "CCD_CAPTURE_FORMAT":
            for i, (n, _) in enumerate(self.formats):
                if values.get(n) == "On":
                    self.format_on = i
            self.set_switch(name, "Ok", [(n, i == self.format_on) for i, (n, _) in enumerate(self.formats)])
        elif name == "CCD_COOLER":
            self.cooler_on = values.get("COOLER_ON") == "On"
            self.set_switch(name, "Ok", [("COOLER_ON", self.cooler_on), ("COOLER_OFF", not self.cooler_on)])
        elif name == "FAN":
            state = [("FAN_LOW", values.get("FAN_LOW") == "On"), ("FAN_HIGH", values.get("FAN_HIGH") == "On")]
            self.set_switch(name, "Ok", state)
            on = [i for i, (_, is_on) in enumerate(state) if is_on]
            self.echo(name, -1 if not on else on[0] if len(on) == 1 else 2, None,
                      lambda: self.set_switch(name, "Ok", state))
        elif name == "EXTRA_ACTION":
            count = self.setup.get("extra_numbers", 0)
            if values.get("BURST") == "On" and count > 0:
                burst = self.setup.get("burst", 1000)
                for j in range(burst):
                    if self.extra_values.get("EXTRA_%d" % (j % count), 0) is not None:
                        self.set_number("EXTRA_%d" % (j % count), "Ok", [("VALUE", j)])
                if self.extra_values.get("EXTRA_0", 0) is not None:
                    self.set_number("EXTRA_0", "Ok", [("VALUE", burst)])
            elif values.get("DELETE_EXTRA") == "On":
                self.extra_values["EXTRA_0"] = None
                self.delete("EXTRA_0")
            self.set_switch(name, "Ok", [("BURST", False), ("DELETE_EXTRA", False)])
        elif name == "SCRIPT_ACTION":
            if values.get("DELETE_GAIN") == "On":
                self.delete("CCD_GAIN")
            elif values.get("DEFINE_GAIN") == "On":
                self.define_gain()
            elif values.get("HALF_FRAME") == "On":
                self.frame_w = max(1, self.width // 2)
                self.frame_h = max(1, self.height // 2)
                self.set_number("CCD_FRAME", "Ok", [("X", 0), ("Y", 0), ("WIDTH", self.frame_w),
                                                    ("HEIGHT", self.frame_h)])
            elif values.get("WITHDRAW_CONNECTION") == "On":
                log("%s CONNECTION withdrawn" % self.name)
                self.delete("CONNECTION")
                back = self.setup.get("withdraw_ms", -1)
                self.connection_back_at = time.time() + back / 1000.0 if back >= 0 else None
            elif values.get("RESTORE_CONNECTION") == "On":
                self.connection_back_at = time.time()
            elif values.get("CRASH") == "On":
                log("%s ends as a failing driver does" % self.name)
                os._exit(1)
            if self.camera_defined:
                self.set_switch(name, "Ok", [("DELETE_GAIN", False), ("DEFINE_GAIN", False), ("HALF_FRAME", False),
                                             ("WITHDRAW_CONNECTION", False), ("RESTORE_CONNECTION", False)])

    def echo(self, name, fan, gain, report):
        times = self.setup.get("echoes", 0)
        if times <= 0:
            return
        self.requests += 1
        if fan is not None:
            self.last_fan = fan
        if gain is not None:
            self.last_gain = gain
        self.set_number("REQUESTS", "Ok", [("COUNT", self.requests), ("FAN", self.last_fan),
                                           ("GAIN", self.last_gain)])
        for _ in range(times):
            report()

    def on_number(self, name, values):
        log("%s %s %s" % (self.name, name, values))
        if name == "CCD_EXPOSURE":
            self.exposure = float(values.get("CCD_EXPOSURE_VALUE", self.exposure))
            self.exposure_end = time.time() + max(self.exposure, 0.001)
            self.set_number(name, "Busy", [("CCD_EXPOSURE_VALUE", self.exposure)])
        elif name == "CCD_FRAME":
            self.frame_w = int(min(self.width, max(1, float(values.get("WIDTH", self.frame_w)))))
            self.frame_h = int(min(self.height, max(1, float(values.get("HEIGHT", self.frame_h)))))
            self.set_number(name, "Ok", [("X", 0), ("Y", 0), ("WIDTH", self.frame_w), ("HEIGHT", self.frame_h)])
        elif name == "CCD_BINNING":
            self.bin_x = int(min(4, max(1, float(values.get("HOR_BIN", self.bin_x)))))
            self.bin_y = int(min(3, max(1, float(values.get("VER_BIN", self.bin_y)))))
            self.set_number(name, "Ok", [("HOR_BIN", self.bin_x), ("VER_BIN", self.bin_y)])
        elif name == "CCD_GAIN":
            self.gain["value"] = float(values.get("GAIN", self.gain["value"]))
            self.set_number(name, "Ok", [("GAIN", self.gain["value"])])
            self.echo(name, None, self.gain["value"], lambda: self.set_number(name, "Ok", [("GAIN", self.gain["value"])]))
        elif name == "CCD_OFFSET":
            self.offset["value"] = float(values.get("OFFSET", self.offset["value"]))
            self.set_number(name, "Ok", [("OFFSET", self.offset["value"])])
        elif name == "CCD_TEMPERATURE":
            self.temperature = float(values.get("CCD_TEMPERATURE_VALUE", self.temperature))
            self.set_number(name, "Ok", [("CCD_TEMPERATURE_VALUE", self.temperature)])
        elif name == "ADC":
            self.set_number(name, "Ok", [("ADC_VALUE", values.get("ADC_VALUE", 12))])
        elif name.startswith("EXTRA_") and name[len("EXTRA_"):].isdigit():
            self.extra_values[name] = values.get("VALUE", 0)
            self.set_number(name, "Ok", [("VALUE", self.extra_values[name])])

    # -- time

    def image(self):
        kinds = self.setup.get("images", ["normal"])
        kind = kinds[min(self.exposure_count, len(kinds) - 1)]
        index = self.exposure_count
        self.exposure_count += 1
        label = self.formats[self.format_on][1].upper() if self.formats else ""
        planes = 3 if "RGB" in label and self.bits == 8 else 1
        w, h, bits = max(1, self.frame_w // self.bin_x), max(1, self.frame_h // self.bin_y), self.bits
        if kind == "larger":
            w, h = w + 16, h + 8
        elif kind == "smaller":
            w = max(1, w - 1)
        elif kind == "wrong_depth":
            bits = 16 if bits == 8 else 8
        if kind == "not_fits":
            return b"This is not a FITS file at all." * 40, ".fits"
        if kind == "jpeg":
            return b"\xff\xd8\xff\xe0" + b"\0" * 400, ".jpg"
        if kind.startswith("file:"):
            with open(kind[len("file:"):], "rb") as f:
                return f.read(), ".fits.fz" if kind.endswith(".fz") else ".fits"
        data = fits_image(w, h, planes, bits, index)
        if kind == "truncated":
            data = data[:2880 + w * h * planes * bits // 16]
        elif kind == "unpadded":
            data = data[:2880 + w * h * planes * bits // 8]
        return data, ".fits"

    def tick(self):
        now = time.time()
        if self.rest_at is not None and now >= self.rest_at:
            self.rest_at = None
            self.define_rest()
        if self.connection_back_at is not None and now >= self.connection_back_at:
            self.connection_back_at = None
            log("%s CONNECTION defined again" % self.name)
            self.def_switch("CONNECTION", "Connection", "Main Control",
                            [("CONNECT", "Connect", self.connected), ("DISCONNECT", "Disconnect", not self.connected)],
                            state="Ok" if self.connected else "Idle")
        if self.pulse_at is not None and now >= self.pulse_at:
            self.set_switch("CONNECTION", "Ok", [("CONNECT", True), ("DISCONNECT", False)])
            self.pulse_count += 1
            self.set_number("PULSES", "Ok", [("COUNT", self.pulse_count)])
            self.pulses_left -= 1
            self.pulse_at = now + 0.2 if self.pulses_left > 0 else None
        if self.abort_at is not None and now >= self.abort_at:
            self.abort_at = None
            self.set_switch("CCD_ABORT_EXPOSURE", "Ok", [("ABORT", False)])
        if self.exposure_end is not None and now >= self.exposure_end:
            self.exposure_end = None
            data, form = self.image()
            out("<setBLOBVector device=%s name=\"CCD1\" state=\"Ok\" timeout=\"60\" timestamp=\"%s\">"
                "<oneBLOB name=\"CCD1\" size=\"%d\" format=\"%s\" len=\"%d\">%s</oneBLOB></setBLOBVector>" % (
                    self.q(self.name), now_stamp(), len(data), form, len(data),
                    base64.b64encode(data).decode("ascii")))
            self.set_number("CCD_EXPOSURE", "Ok", [("CCD_EXPOSURE_VALUE", 0)])
            self.images_sent += 1
            if self.setup.get("image_counter"):
                self.set_number("IMAGES", "Ok", [("COUNT", self.images_sent)])
            log("%s image %d sent, %d bytes, frame %dx%d binned %dx%d" % (
                self.name, self.images_sent, len(data), self.frame_w, self.frame_h, self.bin_x, self.bin_y))

    def next_time(self):
        times = [t for t in (self.abort_at, self.exposure_end, self.pulse_at, self.rest_at, self.connection_back_at)
                 if t is not None]
        return min(times) if times else None


def main():
    with open(sys.argv[1]) as f:
        scenario = json.load(f)
    devices = {d["name"]: Device(d) for d in scenario["devices"]}

    parser = ET.XMLPullParser(events=("start", "end"))
    parser.feed("<stream>")
    depth = 0
    root = None
    while True:
        waits = [d.next_time() for d in devices.values() if d.next_time() is not None]
        timeout = max(0.0, min(waits) - time.time()) if waits else 0.5
        ready, _, _ = select.select([sys.stdin.buffer], [], [], timeout)
        if ready:
            chunk = os.read(sys.stdin.fileno(), 65536)
            if not chunk:
                return
            parser.feed(chunk)
            for event, element in parser.read_events():
                if event == "start":
                    if root is None:
                        root = element
                    depth += 1
                    continue
                depth -= 1
                if depth != 1:
                    continue
                tag = element.tag
                device = element.get("device")
                if tag == "getProperties":
                    for d in devices.values():
                        if device is None or device == d.name:
                            if device is not None:
                                d.count_description()
                            d.define_base()
                elif device in devices:
                    values = {c.get("name"): (c.text or "").strip() for c in element}
                    if tag == "newSwitchVector":
                        devices[device].on_switch(element.get("name"), values)
                    elif tag == "newNumberVector":
                        devices[device].on_number(element.get("name"), values)
                root.clear()
        for d in devices.values():
            d.tick()


if __name__ == "__main__":
    main()
