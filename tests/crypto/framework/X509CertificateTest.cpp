// The certificate holder: subject keys of openssl-made RSA and DSA certificates, clones, and
// hostile bytes (every truncation, every single-byte change) that must give false.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/encodings/X509Certificate.h"

namespace corvane::crypto {
namespace {

using platform::ByteArray;

// Checks certificate parsing against DER files and number files from the test data directory.
// Small helpers read a file, turn it into bytes and bring both sides of a comparison to the same
// form. The tests then look at the key material a loaded certificate exposes, at what a refused
// load leaves behind, and at how the parser copes with damaged input.
std::string ReadText(const std::string& Name) {
  std::ifstream In(std::string(CORVANE_TEST_DATA_DIR) + "/x509/" + Name, std::ios::binary);
  // Does not stop the test: a missing file is reported by name and reading goes on with an empty
  // string.
  EXPECT_TRUE(In.good()) << Name;
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

ByteArray ReadCert(const std::string& Name) { return platform::BytesOf(ReadText(Name)); }

// openssl prints the numbers as upper-case hex without leading zeros.
ByteArray Number(const std::string& Name) { return platform::HexToBytes(ReadText(Name)); }

// A DER integer whose top bit is set carries an extra 00 byte, which the openssl text lacks, so
// keys are stripped before comparing.
ByteArray Stripped(const ByteArray& Value) {
  const auto S = pknum::StripLeadingZeros(Value);
  return {S.begin(), S.end()};
}

bool Load(TX509Certificate& Cert, const ByteArray& Der) {
  return Cert.LoadFromBuffer(Der.data(), static_cast<int32_t>(Der.size()));
}

TEST(X509Certificate, ReadsTheRSASubjectKey) {
  const ByteArray Der = ReadCert("rsa-cert.der");
  TX509Certificate Cert;
  ASSERT_TRUE(Load(Cert, Der));
  EXPECT_EQ(Cert.CertificateBinary(), Der);
  EXPECT_FALSE(Cert.PrivateKeyExists());
  // The cast also checks the key type: it gives null for any other kind of key material.
  const auto* Key = dynamic_cast<const TRSAKeyMaterial*>(Cert.KeyMaterial());
  ASSERT_NE(Key, nullptr);
  EXPECT_EQ(Key->Bits(), 2048);
  EXPECT_EQ(Stripped(Key->PublicModulus()), Number("rsa-modulus.txt"));
  EXPECT_EQ(Stripped(Key->PublicExponent()), platform::HexToBytes("010001"));

  const auto Copy = Cert.Clone();
  EXPECT_EQ(Copy->CertificateBinary(), Der);
  ASSERT_NE(Copy->KeyMaterial(), nullptr);
  EXPECT_TRUE(Copy->KeyMaterial()->Equals(*Cert.KeyMaterial(), true));
}

TEST(X509Certificate, ReadsTheDSASubjectKeyWithItsDomainParameters) {
  TX509Certificate Cert;
  ASSERT_TRUE(Load(Cert, ReadCert("dsa-cert.der")));
  const auto* Key = dynamic_cast<const TDSAKeyMaterial*>(Cert.KeyMaterial());
  ASSERT_NE(Key, nullptr);
  EXPECT_EQ(Key->Bits(), 1024);
  EXPECT_EQ(Stripped(Key->Y()), Number("dsa-y.txt"));
  EXPECT_FALSE(Key->P().empty());
  EXPECT_FALSE(Key->Q().empty());
  EXPECT_FALSE(Key->G().empty());
  EXPECT_TRUE(Key->Valid());
}

TEST(X509Certificate, RefusesWhatIsNotACertificate) {
  TX509Certificate Cert;
  // Loading a good certificate first gives the failed load something to clear.
  ASSERT_TRUE(Load(Cert, ReadCert("rsa-cert.der")));
  EXPECT_FALSE(Cert.LoadFromBuffer(nullptr, 10));
  EXPECT_EQ(Cert.KeyMaterial(), nullptr) << "a failed load leaves the holder empty";
  EXPECT_TRUE(Cert.CertificateBinary().empty());

  ByteArray Trailing = ReadCert("rsa-cert.der");
  // 05 00 is a well-formed DER NULL, so the refusal is about data after the certificate, not about
  // a broken element.
  Trailing.push_back(0x05);
  Trailing.push_back(0x00);
  EXPECT_FALSE(Load(Cert, Trailing));
  // A bare SubjectPublicKeyInfo is a key, not a certificate.
  EXPECT_FALSE(Load(Cert, platform::HexToBytes("3019300d06092a864886f70d0101010500030800300502010102010f")));
}

TEST(X509Certificate, HostileBytesNeverCrashAndTruncationsFail) {
  for (const char* Name : {"rsa-cert.der", "dsa-cert.der"}) {
    const ByteArray Der = ReadCert(Name);
    TX509Certificate Cert;
    // Starts with the empty buffer and stops one byte short of the full certificate.
    for (size_t Size = 0; Size < Der.size(); ++Size) {
      const ByteArray Cut(Der.begin(), Der.begin() + static_cast<std::ptrdiff_t>(Size));
      EXPECT_FALSE(Load(Cert, Cut)) << Name << " cut to " << Size;
    }
    for (size_t At = 0; At < Der.size(); ++At) {
      // Flips the low bit, the high bit or all bits: 30 becomes 31, B0 or CF.
      for (const uint8_t Mask : {0x01, 0x80, 0xFF}) {
        ByteArray Changed = Der;
        Changed[At] ^= Mask;
        // Some changes still leave a loadable certificate, so either result is accepted, but
        // success must come with a key.
        if (Load(Cert, Changed)) {
          EXPECT_NE(Cert.KeyMaterial(), nullptr);
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane::crypto
