/*
 * Converts between object identifier octets and numeric algorithm ids, and between related ids
 * such as signature to hash, hash to HMAC and id to digest size. The byte records are built by
 * consteval functions, so the constant tables need no parsing at run time. Each public function
 * picks a table and a direction and leaves the search to Lookup, Reverse, Map or MapBack, which
 * scan from the top and take the first matching row. Where two rows share a key, row order
 * therefore decides the answer. The tables are the only shared state and are constant, so calls
 * can come in any order.
 */
#include "crypto/primitives/AlgorithmIds.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace corvane::crypto {

namespace {

// An OID's content octets (or a text pseudo-identifier's bytes), built at compile time.
struct ConstOID {
  // The builders run at compile time, where a write past the 24th octet is a compile error, so an
  // identifier that is too long cannot be cut short silently.
  uint8_t Bytes[24] = {};
  size_t Length = 0;

  std::span<const uint8_t> View() const { return {Bytes, Length}; }
  // Copies only the Length octets in use, not the zero padding behind them.
  platform::ByteArray ToBytes() const { return platform::ByteArray(Bytes, Bytes + Length); }
  bool Matches(OIDBytes Other) const {
    // The zero-length test keeps an empty record from matching empty input. Lengths are compared
    // before the octets, so a prefix of an identifier does not match.
    return Length != 0 && Other.size() == Length && std::equal(Other.begin(), Other.end(), Bytes);
  }
};

// Writes one arc in base 128, most significant group first, with the high bit set on every octet
// but the last. 840 splits into 72 and 6 and comes out as 86 48 hex; 113549 becomes 86 F7 0D.
consteval void AppendArc(ConstOID& O, uint64_t Arc) {
  // Ten groups of seven bits cover a full 64-bit arc.
  uint8_t Tmp[10] = {};
  size_t N = 0;
  // Testing after the body gives arc 0 its single 00 octet.
  do {
    Tmp[N++] = static_cast<uint8_t>(Arc & 0x7F);
    Arc >>= 7;
  } while (Arc != 0);
  while (N > 1) O.Bytes[O.Length++] = Tmp[--N] | 0x80;
  // The lowest group goes last without the high bit, which marks the end of the arc.
  O.Bytes[O.Length++] = Tmp[0];
}

// Dotted decimal text to content octets.
consteval ConstOID Oid(std::string_view Dotted) {
  // More than 16 arcs index past the array and stop the compilation.
  uint64_t Arcs[16] = {};
  size_t Count = 0;
  for (char C : Dotted) {
    if (C == '.') {
      ++Count;
    } else {
      Arcs[Count] = Arcs[Count] * 10 + static_cast<uint64_t>(C - '0');
    }
  }
  // Count has so far counted dots; one more makes it the number of arcs.
  ++Count;
  ConstOID O;
  // The first two arcs share one value: 1.2 gives 1 * 40 + 2 = 42 (2A hex) and 2.16 gives 96 (60
  // hex). The loop below therefore starts at the third arc.
  AppendArc(O, Arcs[0] * 40 + Arcs[1]);
  for (size_t I = 2; I < Count; ++I) AppendArc(O, Arcs[I]);
  return O;
}

// A text pseudo-identifier, stored and compared like OID bytes.
consteval ConstOID Text(std::string_view Name) {
  ConstOID O;
  for (char C : Name) O.Bytes[O.Length++] = static_cast<uint8_t>(C);
  return O;
}

// One row linking an identifier to an id. Either side may repeat in a table, depending on the
// direction in which that table is searched.
struct Entry {
  ConstOID OID;
  int32_t Id;
};

// A miss, empty input included, gives ALG_UNKNOWN and not 0, because 0 is ALG_SIG_RSA.
template <size_t N>
int32_t Lookup(const Entry (&Table)[N], OIDBytes OID) {
  for (const Entry& E : Table)
    if (E.OID.Matches(OID)) return E.Id;
  return ALG_UNKNOWN;
}

// When several rows carry the same Id, the topmost one supplies the octets that get written. A
// miss gives an empty array.
template <size_t N>
platform::ByteArray Reverse(const Entry (&Table)[N], int32_t Id) {
  for (const Entry& E : Table)
    if (E.Id == Id) return E.OID.ToBytes();
  return {};
}

constexpr ConstOID OID_RSA_ENCRYPTION = Oid("1.2.840.113549.1.1.1");
constexpr ConstOID OID_MD2_RSA = Oid("1.2.840.113549.1.1.2");
constexpr ConstOID OID_MD5_RSA = Oid("1.2.840.113549.1.1.4");
constexpr ConstOID OID_SHA1_RSA = Oid("1.2.840.113549.1.1.5");
constexpr ConstOID OID_SHA1_RSA_OIW = Oid("1.3.14.3.2.29");
constexpr ConstOID OID_RSA_OAEP = Oid("1.2.840.113549.1.1.7");
constexpr ConstOID OID_MGF1 = Oid("1.2.840.113549.1.1.8");
constexpr ConstOID OID_RSA_PSS = Oid("1.2.840.113549.1.1.10");
constexpr ConstOID OID_SHA256_RSA = Oid("1.2.840.113549.1.1.11");
constexpr ConstOID OID_SHA384_RSA = Oid("1.2.840.113549.1.1.12");
constexpr ConstOID OID_SHA512_RSA = Oid("1.2.840.113549.1.1.13");
constexpr ConstOID OID_SHA224_RSA = Oid("1.2.840.113549.1.1.14");
constexpr ConstOID OID_RIPEMD160_RSA = Oid("1.3.36.3.3.1.2");
constexpr ConstOID OID_RIPEMD160_RSA_ALT = Oid("1.3.36.3.4.3.2.2");
constexpr ConstOID OID_RSA_X500 = Oid("2.5.8.1.1");
constexpr ConstOID OID_DSA = Oid("1.2.840.10040.4.1");
constexpr ConstOID OID_DSA_OIW = Oid("1.3.14.3.2.12");
constexpr ConstOID OID_DSA_SHA1 = Oid("1.2.840.10040.4.3");
constexpr ConstOID OID_DSA_SHA1_OIW = Oid("1.3.14.3.2.13");
constexpr ConstOID OID_DH = Oid("1.2.840.10046.2.1");

constexpr Entry CipherTable[] = {
    {Oid("1.2.840.113549.3.4"), ALG_CIPHER_RC4},
    {Oid("1.2.840.113549.3.7"), ALG_CIPHER_3DES},
    {Oid("1.2.840.113549.3.2"), ALG_CIPHER_RC2},
    {Oid("1.3.14.3.2.7"), ALG_CIPHER_DES},
    {Oid("2.16.840.1.101.3.4.1.2"), ALG_CIPHER_AES128},
    {Oid("2.16.840.1.101.3.4.1.22"), ALG_CIPHER_AES192},
    {Oid("2.16.840.1.101.3.4.1.42"), ALG_CIPHER_AES256},
    {Oid("1.3.6.1.4.1.11591.13.2.2"), ALG_CIPHER_SERPENT128},
    {Oid("1.3.6.1.4.1.11591.13.2.22"), ALG_CIPHER_SERPENT192},
    {Oid("1.3.6.1.4.1.11591.13.2.42"), ALG_CIPHER_SERPENT256},
    {Oid("1.2.840.113533.7.66.10"), ALG_CIPHER_CAST128},
    {Oid("1.3.6.1.4.1.3029.1.1.2"), ALG_CIPHER_BLOWFISH},
    // The pass-through cipher's own arc.
    {Oid("1.3.6.1.4.1.58219.1.1.10"), ALG_CIPHER_IDENTITY},
};

constexpr Entry HashTable[] = {
    {Oid("1.3.14.3.2.26"), ALG_HASH_SHA1},
    {Oid("1.2.840.113549.2.2"), ALG_HASH_MD2},
    {Oid("1.2.840.113549.2.4"), ALG_HASH_MD4},
    {Oid("1.2.840.113549.2.5"), ALG_HASH_MD5},
    {Oid("2.16.840.1.101.3.4.2.4"), ALG_HASH_SHA224},
    {Oid("2.16.840.1.101.3.4.2.1"), ALG_HASH_SHA256},
    {Oid("2.16.840.1.101.3.4.2.2"), ALG_HASH_SHA384},
    {Oid("2.16.840.1.101.3.4.2.3"), ALG_HASH_SHA512},
    {Oid("1.3.36.3.2.1"), ALG_HASH_RIPEMD160},
};

// The first HMAC-SHA1 entry is the one written; the second is only read.
constexpr Entry MACTable[] = {
    {Oid("1.3.6.1.5.5.8.1.2"), ALG_MAC_HMAC_SHA1},
    {Oid("1.2.840.113549.2.7"), ALG_MAC_HMAC_SHA1},
    {Oid("1.3.6.1.5.5.8.1.8"), ALG_MAC_HMAC_SHA224},
    {Oid("1.3.6.1.5.5.8.1.9"), ALG_MAC_HMAC_SHA256},
    {Oid("1.3.6.1.5.5.8.1.10"), ALG_MAC_HMAC_SHA384},
    {Oid("1.3.6.1.5.5.8.1.11"), ALG_MAC_HMAC_SHA512},
};

// Names stored as plain characters, for algorithms handled here without an object identifier.
// Their bytes are not valid OID contents and should not be put under an OID tag.
constexpr Entry PseudoTable[] = {
    {Text("ssl-hash"), ALG_HASH_SSL3},  {Text("umac32"), ALG_MAC_UMAC32},
    {Text("umac64"), ALG_MAC_UMAC64},   {Text("umac96"), ALG_MAC_UMAC96},
    {Text("umac128"), ALG_MAC_UMAC128},
};

// Searched only from id to octets, for ids of the 0x7400 class. In the other direction
// OIDToAlgorithmId finds these OIDs in GeneralSignatureTable and gets small numbers.
constexpr Entry PublicKeyTable[] = {
    {OID_RSA_ENCRYPTION, ALG_PK_RSA},
    {OID_DSA, ALG_PK_DSA},
    {OID_DH, ALG_PK_DH},
};

constexpr Entry GeneralSignatureTable[] = {
    {OID_RSA_ENCRYPTION, ALG_SIG_RSA},
    {OID_MD5_RSA, ALG_SIG_MD5_RSA},
    {OID_SHA1_RSA, ALG_SIG_SHA1_RSA},
    {OID_SHA1_RSA_OIW, ALG_SIG_SHA1_RSA},
    {OID_SHA224_RSA, ALG_SIG_SHA224_RSA},
    {OID_SHA256_RSA, ALG_SIG_SHA256_RSA},
    {OID_SHA384_RSA, ALG_SIG_SHA384_RSA},
    {OID_SHA512_RSA, ALG_SIG_SHA512_RSA},
    {OID_RIPEMD160_RSA, ALG_SIG_RIPEMD160_RSA},
    {OID_RIPEMD160_RSA_ALT, ALG_SIG_RIPEMD160_RSA},
    {OID_DSA, ALG_SIG_DSA},
    {OID_DSA_SHA1, ALG_SIG_DSA_SHA1},
    {OID_RSA_PSS, ALG_SIG_RSA_PSS},
    {OID_DH, ALG_SIG_DH},
    {OID_MGF1, ALG_MGF1},
};

// Read direction only, so several OIDs may lead to one id: 2.5.8.1.1 reads as ALG_SIG_RSA, which
// is written back as 1.2.840.113549.1.1.1 through the next table.
constexpr Entry PublicKeyOIDTable[] = {
    {OID_RSA_ENCRYPTION, ALG_SIG_RSA}, {OID_RSA_X500, ALG_SIG_RSA},
    {OID_RIPEMD160_RSA_ALT, ALG_SIG_RSA}, {OID_DSA, ALG_SIG_DSA},
    {OID_DSA_OIW, ALG_SIG_DSA},        {OID_DH, ALG_SIG_DH},
    {OID_RSA_PSS, ALG_SIG_RSA_PSS},    {OID_RSA_OAEP, ALG_SIG_RSA_OAEP},
};

// Write direction only. An OID repeats here because a key algorithm may be given by its small
// number or by its 0x7400 class id.
constexpr Entry PublicKeyIdToOIDTable[] = {
    {OID_RSA_ENCRYPTION, ALG_SIG_RSA}, {OID_RSA_ENCRYPTION, ALG_PK_RSA},
    {OID_DSA, ALG_SIG_DSA},            {OID_DSA, ALG_PK_DSA},
    {OID_DH, ALG_SIG_DH},              {OID_DH, ALG_PK_DH},
    {OID_RSA_PSS, ALG_SIG_RSA_PSS},    {OID_RSA_OAEP, ALG_SIG_RSA_OAEP},
};

// Read direction only; SHA1 with RSA and SHA1 with DSA each accept two OIDs.
constexpr Entry SignatureOIDTable[] = {
    {OID_RSA_ENCRYPTION, ALG_SIG_RSA}, {OID_MD2_RSA, ALG_SIG_MD2_RSA},
    {OID_MD5_RSA, ALG_SIG_MD5_RSA},    {OID_SHA1_RSA, ALG_SIG_SHA1_RSA},
    {OID_SHA1_RSA_OIW, ALG_SIG_SHA1_RSA}, {OID_RSA_PSS, ALG_SIG_RSA_PSS},
    {OID_DSA_SHA1, ALG_SIG_DSA_SHA1},  {OID_DSA_SHA1_OIW, ALG_SIG_DSA_SHA1},
    {OID_DSA, ALG_SIG_DSA},            {OID_SHA224_RSA, ALG_SIG_SHA224_RSA},
    {OID_SHA256_RSA, ALG_SIG_SHA256_RSA}, {OID_SHA384_RSA, ALG_SIG_SHA384_RSA},
    {OID_SHA512_RSA, ALG_SIG_SHA512_RSA}, {OID_RIPEMD160_RSA, ALG_SIG_RIPEMD160_RSA},
};

// Write direction, one row per id. The bare ALG_SIG_RSA, ALG_SIG_DSA and ALG_SIG_DH have no row,
// so AlgorithmIdToOID answers for them itself.
constexpr Entry SignatureIdToOIDTable[] = {
    {OID_MD2_RSA, ALG_SIG_MD2_RSA},       {OID_MD5_RSA, ALG_SIG_MD5_RSA},
    {OID_SHA1_RSA, ALG_SIG_SHA1_RSA},     {OID_DSA_SHA1, ALG_SIG_DSA_SHA1},
    {OID_SHA224_RSA, ALG_SIG_SHA224_RSA}, {OID_SHA256_RSA, ALG_SIG_SHA256_RSA},
    {OID_SHA384_RSA, ALG_SIG_SHA384_RSA}, {OID_SHA512_RSA, ALG_SIG_SHA512_RSA},
    {OID_RSA_PSS, ALG_SIG_RSA_PSS},       {OID_RSA_OAEP, ALG_SIG_RSA_OAEP},
    {OID_RIPEMD160_RSA, ALG_SIG_RIPEMD160_RSA},
};

// Reached only through the two PBE functions; the general conversions do not search it, so
// AlgorithmIdToOID answers an empty array for a 0x7200 class id.
constexpr Entry PBETable[] = {
    {Oid("1.2.840.113549.1.12.1.3"), ALG_PBE_SHA1_3DES},
    {Oid("1.2.840.113549.1.12.1.1"), ALG_PBE_SHA1_RC4_128},
    {Oid("1.2.840.113549.1.12.1.2"), ALG_PBE_SHA1_RC4_40},
    {Oid("1.2.840.113549.1.12.1.5"), ALG_PBE_SHA1_RC2_128},
    {Oid("1.2.840.113549.1.12.1.6"), ALG_PBE_SHA1_RC2_40},
    {Oid("1.2.840.113549.1.5.1"), ALG_PBE_MD2_DES},
    {Oid("1.2.840.113549.1.5.4"), ALG_PBE_MD2_RC2},
    {Oid("1.2.840.113549.1.5.3"), ALG_PBE_MD5_DES},
    {Oid("1.2.840.113549.1.5.6"), ALG_PBE_MD5_RC2},
    {Oid("1.2.840.113549.1.5.10"), ALG_PBE_SHA1_DES},
    {Oid("1.2.840.113549.1.5.11"), ALG_PBE_SHA1_RC2},
    {Oid("1.2.840.113549.1.5.13"), ALG_PBES2},
    {Oid("1.2.840.113549.1.5.12"), ALG_PBKDF2},
};

struct Pair {
  int32_t From, To;
};

// Holds only signatures whose id fixes the hash. RSA-PSS carries its hash in parameters, so it has
// no row and maps to ALG_UNKNOWN.
constexpr Pair SignatureDigests[] = {
    {ALG_SIG_MD2_RSA, ALG_HASH_MD2},       {ALG_SIG_MD5_RSA, ALG_HASH_MD5},
    {ALG_SIG_SHA1_RSA, ALG_HASH_SHA1},     {ALG_SIG_DSA_SHA1, ALG_HASH_SHA1},
    {ALG_SIG_SHA224_RSA, ALG_HASH_SHA224}, {ALG_SIG_SHA256_RSA, ALG_HASH_SHA256},
    {ALG_SIG_SHA384_RSA, ALG_HASH_SHA384}, {ALG_SIG_SHA512_RSA, ALG_HASH_SHA512},
    {ALG_SIG_RIPEMD160_RSA, ALG_HASH_RIPEMD160},
};

// Searched in both directions, so each hash and each HMAC must appear once; a repeated HMAC would
// make MapBack return only the upper row.
constexpr Pair HashToHMAC[] = {
    {ALG_HASH_SHA1, ALG_MAC_HMAC_SHA1},     {ALG_HASH_SHA224, ALG_MAC_HMAC_SHA224},
    {ALG_HASH_SHA256, ALG_MAC_HMAC_SHA256}, {ALG_HASH_SHA384, ALG_MAC_HMAC_SHA384},
    {ALG_HASH_SHA512, ALG_MAC_HMAC_SHA512}, {ALG_HASH_MD5, ALG_MAC_HMAC_MD5},
    {ALG_HASH_RIPEMD160, ALG_MAC_HMAC_RIPEMD160},
};

// Declared here and not in the header, so a new hash id added there must not reuse this value.
constexpr int32_t ALG_HASH_GOST_R3411 = 0x710C;  // reserved: sized, never computed
constexpr int32_t ALG_MAC_GOST_28147 = 0x7314;   // reserved: sized, never computed

// Hash and MAC ids can share this table because their classes, 0x7100 and 0x7300, do not overlap.
constexpr Pair DigestBits[] = {
    {ALG_HASH_SHA1, 160},          {ALG_HASH_MD5, 128},           {ALG_HASH_MD2, 128},
    {ALG_HASH_SHA256, 256},        {ALG_HASH_SHA384, 384},        {ALG_HASH_SHA512, 512},
    {ALG_HASH_SHA224, 224},        {ALG_HASH_RIPEMD160, 160},     {ALG_HASH_CRC32, 32},
    {ALG_HASH_SSL3, 288},          {ALG_HASH_GOST_R3411, 256},    {ALG_MAC_HMAC_SHA1, 160},
    {ALG_MAC_HMAC_SHA224, 224},    {ALG_MAC_HMAC_SHA256, 256},    {ALG_MAC_HMAC_SHA384, 384},
    {ALG_MAC_HMAC_SHA512, 512},    {ALG_MAC_HMAC_MD5, 128},       {ALG_MAC_HMAC_RIPEMD160, 160},
    {ALG_MAC_UMAC32, 32},          {ALG_MAC_UMAC64, 64},          {ALG_MAC_UMAC96, 96},
    {ALG_MAC_UMAC128, 128},        {ALG_MAC_GOST_28147, 64},
};

// The caller chooses the value for a miss, since ALG_UNKNOWN (32767) would pass for a real number
// where a size is expected.
template <size_t N>
int32_t Map(const Pair (&Table)[N], int32_t From, int32_t Otherwise) {
  for (const Pair& P : Table)
    if (P.From == From) return P.To;
  return Otherwise;
}

template <size_t N>
int32_t MapBack(const Pair (&Table)[N], int32_t To) {
  for (const Pair& P : Table)
    if (P.To == To) return P.From;
  return ALG_UNKNOWN;
}

}  // namespace

