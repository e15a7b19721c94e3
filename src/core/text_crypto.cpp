#include "core/text_crypto.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <crypto++/aes.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <crypto++/osrng.h>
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

}  // namespace

std::string Encrypt_Text(const std::string& plain, const Text_Cipher_Key& key) {
    if (plain.empty()) return std::string();
    CryptoPP::AES::Encryption aes(key.key.data(), key.key.size());
    CryptoPP::CBC_Mode_ExternalCipher::Encryption cbc(aes, key.iv.data());
    std::string out;
    CryptoPP::StreamTransformationFilter filter(cbc, new CryptoPP::StringSink(out));
    filter.Put(reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
    filter.MessageEnd();
    return out;
}

std::string Decrypt_Text(const std::string& stored, const Text_Cipher_Key& key) {
    if (stored.empty()) return std::string();
    CryptoPP::AES::Decryption aes(key.key.data(), key.key.size());
    CryptoPP::CBC_Mode_ExternalCipher::Decryption cbc(aes, key.iv.data());
    std::string out;
    CryptoPP::StreamTransformationFilter filter(cbc, new CryptoPP::StringSink(out));
    filter.Put(reinterpret_cast<const CryptoPP::byte*>(stored.data()), stored.size());
    filter.MessageEnd();
    return out;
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
