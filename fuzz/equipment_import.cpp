// The equipment export file (".kvx"), as "Import" reads it: the text is cut
// into fields, and fields written by "Export" read back as the same fields.
#include <wx/init.h>

#include "fuzz_support.h"
#include "profiles/equipment_profile_dialog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static wxInitializer toolkit;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = kvx_fuzz::Text(data, size);
    const std::vector<std::string> fields = UI_Equipment_Profile::Import_Fields(text);
    std::size_t commas = 0;
    for (char c : text) commas += c == ',';
    for (const std::string& field : fields) FUZZ_CHECK(field.find(',') == std::string::npos, "a field holding a comma");
    FUZZ_CHECK(fields.size() == commas || fields.size() == commas + 1, "fields that are not the text's own");
    // Written and read back: the same fields.
    if (fields.size() % 5 == 0) {
        const std::string written = UI_Equipment_Profile::Export_Text(fields);
        FUZZ_CHECK(UI_Equipment_Profile::Import_Fields(written) == fields, "exported fields read back as others");
    }
    return 0;
}
