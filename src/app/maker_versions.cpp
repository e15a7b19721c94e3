/*
 * Wraps the camera libraries' version calls in functions that use only standard types, so callers
 * need none of the makers' headers. Most pass a C string through Text_Or_Empty; the QHY and
 * Artemis versions are handed on as numbers.
 */
#include "app/maker_versions.h"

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

namespace {

// A std::string must not be built from a null pointer, so null becomes an empty text here.
std::string Text_Or_Empty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

std::string Zwo_Camera_Sdk_Version() { return Text_Or_Empty(ASIGetSDKVersion()); }

std::string Zwo_Wheel_Sdk_Version() { return Text_Or_Empty(EFWGetSDKVersion()); }

void Qhy_Sdk_Version(unsigned& year, unsigned& month, unsigned& day, unsigned& subday) {
    // Starting from 0 gives the caller four zeros if the library fills nothing in.
    uint32_t y = 0, m = 0, d = 0, s = 0;
    GetQHYCCDSDKVersion(&y, &m, &d, &s);  // the library's result code says nothing more
    year = y;
    month = m;
    day = d;
    subday = s;
}

void Qhy_Quiet_Logging() { SetQHYCCDLogLevel(0); }

int Artemis_Dll_Version() { return ArtemisDLLVersion(); }

std::string Svbony_Sdk_Version() { return Text_Or_Empty(SVBGetSDKVersion()); }

std::string Altair_Sdk_Version() { return Text_Or_Empty(Altaircam_Version()); }

std::string Toupcam_Sdk_Version() { return Text_Or_Empty(Toupcam_Version()); }

std::string Omegon_Sdk_Version() { return Text_Or_Empty(Omegonprocam_Version()); }

std::string Starshoot_Sdk_Version() { return Text_Or_Empty(Starshootg_Version()); }

std::string Risingcam_Sdk_Version() { return Text_Or_Empty(Nncam_Version()); }

std::string Player_One_Sdk_Version() { return Text_Or_Empty(POAGetSDKVersion()); }
