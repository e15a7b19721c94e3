// Texts stored by earlier versions were plain AES-128-CBC: the openssl
// command-line tool makes such texts on the same key and vector, and they
// are read back.
#include "core/text_crypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "settings_fixture.h"
#include "support/process.h"

namespace {

// Each byte becomes two lowercase digits, so 0x0A gives "0a" and 16 bytes give the 32 digits
// openssl takes for -K and -iv. The third char of the buffer holds the terminator snprintf writes.
std::string Hex(const std::array<unsigned char, 16>& bytes) {
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

TEST(Text_Crypto_Openssl_Test, ReadsEarlierTextsThatOpensslMakes) {
    char tmpl[] = "/tmp/kvx_crypto_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    Text_Cipher_Key key;
    for (int i = 0; i < 16; ++i) {
        key.key[i] = static_cast<unsigned char>(0x3C ^ (i * 17));
        key.iv[i] = static_cast<unsigned char>(0xF0 - i * 7);
    }
    const std::string plain_path = dir + "/plain", theirs_path = dir + "/theirs";
    for (const std::string& plain :
         {std::string("x"), std::string(16, 'p'), std::string("s3cr3t pass word 'x' \"y\" $(id)"),
          std::string("p\xC3\xA4ssw\xC3\xB6rd")}) {
        SCOPED_TRACE(plain);
        kvx_test::Write_Bytes(plain_path, plain);
        // PKCS #7 adds a whole block when the length is already a multiple of 16, so the 16-byte
        // text comes out as 32 bytes.
        const auto enc = kvx_test::Run_Process({"openssl", "enc", "-aes-128-cbc", "-K",
                                                Hex(key.key), "-iv", Hex(key.iv), "-in",
                                                plain_path, "-out", theirs_path});
        // Every round writes to the same theirs_path, so a failed run has to stop the test here;
        // the next line could otherwise read the text of the round before.
        ASSERT_EQ(enc.exit_code, 0) << enc.output;
        EXPECT_EQ(Decrypt_Text(kvx_test::Read_Bytes(theirs_path), key), plain);
    }
    for (const std::string& p : {plain_path, theirs_path}) ::unlink(p.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
