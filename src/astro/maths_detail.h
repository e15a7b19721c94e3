#pragma once
// Small sums shared by the astronomy calculations; not for other callers.

#include <libnova/libnova.h>

namespace Korvinex_INDI {
namespace maths_detail {

// Where a position stands in the sky of the site at julian_date (libnova's
// azimuth, from the south).
ln_hrz_posn Horizontal(double ra, double dec, double latitude, double longitude, double julian_date);

// 10 x value to the nearest whole number (halves away from zero), over 10;
// never -0.
double One_Decimal(double value);

}  // namespace maths_detail
}  // namespace Korvinex_INDI
