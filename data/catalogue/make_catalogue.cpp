// Builds the installed object catalogue from the sky data Debian packages
// with KStars (package kstars-data, folder /usr/share/kstars):
//   OpenNGC.kscat    the OpenNGC catalogue of NGC and IC objects (SQLite),
//                    with their Messier numbers and common names
//   namedstars.dat,  the bright stars with their HD numbers (KStars'
//   unnamedstars.dat binary star files) and, in starnames.dat, the
//   starnames.dat    names of the named ones
//   cnames.dat       the constellations' abbreviations and names
// and from the sky data of Debian's stellarium-data package (folder
// /usr/share/stellarium):
//   nebulae/default/catalog.dat, names.dat
//                    the deep-sky catalogue, for the Caldwell numbers, and
//                    the names of the objects that have no NGC or IC number
//   stars/default/stars_*.cat, cross-id.dat
//                    the Hipparcos stars, and their HD numbers
// The file is written whole under a temporary name and renamed, with every
// row in a fixed order, so the same input always gives the same bytes.
//
// make_catalogue <kstars data folder> <stellarium data folder> <output file>

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "astro/maths.h"

namespace {

struct Object_Row {
    std::string cat;
    std::string id;
    std::string desc;
    double ra = 0.0;   // degrees, J2000
    double dec = 0.0;  // degrees, J2000
    std::optional<double> magnitude;
    std::vector<std::string> names;  // common names, at most six are kept
    std::vector<std::string> search;  // words the object is found by
};

struct Star_Row {
    uint32_t hd = 0;
    double ra = 0.0;
    double dec = 0.0;
    double magnitude = 0.0;
};

// ---- Helpers.

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + separator.size();
    }
    return parts;
}

std::string Trim(const std::string& text) {
    std::string::size_type first = 0;
    std::string::size_type last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

std::string Without_Blanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

bool Has_Digit(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A catalogue designation ("PGC 2557", "UGC A 366", "NGC 224", "M 102"),
// as opposed to a common name ("Andromeda Galaxy", "Winnecke 4").
bool Is_Designation(const std::string& item) {
    const std::string first = item.substr(0, item.find(' '));
    if (first.empty() || !Has_Digit(item)) return false;
    return std::all_of(first.begin(), first.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-';
    });
}

// "M 31" -> 31; anything else -> 0.
int Messier_Number(const std::string& item) {
    if (item.size() < 3 || item.compare(0, 2, "M ") != 0) return 0;
    const std::string digits = item.substr(2);
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return 0;
    return std::stoi(digits);
}

// "NGC0224" -> "NGC 224", "IC0080 NED01" -> "IC 80 NED01", "M 40" -> "M 40".
std::string Spaced_Designation(const std::string& identifier) {
    std::string::size_type letters = 0;
    while (letters < identifier.size() && std::isalpha(static_cast<unsigned char>(identifier[letters]))) ++letters;
    std::string::size_type digits = letters;
    while (digits < identifier.size() && std::isdigit(static_cast<unsigned char>(identifier[digits]))) ++digits;
    if (letters == 0 || digits == letters) return identifier;
    std::string number = identifier.substr(letters, digits - letters);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    return identifier.substr(0, letters) + " " + number + identifier.substr(digits);
}

// "CANES VENATICI" -> "Canes Venatici".
std::string Title_Case(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (char& c : out) {
        c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
        start = c == ' ' || c == '-';
    }
    return out;
}

// KStars' object type numbers.
std::string Type_Text(int type) {
    switch (type) {
        case 0:
        case 1: return "Star";
        case 2: return "Planet";
        case 3: return "Open Cluster";
        case 4: return "Globular Cluster";
        case 5: return "Nebula";
        case 6: return "Planetary Nebula";
        case 7: return "Supernova Remnant";
        case 8: return "Galaxy";
        case 13: return "Asterism";
        case 14: return "Galaxy Cluster";
        case 15: return "Dark Nebula";
        case 16: return "Quasar";
        case 17: return "Multiple Star";
        case 18: return "Radio Source";
        default: return "Other";
    }
}

std::vector<char> Read_File(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::streamoff size = in.tellg();
    std::vector<char> data(size > 0 ? size_t(size) : 0);
    in.seekg(0);
    if (size < 0 || !in.read(data.data(), std::streamsize(data.size()))) throw std::runtime_error("cannot read " + path);
    return data;
}

std::vector<char> Read_File_Head(const std::string& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> head(bytes, 0);
    if (!in.read(head.data(), std::streamsize(bytes))) throw std::runtime_error("cannot read " + path);
    return head;
}

// ---- Constellations.

std::map<std::string, std::string> Read_Constellations(const std::string& folder) {
    std::ifstream in(folder + "/cnames.dat");
    if (!in) throw std::runtime_error("cannot read " + folder + "/cnames.dat");
    std::map<std::string, std::string> names;
    std::string line;
    // Blocks of sky cultures, each under a line "C <culture>"; the western
    // one's lines read "012000+410000And ANDROMEDA".
    bool western = false;
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "C ") == 0) {
            western = Trim(line.substr(2)) == "Western";
            continue;
        }
        if (!western || line.size() < 18 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        std::string abbr = Trim(line.substr(13, 3));
        std::string name = Trim(line.substr(17));
        // Serpens is drawn in two parts; it is one constellation.
        if (abbr == "SCp" || abbr == "SCd") {
            abbr = "Ser";
            name = "SERPENS";
        }
        if (!abbr.empty() && !name.empty()) names[abbr] = Title_Case(name);
    }
    if (names.size() != 88) throw std::runtime_error("cnames.dat does not hold the 88 constellations");
    return names;
}

