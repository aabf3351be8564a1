// DSA parameter and key generation, signatures, key validation and key encodings.
#include "crypto/framework/builtin/DSA.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/primitives/ASN1Tree.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/LIntEncoding.h"
#include "crypto/primitives/Montgomery.h"
#include "crypto/primitives/Random.h"
#include "crypto/primitives/SHA.h"
#include "platform/SecretBytes.h"

namespace corvane::crypto {

using namespace pknum;
using platform::TSecretBytes;

namespace {

// Content octets of id-dsa, 1.2.840.10040.4.1.
constexpr std::array<uint8_t, 7> DSAOID = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01};
// Seed length and q length in bytes for DSAGenerate, whose q has exactly 160 bits, the width of a
// SHA-1 digest. DSAGenerateEx takes its lengths from QBits instead.
constexpr int32_t LegacySeedBytes = 25;
constexpr int32_t LegacyQBytes = 20;
// Candidates for p that DSAGenerateEx derives from one seed before it gives up on that seed and
// its q and starts over.
constexpr int32_t CountersPerSeed = 4096;

bool IsOne(const TLInt& X) {
  const PLInt One = NewLInt(1);
  return LIntEqual(X, *One);
}

bool Greater(const TLInt& A, const TLInt& B) { return LIntGreater(A, B); }

// A uniform draw from 1 .. Limit - 1, from ExtraBytes more random bytes than Limit has.
void RandomBelow(const TLInt& Limit, int32_t Bytes, TLInt& Result) {
  // Bytes is the whole length of the draw. The callers pass at least 8 bytes more than Limit has,
  // so the bias left by the reduction is negligible.
  const TSecretLInt Draw;
  const PLInt LimitMinus1 = NewLInt();
  // Reducing modulo Limit - 1 and then adding 1 excludes zero without a retry loop. With Limit 11
  // the remainder lies in 0 .. 9 and the result in 1 .. 10.
  LIntSubWord(Limit, 1, *LimitMinus1);
  RandomLInt(*Draw, Bytes);
  LIntMod(*Draw, *LimitMinus1, Result);
  LIntAddWord(Result, 1, Result);
}

// The leftmost bytes of the hash, as many as a Q of QBits bits has.
Bytes TruncatedHash(Bytes Hash, int QBits) {
  // Rounds up to whole bytes and never shifts single bits: 160 bits keep 20 bytes of a 32-byte
  // digest. A hash that is already short enough passes through unchanged.
  const size_t QBytes = static_cast<size_t>((QBits + 7) / 8);
  return Hash.size() > QBytes ? Hash.first(QBytes) : Hash;
}

// Writes every value with its buffer when all fit; sizes receive the lengths either way.
bool PutAll(std::span<const Bytes> Values, std::span<void* const> Buffers, std::span<int32_t* const> Sizes) {
  // The fit is decided for all values before the first write, so a short buffer never leaves a
  // partly written set. The three spans run in parallel and must have the same order and length.
  bool AllFit = true;
  for (size_t I = 0; I < Values.size(); ++I)
    AllFit = AllFit && Buffers[I] != nullptr && *Sizes[I] >= static_cast<int32_t>(Values[I].size());
  for (size_t I = 0; I < Values.size(); ++I) {
    if (AllFit)
      PutOutput(Values[I], Buffers[I], *Sizes[I]);
    else
      *Sizes[I] = static_cast<int32_t>(Values[I].size());
  }
  return AllFit;
}

// Room check of the generators: when any buffer is short, every size receives its need.
bool HaveRoom(std::span<void* const> Buffers, std::span<int32_t* const> Sizes, std::span<const int32_t> Needs) {
  // Sizes stay untouched when there is room. A null buffer counts as short, which lets callers ask
  // for the needed lengths.
  bool Room = true;
  for (size_t I = 0; I < Buffers.size(); ++I) Room = Room && Buffers[I] != nullptr && *Sizes[I] >= Needs[I];
  if (!Room)
    for (size_t I = 0; I < Sizes.size(); ++I) *Sizes[I] = Needs[I];
  return Room;
}

// g := h^((p - 1) / q) mod p for random h, until g >= 2.
void MakeGenerator(const TLInt& P, const TLInt& Cofactor, int32_t HBytes, TLInt& G) {
  // With Cofactor = (p - 1) / q, g^q = h^(p - 1) = 1 mod p, so for prime q any result other than 1
  // has order exactly q. A bit count below 2 means 0 or 1, and another h is drawn.
  const PLInt H = NewLInt(), Reduced = NewLInt();
  do {
    RandomLInt(*H, HBytes);
    LIntMod(*H, P, *Reduced);
    LIntModPower(*Reduced, Cofactor, P, G);
  } while (LIntBitCount(G) < 2);
}

// The digest of Seed under the hash that goes with QBits.
class TSeedHash {
public:
  // Picks a digest at least QBits long, so q can be cut from a single digest: 160 takes SHA-1, 224
  // takes SHA-224, 232 already takes SHA-256. DSAGenerateEx keeps QBits within 160 .. 512.
  explicit TSeedHash(int32_t QBits)
      : FHash(QBits == 160   ? ALG_HASH_SHA1
              : QBits <= 224 ? ALG_HASH_SHA224
              : QBits <= 256 ? ALG_HASH_SHA256
              : QBits <= 384 ? ALG_HASH_SHA384
                             : ALG_HASH_SHA512) {}
  int32_t OutLen() const { return GetDigestSizeBits(FHash.Algorithm()) / 8; }
  // Resets first, so one object can hash a whole series of seeds independently.
  ByteArray Digest(Bytes Seed) {
    FHash.Reset();
    FHash.Update(Seed);
    return FHash.Finish();
  }

private:
  THashFunction FHash;
};

// Seed := (Seed + 1) mod 2^(8 * length).
void IncrementSeed(ByteArray& Seed) {
  // Big-endian: the last byte goes up first, and the carry moves left only while a byte wraps to
  // zero. 01 FF becomes 02 00, and FF FF becomes 00 00.
  for (size_t I = Seed.size(); I-- > 0;)
    if (++Seed[I] != 0) break;
}

// Reads the form that EncodeKeySequence writes: one SEQUENCE of six INTEGERs, the version and then
// p, q, g, y, x. The values keep their ASN.1 sign bytes, which the caller strips.
std::optional<std::vector<TSecretBytes>> LoadFirstForm(Bytes Blob) {
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(Blob)) return std::nullopt;
  const TASN1ConstrainedTag* Sequence = SequenceAt(Root, 0);
  if (Sequence == nullptr || Sequence->Count() != 6 || !AllIntegers(*Sequence)) return std::nullopt;
  std::vector<TSecretBytes> Values;
  for (int32_t I = 0; I < 6; ++I)
    Values.push_back(platform::TakeSecret(static_cast<const TASN1SimpleTag*>(Sequence->GetField(I))->Content()));
  // The version must be the single byte 00. It is then dropped, so that index 0 of the result is
  // p.
  if (Values[0] != TSecretBytes{0x00}) return std::nullopt;
  Values.erase(Values.begin());
  return Values;  // p, q, g, y, x
}

