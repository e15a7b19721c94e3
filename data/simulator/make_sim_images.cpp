// Draws the pictures of the four simulated cameras and writes them as 16-bit
// FITS images, so that the simulated camera has something to show without
// shipping any photograph:
//   horse.fits    colour  640 x 480  a banded planet with its moons
//   monkey.fits   mono    640 x 480  a resolution target
//   spagneb.fits  mono    640 x 480  a star field crossed by faint filaments
//   m27.fits      colour  480 x 360  a bipolar planetary nebula among stars
// Every picture comes from a fixed seed: the same program writes the same
// bytes each time.
//
// Usage: make_sim_images <folder>

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim_scene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Samples in linear units (0 black, 1 full scale), plane after plane.
struct Picture {
    int width = 0;
    int height = 0;
    int planes = 1;
    std::vector<double> samples;

    Picture(int w, int h, int p)
        : width(w), height(h), planes(p), samples(static_cast<std::size_t>(w) * h * p, 0.0) {}
    double& at(int x, int y, int p = 0) {
        return samples[(static_cast<std::size_t>(p) * height + y) * width + x];
    }
};

// A small generator of our own, so that the pictures do not depend on how a
// standard library spreads its random numbers.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    // Close to a normal spread of the given width (a sum of four uniforms).
    double Noise(double sigma) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += Uniform();
        return (sum - 2.0) * std::sqrt(3.0) * sigma;
    }

private:
    uint64_t state_;
};

struct Colour {
    double r, g, b;
};

// Adds a star (a gaussian spot) of the given peak to every plane, tinted by
// the colour on a colour picture.
void Add_Star(Picture& picture, double cx, double cy, double sigma, double peak, const Colour& tint) {
    const int reach = static_cast<int>(std::ceil(4.0 * sigma));
    const int x0 = std::max(0, static_cast<int>(std::floor(cx)) - reach);
    const int x1 = std::min(picture.width - 1, static_cast<int>(std::floor(cx)) + reach + 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(cy)) - reach);
    const int y1 = std::min(picture.height - 1, static_cast<int>(std::floor(cy)) + reach + 1);
    const double tints[3] = {tint.r, tint.g, tint.b};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const double a = peak * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            if (picture.planes == 1)
                picture.at(x, y) += a;
            else
                for (int p = 0; p < 3; ++p) picture.at(x, y, p) += a * tints[p];
        }
    }
}

// A scattering of stars, many faint and few bright.
void Add_Star_Field(Picture& picture, Random& random, int count, double sigma, double brightest) {
    for (int i = 0; i < count; ++i) {
        const double x = random.Uniform(0, picture.width);
        const double y = random.Uniform(0, picture.height);
        const double magnitude = random.Uniform(0.0, 7.0);
        const double peak = brightest * std::pow(10.0, -0.4 * magnitude);
        const double warmth = random.Uniform(-1.0, 1.0);  // blue-white to orange
        const Colour tint{1.0 + 0.15 * warmth, 1.0, 1.0 - 0.25 * warmth};
        Add_Star(picture, x, y, sigma * (1.0 + 0.3 * (7.0 - magnitude) / 7.0), peak, tint);
    }
}

// Smooth value noise in [0, 1): random values on a grid of the given cell
// size, blended between the grid points.
class Value_Noise {
public:
    Value_Noise(Random& random, int width, int height, double cell)
        : cell_(cell),
          columns_(static_cast<int>(width / cell) + 2),
          rows_(static_cast<int>(height / cell) + 2),
          grid_(static_cast<std::size_t>(columns_) * rows_) {
        for (double& v : grid_) v = random.Uniform();
    }
    double At(double x, double y) const {
        const double gx = x / cell_;
        const double gy = y / cell_;
        const int ix = std::clamp(static_cast<int>(gx), 0, columns_ - 2);
        const int iy = std::clamp(static_cast<int>(gy), 0, rows_ - 2);
        const double fx = Smooth(gx - ix);
        const double fy = Smooth(gy - iy);
        const double top = Cell(ix, iy) + (Cell(ix + 1, iy) - Cell(ix, iy)) * fx;
        const double bottom = Cell(ix, iy + 1) + (Cell(ix + 1, iy + 1) - Cell(ix, iy + 1)) * fx;
        return top + (bottom - top) * fy;
    }

private:
    static double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }
    double Cell(int x, int y) const { return grid_[static_cast<std::size_t>(y) * columns_ + x]; }
    double cell_;
    int columns_;
    int rows_;
    std::vector<double> grid_;
};

void Add_Noise(Picture& picture, Random& random, double sigma) {
    for (double& v : picture.samples) v += random.Noise(sigma);
}