// The OIDs in the five tables are distinct, so their order does not change the answer. With
// ToPublicKey, SHA256 with RSA gives 8 and then ALG_PK_RSA, while a cipher id passes through
// unchanged.
int32_t OIDToAlgorithmId(OIDBytes OID, bool ToPublicKey) {
  int32_t Result = ALG_UNKNOWN;
  // The braced list is evaluated in full first, so all five searches run even when the first one
  // succeeds.
  for (int32_t Found : {Lookup(GeneralSignatureTable, OID), Lookup(CipherTable, OID),
                        Lookup(HashTable, OID), Lookup(MACTable, OID), Lookup(PseudoTable, OID)}) {
    if (Found != ALG_UNKNOWN) {
      Result = Found;
      break;
    }
  }
  return ToPublicKey ? PublicKeyIdOfSignatureAlgorithm(Result) : Result;
}

// Dispatches on the id's class; ids outside the tested classes, such as the small numbers, reach
// the switch. An empty array means there is no identifier to write.
platform::ByteArray AlgorithmIdToOID(int32_t Id) {
  if (Id == ALG_UNKNOWN) return {};
  if (IsSymmetricAlgorithmId(Id)) return Reverse(CipherTable, Id);
  if (IsHashAlgorithmId(Id)) return Id == ALG_HASH_SSL3 ? Reverse(PseudoTable, Id) : Reverse(HashTable, Id);
  if (IsMACAlgorithmId(Id)) {
    const auto Result = Reverse(MACTable, Id);
    // The UMAC ids have only text names, so they are found on this second search.
    return Result.empty() ? Reverse(PseudoTable, Id) : Result;
  }
  if (IsPublicKeyAlgorithmId(Id)) return Reverse(PublicKeyTable, Id);
  switch (Id) {
    case ALG_SIG_RSA: return OID_RSA_ENCRYPTION.ToBytes();
    case ALG_SIG_DSA: return OID_DSA.ToBytes();
    case ALG_SIG_DH: return OID_DH.ToBytes();
    case ALG_SIG_RIPEMD160_RSA: return OID_RIPEMD160_RSA.ToBytes();
    case ALG_MGF1: return OID_MGF1.ToBytes();
    default: return SignatureAlgorithmIdToOID(Id);
  }
}

