#include "core/text_crypto.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <crypto++/aes.h>
#include <crypto++/filters.h>
#include <crypto++/gcm.h>
#include <crypto++/hkdf.h>
#include <crypto++/modes.h>
#include <crypto++/osrng.h>
#include <crypto++/sha.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/settings.h"

namespace {

constexpr std::size_t Key_File_Size = 32;  // the key, then the vector

// Writes a new key file without ever replacing one that another writer made
// in the meantime: the full file is written under a temporary name and then
// linked to its real name, which fails when the name exists.
bool Link_New_Key_File(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    Replace_File(temp, bytes);
    const bool linked = ::link(temp.c_str(), path.c_str()) == 0;
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    if (!linked && errno != EEXIST) throw std::runtime_error(path + ": cannot write file");
    return linked;
}

std::string Key_Bytes(const Text_Cipher_Key& key) {
    std::string bytes(key.key.begin(), key.key.end());
    bytes.append(key.iv.begin(), key.iv.end());
    return bytes;
}

// The GCM key: derived from the whole key file (key and vector) with
// HKDF-SHA256, so that it is never the key the earlier CBC texts used.
using Gcm_Key = std::array<CryptoPP::byte, 32>;

Gcm_Key Derive_Gcm_Key(const Text_Cipher_Key& key) {
    static constexpr char info[] = "kvx stored text 2";
    const std::string secret = Key_Bytes(key);
    Gcm_Key out{};
    CryptoPP::HKDF<CryptoPP::SHA256> hkdf;
    hkdf.DeriveKey(out.data(), out.size(), reinterpret_cast<const CryptoPP::byte*>(secret.data()), secret.size(),
                   nullptr, 0, reinterpret_cast<const CryptoPP::byte*>(info), sizeof info - 1);
    return out;
}

std::string Decrypt_Current(const std::string& stored, const Text_Cipher_Key& key) {
    constexpr std::size_t overhead = sizeof Stored_Text_Marker + Stored_Text_Nonce_Size + Stored_Text_Tag_Size;
    // An empty text is stored as nothing at all, so a stored form holds at
    // least one byte of cipher text.
    if (stored.size() <= overhead) throw Stored_Text_Refused("the stored text is too short");
    const auto* nonce = reinterpret_cast<const CryptoPP::byte*>(stored.data()) + sizeof Stored_Text_Marker;
    const auto* cipher = nonce + Stored_Text_Nonce_Size;
    const std::size_t length = stored.size() - overhead;
    const auto* tag = cipher + length;
    const Gcm_Key gcm_key = Derive_Gcm_Key(key);
    CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
    gcm.SetKeyWithIV(gcm_key.data(), gcm_key.size(), nonce, Stored_Text_Nonce_Size);
    std::string plain(length, '\0');
    if (!gcm.DecryptAndVerify(reinterpret_cast<CryptoPP::byte*>(&plain[0]), tag, Stored_Text_Tag_Size, nonce,
                              static_cast<int>(Stored_Text_Nonce_Size),
                              reinterpret_cast<const CryptoPP::byte*>(Stored_Text_Marker),
                              sizeof Stored_Text_Marker, cipher, length)) {
        std::fill(plain.begin(), plain.end(), '\0');
        throw Stored_Text_Refused("the stored text fails its authentication check");
    }
    return plain;
}

// UTF-8 without control characters: what the login dialog's password field
// gave the earlier versions to store.
bool Is_Field_Text(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            ++p;
            continue;
        }
        std::size_t more;
        std::uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= more) return false;
        for (std::size_t i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

// A text stored by an earlier version: AES-128-CBC with PKCS #7 padding
// under the key file's key and vector.
std::string Decrypt_Earlier(const std::string& stored, const Text_Cipher_Key& key) {
    std::string out;
    try {
        CryptoPP::AES::Decryption aes(key.key.data(), key.key.size());
        CryptoPP::CBC_Mode_ExternalCipher::Decryption cbc(aes, key.iv.data());
        CryptoPP::StreamTransformationFilter filter(cbc, new CryptoPP::StringSink(out));
        filter.Put(reinterpret_cast<const CryptoPP::byte*>(stored.data()), stored.size());
        filter.MessageEnd();
    } catch (const CryptoPP::Exception& e) {
        throw Stored_Text_Refused(e.what());
    }
    // CBC has no check of its own: a changed block decrypts to noise, which
    // is almost never text the field could have held.
    if (!Is_Field_Text(out)) {
        std::fill(out.begin(), out.end(), '\0');
        throw Stored_Text_Refused("the stored text does not decrypt to a password");
    }
    return out;
}

}  // namespace

