/*
 * Keeps one mutex-guarded copy of the settings for the whole process and hands out copies, so
 * callers never hold a reference into it.
 */
#include "app/version_check_settings.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex& Settings_Mutex() {
    static std::mutex m;
    return m;
}

Version_Check_Settings& Stored() {
    static Version_Check_Settings settings;
    return settings;
}

}  // namespace

Version_Check_Settings Current_Version_Check_Settings() {
    Version_Check_Settings settings;
    {
        std::lock_guard<std::mutex> hold(Settings_Mutex());
        settings = Stored();
    }
    // Applied to the local copy, so the stored server stays unchanged; an empty variable counts as
    // unset.
    const char* server = std::getenv("KVX_VERSION_CHECK_SERVER");
    if (server != nullptr && *server != '\0') settings.server = server;
    return settings;
}

void Set_Version_Check_Settings(const Version_Check_Settings& settings) {
    std::lock_guard<std::mutex> hold(Settings_Mutex());
    Stored() = settings;
}

// Trailing slashes are dropped first, so the address gets exactly one before the file name.
std::string Version_File_Address(const std::string& server) {
    std::string address = server;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + "/version_check_linux.html";
}
