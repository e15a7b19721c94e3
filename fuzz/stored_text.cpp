// The stored-text decrypt (the SSH password in the settings database): bytes
// from the database are read back as a text or refused with
// Stored_Text_Refused, never anything else; a text that was stored reads
// back as itself.
#include "core/text_crypto.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text_Cipher_Key key;
    for (std::size_t i = 0; i < key.key.size(); ++i) key.key[i] = uint8_t(i * 11 + 3);
    for (std::size_t i = 0; i < key.iv.size(); ++i) key.iv[i] = uint8_t(i * 7 + 1);
    const std::string input = kvx_fuzz::Text(data, size);
    try {
        const std::string text = Decrypt_Text(input, key);
        // Only a text stored the earlier way can pass without the key's tag:
        // it must then read as a typed text, without control characters.
        for (char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127, "a control character read back");
        FUZZ_CHECK(input.compare(0, 4, std::string(Stored_Text_Marker, 4)) != 0 || input.empty(),
                   "changed bytes of the current form passed their check");
    } catch (const Stored_Text_Refused&) {
    }
    // The input as a text to store, and back.
    const std::string stored = Encrypt_Text(input, key);
    FUZZ_CHECK(input.empty() ? stored.empty() : stored.size() == input.size() + 32, "a stored text of another length");
    FUZZ_CHECK(Decrypt_Text(stored, key) == input, "a stored text read back as another");
    if (!stored.empty()) {
        // Any one byte changed is refused.
        std::string changed = stored;
        changed[std::size_t(data[0]) % changed.size()] ^= 0x20;
        bool refused = false;
        try {
            Decrypt_Text(changed, key);
        } catch (const Stored_Text_Refused&) {
            refused = true;
        }
        FUZZ_CHECK(refused, "a changed stored text was read");
    }
    return 0;
}
