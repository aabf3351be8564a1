// PEM armour: layout, openssl-encrypted keys both ways, and malformed input.
#include <gtest/gtest.h>

#include "PKTestSupport.h"
#include "crypto/framework/encodings/PEM.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "tests/support/SecretComparisons.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;
using test::ReadFixture;

ByteArray Fixture(const std::string& Name) { return ReadFixture("../pem/" + Name); }

struct TDecoded {
  int32_t Code;
  ByteArray Data;
  std::string Header;
};

TDecoded Decode(const ByteArray& Text, const std::string& Passphrase) {
  TDecoded R;
  int32_t Size = static_cast<int32_t>(Text.size());
  R.Data.resize(Text.size());
  R.Code = PEMDecode(Text.data(), static_cast<int32_t>(Text.size()), R.Data.data(), Passphrase, Size, R.Header);
  R.Data.resize(R.Code == 0 ? static_cast<size_t>(Size) : 0);
  return R;
}

std::string Encode(const ByteArray& Data, const std::string& Name, int32_t Alg, const std::string& Passphrase) {
  int32_t Size = 0;
  EXPECT_FALSE(PEMEncodeWithAlgorithm(Data.data(), static_cast<int32_t>(Data.size()), nullptr, Size, Name, Alg,
                                      Passphrase));
  std::string Text(static_cast<size_t>(Size), '\0');
  EXPECT_TRUE(PEMEncodeWithAlgorithm(Data.data(), static_cast<int32_t>(Data.size()), Text.data(), Size, Name, Alg,
                                     Passphrase));
  return Text;
}

TEST(PEM, LayoutOfPlainBlocks) {
  EXPECT_EQ(Encode({1, 2, 3}, "X", ALG_CIPHER_IDENTITY, ""), "-----BEGIN X-----\r\nAQID\r\n-----END X-----\r\n");
  const std::string Text = Encode(ByteArray(48, 0xFF), "K", ALG_CIPHER_IDENTITY, "");
  EXPECT_EQ(Text, "-----BEGIN K-----\r\n" + std::string(64, '/') + "\r\n-----END K-----\r\n");
  std::string LF = Text;
  std::erase(LF, '\r');
  const TDecoded A = Decode(platform::BytesOf(Text), ""), B = Decode(platform::BytesOf(LF), "");
  EXPECT_EQ(A.Code, 0);
  EXPECT_EQ(A.Data, ByteArray(48, 0xFF));
  EXPECT_EQ(B.Data, A.Data);
  EXPECT_EQ(B.Header, "K");
}

TEST(PEM, LoadsOpenSSLEncryptedKeys) {
  for (const std::string Key : {"rsa", "dsa"}) {
    const TDecoded Plain = Decode(Fixture(Key + "-plain.pem"), "");
    ASSERT_EQ(Plain.Code, 0);
    for (const std::string Cipher : {"des3", "aes128", "aes256"}) {
      const ByteArray Text = Fixture(Key + "-" + Cipher + ".pem");
      const TDecoded Right = Decode(Text, "test-pass");
      EXPECT_EQ(Right.Code, 0) << Key << Cipher;
      EXPECT_EQ(Right.Data, Plain.Data) << Key << Cipher;
      EXPECT_EQ(Right.Header, Plain.Header);
      // A wrong passphrase fails the padding check (a 1-in-256 chance of passing is ruled out
      // for these fixed fixtures).
      EXPECT_EQ(Decode(Text, "wrong-pass").Code, PEM_ERROR_INVALID_PASSPHRASE) << Key << Cipher;
    }
  }
}

TEST(PEMInterop, KeysWrittenHereLoadInOpenSSL) {
  if (!test::OpenSSLAvailable()) GTEST_SKIP() << "openssl command line tool not installed";
  test::TTempDir Dir;
  for (const std::string Key : {"rsa", "dsa"}) {
    const TDecoded Plain = Decode(Fixture(Key + "-plain.pem"), "");
    const std::string Header = Key == "rsa" ? "RSA PRIVATE KEY" : "DSA PRIVATE KEY";
    for (const int32_t Alg : {ALG_CIPHER_3DES, ALG_CIPHER_AES128, ALG_CIPHER_AES256}) {
      const std::string Text = Encode(Plain.Data, Header, Alg, "s3cret");
      const std::string In = Dir.Write("in.pem", platform::BytesOf(Text));
      ASSERT_TRUE(test::RunOpenSSL("pkey -in " + In + " -passin pass:s3cret -traditional -out " +
                                   Dir.Path("out.pem")))
          << Key << Alg;
      EXPECT_EQ(Decode(Dir.Read("out.pem"), "").Data, Plain.Data) << Key << Alg;
      EXPECT_FALSE(test::RunOpenSSL("pkey -in " + In + " -passin pass:other -out " + Dir.Path("bad.pem")));
      const TDecoded Back = Decode(platform::BytesOf(Text), "s3cret");
      EXPECT_EQ(Back.Data, Plain.Data);
    }
  }
}

