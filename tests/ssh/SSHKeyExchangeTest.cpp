// Key derivation and the exchange hash against values computed independently from the RFC
// 4253 definitions, and the server's half of Diffie-Hellman against a client's.
#include <gtest/gtest.h>

#include "crypto/primitives/MathModular.h"
#include "crypto/primitives/Random.h"
#include "ssh/SSHKeyExchange.h"

namespace corvane::ssh {
namespace {

using platform::BytesOf;
using platform::HexToBytes;

ByteArray Digest(int32_t Algorithm, std::string_view Text) { return crypto::THashFunction::Hash(Algorithm, BytesOf(Text)); }

// mpint K of 0x00f1e2d3...2211 (four times), the leading zero byte dropped by the encoding.
ByteArray SharedSecret() {
  return EncodeSSHMPInt(HexToBytes("00f1e2d3c4b5a6978877665544332211" "00f1e2d3c4b5a6978877665544332211"
                                   "00f1e2d3c4b5a6978877665544332211" "00f1e2d3c4b5a6978877665544332211"));
}

TEST(SSHKeyDerivation, LettersAToFWithSHA1) {
  const ByteArray K = SharedSecret();
  const ByteArray H = Digest(crypto::ALG_HASH_SHA1, "exchange hash");
  const ByteArray SessionID = Digest(crypto::ALG_HASH_SHA1, "session");
  // Lengths below, at and above one digest, and past three digests.
  const struct {
    char Letter;
    size_t Length;
    const char* Expected;
  } Cases[] = {
      {'A', 8, "0d6aeb3c6c0575a8"},
      {'B', 16, "3517aa53c618dfb2cea3391a9a3a6a19"},
      {'C', 24, "1036ff9b0d5a923c5a2fd40186fa28710b4b40617fdc40df"},
      {'D', 32, "4f6ff5e208e888c185695d0179993e3c45ba8c94a05f0ac964c9e7c825606ce5"},
      {'E', 20, "2d9a60430e5306e6f1acf050a197efe6ab608112"},
      {'F', 64, "03761fd0dfc374f01dd3e037299be119526d3dc302c0dee242d1042e80c187ed746674bed45f269bb6a9658cc29023d3"
                "7e059f67c1ed48b1d297cbdda204916f"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Letter);
    const auto Key = DeriveSessionKey(crypto::ALG_HASH_SHA1, K, H, Case.Letter, SessionID, Case.Length);
    EXPECT_EQ(platform::BytesToHex(ByteArray(Key.begin(), Key.end())), Case.Expected);
  }
  EXPECT_TRUE(DeriveSessionKey(crypto::ALG_HASH_SHA1, K, H, 'A', SessionID, 0).empty());
}

TEST(SSHKeyDerivation, SHA256ExtendsPastOneDigest) {
  const ByteArray H = Digest(crypto::ALG_HASH_SHA256, "exchange hash");
  const auto Key = DeriveSessionKey(crypto::ALG_HASH_SHA256, SharedSecret(), H, 'C', H, 48);
  EXPECT_EQ(platform::BytesToHex(ByteArray(Key.begin(), Key.end())),
            "f1519f602c6fd48a8c54afb9474d44d7f9a173cf07d54c76bfa3fe3203956747bc7a75ffa6d4e146911284b410123db1");
}

// A fixed transcript: both identification lines, two KEXINIT payloads, an RSA blob, e with its
// top bit set (so its mpint takes a zero byte), f without.
struct TTranscript {
  ByteArray VC = BytesOf("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u6"), VS = BytesOf("SSH-2.0-Corvane");
  ByteArray IC, IS, KS;
  ByteArray E = HexToBytes("80" + std::string(254, '1')), F = HexToBytes("7f" + std::string(254, '2'));
  TTranscript() {
    IC = {20};
    for (uint8_t B = 0; B < 16; ++B) IC.push_back(B);
    for (char C : std::string("client")) IC.push_back(static_cast<uint8_t>(C));
    IS = {20};
    for (uint8_t B = 16; B < 32; ++B) IS.push_back(B);
    for (char C : std::string("server")) IS.push_back(static_cast<uint8_t>(C));
    std::string Modulus;
    for (int I = 0; I < 20; ++I) Modulus += "c0ffee";
    for (const ByteArray& Field :
         {EncodeSSHString(std::string_view("ssh-rsa")), EncodeSSHMPInt(HexToBytes("010001")), EncodeSSHMPInt(HexToBytes(Modulus))})
      KS.insert(KS.end(), Field.begin(), Field.end());
  }
  void Head(TSSHExchangeHash& Hash) const { Hash.AddString(VC).AddString(VS).AddString(IC).AddString(IS).AddString(KS); }
};

TEST(SSHExchangeHash, FixedGroupTranscript) {
  const TTranscript T;
  TSSHExchangeHash Hash(crypto::ALG_HASH_SHA1);
  T.Head(Hash);
  Hash.AddMPInt(T.E).AddMPInt(T.F).AddRaw(SharedSecret());
  EXPECT_EQ(platform::BytesToHex(Hash.Finish()), "12b77933a587570f912dcc6f0e5604d184bb5224");
}

TEST(SSHExchangeHash, GroupExchangeTranscript) {
  const TTranscript T;
  TSSHExchangeHash Hash(crypto::ALG_HASH_SHA256);
  T.Head(Hash);
  Hash.AddUInt32(1024).AddUInt32(2048).AddUInt32(8192).AddMPInt(HexToBytes(std::string(64, 'f'))).AddMPInt(HexToBytes("02"));
  Hash.AddMPInt(T.E).AddMPInt(T.F).AddRaw(SharedSecret());
  EXPECT_EQ(platform::BytesToHex(Hash.Finish()), "cc362a72c534f3fdfe8db4052e9e54bfc5cd4afa6202daaae0aedebdfdd9c3a0");
}

TEST(SSHDiffieHellman, BothSidesReachTheSameSecret) {
  for (const auto Prime : {DHGroup1Prime, DHGroup14Prime}) {
    TDHParams Server;
    DHStart(Server, Prime, 2);
    EXPECT_EQ(crypto::LIntBitCount(*Server.P), Prime == DHGroup1Prime ? 1024 : 2048);
    // The private exponent has a quarter of the prime's bits at most.
    EXPECT_LE(crypto::LIntBitCount(*Server.X), crypto::LIntBitCount(*Server.P) / 4);
    crypto::pknum::TSecretLInt Y, E, K;
    crypto::RandomLInt(*Y, 32);
    crypto::LIntTrim(*Y);
    crypto::LIntModPower(*Server.G, *Y, *Server.P, *E);
    ASSERT_TRUE(DHComplete(Server, DHBytes(*E)));
    crypto::LIntModPower(*Server.E, *Y, *Server.P, *K);
    EXPECT_EQ(DHBytes(*K), DHBytes(*Server.K));
  }
}

TEST(SSHDiffieHellman, RefusesClientValuesOutsideTheGroup) {
  TDHParams Server;
  DHStart(Server, DHGroup1Prime, 2);
  const auto P = DHBytes(*Server.P);
  crypto::pknum::TSecretLInt PMinusOne;
  crypto::LIntCopy(*PMinusOne, *Server.P);
  crypto::LIntDecrement(*PMinusOne);
  const auto Last = DHBytes(*PMinusOne);
  const std::vector<ByteArray> Refused = {{}, {0}, {1}, ByteArray(Last.begin(), Last.end()), ByteArray(P.begin(), P.end()),
                                          ByteArray(P.size() + 1, 0xFF)};
  for (const ByteArray& E : Refused)
    EXPECT_FALSE(DHComplete(Server, E)) << platform::BytesToHex(E);
  EXPECT_TRUE(DHComplete(Server, ByteArray{2}));
}

}  // namespace
}  // namespace corvane::ssh
