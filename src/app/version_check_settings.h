#pragma once
// Where the version check asks for the current release and the download page
// it links to, with the time limits of the request.
//
// The address must be https (the server's certificate and host name are
// checked); plain http is accepted only for this computer's own loopback
// address. The environment variable KVX_VERSION_CHECK_SERVER, when set,
// replaces the server's address for the session (a test server, a mirror).

#include <string>

struct Version_Check_Settings {
    // The server's root: "version_check_linux.html" is fetched from there.
    std::string server = "https://www.korvinex.example";
    // The page the "Download Link" opens.
    std::string download_page =
        "https://www.korvinex.example/astronomy/linux-macos-windows/downloads"
        "#downloads-current-version";
    long connect_timeout_ms = 3000;
    long total_timeout_ms = 5000;
};

// The settings in force: the stored ones, with the environment's server.
Version_Check_Settings Current_Version_Check_Settings();

// Replaces the stored settings.
void Set_Version_Check_Settings(const Version_Check_Settings& settings);

// The address of "version_check_linux.html" on the server.
std::string Version_File_Address(const std::string& server);