// p, q, g, x of a PrivateKeyInfo naming id-dsa.
std::optional<std::vector<TSecretBytes>> LoadSecondForm(Bytes Blob) {
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(Blob)) return std::nullopt;
  const TASN1ConstrainedTag* Info = SequenceAt(Root, 0);
  // Exactly three fields are accepted: an INTEGER version, whose value is not examined, the
  // algorithm and the key octets. A structure with further attributes is refused.
  if (Info == nullptr || Info->Count() != 3 || PrimitiveAt(*Info, 0, TagInteger) == nullptr) return std::nullopt;
  const TASN1ConstrainedTag* Algorithm = SequenceAt(*Info, 1);
  const TASN1SimpleTag* Key = PrimitiveAt(*Info, 2, TagOctetString);
  if (Algorithm == nullptr || Key == nullptr || Algorithm->Count() != 2) return std::nullopt;
  const TASN1SimpleTag* OID = PrimitiveAt(*Algorithm, 0, TagOID);
  const TASN1ConstrainedTag* Params = SequenceAt(*Algorithm, 1);
  if (OID == nullptr || OID->Content() != ByteArray(DSAOID.begin(), DSAOID.end()) || Params == nullptr ||
      Params->Count() != 3 || !AllIntegers(*Params))
    return std::nullopt;
  // The octet string wraps a second encoding that holds x as its one INTEGER, so it needs a parse
  // of its own.
  TASN1ConstrainedTag KeyRoot;
  const ByteArray KeyContent = Key->Content();
  if (!KeyRoot.LoadFromBuffer(KeyContent) || KeyRoot.Count() != 1) return std::nullopt;
  const TASN1SimpleTag* X = PrimitiveAt(KeyRoot, 0, TagInteger);
  if (X == nullptr) return std::nullopt;
  std::vector<TSecretBytes> Values;
  for (int32_t I = 0; I < 3; ++I)
    Values.push_back(platform::SecretCopy(static_cast<const TASN1SimpleTag*>(Params->GetField(I))->Content()));
  Values.push_back(platform::TakeSecret(X->Content()));
  return Values;  // p, q, g, x
}

