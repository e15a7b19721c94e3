#!/usr/bin/python3
"""Writes reference_values.h: expected values for the astronomy tests,
computed independently of libnova with Debian's python3-astropy.

Run from this folder:  /usr/bin/python3 make_reference.py > reference_values.h

Offline: no IERS download (UT1-UTC is taken as 0, well under a second), and
the built-in ephemerides (ERFA's epv00, plan94 and the lunar series) only.

What each table holds, and the frame it is computed in:
- Julian dates of UTC instants (astropy Time).
- Precession of a J2000 mean position to the mean equinox of a date
  (FK5 J2000 -> FK5 equinox of date).
- Altitude and azimuth (from north) of a position of date (TETE) at a site,
  without refraction.
- Geocentric apparent positions of the Sun, Moon and planets on J2000 axes
  (GCRS), which is how libnova gives them.
- Planet magnitudes: the formulas of Meeus, Astronomical Algorithms (2nd ed.,
  ch. 41) with distances and phase angles from astropy.
- The Moon's illuminated fraction (1 + cos i) / 2 from the Sun-Moon geometry.
- The Moon's azimuth and altitude at a site, from its geocentric position and
  the apparent sidereal time.
- Next rise, transit and set after an instant, found by root search on the
  altitude of the geocentric position against -0.5667 degrees and on the hour
  angle; status 1 when the object stays up, -1 when it stays down.
- Constellations (IAU boundaries) of J2000 positions at least 0.05 degrees
  from any boundary.
"""

import math
import warnings

import numpy as np

warnings.simplefilter("ignore")

from astropy.utils import iers  # noqa: E402

iers.conf.auto_download = False
iers.conf.auto_max_age = None
iers.conf.iers_degraded_accuracy = "ignore"

import astropy.units as u  # noqa: E402
from astropy.coordinates import (  # noqa: E402
    FK5, TETE, AltAz, EarthLocation, SkyCoord, get_body, get_body_barycentric,
    get_constellation, solar_system_ephemeris)
from astropy.time import Time  # noqa: E402

solar_system_ephemeris.set("builtin")

HORIZON = -0.5667
OUT = []


def emit(line=""):
    OUT.append(line)


def utc(text):
    return Time(text, scale="utc")


def unix(t):
    return int(round(float(t.unix)))


def c_double(x):
    return repr(float(x))


# --- Julian dates ----------------------------------------------------------

JULIAN_INSTANTS = [
    "1583-01-01T00:00:00", "1858-11-17T00:00:00", "1969-12-31T23:59:59",
    "1970-01-01T00:00:00", "1999-12-31T23:59:59", "2000-01-01T12:00:00",
    "2000-02-29T06:30:15", "2023-03-31T23:30:00", "2023-12-31T23:59:59",
    "2024-02-29T10:00:00", "2024-03-01T00:00:01", "2038-01-19T03:14:08",
    "2100-02-28T21:17:43", "2100-03-01T00:00:00", "2400-12-31T12:34:56",
]


def julian_table():
    emit("struct Julian_Case {")
    emit("    long long unix_seconds;")
    emit("    double julian_date;")
    emit("    int year, month, day, hour, minute, second;")
    emit("};")
    emit("inline const Julian_Case kJulian[] = {")
    for text in JULIAN_INSTANTS:
        t = utc(text)
        date, time = text.split("T")
        y, mo, d = (int(x) for x in date.split("-"))
        h, mi, s = (int(x) for x in time.split(":"))
        emit(f"    {{{unix(t)}LL, {t.jd!r}, {y}, {mo}, {d}, {h}, {mi}, {s}}},")
    emit("};")
    emit()


# --- Precession -------------------------------------------------------------

PRECESSION = [
    ("2024-03-20T03:00:00", 279.2347, 38.7837),
    ("2024-03-20T03:00:00", 359.9, 0.0),
    ("2024-03-20T03:00:00", 0.05, -10.0),
    ("2024-03-20T03:00:00", 37.9546, 89.2641),
    ("2010-07-01T00:00:00", 180.0, -89.9),
    ("2035-11-11T11:11:11", 101.2872, -16.7161),
    ("2024-09-01T22:00:00", 83.8221, -5.3911),
]


