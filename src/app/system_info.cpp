/*
 * Gathers the versions of the system, the toolkit, the image libraries and the camera SDKs as text
 * and lays them out as two labelled blocks, one for the banner and one for the log file. Each
 * value has a getter on system_info; two tables pair a label with a getter, and Block walks a
 * table from top to bottom and appends one line per row. Some values are asked of the loaded
 * library at run time, others are fixed when this code is compiled. The getters share state in one
 * place: Get_Version stores the branch and release status that Get_Release_Status reads, so it has
 * to run first.
 */
#include "app/system_info.h"

#include <cmath>
#include <cstdlib>
#include <thread>

#include <SDL.h>
#include <boost/version.hpp>
#include <fitsio.h>
#include <gnu/libc-version.h>
#include <gphoto2/gphoto2-version.h>
#include <gtk/gtk.h>
#include <indiversion.h>
#include <jconfig.h>
#include <libraw.h>
#include <opencv2/core/version.hpp>
#include <sys/utsname.h>
#include <tiffio.h>
#include <wx/utils.h>
#include <wx/versioninfo.h>

#include "app/maker_versions.h"

// Get_Version turns this into the release status: "0" gives RELEASE, a number such as "12" gives
// INTERNAL BUILD.
const char* const Build_Number = "0";

namespace {

const char Program_Branch[] = "mainline";

#define KVX_TEXT_OF(x) #x
// The extra step lets the argument expand before # quotes it; KVX_TEXT_OF(INDI_VERSION) used
// directly would give the text "INDI_VERSION" instead of the macro's value.
#define KVX_TEXT(x) KVX_TEXT_OF(x)

std::string Three_Numbers(long major, long minor, long patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Building a std::string from a null pointer is undefined, so C library results that may be null
// pass through here and come out as an empty value.
std::string Text_Or_Empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// Runs before any getter can be called on the object, so the call is made ahead of the SDK query
// in Get_Qhy_Version.
system_info::system_info() { Qhy_Quiet_Logging(); }

// Not const, because it also fills Branch and Release_Status for Get_Release_Status. That is why
// the getters in the tables take a non-const system_info.
std::string system_info::Get_Version() {
    Branch = Program_Branch;
    // strtol also returns 0 for text without leading digits, so such a build number counts as
    // RELEASE too.
    Release_Status = std::strtol(Build_Number, nullptr, 10) == 0 ? "RELEASE" : "INTERNAL BUILD";
    return Program_Version;
}

// Needs an earlier Get_Version on the same object. With build number "0" the text starts "RELEASE
// (Branch: mainline) (libc6 Compatibility) glibc ", followed by the C library's version.
std::string system_info::Get_Release_Status() const {
    return Release_Status + " " + "(Branch: " + Branch + ") (libc6 Compatibility) glibc " +
           Get_Glibc_Version();
}

// Embeds Get_Release_Status, so the same order applies: Get_Version first.
std::string system_info::Get_Os_Text() const {
    return std::string("Linux 64-bit") + " ( " + Get_Release_Status() + " )";
}

// The date on which this source was last compiled; a build that reuses its object file keeps the
// older date.
std::string system_info::Get_Build_Date() const { return __DATE__; }

std::string system_info::Get_Kernel_Release() const {
    struct utsname names;
    // The structure is uninitialised until uname succeeds, so a failure must return before a field
    // is read.
    if (uname(&names) != 0) return "";
    return names.release;
}

std::string system_info::Get_Machine() const {
    struct utsname names;
    if (uname(&names) != 0) return "";
    return names.machine;
}

// Asks the C library in use at run time, which can be newer than the one compiled against.
std::string system_info::Get_Glibc_Version() const {
    return Text_Or_Empty(gnu_get_libc_version());
}

// Fixed text; the processor is not examined. The long form starts with a space so that it can
// follow other text directly.
std::string system_info::Get_Cpu_Architecture_Level(bool long_form) const {
    return long_form ? " (Basic x86-64 Microarchitecture)" : "Basic x86-64";
}

std::string system_info::Get_Cpu_Cores() const {
    // Counts hardware threads rather than physical cores, and gives "0" when the number cannot be
    // determined.
    return std::to_string(std::thread::hardware_concurrency());
}

std::string system_info::Get_Preview_Mode_Text() const { return "OpenGL and SDL Build"; }

std::string system_info::Get_Wx_Version() const {
    const wxVersionInfo wx = wxGetLibraryVersionInfo();
    return Three_Numbers(wx.GetMajor(), wx.GetMinor(), wx.GetMicro()) + " | " + Get_Gtk_Text();
}

std::string system_info::Get_Gtk_Text() const { return "gtk3 (" + Get_Gtk_Version() + ")"; }

// These functions report the GTK library loaded at run time, whereas the GTK_MAJOR_VERSION family
// of macros would give the headers' version.
std::string system_info::Get_Gtk_Version() const {
    return Three_Numbers(gtk_get_major_version(), gtk_get_minor_version(),
                         gtk_get_micro_version());
}

std::string system_info::Get_Sdl_Version() const {
    SDL_version linked;
    // Fills in the version of the SDL library linked at run time and works even when SDL_Init has
    // failed.
    SDL_GetVersion(&linked);
    return Three_Numbers(linked.major, linked.minor, linked.patch);
}

std::string system_info::Get_Sdl_Video_Driver() const {
    // SDL returns null while no video driver is initialised. Korvinex_Main calls Init_Sdl_Video
    // before the toolkit starts, so an empty value in the banner means that SDL video did not
    // start.
    return Text_Or_Empty(SDL_GetCurrentVideoDriver());
}

std::string system_info::Get_OpenGL_Text() const { return "SYSTEM"; }

std::string system_info::Get_Tiff_Version() const {
    // "LIBTIFF, Version 4.5.0\nCopyright ..."
    const std::string text = Text_Or_Empty(TIFFGetVersion());
    const std::string mark = "Version ";
    // In the sample above the mark is found at 9 and is 8 long, so the number starts at 17; the
    // newline at 22 ends it, which leaves the 5 characters "4.5.0".
    const std::string::size_type at = text.find(mark);
    if (at == std::string::npos) return "";
    const std::string::size_type from = at + mark.size();
    // With no newline or space after the number, find_first_of gives npos; the length is then
    // still larger than what remains, and substr stops at the end of the text.
    return text.substr(from, text.find_first_of("\n ", from) - from);
}

std::string system_info::Get_Jpeg_Version() const {
    // Comes from the header, so it names the version compiled against. 2001005 splits into 2001005
    // / 1000000 = 2, 2001 % 1000 = 1 and 2001005 % 1000 = 5.
    constexpr long number = LIBJPEG_TURBO_VERSION_NUMBER;  // 2001005 for 2.1.5
    return Three_Numbers(number / 1000000, number / 1000 % 1000, number % 1000);
}

std::string system_info::Get_Fits_Version() const {
    // The library reports major + minor / 100 + micro / 10000.
    float version = 0.0f;
    fits_get_version(&version);
    // Rounding matters because a float rarely holds such a decimal exactly: 4.02 is stored
    // slightly below, and cutting off would give 40199 and "4.1.99". Rounded to 40200 it splits
    // into 4, 402 % 100 = 2 and 0, so "4.2.0".
    const long number = std::lround(static_cast<double>(version) * 10000.0);
    return Three_Numbers(number / 10000, number / 100 % 100, number % 100);
}

std::string system_info::Get_Libraw_Version() const {
    const int number = libraw_versionNumber();
    // The library packs one part per byte: 0x001500 gives 0, 0x15 = 21 and 0, so "0.21.0".
    return Three_Numbers((number >> 16) & 0xFF, (number >> 8) & 0xFF, number & 0xFF);
}

// The Boost header's own form, with underscores between the numbers.
std::string system_info::Get_Boost_Version() const { return BOOST_LIB_VERSION; }

std::string system_info::Get_Cv_Xphoto_Version() const { return CV_VERSION; }

std::string system_info::Get_Indi_Version() const { return KVX_TEXT(INDI_VERSION); }

std::string system_info::Get_Zwo_Camera_Version() const {
    return Tidy_Sdk_Version(Zwo_Camera_Sdk_Version());
}

std::string system_info::Get_Zwo_Wheel_Version() const {
    return Tidy_Sdk_Version(Zwo_Wheel_Sdk_Version());
}

std::string system_info::Get_Qhy_Version() const {
    unsigned year = 0, month = 0, day = 0, subday = 0;
    // The four values start at 0, so they are defined even if the call leaves one unset. The
    // subday is fetched because the call requires it, but is not shown.
    Qhy_Sdk_Version(year, month, day, subday);
    return Qhy_Date_Text(year, month, day);
}

std::string system_info::Get_Atik_Cloudmakers_Version() const { return "1.32 (Cloudmakers)"; }

std::string system_info::Get_Atik_Artemis_Version() const {
    return std::to_string(Artemis_Dll_Version()) + " (Artemis)";
}

std::string system_info::Get_Gphoto_Version() const {
    const char** versions = gp_library_version(GP_VERSION_SHORT);
    // The result is an array of strings whose first entry is the version itself; both the array
    // and that entry are checked for null.
    return versions != nullptr ? Text_Or_Empty(versions[0]) : "";
}

std::string system_info::Get_Svbony_Version() const { return Svbony_Sdk_Version(); }

std::string system_info::Get_Lumenera_Version() const { return "2.4"; }

std::string system_info::Get_Uvc_Version() const { return "V4L2 and UVC 0.06"; }

std::string system_info::Get_V4l2_Text() const { return "V4L2"; }

std::string system_info::Get_Not_Supported_Text() const { return "Not Supported in this Build"; }

std::string system_info::Get_Altair_Version() const { return Altair_Sdk_Version(); }

std::string system_info::Get_Toupcam_Version() const { return Toupcam_Sdk_Version(); }

std::string system_info::Get_Omegon_Version() const { return Omegon_Sdk_Version(); }

std::string system_info::Get_Starshoot_Version() const { return Starshoot_Sdk_Version(); }

std::string system_info::Get_Risingcam_Version() const { return Risingcam_Sdk_Version(); }

std::string system_info::Get_Player_One_Version() const { return Player_One_Sdk_Version(); }

// Turns commas into dots and drops spaces, so "1, 29, 0" becomes "1.29.0". Other characters stay,
// and the result is never longer than the input, which makes the reserve sufficient.
std::string Tidy_Sdk_Version(const std::string& text) {
    std::string tidy;
    tidy.reserve(text.size());
    for (char c : text) {
        if (c == ',') tidy += '.';
        else if (c != ' ') tidy += c;
    }
    return tidy;
}

// Expects the year without its century, in two digits: 23, 5, 9 gives "2023 / 5 / 9". Month and
// day are not padded.
std::string Qhy_Date_Text(unsigned year, unsigned month, unsigned day) {
    return "20" + std::to_string(year) + " / " + std::to_string(month) + " / " +
           std::to_string(day);
}

namespace {

using Getter = std::string (*)(system_info&);

// The getter is a plain function pointer, so a row's lambda must not capture anything; it reaches
// the object only through its argument.
struct Row {
    const char* name;
    Getter value;
};

// One row per value, in the order of each destination.
const Row Banner_Rows[] = {
    {"Version", [](system_info& i) { return i.Get_Version(); }},
    {"Release Status", [](system_info& i) { return i.Get_Release_Status(); }},
    {"Build Date", [](system_info& i) { return i.Get_Build_Date(); }},
    {"Kernel Version", [](system_info& i) { return i.Get_Kernel_Release(); }},
    {"Architecture", [](system_info& i) { return i.Get_Machine(); }},
    {"glibc version", [](system_info& i) { return i.Get_Glibc_Version(); }},
    {"Processor Microarchitecture", [](system_info& i) { return i.Get_Cpu_Architecture_Level(false); }},
    {"Number of CPU Cores", [](system_info& i) { return i.Get_Cpu_Cores(); }},
    {"Preview and Histogram mode", [](system_info& i) { return i.Get_Preview_Mode_Text(); }},
    {"WX-Widgets Version", [](system_info& i) { return i.Get_Wx_Version(); }},
    {"SDL Version", [](system_info& i) { return i.Get_Sdl_Version(); }},
    {"SDL Video Driver", [](system_info& i) { return i.Get_Sdl_Video_Driver(); }},
    {"OpenGL", [](system_info& i) { return i.Get_OpenGL_Text(); }},
    {"TIFF Processor", [](system_info& i) { return i.Get_Tiff_Version(); }},
    {"JPEG Processor", [](system_info& i) { return i.Get_Jpeg_Version(); }},
    {"FITS Processor", [](system_info& i) { return i.Get_Fits_Version(); }},
    {"libraw Processor", [](system_info& i) { return i.Get_Libraw_Version(); }},
    {"C++ BOOST", [](system_info& i) { return i.Get_Boost_Version(); }},
    {"CV xPhoto", [](system_info& i) { return i.Get_Cv_Xphoto_Version(); }},
    {"ZWO Camera SDK", [](system_info& i) { return i.Get_Zwo_Camera_Version(); }},
    {"ZWO Filer wheel SDK", [](system_info& i) { return i.Get_Zwo_Wheel_Version(); }},
    {"QHY SDK", [](system_info& i) { return i.Get_Qhy_Version(); }},
    {"ATIK Cloudmakers SDK", [](system_info& i) { return i.Get_Atik_Cloudmakers_Version(); }},
    {"ATIK Artemis", [](system_info& i) { return i.Get_Atik_Artemis_Version(); }},
    {"DSLR SDK (libgphoto2)", [](system_info& i) { return i.Get_Gphoto_Version(); }},
    {"SVBONY", [](system_info& i) { return i.Get_Svbony_Version(); }},
    {"Lumenera", [](system_info& i) { return i.Get_Lumenera_Version(); }},
    {"UVC System", [](system_info& i) { return i.Get_Uvc_Version(); }},
    {"Altair", [](system_info& i) { return i.Get_Altair_Version(); }},
    {"Touptek", [](system_info& i) { return i.Get_Toupcam_Version(); }},
    {"Omegon Pro", [](system_info& i) { return i.Get_Omegon_Version(); }},
    {"StarShoot", [](system_info& i) { return i.Get_Starshoot_Version(); }},
    {"RisingCam", [](system_info& i) { return i.Get_Risingcam_Version(); }},
    {"Imaging Source", [](system_info& i) { return i.Get_V4l2_Text(); }},
    {"OpenMax (PiCam)", [](system_info& i) { return i.Get_Not_Supported_Text(); }},
    {"PLayer ONe", [](system_info& i) { return i.Get_Player_One_Version(); }},
};

// Calls the same getters as Banner_Rows, but with its own order and some labels of its own. A new
// value has to be added to both tables to appear in both places, and "Version" must stay above
// "Release Status" in each.
const Row Log_File_Rows[] = {
    {"Version", [](system_info& i) { return i.Get_Version(); }},
    {"Release Status", [](system_info& i) { return i.Get_Release_Status(); }},
    {"Build Date", [](system_info& i) { return i.Get_Build_Date(); }},
    {"Kernel Version", [](system_info& i) { return i.Get_Kernel_Release(); }},
    {"glibc version", [](system_info& i) { return i.Get_Glibc_Version(); }},
    {"Architecture", [](system_info& i) { return i.Get_Machine(); }},
    {"Processor Microarchitecture", [](system_info& i) { return i.Get_Cpu_Architecture_Level(false); }},
    {"Number of CPU Cores", [](system_info& i) { return i.Get_Cpu_Cores(); }},
    {"Preview and Histogram mode", [](system_info& i) { return i.Get_Preview_Mode_Text(); }},
    {"WX-Widgets Version", [](system_info& i) { return i.Get_Wx_Version(); }},
    {"TIFF Processor", [](system_info& i) { return i.Get_Tiff_Version(); }},
    {"JPEG Processor", [](system_info& i) { return i.Get_Jpeg_Version(); }},
    {"FITS Processor", [](system_info& i) { return i.Get_Fits_Version(); }},
    {"libraw Processor", [](system_info& i) { return i.Get_Libraw_Version(); }},
    {"C++ BOOST", [](system_info& i) { return i.Get_Boost_Version(); }},
    {"CV xPhoto", [](system_info& i) { return i.Get_Cv_Xphoto_Version(); }},
    {"SDL Version", [](system_info& i) { return i.Get_Sdl_Version(); }},
    {"SDL Video Driver", [](system_info& i) { return i.Get_Sdl_Video_Driver(); }},
    {"OpenGL", [](system_info& i) { return i.Get_OpenGL_Text(); }},
    {"ZWO Camera SDK", [](system_info& i) { return i.Get_Zwo_Camera_Version(); }},
    {"ZWO Filer wheel SDK", [](system_info& i) { return i.Get_Zwo_Wheel_Version(); }},
    {"QHY SDK", [](system_info& i) { return i.Get_Qhy_Version(); }},
    {"ATIK Cloudmakers SDK", [](system_info& i) { return i.Get_Atik_Cloudmakers_Version(); }},
    {"ATIK Artemis", [](system_info& i) { return i.Get_Atik_Artemis_Version(); }},
    {"DSLR SDK (libgphoto2)", [](system_info& i) { return i.Get_Gphoto_Version(); }},
    {"SVBONY", [](system_info& i) { return i.Get_Svbony_Version(); }},
    {"Lumenera", [](system_info& i) { return i.Get_Lumenera_Version(); }},
    {"UVC System", [](system_info& i) { return i.Get_Uvc_Version(); }},
    {"Imaging Source", [](system_info& i) { return i.Get_V4l2_Text(); }},
    {"Altair", [](system_info& i) { return i.Get_Altair_Version(); }},
    {"Touptek", [](system_info& i) { return i.Get_Toupcam_Version(); }},
    {"Omegon Pro", [](system_info& i) { return i.Get_Omegon_Version(); }},
    {"PiCam (OpenMax)", [](system_info& i) { return i.Get_Not_Supported_Text(); }},
    {"Starshoot", [](system_info& i) { return i.Get_Starshoot_Version(); }},
    {"Rising Cam", [](system_info& i) { return i.Get_Risingcam_Version(); }},
    {"Player One", [](system_info& i) { return i.Get_Player_One_Version(); }},
};

// Taking the table by reference to an array lets the compiler deduce its length, so rows can be
// added without keeping a count.
template <std::size_t N>
std::string Block(system_info& info, const Row (&rows)[N]) {
    // The parentheses matter: braces would make a string of two characters, not 61 dashes.
    const std::string rule(61, '-');
    std::string block = rule + "\n";
    block += std::string(Product_Title) + " Platform   : " + Platform_Text + "\n";
    for (const Row& row : rows) {
        std::string label = row.name;
        // Pads the label so that the colons line up, but would also cut one longer than 28
        // characters. The longest now, "Processor Microarchitecture", has 27.
        label.resize(28, ' ');
        block += label + ": " + row.value(info) + "\n";
    }
    block += rule + "\n";
    return block;
}

}  // namespace

std::string System_Info_Banner(system_info& info) { return Block(info, Banner_Rows); }

std::string System_Info_Log_Block(system_info& info) { return Block(info, Log_File_Rows); }