// Stricter than OIDToAlgorithmId: the text name ssl-hash gives ALG_UNKNOWN here.
int32_t HashOIDToAlgorithmId(OIDBytes OID) { return Lookup(HashTable, OID); }

platform::ByteArray HashAlgorithmIdToOID(int32_t Id) { return Reverse(HashTable, Id); }

// Answers in small numbers: the RSA-PSS OID gives 11, not a 0x7400 class id.
int32_t PublicKeyOIDToAlgorithmId(OIDBytes OID) { return Lookup(PublicKeyOIDTable, OID); }

platform::ByteArray PublicKeyAlgorithmIdToOID(int32_t Id) {
  return Reverse(PublicKeyIdToOIDTable, Id);
}

int32_t SignatureOIDToAlgorithmId(OIDBytes OID) { return Lookup(SignatureOIDTable, OID); }

platform::ByteArray SignatureAlgorithmIdToOID(int32_t Id) {
  return Reverse(SignatureIdToOIDTable, Id);
}

int32_t PBEOIDToAlgorithmId(OIDBytes OID) { return Lookup(PBETable, OID); }

platform::ByteArray PBEAlgorithmIdToOID(int32_t Id) { return Reverse(PBETable, Id); }

int32_t HashIdOfSignatureAlgorithm(int32_t Id) { return Map(SignatureDigests, Id, ALG_UNKNOWN); }