// ASN.1 integers are signed, so a positive number with its top bit set carries a leading 00: 00 80
// becomes 80. At most one byte goes, and a lone 00 becomes empty. The result is a view into
// Value's memory and must not outlive it.
Bytes WithoutSignByte(Bytes Value) {
  return !Value.empty() && Value[0] == 0 ? Value.subspan(1) : Value;
}

// Callers pass p, q, g, y, x in this order. With the version field put in front, that makes the
// six INTEGERs LoadFirstForm expects.
bool EncodeKeySequence(std::span<const Bytes> Values, void* Blob, int32_t& BlobSize) {
  TASN1ConstrainedTag Sequence;
  Sequence.SetTagId(TagSequence);
  AddInteger(Sequence, {});
  for (Bytes Value : Values) AddInteger(Sequence, Value);
  return Sequence.SaveToBuffer(Blob, BlobSize);
}

}  // namespace

// Generates a key with a 160-bit q: q first, then p as a multiple of q plus 1, then g, x and y.
// All buffers are checked before the search starts, and nothing is written to them until every
// number exists. Cancellation or a math exception returns false.
bool DSAGenerate(int32_t Bits, void* P, int32_t& PSize, void* Q, int32_t& QSize, void* G, int32_t& GSize, void* Y,
                 int32_t& YSize, void* X, int32_t& XSize, void* Blob, int32_t& BlobSize,
                 const TMathProgressFunc& ProgressFunc, void* Data) {
  void* const Buffers[] = {P, Q, G, Y, X, Blob};
  int32_t* const Sizes[] = {&PSize, &QSize, &GSize, &YSize, &XSize, &BlobSize};
  // Negative or oversized requests would ask callers for negative or absurd buffers.
  if (Bits <= 0 || Bits > MaxLIntDigits * 32) {
    for (int32_t* Size : Sizes) *Size = 0;
    return false;
  }
  const int32_t C = Bits / 8;
  // Same order as Buffers and Sizes. For 1024 bits C is 128, so p, g and y take 128 bytes each, q
  // and x 20 each, and the blob is given 597, which leaves room for tags, lengths and sign bytes.
  const int32_t Needs[] = {C, LegacyQBytes, C, C, C, 4 * C + 85};
  if (!HaveRoom(Buffers, Sizes, Needs)) return false;
  // Comes after the room check, so a size request is answered for these lengths too. p must be
  // longer than q, or no bytes would be left for k.
  if (Bits % 8 != 0 || Bits <= 8 * LegacyQBytes) return false;

  const PLInt PNum = NewLInt(), QNum = NewLInt(), K = NewLInt(), GNum = NewLInt(), YNum = NewLInt();
  const PLInt Lower = NewLInt();
  const TSecretLInt XNum;
  try {
    // Q from SHA-1(SEED) xor SHA-1(SEED + 1) with the top and bottom bits set.
    RandomSeedFromClock();
    do {
      ByteArray Seed(LegacySeedBytes);
      for (uint8_t& B : Seed) B = static_cast<uint8_t>(RandomValue(0));
      const auto U1 = SHA1Digest(Seed.data(), LegacySeedBytes);
      // Changes Seed in place, so the second digest covers SEED + 1.
      IncrementSeed(Seed);
      const auto U2 = SHA1Digest(Seed.data(), LegacySeedBytes);
      ByteArray U = DigestBytes(U1);
      const ByteArray U2Bytes = DigestBytes(U2);
      for (size_t I = 0; I < U.size(); ++I) U[I] ^= U2Bytes[I];
      // The top bit makes q exactly 160 bits long, and the bottom bit makes it odd, as a prime of
      // that size must be.
      U.front() |= 0x80;
      U.back() |= 0x01;
      BufferToLInt(*QNum, U);
      if (MathOperationCanceled(ProgressFunc, Data)) return false;
    } while (!LIntIsPrime(*QNum));

    // P := Q * k + 1 for even random k, until P > 2^(Bits - 1) and prime.
    LIntSetZero(*Lower);
    LIntSetBit(*Lower, Bits - 1, true);
    do {
      if (MathOperationCanceled(ProgressFunc, Data)) return false;
      // k gets the bits q leaves over: for 1024 bits, 108 bytes or 864 bits. As 160 + 864 = 1024,
      // the product cannot outgrow Bits, and the comparison with Lower ensures it is not shorter.
      RandomLInt(*K, (Bits - 8 * LegacyQBytes) / 8);
      LIntTrim(*K);
      // In a do loop, continue goes to the condition, where PNum still holds the previous
      // candidate, already turned down, so another k is drawn.
      if (LIntIsZero(*K)) continue;
      // An even k keeps q * k even and therefore p odd.
      LIntSetBit(*K, 0, false);
      LIntMul(*QNum, *K, *PNum);
      LIntAddWord(*PNum, 1, *PNum);
      LIntTrim(*PNum);
    } while (!Greater(*PNum, *Lower) || !LIntIsPrime(*PNum));

    const int32_t PDigits = PNum->Length;
    const int32_t F = static_cast<int32_t>(RandomValue(static_cast<uint32_t>(2 * PDigits)));
    // p - 1 = q * k, so k itself is the cofactor. h is drawn F + 1 bytes shorter than the digits
    // of p, and MakeGenerator reduces it modulo p in any case.
    MakeGenerator(*PNum, *K, 4 * PDigits - F - 1, *GNum);
    // x uniformly from 1 .. q - 1.
    RandomBelow(*QNum, LegacyQBytes + 8, *XNum);
    LIntModPower(*GNum, *XNum, *PNum, *YNum, ProgressFunc, Data, true);
  } catch (const EMathException&) {
    return false;
  }

  // Fixed widths, so a number that happens to be short still fills the length announced in Needs.
  const ByteArray PB = ToFixedBytes(*PNum, size_t(C)), QB = ToFixedBytes(*QNum, LegacyQBytes),
                  GB = ToFixedBytes(*GNum, size_t(C)), YB = ToFixedBytes(*YNum, size_t(C));
  const platform::TSecretBytes XB = platform::TakeSecret(ToFixedBytes(*XNum, LegacyQBytes));
  const Bytes Values[] = {PB, QB, GB, YB, XB};
  const bool Written = EncodeKeySequence(Values, Blob, BlobSize);
  void* const Outputs[] = {P, Q, G, Y, X};
  int32_t* const OutputSizes[] = {&PSize, &QSize, &GSize, &YSize, &XSize};
  // The result can be ignored because HaveRoom has already checked these buffers against the same
  // lengths. The return value reports on the blob alone.
  PutAll(Values, Outputs, OutputSizes);
  return Written;
}