def precession_table():
    emit("struct Precession_Case {")
    emit("    long long unix_seconds;")
    emit("    double ra, dec;          // J2000 mean position")
    emit("    double ra_now, dec_now;  // mean position of the date")
    emit("};")
    emit("inline const Precession_Case kPrecession[] = {")
    for text, ra, dec in PRECESSION:
        t = utc(text)
        c = SkyCoord(ra * u.deg, dec * u.deg, frame=FK5(equinox="J2000"))
        n = c.transform_to(FK5(equinox=t))
        emit(f"    {{{unix(t)}LL, {ra!r}, {dec!r}, {c_double(n.ra.deg)}, {c_double(n.dec.deg)}}},")
    emit("};")
    emit()


# --- Altitude and azimuth ---------------------------------------------------

HORIZONTAL = [
    ("2024-03-20T03:00:00", 10.0, 10.0, 50.0, 10.0),
    ("2024-03-20T03:00:00", 279.2347, 38.7837, 50.0, 10.0),
    ("2024-06-21T21:30:00", 279.2347, 38.7837, 51.48, -0.01),
    ("2024-06-21T21:30:00", 37.9546, 89.2641, 51.48, -0.01),
    ("2024-12-24T02:15:00", 101.2872, -16.7161, -33.87, 151.21),
    ("2024-12-24T02:15:00", 186.6496, -63.0991, -33.87, 151.21),
    ("2025-01-10T05:00:00", 83.8221, -5.3911, 19.82, -155.47),
    ("2025-01-10T05:00:00", 0.2, 60.0, 19.82, -155.47),
    ("2023-08-15T20:00:00", 213.9153, 19.1824, 40.0, -105.0),
    ("2023-08-15T20:00:00", 350.0, -80.0, -45.0, 170.0),
]


def altaz(t, ra, dec, lat, lon):
    loc = EarthLocation(lon=lon * u.deg, lat=lat * u.deg, height=0 * u.m)
    c = SkyCoord(ra * u.deg, dec * u.deg, frame=TETE(obstime=t))
    h = c.transform_to(AltAz(obstime=t, location=loc, pressure=0 * u.hPa))
    return h.alt.deg, h.az.deg


def horizontal_table():
    emit("struct Horizontal_Case {")
    emit("    long long unix_seconds;")
    emit("    double ra, dec, latitude, longitude;")
    emit("    double altitude, azimuth;  // azimuth from north")
    emit("};")
    emit("inline const Horizontal_Case kHorizontal[] = {")
    for text, ra, dec, lat, lon in HORIZONTAL:
        t = utc(text)
        alt, az = altaz(t, ra, dec, lat, lon)
        emit(f"    {{{unix(t)}LL, {ra!r}, {dec!r}, {lat!r}, {lon!r}, {c_double(alt)}, {c_double(az)}}},")
    emit("};")
    emit()


# --- Sun, Moon and planets --------------------------------------------------

BODY_INSTANTS = ["2024-03-20T03:00:00", "2025-07-04T18:45:00", "2019-01-21T05:12:00"]
BODIES = ["Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"]


def body_table():
    emit("struct Body_Case {")
    emit("    long long unix_seconds;")
    emit("    const char* body;")
    emit("    double ra, dec;  // geocentric apparent, J2000 axes")
    emit("};")
    emit("inline const Body_Case kBodies[] = {")
    for text in BODY_INSTANTS:
        t = utc(text)
        for name in BODIES:
            g = get_body(name.lower(), t)
            emit(f"    {{{unix(t)}LL, \"{name}\", {c_double(g.ra.deg)}, {c_double(g.dec.deg)}}},")
    emit("};")
    emit()


def phase_geometry(name, t):
    delta = get_body(name, t).distance.au
    sun = get_body_barycentric("sun", t)
    r = (get_body_barycentric(name, t) - sun).norm().to(u.au).value
    big_r = (get_body_barycentric("earth", t) - sun).norm().to(u.au).value
    i = math.degrees(math.acos((r * r + delta * delta - big_r * big_r) / (2 * r * delta)))
    return r, delta, i


