#pragma once
// The way earlier versions stored a text: raw AES-128-CBC bytes with PKCS #7
// padding under the key file's key and vector, no marker and no check. The
// tests make their earlier-form fixtures with it.
#include <crypto++/aes.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <string>

#include "core/text_crypto.h"

namespace kvx_test {

inline std::string Earlier_Stored_Text(const std::string& plain, const Text_Cipher_Key& key) {
    CryptoPP::AES::Encryption aes(key.key.data(), key.key.size());
    CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(aes, key.iv.data());
    std::string out;
    CryptoPP::StreamTransformationFilter filter(cbc, new CryptoPP::StringSink(out));
    filter.Put(reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
    filter.MessageEnd();
    return out;
}

inline bool Has_Current_Marker(const std::string& stored) {
    return stored.compare(0, sizeof Stored_Text_Marker, Stored_Text_Marker, sizeof Stored_Text_Marker) == 0;
}

}  // namespace kvx_test
