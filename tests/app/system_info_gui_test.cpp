/*
 * Checks the texts that system_info gathers about the program, the machine and the linked
 * libraries, and the two report blocks built from them. Expected values come straight from the
 * same system calls, library calls or headers, or from a pattern where only the form can be known.
 * The block tests first mask what differs between machines, so their golden texts fix the labels,
 * the row order and the constant values. Each test makes its own system_info, because asking for
 * the version changes the object. The SDL test also changes the environment and the library's
 * state, and puts both back.
 */
#include "app/system_info.h"

#include "ASICamera2.h"
#include "EFW_filter.h"
#include "PlayerOneCamera.h"
#include "SVBCameraSDK.h"
#include "altaircam.h"
#include "artemis_api.h"
#include "nncam.h"
#include "omegonprocam.h"
#include "qhyccd.h"
#include "starshootg.h"
#include "toupcam.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <fitsio.h>
#include <gnu/libc-version.h>
#include <gtk/gtk.h>
#include <libraw_version.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <thread>
#include <tiffvers.h>
#include <vector>
#include <wx/version.h>

namespace {

// Values that differ between machines and library builds.
const std::set<std::string> Masked = {
    "Build Date",      "Kernel Version",  "Architecture",          "glibc version",
    "Number of CPU Cores", "WX-Widgets Version", "SDL Version",     "SDL Video Driver",
    "TIFF Processor",  "JPEG Processor",  "FITS Processor",        "libraw Processor",
    "C++ BOOST",       "CV xPhoto",       "ZWO Camera SDK",        "ZWO Filer wheel SDK",
    "QHY SDK",         "ATIK Artemis",    "DSLR SDK (libgphoto2)", "SVBONY",
    "Altair",          "Touptek",         "Omegon Pro",            "StarShoot",
    "Starshoot",       "RisingCam",       "Rising Cam",            "PLayer ONe",
    "Player One"};

// Replaces the value of every masked row by "#"; the glibc version inside the
// release status by "#" too.
std::string Mask(const std::string& block) {
    // A row is a label padded to 28 columns, then ": ", then the value from column 30. For "Build
    // Date" the padding is trimmed, the label is found in the set, and the first 30 characters are
    // kept with "#" after them.
    std::istringstream in(block);
    std::string out, line;
    const std::string glibc = gnu_get_libc_version();
    while (std::getline(in, line)) {
        // The length test comes first because compare throws when its start lies beyond the end of
        // the line. The dashed rules are long enough but have no ": " at column 28, so they pass
        // through unchanged.
        if (line.size() >= 30 && line.compare(28, 2, ": ") == 0) {
            std::string label = line.substr(0, 28);
            label.erase(label.find_last_not_of(' ') + 1);
            if (Masked.count(label)) line = line.substr(0, 30) + "#";
            // The search is for the exact glibc version of this machine, so a status row naming
            // another version stays unmasked and fails the comparison. Only the version is
            // replaced; the release, branch and compatibility texts before it are still checked.
            const std::string::size_type at = line.rfind(" glibc " + glibc);
            if (label == "Release Status" && at != std::string::npos) {
                line = line.substr(0, at) + " glibc #";
            }
        }
        // getline drops the line end and this puts one back on every line, so a block whose last
        // line end is missing compares equal to one that has it.
        out += line + "\n";
    }
    return out;
}

// The raw string begins right after its bracket, so the text has no empty first line, and it ends
// with a line end. Values not shown as "#" are compared as they stand: a new version number or
// branch has to be entered here and in the log text below.
const char Banner_Golden[] = R"(-------------------------------------------------------------
Korvinex Vuvadur Platform   : Linux (x86-64)
Version                     : 2.1.0
Release Status              : RELEASE (Branch: mainline) (libc6 Compatibility) glibc #
Build Date                  : #
Kernel Version              : #
Architecture                : #
glibc version               : #
Processor Microarchitecture : Basic x86-64
Number of CPU Cores         : #
Preview and Histogram mode  : OpenGL and SDL Build
WX-Widgets Version          : #
SDL Version                 : #
SDL Video Driver            : #
OpenGL                      : SYSTEM
TIFF Processor              : #
JPEG Processor              : #
FITS Processor              : #
libraw Processor            : #
C++ BOOST                   : #
CV xPhoto                   : #
ZWO Camera SDK              : #
ZWO Filer wheel SDK         : #
QHY SDK                     : #
ATIK Cloudmakers SDK        : 1.32 (Cloudmakers)
ATIK Artemis                : #
DSLR SDK (libgphoto2)       : #
SVBONY                      : #
Lumenera                    : 2.4
UVC System                  : V4L2 and UVC 0.06
Altair                      : #
Touptek                     : #
Omegon Pro                  : #
StarShoot                   : #
RisingCam                   : #
Imaging Source              : V4L2
OpenMax (PiCam)             : Not Supported in this Build
PLayer ONe                  : #
-------------------------------------------------------------
)";

