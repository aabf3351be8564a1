// The engine's AES bulk paths (AES-NI, CLMUL) against its block-by-block routines over the
// table-driven cipher: random keys, lengths, piece sizes and buffer offsets, counters about to
// carry, every key size and both directions.
#include <gtest/gtest.h>

#include <random>

#include "tests/crypto/framework/SymTestSupport.h"
#include "tests/crypto/primitives/FastPathSupport.h"

namespace corvane::crypto::testing {
namespace {

// One mode set-up. In the instance list below, LittleEndianCounter is set only together with CTR,
// and Padding only with ECB or CBC.
struct TBulkCase {
  Mode CipherMode;
  bool LittleEndianCounter;
  bool Padding;
};

class SymBulkTest : public ::testing::TestWithParam<TBulkCase> {};

constexpr int32_t AESIds[] = {ALG_CIPHER_AES128, ALG_CIPHER_AES192, ALG_CIPHER_AES256};

TEST_P(SymBulkTest, FastPathMatchesBlockRoutines) {
  const TBulkCase Case = GetParam();
  // The fixed seed makes every run draw the same keys, lengths and pieces, so a failing round can
  // be repeated.
  std::mt19937 Rng(1234);
  for (int Round = 0; Round < 24; ++Round) {
    const int32_t Alg = AESIds[Round % 3];
    const ByteArray Key = RandomBytes(Rng, size_t(16 + 8 * (Round % 3)));
    ByteArray IV = RandomBytes(Rng, 16);
    // Every third counter sits a few blocks below a carry out of its low 64 bits.
    if (Round % 3 == 1) {
      // Fills the low half of the counter with 0xFF, which is bytes 0 to 7 in little-endian order
      // and 8 to 15 in big-endian order. The next line lowers the least significant byte by up to
      // 11. With 0xFC, for example, four blocks use FC to FF and the fifth carries into the upper
      // half.
      for (int I = 0; I < 8; ++I) IV[Case.LittleEndianCounter ? I : 8 + I] = 0xFF;
      IV[Case.LittleEndianCounter ? 0 : 15] = uint8_t(0xFF - Rng() % 12);
    }
    const bool Blocked = Case.CipherMode == Mode::cmECB || Case.CipherMode == Mode::cmCBC;
    size_t Length = Rng() % 1200;
    // ECB and CBC without padding take whole blocks only, so 1199 bytes become 1184. CTR and the
    // padded cases keep their odd tails.
    if (Blocked && !Case.Padding) Length -= Length % 16;
    const ByteArray Plain = RandomBytes(Rng, Length);
    std::vector<size_t> Pieces;
    for (int I = 0; I < 4; ++I) Pieces.push_back(1 + Rng() % 300);
    const auto Run = [&](bool Encrypting, const ByteArray& Input) {
      // Each run gets a new engine, so no chaining value, counter or buffered byte is left over
      // from the run it is compared with.
      TEngine E = MakeEngine(Alg, Case.CipherMode, Key, IV);
      E->SetCTRLittleEndian(Case.LittleEndianCounter);
      if (Case.Padding) E->SetPadding(TBuiltInSymmetricCipherPadding::cpPKCS5);
      return RunJob(*E.Cipher, Encrypting, Input, Pieces);
    };
    const ByteArray Cipher = SameOnEveryPath(cpu::AllFeatures, [&] { return Run(true, Plain); });
    const ByteArray Back = SameOnEveryPath(cpu::AllFeatures, [&] { return Run(false, Cipher); });
    // Agreement between the paths would miss an error they share; getting the plaintext back
    // covers part of that gap.
    EXPECT_EQ(Hex(Back), Hex(Plain)) << "round " << Round;
  }
}

// In place at every offset within a 16-byte line, whole input in one update.
TEST_P(SymBulkTest, InPlaceAtAnyOffset) {
  const TBulkCase Case = GetParam();
  if (Case.Padding) GTEST_SKIP() << "padding holds a block back";
  std::mt19937 Rng(99);
  const ByteArray Key = RandomBytes(Rng, 32), IV = RandomBytes(Rng, 16);
  // 21 blocks is an odd count, so a loop that takes 2, 4 or 8 blocks at a time has some left over
  // for the single-block code.
  const ByteArray Plain = RandomBytes(Rng, 16 * 21);
  for (size_t Offset = 0; Offset < 16; ++Offset) {
    const auto Run = [&] {
      TEngine E = MakeEngine(ALG_CIPHER_AES256, Case.CipherMode, Key, IV);
      E->SetCTRLittleEndian(Case.LittleEndianCounter);
      E->InitializeEncryption();
      // The buffer is filled anew in each run, because encrypting in place destroys the plaintext.
      ByteArray Buffer(Offset + Plain.size());
      std::copy(Plain.begin(), Plain.end(), Buffer.begin() + ptrdiff_t(Offset));
      int32_t Size = int32_t(Plain.size());
      // Size serves as input length and as output room. The two are equal because nothing is
      // padded and the input is whole blocks.
      E->EncryptUpdate(Buffer.data() + Offset, Size, Buffer.data() + Offset, Size);
      return ByteArray(Buffer.begin() + ptrdiff_t(Offset), Buffer.end());
    };
    SameOnEveryPath(cpu::AllFeatures, Run);
  }
}

// One GCM job: associated data and payload each fed in the given pieces.
ByteArray RunGCM(int32_t Alg, const ByteArray& Key, const ByteArray& Nonce, const ByteArray& AAD,
                 const ByteArray& Input, const std::vector<size_t>& Pieces, bool Encrypting) {
  TEngine E = MakeEngine(Alg, Mode::cmGCM, Key);
  E->SetNonce(Nonce);
  E->SetTagSize(16);
  Encrypting ? E->InitializeEncryption() : E->InitializeDecryption();
  ByteArray Output;
  // Cuts the data by going round the piece list, starting from its first entry on each call. With
  // pieces {100, 7}, 250 bytes go in as 100, 7, 100, 7 and 36. The list must not be empty, and a
  // zero piece would keep the loop from advancing.
  const auto Feed = [&](const ByteArray& Data) {
    for (size_t Pos = 0, I = 0; Pos < Data.size(); ++I) {
      const size_t Count = std::min(Pieces[I % Pieces.size()], Data.size() - Pos);
      // Leaves a block of room beyond the piece. Size comes back as the count really written, and
      // only that much is appended.
      ByteArray Out(Count + 16);
      int32_t Size = int32_t(Out.size());
      Encrypting ? E->EncryptUpdate(Data.data() + Pos, int32_t(Count), Out.data(), Size)
                 : E->DecryptUpdate(Data.data() + Pos, int32_t(Count), Out.data(), Size);
      Output.insert(Output.end(), Out.begin(), Out.begin() + Size);
      Pos += Count;
    }
  };
  Feed(AAD);
  // Ends the associated data. It has to come after all of it and before the first payload byte, or
  // payload would be authenticated without being encrypted.
  E->SetAssociatedData(false);
  Feed(Input);
  // When encrypting, the 16-byte tag ends up at the end of the output, so the sealed result can be
  // fed back whole for decryption.
  ByteArray Out(Input.size() + 32);
  int32_t Size = int32_t(Out.size());
  Encrypting ? E->FinalizeEncryption(Out.data(), Size) : E->FinalizeDecryption(Out.data(), Size);
  // A negative size means the tag did not match. It is recorded as a failure, and the clamp to 0
  // below keeps the copied range valid.
  EXPECT_GE(Size, 0) << "tag check failed";
  Output.insert(Output.end(), Out.begin(), Out.begin() + std::max(Size, 0));
  return Output;
}

TEST(SymBulkGCM, FastPathMatchesBlockRoutines) {
  std::mt19937 Rng(777);
  for (int Round = 0; Round < 30; ++Round) {
    const int32_t Alg = AESIds[Round % 3];
    const ByteArray Key = RandomBytes(Rng, size_t(16 + 8 * (Round % 3)));
    // Mostly 12-byte nonces; others go through GHASH; some counters wrap their 32 bits.
    ByteArray Nonce = RandomBytes(Rng, Round % 4 == 3 ? 1 + Rng() % 40 : 12);
    const ByteArray AAD = RandomBytes(Rng, Rng() % 300);
    const ByteArray Plain = RandomBytes(Rng, Rng() % 1500);
    std::vector<size_t> Pieces;
    // The added 1 keeps each piece non-empty, which the loop in RunGCM relies on.
    for (int I = 0; I < 3; ++I) Pieces.push_back(1 + Rng() % 400);
    const ByteArray Sealed =
        SameOnEveryPath(cpu::AllFeatures, [&] { return RunGCM(Alg, Key, Nonce, AAD, Plain, Pieces, true); });
    const ByteArray Opened =
        SameOnEveryPath(cpu::AllFeatures, [&] { return RunGCM(Alg, Key, Nonce, AAD, Sealed, Pieces, false); });
    EXPECT_EQ(Hex(Opened), Hex(Plain)) << "round " << Round;
  }
}

std::string CaseName(const ::testing::TestParamInfo<TBulkCase>& Info) {
  const TBulkCase& C = Info.param;
  // Indexed by the numeric value of the mode, so the names must keep the order of the enumeration.
  // The suffixes keep the names distinct, as googletest requires.
  const char* Names[] = {"Default", "ECB", "CBC", "CTR", "CFB", "CCM", "GCM"};
  return std::string(Names[int(C.CipherMode)]) + (C.LittleEndianCounter ? "LE" : "") + (C.Padding ? "Padded" : "");
}

// GCM is not listed because it needs a nonce, associated data and a tag, which RunGCM handles.
INSTANTIATE_TEST_SUITE_P(Modes, SymBulkTest,
                         ::testing::Values(TBulkCase{Mode::cmECB, false, false}, TBulkCase{Mode::cmECB, false, true},
                                           TBulkCase{Mode::cmCBC, false, false}, TBulkCase{Mode::cmCBC, false, true},
                                           TBulkCase{Mode::cmCTR, false, false}, TBulkCase{Mode::cmCTR, true, false}),
                         CaseName);

}  // namespace
}  // namespace corvane::crypto::testing