def meeus_magnitude(name, t):
    r, delta, i = phase_geometry(name, t)
    base = 5 * math.log10(r * delta)
    if name == "mercury":
        return -0.42 + base + 0.0380 * i - 0.000273 * i ** 2 + 0.000002 * i ** 3
    if name == "venus":
        return -4.40 + base + 0.0009 * i + 0.000239 * i ** 2 - 0.00000065 * i ** 3
    if name == "mars":
        return -1.52 + base + 0.016 * i
    if name == "jupiter":
        return -9.40 + base + 0.005 * i
    raise ValueError(name)


def magnitude_table():
    emit("struct Magnitude_Case {")
    emit("    long long unix_seconds;")
    emit("    const char* body;")
    emit("    double magnitude;")
    emit("};")
    emit("inline const Magnitude_Case kMagnitudes[] = {")
    for text in BODY_INSTANTS:
        t = utc(text)
        for name in ["Mercury", "Venus", "Mars", "Jupiter"]:
            emit(f"    {{{unix(t)}LL, \"{name}\", {c_double(meeus_magnitude(name.lower(), t))}}},")
    emit("};")
    emit()


def lunar_fraction(t):
    moon = get_body("moon", t)
    sun = get_body("sun", t)
    elongation = sun.separation(moon).rad
    phase = math.atan2(sun.distance.au * math.sin(elongation),
                       moon.distance.au - sun.distance.au * math.cos(elongation))
    return (1 + math.cos(phase)) / 2


MOON_INSTANTS = ["2024-03-20T03:00:00", "2024-03-30T12:00:00", "2025-07-04T18:45:00",
                 "2019-01-24T05:12:00", "2023-11-20T22:00:00"]


def lunar_disk_table():
    emit("struct Lunar_Disk_Case {")
    emit("    long long unix_seconds;")
    emit("    double fraction, fraction_day_before;  // illuminated, 0 to 1")
    emit("};")
    emit("inline const Lunar_Disk_Case kLunarDisk[] = {")
    for text in MOON_INSTANTS:
        t = utc(text)
        now = lunar_fraction(t)
        before = lunar_fraction(t - 1 * u.day)
        assert abs(now - before) > 0.02, text  # trend well defined
        emit(f"    {{{unix(t)}LL, {c_double(now)}, {c_double(before)}}},")
    emit("};")
    emit()


def geocentric_altaz(ra, dec, lat, lon, t):
    lst = t.sidereal_time("apparent", longitude=lon * u.deg).deg
    h = math.radians(lst - ra)
    phi, d = math.radians(lat), math.radians(dec)
    alt = math.asin(math.sin(phi) * math.sin(d) + math.cos(phi) * math.cos(d) * math.cos(h))
    az = math.atan2(-math.cos(d) * math.sin(h),
                    math.sin(d) * math.cos(phi) - math.cos(d) * math.sin(phi) * math.cos(h))
    return math.degrees(alt), math.degrees(az) % 360.0


MOON_PLACES = [
    ("2024-03-20T03:00:00", 50.0, 10.0),
    ("2024-03-20T20:00:00", 50.0, 10.0),
    ("2025-07-04T18:45:00", -33.87, 151.21),
    ("2023-11-20T22:00:00", 40.0, -105.0),
]


def moon_place_table():
    emit("struct Moon_Place_Case {")
    emit("    long long unix_seconds;")
    emit("    double latitude, longitude;")
    emit("    double altitude, azimuth;  // geocentric, azimuth from north")
    emit("};")
    emit("inline const Moon_Place_Case kMoonPlaces[] = {")
    for text, lat, lon in MOON_PLACES:
        t = utc(text)
        g = get_body("moon", t)
        alt, az = geocentric_altaz(g.ra.deg, g.dec.deg, lat, lon, t)
        emit(f"    {{{unix(t)}LL, {lat!r}, {lon!r}, {c_double(alt)}, {c_double(az)}}},")
    emit("};")
    emit()


# --- Rise, transit and set --------------------------------------------------

def position_at(name, ra, dec, t):
    if name in BODIES:
        g = get_body(name.lower(), t)
        return g.ra.deg, g.dec.deg
    return np.full(np.shape(t.jd), ra), np.full(np.shape(t.jd), dec)