// This is not a copy of the banner. Architecture follows glibc here, the SDL and OpenGL rows come
// after the image libraries, and Imaging Source comes before Altair. Some labels differ too, such
// as "Rising Cam" for "RisingCam" and "PiCam (OpenMax)" for "OpenMax (PiCam)", which is why the
// mask set lists both spellings of several makers.
const char Log_Golden[] = R"(-------------------------------------------------------------
Korvinex Vuvadur Platform   : Linux (x86-64)
Version                     : 2.1.0
Release Status              : RELEASE (Branch: mainline) (libc6 Compatibility) glibc #
Build Date                  : #
Kernel Version              : #
glibc version               : #
Architecture                : #
Processor Microarchitecture : Basic x86-64
Number of CPU Cores         : #
Preview and Histogram mode  : OpenGL and SDL Build
WX-Widgets Version          : #
TIFF Processor              : #
JPEG Processor              : #
FITS Processor              : #
libraw Processor            : #
C++ BOOST                   : #
CV xPhoto                   : #
SDL Version                 : #
SDL Video Driver            : #
OpenGL                      : SYSTEM
ZWO Camera SDK              : #
ZWO Filer wheel SDK         : #
QHY SDK                     : #
ATIK Cloudmakers SDK        : 1.32 (Cloudmakers)
ATIK Artemis                : #
DSLR SDK (libgphoto2)       : #
SVBONY                      : #
Lumenera                    : 2.4
UVC System                  : V4L2 and UVC 0.06
Imaging Source              : V4L2
Altair                      : #
Touptek                     : #
Omegon Pro                  : #
PiCam (OpenMax)             : Not Supported in this Build
Starshoot                   : #
Rising Cam                  : #
Player One                  : #
-------------------------------------------------------------
)";

// Each block gets a fresh object, whose release status and branch are still empty. The golden
// status row therefore also shows that each block fills them in before it writes that row.
TEST(System_Info, BannerAndLogBlockLayout) {
    system_info banner_info;
    EXPECT_EQ(Mask(System_Info_Banner(banner_info)), Banner_Golden);
    system_info log_info;
    EXPECT_EQ(Mask(System_Info_Log_Block(log_info)), Log_Golden);
}

// The order of calls is the point here. Get_Version also fills Branch and Release_Status, so the
// same status call gives different texts before and after it.
TEST(System_Info, ReleaseStatusIsSetByTheVersion) {
    system_info info;
    const std::string glibc = gnu_get_libc_version();
    // With both fields still empty, the text begins with a space and has nothing after "Branch: ".
    EXPECT_EQ(info.Get_Release_Status(), " (Branch: ) (libc6 Compatibility) glibc " + glibc);
    EXPECT_EQ(info.Get_Version(), "2.1.0");
    EXPECT_EQ(info.Branch, "mainline");
    EXPECT_EQ(info.Release_Status, "RELEASE");
    EXPECT_EQ(info.Get_Release_Status(),
              "RELEASE (Branch: mainline) (libc6 Compatibility) glibc " + glibc);
    EXPECT_EQ(info.Get_Os_Text(),
              "Linux 64-bit ( RELEASE (Branch: mainline) (libc6 Compatibility) glibc " + glibc +
                  " )");
    // With true the level comes with a leading space, brackets and the word Microarchitecture,
    // ready to follow other text; the blocks show the bare "Basic x86-64".
    EXPECT_EQ(info.Get_Cpu_Architecture_Level(true), " (Basic x86-64 Microarchitecture)");
}