// The planet of the simulated cameras of the makers' libraries, taken as a
// 16-bit RGB frame from the same frame generator.
Picture Draw_Planet() {
    kvx_sim::Camera_Model model;
    model.name = "Simulator";
    model.width = 640;
    model.height = 480;
    model.colour = true;
    model.adc_bits = 16;
    kvx_sim::Frame_Geometry geometry;
    geometry.width = model.width;
    geometry.height = model.height;
    geometry.layout = kvx_sim::Pixel_Layout::Rgb48;
    geometry.msb_aligned = true;
    kvx_sim::Exposure_Settings settings;
    settings.exposure_us = 20000.0;
    kvx_sim::Frame_Content content;
    content.kind = kvx_sim::Content::Sky;
    content.noise = true;

    std::vector<uint8_t> frame(kvx_sim::Frame_Bytes(geometry));
    kvx_sim::Frame_Generator generator(model);
    // A quarter of the drift circle: the planet sits near the middle.
    generator.Render(geometry, settings, content, 5.0, frame.data());

    Picture picture(geometry.width, geometry.height, 3);
    for (int y = 0; y < geometry.height; ++y)
        for (int x = 0; x < geometry.width; ++x)
            for (int p = 0; p < 3; ++p) {
                const std::size_t i = 2 * (3 * (static_cast<std::size_t>(y) * geometry.width + x) + p);
                picture.at(x, y, p) = (frame[i] | (frame[i + 1] << 8)) / 65535.0;
            }
    return picture;
}

// Reflectance of the resolution target at a point: a Siemens star, groups of
// bars narrowing from 8 to 1 pixel in both directions, a grey wedge and a
// frame, black on white.
double Target_Value(double x, double y) {
    constexpr double white = 0.85;
    constexpr double black = 0.04;
    // Frame.
    if (x < 6 || x >= 634 || y < 6 || y >= 474) return black;
    if (x < 10 || x >= 630 || y < 10 || y >= 470) return white;

    // Siemens star of 36 black spokes.
    const double sx = x - 165.0;
    const double sy = y - 190.0;
    const double r = std::sqrt(sx * sx + sy * sy);
    if (r < 140.0) {
        if (r < 3.0) return white;
        const double spoke = std::atan2(sy, sx) / (2.0 * kPi) * 72.0;
        return (static_cast<int>(std::floor(spoke)) & 1) ? black : white;
    }
    if (r < 144.0) return black;

    // Bar groups: three bars and two gaps of each width, the vertical bars
    // above the horizontal ones.
    const int widths[] = {8, 6, 4, 3, 2, 1};
    double left = 330.0;
    for (int w : widths) {
        const double size = 5.0 * w;
        if (x >= left && x < left + size) {
            if (y >= 40.0 && y < 40.0 + 3.0 * size)  // vertical bars
                return (static_cast<int>(std::floor((x - left) / w)) & 1) ? white : black;
            if (y >= 200.0 && y < 200.0 + size)  // horizontal bars
                return (static_cast<int>(std::floor((y - 200.0) / w)) & 1) ? white : black;
        }
        left += size + 12.0;
    }

    // A ring of fixed width for focusing.
    const double fx = x - 500.0;
    const double fy = y - 320.0;
    const double fr = std::sqrt(fx * fx + fy * fy);
    if (fr >= 40.0 && fr < 48.0) return black;
    if (fr < 14.0) return black;

    // Grey wedge of 16 steps along the bottom.
    if (y >= 410.0 && y < 455.0 && x >= 30.0 && x < 610.0) {
        const int step = static_cast<int>((x - 30.0) / (580.0 / 16.0));
        return black + (white - black) * step / 15.0;
    }
    return white;
}

Picture Draw_Resolution_Target(Random& random) {
    Picture picture(640, 480, 1);
    constexpr int sub = 4;  // samples per pixel side
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            double sum = 0.0;
            for (int j = 0; j < sub; ++j)
                for (int i = 0; i < sub; ++i)
                    sum += Target_Value(x + (i + 0.5) / sub, y + (j + 0.5) / sub);
            // Slightly darker corners, as through a lens.
            const double dx = (x - 320.0) / 400.0;
            const double dy = (y - 240.0) / 400.0;
            picture.at(x, y) = sum / (sub * sub) * (1.0 - 0.25 * (dx * dx + dy * dy));
        }
    Add_Noise(picture, random, 0.004);
    return picture;
}

// Stars over a dark sky crossed by long thin wandering filaments.
Picture Draw_Filament_Field(Random& random) {
    Picture picture(640, 480, 1);
    Picture glow(picture.width, picture.height, 1);
    for (int f = 0; f < 14; ++f) {
        double x = random.Uniform(0, picture.width);
        double y = random.Uniform(0, picture.height);
        double heading = random.Uniform(0, 2.0 * kPi);
        const int steps = static_cast<int>(random.Uniform(250, 700));
        const double strength = random.Uniform(0.4, 1.0);
        for (int s = 0; s < steps; ++s) {
            heading += random.Uniform(-0.12, 0.12);
            x += std::cos(heading);
            y += std::sin(heading);
            if (s % 2 == 0) Add_Star(glow, x, y, 2.2, strength, Colour{1, 1, 1});
        }
    }
    const double strongest = *std::max_element(glow.samples.begin(), glow.samples.end());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.at(x, y) = 0.03 + 0.01 * y / picture.height + 0.12 * std::sqrt(glow.at(x, y) / strongest);
    Add_Star_Field(picture, random, 700, 1.1, 1.2);
    Add_Noise(picture, random, 0.003);
    return picture;
}