// ---- KStars binary star files: a 124-byte text, the byte order mark, a
// version byte, the field descriptors, an index of trixels, then records.

class Star_File {
public:
    explicit Star_File(const std::string& path) : data_(Read_File(path)), path_(path) {
        size_t at = 124;
        Need(at + 5);
        if (std::memcmp(&data_[at], "SK", 2) != 0) throw std::runtime_error(path + ": not a little-endian star file");
        at += 3;
        const uint16_t fields = U16(at);
        at += 2;
        for (uint16_t f = 0; f < fields; ++f) {
            Need(at + 16);
            record_size_ += static_cast<uint8_t>(data_[at + 10]);
            at += 16;
        }
        const uint32_t entries = U32(at);
        at += 4;
        for (uint32_t e = 0; e < entries; ++e) {
            Need(at + 12);
            const uint32_t offset = U32(at + 4);
            const uint32_t count = U32(at + 8);
            Need(size_t(offset) + size_t(count) * record_size_);
            for (uint32_t r = 0; r < count; ++r) records_.push_back(size_t(offset) + size_t(r) * record_size_);
            at += 12;
        }
    }
    size_t Count() const { return records_.size(); }
    size_t Record_Size() const { return record_size_; }
    const char* Record(size_t i) const { return &data_[records_[i]]; }
    int32_t I32(size_t record, size_t offset) const {
        int32_t v;
        std::memcpy(&v, Record(record) + offset, 4);
        return v;
    }
    int16_t I16(size_t record, size_t offset) const {
        int16_t v;
        std::memcpy(&v, Record(record) + offset, 2);
        return v;
    }
    std::string Text(size_t record, size_t offset, size_t length) const {
        const char* start = Record(record) + offset;
        return std::string(start, strnlen(start, length));
    }

private:
    void Need(size_t end) const {
        if (end > data_.size()) throw std::runtime_error(path_ + ": the file is cut short");
    }
    uint16_t U16(size_t at) const {
        uint16_t v;
        std::memcpy(&v, &data_[at], 2);
        return v;
    }
    uint32_t U32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, &data_[at], 4);
        return v;
    }
    std::vector<char> data_;
    std::string path_;
    size_t record_size_ = 0;
    std::vector<size_t> records_;
};

// Star records: RA (hours x 1e6), Dec (degrees x 1e5), dRA, dDec, parallax,
// HD number (int32 each), magnitude x 100 (int16), ...
constexpr size_t Star_Record = 32;
Star_Row Read_Star(const Star_File& file, size_t i) {
    Star_Row star;
    star.ra = file.I32(i, 0) / 1e6 * 15.0;
    star.dec = file.I32(i, 4) / 1e5;
    star.hd = static_cast<uint32_t>(std::max(0, file.I32(i, 20)));
    star.magnitude = file.I16(i, 24) / 100.0;
    return star;
}

// ---- Stellarium's sky data (package stellarium-data, folder
// /usr/share/stellarium): the deep-sky catalogue with its Caldwell numbers,
// and the Hipparcos stars.

// A whole gzip file, unpacked.
std::vector<char> Read_Gzip_File(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    std::vector<char> out;
    char buffer[1 << 16];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + got);
    const bool failed = got < 0;
    gzclose(file);
    if (failed) throw std::runtime_error(path + ": the compressed data is damaged");
    return out;
}

