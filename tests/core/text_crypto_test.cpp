#include "core/text_crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "settings_fixture.h"

namespace {

using kvx_test::Mode_Of;
using kvx_test::Read_Bytes;
using kvx_test::Write_Bytes;

Text_Cipher_Key Key_Of(unsigned char first) {
    Text_Cipher_Key k;
    for (int i = 0; i < 16; ++i) {
        k.key[i] = static_cast<unsigned char>(first + i);
        k.iv[i] = static_cast<unsigned char>(0xA0 + i);
    }
    return k;
}

TEST(Text_Crypto_Test, StoredFormLengthsAndRoundTrips) {
    const Text_Cipher_Key key = Key_Of(1);
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"x", 16},
        {std::string(15, 'p'), 16},
        {std::string(16, 'p'), 32},
        {std::string(17, 'p'), 32},
        {std::string("pa\0ss", 5), 16},
        {every_byte, 272},
        {"pässwörd", 16},
    };
    for (const auto& [plain, length] : cases) {
        SCOPED_TRACE(plain.size());
        const std::string stored = Encrypt_Text(plain, key);
        EXPECT_EQ(stored.size(), length);
        EXPECT_EQ(Decrypt_Text(stored, key), plain);
        // The vector is fixed: the same text gives the same bytes.
        EXPECT_EQ(Encrypt_Text(plain, key), stored);
        if (!plain.empty()) {
            EXPECT_EQ(stored.find(plain), std::string::npos);
        }
    }
    EXPECT_EQ(Decrypt_Text("", key), "");
}

TEST(Text_Crypto_Test, InvalidStoredFormsThrowTheCipherLibraryTexts) {
    const Text_Cipher_Key key = Key_Of(1);
    try {
        Decrypt_Text(std::string(15, 'x'), key);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "StreamTransformationFilter: ciphertext length is not a multiple of block size");
    }
    const std::string stored = Encrypt_Text("secret password", key);
    try {
        Decrypt_Text(stored, Key_Of(2));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "StreamTransformationFilter: invalid PKCS #7 block padding found");
    }
}

class Text_Key_Test : public kvx_test::Settings_Home_Test {};

TEST_F(Text_Key_Test, FirstUseMakesAPrivateRandomKeyFile) {
    const std::string path = Text_Key_File_Path();
    EXPECT_EQ(path, Folder() + "/text_key");
    EXPECT_FALSE(Read_Text_Key().has_value());

    Start_Log();
    const Text_Cipher_Key made = Read_Or_Create_Text_Key();
    const std::string log = Stop_Log();
    EXPECT_EQ(Mode_Of(Folder()), 0700u);
    EXPECT_EQ(Mode_Of(path), 0600u);
    const std::string bytes = Read_Bytes(path);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes, std::string(made.key.begin(), made.key.end()) +
                         std::string(made.iv.begin(), made.iv.end()));
    EXPECT_NE(made.key, Text_Cipher_Key().key);
    EXPECT_NE(made.key, made.iv);
    EXPECT_EQ(log.find(std::string(made.key.begin(), made.key.end())), std::string::npos);

    // Later uses find the same key, so stored texts stay readable.
    const auto again = Read_Text_Key();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->key, made.key);
    EXPECT_EQ(again->iv, made.iv);
    EXPECT_EQ(Read_Or_Create_Text_Key().key, made.key);
    EXPECT_EQ(Decrypt_Text(Encrypt_Text("pw", made), *again), "pw");

    // Another installation makes another key.
    const std::string other = home_ + "/other_key";
    EXPECT_NE(Read_Or_Create_Text_Key(other).key, made.key);
}

TEST_F(Text_Key_Test, DamagedKeyFileCountsAsNoKeyAndIsReplaced) {
    Make_Folder();
    const std::string path = Text_Key_File_Path();
    for (const std::string& damaged : {std::string(31, 'k'), std::string(33, 'k'), std::string()}) {
        SCOPED_TRACE(damaged.size());
        Write_Bytes(path, damaged);
        EXPECT_FALSE(Read_Text_Key().has_value());
        const Text_Cipher_Key fresh = Read_Or_Create_Text_Key();
        ASSERT_TRUE(Read_Text_Key().has_value());
        EXPECT_EQ(Read_Text_Key()->key, fresh.key);
        EXPECT_EQ(Mode_Of(path), 0600u);
    }
    // A folder in the key file's place cannot be read as a key either.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(Read_Text_Key().has_value());
}

TEST_F(Text_Key_Test, FifoIsRefusedWithoutWaitingAndReplaced) {
    Make_Folder();
    const std::string path = Text_Key_File_Path();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Start_Log();
    bool found = true;
    ASSERT_TRUE(kvx_test::Finishes_Promptly([&] { found = Read_Text_Key().has_value(); }, {path}));
    const std::string log = Stop_Log();
    EXPECT_FALSE(found);
    EXPECT_NE(log.find("[HELPER] Unable to read the key file " + path + ": not a regular file (a FIFO)"),
              std::string::npos)
        << log;

    Text_Cipher_Key fresh;
    ASSERT_TRUE(kvx_test::Finishes_Promptly([&] { fresh = Read_Or_Create_Text_Key(); }, {path}));
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_TRUE(Read_Text_Key().has_value());
    EXPECT_EQ(Read_Text_Key()->key, fresh.key);
}

TEST_F(Text_Key_Test, LinkToAKeyFileIsFollowed) {
    Make_Folder();
    const Text_Cipher_Key made = Read_Or_Create_Text_Key(home_ + "/kept_key");
    ASSERT_EQ(::symlink((home_ + "/kept_key").c_str(), Text_Key_File_Path().c_str()), 0);
    const auto read = Read_Text_Key();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->key, made.key);
    EXPECT_EQ(read->iv, made.iv);
}

}  // namespace
