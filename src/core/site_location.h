#pragma once
// The observing site; the site location dialog and the location database
// fill it, the mount client and the object and astrometry dialogs read it.

#include <cstdint>
#include <string>

struct Site_Location {
    double latitude = 51.476852;  // degrees, north positive
    double longitude = -0.0005;   // degrees, east positive
    int32_t elevation = 46;
    int32_t units = 0;  // 0 metres, 1 feet
    bool set = false;   // a location was chosen
    std::string profile_name;
};
