// The object catalogue: the installed catalogue (read through main_db) and
// the user's own objects (second_db), searched, looked up and added to.

#include <boost/lexical_cast.hpp>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "astro/maths.h"
#include "profiles/kvx_database.h"

namespace {

// Tests a fixed ASCII set without asking the locale. The bytes of a multi-byte UTF-8 character
// never match, so such characters pass through whole.
bool Is_Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Removes inner blanks as well as those at the ends, so "NGC 7000" becomes "NGC7000".
// Search_Objects and Add_Custom_Object both use it, which makes a typed id and a stored custom id
// agree.
std::string Without_Blanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!Is_Blank(c)) out += c;
    return out;
}

// Changes single bytes only and never the length. Search_Objects relies on that: it finds the "*"
// in the original term and erases at the same position in the upper-case copy.
std::string Upper_Ascii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The failure value of maths::Parse_Colon_Coordinate.
constexpr double Parse_Failure = -9999.9;

}  // namespace

// Off in a new instance and kept per instance. The next search or lookup reads it; a "*" listing
// does not depend on it.
void Kvx_Database::Set_Star_Catalogues(bool on) { star_catalogues = on; }

// Runs a series of statements that all report into the one vector, exact ids before text matches
// and the installed catalogue before the user's objects. A failing statement throws, and the ones
// after it do not run. An empty term returns before any slot is set.
void Kvx_Database::Search_Objects(const std::string& term, std::vector<std::string>& results) {
    if (term.empty()) return;
    std::string key = Upper_Ascii(term);
    {
        // Held only for the assignment. A std::mutex cannot be locked twice by one thread, so the
        // block ends before any statement runs.
        std::lock_guard<std::mutex> hold(result_lock);
        out_rows = &results;
    }
    Slot_Guard guard(*this);
    const bool blank = false;

    const std::string::size_type star = term.find('*');
    if (star == std::string::npos) {
        // The key serves the exact id queries: "m 31" is looked up as "M31". The term itself stays
        // as typed for the text search below.
        key = Without_Blanks(key);
        if (star_catalogues) {
            Run_Statement(main_db, "SELECT cat, id, desc, ra, dec FROM 'Kvx-HD-Stars' WHERE id = ? COLLATE NOCASE",
                          {{&key, false}}, &Kvx_Database::On_Row_Object, blank);
            Run_Statement(main_db, "SELECT cat, id, desc, ra, dec FROM 'Kvx-HIP-Stars' WHERE id = ? COLLATE NOCASE",
                          {{&key, false}}, &Kvx_Database::On_Row_Object, blank);
        }
        Run_Statement(main_db,
                      "SELECT cat, id, desc, ra, dec FROM 'Kvx-Objects-v1.4' WHERE id = ? COLLATE NOCASE",
                      {{&key, false}}, &Kvx_Database::On_Row_Object, blank);
        // LIKE ignores ASCII case by default, so the term needs no upper-casing here. Its blanks
        // stay, because names such as "Orion Nebula" contain them.
        const std::string pattern = "%" + term + "%";
        // The second condition drops the row whose id is the term itself: for "m31" the query
        // before this one has already delivered M31.
        Run_Statement(main_db,
                      "SELECT cat, id, desc, ra, dec FROM 'Kvx-Objects-v1.4' WHERE search_data LIKE ? AND id <> ? "
                      "COLLATE NOCASE",
                      {{&pattern, false}, {&term, false}}, &Kvx_Database::On_Row_Object, blank);
        Run_Statement(second_db,
                      "SELECT cat, id, desc, ra, dec FROM 'Kvx-Objects-Custom' WHERE id = ? COLLATE NOCASE",
                      {{&key, false}}, &Kvx_Database::On_Row_Object, blank);
        Run_Statement(second_db, "SELECT cat, id, desc, ra, dec FROM 'Kvx-Objects-Custom' WHERE n LIKE ?",
                      {{&pattern, false}}, &Kvx_Database::On_Row_Object, blank);
        return;
    }

    // A catalogue listing: the first "*" goes, then every blank.
    key.erase(star, 1);
    // The upper-casing done at the top matters for the two comparisons that follow; the SQL
    // ignores case anyway. "m *" becomes "M" and then "Messier", while "ngc*" stays "NGC" and is
    // used as the catalogue name directly.
    key = Without_Blanks(key);
    if (key == "M") key = "Messier";
    if (key == "C") key = "Caldwell";
    // A listing asks only the general table and the custom one, never the two star tables.
    Run_Statement(main_db, "SELECT cat, id, desc, ra, dec FROM 'Kvx-Objects-v1.4' WHERE cat = ? COLLATE NOCASE",
                  {{&key, false}}, &Kvx_Database::On_Row_Object, blank);
    Run_Statement(second_db, "SELECT cat, id, desc, ra, dec FROM 'Kvx-Objects-Custom' WHERE cat = ? COLLATE NOCASE",
                  {{&key, false}}, &Kvx_Database::On_Row_Object, blank);
}

