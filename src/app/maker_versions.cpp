#include "app/maker_versions.h"

// The makers' libraries are not linked into this build yet: each answer is
// empty until its library is.

std::string Zwo_Camera_Sdk_Version() { return ""; }
std::string Zwo_Wheel_Sdk_Version() { return ""; }
bool Qhy_Sdk_Version(unsigned&, unsigned&, unsigned&, unsigned&) { return false; }
void Qhy_Quiet_Logging() {}
bool Artemis_Dll_Version(int&) { return false; }
std::string Svbony_Sdk_Version() { return ""; }
std::string Altair_Sdk_Version() { return ""; }
std::string Toupcam_Sdk_Version() { return ""; }
std::string Omegon_Sdk_Version() { return ""; }
std::string Starshoot_Sdk_Version() { return ""; }
std::string Risingcam_Sdk_Version() { return ""; }
std::string Player_One_Sdk_Version() { return ""; }