// Reads the big-endian values of a Qt data stream: 32-bit integers, doubles,
// and texts as a byte length (all ones for a null text) and UTF-16 units.
class Stream_Reader {
public:
    Stream_Reader(std::vector<char> data, std::string path) : data_(std::move(data)), path_(std::move(path)) {}
    bool At_End() const { return at_ == data_.size(); }
    uint32_t U32() {
        Need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(data_[at_++]);
        return v;
    }
    double F64() {
        Need(8);
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<uint8_t>(data_[at_++]);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // The text, ASCII only (other characters become "?"); the catalogue's
    // designations are plain ASCII.
    std::string Text() {
        const uint32_t bytes = U32();
        if (bytes == 0xFFFFFFFFu) return std::string();
        if (bytes % 2 != 0) throw std::runtime_error(path_ + ": a text of an odd length");
        Need(bytes);
        std::string out;
        for (uint32_t i = 0; i < bytes; i += 2) {
            const unsigned unit = (static_cast<uint8_t>(data_[at_ + i]) << 8) | static_cast<uint8_t>(data_[at_ + i + 1]);
            out += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        at_ += bytes;
        return out;
    }

private:
    void Need(size_t bytes) const {
        if (data_.size() - at_ < bytes) throw std::runtime_error(path_ + ": the file is cut short");
    }
    std::vector<char> data_;
    std::string path_;
    size_t at_ = 0;
};

// One object of the deep-sky catalogue (catalog.dat, edition "standard").
struct Dso_Record {
    uint32_t id = 0;
    double ra = 0.0;   // degrees, J2000
    double dec = 0.0;  // degrees, J2000
    std::optional<double> magnitude;
    uint32_t type = 0;
    uint32_t numbers[14] = {};  // NGC, IC, M, C, B, Sh2, VdB, RCW, LDN, LBN, Cr, Mel, PGC, UGC
};
enum Dso_Number { Dso_NGC = 0, Dso_IC = 1, Dso_C = 3 };
// The prefixes names.dat gives these numbers.
const char* const Dso_Prefixes[14] = {"NGC", "IC", "M", "C", "B", "SH2", "VDB", "RCW", "LDN", "LBN", "CR", "MEL", "PGC", "UGC"};

// Stellarium's object type numbers, as far as our type texts go.
std::string Dso_Type_Text(uint32_t type) {
    switch (type) {
        case 0: case 1: case 2: case 3: return "Galaxy";
        case 4: return "Quasar";
        case 5: case 6: return "Open Cluster";
        case 7: return "Globular Cluster";
        case 8: return "Asterism";
        case 10: case 13: case 14: case 15: case 16: case 17: case 19: case 20: case 23: return "Nebula";
        case 11: return "Planetary Nebula";
        case 12: return "Dark Nebula";
        case 18: return "Supernova Remnant";
        case 28: return "Star";
        case 33: return "Galaxy Cluster";
        default: return "Other";
    }
}

// The record: id, RA and Dec (radians), B and V magnitudes (99 when not
// known), type, morphological type (text), major and minor axis, orientation,
// redshift, parallax and distance with their errors, then 29 catalogue
// numbers, of which these are texts: Ced, PK, PN G, SNR G, ACO, HCG, ESO and
// VdBH. The file's version is checked, so another layout is refused.
std::vector<Dso_Record> Read_Dso_Catalogue(const std::string& path) {
    Stream_Reader in(Read_Gzip_File(path), path);
    const std::string version = in.Text();
    const std::string edition = in.Text();
    if (version != "3.16" || edition != "standard")
        throw std::runtime_error(path + ": catalogue version " + version + " " + edition + " is not known");
    std::vector<Dso_Record> records;
    while (!in.At_End()) {
        Dso_Record r;
        r.id = in.U32();
        r.ra = in.F64() * 180.0 / M_PI;
        r.dec = in.F64() * 180.0 / M_PI;
        in.F64();  // B magnitude
        const double v = in.F64();
        if (v < 90.0) r.magnitude = std::round(v * 100.0) / 100.0;
        r.type = in.U32();
        in.Text();  // morphological type
        in.F64();   // major axis
        in.F64();   // minor axis
        in.U32();   // orientation
        for (int i = 0; i < 6; ++i) in.F64();
        for (int n = 0; n < 29; ++n) {
            const bool text = n == 14 || (n >= 17 && n <= 23);
            if (text) {
                in.Text();
            } else {
                const uint32_t number = in.U32();
                if (n < 14) r.numbers[n] = number;
            }
        }
        if (r.id != records.size() + 1) throw std::runtime_error(path + ": the records are out of step");
        records.push_back(r);
    }
    return records;
}

// names.dat: lines "NGC  869             _("Double Cluster") # sources".
std::map<std::pair<std::string, uint32_t>, std::vector<std::string>> Read_Dso_Names(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<std::pair<std::string, uint32_t>, std::vector<std::string>> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string prefix, number;
        words >> prefix >> number;
        const std::string::size_type open = line.find("_(\"");
        const std::string::size_type close = open == std::string::npos ? open : line.find("\")", open + 3);
        if (close == std::string::npos || number.empty() || !std::all_of(number.begin(), number.end(), ::isdigit))
            continue;
        for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names[{prefix, static_cast<uint32_t>(std::stoul(number))}].push_back(line.substr(open + 3, close - open - 3));
    }
    return names;
}

// ---- Stellarium's star files. A header of eight little-endian 32-bit
// values (magic, data type, version, version, level, magnitude minimum,
// range and steps, the magnitudes in thousandths), the number of stars of
// each of the 20 x 4^level zones of a geodesic sphere, then the stars zone by
// zone. Files of data type 0 hold the Hipparcos stars in 28-byte records:
// the HIP number (24 bits) and component (8 bits), the place as two 32-bit
// offsets on the tangent plane of the zone's centre, B-V, the magnitude
// step, the spectral index, the proper motion and the parallax.
struct Hip_Record {
    uint32_t zone = 0;
    uint32_t hip = 0;
    int32_t x0 = 0;
    int32_t x1 = 0;
    double magnitude = 0.0;
};

std::vector<Hip_Record> Read_Hip_Star_File(const std::string& path, uint32_t& zones) {
    const std::vector<char> data = Read_File(path);
    auto u32 = [&](size_t at) {
        if (at + 4 > data.size()) throw std::runtime_error(path + ": the file is cut short");
        uint32_t v;
        std::memcpy(&v, &data[at], 4);
        return v;
    };
    auto i32 = [&](size_t at) { return static_cast<int32_t>(u32(at)); };
    if (u32(0) != 0x835F040Au || u32(4) != 0) throw std::runtime_error(path + ": not a Hipparcos star file");
    const uint32_t level = u32(16);
    if (level > 4) throw std::runtime_error(path + ": an unexpected zone level");
    const int32_t mag_min = i32(20), mag_range = i32(24), mag_steps = i32(28);
    if (mag_steps <= 0) throw std::runtime_error(path + ": no magnitude steps");
    zones = 20u << (2 * level);
    size_t at = 32 + 4 * size_t(zones);
    std::vector<Hip_Record> records;
    for (uint32_t zone = 0; zone < zones; ++zone) {
        const uint32_t count = u32(32 + 4 * size_t(zone));
        for (uint32_t i = 0; i < count; ++i, at += 28) {
            if (at + 28 > data.size()) throw std::runtime_error(path + ": the file is cut short");
            Hip_Record r;
            r.zone = zone;
            r.hip = u32(at) & 0xFFFFFFu;
            r.x0 = i32(at + 4);
            r.x1 = i32(at + 8);
            const int mag = static_cast<uint8_t>(data[at + 13]);
            r.magnitude = std::round((mag_min + double(mag) * mag_range / mag_steps) / 10.0) / 100.0;
            records.push_back(r);
        }
    }
    if (at != data.size()) throw std::runtime_error(path + ": the zone counts do not match the file's size");
    return records;
}

// cross-id.dat: "HIP <tab> component <tab> SAO <tab> HD <tab> HR".
std::multimap<uint32_t, uint32_t> Read_Hip_To_Hd(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::multimap<uint32_t, uint32_t> hip_to_hd;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = Split(line, "\t");
        if (fields.size() < 4 || fields[0].empty() || fields[3].empty()) continue;
        const unsigned long hip = std::strtoul(fields[0].c_str(), nullptr, 10);
        const unsigned long hd = std::strtoul(fields[3].c_str(), nullptr, 10);
        if (hip != 0 && hd != 0) hip_to_hd.emplace(uint32_t(hip), uint32_t(hd));
    }
    return hip_to_hd;
}

