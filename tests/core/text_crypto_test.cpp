/*
 * Checks how texts are encrypted for storage and how the key file behind them is made and read.
 * The first group works on fixed keys in memory: it stores a text, damages it or swaps the key,
 * and expects either the exact text back or a refusal, both for the current marked form and for
 * the earlier unmarked one. The second group runs in the settings folder of its fixture and
 * follows the key file from first use through damage, replacement and links. Refusals arrive as
 * exceptions, which a small wrapper turns into values, so that one loop can check many cases.
 */
#include "core/text_crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "settings_fixture.h"
#include "text_crypto_test_support.h"

namespace {

using kvx_test::Earlier_Stored_Text;
using kvx_test::Has_Current_Marker;
using kvx_test::Mode_Of;
using kvx_test::Read_Bytes;
using kvx_test::Write_Bytes;

// Key_Of(1) has key bytes 01 to 10 hex and Key_Of(2) has 02 to 11, while the vector is A0 to AF
// for both. Two such keys therefore differ in the key half alone.
Text_Cipher_Key Key_Of(unsigned char first) {
    Text_Cipher_Key k;
    for (int i = 0; i < 16; ++i) {
        k.key[i] = static_cast<unsigned char>(first + i);
        k.iv[i] = static_cast<unsigned char>(0xA0 + i);
    }
    return k;
}

// What Decrypt_Text says about a stored text: the text, or the refusal.
struct Read_Back {
    bool refused = false;
    std::string text;  // the plain text, or the refusal's reason
};

// Catches Stored_Text_Refused and nothing else, so an error of another type, such as one thrown
// straight from the crypto library, still fails the test that called this.
Read_Back Read(const std::string& stored, const Text_Cipher_Key& key) {
    try {
        return {false, Decrypt_Text(stored, key)};
    } catch (const Stored_Text_Refused& e) {
        return {true, e.what()};
    }
}

TEST(Text_Crypto_Test, StoredTextsRoundTripAndHideTheirText) {
    const Text_Cipher_Key key = Key_Of(1);
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    // The explicit length 5 keeps the zero byte and what follows it; without it the string would
    // end after "pa".
    for (const std::string& plain : {std::string("x"), std::string(15, 'p'), std::string(16, 'p'),
                                     std::string("pa\0ss", 5), every_byte, std::string("pässwörd")}) {
        SCOPED_TRACE(plain.size());
        const std::string stored = Encrypt_Text(plain, key);
        EXPECT_TRUE(Has_Current_Marker(stored));
        // The overhead is 32 bytes whatever the length: 15 bytes are stored as 47 and 16 as 48, so
        // the current form adds no block padding.
        EXPECT_EQ(stored.size(), plain.size() + 32);
        // (A byte or two may turn up among random bytes by chance.)
        if (plain.size() >= 8) {
            EXPECT_EQ(stored.find(plain), std::string::npos);
        }
        const Read_Back back = Read(stored, key);
        EXPECT_FALSE(back.refused) << back.text;
        EXPECT_EQ(back.text, plain);
    }
    // An empty text is stored as an empty string, without marker or nonce, and so falls outside
    // the size rule above.
    EXPECT_EQ(Encrypt_Text("", key), "");
    EXPECT_EQ(Decrypt_Text("", key), "");
}

TEST(Text_Crypto_Test, TwoStoresOfOneTextDiffer) {
    const Text_Cipher_Key key = Key_Of(1);
    const std::string first = Encrypt_Text("same password", key);
    const std::string second = Encrypt_Text("same password", key);
    EXPECT_NE(first, second);
    // Each has its own nonce, so not even the cipher text repeats.
    const std::size_t nonce_at = sizeof Stored_Text_Marker;
    EXPECT_NE(first.substr(nonce_at, Stored_Text_Nonce_Size), second.substr(nonce_at, Stored_Text_Nonce_Size));
    // From here to the end is everything after marker and nonce, so this compares the encrypted
    // part and not just the random prefix.
    EXPECT_NE(first.substr(nonce_at + Stored_Text_Nonce_Size), second.substr(nonce_at + Stored_Text_Nonce_Size));
    EXPECT_EQ(Decrypt_Text(first, key), "same password");
    EXPECT_EQ(Decrypt_Text(second, key), "same password");
}

TEST(Text_Crypto_Test, AChangedStoredTextIsRefused) {
    const Text_Cipher_Key key = Key_Of(1);
    // 16 bytes make a stored text of 48, a whole number of blocks, so that a
    // changed marker sends it down the earlier form's path too.
    for (const std::string& plain : {std::string("secret"), std::string("sixteen byte pwd")}) {
        const std::string stored = Encrypt_Text(plain, key);
        // Walks over every stored byte, marker and nonce included, and flips its lowest and then
        // its highest bit. "secret" is stored in 38 bytes, which makes 76 changed texts.
        for (std::size_t at = 0; at < stored.size(); ++at) {
            for (unsigned char flip : {0x01, 0x80}) {
                SCOPED_TRACE(testing::Message() << plain << " byte " << at << " ^ " << int(flip));
                std::string changed = stored;
                changed[at] = static_cast<char>(changed[at] ^ flip);
                const Read_Back back = Read(changed, key);
                EXPECT_TRUE(back.refused) << "read as " << back.text.size() << " bytes";
            }
        }
        // Covers one byte missing, one byte too many, 32 bytes, which is the fixed overhead with
        // no room for a text, and 4 bytes, which is less than that overhead.
        for (const std::string& changed :
             {stored.substr(0, stored.size() - 1), stored + "x", stored.substr(0, 32), stored.substr(0, 4)}) {
            SCOPED_TRACE(changed.size());
            EXPECT_TRUE(Read(changed, key).refused);
        }
        EXPECT_TRUE(Read(stored, Key_Of(2)).refused) << "another key";
        // The key half stays the same and the last vector byte goes from AF to AE, so a refusal
        // here shows that the vector takes part in the check too.
        Text_Cipher_Key other_vector = key;
        other_vector.iv[15] ^= 1;
        EXPECT_TRUE(Read(stored, other_vector).refused) << "the whole key file counts";
    }
    const Read_Back back = Read(Encrypt_Text("secret", key), Key_Of(2));
    EXPECT_EQ(back.text, "the stored text fails its authentication check");
}

TEST(Text_Crypto_Test, EarlierStoredTextsAreStillRead) {
    const Text_Cipher_Key key = Key_Of(1);
    // The lengths 15 and 16 lie on both sides of a block boundary, and the accented text has UTF-8
    // sequences of two, three and four bytes, which the password check has to let through.
    for (const std::string& plain : {std::string("x"), std::string(15, 'p'), std::string(16, 'p'),
                                     std::string("pässwörd €𝄞"), std::string("s3cr3t 'pw' $(id)")}) {
        SCOPED_TRACE(plain);
        const std::string earlier = Earlier_Stored_Text(plain, key);
        // A fixture that began with the marker would be read as the current form, and the test
        // would no longer exercise the earlier path.
        ASSERT_FALSE(Has_Current_Marker(earlier));
        const Read_Back back = Read(earlier, key);
        EXPECT_FALSE(back.refused) << back.text;
        EXPECT_EQ(back.text, plain);
    }
}

TEST(Text_Crypto_Test, AnEarlierTextThatIsNotAPasswordIsRefused) {
    const Text_Cipher_Key key = Key_Of(1);
    const std::string earlier = Earlier_Stored_Text("a password of 2 blocks", key);
    struct Case {
        const char* what;
        std::string stored;
        Text_Cipher_Key key;
        std::string reason;
    };
    std::string first_block_changed = earlier;
    // In CBC a changed cipher byte garbles its own block and flips the same bit in the next. Byte
    // 3 thus turns plain byte 19, the 'c' of "blocks", into 'C'. The 22-byte text leaves the
    // padding in bytes 22 to 31 untouched, so the padding check passes and the password check has
    // to refuse.
    first_block_changed[3] ^= 0x20;  // noise in block 1, one flipped bit in block 2
    std::string last_byte_changed = earlier;
    last_byte_changed.back() ^= 0x01;
    const std::string not_a_password = "the stored text does not decrypt to a password";
    // The earlier form has no random part, so each row meets the same check on every run. The last
    // rows have valid padding but bad content: C3 followed by '(' instead of a continuation byte,
    // '/' spelled in two bytes, the surrogate U+D800, and two bytes of a three-byte sequence.
    const std::vector<Case> cases = {
        {"15 bytes", std::string(15, 'x'), key,
         "StreamTransformationFilter: ciphertext length is not a multiple of block size"},
        {"another key", earlier, Key_Of(2), "StreamTransformationFilter: invalid PKCS #7 block padding found"},
        {"a changed first block", first_block_changed, key, not_a_password},
        {"a changed last byte", last_byte_changed, key, "StreamTransformationFilter: invalid PKCS #7 block padding found"},
        {"control characters", Earlier_Stored_Text("pass\nword", key), key, not_a_password},
        {"not UTF-8", Earlier_Stored_Text("pass\xC3(word", key), key, not_a_password},
        {"an overlong form", Earlier_Stored_Text("\xC0\xAF", key), key, not_a_password},
        {"a surrogate", Earlier_Stored_Text("\xED\xA0\x80", key), key, not_a_password},
        {"a cut sequence", Earlier_Stored_Text("ab\xE2\x82", key), key, not_a_password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read_Back back = Read(c.stored, c.key);
        EXPECT_TRUE(back.refused);
        EXPECT_EQ(back.text, c.reason);
    }
}

class Text_Key_Test : public kvx_test::Settings_Home_Test {};

// No key may be found before the first call that creates one; after it, the folder and the file
// must be open to their owner alone.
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
    // The file is the 16 key bytes followed by the 16 vector bytes, with no header or separator.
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
    // Encrypts with the key as it was returned and decrypts with the key as read back from disk,
    // so both copies have to agree.
    EXPECT_EQ(Decrypt_Text(Encrypt_Text("pw", made), *again), "pw");

    // Another installation makes another key.
    const std::string other = home_ + "/other_key";
    EXPECT_NE(Read_Or_Create_Text_Key(other).key, made.key);
}

TEST_F(Text_Key_Test, DamagedKeyFileCountsAsNoKeyAndIsReplaced) {
    Make_Folder();
    const std::string path = Text_Key_File_Path();
    // The sizes 31 and 33 sit one byte either side of the valid 32. A reader that just took the
    // first 32 bytes would wrongly accept the longer file.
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
    // Starts as true, so the false expected below can only come from the lambda having run.
    bool found = true;
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // blocking open would hang.
    ASSERT_TRUE(kvx_test::Finishes_Promptly([&] { found = Read_Text_Key().has_value(); }, {path}));
    const std::string log = Stop_Log();
    EXPECT_FALSE(found);
    EXPECT_NE(log.find("[HELPER] Unable to read the key file " + path + ": not a regular file (a FIFO)"),
              std::string::npos)
        << log;

    Text_Cipher_Key fresh;
    ASSERT_TRUE(kvx_test::Finishes_Promptly([&] { fresh = Read_Or_Create_Text_Key(); }, {path}));
    struct stat st;
    // lstat looks at the entry itself, so a link put in the FIFO's place would not pass as a
    // regular file.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_TRUE(Read_Text_Key().has_value());
    EXPECT_EQ(Read_Text_Key()->key, fresh.key);
}

// The check for a regular file has to apply to what the link leads to, not to the link, or a key
// kept elsewhere would count as missing.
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