// Generates a key for chosen lengths of p and q by hashing a running seed: each seed yields one
// prime q and then up to CountersPerSeed candidates for p. Unsupported lengths return false and
// leave the sizes as they were, while short buffers get the needed sizes. There is no blob output
// here.
bool DSAGenerateEx(int32_t PBits, int32_t QBits, void* P, int32_t& PSize, void* Q, int32_t& QSize, void* G,
                   int32_t& GSize, void* Y, int32_t& YSize, void* X, int32_t& XSize,
                   const TMathProgressFunc& ProgressFunc, void* Data) {
  if (QBits < 160 || QBits > 512 || QBits % 8 != 0 || PBits % 32 != 0 || PBits <= QBits) return false;
  const int32_t PBytes = PBits / 8, QBytes = QBits / 8;
  void* const Buffers[] = {P, Q, G, Y, X};
  int32_t* const Sizes[] = {&PSize, &QSize, &GSize, &YSize, &XSize};
  const int32_t Needs[] = {PBytes, QBytes, PBytes, PBytes, QBytes};
  if (!HaveRoom(Buffers, Sizes, Needs)) return false;

  TSeedHash Hash(QBits);
  const int32_t OutLen = Hash.OutLen();
  // Digests needed to cover PBits, rounded up. For p of 1024 bits and q of 160, 1183 / 160 gives 7
  // blocks.
  const int32_t Blocks = (PBits + 8 * OutLen - 1) / (8 * OutLen);
  const PLInt PNum = NewLInt(), QNum = NewLInt(), GNum = NewLInt(), YNum = NewLInt(), W = NewLInt();
  const PLInt TwoQ = NewLInt(), Xc = NewLInt(), Rem = NewLInt(), Lower = NewLInt(), Cofactor = NewLInt();
  const TSecretLInt XNum;
  LIntSetZero(*Lower);
  LIntSetBit(*Lower, PBits - 1, true);
  try {
    for (bool Found = false; !Found;) {
      ByteArray Seed(static_cast<size_t>(OutLen));
      do {
        RandomBytes(Seed.data(), OutLen);
        BufferToLInt(*QNum, Hash.Digest(Seed));
        // Keeps the leftmost QBits of the digest. With QBits 232 the hash is SHA-256, and the low
        // 24 bits are shifted out.
        if (8 * OutLen != QBits) LIntShiftRight(*QNum, 8 * OutLen - QBits);
        // Odd and exactly QBits long. The bits are set after the shift, which would otherwise move
        // them.
        LIntSetBit(*QNum, 0, true);
        LIntSetBit(*QNum, QBits - 1, true);
        LIntTrim(*QNum);
        if (MathOperationCanceled(ProgressFunc, Data)) return false;
      } while (!LIntIsPrime(*QNum));

      LIntAdd(*QNum, *QNum, *TwoQ);
      for (int32_t Counter = 0; Counter < CountersPerSeed && !Found; ++Counter) {
        ByteArray WBytes;
        for (int32_t J = 0; J < Blocks; ++J) {
          // Seed is raised before each digest and never put back, so the first block uses SEED + 1
          // and no block is repeated between counters. The first digest becomes the most
          // significant part of W.
          IncrementSeed(Seed);
          const ByteArray V = Hash.Digest(Seed);
          WBytes.insert(WBytes.end(), V.begin(), V.end());
        }
        BufferToLInt(*W, WBytes);
        // Leaves PBits - 1 bits: 7 blocks of 160 are 1120 bits, and a shift by 97 keeps 1023.
        // Adding Lower then sets the top bit, so the candidate has exactly 1024 bits.
        LIntShiftRightTo(*W, *Xc, 8 * OutLen * Blocks - PBits + 1);
        LIntAdd(*Xc, *Lower, *Xc);
        // Makes the candidate 1 modulo 2q, so it is odd and q divides p - 1. With q = 11 and Xc =
        // 100 the remainder by 22 is 12, and 100 - 12 + 1 = 89 = 8 * 11 + 1.
        LIntMod(*Xc, *TwoQ, *Rem);
        LIntSub(*Xc, *Rem, *PNum);  // Xc - (c - 1)
        LIntAddWord(*PNum, 1, *PNum);
        LIntTrim(*PNum);
        // Taking off the remainder can push the candidate below 2^(PBits - 1), so the length is
        // tested again, before the costly prime test.
        Found = !Greater(*Lower, *PNum) && LIntIsPrime(*PNum);
        if (!Found && MathOperationCanceled(ProgressFunc, Data)) return false;
      }
    }

    // p leaves remainder 1 modulo q, so the plain quotient already equals (p - 1) / q: 89 / 11
    // gives 8.
    LIntDivMod(*PNum, *QNum, *Cofactor, *Rem);
    LIntTrim(*Cofactor);
    MakeGenerator(*PNum, *Cofactor, PBytes, *GNum);
    RandomBelow(*QNum, PBytes + 8, *XNum);
    LIntModPower(*GNum, *XNum, *PNum, *YNum);
  } catch (const EMathException&) {
    return false;
  }

  const ByteArray PB = ToFixedBytes(*PNum, size_t(PBytes)), QB = ToFixedBytes(*QNum, size_t(QBytes)),
                  GB = ToFixedBytes(*GNum, size_t(PBytes)), YB = ToFixedBytes(*YNum, size_t(PBytes));
  const platform::TSecretBytes XB = platform::TakeSecret(ToFixedBytes(*XNum, size_t(QBytes)));
  const Bytes Values[] = {PB, QB, GB, YB, XB};
  return PutAll(Values, Buffers, Sizes);
}