TEST(PEM, MalformedArmourIsACleanError) {
  const std::string Good = "-----BEGIN K-----\r\nAQID\r\n-----END K-----\r\n";
  const std::string Enc = "-----BEGIN K-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,";
  const std::string IV = "00112233445566778899AABBCCDDEEFF";
  const std::string Body = "\n\nAAAAAAAAAAAAAAAAAAAAAA==\n-----END K-----\n";
  struct TCase {
    const char* Name;
    std::string Text;
    int32_t Code;
  };
  const TCase Cases[] = {
      {"DER bytes", std::string("\x30\x03\x02\x01\x00", 5), PEM_ERROR_INVALID_FORMAT},
      {"no line end", "-----BEGIN K-----", PEM_ERROR_INVALID_FORMAT},
      {"short BEGIN line", "-----BEGIN \n", PEM_ERROR_INVALID_FORMAT},
      {"no END line", "-----BEGIN K-----\r\nAQID\r\n", PEM_ERROR_INVALID_FORMAT},
      {"bad base64", "-----BEGIN K-----\r\nA*ID\r\n-----END K-----\r\n", PEM_ERROR_INVALID_FORMAT},
      {"data after padding", "-----BEGIN K-----\r\nAQ==AQID\r\n-----END K-----\r\n", PEM_ERROR_INVALID_FORMAT},
      {"no blank line", "-----BEGIN K-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC," + IV + "\n",
       PEM_ERROR_INVALID_FORMAT},
      {"no DEK-Info", "-----BEGIN K-----\nProc-Type: 4,ENCRYPTED\n\nAAAA\n-----END K-----\n",
       PEM_ERROR_INVALID_FORMAT},
      {"CTR cipher", "-----BEGIN K-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CTR," + IV + Body,
       PEM_ERROR_UNKNOWN_CIPHER},
      {"no space after colon", "-----BEGIN K-----\nProc-Type: 4,ENCRYPTED\nDEK-Info:AES-128-CBC," + IV + Body,
       PEM_ERROR_UNKNOWN_CIPHER},
      {"odd IV", Enc + IV.substr(1) + Body, PEM_ERROR_INVALID_FORMAT},
      {"short IV", Enc + IV.substr(2) + Body, PEM_ERROR_INVALID_FORMAT},
      {"non-hex IV", Enc + "ZZ" + IV.substr(2) + Body, PEM_ERROR_INVALID_FORMAT},
      {"body not whole groups", Enc + IV + "\n\nAAAAA\n-----END K-----\n", PEM_ERROR_INVALID_FORMAT},
      {"body not whole blocks", Enc + IV + "\n\nAAAA\n-----END K-----\n", PEM_ERROR_INVALID_FORMAT},
      {"empty body", Enc + IV + "\n\n\n-----END K-----\n", PEM_ERROR_INVALID_PASSPHRASE},
      {"wrong passphrase", Enc + IV + Body, PEM_ERROR_INVALID_PASSPHRASE},
  };
  for (const auto& C : Cases) EXPECT_EQ(Decode(platform::BytesOf(C.Text), "pw").Code, C.Code) << C.Name;

  // Too small a buffer reports the need, three bytes per four characters.
  std::string Header;
  int32_t Size = 0;
  EXPECT_EQ(PEMDecode(Good.data(), static_cast<int32_t>(Good.size()), nullptr, "", Size, Header), PEM_ERROR_NO_SPACE);
  EXPECT_EQ(Size, 3);
  EXPECT_FALSE(HasPEMHeader("-----BEGIN", 10));
  EXPECT_TRUE(HasPEMHeader(Good.data(), static_cast<int32_t>(Good.size())));
  EXPECT_THROW(RaisePEMError(PEM_ERROR_INVALID_PASSPHRASE), EPEMError);
  EXPECT_NO_THROW(RaisePEMError(0));
}

TEST(PEM, Base64TextTest) {
  using namespace std::string_literals;
  const std::pair<std::string, bool> Cases[] = {
      {"", true}, {"QUJD\r\nRA==", true}, {"QQ==\0"s, true}, {"QQ\0"s, false}, {"Q===", false}, {"QQ=A", false},
      {"Q Q", false}};
  for (const auto& [Text, Expected] : Cases)
    EXPECT_EQ(IsBase64Text(Text.data(), static_cast<int32_t>(Text.size())), Expected) << Text;
  const std::u16string Wide = u"QUJD\u0141";
  EXPECT_FALSE(IsBase64WideText(Wide.data(), static_cast<int32_t>(Wide.size())));
}

}  // namespace
}  // namespace corvane::crypto
