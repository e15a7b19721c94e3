#pragma once
// Stored-text encryption: turns a short text (the SSH password) into opaque
// bytes for the settings database and back.
//
// A text is stored as the marker "kvx" 0x02, a 12-byte nonce made at random
// for this text, the AES-GCM cipher text (as long as the text) and a 16-byte
// authentication tag over the marker and the cipher text. Equal texts
// therefore give different stored bytes, and a stored text that was changed
// in any byte is refused instead of being read as something else.
//
// Texts stored by earlier versions (raw AES-128-CBC bytes with PKCS #7
// padding under the key file's key and vector, with no check of their own)
// are still read; the caller stores them the current way at its next save.
//
// The key material is not built into the program: it is made at random the
// first time a text is stored and kept in a key file of the settings folder
// that only the user can read. The GCM key is derived from the whole key
// file, so the file keeps its form. This protects a stored text against
// someone who copies or edits the database, not against the local user.
// Never log the key, the vector or a decrypted text.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

struct Text_Cipher_Key {
    std::array<unsigned char, 16> key{};
    std::array<unsigned char, 16> iv{};
};

// A stored text that fails its check: changed or damaged after it was
// stored, or stored under another key. Its text says why, never the secret.
class Stored_Text_Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The marker in front of a text stored the current way, and the sizes
// around the cipher text.
inline constexpr char Stored_Text_Marker[] = {'k', 'v', 'x', '\x02'};
inline constexpr std::size_t Stored_Text_Nonce_Size = 12;
inline constexpr std::size_t Stored_Text_Tag_Size = 16;

// An empty text gives an empty result. Otherwise the result is the stored
// form above, 32 bytes longer than the text, with a fresh random nonce.
std::string Encrypt_Text(const std::string& plain, const Text_Cipher_Key& key);

// An empty input gives an empty text. A text stored the current way must
// pass its authentication check; one stored the earlier way must decrypt
// with valid padding to UTF-8 text without control characters (which is
// what the login dialog stored), which also catches most changes to it.
// Anything else throws Stored_Text_Refused (as does, once in some four
// thousand million, an earlier text whose first bytes happen to be the marker:
// the user then enters the password again).
std::string Decrypt_Text(const std::string& stored, const Text_Cipher_Key& key);

// The key file: "text_key" in the settings folder.
std::string Text_Key_File_Path();

// Reads the key file (a symbolic link to a regular file is followed).
// Returns nothing when the file is missing, unreadable, not a regular file or
// not exactly 32 bytes; a text stored under such a key cannot be read. A
// name that is there but cannot be read is logged (never the key itself).
std::optional<Text_Cipher_Key> Read_Text_Key(const std::string& path = Text_Key_File_Path());

// The key to store a text with: the one in the key file, or, when there is
// none that can be read, a new random one written to the key file (mode 0600,
// the settings folder created with mode 0700 when missing). Throws
// std::runtime_error when a new key cannot be saved.
Text_Cipher_Key Read_Or_Create_Text_Key(const std::string& path = Text_Key_File_Path());