// Expects the id in its stored form, as a search returns it, since blanks are not removed here.
// The star tables are chosen by an upper-case "HD" or "HIP" at the start of the id, not by cat.
void Kvx_Database::Find_Object(const std::string& cat, const std::string& id, std::vector<std::string>& results) {
    Slot_Guard guard(*this);
    out_rows = &results;
    const bool blank = false;
    if (star_catalogues && id.compare(0, 2, "HD") == 0) {
        Run_Statement(main_db, "SELECT cat, id, ra, dec, desc, V FROM 'Kvx-HD-Stars' WHERE id = ? COLLATE NOCASE",
                      {{&id, false}}, &Kvx_Database::On_Row_Object, blank);
    } else if (star_catalogues && id.compare(0, 3, "HIP") == 0) {
        Run_Statement(main_db, "SELECT cat, id, ra, dec, desc, V FROM 'Kvx-HIP-Stars' WHERE id = ? COLLATE NOCASE",
                      {{&id, false}}, &Kvx_Database::On_Row_Object, blank);
    }
    // Each fallback runs only while the vector is empty, so the caller must pass an empty one.
    // With entries already in it, neither the general nor the custom table is asked.
    if (results.empty())
        Run_Statement(main_db, "SELECT cat, id, ra, dec, desc, V FROM 'Kvx-Objects-v1.4' WHERE id = ? AND cat = ?",
                      {{&id, false}, {&cat, false}}, &Kvx_Database::On_Row_Object, blank);
    if (results.empty())
        Run_Statement(second_db,
                      "SELECT cat, id, ra, dec, desc, V FROM 'Kvx-Objects-Custom' WHERE id = ? AND cat = ?",
                      {{&id, false}, {&cat, false}}, &Kvx_Database::On_Row_Object, blank);
}

void Kvx_Database::Get_Object_Names(const std::string& cat, const std::string& id,
                                    std::vector<std::string>& names) {
    Slot_Guard guard(*this);
    out_rows = &names;
    Run_Statement(main_db, "SELECT n1, n2, n3, n4, n5, n6 FROM 'Kvx-Objects-v1.4' WHERE id = ? AND cat = ?",
                  {{&id, false}, {&cat, false}}, &Kvx_Database::On_Row_Object, false);
    // Custom objects keep their names in the single column n, where the installed catalogue has
    // six. The fallback needs the vector to be empty on entry.
    if (names.empty())
        Run_Statement(second_db, "SELECT n FROM 'Kvx-Objects-Custom' WHERE id = ? AND cat = ?",
                      {{&id, false}, {&cat, false}}, &Kvx_Database::On_Row_Object, false);
}

