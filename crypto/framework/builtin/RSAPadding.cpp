// PKCS#1 v1.5, OAEP, PSS and MGF1 over the raw RSA powers.
#include "crypto/framework/builtin/RSAPadding.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSA.h"
#include "crypto/primitives/AlgorithmIds.h"
#include "crypto/primitives/Random.h"
#include "platform/ConstantTime.h"

namespace corvane::crypto {

using namespace pknum;
using platform::CTMask;
using platform::CTMaskEqual;
using platform::CTMaskZero;
using platform::CTSelect;

namespace {

// Builds and takes apart the padded blocks that surround the raw RSA powers. Encoders lay out a
// block EM and hand it to PublicOutput or PrivateOutput; decoders run the power first, then check
// the block and pass the payload to PutOutput. No state outlives a call. Checks on blocks from the
// private key are gathered into all-ones or all-zeros masks, while blocks from the public key are
// checked with ordinary early returns. Size checks precede the unsigned subtractions and subspans
// that depend on them.
constexpr size_t PKCS1Overhead = 11;  // 00, block type, at least eight padding octets, 00
// Used when recovering signature data. The encoders get the same minimum from PKCS1Overhead: with
// M.size() at most K - 11, the K - M.size() - 3 padding octets number at least 8.
constexpr size_t MinimumFFCount = 8;
constexpr uint8_t PSSTrailer = 0xBC;

// The digest length of a hash the facade can compute; nullopt otherwise.
std::optional<size_t> HashLength(int32_t HashAlgorithm) {
  // Callers test this result before they construct a THashFunction or do length arithmetic. A
  // 256-bit digest gives 32.
  const int32_t Bits = GetDigestSizeBits(HashAlgorithm);
  if (Bits <= 0 || !THashFunction::IsAlgorithmSupported(HashAlgorithm)) return std::nullopt;
  return static_cast<size_t>(Bits / 8);
}

ByteArray Digest(int32_t HashAlgorithm, std::initializer_list<Bytes> Parts) {
  THashFunction Hash(HashAlgorithm);
  for (Bytes Part : Parts) Hash.Update(Part);
  return Hash.Finish();
}

// Concatenates Hash(Seed || Counter) blocks, the counter as four big-endian octets, and cuts the
// last block to fit. With a 32-octet digest and Length 100, four blocks give 128 octets and 28 are
// dropped. The hash must be a supported one with a nonzero digest, or the loop could not make
// progress.
ByteArray MGF1(Bytes Seed, size_t Length, int32_t HashAlgorithm) {
  ByteArray Mask;
  THashFunction Hash(HashAlgorithm);
  for (uint32_t Counter = 0; Mask.size() < Length; ++Counter) {
    uint8_t C[4];
    platform::StoreBE32(C, Counter);
    // The object is fresh on the first pass; later passes must clear it after Finish before
    // hashing the next block.
    if (Counter != 0) Hash.Reset();
    Hash.Update(Seed);
    Hash.Update(C);
    const ByteArray Block = Hash.Finish();
    Mask.insert(Mask.end(), Block.begin(), Block.end());
  }
  Mask.resize(Length);
  return Mask;
}

// The loop is bounded by Target alone, so Mask must be at least as long.
void XorInto(std::span<uint8_t> Target, Bytes Mask) {
  for (size_t I = 0; I < Target.size(); ++I) Target[I] ^= Mask[I];
}

// Where the padding of a decrypted block ends: the first octet equal to Value, found without
// branches on the octets; ZerosBefore tells whether every octet before it is zero. The masks
// are all ones or all zeros.
struct TSeparator {
  size_t Found = 0;
  size_t ZerosBefore = ~size_t(0);
  // Stays 0 when nothing matched, which looks like a match at the first octet, so Found must be
  // consulted before it is used.
  size_t Index = 0;
};

TSeparator FindSeparator(Bytes Block, uint8_t Value) {
  TSeparator S;
  for (size_t I = 0; I < Block.size(); ++I) {
    // Masking with ~Found lets only the first match count. For 00 00 01 01 and Value 01, Here is
    // all ones at I = 2 and zero at I = 3, so Index stays 2.
    const size_t Here = CTMaskEqual<size_t>(Block[I], Value) & ~S.Found;
    S.Index = CTSelect(Here, I, S.Index);
    // An octet passes if the separator came earlier, is this octet, or the octet is zero. Once a
    // nonzero octet precedes the separator, the mask drops to zero and cannot recover.
    S.ZerosBefore &= S.Found | Here | CTMaskZero<size_t>(Block[I]);
    S.Found |= Here;
  }
  return S;
}

// Nonzero random octets.
void RandomNonZero(std::span<uint8_t> Out) {
  for (uint8_t& B : Out) B = static_cast<uint8_t>(RandomValue(255) + 1);
}

// Loads a private key blob that holds at least n, e and d.
bool LoadKey(Bytes Blob, rsa::TBlobForm Form, rsa::TRSAPrivateKey& Key) {
  return rsa::LoadPrivateKey(Blob, Form, Key) && !Key.N.empty() && !Key.E.empty() && !Key.D.empty();
}

// A signature is at most k octets (RFC 8017 8.2.2, 8.1.2): leading zeros beyond k would give
// one signature many encodings. Shorter ones are taken as left-padded, as SSH peers send them.
bool FitsModulus(Bytes Signature, Bytes Modulus) { return Signature.size() <= rsa::ModulusLength(Modulus); }

bool PublicOutput(Bytes Modulus, Bytes Exponent, Bytes EM, void* OutBuffer, int32_t& OutSize) {
  ByteArray Output;
  if (!rsa::PublicPower(Modulus, Exponent, EM, Output)) return false;
  return PutOutput(Output, OutBuffer, OutSize);
}

bool PrivateOutput(const rsa::TRSAPrivateKey& Key, Bytes EM, void* OutBuffer, int32_t& OutSize) {
  ByteArray Output;
  if (!rsa::PrivatePower(Key, EM, Output)) return false;
  return PutOutput(Output, OutBuffer, OutSize);
}

}  // namespace

bool RSAEncryptPKCS1(const void* Data, int32_t DataSize, const void* Modulus, int32_t ModulusSize,
                     const void* Exponent, int32_t ExponentSize, void* OutBuffer, int32_t& OutSize) {
  const Bytes N = BytesAt(Modulus, ModulusSize), M = BytesAt(Data, DataSize);
  const size_t K = rsa::ModulusLength(N);
  // K is compared first because K - PKCS1Overhead would wrap for a tiny modulus. A 256-octet
  // modulus takes at most 245 octets of data. OutSize 0 tells this failure from a short buffer,
  // which reports the size needed.
  if (K < PKCS1Overhead || M.size() > K - PKCS1Overhead) {
    OutSize = 0;
    return false;
  }
  if (OutBuffer == nullptr || OutSize < ModulusSize) {
    OutSize = ModulusSize;
    return false;
  }
  ByteArray EM(K, 0);
  EM[1] = 0x02;
  // The padding must hold no zero, since decryption takes the first 00 after the block type as the
  // separator. That separator is the octet left at zero just before the message.
  RandomNonZero(std::span(EM).subspan(2, K - M.size() - 3));
  std::copy(M.begin(), M.end(), EM.end() - static_cast<ptrdiff_t>(M.size()));
  const bool Result = PublicOutput(N, BytesAt(Exponent, ExponentSize), EM, OutBuffer, OutSize);
  platform::SecureZero(EM);
  return Result;
}

bool RSAPrivateDecrypt(const void* InBuffer, int32_t InSize, const void* Blob, int32_t BlobSize, void* OutBuffer,
                       int32_t& OutSize) {
  rsa::TRSAPrivateKey Key;
  if (!LoadKey(BytesAt(Blob, BlobSize), rsa::TBlobForm::FullNoCheck, Key)) return false;
  if (OutBuffer == nullptr || OutSize < static_cast<int32_t>(Key.N.size())) {
    OutSize = static_cast<int32_t>(Key.N.size());
    return false;
  }
  ByteArray EM;
  // The size test protects the reads of EM[0] and EM[1] and the subspan that follow.
  if (!rsa::PrivatePower(Key, BytesAt(InBuffer, InSize), EM) || EM.size() < 3) return false;
  // The block is judged without branches on its bytes, so the time taken says nothing about
  // where a forged block went wrong.
  size_t Good = CTMaskZero<size_t>(EM[0]) & (CTMaskEqual<size_t>(EM[1], 1) | CTMaskEqual<size_t>(EM[1], 2));
  const TSeparator Separator = FindSeparator(Bytes(EM).subspan(2), 0x00);
  Good &= Separator.Found;
  // Index counts from the third octet, so 2 is added back and 1 skips the separator. In 00 02 A1
  // B2 00 M, Index is 2 and the data starts at 5.
  const bool Result = Good != 0 && PutOutput(Bytes(EM).subspan(2 + Separator.Index + 1), OutBuffer, OutSize);
  platform::SecureZero(EM);
  return Result;
}

bool RSASignPKCS1(const void* Data, int32_t DataSize, const void* Blob, int32_t BlobSize, void* OutBuffer,
                  int32_t& OutSize) {
  rsa::TRSAPrivateKey Key;
  if (!LoadKey(BytesAt(Blob, BlobSize), rsa::TBlobForm::FullNoCheck, Key)) return false;
  if (OutBuffer == nullptr || OutSize < static_cast<int32_t>(Key.N.size())) {
    OutSize = static_cast<int32_t>(Key.N.size());
    return false;
  }
  const Bytes M = BytesAt(Data, DataSize);
  const size_t K = rsa::ModulusLength(Key.N);
  if (K < PKCS1Overhead || M.size() > K - PKCS1Overhead) {
    OutSize = 0;
    return false;
  }
  // Starting from all FF leaves only the header, separator and data to write. With K = 256 and 51
  // octets of data, the 00 lands at 204 and octets 2 to 203 remain as padding.
  ByteArray EM(K, 0xFF);
  EM[0] = 0x00;
  EM[1] = 0x01;
  EM[K - M.size() - 1] = 0x00;
  std::copy(M.begin(), M.end(), EM.end() - static_cast<ptrdiff_t>(M.size()));
  return PrivateOutput(Key, EM, OutBuffer, OutSize);
}

bool RSADecryptPKCS1(const void* InBuffer, int32_t InSize, const void* Modulus, int32_t ModulusSize,
                     const void* Exponent, int32_t ExponentSize, void* OutBuffer, int32_t& OutSize) {
  if (OutBuffer == nullptr || OutSize < ModulusSize) {
    OutSize = ModulusSize;
    return false;
  }
  const Bytes N = BytesAt(Modulus, ModulusSize), Signature = BytesAt(InBuffer, InSize);
  ByteArray EM;
  if (!FitsModulus(Signature, N) || !rsa::PublicPower(N, BytesAt(Exponent, ExponentSize), Signature, EM)) return false;
  if (EM.size() < PKCS1Overhead || EM[0] != 0x00 || EM[1] != 0x01) return false;
  size_t I = 2;
  while (I < EM.size() && EM[I] == 0xFF) ++I;
  if (I == EM.size() || EM[I] != 0x00 || I - 2 < MinimumFFCount) return false;
  return PutOutput(Bytes(EM).subspan(I + 1), OutBuffer, OutSize);
}

ByteArray RSAMGF1(const void* Seed, int32_t SeedSize, int32_t MaskLength, int32_t HashAlgorithm) {
  // A negative length must be refused before the cast, which would turn it into a huge size_t.
  if (MaskLength <= 0 || !HashLength(HashAlgorithm)) return {};
  return MGF1(BytesAt(Seed, SeedSize), static_cast<size_t>(MaskLength), HashAlgorithm);
}

bool RSAEncryptOAEP(const void* Data, int32_t DataSize, const void* Modulus, int32_t ModulusSize,
                    const void* Exponent, int32_t ExponentSize, const void* Label, int32_t LabelSize,
                    int32_t HashAlgorithm, void* OutBuffer, int32_t& OutSize) {
  const std::optional<size_t> HLen = HashLength(HashAlgorithm);
  if (!HLen) return false;
  const Bytes N = BytesAt(Modulus, ModulusSize), M = BytesAt(Data, DataSize);
  const size_t K = rsa::ModulusLength(N);
  // For K = 256 and a 32-octet hash the longest message is 190 octets. The first comparison keeps
  // the subtraction in the second from wrapping.
  if (K < 2 * *HLen + 2 || M.size() > K - 2 * *HLen - 2) return false;
  if (OutBuffer == nullptr || OutSize < static_cast<int32_t>(K)) {
    OutSize = static_cast<int32_t>(K);
    return false;
  }
  // EM = 00 || maskedSeed || maskedDB, DB = lHash || 00..00 || 01 || M.
  ByteArray EM(K, 0);
  const std::span<uint8_t> SeedPart = std::span(EM).subspan(1, *HLen), DB = std::span(EM).subspan(1 + *HLen);
  const ByteArray LHash = Digest(HashAlgorithm, {BytesAt(Label, LabelSize)});
  std::copy(LHash.begin(), LHash.end(), DB.begin());
  DB[DB.size() - M.size() - 1] = 0x01;
  std::copy(M.begin(), M.end(), DB.end() - static_cast<ptrdiff_t>(M.size()));
  // DB is masked in place, so each retry has to start from this copy; otherwise a new mask would
  // be laid over the old one.
  const ByteArray PlainDB(DB.begin(), DB.end());
  ByteArray Seed(*HLen);
  do {
    std::copy(PlainDB.begin(), PlainDB.end(), DB.begin());
    RandomBytes(Seed.data(), static_cast<int32_t>(Seed.size()));
    XorInto(DB, MGF1(Seed, DB.size(), HashAlgorithm));
    std::copy(Seed.begin(), Seed.end(), SeedPart.begin());
    // The seed is masked with the already masked DB, which is what lets decryption recover the
    // seed first. The loop draws again while the first masked seed octet is zero.
    XorInto(SeedPart, MGF1(DB, *HLen, HashAlgorithm));
  } while (SeedPart[0] == 0);
  return PublicOutput(N, BytesAt(Exponent, ExponentSize), EM, OutBuffer, OutSize);
}

bool RSADecryptOAEP(const void* InBuffer, int32_t InSize, const void* Blob, int32_t BlobSize, const void* Label,
                    int32_t LabelSize, int32_t HashAlgorithm, void* OutBuffer, int32_t& OutSize) {
  const std::optional<size_t> HLen = HashLength(HashAlgorithm);
  if (!HLen) return false;
  rsa::TRSAPrivateKey Key;
  if (!LoadKey(BytesAt(Blob, BlobSize), rsa::TBlobForm::Any, Key)) return false;
  // The largest message this key and hash allow, so the required size does not depend on the
  // ciphertext. It is signed because a small key makes it negative, which is reported as 0.
  const int32_t Room = static_cast<int32_t>(Key.N.size()) - 2 * static_cast<int32_t>(*HLen) - 2;
  if (OutBuffer == nullptr || OutSize < Room) {
    OutSize = std::max(Room, 0);
    return false;
  }
  const size_t K = rsa::ModulusLength(Key.N);
  if (K < 2 * *HLen + 2) return false;
  ByteArray EM;
  if (!rsa::PrivatePower(Key, BytesAt(InBuffer, InSize), EM)) return false;

  const std::span<uint8_t> SeedPart = std::span(EM).subspan(1, *HLen), DB = std::span(EM).subspan(1 + *HLen);
  // Undoes the encoder's steps in reverse: the seed is recovered from the masked DB, then DB from
  // the seed. Both spans alias EM, so wiping EM also clears the recovered message.
  XorInto(SeedPart, MGF1(DB, *HLen, HashAlgorithm));
  XorInto(DB, MGF1(SeedPart, DB.size(), HashAlgorithm));
  const ByteArray LHash = Digest(HashAlgorithm, {BytesAt(Label, LabelSize)});
  // Every check is made and folded into one mask without branches, so neither the result nor
  // the time taken tells the failures apart.
  size_t Good = CTMaskZero<size_t>(EM[0]) & CTMask<size_t>(platform::CTEqual(DB.first(*HLen), LHash));
  const TSeparator Separator = FindSeparator(DB.subspan(*HLen), 0x01);
  // Unlike v1.5 padding, the octets before 01 must all be zero, so ZerosBefore counts here as
  // well.
  Good &= Separator.Found & Separator.ZerosBefore;
  const bool Result = Good != 0 && PutOutput(DB.subspan(*HLen + Separator.Index + 1), OutBuffer, OutSize);
  platform::SecureZero(EM);
  return Result;
}

bool RSASignPSS(const void* Hash, int32_t HashSize, int32_t HashAlgorithm, int32_t SaltSize, const void* Blob,
                int32_t BlobSize, void* OutBuffer, int32_t& OutSize) {
  rsa::TRSAPrivateKey Key;
  if (!LoadKey(BytesAt(Blob, BlobSize), rsa::TBlobForm::Any, Key)) return false;
  const int32_t ModBits = BitLength(Key.N);
  if (ModBits == 0) {
    OutSize = 0;
    return false;
  }
  // EM gets one bit less than the modulus, which keeps it below n as a number. For 2048 bits EmLen
  // and K are both 256; for 1025 bits EmLen is 128 but K is 129, hence the separate test against K
  // further down.
  const int32_t EmBits = ModBits - 1, EmLen = (ModBits + 6) / 8, K = (ModBits + 7) / 8;
  if (OutBuffer == nullptr || OutSize < EmLen) {
    OutSize = EmLen;
    return false;
  }
  const std::optional<size_t> HLen = HashLength(HashAlgorithm);
  if (!HLen || SaltSize < 0 || static_cast<size_t>(EmLen) < *HLen + static_cast<size_t>(SaltSize) + 2) return false;
  if (OutSize < K) {
    OutSize = K;
    return false;
  }

  ByteArray Salt(static_cast<size_t>(SaltSize));
  RandomBytes(Salt.data(), SaltSize);
  const uint8_t Zeros[8] = {};
  const ByteArray H = Digest(HashAlgorithm, {Zeros, BytesAt(Hash, HashSize), Salt});
  // EM = maskedDB || H || BC, DB = 00..00 || 01 || salt.
  ByteArray EM(static_cast<size_t>(EmLen), 0);
  const std::span<uint8_t> DB = std::span(EM).first(EM.size() - *HLen - 1);
  DB[DB.size() - Salt.size() - 1] = 0x01;
  std::copy(Salt.begin(), Salt.end(), DB.end() - static_cast<ptrdiff_t>(Salt.size()));
  XorInto(DB, MGF1(H, DB.size(), HashAlgorithm));
  // Clears the bits above EmBits, one bit (mask 7F) for a 2048-bit modulus and none for 1025. This
  // must follow the XOR, which can set them.
  DB[0] &= static_cast<uint8_t>(0xFF >> (8 * EmLen - EmBits));
  std::copy(H.begin(), H.end(), EM.begin() + static_cast<ptrdiff_t>(DB.size()));
  EM.back() = PSSTrailer;
  return PrivateOutput(Key, EM, OutBuffer, OutSize);
}

bool RSAVerifyPSS(const void* Hash, int32_t HashSize, int32_t HashAlgorithm, int32_t SaltSize, const void* Modulus,
                  int32_t ModulusSize, const void* Exponent, int32_t ExponentSize, const void* Signature,
                  int32_t SignatureSize) {
  const std::optional<size_t> HLen = HashLength(HashAlgorithm);
  const Bytes MHash = BytesAt(Hash, HashSize), N = BytesAt(Modulus, ModulusSize);
  if (!HLen || MHash.size() != *HLen || SaltSize < 0) return false;
  const int32_t ModBits = BitLength(N);
  if (ModBits == 0) return false;
  const int32_t EmBits = ModBits - 1;
  const size_t EmLen = static_cast<size_t>((EmBits + 7) / 8);
  if (EmLen < *HLen + static_cast<size_t>(SaltSize) + 2) return false;

  const Bytes S = BytesAt(Signature, SignatureSize);
  ByteArray M;
  if (!FitsModulus(S, N) || !rsa::PublicPower(N, BytesAt(Exponent, ExponentSize), S, M)) return false;
  // m must fit emLen octets.
  const size_t Extra = M.size() - EmLen;
  // Extra is 1 when the modulus has one octet more than EM, as with 1025 bits, and that octet must
  // be zero.
  if (std::any_of(M.begin(), M.begin() + static_cast<ptrdiff_t>(Extra), [](uint8_t B) { return B != 0; }))
    return false;
  const std::span<uint8_t> EM = std::span(M).subspan(Extra);
  if (EM.back() != PSSTrailer) return false;
  const std::span<uint8_t> DB = EM.first(EmLen - *HLen - 1);
  const Bytes H = EM.subspan(DB.size(), *HLen);
  const uint8_t TopMask = static_cast<uint8_t>(0xFF >> (8 * EmLen - static_cast<size_t>(EmBits)));
  // Tested before unmasking, because the XOR would overwrite what the signer left there.
  if ((DB[0] & ~TopMask) != 0) return false;
  XorInto(DB, MGF1(H, DB.size(), HashAlgorithm));
  // The signer cleared these bits after masking, so the XOR has just put mask bits there; they
  // must go before the zero check.
  DB[0] &= TopMask;
  // With EmLen 256 and hash and salt of 32 each, DB is 190 zeros, 01 and 32 salt octets. The salt
  // length must therefore match the signer's exactly.
  const size_t PadLength = EmLen - *HLen - static_cast<size_t>(SaltSize) - 2;
  if (std::any_of(DB.begin(), DB.begin() + static_cast<ptrdiff_t>(PadLength), [](uint8_t B) { return B != 0; }) ||
      DB[PadLength] != 0x01)
    return false;
  const uint8_t Zeros[8] = {};
  const ByteArray Expected = Digest(HashAlgorithm, {Zeros, MHash, DB.subspan(PadLength + 1)});
  return platform::CTEqual(Expected, H);
}

}  // namespace corvane::crypto