std::string Encrypt_Text(const std::string& plain, const Text_Cipher_Key& key) {
    if (plain.empty()) return std::string();
    const Gcm_Key gcm_key = Derive_Gcm_Key(key);
    std::string out(Stored_Text_Marker, sizeof Stored_Text_Marker);
    out.resize(sizeof Stored_Text_Marker + Stored_Text_Nonce_Size + plain.size() + Stored_Text_Tag_Size);
    auto* nonce = reinterpret_cast<CryptoPP::byte*>(&out[sizeof Stored_Text_Marker]);
    auto* cipher = nonce + Stored_Text_Nonce_Size;
    auto* tag = cipher + plain.size();
    CryptoPP::AutoSeededRandomPool random;
    random.GenerateBlock(nonce, Stored_Text_Nonce_Size);
    CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
    gcm.SetKeyWithIV(gcm_key.data(), gcm_key.size(), nonce, Stored_Text_Nonce_Size);
    gcm.EncryptAndAuthenticate(cipher, tag, Stored_Text_Tag_Size, nonce, static_cast<int>(Stored_Text_Nonce_Size),
                               reinterpret_cast<const CryptoPP::byte*>(Stored_Text_Marker),
                               sizeof Stored_Text_Marker,
                               reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
    return out;
}

std::string Decrypt_Text(const std::string& stored, const Text_Cipher_Key& key) {
    if (stored.empty()) return std::string();
    if (stored.compare(0, sizeof Stored_Text_Marker, Stored_Text_Marker, sizeof Stored_Text_Marker) == 0)
        return Decrypt_Current(stored, key);
    return Decrypt_Earlier(stored, key);
}

std::string Text_Key_File_Path() { return Settings_Folder() + "/text_key"; }

std::optional<Text_Cipher_Key> Read_Text_Key(const std::string& path) {
    // Never blocks: a FIFO or device in the key file's place is refused.
    std::string reason;
    const int fd = Open_Regular_File(path, reason);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT)
            Log_Line("[HELPER] Unable to read the key file " + path + ": " + reason +
                         (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : std::string()),
                     31);
        return std::nullopt;
    }
    unsigned char buffer[Key_File_Size + 1];
    std::size_t got = 0;
    bool failed = false;
    while (got < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed || got != Key_File_Size) return std::nullopt;
    Text_Cipher_Key key;
    std::copy(buffer, buffer + 16, key.key.begin());
    std::copy(buffer + 16, buffer + 32, key.iv.begin());
    return key;
}

Text_Cipher_Key Read_Or_Create_Text_Key(const std::string& path) {
    if (auto key = Read_Text_Key(path)) return *key;

    if (path == Text_Key_File_Path()) Ensure_Settings_Folder();
    Text_Cipher_Key key;
    CryptoPP::AutoSeededRandomPool random;
    random.GenerateBlock(key.key.data(), key.key.size());
    random.GenerateBlock(key.iv.data(), key.iv.size());
    const std::string bytes = Key_Bytes(key);

    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        // No key file yet: create it, unless another writer just did.
        if (Link_New_Key_File(path, bytes)) return key;
        if (auto existing = Read_Text_Key(path)) return *existing;
    }
    // A key file that cannot be read is replaced: what was stored with it
    // cannot be read back either way.
    Replace_File(path, bytes);
    return key;
}
