#pragma once
// The header of a FITS file as the writer tests read it back with CFITSIO.

#include <gtest/gtest.h>

#include <fitsio.h>
#include <map>
#include <string>

namespace kvx_test {

// The header of a FITS file as keyword -> raw value text (strings unquoted),
// read with CFITSIO, plus the image parameters.
struct Fits_Header {
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> comments;
    int bitpix = 0;
    int naxis = 0;
    long long axes[3] = {0, 0, 0};
    bool Has(const std::string& k) const { return values.count(k) != 0; }
    std::string operator[](const std::string& k) const { return Has(k) ? values.at(k) : "<missing>"; }
    double Number(const std::string& k) const { return std::stod(values.at(k)); }
};

inline Fits_Header Read_Header(const std::string& path) {
    Fits_Header h;
    int status = 0;
    fitsfile* f = nullptr;
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    EXPECT_EQ(status, 0) << path;
    if (status) return h;
    int count = 0;
    fits_get_hdrspace(f, &count, nullptr, &status);
    for (int i = 1; i <= count; ++i) {
        char name[FLEN_KEYWORD], value[FLEN_VALUE], comment[FLEN_COMMENT];
        fits_read_keyn(f, i, name, value, comment, &status);
        std::string v = value;
        if (!v.empty() && v.front() == '\'') {
            char text[FLEN_VALUE];
            int s2 = 0;
            fits_read_key(f, TSTRING, name, text, nullptr, &s2);
            v = text;
        }
        h.values[name] = v;
        h.comments[name] = comment;
    }
    fits_get_img_paramll(f, 3, &h.bitpix, &h.naxis, h.axes, &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
    return h;
}

}  // namespace kvx_test