// Signs a hash with a fresh random k for each attempt. r and s come out as big-endian numbers of
// q's width. Short or null output buffers return false with QSize as the needed length for both.
bool DSASign(const void* Hash, int32_t HashSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
             const void* G, int32_t GSize, const void* X, int32_t XSize, void* R, int32_t& RSize, void* S,
             int32_t& SSize) {
  using namespace montgomery;
  if (R == nullptr || S == nullptr || RSize < QSize || SSize < QSize) {
    RSize = QSize;
    SSize = QSize;
    return false;
  }
  const TLimbs PNum = LimbsFromBytes(BytesAt(P, PSize)), QNum = LimbsFromBytes(BytesAt(Q, QSize)),
               GNum = LimbsFromBytes(BytesAt(G, GSize)), FullHash = LimbsFromBytes(BytesAt(Hash, HashSize));
  TLimbs XNum = LimbsFromBytes(BytesAt(X, XSize));
  if (!IsMontgomeryModulus(PNum) || !IsMontgomeryModulus(QNum)) return false;
  // These bounds are against p, and equality passes. The hash is compared in full, although only
  // its leading bytes are signed below.
  if (Compare(GNum, PNum) > 0 || Compare(QNum, PNum) > 0 || Compare(XNum, PNum) > 0 || Compare(FullHash, PNum) > 0)
    return false;
  const std::shared_ptr<const TMontgomeryContext> PC = PublicContext(PNum), QC = PublicContext(QNum);
  const size_t KP = size_t(PC->Limbs()), KQ = size_t(QC->Limbs());
  const int QBits = QC->ModulusBits();
  const TLimbs H = LimbsFromBytes(TruncatedHash(BytesAt(Hash, HashSize), QBits));

  // Everything that touches k or x runs in constant time: r = (g^k mod p) mod q by the fixed
  // window power, k^(-1) = k^(q - 2) mod q, and s = k^(-1) (h + x r) mod q in Montgomery form.
  TLimbs GM(KP), Power(KP), KM(KQ), K(KQ), KInvM(KQ), RM(KQ), XM(KQ), HM(KQ), SM(KQ), RNum(KQ), SNum(KQ), Check(KQ);
  // 8 bytes more than q, so that reducing the draw modulo q leaves a negligible bias in k.
  platform::TSecretBytes Draw(size_t(QSize) + 8);
  PC->ToMontgomery(GNum, GM.data());
  QC->ToMontgomery(XNum, XM.data());
  QC->ToMontgomery(H, HM.data());
  // For prime q, k^(q - 2) is the inverse of k: with q = 11 and k = 5 it is 9, and 5 * 9 = 45 = 1
  // mod 11.
  const TLimbs QMinus2 = FermatExponent(QNum);
  bool Signed = false;
  do {
    RandomBytes(Draw.data(), static_cast<int32_t>(Draw.size()));
    QC->ToMontgomery(LimbsFromBytes(Draw), KM.data());  // k = draw mod q
    QC->FromMontgomery(KM.data(), K.data());
    // Zero has no inverse. Signed is still false here, so continue leads to a new draw.
    if (BitLength(K) == 0) continue;
    // Takes the bit length of q, not of k, so the running time does not reveal how long k is.
    PC->PowerConstantTime(GM.data(), K, QBits, Power.data());
    PC->FromMontgomery(Power.data(), Power.data());
    // Power is a number modulo p. The conversion also reduces it modulo q, which gives r.
    QC->ToMontgomery(Power, RM.data());
    QC->PowerConstantTime(KM.data(), QMinus2, QBits, KInvM.data());
    QC->Mul(KInvM.data(), KM.data(), Check.data());
    if (!std::equal(Check.begin(), Check.end(), QC->One())) break;  // q is not prime
    // The order follows the formula: x r, plus h, times the inverse of k. With p = 23, q = 11, g =
    // 4, x = 3, k = 5 and h = 6: 4^5 mod 23 = 12, so r = 1, and s = 9 * (6 + 3 * 1) mod 11 = 4.
    QC->Mul(XM.data(), RM.data(), SM.data());
    QC->AddMod(SM.data(), HM.data(), SM.data());
    QC->Mul(KInvM.data(), SM.data(), SM.data());
    QC->FromMontgomery(RM.data(), RNum.data());
    QC->FromMontgomery(SM.data(), SNum.data());
    // A zero r or s makes no valid signature, so the loop starts again with a new k.
    Signed = BitLength(RNum) != 0 && BitLength(SNum) != 0;
  } while (!Signed);
  // Reached with Signed false only through the break above.
  if (!Signed) return false;

  // Both halves get the byte length of q's actual bits, 20 for a 160-bit q, whatever the size of
  // the numbers.
  ByteArray RBytes(size_t((QBits + 7) / 8)), SBytes(RBytes.size());
  LimbsToBytes(RNum, RBytes);
  LimbsToBytes(SNum, SBytes);
  PutOutput(RBytes, R, RSize);
  PutOutput(SBytes, S, SSize);
  return true;
}

