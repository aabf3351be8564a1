// RSA key generation, key encodings, the private key check and the raw powers.
#include "crypto/framework/builtin/RSA.h"

#include <array>
#include <optional>
#include <vector>

#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/builtin/RSAPrivateContext.h"
#include "crypto/primitives/ASN1Tree.h"
#include "crypto/primitives/LIntEncoding.h"
#include "crypto/primitives/Montgomery.h"
#include "crypto/primitives/Random.h"

namespace corvane::crypto {

using namespace pknum;
using platform::TSecretBytes;
using platform::TakeSecret;

namespace {

// Content octets of rsaEncryption, 1.2.840.113549.1.1.1.
constexpr std::array<uint8_t, 9> RSAEncryptionOID = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
// 65537 is 2^16 + 1. Being prime, it is invertible modulo phi unless it divides p - 1 or q - 1.
constexpr uint32_t PublicExponentValue = 65537;

// The INTEGER contents of a private key blob, as stored; nullopt when the blob has not the
// shape Form asks for.
std::optional<std::vector<TSecretBytes>> LoadBlobIntegers(Bytes Blob, rsa::TBlobForm Form) {
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(Blob) || Root.Count() < 1) return std::nullopt;
  // The other two forms read the first element and tolerate more elements after it.
  if (Form == rsa::TBlobForm::FullNoCheck && Root.Count() != 1) return std::nullopt;
  const TASN1ConstrainedTag* Sequence = SequenceAt(Root, 0);
  if (Sequence == nullptr || !AllIntegers(*Sequence)) return std::nullopt;
  const int32_t Count = Sequence->Count();
  // Four INTEGERs are the version, n, e and d; nine add p, q, dp, dq and qInv. The upper limit
  // also keeps LoadPrivateKey within its eight fields.
  if (Form == rsa::TBlobForm::Any ? (Count < 4 || Count > 9) : Count != 9) return std::nullopt;
  std::vector<TSecretBytes> Values;
  for (int32_t I = 0; I < Count; ++I)
    Values.push_back(TakeSecret(static_cast<const TASN1SimpleTag*>(Sequence->GetField(I))->Content()));
  // The comparison is on content bytes, so version 0 passes only in its one-byte form 00.
  if (Form != rsa::TBlobForm::FullNoCheck && Values[0] != TSecretBytes{0x00}) return std::nullopt;
  return Values;
}

// Copies every value when each fits its buffer; every size receives its value's length.
bool PutOutputs(std::span<const Bytes> Values, std::span<void* const> Buffers, std::span<int32_t* const> Sizes) {
  // Room is settled for all buffers before anything is copied, so a single short buffer leaves all
  // of them unwritten while the sizes still report every need.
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

bool DecodeBlobValues(Bytes Blob, rsa::TBlobForm Form, std::span<void* const> Buffers,
                      std::span<int32_t* const> Sizes) {
  const std::optional<std::vector<TSecretBytes>> Values = LoadBlobIntegers(Blob, Form);
  if (!Values) return false;
  std::vector<Bytes> Wanted;
  // Index 0 is the version, hence the shift by one. The spans point into Values, which must
  // outlive the copy. Callers may ask for at most three values with Any and eight with Full, the
  // numbers those forms guarantee.
  for (size_t I = 0; I < Buffers.size(); ++I) Wanted.emplace_back((*Values)[I + 1]);
  return PutOutputs(Wanted, Buffers, Sizes);
}

bool EncodeIntegerSequence(std::span<const Bytes> Values, void* OutBuffer, int32_t& OutSize) {
  TASN1ConstrainedTag Sequence;
  Sequence.SetTagId(TagSequence);
  // An empty value is encoded as INTEGER 0, which supplies the version. A number passed in as null
  // or empty becomes 0 in the same way.
  AddInteger(Sequence, {});
  for (Bytes Value : Values) AddInteger(Sequence, Value);
  return Sequence.SaveToBuffer(OutBuffer, OutSize);
}

bool IsOne(const TLInt& X) {
  const PLInt One = NewLInt(1);
  return LIntEqual(X, *One);
}

// Inverse of A modulo M; false when they share a factor.
bool Inverse(const TLInt& A, const TLInt& M, TLInt& Result) {
  const TSecretLInt G, C;
  // G receives the gcd and C the factor with A * C = G modulo M. Reducing C gives the inverse in
  // the range 0 to M - 1: for 17 modulo 40 that is 33, since 17 * 33 = 561 = 14 * 40 + 1.
  LIntExtendedGCD(A, M, *G, *C);
  if (!IsOne(*G)) return false;
  LIntMod(*C, M, Result);
  return true;
}

}  // namespace

namespace rsa {

// All five values are needed: a blob with six INTEGERs brings only p and q beyond d and counts as
// a key without CRT values.
bool TRSAPrivateKey::HasCRT() const {
  return !P.empty() && !Q.empty() && !DP.empty() && !DQ.empty() && !QInv.empty();
}

bool LoadPrivateKey(Bytes Blob, TBlobForm Form, TRSAPrivateKey& Key) {
  std::optional<std::vector<TSecretBytes>> Values = LoadBlobIntegers(Blob, Form);
  if (!Values) return false;
  TSecretBytes* Fields[] = {&Key.N, &Key.E, &Key.D, &Key.P, &Key.Q, &Key.DP, &Key.DQ, &Key.QInv};
  for (size_t I = 1; I < Values->size(); ++I) *Fields[I - 1] = std::move((*Values)[I]);
  return true;
}

// Leading zero bytes do not count: a 1024-bit modulus stored as 129 bytes with its sign byte gives
// 128.
size_t ModulusLength(Bytes Modulus) { return static_cast<size_t>((BitLength(Modulus) + 7) / 8); }

bool PublicPower(Bytes Modulus, Bytes Exponent, Bytes Input, ByteArray& Output) {
  using namespace montgomery;
  const TLimbs N = LimbsFromBytes(Modulus), X = LimbsFromBytes(Input);
  // No Montgomery form exists for an even modulus, and no RSA key has one.
  if (!IsMontgomeryModulus(N) || Compare(X, N) >= 0) return false;
  const std::shared_ptr<const TMontgomeryContext> Context = PublicContext(N);
  TLimbs Power(N.size());
  Context->ToMontgomery(X, Power.data());
  Context->PowerVariableTime(Power.data(), LimbsFromBytes(Exponent), Power.data());
  Context->FromMontgomery(Power.data(), Power.data());
  Output.assign(ModulusLength(Modulus), 0);
  LimbsToBytes(Power, Output);
  return true;
}

bool PrivatePower(const TRSAPrivateKey& Key, Bytes Input, ByteArray& Output) {
  // The context writes into a buffer that already has its final length. On failure it is emptied,
  // so no partial result reaches the caller.
  Output.assign(ModulusLength(Key.N), 0);
  if (PrivateContextOf(Key)->Power(Input, Output)) return true;
  Output.clear();
  return false;
}

}  // namespace rsa

bool RSAGenerate(int32_t Bits, void* Modulus, int32_t& ModulusSize, void* PublicExponent,
                 int32_t& PublicExponentSize, void* PrivateExponent, int32_t& PrivateExponentSize,
                 void* PrivateKeyBlob, int32_t& PrivateKeyBlobSize, const TMathProgressFunc& ProgressFunc,
                 void* Data) {
  // Sizes beyond what a TLInt holds would overflow the room arithmetic below.
  if (Bits <= 0 || Bits > MaxLIntDigits * 32) {
    ModulusSize = PublicExponentSize = PrivateExponentSize = PrivateKeyBlobSize = 0;
    return false;
  }
  const int32_t A = Bits / 8;
  // n and d need A bytes each and the five half-length numbers A / 2 each, 4.5 * A in all; the 70
  // bytes cover the version, e, sign bytes, tags and lengths. For 1024 bits A is 128 and the room
  // is 512 + 64 + 70 = 646.
  const int32_t BlobRoom = 4 * A + A / 2 + 70;
  if (Modulus == nullptr || ModulusSize < A || PrivateExponent == nullptr || PrivateExponentSize < A ||
      PublicExponent == nullptr || PublicExponentSize < 4 || PrivateKeyBlob == nullptr ||
      PrivateKeyBlobSize < BlobRoom) {
    ModulusSize = A;
    PrivateExponentSize = A;
    PublicExponentSize = A;
    PrivateKeyBlobSize = BlobRoom;
    return false;
  }

  const TSecretLInt P, Q, PMinus1, QMinus1, Phi, D, DP, DQ, QInv;
  const PLInt N = NewLInt(), E = NewLInt(PublicExponentValue);
  // Primes of Bits div 64 words, top two bits set, so n has exactly 64 * (Bits div 64) bits.
  // New primes are drawn while e is not invertible modulo phi.
  for (;;) {
    try {
      // Bits need not be a multiple of 64, as the division rounds down: 1000 gives 15 digits for
      // each prime and a 960-bit modulus, which still fits the room tested above.
      LIntGeneratePrime(*P, Bits / 64, true, ProgressFunc, Data, true);
      LIntGeneratePrime(*Q, Bits / 64, true, ProgressFunc, Data, true);
    } catch (const EMathException&) {
      // At this point the sizes and buffers are still as the caller passed them.
      return false;
    }
    // Equal primes would make n a square, and q would have no inverse modulo p.
    if (LIntEqual(*P, *Q)) continue;
    LIntSubWord(*P, 1, *PMinus1);
    LIntSubWord(*Q, 1, *QMinus1);
    LIntMul(*PMinus1, *QMinus1, *Phi);
    if (Inverse(*E, *Phi, *D)) break;
  }
  LIntMul(*P, *Q, *N);
  // Worked with the small primes p = 11 and q = 5: phi is 40, e modulo 40 is 17 and d is 33, so dp
  // = 33 mod 10 = 3, dq = 33 mod 4 = 1 and qInv = 9, because 5 * 9 = 45 leaves 1 modulo 11.
  LIntMod(*D, *PMinus1, *DP);
  LIntMod(*D, *QMinus1, *DQ);
  if (!Inverse(*Q, *P, *QInv)) return false;

  // Whole digits can carry leading zero bytes. The DER encoding strips them from the blob, but the
  // separate outputs keep them, so e is returned as 00 01 00 01.
  const ByteArray NBytes = ToDigitBytes(*N), EBytes = ToDigitBytes(*E);
  const TSecretBytes Secrets[] = {TakeSecret(ToDigitBytes(*D)),  TakeSecret(ToDigitBytes(*P)),
                                  TakeSecret(ToDigitBytes(*Q)),  TakeSecret(ToDigitBytes(*DP)),
                                  TakeSecret(ToDigitBytes(*DQ)), TakeSecret(ToDigitBytes(*QInv))};
  const Bytes Values[] = {NBytes, EBytes, Secrets[0], Secrets[1], Secrets[2], Secrets[3], Secrets[4], Secrets[5]};
  const bool Written = EncodeIntegerSequence(Values, PrivateKeyBlob, PrivateKeyBlobSize);
  // The results of these three calls are not needed: their room was tested at the start, and d,
  // being below phi, is no longer than n.
  PutOutput(NBytes, Modulus, ModulusSize);
  PutOutput(EBytes, PublicExponent, PublicExponentSize);
  PutOutput(Secrets[0], PrivateExponent, PrivateExponentSize);
  return Written;
}

bool RSADecodePrivateKey(const void* Blob, int32_t BlobSize, void* Modulus, int32_t& ModulusSize,
                         void* PublicExponent, int32_t& PublicExponentSize, void* PrivateExponent,
                         int32_t& PrivateExponentSize) {
  void* const Buffers[] = {Modulus, PublicExponent, PrivateExponent};
  int32_t* const Sizes[] = {&ModulusSize, &PublicExponentSize, &PrivateExponentSize};
  // A DER sign byte is kept, so a 1024-bit modulus needs room for 129 bytes. A rejected blob
  // leaves the sizes as they were.
  return DecodeBlobValues(BytesAt(Blob, BlobSize), rsa::TBlobForm::Any, Buffers, Sizes);
}

bool RSADecodePrivateKeyEx(const void* Blob, int32_t BlobSize, void* N, int32_t& NSize, void* E, int32_t& ESize,
                           void* D, int32_t& DSize, void* P, int32_t& PSize, void* Q, int32_t& QSize, void* DP,
                           int32_t& DPSize, void* DQ, int32_t& DQSize, void* QInv, int32_t& QInvSize) {
  void* const Buffers[] = {N, E, D, P, Q, DP, DQ, QInv};
  int32_t* const Sizes[] = {&NSize, &ESize, &DSize, &PSize, &QSize, &DPSize, &DQSize, &QInvSize};
  return DecodeBlobValues(BytesAt(Blob, BlobSize), rsa::TBlobForm::Full, Buffers, Sizes);
}

bool RSAEncodePrivateKey(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D, int32_t DSize,
                         const void* P, int32_t PSize, const void* Q, int32_t QSize, const void* DP, int32_t DPSize,
                         const void* DQ, int32_t DQSize, const void* QInv, int32_t QInvSize, void* OutBuffer,
                         int32_t& OutSize) {
  const Bytes Values[] = {BytesAt(N, NSize),   BytesAt(E, ESize),   BytesAt(D, DSize),   BytesAt(P, PSize),
                          BytesAt(Q, QSize),   BytesAt(DP, DPSize), BytesAt(DQ, DQSize), BytesAt(QInv, QInvSize)};
  return EncodeIntegerSequence(Values, OutBuffer, OutSize);
}

bool RSAEncodePrivateKeyShort(const void* N, int32_t NSize, const void* E, int32_t ESize, const void* D,
                              int32_t DSize, void* OutBuffer, int32_t& OutSize) {
  const Bytes Values[] = {BytesAt(N, NSize), BytesAt(E, ESize), BytesAt(D, DSize)};
  return EncodeIntegerSequence(Values, OutBuffer, OutSize);
}

bool RSADecodePublicKey(const void* Blob, int32_t BlobSize, void* Modulus, int32_t& ModulusSize, void* Exponent,
                        int32_t& ExponentSize, ByteArray& AlgID, bool Raw) {
  // Declared outside the block because KeyBytes points into it once the outer wrapper has been
  // taken apart.
  ByteArray RawKey;
  Bytes KeyBytes = BytesAt(Blob, BlobSize);
  if (!Raw) {
    TASN1ConstrainedTag Root;
    if (!Root.LoadFromBuffer(KeyBytes) || Root.Count() != 1) return false;
    const TASN1ConstrainedTag* Info = SequenceAt(Root, 0);
    if (Info == nullptr || Info->Count() != 2) return false;
    const TASN1ConstrainedTag* Algorithm = SequenceAt(*Info, 0);
    const TASN1SimpleTag* Key = PrimitiveAt(*Info, 1, TagBitString);
    const TASN1SimpleTag* OID = Algorithm != nullptr ? PrimitiveAt(*Algorithm, 0, TagOID) : nullptr;
    if (Key == nullptr || OID == nullptr) return false;
    const ByteArray OIDContent = OID->Content();
    if (OIDContent != ByteArray(RSAEncryptionOID.begin(), RSAEncryptionOID.end())) return false;
    // AlgID is set before the inner key is parsed, so it may be filled even when the routine
    // returns false. With Raw it is not touched.
    AlgID = OIDContent;
    RawKey = Key->Content();
    if (RawKey.empty()) return false;
    // The first content byte of a BIT STRING counts its unused bits; the DER key starts after it.
    KeyBytes = Bytes(RawKey).subspan(1);
  }
  TASN1ConstrainedTag Root;
  if (!Root.LoadFromBuffer(KeyBytes) || Root.Count() != 1) return false;
  const TASN1ConstrainedTag* Sequence = SequenceAt(Root, 0);
  if (Sequence == nullptr || Sequence->Count() != 2 || !AllIntegers(*Sequence)) return false;
  const ByteArray N = static_cast<const TASN1SimpleTag*>(Sequence->GetField(0))->Content();
  const ByteArray E = static_cast<const TASN1SimpleTag*>(Sequence->GetField(1))->Content();
  const Bytes Values[] = {N, E};
  void* const Buffers[] = {Modulus, Exponent};
  int32_t* const Sizes[] = {&ModulusSize, &ExponentSize};
  return PutOutputs(Values, Buffers, Sizes);
}

bool RSAEncodePublicKey(const void* Modulus, int32_t ModulusSize, const void* Exponent, int32_t ExponentSize,
                        std::span<const uint8_t> AlgID, void* OutBuffer, int32_t& OutSize, bool Raw) {
  TASN1ConstrainedTag Key;
  Key.SetTagId(TagSequence);
  AddInteger(Key, BytesAt(Modulus, ModulusSize));
  AddInteger(Key, BytesAt(Exponent, ExponentSize));
  if (Raw) return Key.SaveToBuffer(OutBuffer, OutSize);

  int32_t KeySize = 0;
  // With a null buffer this call serves only to obtain the encoded length in KeySize, so its
  // result is ignored.
  Key.SaveToBuffer(nullptr, KeySize);
  // The extra first byte stays 0, which says that the BIT STRING has no unused bits.
  ByteArray BitString(static_cast<size_t>(KeySize) + 1, 0);
  if (!Key.SaveToBuffer(BitString.data() + 1, KeySize)) return false;

  TASN1ConstrainedTag Info;
  Info.SetTagId(TagSequence);
  auto& Algorithm = static_cast<TASN1ConstrainedTag&>(*Info.GetField(Info.AddField(true)));
  Algorithm.SetTagId(TagSequence);
  auto& OID = static_cast<TASN1SimpleTag&>(*Algorithm.GetField(Algorithm.AddField(false)));
  OID.SetTagId(TagOID);
  // AlgID must be bare content octets, without tag and length, the form in which
  // RSADecodePublicKey returns them.
  OID.SetContent(ByteArray(AlgID.begin(), AlgID.end()));
  static_cast<TASN1SimpleTag&>(*Algorithm.GetField(Algorithm.AddField(false))).SetTagId(TagNull);
  auto& KeyBits = static_cast<TASN1SimpleTag&>(*Info.GetField(Info.AddField(false)));
  KeyBits.SetTagId(TagBitString);
  KeyBits.SetContent(BitString);
  return Info.SaveToBuffer(OutBuffer, OutSize);
}

bool RSAValidatePrivateKey(const void* Blob, int32_t BlobSize) {
  rsa::TRSAPrivateKey Key;
  if (!rsa::LoadPrivateKey(BytesAt(Blob, BlobSize), rsa::TBlobForm::Full, Key)) return false;
  // LoadPrivateKey does not look at content lengths, so the five numbers used below are tested
  // here. DP, DQ and QInv take no part in this check.
  for (const TSecretBytes* Value : {&Key.N, &Key.E, &Key.D, &Key.P, &Key.Q})
    if (Value->empty()) return false;
  const PLInt N = ToLInt(Key.N), E = ToLInt(Key.E), Product = NewLInt();
  const TSecretLInt P(Key.P), Q(Key.Q), D(Key.D), PMinus1, QMinus1, G, Unused, Lcm, Remainder, ED;
  // 0 and 1 have fewer than two bits and are turned away before the primality test.
  if (LIntBitCount(*P) < 2 || LIntBitCount(*Q) < 2) return false;
  if (!LIntIsPrime(*P) || !LIntIsPrime(*Q)) return false;
  LIntMul(*P, *Q, *Product);
  if (!LIntEqual(*Product, *N)) return false;
  // lcm(p - 1, q - 1) = (p - 1)(q - 1) / gcd(p - 1, q - 1).
  LIntSubWord(*P, 1, *PMinus1);
  LIntSubWord(*Q, 1, *QMinus1);
  // With p = 11 and q = 5 the gcd of 10 and 4 is 2 and the lcm is 40 / 2 = 20. For e = 17 both d =
  // 33 and d = 13 pass, as 561 and 221 each leave 1 modulo 20.
  LIntExtendedGCD(*PMinus1, *QMinus1, *G, *Unused);
  LIntMul(*PMinus1, *QMinus1, *Product);
  LIntDivMod(*Product, *G, *Lcm, *Remainder);
  LIntTrim(*Lcm);
  LIntMul(*E, *D, *ED);
  LIntMod(*ED, *Lcm, *Remainder);
  return IsOne(*Remainder);
}

bool RSAPublicOperation(const void* Modulus, int32_t ModulusSize, const void* Exponent, int32_t ExponentSize,
                        const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  // Room is asked for the modulus as passed, but the result has its length without leading zeros:
  // a modulus of 129 bytes starting with a single 00 needs 129 bytes of room and yields 128.
  if (OutBuffer == nullptr || OutSize < ModulusSize) {
    OutSize = ModulusSize;
    return false;
  }
  ByteArray Output;
  if (!rsa::PublicPower(BytesAt(Modulus, ModulusSize), BytesAt(Exponent, ExponentSize), BytesAt(InBuffer, InSize),
                        Output))
    return false;
  return PutOutput(Output, OutBuffer, OutSize);
}

bool RSAPrivateOperation(const void* Blob, int32_t BlobSize, const void* InBuffer, int32_t InSize,
                         void* OutBuffer, int32_t& OutSize) {
  rsa::TRSAPrivateKey Key;
  if (!rsa::LoadPrivateKey(BytesAt(Blob, BlobSize), rsa::TBlobForm::Full, Key)) return false;
  // Every CRT value is required here, so HasCRT holds for a key that gets past this loop.
  // RSAPrivateExponentOperation serves keys without them.
  for (const TSecretBytes* Value : {&Key.N, &Key.E, &Key.D, &Key.P, &Key.Q, &Key.DP, &Key.DQ, &Key.QInv})
    if (Value->empty()) return false;
  if (OutBuffer == nullptr || OutSize < static_cast<int32_t>(Key.N.size())) {
    OutSize = static_cast<int32_t>(Key.N.size());
    return false;
  }
  ByteArray Output;
  if (!rsa::PrivatePower(Key, BytesAt(InBuffer, InSize), Output)) return false;
  return PutOutput(Output, OutBuffer, OutSize);
}

bool RSAPrivateExponentOperation(const void* InBuffer, int32_t InSize, const void* Modulus, int32_t ModulusSize,
                                 const void* PublicExponent, int32_t PublicExponentSize,
                                 const void* PrivateExponent, int32_t PrivateExponentSize, void* OutBuffer,
                                 int32_t& OutSize) {
  const Bytes N = BytesAt(Modulus, ModulusSize);
  // Unlike in RSAPrivateOperation, the room asked for is the exact result length, with leading
  // zeros of the modulus left out.
  const int32_t Length = static_cast<int32_t>(rsa::ModulusLength(N));
  if (OutBuffer == nullptr || OutSize < Length) {
    OutSize = Length;
    return false;
  }
  // P, Q, DP, DQ and QInv stay empty, so HasCRT is false and the power works with d alone. An
  // empty E leaves no public exponent to check the result against.
  rsa::TRSAPrivateKey Key;
  Key.N.assign(N.begin(), N.end());
  const Bytes E = BytesAt(PublicExponent, PublicExponentSize), D = BytesAt(PrivateExponent, PrivateExponentSize);
  Key.E.assign(E.begin(), E.end());
  Key.D.assign(D.begin(), D.end());
  ByteArray Output;
  if (!rsa::PrivatePower(Key, BytesAt(InBuffer, InSize), Output)) return false;
  return PutOutput(Output, OutBuffer, OutSize);
}

}  // namespace corvane::crypto
