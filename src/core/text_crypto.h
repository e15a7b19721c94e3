#pragma once
// Stored-text encryption: turns a short text (the SSH password) into opaque
// bytes for the settings database and back, with AES-128 in CBC mode and
// PKCS #7 padding.
//
// The key and the initialisation vector are not built into the program: they
// are made at random the first time a text is stored and kept in a key file
// of the settings folder that only the user can read. This protects a stored
// text against someone who copies the database, not against the local user.
// Never log the key, the vector or a decrypted text.

#include <array>
#include <optional>
#include <string>

struct Text_Cipher_Key {
    std::array<unsigned char, 16> key{};
    std::array<unsigned char, 16> iv{};
};

// An empty text gives an empty result. For n bytes (n above zero) the result
// is 16 * (n / 16 + 1) raw cipher bytes. The same text and key give the same
// bytes every time (the vector is fixed per installation).
std::string Encrypt_Text(const std::string& plain, const Text_Cipher_Key& key);

// An empty input gives an empty text. Throws the cipher library's exception
// (a std::exception) when the input is not a whole number of blocks or its
// padding is not valid (wrong key, or damaged bytes).
std::string Decrypt_Text(const std::string& stored, const Text_Cipher_Key& key);

// The key file: "text_key" in the settings folder.
std::string Text_Key_File_Path();

// Reads the key file (a symbolic link to a regular file is followed).
// Returns nothing when the file is missing, unreadable, not a regular file or
// not exactly 32 bytes; a text stored under such a key counts as absent. A
// name that is there but cannot be read is logged (never the key itself).
std::optional<Text_Cipher_Key> Read_Text_Key(const std::string& path = Text_Key_File_Path());

// The key to store a text with: the one in the key file, or, when there is
// none that can be read, a new random one written to the key file (mode 0600,
// the settings folder created with mode 0700 when missing). Throws
// std::runtime_error when a new key cannot be saved.
Text_Cipher_Key Read_Or_Create_Text_Key(const std::string& path = Text_Key_File_Path());