// Checks a signature by rebuilding g^k from public values, since s = k^(-1) (h + x r) gives g^(h
// w) y^(r w) = g^k for w = s^(-1). Everything here is public, so the faster variable-time powers
// are acceptable. Malformed input and a mismatch both return false.
bool DSAVerify(const void* Hash, int32_t HashSize, const void* P, int32_t PSize, const void* Q, int32_t QSize,
               const void* G, int32_t GSize, const void* Y, int32_t YSize, const void* R, int32_t RSize,
               const void* S, int32_t SSize) {
  using namespace montgomery;
  // r and s come from the signer: anything longer than q is refused before it becomes a
  // number, so no length of theirs can exceed the arithmetic's capacity.
  const size_t QLength = StripLeadingZeros(BytesAt(Q, QSize)).size();
  if (StripLeadingZeros(BytesAt(R, RSize)).size() > QLength || StripLeadingZeros(BytesAt(S, SSize)).size() > QLength)
    return false;
  const TLimbs PNum = LimbsFromBytes(BytesAt(P, PSize)), QNum = LimbsFromBytes(BytesAt(Q, QSize)),
               GNum = LimbsFromBytes(BytesAt(G, GSize)), YNum = LimbsFromBytes(BytesAt(Y, YSize)),
               RNum = LimbsFromBytes(BytesAt(R, RSize)), SNum = LimbsFromBytes(BytesAt(S, SSize));
  if (!IsMontgomeryModulus(PNum) || !IsMontgomeryModulus(QNum)) return false;
  if (RNum.empty() || SNum.empty() || Compare(RNum, QNum) >= 0 || Compare(SNum, QNum) >= 0) return false;
  if (Compare(QNum, PNum) > 0 || Compare(GNum, PNum) > 0 || Compare(YNum, PNum) > 0) return false;
  const std::shared_ptr<const TMontgomeryContext> PC = PublicContext(PNum), QC = PublicContext(QNum);
  const size_t KP = size_t(PC->Limbs()), KQ = size_t(QC->Limbs());
  const TLimbs H = LimbsFromBytes(TruncatedHash(BytesAt(Hash, HashSize), QC->ModulusBits()));

  // w = s^(q - 2) mod q, checked to be the inverse (it is not when q is not prime).
  TLimbs SM(KQ), WM(KQ), Check(KQ), HM(KQ), RM(KQ), U1(KQ), U2(KQ);
  QC->ToMontgomery(SNum, SM.data());
  QC->PowerVariableTime(SM.data(), FermatExponent(QNum), WM.data());
  QC->Mul(WM.data(), SM.data(), Check.data());
  if (!std::equal(Check.begin(), Check.end(), QC->One())) return false;
  QC->ToMontgomery(H, HM.data());
  QC->ToMontgomery(RNum, RM.data());
  QC->Mul(HM.data(), WM.data(), U1.data());  // u1 = h w mod q
  QC->Mul(RM.data(), WM.data(), U2.data());  // u2 = r w mod q
  // The exponents must be plain numbers, while the bases g and y stay in Montgomery form.
  QC->FromMontgomery(U1.data(), U1.data());
  QC->FromMontgomery(U2.data(), U2.data());

  // v = (g^u1 y^u2 mod p) mod q, both powers in one pass.
  TLimbs GM(KP), YM(KP), V(KP), VQ(KQ);
  PC->ToMontgomery(GNum, GM.data());
  PC->ToMontgomery(YNum, YM.data());
  // Continuing the example from DSASign, with y = 18, r = 1 and s = 4: w = 3, u1 = 18 mod 11 = 7,
  // u2 = 3, and 4^7 * 18^3 mod 23 = 12, which is 1 modulo 11 and equals r.
  PC->DualPowerVariableTime(GM.data(), U1, YM.data(), U2, V.data());
  PC->FromMontgomery(V.data(), V.data());
  // The round trip through Montgomery form serves only to reduce v, a number modulo p, modulo q.
  QC->ToMontgomery(V, VQ.data());
  QC->FromMontgomery(VQ.data(), VQ.data());
  return Compare(VQ, RNum) == 0;
}