void Kvx_Database::Get_Constellation_Name(const std::string& abbr, wxString& name) {
    Slot_Guard guard(*this);
    out_constellation = &name;
    Run_Statement(main_db, "SELECT constellation FROM 'Kvx-Constellations-v1.0' WHERE abbr = ?",
                  {{&abbr, false}}, &Kvx_Database::On_Row_Object);
}

// Here cat alone selects a star table, unlike Find_Object, and a star missing from it is not
// looked for elsewhere. With the star catalogues off, "HD" and "HIP" are ordinary catalogue names
// for the general tables.
void Kvx_Database::Get_Object_Position(const std::string& cat, const std::string& id, double& ra, double& dec) {
    std::vector<std::string> found;
    Slot_Guard guard(*this);
    out_rows = &found;
    if (star_catalogues && (cat == "HD" || cat == "HIP")) {
        const char* sql = cat == "HD" ? "SELECT ra, dec FROM 'Kvx-HD-Stars' WHERE id = ?"
                                      : "SELECT ra, dec FROM 'Kvx-HIP-Stars' WHERE id = ?";
        Run_Statement(main_db, sql, {{&id, false}}, &Kvx_Database::On_Row_Object);
    } else {
        Run_Statement(main_db, "SELECT ra, dec FROM 'Kvx-Objects-v1.4' WHERE id = ? AND cat = ?",
                      {{&id, false}, {&cat, false}}, &Kvx_Database::On_Row_Object);
        if (found.empty())
            Run_Statement(second_db, "SELECT ra, dec FROM 'Kvx-Objects-Custom' WHERE id = ? AND cat = ?",
                          {{&id, false}, {&cat, false}}, &Kvx_Database::On_Row_Object);
    }
    // No matching row leaves the vector empty. This check must stay ahead of the two index
    // accesses below.
    if (found.size() < 2) throw std::out_of_range("The object " + cat + " " + id + " is not in the catalogue.");
    // Both texts are converted before either output is written, so a text that is not a number
    // throws and leaves ra and dec as the caller had them.
    const double found_ra = boost::lexical_cast<double>(found[0]);
    const double found_dec = boost::lexical_cast<double>(found[1]);
    ra = found_ra;
    dec = found_dec;
}

void Kvx_Database::Add_Custom_Object(const std::vector<std::string>& fields) {
    if (fields.size() < 6) throw std::out_of_range("A custom object needs six fields.");
    Korvinex_INDI::maths maths;
    // Parsed and checked before anything is written. The finite test in the condition below is
    // needed besides the ranges, because every ordering comparison with NaN is false and would let
    // it through.
    const double ra = maths.Parse_Colon_Coordinate(fields[4], 0);
    const double dec = maths.Parse_Colon_Coordinate(fields[5], 1);
    // An object stored with a position that cannot be on the sky could never
    // be shown, and custom objects cannot be removed: refuse it.
    if (ra == Parse_Failure || dec == Parse_Failure || !std::isfinite(ra) || !std::isfinite(dec) || ra < 0.0 ||
        ra >= 360.0 || dec < -90.0 || dec > 90.0)
        Throw_Error("The right ascension or declination of the object is not valid.");
    // Six significant digits are kept: 279.23473 is stored as 279.235, so from 100 degrees upwards
    // the step is 0.001 degree.
    const std::string ra_text = Number_Text(ra);
    const std::string dec_text = Number_Text(dec);
    const std::string id = Without_Blanks(fields[0]);
    // The bound order follows the column list, not the order of the input: type goes to desc,
    // magnitude to V and the common name, second in the input, comes last as n. The catalogue name
    // is always CUSTOM.
    Run_Statement(second_db,
                  "INSERT INTO 'Kvx-Objects-Custom' (cat, id, ra, dec, desc, V, n) VALUES ('CUSTOM', ?, ?, ?, ?, ?, "
                  "?)",
                  {{&id, false}, {&ra_text, false}, {&dec_text, false}, {&fields[2], false}, {&fields[3], false},
                   {&fields[1], false}},
                  nullptr);
}