int32_t PublicKeyIdOfSignatureAlgorithm(int32_t Id) {
  switch (Id) {
    case ALG_SIG_RSA:
    case ALG_SIG_MD5_RSA:
    case ALG_SIG_SHA1_RSA:
    case ALG_SIG_SHA224_RSA:
    case ALG_SIG_SHA256_RSA:
    case ALG_SIG_SHA384_RSA:
    case ALG_SIG_SHA512_RSA:
    case ALG_SIG_RSA_PSS:
    case ALG_SIG_RSA_OAEP:
    case ALG_SIG_RIPEMD160_RSA:
      return ALG_PK_RSA;
    case ALG_SIG_DSA:
    case ALG_SIG_DSA_SHA1:
      return ALG_PK_DSA;
    // Folds a second marker value into ALG_UNKNOWN; the default branch would hand it back as it
    // came.
    case 0xFFFF:
      return ALG_UNKNOWN;
    // Ids without a case come back unchanged, ALG_UNKNOWN included, so the result is not
    // necessarily a public-key id.
    default:
      // Small numbers 15 to 22 name elliptic-curve keys and signatures.
      return Id >= 15 && Id <= 22 ? ALG_PK_EC : Id;
  }
}

int32_t HMACIdOfHashAlgorithm(int32_t Id) { return Map(HashToHMAC, Id, ALG_UNKNOWN); }

int32_t HashIdOfHMACAlgorithm(int32_t Id) { return MapBack(HashToHMAC, Id); }

// An id without a row gives -1. Check for it before converting to octets, because -1 / 8 is 0 in
// C++.
int32_t GetDigestSizeBits(int32_t Id) { return Map(DigestBits, Id, -1); }

}  // namespace corvane::crypto