// Always checks lengths and ranges and that q divides p - 1. Strict adds the prime tests and the
// powers, which cost far more. Secret adds the checks on x, and X does not affect the result
// without it.
bool DSAValidateKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G, int32_t GSize,
                    const void* Y, int32_t YSize, const void* X, int32_t XSize, bool Secret, bool Strict) {
  const PLInt PNum = ToLInt(BytesAt(P, PSize)), QNum = ToLInt(BytesAt(Q, QSize)), GNum = ToLInt(BytesAt(G, GSize)),
              YNum = ToLInt(BytesAt(Y, YSize)), T = NewLInt(), Quotient = NewLInt();
  const TSecretLInt XNum(BytesAt(X, XSize));
  // Refuses 0 and 1 before either number is used as a modulus.
  if (LIntBitCount(*QNum) < 2 || LIntBitCount(*PNum) < 2) return false;
  if (Strict && (!LIntIsPrime(*PNum) || !LIntIsPrime(*QNum))) return false;
  if (LIntBitCount(*QNum) % 8 != 0) return false;
  const int32_t PBits = LIntBitCount(*PNum);
  if (PBits < 512 || PBits % 64 != 0) return false;
  // A remainder of 1 means that q divides p - 1, which a subgroup of order q requires.
  LIntMod(*PNum, *QNum, *T);
  if (!IsOne(*T)) return false;
  if (!Greater(*PNum, *GNum)) return false;
  if (Strict) {
    // g^q = 1 mod p holds exactly when the order of g divides q.
    LIntModPower(*GNum, *QNum, *PNum, *T);
    if (!IsOne(*T)) return false;
  }
  if (!Greater(*PNum, *YNum)) return false;
  if (Secret) {
    if (!Greater(*QNum, *XNum)) return false;
    if (Strict) {
      // Recomputes the public value from x, so a private part that belongs to another key is
      // found.
      LIntModPower(*GNum, *XNum, *PNum, *T);
      LIntTrim(*T);
      LIntTrim(*YNum);
      if (!LIntEqual(*T, *YNum)) return false;
    }
  }
  return true;
}

