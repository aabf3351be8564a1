/*
 * Checks the built-in symmetric cipher classes and the two factories that create them. The cipher
 * tests build an engine from algorithm, mode, key and IV, push data through it in pieces, and
 * compare the result with known answers or with the plaintext they started from. Several run more
 * than one job on the same engine, which works only if each job starts again from the initial
 * state. The limit tests hand key material straight to a cipher and expect a refusal for wrong
 * lengths. The factory tests look classes up by id and by OID and check modes, lengths and
 * registration order.
 */
#include "crypto/framework/builtin/CryptoProvBuiltInSymCiphers.h"

#include <gtest/gtest.h>

#include "SymTestSupport.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto {
namespace {

using namespace testing;

// CBC and CTR (counter just below a carry, last block partial) of each cipher through the
// engine.
TEST(BuiltInCipherClasses, CBCAndCTRKnownAnswers) {
  for (const auto& C : CipherKnownAnswers()) {
    SCOPED_TRACE(C.Key);
    const ByteArray Plain = Hex(C.Plain);
    auto CBC = MakeEngine(C.Alg, Mode::cmCBC, Hex(C.Key), Hex(C.IV));
    // Pieces of 3 and 13 bytes do not line up with the cipher blocks, so the engine has to hold
    // partial blocks between updates.
    EXPECT_EQ(Hex(RunJob(*CBC.Cipher, true, Plain, {3, 13})), C.CBC);
    // The same engine now decrypts. The new job must start from the IV again; if it went on from
    // the last ciphertext block, the first plaintext block would come out wrong.
    EXPECT_EQ(Hex(RunJob(*CBC.Cipher, false, Hex(C.CBC), {8})), C.Plain);
    // Dropping 3 bytes leaves the last block partial. CTR needs no padding, so the output is as
    // short as the input.
    const ByteArray Short(Plain.begin(), Plain.end() - 3);
    auto CTR = MakeEngine(C.Alg, Mode::cmCTR, Hex(C.Key), Hex(C.CounterIV));
    EXPECT_EQ(Hex(RunJob(*CTR.Cipher, true, Short, {5})), C.CTR);
    EXPECT_EQ(Hex(RunJob(*CTR.Cipher, false, Hex(C.CTR))), Hex(Short));
  }
}

// The vector package's CBC files (and CAST-128's CTR file) through the engine.
TEST(BuiltInCipherClasses, VectorFiles) {
  struct Set {
    const char* File;
    int32_t Alg;
    Mode M;
  };
  const Set Sets[] = {
      {"3DES/CBC/TCBCMMT3.rsp", ALG_CIPHER_3DES, Mode::cmCBC},  {"Blowfish/bf-cbc.txt", ALG_CIPHER_BLOWFISH, Mode::cmCBC},
      {"CAST5/cast5-cbc.txt", ALG_CIPHER_CAST128, Mode::cmCBC}, {"CAST5/cast5-ctr.txt", ALG_CIPHER_CAST128, Mode::cmCTR},
      {"IDEA/idea-cbc.txt", ALG_CIPHER_IDEA, Mode::cmCBC},
  };
  for (const auto& S : Sets)
    for (const auto& R : ReadVectors(std::string("ciphers/") + S.File)) {
      SCOPED_TRACE(std::string(S.File) + " " + R["count"]);
      // The triple DES file gives its key in three parts. Joined in order they make the 3 * 8 = 24
      // bytes that the cipher takes as one key.
      const ByteArray Key = R.Has("KEY") ? R.Bytes("KEY") : [&] {
        ByteArray K = R.Bytes("KEY1");
        for (const char* Part : {"KEY2", "KEY3"}) {
          const ByteArray P = R.Bytes(Part);
          K.insert(K.end(), P.begin(), P.end());
        }
        return K;
      }();
      auto E = MakeEngine(S.Alg, S.M, Key, R.Bytes("IV"));
      // Each record is run only in the direction it was written for. The ciphers listed here all
      // have 8-byte blocks, so the pieces of 8 and 24 bytes are one and three blocks. The expected
      // text is lowered because Hex writes small letters.
      if (R.Decrypt)
        EXPECT_EQ(Hex(RunJob(*E.Cipher, false, R.Bytes("CIPHERTEXT"), {8, 24})), LowerCase(R["PLAINTEXT"]));
      else
        EXPECT_EQ(Hex(RunJob(*E.Cipher, true, R.Bytes("PLAINTEXT"), {8, 24})), LowerCase(R["CIPHERTEXT"]));
    }
}

// Twofish and Serpent have no python oracle: their block known answers, chained.
TEST(BuiltInCipherClasses, TwofishAndSerpentChainedKnownAnswers) {
  // Twofish, zero key: E(0) = 9f58.., E(9f58..) = d491..; CBC from a zero IV over zero
  // blocks is that chain, and CTR from a zero counter starts with E(0).
  auto Two = MakeEngine(ALG_CIPHER_TWOFISH, Mode::cmCBC, ByteArray(16, 0), ByteArray(16, 0));
  EXPECT_EQ(Hex(RunJob(*Two.Cipher, true, ByteArray(32, 0))),
            "9f589f5cf6122c32b6bfec2f2ae8c35ad491db16e7b1c39e86cb086b789f5419");
  // TWOFISH takes its key length from the key, while TWOFISH128 fixes it at 16 bytes. With a
  // 16-byte key both ids must lead to the same cipher.
  auto TwoCTR = MakeEngine(ALG_CIPHER_TWOFISH128, Mode::cmCTR, ByteArray(16, 0), ByteArray(16, 0));
  EXPECT_EQ(Hex(RunJob(*TwoCTR.Cipher, true, ByteArray(16, 0))), "9f589f5cf6122c32b6bfec2f2ae8c35a");
  // Serpent, NESSIE set 1 vector 0: E(0) = 264e..; plaintext IV || E(0) under CBC with that
  // IV encrypts zero twice.
  ByteArray SerpentKey(16, 0);
  SerpentKey[0] = 0x80;
  const ByteArray IV = Hex("00112233445566778899aabbccddeeff");
  ByteArray Plain = IV;
  const ByteArray First = Hex("264e5481eff42a4606abda06c0bfda3d");
  // The first plaintext block cancels against the IV, and the second against the ciphertext that
  // the first has just produced, so the cipher sees zero both times.
  Plain.insert(Plain.end(), First.begin(), First.end());
  auto Ser = MakeEngine(ALG_CIPHER_SERPENT, Mode::cmCBC, SerpentKey, IV);
  EXPECT_EQ(Hex(RunJob(*Ser.Cipher, true, Plain)), Hex(First) + Hex(First));
  auto SerCTR = MakeEngine(ALG_CIPHER_SERPENT128, Mode::cmCTR, SerpentKey, ByteArray(16, 0));
  // The keystream for a zero counter is E(0), and E(0) xor E(0) is zero. This also shows that CTR
  // runs the block cipher forwards when it decrypts.
  EXPECT_EQ(Hex(RunJob(*SerCTR.Cipher, false, First)), Hex(ByteArray(16, 0)));
  // Triple DES with K1 = K2 = K3 is single DES (FIPS 81 example through DES-ECB).
  const ByteArray DESKey = Hex("0123456789abcdef");
  ByteArray Triple = DESKey;
  // Two more copies behind the first give the 24 bytes of a triple DES key.
  for (int I = 0; I < 2; ++I) Triple.insert(Triple.end(), DESKey.begin(), DESKey.end());
  auto Single = MakeEngine(ALG_CIPHER_DES, Mode::cmECB, DESKey);
  auto Three = MakeEngine(ALG_CIPHER_3DES, Mode::cmECB, Triple);
  // The text is 24 characters long, three whole DES blocks, so ECB can take it without padding.
  const ByteArray Text = platform::BytesOf("Now is the time for all ");
  EXPECT_EQ(Hex(RunJob(*Single.Cipher, true, Text)), "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
  EXPECT_EQ(RunJob(*Three.Cipher, true, Text), RunJob(*Single.Cipher, true, Text));
}

// RC4 with 1536 keystream bytes skipped, as "arcfour128" (RFC 4345) does; every
// initialisation restarts at the same point.
TEST(BuiltInCipherClasses, RC4SkipsKeystream) {
  auto E = MakeEngine(ALG_CIPHER_RC4, Mode::cmDefault, Hex(RC4SkipKnownAnswer.Key));
  // The skip count is set on the RC4 class and not through the engine's general interface. Casting
  // to a reference throws on a wrong class, where a pointer cast would give null.
  auto& RC4 = dynamic_cast<TBuiltInRC4SymmetricCrypto&>(*E.Cipher);
  RC4.SetSkipKeystreamBytes(1536);
  const ByteArray Plain = Hex(RC4SkipKnownAnswer.Plain);
  const char* Expected = RC4SkipKnownAnswer.Cipher;
  // Three jobs run on one engine with different piece sizes. If the second went on in the
  // keystream instead of skipping 1536 bytes afresh, its output would differ from the first.
  EXPECT_EQ(Hex(RunJob(*E.Cipher, true, Plain, {7})), Expected);
  EXPECT_EQ(Hex(RunJob(*E.Cipher, true, Plain)), Expected);
  EXPECT_EQ(Hex(RunJob(*E.Cipher, false, Hex(Expected), {1})), Hex(Plain));
  EXPECT_TRUE(E->IsStreamCipher());
  EXPECT_EQ(E->BlockSize(), 1);
  // RC4 has no chaining, so the constructor refuses CBC; the engine above was made with cmDefault.
  EXPECT_THROW(TBuiltInRC4SymmetricCrypto(ALG_CIPHER_RC4, Mode::cmCBC), SymError);
}

// Which key and IV lengths each class takes ("Invalid key material" otherwise).
TEST(BuiltInCipherClasses, KeyAndIVLimits) {
  struct Case {
    int32_t Alg;
    Mode M;
    size_t KeyLen, IVLen;
    bool Accepted;
  };
  // Many rows sit on either side of a limit: Blowfish takes keys of 4 and 56 bytes but not 3 or
  // 57, and RC4 takes 32 but not 0 or 33. Block ciphers insist on an IV of one block, as the AES
  // row with 8 bytes shows. RC4 accepts a 5-byte IV, and the identity cipher accepts odd lengths
  // for both.
  const Case Cases[] = {
      {ALG_CIPHER_AES128, Mode::cmCBC, 16, 16, true},    {ALG_CIPHER_AES128, Mode::cmCBC, 24, 16, false},
      {ALG_CIPHER_AES128, Mode::cmCBC, 32, 16, false},   {ALG_CIPHER_AES256, Mode::cmCBC, 32, 16, true},
      {ALG_CIPHER_AES128, Mode::cmCBC, 16, 8, false},    {ALG_CIPHER_TWOFISH, Mode::cmCBC, 24, 16, true},
      {ALG_CIPHER_TWOFISH, Mode::cmCBC, 20, 16, false},  {ALG_CIPHER_SERPENT, Mode::cmCBC, 32, 16, true},
      {ALG_CIPHER_SERPENT, Mode::cmCBC, 20, 16, false},  {ALG_CIPHER_BLOWFISH, Mode::cmCBC, 4, 8, true},
      {ALG_CIPHER_BLOWFISH, Mode::cmCBC, 56, 8, true},   {ALG_CIPHER_BLOWFISH, Mode::cmCBC, 3, 8, false},
      {ALG_CIPHER_BLOWFISH, Mode::cmCBC, 57, 8, false},  {ALG_CIPHER_BLOWFISH, Mode::cmCBC, 16, 16, false},
      {ALG_CIPHER_3DES, Mode::cmCBC, 16, 8, false},      {ALG_CIPHER_RC2, Mode::cmCBC, 1, 8, true},
      {ALG_CIPHER_RC2, Mode::cmCBC, 17, 8, false},       {ALG_CIPHER_RC4, Mode::cmDefault, 32, 5, true},
      {ALG_CIPHER_RC4, Mode::cmDefault, 0, 0, false},    {ALG_CIPHER_RC4, Mode::cmDefault, 33, 0, false},
      {ALG_CIPHER_IDEA, Mode::cmCBC, 15, 8, false},      {ALG_CIPHER_IDEA, Mode::cmCBC, 17, 8, false},
      {ALG_CIPHER_IDEA, Mode::cmCBC, 16, 16, false},     {ALG_CIPHER_CAST128, Mode::cmCBC, 16, 8, true},
      {ALG_CIPHER_DES, Mode::cmECB, 8, 0, true},         {ALG_CIPHER_IDENTITY, Mode::cmCBC, 3, 5, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Alg) + " " + std::to_string(C.KeyLen) + "/" + std::to_string(C.IVLen));
    // The filler bytes have no meaning; only the lengths decide whether the material is accepted.
    auto Key = MakeKey(ByteArray(C.KeyLen, 1), ByteArray(C.IVLen, 2));
    auto Cipher = TBuiltInExtendedSymmetricCryptoFactory().CreateInstance(C.Alg, C.M);
    if (C.Accepted) {
      EXPECT_NO_THROW(Cipher->SetKeyMaterial(Key.get()));
    } else {
      try {
        Cipher->SetKeyMaterial(Key.get());
        // Reached only when no exception came. ADD_FAILURE records the failure without throwing,
        // so the catch below does not see it and the remaining rows still run.
        ADD_FAILURE() << "accepted";
      } catch (const SymError& Error) {
        EXPECT_EQ(Error.Message(), "Invalid key material");
      }
    }
  }
  // Blowfish by its OID has a fixed 16-byte key.
  const auto Blowfish = TBuiltInSymmetricCryptoFactory().CreateInstance(platform::StrToOID("1.3.6.1.4.1.3029.1.1.2"), Mode::cmCBC);
  // 20 bytes lie within the 4 to 56 that Blowfish accepts by id, so this refusal comes from the
  // length the OID fixes.
  auto Long = MakeKey(ByteArray(20, 1), ByteArray(8, 0));
  EXPECT_THROW(Blowfish->SetKeyMaterial(Long.get()), SymError);
}

TEST(BuiltInCipherClasses, IdentityPassesThrough) {
  for (Mode M : {Mode::cmDefault, Mode::cmCBC, Mode::cmGCM}) {
    TBuiltInIdentitySymmetricCrypto Identity(ALG_CIPHER_IDENTITY, M);
    // 17 bytes do not fill whole blocks of 8 or 16, so any rounding or padding would show in the
    // output.
    const ByteArray Data = platform::BytesOf("any length at all");
    // The first job runs before any key has been set, and the second after null key material: this
    // cipher needs neither key nor IV.
    EXPECT_EQ(RunJob(Identity, true, Data, {4}), Data);
    Identity.SetKeyMaterial(nullptr);
    EXPECT_EQ(RunJob(Identity, false, Data), Data);
  }
}

// Every class of the factory by id and by OID, in registration order, with its lengths.
TEST(BuiltInSymmetricCryptoFactory, CreatesEveryCipherByIdAndOID) {
  // KeySize is what the instance reports, and it is 0 where the id leaves the length open, as for
  // Blowfish or RC2. DefaultKey is what the factory suggests: 16 for those two, but 0 for plain
  // Twofish and Serpent. DefaultBlock is 0 for RC4 and the identity cipher, although their
  // BlockSize is 1.
  struct ById {
    int32_t Alg;
    Mode M;
    int32_t BlockSize, KeySize, DefaultKey, DefaultBlock;
  };
  const ById Ids[] = {
      {ALG_CIPHER_AES128, Mode::cmCBC, 16, 16, 16, 16},     {ALG_CIPHER_AES192, Mode::cmCTR, 16, 24, 24, 16},
      {ALG_CIPHER_AES256, Mode::cmECB, 16, 32, 32, 16},     {ALG_CIPHER_IDENTITY, Mode::cmCBC, 1, 0, 0, 0},
      {ALG_CIPHER_BLOWFISH, Mode::cmCBC, 8, 0, 16, 8},      {ALG_CIPHER_TWOFISH, Mode::cmCTR, 16, 0, 0, 16},
      {ALG_CIPHER_TWOFISH128, Mode::cmCBC, 16, 16, 16, 16}, {ALG_CIPHER_TWOFISH192, Mode::cmCBC, 16, 24, 24, 16},
      {ALG_CIPHER_TWOFISH256, Mode::cmCBC, 16, 32, 32, 16}, {ALG_CIPHER_CAST128, Mode::cmCTR, 8, 16, 16, 8},
      {ALG_CIPHER_RC2, Mode::cmCBC, 8, 0, 16, 8},           {ALG_CIPHER_RC4, Mode::cmDefault, 1, 0, 16, 0},
      {ALG_CIPHER_DES, Mode::cmECB, 8, 8, 8, 8},            {ALG_CIPHER_3DES, Mode::cmCBC, 8, 24, 24, 8},
      {ALG_CIPHER_SERPENT, Mode::cmCTR, 16, 0, 0, 16},      {ALG_CIPHER_SERPENT128, Mode::cmCBC, 16, 16, 16, 16},
      {ALG_CIPHER_SERPENT192, Mode::cmCBC, 16, 24, 24, 16}, {ALG_CIPHER_SERPENT256, Mode::cmCBC, 16, 32, 32, 16},
      {ALG_CIPHER_IDEA, Mode::cmCTR, 8, 16, 16, 8},
  };
  const TBuiltInExtendedSymmetricCryptoFactory Factory;
  for (const auto& C : Ids) {
    SCOPED_TRACE(C.Alg);
    const auto Cipher = Factory.CreateInstance(C.Alg, C.M);
    ASSERT_TRUE(Cipher);
    EXPECT_EQ(Cipher->BlockSize(), C.BlockSize);
    EXPECT_EQ(Cipher->KeySize(), C.KeySize);
    // A stream cipher reports cmDefault, and a block cipher keeps the mode it was asked for.
    EXPECT_EQ(Cipher->Mode(), Cipher->IsStreamCipher() ? Mode::cmDefault : C.M);
    // Starting from -1 tells a default of 0 that was really written from a variable left
    // untouched.
    int32_t KeyLen = -1, BlockLen = -1;
    EXPECT_TRUE(Factory.GetDefaultKeyAndBlockLengths(C.Alg, KeyLen, BlockLen));
    EXPECT_EQ(KeyLen, C.DefaultKey);
    EXPECT_EQ(BlockLen, C.DefaultBlock);
  }
  // The factory returns a base pointer, so a cast is needed to see which class was made. The
  // temporary that owns the cipher lives until the end of the statement, which keeps the raw
  // pointer valid for the comparison.
  EXPECT_NE(dynamic_cast<TBuiltInAESSymmetricCrypto*>(Factory.CreateInstance(ALG_CIPHER_AES128, Mode::cmCBC).get()), nullptr);
  EXPECT_NE(dynamic_cast<TBuiltInIDEASymmetricCrypto*>(Factory.CreateInstance(ALG_CIPHER_IDEA, Mode::cmCBC).get()), nullptr);
  EXPECT_NE(dynamic_cast<TBuiltInDESSymmetricCrypto*>(Factory.CreateInstance(ALG_CIPHER_DES, Mode::cmECB).get()), nullptr);

  // An OID can say more than an id. Blowfish reports a key size of 16 here and 0 in the table
  // above, while RC2 and RC4 still report 0.
  struct ByOID {
    const char* OID;
    int32_t KeySize, DefaultKey, DefaultBlock;
  };
  const ByOID OIDs[] = {
      {"2.16.840.1.101.3.4.1.2", 16, 16, 16},    {"2.16.840.1.101.3.4.1.22", 24, 24, 16},
      {"2.16.840.1.101.3.4.1.42", 32, 32, 16},   {"1.3.6.1.4.1.3029.1.1.2", 16, 16, 8},
      {"1.2.840.113533.7.66.10", 16, 16, 8},     {"1.2.840.113549.3.2", 0, 16, 8},
      {"1.2.840.113549.3.4", 0, 16, 0},          {"1.3.14.3.2.7", 8, 8, 8},
      {"1.2.840.113549.3.7", 24, 24, 8},         {"1.3.6.1.4.1.11591.13.2.2", 16, 16, 16},
      {"1.3.6.1.4.1.11591.13.2.22", 24, 24, 16}, {"1.3.6.1.4.1.11591.13.2.42", 32, 32, 16},
  };
  for (const auto& C : OIDs) {
    SCOPED_TRACE(C.OID);
    const ByteArray OID = platform::StrToOID(C.OID);
    const auto Cipher = Factory.CreateInstance(OID, Mode::cmDefault);
    ASSERT_TRUE(Cipher);
    EXPECT_EQ(Cipher->KeySize(), C.KeySize);
    // With cmDefault the OID decides, and the block cipher OIDs in this table all stand for CBC.
    EXPECT_EQ(Cipher->Mode(), Cipher->IsStreamCipher() ? Mode::cmDefault : Mode::cmCBC);
    int32_t KeyLen = -1, BlockLen = -1;
    EXPECT_TRUE(Factory.GetDefaultKeyAndBlockLengths(OID, KeyLen, BlockLen));
    EXPECT_EQ(KeyLen, C.DefaultKey);
    EXPECT_EQ(BlockLen, C.DefaultBlock);
    if (!Cipher->IsStreamCipher()) {
      // Asking for CTR contradicts the mode that the OID names. That throws, whereas an OID the
      // factory does not know gives a null pointer, as the next test shows.
      EXPECT_THROW(Factory.CreateInstance(OID, Mode::cmCTR), SymError);
    }
  }
  // The identity cipher is found by the plain bytes of its name, used in place of an encoded OID.
  const auto Identity = Factory.CreateInstance(platform::BytesOf("identity"), Mode::cmCBC);
  EXPECT_NE(dynamic_cast<TBuiltInIdentitySymmetricCrypto*>(Identity.get()), nullptr);
}

TEST(BuiltInSymmetricCryptoFactory, RegistrationAndMisses) {
  TBuiltInSymmetricCryptoFactory Base;
  const TBuiltInExtendedSymmetricCryptoFactory Extended;
  EXPECT_EQ(Base.RegisteredClassCount(), 10);
  EXPECT_EQ(Extended.RegisteredClassCount(), 11);
  // Compared by address, as a class is represented by one shared descriptor object. Index 0 is AES
  // because it is registered first.
  EXPECT_EQ(&Base.RegisteredClasses(0), &BuiltInSymmetricCryptoClass<TBuiltInAESSymmetricCrypto>());
  // The extended factory has one class more than the base, IDEA at index 10. In the base factory
  // the same index is one past the end and throws.
  EXPECT_EQ(&Extended.RegisteredClasses(10), &BuiltInSymmetricCryptoClass<TBuiltInIDEASymmetricCrypto>());
  EXPECT_THROW(Base.RegisteredClasses(10), EBaseError);
  EXPECT_FALSE(Base.IsAlgorithmSupported(ALG_CIPHER_IDEA));
  EXPECT_TRUE(Extended.IsAlgorithmSupported(ALG_CIPHER_IDEA));

  // 7 and 9 are markers: a failed lookup must leave both outputs as they were, so callers can set
  // fallbacks beforehand.
  int32_t KeyLen = 7, BlockLen = 9;
  EXPECT_FALSE(Extended.GetDefaultKeyAndBlockLengths(0x7099, KeyLen, BlockLen));
  EXPECT_EQ(KeyLen, 7);
  EXPECT_EQ(BlockLen, 9);
  // An unknown id gives a null pointer and no exception, so callers have to check the result
  // before using it.
  EXPECT_EQ(Extended.CreateInstance(0x7099, Mode::cmCBC), nullptr);
  EXPECT_FALSE(Extended.IsAlgorithmSupported(0x7099));
  EXPECT_EQ(Extended.CreateInstance(platform::StrToOID("1.2.3.4"), Mode::cmCBC), nullptr);

  // Classes refuse foreign ids and OIDs themselves; Twofish and IDEA serve no OID.
  EXPECT_THROW(TBuiltInAESSymmetricCrypto(ALG_CIPHER_DES, Mode::cmCBC), SymError);
  EXPECT_THROW(TBuiltInTwofishSymmetricCrypto(platform::StrToOID("2.16.840.1.101.3.4.1.2"), Mode::cmCBC), SymError);
  EXPECT_THROW(TBuiltInIDEASymmetricCrypto(platform::BytesOf("identity"), Mode::cmCBC), SymError);
  // Without an id or OID, the constructor that takes only a mode settles on a 16-byte key.
  EXPECT_EQ(TBuiltInSerpentSymmetricCrypto(Mode::cmCTR).KeySize(), 16);

  // A class registered twice appears twice.
  Base.RegisterClass(BuiltInSymmetricCryptoClass<TBuiltInAESSymmetricCrypto>());
  // Ten classes plus the duplicate make 11: registering does not look for an earlier entry, and
  // lookup by id still works with both present.
  EXPECT_EQ(Base.RegisteredClassCount(), 11);
  EXPECT_TRUE(Base.IsAlgorithmSupported(ALG_CIPHER_AES128));
}

}  // namespace
}  // namespace corvane::crypto