struct Vec3 {
    double x, y, z;
};
Vec3 Unit_Vector(double ra, double dec) {
    const double r = ra * M_PI / 180.0, d = dec * M_PI / 180.0;
    return {std::cos(d) * std::cos(r), std::cos(d) * std::sin(r), std::sin(d)};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalised(const Vec3& a) {
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

// Solves the square system a x = b (Gaussian elimination, partial pivoting).
bool Solve(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& x) {
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-300) return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (size_t r = c + 1; r < n; ++r) {
            const double f = a[r][c] / a[c][c];
            for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    x.assign(n, 0.0);
    for (size_t c = n; c-- > 0;) {
        double s = b[c];
        for (size_t k = c + 1; k < n; ++k) s -= a[c][k] * x[k];
        x[c] = s / a[c][c];
    }
    return true;
}

// Where a zone's star offsets lie on the sky. The offsets are a star's place
// on a plane touching the sphere at the zone's centre, so they map to the
// tangent plane at any point near the zone by a projective map. The map is
// found from the zone's stars whose places another catalogue gives (a star
// that the cross-identification pairs wrongly is left out), and then places
// every star of the zone.
class Zone_Map {
public:
    // offsets: (x0, x1) of the stars; places: their unit vectors.
    Zone_Map(const std::vector<std::pair<int32_t, int32_t>>& offsets, const std::vector<Vec3>& places,
             const std::string& where) {
        if (offsets.size() < 8) throw std::runtime_error(where + ": too few stars to place the zone");
        Vec3 sum{0, 0, 0};
        for (const Vec3& v : places) sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
        centre_ = Normalised(sum);
        east_ = Normalised(Cross({0, 0, 1}, centre_));
        north_ = Cross(centre_, east_);
        std::vector<double> xi(places.size()), eta(places.size());
        for (size_t i = 0; i < places.size(); ++i) {
            const double c = Dot(places[i], centre_);
            xi[i] = Dot(places[i], east_) / c;
            eta[i] = Dot(places[i], north_) / c;
        }
        std::vector<bool> keep(places.size(), true);
        std::vector<double> error(places.size());
        size_t kept = places.size();
        for (int round = 0; round < 5; ++round) {
            Fit(offsets, xi, eta, keep, where);
            std::vector<double> kept_errors;
            for (size_t i = 0; i < places.size(); ++i) {
                double u, w;
                Project(offsets[i].first, offsets[i].second, u, w);
                error[i] = std::hypot(u - xi[i], w - eta[i]) * Arcseconds_Per_Radian;
                if (keep[i]) kept_errors.push_back(error[i]);
            }
            std::nth_element(kept_errors.begin(), kept_errors.begin() + long(kept_errors.size() / 2), kept_errors.end());
            const double limit = std::max(3.0 * kept_errors[kept_errors.size() / 2], 0.5);
            kept = 0;
            for (size_t i = 0; i < places.size(); ++i) kept += (keep[i] = error[i] < limit);
            if (kept < 8) throw std::runtime_error(where + ": too few stars agree on the zone's place");
        }
        // Most pairs must agree: otherwise the offsets are not what they
        // are taken for.
        if (kept * 2 < places.size()) throw std::runtime_error(where + ": the zone's stars do not agree on its place");
    }

    // Right ascension and declination (degrees) of a star of the zone.
    void Place(int32_t x0, int32_t x1, double& ra, double& dec) const {
        double u, w;
        Project(x0, x1, u, w);
        const Vec3 v = Normalised({centre_.x + u * east_.x + w * north_.x, centre_.y + u * east_.y + w * north_.y,
                                   centre_.z + u * east_.z + w * north_.z});
        ra = std::atan2(v.y, v.x) * 180.0 / M_PI;
        if (ra < 0.0) ra += 360.0;
        dec = std::asin(std::max(-1.0, std::min(1.0, v.z))) * 180.0 / M_PI;
    }

private:
    static constexpr double Arcseconds_Per_Radian = 206264.80624709636;
    static constexpr double Offset_Scale = 2147483648.0;

    void Project(int32_t x0, int32_t x1, double& u, double& w) const {
        const double x = x0 / Offset_Scale, y = x1 / Offset_Scale;
        const double d = h_[6] * x + h_[7] * y + 1.0;
        u = (h_[0] * x + h_[1] * y + h_[2]) / d;
        w = (h_[3] * x + h_[4] * y + h_[5]) / d;
    }

    // Least squares of u (h6 x + h7 y + 1) = h0 x + h1 y + h2, and the same
    // for w, over the kept stars.
    void Fit(const std::vector<std::pair<int32_t, int32_t>>& offsets, const std::vector<double>& xi,
             const std::vector<double>& eta, const std::vector<bool>& keep, const std::string& where) {
        std::vector<std::vector<double>> normal(8, std::vector<double>(8, 0.0));
        std::vector<double> right(8, 0.0);
        double sums[8][8] = {};
        double rights[8] = {};
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (!keep[i]) continue;
            const double x = offsets[i].first / Offset_Scale, y = offsets[i].second / Offset_Scale;
            const double rows[2][8] = {{x, y, 1, 0, 0, 0, -xi[i] * x, -xi[i] * y},
                                       {0, 0, 0, x, y, 1, -eta[i] * x, -eta[i] * y}};
            const double values[2] = {xi[i], eta[i]};
            for (int r = 0; r < 2; ++r)
                for (int a = 0; a < 8; ++a) {
                    if (rows[r][a] == 0.0) continue;
                    for (int b = a; b < 8; ++b) sums[a][b] += rows[r][a] * rows[r][b];
                    rights[a] += rows[r][a] * values[r];
                }
        }
        for (int a = 0; a < 8; ++a) {
            right[a] = rights[a];
            for (int b = 0; b < 8; ++b) normal[a][b] = a <= b ? sums[a][b] : sums[b][a];
        }
        std::vector<double> h;
        if (!Solve(normal, right, h)) throw std::runtime_error(where + ": the zone's place cannot be found");
        std::copy(h.begin(), h.end(), h_);
    }

    Vec3 centre_{}, east_{}, north_{};
    double h_[8] = {};
};

// ---- The catalogue.

class Builder {
public:
    Builder(std::string folder) : folder_(std::move(folder)), constellations_(Read_Constellations(folder_)) {}

    void Read_Deep_Sky() {
        sqlite3* db = nullptr;
        const std::string path = "file:" + folder_ + "/OpenNGC.kscat?mode=ro&immutable=1";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open OpenNGC.kscat: " + reason);
        }
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> hold(db, sqlite3_close);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT type, ra, dec, magnitude, name, ifnull(long_name, ''), catalog_identifier "
                               "FROM cat ORDER BY catalog_identifier, name",
                               -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("OpenNGC.kscat: ") + sqlite3_errmsg(db));
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        int result;
        while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
            auto text = [raw](int c) {
                const unsigned char* t = sqlite3_column_text(raw, c);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            Object_Row row;
            row.desc = Type_Text(sqlite3_column_int(raw, 0));
            row.ra = sqlite3_column_double(raw, 1);
            row.dec = sqlite3_column_double(raw, 2);
            if (sqlite3_column_type(raw, 3) != SQLITE_NULL) row.magnitude = sqlite3_column_double(raw, 3);
            const std::string name = text(4);
            const std::vector<std::string> items = Split(text(5), ", ");
            const std::string designation = Spaced_Designation(text(6));

            int messier = Messier_Number(name);
            std::vector<std::string> aliases;
            for (const std::string& raw_item : items) {
                const std::string item = Trim(raw_item);
                if (item.empty()) continue;
                if (!messier) messier = Messier_Number(item);
                if (Is_Designation(item))
                    aliases.push_back(item);
                else
                    row.names.push_back(item);
            }
            if (messier && designation != name) aliases.push_back(name);
            for (const std::string& alias : aliases) row.search.push_back(alias);

            const std::string messier_name = messier ? "M " + std::to_string(messier) : std::string();
            // The NGC or IC object itself.
            const std::string prefix = designation.substr(0, designation.find(' '));
            if (prefix == "NGC" || prefix == "IC") {
                Object_Row entry = row;
                entry.cat = prefix;
                entry.id = Without_Blanks(designation);
                entry.search.insert(entry.search.begin(), designation);
                if (messier) entry.search.push_back(Without_Blanks(messier_name));
                designations_[designation] = objects_.size();
                Add_Object(std::move(entry));
            }
            // Its Messier entry.
            if (messier) {
                Object_Row entry = row;
                entry.cat = "Messier";
                entry.id = "M" + std::to_string(messier);
                entry.search.insert(entry.search.begin(), messier_name);
                if (designation != messier_name) {
                    entry.search.push_back(designation);
                    entry.search.push_back(Without_Blanks(designation));
                }
                Add_Object(std::move(entry));
            }
        }
        if (result != SQLITE_DONE) throw std::runtime_error(std::string("OpenNGC.kscat: ") + sqlite3_errmsg(db));
    }

    void Add_Solar_System() {
        const std::pair<const char*, const char*> bodies[] = {
            {"Sun", "Star"},        {"Moon", "Moon"},     {"Mercury", "Planet"}, {"Venus", "Planet"},
            {"Mars", "Planet"},     {"Jupiter", "Planet"}, {"Saturn", "Planet"}, {"Uranus", "Planet"},
            {"Neptune", "Planet"},  {"Pluto", "Dwarf Planet"},
        };
        // Their positions change: the astronomy code places them when they are shown.
        for (const auto& body : bodies) {
            Object_Row row;
            row.cat = "Solar System";
            row.id = body.first;
            row.desc = body.second;
            row.names = {body.first};
            row.search = {"Solar System"};
            objects_.push_back(std::move(row));
        }
    }

    void Read_Stars() {
        const Star_File named(folder_ + "/namedstars.dat");
        const Star_File names(folder_ + "/starnames.dat");
        const Star_File unnamed(folder_ + "/unnamedstars.dat");
        if (named.Record_Size() != Star_Record || unnamed.Record_Size() != Star_Record || names.Record_Size() != 40 ||
            names.Count() != named.Count())
            throw std::runtime_error("the star files do not have the expected layout");

        std::map<uint32_t, Star_Row> by_hd;
        auto keep = [&by_hd](const Star_Row& star) {
            if (star.hd == 0) return;
            auto found = by_hd.find(star.hd);
            // Components that share a number: the brighter one stands for it.
            if (found == by_hd.end() || star.magnitude < found->second.magnitude) by_hd[star.hd] = star;
        };
        for (size_t i = 0; i < named.Count(); ++i) {
            const Star_Row star = Read_Star(named, i);
            keep(star);
            const std::string bayer = names.Text(i, 0, 8);
            const std::string long_name = names.Text(i, 8, 32);
            Object_Row row;
            row.cat = "Star";
            row.id = star.hd ? "HD" + std::to_string(star.hd) : Without_Blanks(bayer);
            row.desc = "Star";
            row.ra = star.ra;
            row.dec = star.dec;
            row.magnitude = star.magnitude;
            if (!long_name.empty()) row.names.push_back(long_name);
            if (!bayer.empty()) row.names.push_back(bayer);
            if (star.hd) row.search.push_back("HD " + std::to_string(star.hd));
            if (star.hd) named_by_hd_.emplace(star.hd, objects_.size());
            Add_Object(std::move(row));
        }
        for (size_t i = 0; i < unnamed.Count(); ++i) keep(Read_Star(unnamed, i));
        for (const auto& entry : by_hd) hd_stars_.push_back(entry.second);
    }

    // The Caldwell objects, from the Caldwell numbers of Stellarium's
    // deep-sky catalogue. An object with an NGC or IC number takes that
    // entry's place, type, magnitude and names, as a Messier entry does; the
    // few without one take Stellarium's place and magnitude, the type that
    // Stellarium's type number has among the NGC objects, and the names of
    // names.dat. Where two objects share a number (C 14, the Double Cluster,
    // is NGC 869 and NGC 884), the one with the lower number stands for it
    // and the other is named in its search words.
    void Read_Caldwell(const std::string& stellarium) {
        const std::string folder = stellarium + "/nebulae/default";
        const std::vector<Dso_Record> records = Read_Dso_Catalogue(folder + "/catalog.dat");
        const auto names = Read_Dso_Names(folder + "/names.dat");

        auto designation_of = [](const Dso_Record& r) {
            if (r.numbers[Dso_NGC]) return "NGC " + std::to_string(r.numbers[Dso_NGC]);
            if (r.numbers[Dso_IC]) return "IC " + std::to_string(r.numbers[Dso_IC]);
            return std::string();
        };
        std::map<uint32_t, std::vector<const Dso_Record*>> by_number;
        for (const Dso_Record& r : records)
            if (r.numbers[Dso_C] != 0) by_number[r.numbers[Dso_C]].push_back(&r);
        for (auto& entry : by_number) {
            std::vector<const Dso_Record*>& members = entry.second;
            std::stable_sort(members.begin(), members.end(), [](const Dso_Record* a, const Dso_Record* b) {
                auto key = [](const Dso_Record* r) {
                    return std::make_pair(r->numbers[Dso_NGC] ? 0 : r->numbers[Dso_IC] ? 1 : 2,
                                          r->numbers[Dso_NGC] ? r->numbers[Dso_NGC] : r->numbers[Dso_IC]);
                };
                return key(a) < key(b);
            });
            const std::string number = std::to_string(entry.first);
            const Dso_Record& first = *members.front();
            const std::string designation = designation_of(first);
            const auto listed = designations_.find(designation);

            Object_Row row;
            if (listed != designations_.end()) {
                row = objects_[listed->second];
                row.search.clear();
                for (const std::string& word : objects_[listed->second].search)
                    if (Is_Designation(word)) row.search.push_back(word);
                // The NGC or IC entry is found by its Caldwell number too.
                objects_[listed->second].search.push_back("Caldwell " + number);
                objects_[listed->second].search.push_back("C" + number);
            } else {
                row.ra = first.ra;
                row.dec = first.dec;
                row.magnitude = first.magnitude;
                row.desc = Dso_Type_Text(first.type);
                for (int n = 0; n < 14; ++n) {
                    if (first.numbers[n] == 0) continue;
                    const auto found = names.find({Dso_Prefixes[n], first.numbers[n]});
                    if (found == names.end()) continue;
                    for (const std::string& name : found->second)
                        if (std::find(row.names.begin(), row.names.end(), name) == row.names.end())
                            row.names.push_back(name);
                }
                if (row.names.size() > 6) row.names.resize(6);
            }
            row.cat = "Caldwell";
            row.id = "C" + number;
            row.search.insert(row.search.begin(), {"Caldwell " + number, "C " + number});
            for (const Dso_Record* member : members) {
                const std::string other = designation_of(*member);
                if (other.empty()) continue;
                row.search.push_back(other);
                row.search.push_back(Without_Blanks(other));
            }
            Add_Object(std::move(row));
        }
        if (by_number.size() != 109 || by_number.begin()->first != 1 || by_number.rbegin()->first != 109)
            throw std::runtime_error(folder + "/catalog.dat does not hold the 109 Caldwell objects");
    }

    // The Hipparcos stars of Stellarium's star files, placed through the
    // KStars places of the stars the cross-identification gives an HD
    // number; the named stars are then found by their HIP numbers too.
    void Read_Hipparcos(const std::string& stellarium) {
        const std::string folder = stellarium + "/stars/default";
        const std::multimap<uint32_t, uint32_t> hip_to_hd = Read_Hip_To_Hd(folder + "/cross-id.dat");
        // Tables by number: the files hold some hundred thousand stars.
        std::vector<const Star_Row*> hd_place;
        for (const Star_Row& star : hd_stars_) {
            if (star.hd >= hd_place.size()) hd_place.resize(star.hd + 1, nullptr);
            hd_place[star.hd] = &star;
        }
        std::vector<const Star_Row*> hip_place;  // the first of a HIP number's HD stars that KStars places
        for (const auto& pair : hip_to_hd) {
            if (pair.second >= hd_place.size() || hd_place[pair.second] == nullptr) continue;
            if (pair.first >= hip_place.size()) hip_place.resize(pair.first + 1, nullptr);
            if (hip_place[pair.first] == nullptr) hip_place[pair.first] = hd_place[pair.second];
        }

        std::map<uint32_t, Star_Row> by_hip;  // Star_Row::hd holds the HIP number here
        for (const std::string& path : Hip_Star_Files(folder)) {
            uint32_t zones = 0;
            const std::vector<Hip_Record> records = Read_Hip_Star_File(path, zones);
            std::vector<std::vector<std::pair<int32_t, int32_t>>> offsets(zones);
            std::vector<std::vector<Vec3>> places(zones);
            for (const Hip_Record& r : records) {
                if (r.hip == 0 || r.hip >= hip_place.size() || hip_place[r.hip] == nullptr) continue;
                offsets[r.zone].emplace_back(r.x0, r.x1);
                places[r.zone].push_back(Unit_Vector(hip_place[r.hip]->ra, hip_place[r.hip]->dec));
            }
            std::vector<std::optional<Zone_Map>> maps(zones);
            for (const Hip_Record& r : records) {
                if (r.hip == 0) continue;
                if (!maps[r.zone])
                    maps[r.zone].emplace(offsets[r.zone], places[r.zone], path + " zone " + std::to_string(r.zone));
                Star_Row star;
                star.hd = r.hip;
                maps[r.zone]->Place(r.x0, r.x1, star.ra, star.dec);
                star.magnitude = r.magnitude;
                auto found = by_hip.find(r.hip);
                // Components that share a number: the brighter one stands for it.
                if (found == by_hip.end() || star.magnitude < found->second.magnitude) by_hip[r.hip] = star;
            }
        }
        if (by_hip.size() < 100000) throw std::runtime_error(folder + ": fewer Hipparcos stars than expected");
        for (const auto& entry : by_hip) hip_stars_.push_back(entry.second);

        for (const auto& pair : hip_to_hd) {
            if (by_hip.count(pair.first) == 0) continue;
            const auto range = named_by_hd_.equal_range(pair.second);
            for (auto it = range.first; it != range.second; ++it)
                objects_[it->second].search.push_back("HIP " + std::to_string(pair.first));
        }
    }

    // The star files of the Hipparcos stars, in the order of their names.
    static std::vector<std::string> Hip_Star_Files(const std::string& folder) {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 10 && name.compare(0, 6, "stars_") == 0 && std::isdigit(static_cast<unsigned char>(name[6])) &&
                name.compare(name.size() - 4, 4, ".cat") == 0) {
                const std::vector<char> head = Read_File_Head(entry.path().string(), 8);
                uint32_t magic, type;
                std::memcpy(&magic, head.data(), 4);
                std::memcpy(&type, head.data() + 4, 4);
                if (magic == 0x835F040Au && type == 0) paths.push_back(entry.path().string());
            }
        }
        std::sort(paths.begin(), paths.end());
        if (paths.empty()) throw std::runtime_error(folder + " holds no Hipparcos star file");
        return paths;
    }

    void Write(const std::string& output) {
        Sort_Objects();
        const std::string temporary = output + ".tmp";
        std::remove(temporary.c_str());
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("cannot create " + temporary);
        }
        {
            std::unique_ptr<sqlite3, int (*)(sqlite3*)> hold(db, sqlite3_close);
            Exec(db, "PRAGMA journal_mode = OFF");
            Exec(db, "BEGIN");
            Exec(db,
                 "CREATE TABLE 'Kvx-Objects-v1.4' (cat TEXT NOT NULL, id TEXT NOT NULL, desc TEXT, ra DOUBLE, dec "
                 "DOUBLE, V DOUBLE, n1 TEXT, n2 TEXT, n3 TEXT, n4 TEXT, n5 TEXT, n6 TEXT, search_data TEXT)");
            Exec(db, "CREATE TABLE 'Kvx-HD-Stars' (cat TEXT NOT NULL, id TEXT NOT NULL, desc TEXT, ra DOUBLE, dec "
                     "DOUBLE, V DOUBLE)");
            Exec(db, "CREATE TABLE 'Kvx-HIP-Stars' (cat TEXT NOT NULL, id TEXT NOT NULL, desc TEXT, ra DOUBLE, dec "
                     "DOUBLE, V DOUBLE)");
            Exec(db, "CREATE TABLE 'Kvx-Constellations-v1.0' (constellation TEXT NOT NULL, abbr TEXT NOT NULL)");

            Statement objects(db,
                              "INSERT INTO 'Kvx-Objects-v1.4' (cat, id, desc, ra, dec, V, n1, n2, n3, n4, n5, n6, "
                              "search_data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const Object_Row& row : objects_) {
                objects.Text(1, row.cat);
                objects.Text(2, row.id);
                objects.Text(3, row.desc);
                objects.Real(4, row.ra);
                objects.Real(5, row.dec);
                objects.Optional(6, row.magnitude);
                for (int n = 0; n < 6; ++n)
                    objects.Text(7 + n, size_t(n) < row.names.size() ? row.names[size_t(n)] : std::string());
                objects.Text(13, Search_Text(row));
                objects.Run();
            }
            Statement stars(db, "INSERT INTO 'Kvx-HD-Stars' (cat, id, desc, ra, dec, V) VALUES ('HD', ?, 'Star', ?, "
                                "?, ?)");
            for (const Star_Row& star : hd_stars_) {
                stars.Text(1, "HD" + std::to_string(star.hd));
                stars.Real(2, star.ra);
                stars.Real(3, star.dec);
                stars.Real(4, star.magnitude);
                stars.Run();
            }
            Statement hip(db, "INSERT INTO 'Kvx-HIP-Stars' (cat, id, desc, ra, dec, V) VALUES ('HIP', ?, 'Star', ?, "
                              "?, ?)");
            for (const Star_Row& star : hip_stars_) {
                hip.Text(1, "HIP" + std::to_string(star.hd));
                hip.Real(2, star.ra);
                hip.Real(3, star.dec);
                hip.Real(4, star.magnitude);
                hip.Run();
            }
            Statement constellations(db,
                                     "INSERT INTO 'Kvx-Constellations-v1.0' (constellation, abbr) VALUES (?, ?)");
            for (const auto& entry : constellations_) {
                constellations.Text(1, entry.second);
                constellations.Text(2, entry.first);
                constellations.Run();
            }
            // The searches compare ids and catalogue names without regard to case.
            Exec(db, "CREATE INDEX 'Kvx-Objects-Id' ON 'Kvx-Objects-v1.4' (id COLLATE NOCASE)");
            Exec(db, "CREATE INDEX 'Kvx-Objects-Cat' ON 'Kvx-Objects-v1.4' (cat COLLATE NOCASE)");
            Exec(db, "CREATE INDEX 'Kvx-HD-Id' ON 'Kvx-HD-Stars' (id COLLATE NOCASE)");
            Exec(db, "CREATE INDEX 'Kvx-HIP-Id' ON 'Kvx-HIP-Stars' (id COLLATE NOCASE)");
            Exec(db, "CREATE INDEX 'Kvx-Constellations-Abbr' ON 'Kvx-Constellations-v1.0' (abbr)");
            Exec(db, "COMMIT");
        }
        if (std::rename(temporary.c_str(), output.c_str()) != 0)
            throw std::runtime_error("cannot rename " + temporary + " to " + output);
        std::cout << "Object catalogue: " << objects_.size() << " objects, " << hd_stars_.size()
                  << " HD stars, " << hip_stars_.size()
                  << " HIP stars, " << constellations_.size() << " constellations\n";
    }