bool DSAEncodePrivateKey(const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* G, int32_t GSize,
                         const void* Y, int32_t YSize, const void* X, int32_t XSize, void* Blob,
                         int32_t& BlobSize) {
  const Bytes Values[] = {BytesAt(P, PSize), BytesAt(Q, QSize), BytesAt(G, GSize), BytesAt(Y, YSize),
                          BytesAt(X, XSize)};
  return EncodeKeySequence(Values, Blob, BlobSize);
}

// Tries the six-integer form first and then PrivateKeyInfo. When a form parses but a buffer is
// short, the sizes receive the needs. When neither form yields a key, all sizes become 0, which
// lets callers tell the two failures apart.
bool DSADecodePrivateKey(const void* Blob, int32_t BlobSize, void* P, int32_t& PSize, void* Q, int32_t& QSize,
                         void* G, int32_t& GSize, void* Y, int32_t& YSize, void* X, int32_t& XSize) {
  void* const Buffers[] = {P, Q, G, Y, X};
  int32_t* const Sizes[] = {&PSize, &QSize, &GSize, &YSize, &XSize};
  const Bytes Input = BytesAt(Blob, BlobSize);
  if (const std::optional<std::vector<TSecretBytes>> Values = LoadFirstForm(Input)) {
    // These are views into Values, so they must be written out before that vector leaves scope.
    const Bytes Stripped[] = {WithoutSignByte((*Values)[0]), WithoutSignByte((*Values)[1]),
                              WithoutSignByte((*Values)[2]), WithoutSignByte((*Values)[3]),
                              WithoutSignByte((*Values)[4])};
    return PutAll(Stripped, Buffers, Sizes);
  }
  if (const std::optional<std::vector<TSecretBytes>> Values = LoadSecondForm(Input)) {
    const TSecretBytes& XContent = (*Values)[3];
    const Bytes PB = WithoutSignByte((*Values)[0]);
    // This form holds no y, so its need is taken from p. The lengths still count sign bytes and
    // can exceed what is written by one: a 1024-bit p asks for 129 bytes and fills 128.
    const int32_t Needs[] = {int32_t((*Values)[0].size()), int32_t((*Values)[1].size()), int32_t((*Values)[2].size()),
                             int32_t((*Values)[0].size()), int32_t(XContent.size())};
    bool Fit = true;
    for (size_t I = 0; I < 5; ++I) Fit = Fit && Buffers[I] != nullptr && *Sizes[I] >= Needs[I];
    if (!Fit) {
      for (size_t I = 0; I < 5; ++I) *Sizes[I] = Needs[I];
      return false;
    }
    const PLInt PNum = ToLInt(PB), GNum = ToLInt((*Values)[2]), YNum = NewLInt();
    const TSecretLInt XNum(XContent);
    bool Result = false;
    // p serves as the modulus, so 0 and 1 are refused. Such a key falls through to the zeroed
    // sizes at the end.
    if (LIntBitCount(*PNum) >= 2) {
      // Derives the missing public value from the private one, y = g^x mod p, and the next line
      // brings it to the width of p.
      LIntModPower(*GNum, *XNum, *PNum, *YNum);
      const ByteArray YB = ToFixedBytes(*YNum, PB.size());
      const Bytes Stripped[] = {PB, WithoutSignByte((*Values)[1]), WithoutSignByte((*Values)[2]), YB,
                                WithoutSignByte(XContent)};
      Result = PutAll(Stripped, Buffers, Sizes);
    }
    if (Result) return true;
  }
  for (int32_t* Size : Sizes) *Size = 0;
  return false;
}

bool DSAEncodeSignature(const void* R, int32_t RSize, const void* S, int32_t SSize, void* Blob, int32_t& BlobSize) {
  return EncodeDSASignature(R, RSize, S, SSize, Blob, BlobSize);
}

bool DSADecodeSignature(const void* Blob, int32_t BlobSize, void* R, int32_t& RSize, void* S, int32_t& SSize) {
  return DecodeDSASignature(Blob, BlobSize, R, RSize, S, SSize);
}

}  // namespace corvane::crypto