// A planetary nebula: a reddish oval shell with two bright green-blue lobes
// across its middle, a hot central star and field stars around it.
Picture Draw_Nebula(Random& random) {
    Picture picture(480, 360, 3);
    const Value_Noise coarse(random, picture.width, picture.height, 24.0);
    const Value_Noise fine(random, picture.width, picture.height, 7.0);
    const double cx = 240.0;
    const double cy = 180.0;
    const double axis = 0.45;  // radians: the direction of the lobes
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            // Coordinates along and across the lobe axis.
            const double u = dx * std::cos(axis) + dy * std::sin(axis);
            const double v = -dx * std::sin(axis) + dy * std::cos(axis);
            const double shell = std::sqrt((u / 125.0) * (u / 125.0) + (v / 100.0) * (v / 100.0));
            const double texture = 0.65 + 0.25 * coarse.At(x, y) + 0.2 * fine.At(x, y);
            double red = 0.0;
            double oxygen = 0.0;
            if (shell < 1.25) {
                // Outer halo, brightest at the rim of the oval.
                const double rim = std::exp(-std::pow((shell - 0.95) / 0.18, 2.0));
                red = (0.18 * (1.0 - std::min(shell, 1.0) * 0.5) + 0.22 * rim) * texture;
                // Inner lobes: an hourglass along u, pinched across v.
                const double angle = std::atan2(v, u);
                const double lobe = std::pow(std::cos(angle), 2.0);
                const double inner = std::exp(-std::pow(shell / 0.75, 4.0));
                oxygen = 0.55 * inner * (0.35 + 0.65 * lobe) * texture;
                red += 0.12 * inner * lobe * texture;
            }
            picture.at(x, y, 0) = 0.02 + red + 0.05 * oxygen;
            picture.at(x, y, 1) = 0.022 + 0.08 * red + 0.75 * oxygen;
            picture.at(x, y, 2) = 0.028 + 0.05 * red + 0.6 * oxygen;
        }
    Add_Star(picture, cx, cy, 1.4, 0.8, Colour{0.85, 0.9, 1.0});
    Add_Star_Field(picture, random, 300, 1.0, 1.0);
    Add_Noise(picture, random, 0.004);
    return picture;
}

// Writes the picture to a new file beside the target, then puts it in
// place, so that a failed run leaves no half-written image behind.
bool Write_Fits(const std::string& path, const Picture& picture, const char* object) {
    const std::string temporary = path + ".part";
    std::remove(temporary.c_str());
    std::vector<uint16_t> samples(picture.samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(std::lround(std::clamp(picture.samples[i], 0.0, 1.0) * 65535.0));

    int status = 0;
    fitsfile* file = nullptr;
    long axes[3] = {picture.width, picture.height, picture.planes};
    const int naxis = picture.planes == 1 ? 2 : 3;
    char object_text[FLEN_VALUE];
    std::snprintf(object_text, sizeof object_text, "%s", object);
    char comment[] = "Drawn by the simulated camera's image maker";
    if (fits_create_diskfile(&file, temporary.c_str(), &status) == 0) {
        fits_create_img(file, USHORT_IMG, naxis, axes, &status);
        fits_update_key(file, TSTRING, "OBJECT", object_text, nullptr, &status);
        fits_write_comment(file, comment, &status);
        fits_write_img(file, TUSHORT, 1, static_cast<LONGLONG>(samples.size()), samples.data(), &status);
        int close_status = 0;
        fits_close_file(file, &close_status);
        if (status == 0) status = close_status;
    }
    if (status != 0) {
        char text[FLEN_STATUS] = {0};
        fits_get_errstatus(status, text);
        std::fprintf(stderr, "make_sim_images: cannot write %s: %s\n", temporary.c_str(), text);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(("make_sim_images: cannot rename " + temporary + " to " + path).c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    Random random(0x4B56585F53494D31ull);
    bool ok = Write_Fits(folder + "horse.fits", Draw_Planet(), "Banded planet");
    ok = Write_Fits(folder + "monkey.fits", Draw_Resolution_Target(random), "Resolution target") && ok;
    ok = Write_Fits(folder + "spagneb.fits", Draw_Filament_Field(random), "Star field with filaments") && ok;
    ok = Write_Fits(folder + "m27.fits", Draw_Nebula(random), "Planetary nebula") && ok;
    return ok ? 0 : 1;
}