private:
    class Statement {
    public:
        Statement(sqlite3* db, const char* sql) : db_(db) {
            if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
        }
        ~Statement() { sqlite3_finalize(statement_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        void Text(int i, const std::string& text) {
            Check(sqlite3_bind_text(statement_, i, text.c_str(), -1, SQLITE_TRANSIENT));
        }
        void Real(int i, double value) { Check(sqlite3_bind_double(statement_, i, value)); }
        void Optional(int i, const std::optional<double>& value) {
            Check(value ? sqlite3_bind_double(statement_, i, *value) : sqlite3_bind_null(statement_, i));
        }
        void Run() {
            if (sqlite3_step(statement_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
            sqlite3_reset(statement_);
        }

    private:
        void Check(int result) {
            if (result != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
        }
        sqlite3* db_;
        sqlite3_stmt* statement_ = nullptr;
    };

    static void Exec(sqlite3* db, const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string reason = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(reason);
        }
    }

    void Add_Object(Object_Row row) {
        // The constellation, so that objects are found by it.
        const std::string abbr = maths_.Constellation_At(row.ra, row.dec);
        auto found = constellations_.find(abbr);
        if (found != constellations_.end()) {
            row.search.push_back(abbr);
            row.search.push_back(found->second);
        }
        objects_.push_back(std::move(row));
    }

    // Words the search looks in: the id, the type, the names, the aliases and
    // the constellation.
    static std::string Search_Text(const Object_Row& row) {
        std::vector<std::string> words = {row.id, row.desc};
        words.insert(words.end(), row.names.begin(), row.names.end());
        words.insert(words.end(), row.search.begin(), row.search.end());
        std::string text;
        for (size_t i = 0; i < words.size(); ++i) {
            if (std::find(words.begin(), words.begin() + long(i), words[i]) != words.begin() + long(i)) continue;
            if (!text.empty()) text += ' ';
            text += words[i];
        }
        return text;
    }

    // Catalogue by catalogue, each in the order of its numbers (M 2 before M 10).
    void Sort_Objects() {
        auto number = [](const std::string& id) {
            const std::string::size_type digits = id.find_first_of("0123456789");
            return digits == std::string::npos ? 0L : std::strtol(id.c_str() + digits, nullptr, 10);
        };
        std::stable_sort(objects_.begin(), objects_.end(), [&](const Object_Row& a, const Object_Row& b) {
            if (a.cat != b.cat) return a.cat < b.cat;
            const long na = number(a.id);
            const long nb = number(b.id);
            if (na != nb) return na < nb;
            return a.id < b.id;
        });
    }

    std::string folder_;
    std::map<std::string, std::string> constellations_;
    Korvinex_INDI::maths maths_;
    std::vector<Object_Row> objects_;
    std::vector<Star_Row> hd_stars_;
    std::vector<Star_Row> hip_stars_;                  // Star_Row::hd holds the HIP number
    std::map<std::string, size_t> designations_;       // "NGC 869" -> its entry in objects_
    std::multimap<uint32_t, size_t> named_by_hd_;      // HD number -> its named star in objects_
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " <kstars data folder> <stellarium data folder> <output file>\n";
        return 2;
    }
    try {
        Builder builder(argv[1]);
        builder.Add_Solar_System();
        builder.Read_Deep_Sky();
        builder.Read_Caldwell(argv[2]);
        builder.Read_Stars();
        builder.Read_Hipparcos(argv[2]);
        builder.Write(argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "make_catalogue: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
