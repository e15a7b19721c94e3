#pragma once
// The sky of the mount tests: the astronomy clock fixed at a moment of night
// or of day at Greenwich, and the right ascension at the zenith then, so
// that a test knows which targets stand above the horizon and whether the
// Sun is up, whatever the time the test runs at.

#include <ctime>

#include <libnova/julian_day.h>
#include <libnova/sidereal_time.h>

#include "astro/astro_clock.h"
#include "core/records.h"
#include "core/site_location.h"

namespace kvx_test {

class Fixed_Sky {
public:
    // 5 March 2026 at 00:00 UTC (night) or 12:00 UTC (day).
    static constexpr std::time_t Night = 1772668800;
    static constexpr std::time_t Noon = Night + 12 * 3600;

    explicit Fixed_Sky(std::time_t moment) : moment_(moment) {
        Korvinex::Set_Astro_Clock(moment);
        site.latitude = 51.476852;
        site.longitude = -0.0005;
        settings.Utc_Offset = 0.0;
        settings.Dst_Hours = 0.0;
    }
    ~Fixed_Sky() { Korvinex::Use_System_Clock(); }
    Fixed_Sky(const Fixed_Sky&) = delete;
    Fixed_Sky& operator=(const Fixed_Sky&) = delete;

    // The right ascension (degrees) on the site's meridian at the moment;
    // at the site's latitude as declination it is the zenith.
    double Zenith_Ra() const {
        std::time_t moment = moment_;
        const double sidereal_hours = ln_get_mean_sidereal_time(ln_get_julian_from_timet(&moment));
        double ra = sidereal_hours * 15.0 + site.longitude;
        while (ra < 0) ra += 360.0;
        while (ra >= 360.0) ra -= 360.0;
        return ra;
    }
    double Zenith_Dec() const { return site.latitude; }

    Site_Location site;
    Adv_Config settings;

private:
    std::time_t moment_;
};

}  // namespace kvx_test
