// The sky-object browser searches on every change of its search text: each
// search of the installed catalogue must answer well within a keystroke
// (under 50 ms for a search of the whole catalogue).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <wx/init.h>

#include "astro/maths.h"
#include "core/paths.h"
#include "profiles/kvx_database.h"
#include "profiles/object_listing.h"

namespace {

// The staged catalogue, and a home of its own for the custom objects file.
struct Catalogue_Setup {
    Catalogue_Setup() {
        char pattern[] = "/tmp/kvx_bench_home_XXXXXX";
        home = mkdtemp(pattern);
        setenv("HOME", home.c_str(), 1);
        std::filesystem::create_directories(home + "/.Korvinex");
        Override_Executable_Folder(std::string(KVX_STAGE_DIR) + "/bin");
    }
    ~Catalogue_Setup() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    wxInitializer toolkit;
    std::string home;
};

Catalogue_Setup& Setup() {
    static Catalogue_Setup setup;
    return setup;
}

void Search(benchmark::State& state, const char* term, bool stars) {
    Setup();
    Kvx_Database db(Kvx_Database::Object_Catalogue);
    db.Set_Star_Catalogues(stars);
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> results;
        db.Search_Objects(term, results);
        rows = results.size() / 5;
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["rows"] = double(rows);
}

// What the browser does for every row of a result before the list shows
// it: the position from its texts, whether it is above the horizon at the
// site, and the texts of its columns (the list control's own inserts are
// not counted).
void Search_And_Rows(benchmark::State& state, const char* term, bool stars) {
    Setup();
    Kvx_Database db(Kvx_Database::Object_Catalogue);
    db.Set_Star_Catalogues(stars);
    Korvinex_INDI::maths maths;
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> results;
        db.Search_Objects(term, results);
        int visible = 0;
        for (size_t i = 0; i + 5 <= results.size(); i += 5) {
            const double ra = Listing_Number(results[i + 3]);
            const double dec = Listing_Number(results[i + 4]);
            visible += maths.Is_Above_Horizon(ra, dec, 52.0, 0.5) ? 1 : 0;
            for (size_t column = 0; column < 3; ++column)
                benchmark::DoNotOptimize(Listing_Text(results[i + column]));
            benchmark::DoNotOptimize(Listing_Coordinate(maths, 0, true, ra));
            benchmark::DoNotOptimize(Listing_Coordinate(maths, 1, false, dec));
        }
        rows = results.size() / 5;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["rows"] = double(rows);
}

}  // namespace

BENCHMARK_CAPTURE(Search, id_m31, "m 31", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, id_m31_with_stars, "m 31", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, name_andromeda, "andromeda", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, hd_star_with_stars, "hd 48915", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, listing_ngc, "NGC*", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, constellation_orion, "Orion", true)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Search_And_Rows, browser_listing_ngc, "NGC*", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search_And_Rows, browser_name_orion, "Orion", true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