// The expected values are asked for at run time, so the test holds on any machine. The core count
// is the number the standard library reports, which may be 0 when it cannot tell.
TEST(System_Info, SystemValuesComeFromTheRunningSystem) {
    system_info info;
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(info.Get_Kernel_Release(), names.release);
    EXPECT_EQ(info.Get_Machine(), names.machine);
    EXPECT_EQ(info.Get_Glibc_Version(), gnu_get_libc_version());
    EXPECT_EQ(info.Get_Cpu_Cores(), std::to_string(std::thread::hardware_concurrency()));
    // The day takes two columns and a one-digit day is padded with a space, so day 5 stands as a
    // space and a 5. That is why the pattern allows a space as the first character of the day.
    EXPECT_TRUE(std::regex_match(info.Get_Build_Date(),
                                 std::regex(R"([A-Z][a-z]{2} [ 1-3]\d \d{4})")))
        << info.Get_Build_Date();
}

std::string Dotted(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The running libraries are the ones whose headers the program was built with.
TEST(System_Info, LibraryVersionsAreTheLinkedLibraries) {
    // The expected numbers are fixed at compile time by the headers, so a library updated without
    // a rebuild of this test makes it fail.
    system_info info;
    const std::string gtk =
        Dotted(GTK_MAJOR_VERSION, GTK_MINOR_VERSION, GTK_MICRO_VERSION);
    EXPECT_EQ(info.Get_Gtk_Version(), gtk);
    EXPECT_EQ(info.Get_Gtk_Text(), "gtk3 (" + gtk + ")");
    // The wxWidgets text carries the GTK text after a bar, so a change to the GTK form shows up
    // here as well.
    EXPECT_EQ(info.Get_Wx_Version(),
              Dotted(wxMAJOR_VERSION, wxMINOR_VERSION, wxRELEASE_NUMBER) + " | gtk3 (" + gtk + ")");
    EXPECT_EQ(info.Get_Sdl_Version(), Dotted(SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL));
    EXPECT_EQ(info.Get_Tiff_Version(),
              Dotted(TIFFLIB_MAJOR_VERSION, TIFFLIB_MINOR_VERSION, TIFFLIB_MICRO_VERSION));
    EXPECT_EQ(info.Get_Fits_Version(), Dotted(CFITSIO_MAJOR, CFITSIO_MINOR, CFITSIO_MICRO));
    EXPECT_EQ(info.Get_Libraw_Version(),
              Dotted(LIBRAW_MAJOR_VERSION, LIBRAW_MINOR_VERSION, LIBRAW_PATCH_VERSION));
    // For the libraries below only the form is checked, not the number. regex_match has to cover
    // the whole text, so stray characters fail; the gphoto pattern alone allows a suffix, and
    // Boost is written with an underscore, as in 1_83.
    const std::regex dotted(R"(\d+\.\d+\.\d+)");
    EXPECT_TRUE(std::regex_match(info.Get_Jpeg_Version(), dotted)) << info.Get_Jpeg_Version();
    EXPECT_TRUE(std::regex_match(info.Get_Cv_Xphoto_Version(), dotted));
    EXPECT_TRUE(std::regex_match(info.Get_Indi_Version(), dotted)) << info.Get_Indi_Version();
    EXPECT_TRUE(std::regex_match(info.Get_Gphoto_Version(), std::regex(R"(\d+\.\d+\.\d+.*)")));
    EXPECT_TRUE(std::regex_match(info.Get_Boost_Version(), std::regex(R"(1_\d+)")));
}

// Needs SDL video to be off at the start: no driver is named until then, and the banner must keep
// the row with an empty value instead of dropping it.
TEST(System_Info, SdlVideoDriverIsEmptyUntilSdlVideoStarts) {
    system_info info;
    EXPECT_EQ(info.Get_Sdl_Video_Driver(), "");
    const std::string banner = System_Info_Banner(info);
    // The search text runs from the line end before the row to the start of the next one, so it
    // matches only if nothing follows the colon and space.
    EXPECT_NE(banner.find("\nSDL Video Driver            : \nOpenGL"), std::string::npos);
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 39);  // two rules, the platform, 36 rows

    // SDL reads this variable when its video part starts, so it has to be set before that. The
    // dummy driver needs no display, and naming it makes the answer the same on every machine.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(info.Get_Sdl_Video_Driver(), "dummy");
    // Stops SDL and clears the variable, so that tests run later in this process again find no
    // video driver.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
}