def altitude_and_hour_angle(name, ra, dec, lat, lon, t):
    a, d = position_at(name, ra, dec, t)
    lst = t.sidereal_time("apparent", longitude=lon * u.deg).deg
    h = np.radians(lst - a)
    phi, dr = math.radians(lat), np.radians(d)
    alt = np.degrees(np.arcsin(math.sin(phi) * np.sin(dr) + math.cos(phi) * np.cos(dr) * np.cos(h)))
    return alt, (np.degrees(h) + 180.0) % 360.0 - 180.0


def refine(f, lo, hi):
    """Bisection on t (Time) between lo and hi where f changes sign."""
    flo = f(lo)
    for _ in range(40):
        mid = lo + (hi - lo) / 2
        fm = f(mid)
        if (fm > 0) == (flo > 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return lo + (hi - lo) / 2


def next_events(name, ra, dec, lat, lon, t0):
    grid = t0 + np.arange(0, 1.6 * 24 * 60, 4) * u.min
    alt, ha = altitude_and_hour_angle(name, ra, dec, lat, lon, grid)
    up = alt > HORIZON
    if up.all():
        return 1, None, None, None
    if not up.any():
        return -1, None, None, None

    def alt_fn(t):
        return float(altitude_and_hour_angle(name, ra, dec, lat, lon, t)[0]) - HORIZON

    def ha_fn(t):
        return float(altitude_and_hour_angle(name, ra, dec, lat, lon, t)[1])

    rise = set_ = transit = None
    for k in range(1, len(grid)):
        if rise is None and not up[k - 1] and up[k]:
            rise = refine(alt_fn, grid[k - 1], grid[k])
        if set_ is None and up[k - 1] and not up[k]:
            set_ = refine(alt_fn, grid[k - 1], grid[k])
        if transit is None and ha[k - 1] < 0 <= ha[k] and ha[k] - ha[k - 1] < 90:
            transit = refine(ha_fn, grid[k - 1], grid[k])
    return 0, rise, transit, set_


RISE_SET = [
    # instant, name, ra, dec, latitude, longitude
    ("2024-03-20T03:00:00", "NONE", 279.2347, 38.7837, 50.0, 10.0),
    ("2024-03-20T03:00:00", "NONE", 101.2872, -16.7161, 50.0, 10.0),
    ("2024-12-24T02:15:00", "NONE", 101.2872, -16.7161, -33.87, 151.21),
    ("2025-01-10T05:00:00", "NONE", 83.8221, -5.3911, 19.82, -155.47),
    ("2024-03-20T03:00:00", "NONE", 10.0, 89.0, 50.0, 10.0),
    ("2024-03-20T03:00:00", "NONE", 10.0, -89.0, 50.0, 10.0),
    ("2024-03-20T03:00:00", "NONE", 10.0, 89.0, -50.0, 10.0),
    ("2024-03-20T03:00:00", "NONE", 10.0, -89.0, -50.0, 10.0),
    ("2024-03-20T03:00:00", "Sun", 0.0, 0.0, 50.0, 10.0),
    ("2024-06-21T12:00:00", "Sun", 0.0, 0.0, 69.65, 18.96),
    ("2024-03-20T03:00:00", "Moon", 0.0, 0.0, 50.0, 10.0),
    ("2025-07-04T18:45:00", "Moon", 0.0, 0.0, -33.87, 151.21),
    ("2023-11-20T22:00:00", "Moon", 0.0, 0.0, 40.0, -105.0),
    ("2024-03-20T03:00:00", "Jupiter", 0.0, 0.0, 50.0, 10.0),
]


def rise_set_table():
    emit("struct Rise_Set_Case {")
    emit("    long long unix_seconds;")
    emit("    const char* name;  // a body, or NONE for the fixed position")
    emit("    double ra, dec, latitude, longitude;")
    emit("    int status;         // 0 rises and sets, 1 stays up, -1 stays down")
    emit("    long long rise, transit, set;  // UTC seconds of the next events")
    emit("    double azimuth_now;  // from north")
    emit("};")
    emit("inline const Rise_Set_Case kRiseSet[] = {")
    for text, name, ra, dec, lat, lon in RISE_SET:
        t = utc(text)
        status, rise, transit, set_ = next_events(name, ra, dec, lat, lon, t)
        ev = [unix(x) if x is not None else 0 for x in (rise, transit, set_)]
        a, d = position_at(name, ra, dec, t)
        _, az = geocentric_altaz(float(a), float(d), lat, lon, t)
        emit(f"    {{{unix(t)}LL, \"{name}\", {ra!r}, {dec!r}, {lat!r}, {lon!r}, {status}, "
             f"{ev[0]}LL, {ev[1]}LL, {ev[2]}LL, {c_double(az)}}},")
    emit("};")
    emit()


def midnight_transit_case():
    """A star that culminates 30.5 minutes after 23:50 local time (UTC+1)."""
    t = utc("2024-03-20T22:50:00")
    lst = (t + 30.5 * u.min).sidereal_time("apparent", longitude=10 * u.deg).deg
    emit("// At 22:50 UTC (23:50 at UTC+1) this star culminates 30.5 minutes later,")
    emit("// after local midnight.")
    emit("struct Midnight_Transit {")
    emit("    long long unix_seconds;")
    emit("    double ra, dec, latitude, longitude;")
    emit("};")
    emit(f"inline const Midnight_Transit kMidnightTransit = {{{unix(t)}LL, {c_double(lst)}, 20.0, 50.0, 10.0}};")
    emit()


# --- Constellations ---------------------------------------------------------

NAMED = [(279.2347, 38.7837), (37.9546, 89.2641), (101.2872, -16.7161), (88.7929, 7.4071),
         (186.6496, -63.0991), (317.195, -88.956), (219.9021, -60.8340), (0.0, 0.0),
         (359.99, 10.0), (180.0, 90.0), (0.0, -90.0)]


def stable(ra, dec, step):
    """The constellation at ra, dec, and whether it holds within step degrees."""
    ra_step = step / max(math.cos(math.radians(dec)), 0.01)
    around = [(ra, dec)] + [(ra + dx, dec + dy) for dx in (-ra_step, 0, ra_step) for dy in (-step, 0, step)]
    around = [((a % 360.0), max(-90.0, min(90.0, d))) for a, d in around]
    names = get_constellation(SkyCoord([a for a, _ in around] * u.deg, [d for _, d in around] * u.deg),
                              short_name=True)
    return len(set(names)) == 1, names[0]


def constellation_table():
    rng = np.random.default_rng(7)
    chosen = []
    for ra, dec in NAMED:
        ok, name = stable(ra, dec, 0.05)
        assert ok, (ra, dec)
        chosen.append((ra, dec, name))
    # Positions within a degree of a boundary but clear of it by 0.05 degrees:
    # where reading J2000 positions as if they were B1875 goes wrong.
    near = 0
    while near < 25:
        ra = float(rng.uniform(0, 360))
        dec = float(math.degrees(math.asin(rng.uniform(-0.95, 0.95))))
        ok_small, name = stable(ra, dec, 0.05)
        ok_large, _ = stable(ra, dec, 1.0)
        if ok_small and not ok_large:
            chosen.append((round(ra, 4), round(dec, 4), name))
            near += 1
    far = 0
    while far < 15:
        ra = float(rng.uniform(0, 360))
        dec = float(math.degrees(math.asin(rng.uniform(-1, 1))))
        ok, name = stable(ra, dec, 0.05)
        if ok:
            chosen.append((round(ra, 4), round(dec, 4), name))
            far += 1
    emit("struct Constellation_Case {")
    emit("    double ra, dec;  // J2000")
    emit("    const char* abbreviation;")
    emit("};")
    emit("inline const Constellation_Case kConstellations[] = {")
    for ra, dec, name in chosen:
        # Recheck the rounded position.
        ok, again = stable(ra, dec, 0.02)
        assert ok and again == name, (ra, dec)
        emit(f"    {{{ra!r}, {dec!r}, \"{name}\"}},")
    emit("};")
    emit()


def main():
    emit("#pragma once")
    emit("// Generated by make_reference.py (python3-astropy); do not edit by hand.")
    emit("// Each table's frame and method are described in that script.")
    emit()
    emit("namespace astro_reference {")
    emit()
    julian_table()
    precession_table()
    horizontal_table()
    body_table()
    magnitude_table()
    lunar_disk_table()
    moon_place_table()
    rise_set_table()
    midnight_transit_case()
    constellation_table()
    emit("}  // namespace astro_reference")
    print("\n".join(OUT))


if __name__ == "__main__":
    main()
