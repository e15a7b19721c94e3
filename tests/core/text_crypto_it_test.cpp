// Cross-checks the stored-text encryption with the openssl command-line tool
// on the same key and vector.
#include "core/text_crypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "settings_fixture.h"
#include "support/process.h"

namespace {

std::string Hex(const std::array<unsigned char, 16>& bytes) {
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

TEST(Text_Crypto_Openssl_Test, SameBytesAsOpensslAesCbc) {
    char tmpl[] = "/tmp/kvx_crypto_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    Text_Cipher_Key key;
    for (int i = 0; i < 16; ++i) {
        key.key[i] = static_cast<unsigned char>(0x3C ^ (i * 17));
        key.iv[i] = static_cast<unsigned char>(0xF0 - i * 7);
    }
    const std::string plain_path = dir + "/plain", ours_path = dir + "/ours",
                      theirs_path = dir + "/theirs", back_path = dir + "/back";
    for (const std::string& plain :
         {std::string("x"), std::string(16, 'p'), std::string("s3cr\0t pass\nword", 16),
          std::string(100, '\xff')}) {
        SCOPED_TRACE(plain.size());
        kvx_test::Write_Bytes(plain_path, plain);
        const auto enc = kvx_test::Run_Process({"openssl", "enc", "-aes-128-cbc", "-K",
                                                Hex(key.key), "-iv", Hex(key.iv), "-in",
                                                plain_path, "-out", theirs_path});
        ASSERT_EQ(enc.exit_code, 0) << enc.output;
        const std::string ours = Encrypt_Text(plain, key);
        EXPECT_EQ(ours, kvx_test::Read_Bytes(theirs_path));

        kvx_test::Write_Bytes(ours_path, ours);
        const auto dec = kvx_test::Run_Process({"openssl", "enc", "-d", "-aes-128-cbc", "-K",
                                                Hex(key.key), "-iv", Hex(key.iv), "-in",
                                                ours_path, "-out", back_path});
        ASSERT_EQ(dec.exit_code, 0) << dec.output;
        EXPECT_EQ(kvx_test::Read_Bytes(back_path), plain);
    }
    for (const std::string& p : {plain_path, ours_path, theirs_path, back_path})
        ::unlink(p.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
