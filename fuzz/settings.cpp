// The settings files read at start-up: the first byte chooses the file (the
// main settings, the two FITS metadata files, the advanced settings, the
// plate solver's), the rest is its text. Whatever a file holds, the reader
// gives settings whose written file reads back as the same settings: the
// file written a second time is the first one again. And a folder the
// user chose is written and read back as the same text.
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <wx/init.h>

#include "core/records.h"
#include "core/settings.h"
#include "fuzz_support.h"

namespace {

const char* const Names[] = {"korvinex_settings", "korvinex_fits_metadata", "korvinex_fits_metadata_custom",
                             "adv_config", "plate_solver"};

std::string Read_Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Reads the chosen file into fresh settings and writes them; the text
// written. Refused: the file as a whole is refused. Unwritten: the settings
// could not be written (a full disk: nothing the input decides).
enum class Outcome { Written, Refused, Unwritten };

Outcome Read_And_Write(int kind, std::string& written) {
    Capture_Settings settings;
    Connection_Monitor_Settings monitor;
    V4L2_Buffer_Settings v4l2;
    std::atomic<int32_t> preview{0};
    Fits_Metadata metadata;
    Adv_Config config;
    Solver_Config solver;
    // The kind's record read from its file, or written to it.
    const auto read_or_write = [&](bool write) {
        if (kind == 0)
            write ? settings.Write_File(monitor, v4l2, preview) : settings.Read_File(monitor, v4l2, preview);
        else if (kind == 1 || kind == 2)
            write ? metadata.Write_File() : metadata.Read_File();
        else if (kind == 3)
            write ? config.Write_File() : config.Read_File();
        else
            write ? solver.Write_File() : solver.Read_File();
    };
    try {
        read_or_write(false);
    } catch (const std::exception&) {
        return Outcome::Refused;
    }
    try {
        read_or_write(true);
    } catch (const std::exception&) {
        return Outcome::Unwritten;
    }
    written = Read_Text(Settings_File_Path(Names[kind]));
    if (kind == 1 || kind == 2) written += "\n--\n" + Read_Text(Settings_File_Path(Names[3 - kind]));
    return Outcome::Written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", kvx_fuzz::Private_Folder().c_str(), 1);
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int kind = data[0] % 5;
    Ensure_Settings_Folder();
    for (const char* name : Names) std::remove(Settings_File_Path(name).c_str());
    {
        std::ofstream out(Settings_File_Path(Names[kind]), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    std::string first, second;
    if (Read_And_Write(kind, first) == Outcome::Written) {
        const Outcome again = Read_And_Write(kind, second);
        FUZZ_CHECK(again != Outcome::Refused, "the file the settings wrote cannot be read");
        if (again == Outcome::Written)
            FUZZ_CHECK(first == second, "the settings written and read back are not the same");
    }

    // The input's text as a save folder and an INDI server folder the user
    // chose: one the checks take is written and read back as it was.
    const std::string folder = "/" + kvx_fuzz::Text(data + 1, size - 1);
    if (kind == 0 && Is_Valid_Absolute_Path(folder)) {
        Capture_Settings settings;
        Connection_Monitor_Settings monitor;
        V4L2_Buffer_Settings v4l2;
        std::atomic<int32_t> preview{0};
        settings.path = folder;
        try {
            settings.Write_File(monitor, v4l2, preview);
        } catch (const std::exception&) {
            return 0;
        }
        Capture_Settings back;
        back.Read_File(monitor, v4l2, preview);
        FUZZ_CHECK(back.path == folder, "a save folder read back as another");
    } else if (kind == 3 && Is_Valid_Absolute_Path(folder)) {
        Adv_Config config;
        config.path_local = folder;
        config.path_remote = folder;
        try {
            config.Write_File();
        } catch (const std::exception&) {
            return 0;
        }
        Adv_Config back;
        back.Read_File();
        FUZZ_CHECK(back.path_local == folder && back.path_remote == folder, "a server folder read back as another");
    }
    return 0;
}
