// Builds the installed object catalogue from the sky data Debian packages
// with KStars (package kstars-data, folder /usr/share/kstars):
//   OpenNGC.kscat    the OpenNGC catalogue of NGC and IC objects (SQLite),
//                    with their Messier numbers and common names
//   namedstars.dat,  the bright stars with their HD numbers (KStars'
//   unnamedstars.dat binary star files) and, in starnames.dat, the
//   starnames.dat    names of the named ones
//   cnames.dat       the constellations' abbreviations and names
// The file is written whole under a temporary name and renamed, with every
// row in a fixed order, so the same input always gives the same bytes.
//
// make_catalogue <kstars data folder> <output file>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
            Add_Object(std::move(row));
        }
        for (size_t i = 0; i < unnamed.Count(); ++i) keep(Read_Star(unnamed, i));
        for (const auto& entry : by_hd) hd_stars_.push_back(entry.second);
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
                  << " HD stars, " << constellations_.size() << " constellations\n";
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
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <kstars data folder> <output file>\n";
        return 2;
    }
    try {
        Builder builder(argv[1]);
        builder.Add_Solar_System();
        builder.Read_Deep_Sky();
        builder.Read_Stars();
        builder.Write(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "make_catalogue: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