// Each maker's row shows what the linked library answers, tidied as the row asks.
TEST(System_Info, MakerRowsAskTheLinkedLibraries) {
    system_info info;
    // The QHY call returns its version through four pointers. The fourth value has to be received
    // but is not part of the text shown.
    uint32_t year = 0, month = 0, day = 0, subday = 0;
    GetQHYCCDSDKVersion(&year, &month, &day, &subday);
    // `row` only names the maker in a failure message; `shown` is the text from system_info and
    // `expected` is built from the library's direct answer.
    struct Case {
        const char* row;
        std::string shown;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ZWO camera", info.Get_Zwo_Camera_Version(), Tidy_Sdk_Version(ASIGetSDKVersion())},
        {"ZWO wheel", info.Get_Zwo_Wheel_Version(), Tidy_Sdk_Version(EFWGetSDKVersion())},
        {"QHY", info.Get_Qhy_Version(), Qhy_Date_Text(year, month, day)},
        {"Artemis", info.Get_Atik_Artemis_Version(),
         std::to_string(ArtemisDLLVersion()) + " (Artemis)"},
        {"SVBONY", info.Get_Svbony_Version(), SVBGetSDKVersion()},
        {"Altair", info.Get_Altair_Version(), Altaircam_Version()},
        {"Touptek", info.Get_Toupcam_Version(), Toupcam_Version()},
        {"Omegon", info.Get_Omegon_Version(), Omegonprocam_Version()},
        {"StarShoot", info.Get_Starshoot_Version(), Starshootg_Version()},
        {"RisingCam", info.Get_Risingcam_Version(), Nncam_Version()},
        {"Player One", info.Get_Player_One_Version(), POAGetSDKVersion()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, c.expected) << c.row;
        // Two empty texts would compare equal, so a library that gives no version has to be caught
        // separately.
        EXPECT_FALSE(c.shown.empty()) << c.row;
    }
    // find_first_of looks for any one of the given characters, so this rules out every comma and
    // every space, not just the two together.
    EXPECT_EQ(info.Get_Zwo_Camera_Version().find_first_of(", "), std::string::npos);
    EXPECT_EQ(info.Get_Zwo_Wheel_Version().find_first_of(", "), std::string::npos);
}

// Tidying turns commas into dots and drops spaces, so " 2 , 1 " becomes "2.1". Digits are left
// alone, which keeps the zero in "1.13.0930"; an empty text stays empty, and one already dotted is
// unchanged.
TEST(System_Info, MakersVersionTexts) {
    const std::vector<std::pair<std::string, std::string>> tidy = {
        {"1, 31, 0", "1.31.0"}, {"1,13,0930", "1.13.0930"}, {" 2 , 1 ", "2.1"}, {"", ""},
        {"3.2.1", "3.2.1"}};
    for (const auto& t : tidy) EXPECT_EQ(Tidy_Sdk_Version(t.first), t.second) << t.first;
    // The year arrives as two digits and 2000 is added, so 23 gives 2023. Month and day are not
    // padded with zeros.
    EXPECT_EQ(Qhy_Date_Text(23, 4, 7), "2023 / 4 / 7");
    EXPECT_EQ(Qhy_Date_Text(24, 12, 31), "2024 / 12 / 31");
}

}  // namespace
