#pragma once
// Demosaic of raw colour-filter-array frames: one sample per pixel in a 2x2
// Bayer layout in, three samples per pixel out, with nearest neighbour,
// bilinear, high-quality linear (Malvar, He and Cutler) or adaptive
// homogeneity-directed (Hirakawa and Parks) interpolation, for 8-bit and
// 16-bit samples. One engine lives inside every capture engine and is called
// on the capture thread for every raw frame.
//
// The output holds the colour the pattern names "red" first and "blue" last.
// A capture engine that needs blue-green-red pixels (the AVI and BMP outputs)
// hands in the pattern with red and blue exchanged (RGGB <-> BGGR,
// GBRG <-> GRBG).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/worker_pool.h"


// Colour layout of the 2x2 cell: row 0 then row 1. The numbers are the ones
// the camera processors report and the capture engine keeps.
enum Bayer_Pattern_Id : int {
    Bayer_RGGB = 0,
    Bayer_BGGR = 1,
    Bayer_GBRG = 2,
    Bayer_GRBG = 3,
};

enum Debayer_Algorithm_Id : int {
    Debayer_Nearest = 1024,
    Debayer_Bilinear = 1025,
    Debayer_Hq_Linear = 1026,
    Debayer_Ahd = 1027,
};

// The single-pass kernels, on the calling thread: they write output rows
// row_begin .. row_end - 1 of a width x height frame (reading the raw rows
// around them), width x 3 samples per row. The frame each leaves around its
// result is written as 0: the last row and column for nearest neighbour, one
// pixel for bilinear, two for high-quality linear. clip_max is the largest
// value of the 16-bit high-quality linear kernel; the 8-bit one clips at 255.
void Demosaic_Nearest_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height, int row_begin,
                        int row_end);
void Demosaic_Nearest_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height, int row_begin,
                         int row_end);
void Demosaic_Bilinear_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height, int row_begin,
                         int row_end);
void Demosaic_Bilinear_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height, int row_begin,
                          int row_end);
void Demosaic_Hq_Linear_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height, int row_begin,
                          int row_end);
void Demosaic_Hq_Linear_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height, int row_begin,
                           int row_end, int clip_max);

class Bayer_Engine {
public:
    // threads: how many threads share one frame, the calling thread
    // included; 0 uses every core through the shared pool, 1 keeps all
    // work on the caller.
    explicit Bayer_Engine(unsigned threads = 0);
    ~Bayer_Engine();

    Bayer_Engine(const Bayer_Engine&) = delete;
    Bayer_Engine& operator=(const Bayer_Engine&) = delete;

    void Init();
    void Reset();

    // Demosaics one frame from raw into rgb (width x height x 3 samples).
    // Nothing happens for a pattern outside 0 to 3 or a debayer mode of 0;
    // an unknown algorithm is logged and leaves rgb untouched. The 16-bit
    // high-quality linear and AHD results are clipped at 2^16 - 1 when
    // full_range is non-zero, else at 2^adc_bits - 1.
    void Demosaic_8(const uint8_t* raw, uint8_t* rgb, int pattern, int debayer_mode, int algorithm,
                    uint16_t width, uint16_t height, int full_range, int adc_bits);
    void Demosaic_16(const uint16_t* raw, uint16_t* rgb, int pattern, int debayer_mode, int algorithm,
                     uint16_t width, uint16_t height, int full_range, int adc_bits);

    void Demosaic_Ahd_8(const uint8_t* raw, uint8_t* rgb, int pattern, int width, int height);
    void Demosaic_Ahd_16(const uint16_t* raw, uint16_t* rgb, int pattern, int width, int height,
                         int clip_max);

    // CIELab (D65) of a linear RGB triple on the 0 .. 65535 scale.
    void Rgb_To_Lab(uint16_t r, uint16_t g, uint16_t b, float lab[3]) const;

private:
    template <typename T>
    void Run(const T* raw, T* rgb, int pattern, int debayer_mode, int algorithm, int width,
             int height, int clip_max);
    template <typename T>
    void Ahd(const T* raw, T* rgb, int pattern, int width, int height, int clip_max);
    void Build_Lab_Tables();
    Worker_Pool* Pool();
    bool Get_Ahd_Work_Areas();

    double camera_to_xyz_[3][3];
    double white_point_[3];
    bool lab_tables_ready_ = false;

    Pool_Choice pool_;
    // One AHD work area per lane of the pool, kept between frames.
    std::vector<std::unique_ptr<uint8_t[]>> ahd_work_;
};
