#pragma once
// The scripted INDI driver of the tests (scripted_camera.py) with its
// scenario: the scenario is written into a private folder beside a small
// program that starts the driver on it, and that program is what indiserver
// is given, so that tests running side by side each have their own devices.
//
//     kvx_test::Scripted_Driver driver(R"({"devices": [{"name": "Colour Camera"}]})");
//     kvx_test::Indi_Test_Server server({driver.Path()});
//
// The sample values of the images it sends are those of Sample_8 and
// Sample_16 below.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace kvx_test {

class Scripted_Driver {
public:
    explicit Scripted_Driver(const std::string& scenario) {
        char pattern[] = "/tmp/kvx_script_XXXXXX";
        const char* made = mkdtemp(pattern);
        folder_ = made != nullptr ? made : "";
        const std::string scenario_path = folder_ + "/scenario.json";
        std::ofstream(scenario_path) << scenario;
        path_ = folder_ + "/scripted_camera";
        std::ofstream(path_) << "#!/bin/sh\nexec python3 '" KVX_TEST_SOURCE_DIR "/indi/scripted_camera.py' '"
                             << scenario_path << "'\n";
        chmod(path_.c_str(), 0700);
    }
    ~Scripted_Driver() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Scripted_Driver(const Scripted_Driver&) = delete;
    Scripted_Driver& operator=(const Scripted_Driver&) = delete;

    // The program to give indiserver.
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// Plane p of 8-bit image n at column x, row y.
inline uint8_t Sample_8(int x, int y, int plane, int image) {
    return static_cast<uint8_t>((x * 3 + y * 5 + plane * 70 + image) % 256);
}

// 16-bit image n at column x, row y.
inline uint16_t Sample_16(int x, int y, int image) {
    return static_cast<uint16_t>((x * 300 + y * 7 + image * 11) % 65536);
}

}  // namespace kvx_test
