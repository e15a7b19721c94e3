#pragma once
// Texts describing this build and the system it runs on: the program's
// version and release status, the build date, kernel, processor and C
// library, and the versions of the libraries the program is linked against,
// the camera makers' libraries included. Every getter returns a new text and
// never throws; nothing is cached.

#include <string>

#include "core/version.h"

class system_info {
public:
    // Also quietens the QHY library's own logging (log level 0).
    system_info();

    std::string Release_Status;  // "RELEASE" or "INTERNAL BUILD" once Get_Version ran
    std::string Branch;          // "mainline" once Get_Version ran

    // The program's version; also sets Branch and Release_Status.
    std::string Get_Version();
    std::string Get_Release_Status() const;
    std::string Get_Os_Text() const;
    std::string Get_Build_Date() const;
    std::string Get_Kernel_Release() const;
    std::string Get_Machine() const;
    std::string Get_Glibc_Version() const;
    std::string Get_Cpu_Architecture_Level(bool long_form) const;
    std::string Get_Cpu_Cores() const;
    std::string Get_Preview_Mode_Text() const;
    std::string Get_Wx_Version() const;
    std::string Get_Gtk_Text() const;
    std::string Get_Gtk_Version() const;
    std::string Get_Sdl_Version() const;
    std::string Get_Sdl_Video_Driver() const;
    std::string Get_OpenGL_Text() const;
    std::string Get_Tiff_Version() const;
    std::string Get_Jpeg_Version() const;
    std::string Get_Fits_Version() const;
    std::string Get_Libraw_Version() const;
    std::string Get_Boost_Version() const;
    std::string Get_Cv_Xphoto_Version() const;
    std::string Get_Indi_Version() const;
    std::string Get_Zwo_Camera_Version() const;
    std::string Get_Zwo_Wheel_Version() const;
    std::string Get_Qhy_Version() const;
    std::string Get_Atik_Cloudmakers_Version() const;
    std::string Get_Atik_Artemis_Version() const;
    std::string Get_Gphoto_Version() const;
    std::string Get_Svbony_Version() const;
    std::string Get_Lumenera_Version() const;
    std::string Get_Uvc_Version() const;
    std::string Get_V4l2_Text() const;
    std::string Get_Not_Supported_Text() const;
    std::string Get_Altair_Version() const;
    std::string Get_Toupcam_Version() const;
    std::string Get_Omegon_Version() const;
    std::string Get_Starshoot_Version() const;
    std::string Get_Risingcam_Version() const;
    std::string Get_Player_One_Version() const;
};

// "0" marks a release build.
extern const char* const Build_Number;

// The system information block as standard error gets it at start-up.
std::string System_Info_Banner(system_info& info);
// The same block in the order of the debug log file's head.
std::string System_Info_Log_Block(system_info& info);

// Text helpers for the makers' version answers.
// "1, 31, 0" -> "1.31.0": every "," becomes "." and every blank goes.
std::string Tidy_Sdk_Version(const std::string& text);
// QHY's date: "20" + year, " / ", month, " / ", day ("2023 / 4 / 7").
std::string Qhy_Date_Text(unsigned year, unsigned month, unsigned day);
