#pragma once
// The camera makers' libraries' own version answers, one function per
// library call. A call that gives no text yields "".

#include <string>

std::string Zwo_Camera_Sdk_Version();   // ASIGetSDKVersion
std::string Zwo_Wheel_Sdk_Version();    // EFWGetSDKVersion
// GetQHYCCDSDKVersion.
void Qhy_Sdk_Version(unsigned& year, unsigned& month, unsigned& day, unsigned& subday);
void Qhy_Quiet_Logging();               // SetQHYCCDLogLevel(0)
// ArtemisDLLVersion.
int Artemis_Dll_Version();
std::string Svbony_Sdk_Version();       // SVBGetSDKVersion
std::string Altair_Sdk_Version();       // Altaircam_Version
std::string Toupcam_Sdk_Version();      // Toupcam_Version
std::string Omegon_Sdk_Version();       // Omegonprocam_Version
std::string Starshoot_Sdk_Version();    // Starshootg_Version
std::string Risingcam_Sdk_Version();    // Nncam_Version
std::string Player_One_Sdk_Version();   // POAGetSDKVersion
