// RSA key exchange (RFC 4432) with the client's secret encrypted by OpenSSL's OAEP, so the
// server's decryption and exchange hash meet an independent implementation; the host-key
// signature over the hash is then checked as a client would.
#include <gtest/gtest.h>

#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "tests/ssh/TestSSHClient.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::ssh::test {
namespace {

// Plays the client's half of an RSA key exchange against the in-memory server, once with SHA-1 and
// once with SHA-256. The server's first exchange message supplies the host key and transient key
// blobs; the test answers with an encrypted secret and reads the signature from the third message.
// It then rebuilds the exchange hash from the bytes both sides saw, so the blobs, ciphertext and
// secret must stay exactly as transmitted. That one hash has to satisfy the signature and, after
// NEWKEYS, equal the session ID.
TEST(SSHServerRSAKexInterop, SecretEncryptedByOpenSSLCompletesTheExchange) {
  if (!ToolAvailable("openssl")) GTEST_SKIP() << "openssl not installed";
  const struct {
    TSSHKexAlgorithm Kex;
    int32_t Hash;
    const char* Digest;
  } Cases[] = {{SSH_KEX_RSA1024_SHA1, crypto::ALG_HASH_SHA1, "sha1"},
               {SSH_KEX_RSA2048_SHA256, crypto::ALG_HASH_SHA256, "sha256"}};
  for (const auto& Case : Cases) {
    const std::string Name(KexAlgorithmNames[Case.Kex]);
    SCOPED_TRACE(Name);
    TTestSSHClient Client(FixturePath("rsa-pem"));
    TSSHKey Transient;
    ASSERT_EQ(Transient.LoadPrivateKey(FixturePath("rsa-pem"), ""), SSH_KEY_OK);
    TSSHMemoryKeyStorage TransientKeys;
    TransientKeys.Add(&Transient);
    Client.Server.SetKexAlgorithms(Case.Kex, true);
    Client.Server.SetKexKeyStorage(&TransientKeys);
    TClientAlgorithms Algorithms;
    Algorithms.Kex = Name;
    Client.Start(Algorithms);
    // RSA key exchange reuses the Diffie-Hellman message numbers: 30 carries the server's
    // transient key, 31 the client's encrypted secret and 32 the server's signature, hence the DH
    // names here and below.
    const auto PubKey = Client.PayloadOf(SSH_MSG_KEXDH_INIT);
    ASSERT_TRUE(PubKey.has_value());
    TSSHReader Reader(*PubKey);
    Reader.ReadByte();
    const ByteArray HostKeyBlob = Reader.ReadString(), TransientBlob = Reader.ReadString();

    ByteArray Number(32);
    crypto::RandomBytes(Number.data(), 32);
    // With the top bit set the mpint needs a leading zero byte, so the secret is 4 + 33 = 37 bytes
    // long and the sign padding is exercised on both sides.
    Number[0] |= 0x80;
    const ByteArray Secret = EncodeSSHMPInt(Number);
    TTempDir Dir;
    WriteFile(Dir.File("secret"), Secret);
    const auto Encrypted = RunTool(std::string("openssl pkeyutl -encrypt -inkey ") + FixturePath("rsa-pem") +
                                   " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:" + Case.Digest +
                                   " -pkeyopt rsa_mgf1_md:" + Case.Digest + " -in " + Dir.File("secret"));
    ASSERT_TRUE(Encrypted.has_value());
    const ByteArray Ciphertext = platform::BytesOf(*Encrypted);
    ByteArray SecretMessage{SSH_MSG_KEXDH_REPLY};
    const ByteArray Field = EncodeSSHString(Ciphertext);
    SecretMessage.insert(SecretMessage.end(), Field.begin(), Field.end());
    Client.Send(SecretMessage);
    const auto Done = Client.PayloadOf(SSH_MSG_KEX_DH_GEX_INIT);
    ASSERT_TRUE(Done.has_value()) << "errors: " << testing::PrintToString(Client.Errors);

    TSSHExchangeHash Hash(Case.Hash);
    Hash.AddString(platform::BytesOf(Client.ClientLine)).AddString(platform::BytesOf(Client.ServerLine));
    Hash.AddString(Client.ClientKexInit).AddString(Client.ServerKexInit);
    // Secret already carries its mpint length prefix, so it goes in raw; AddString would prefix a
    // second length and change the hash.
    Hash.AddString(HostKeyBlob).AddString(TransientBlob).AddString(Ciphertext).AddRaw(Secret);
    const ByteArray H = Hash.Finish();
    TSSHReader Signature(*Done);
    Signature.ReadByte();
    const ByteArray SignatureBlob = Signature.ReadString();
    TSSHReader Blob(SignatureBlob);
    EXPECT_EQ(Blob.ReadStringBytes(), "ssh-rsa");
    const ByteArray RSASignature = Blob.ReadString();
    // An ssh-rsa signature covers SHA-1 of H whatever hash the exchange used: in the SHA-256 case
    // the 32-byte H is still reduced to 20 bytes here.
    const ByteArray Digest = crypto::THashFunction::Hash(crypto::ALG_HASH_SHA1, H);
    crypto::TRSAPublicKeyCrypto Verifier;
    Verifier.SetKeyMaterial(Client.HostKey.KeyMaterial());
    Verifier.SetInputIsHash(true);
    Verifier.SetHashAlgorithm(crypto::ALG_HASH_SHA1);
    EXPECT_EQ(Verifier.VerifyDetached(Digest.data(), static_cast<int32_t>(Digest.size()), RSASignature.data(),
                                      static_cast<int32_t>(RSASignature.size())),
              crypto::pkvrSuccess);

    Client.Send(ByteArray{SSH_MSG_NEWKEYS});
    EXPECT_TRUE(Client.PayloadOf(SSH_MSG_NEWKEYS).has_value());
    EXPECT_TRUE(Client.Errors.empty());
    EXPECT_EQ(Client.Server.SessionID(), H);
  }
}

}  // namespace
}  // namespace corvane::ssh::test
