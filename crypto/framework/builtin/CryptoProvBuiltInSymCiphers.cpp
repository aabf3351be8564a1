// The built-in cipher classes: their id/OID tables, key checks, key schedules and block
// routines.
#include "crypto/framework/builtin/CryptoProvBuiltInSymCiphers.h"

#include <cstring>

#include "crypto/primitives/AlgorithmIds.h"
#include "platform/OID.h"

namespace corvane::crypto {

using CryptoProvBuiltInSym::ESymmetricCryptoError;
using Mode = TBuiltInSymmetricCryptoMode;
using platform::FormatText;

namespace {

// Linear search by algorithm id; the first matching row wins. The result points into the class's
// table, so it needs no freeing, and null means the class has no such id. The support test, the
// defaults and the constructor share this lookup, so they agree on which ids exist.
const TCipherRow* FindRow(const TCipherClassInfo& Info, int32_t AlgID) {
  for (const auto& Row : Info.Rows)
    if (Row.AlgID == AlgID) return &Row;
  return nullptr;
}

// Rows with a null OID can be reached by id only and are skipped before the comparison. Every
// Twofish row is like that, so a lookup by OID finds nothing there.
const TCipherRow* FindRow(const TCipherClassInfo& Info, TOIDBytes OID) {
  for (const auto& Row : Info.Rows)
    if (Row.OID != nullptr && platform::IsOID(OID, Row.OID)) return &Row;
  return nullptr;
}

// Being [[noreturn]], these helpers let callers use the row or key after a failed-check branch
// without an else.
[[noreturn]] void UnsupportedAlgorithm(int32_t AlgID) {
  throw ESymmetricCryptoError(FormatText("Unsupported algorithm (%d)", AlgID));
}

[[noreturn]] void UnsupportedAlgorithm(TOIDBytes OID) {
  throw ESymmetricCryptoError(FormatText("Unsupported algorithm (%s)", platform::OIDToStr(OID).c_str()));
}

[[noreturn]] void InvalidKeyMaterial() { throw ESymmetricCryptoError("Invalid key material"); }

}  // namespace

bool CipherClassSupports(const TCipherClassInfo& Info, int32_t AlgID) { return FindRow(Info, AlgID) != nullptr; }

bool CipherClassSupports(const TCipherClassInfo& Info, TOIDBytes OID) { return FindRow(Info, OID) != nullptr; }

// Unlike the constructors this does not raise for an unknown id but reports the class's fallback
// pair: an unknown id gives 16 and 8 for RC2, 0 and 0 for AES. A known id can still give key
// length 0, as the generic Twofish and Serpent rows do, so 0 does not by itself mean unsupported.
void CipherClassDefaults(const TCipherClassInfo& Info, int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen) {
  const TCipherRow* Row = FindRow(Info, AlgID);
  KeyLen = Row != nullptr ? Row->DefaultKeyLen : Info.OtherById.KeyLen;
  BlockLen = Row != nullptr ? Info.DefaultBlockLen : Info.OtherById.BlockLen;
}

void CipherClassDefaults(const TCipherClassInfo& Info, TOIDBytes OID, int32_t& KeyLen, int32_t& BlockLen) {
  const TCipherRow* Row = FindRow(Info, OID);
  KeyLen = Row != nullptr ? Row->DefaultKeyLen : Info.OtherByOID.KeyLen;
  BlockLen = Row != nullptr ? Info.DefaultBlockLen : Info.OtherByOID.BlockLen;
}

// ---- table-described classes ----

TBuiltInTableSymmetricCrypto::TBuiltInTableSymmetricCrypto(const TCipherClassInfo& Info, int32_t AlgID,
                                                           TBuiltInSymmetricCryptoMode InitialMode)
    : TBuiltInSymmetricCrypto(InitialMode, Info.StreamCipher), FInfo(Info) {
  // The base constructor has already run with InitialMode and cannot know the table, so the id and
  // mode are checked here, and a throw abandons the half-built object.
  const TCipherRow* Row = FindRow(Info, AlgID);
  if (Row == nullptr) UnsupportedAlgorithm(AlgID);
  if (Info.StreamCipher && InitialMode != Mode::cmDefault) throw ESymmetricCryptoError("Invalid cipher mode of operation");
  // Set after the base constructor, which leaves the block size of a block cipher to its class.
  FBlockSize = Info.BlockSize;
  // A row size of 0 (Blowfish, RC2, RC4, generic Twofish and Serpent) leaves the length open until
  // a key is attached; AES-192 fixes it at 24 here.
  FKeySize = Row->KeySize;
}

TBuiltInTableSymmetricCrypto::TBuiltInTableSymmetricCrypto(const TCipherClassInfo& Info, TOIDBytes OID,
                                                           TBuiltInSymmetricCryptoMode InitialMode)
    // The OIDs name CBC algorithms (RC4's names the stream cipher itself).
    : TBuiltInSymmetricCrypto(Info.StreamCipher ? Mode::cmDefault : Mode::cmCBC, Info.StreamCipher), FInfo(Info) {
  const TCipherRow* Row = FindRow(Info, OID);
  if (Row == nullptr) UnsupportedAlgorithm(OID);
  // The base was given its mode without looking at InitialMode, so a conflicting request has to be
  // refused rather than ignored. With an AES OID, cmDefault and cmCBC pass and cmGCM raises; with
  // the RC4 OID only cmDefault passes.
  const bool ModeAllowed = InitialMode == Mode::cmDefault || (!Info.StreamCipher && InitialMode == Mode::cmCBC);
  if (!ModeAllowed) throw ESymmetricCryptoError("Invalid cipher mode of operation");
  FBlockSize = Info.BlockSize;
  // The size tied to the OID can differ from the one tied to the id: Blowfish created by id takes
  // the length of its key, while its OID fixes 16 bytes.
  FKeySize = Row->OIDKeySize;
  FOID.assign(OID.begin(), OID.end());
}

// Applies the limits of the whole class, then hands over to the base. An AES-128 object therefore
// gets a 32-byte key past these tests; matching the key to the engine's own size is the base
// call's job.
void TBuiltInTableSymmetricCrypto::SetKeyMaterial(TCustomCryptoKey* Value) {
  if (Value == nullptr) InvalidKeyMaterial();
  const auto IVSize = static_cast<int32_t>(Value->IV().size());
  // An empty IV passes, since not every mode takes its starting value from the key. A negative
  // table size, as RC4 has, turns the test off.
  if (FInfo.IVSize >= 0 && IVSize != 0 && IVSize != FInfo.IVSize) InvalidKeyMaterial();
  const auto KeyLen = static_cast<int32_t>(Value->Value().size());
  // The lower bound is tested first, so the remainder is taken of a non-negative number. For AES
  // (16 to 32, step 8) a 20-byte key leaves 4 and is refused, while 24 leaves 0 and passes.
  if (KeyLen < FInfo.MinKey || KeyLen > FInfo.MaxKey || (KeyLen - FInfo.MinKey) % FInfo.KeyStep != 0)
    InvalidKeyMaterial();
  TBuiltInSymmetricCrypto::SetKeyMaterial(Value);
}

// ---- AES ----

namespace {
// Fields by position: id, key size when created by id, OID, key size when created by OID, and the
// default key length reported to callers. A size of 0 means not fixed.
constexpr TCipherRow AESRows[] = {
    {ALG_CIPHER_AES128, 16, "2.16.840.1.101.3.4.1.2", 16, 16},
    {ALG_CIPHER_AES192, 24, "2.16.840.1.101.3.4.1.22", 24, 24},
    {ALG_CIPHER_AES256, 32, "2.16.840.1.101.3.4.1.42", 32, 32},
};
}  // namespace

// After the rows and an id come block size, stream flag, IV size, smallest key, largest key, key
// step and reported block length. The two closing pairs are the key and block lengths reported for
// an unknown id or OID.
const TCipherClassInfo TBuiltInAESSymmetricCrypto::Info{AESRows, ALG_CIPHER_AES128, 16, false, 16, 16, 32, 8,
                                                        16,      {0, 0},            {0, 0}};

// The schedule is picked by the real key length, while the block routines pick theirs by FKeySize.
// The two must agree, or a block would run on a schedule that was never filled.
void TBuiltInAESSymmetricCrypto::ExpandKeyForEncryption() {
  const TSecretBytes Key = KeyValue();
  switch (Key.size()) {
    case 16: AESExpandKey128(std::span<const uint8_t>(Key).first<16>(), FKey128.Value); break;
    case 24: AESExpandKey192(std::span<const uint8_t>(Key).first<24>(), FKey192.Value); break;
    default: AESExpandKey256(std::span<const uint8_t>(Key).first<32>(), FKey256.Value); break;
  }
}

void TBuiltInAESSymmetricCrypto::ExpandKeyForDecryption() {
  // The decryption schedule is derived in place from the encryption one, so this call must come
  // first. Afterwards the same field no longer suits EncryptBlock128; modes that decrypt by
  // running the cipher forwards, such as CTR, need the encryption expansion instead.
  ExpandKeyForEncryption();
  switch (FKeySize) {
    case 16: AESPrepareDecryptionKey128(FKey128.Value); break;
    case 24: AESPrepareDecryptionKey192(FKey192.Value); break;
    default: AESPrepareDecryptionKey256(FKey256.Value); break;
  }
}

// Gives the schedule and its round count: 10, 12 or 14 for 16-, 24- or 32-byte keys. The pointer
// leads into this object and the field holds whichever direction was expanded last, so ask only
// after expanding.
bool TBuiltInAESSymmetricCrypto::BulkAESKey(TAESNIKey& Key) const {
  switch (FKeySize) {
    case 16: Key = {FKey128.Value.data(), 10}; break;
    case 24: Key = {FKey192.Value.data(), 12}; break;
    default: Key = {FKey256.Value.data(), 14}; break;
  }
  return true;
}

void TBuiltInAESSymmetricCrypto::EncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
  switch (FKeySize) {
    case 16: AESEncryptBlock128(B0, B1, B2, B3, FKey128.Value); break;
    case 24: AESEncryptBlock192(B0, B1, B2, B3, FKey192.Value); break;
    default: AESEncryptBlock256(B0, B1, B2, B3, FKey256.Value); break;
  }
}

void TBuiltInAESSymmetricCrypto::DecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
  switch (FKeySize) {
    case 16: AESDecryptBlock128(B0, B1, B2, B3, FKey128.Value); break;
    case 24: AESDecryptBlock192(B0, B1, B2, B3, FKey192.Value); break;
    default: AESDecryptBlock256(B0, B1, B2, B3, FKey256.Value); break;
  }
}

// ---- Blowfish ----

namespace {
constexpr TCipherRow BlowfishRows[] = {{ALG_CIPHER_BLOWFISH, 0, "1.3.6.1.4.1.3029.1.1.2", 16, 16}};
}  // namespace

// Keys may be any whole number of bytes from 4 to 56.
const TCipherClassInfo TBuiltInBlowfishSymmetricCrypto::Info{
    BlowfishRows, ALG_CIPHER_BLOWFISH, 8, false, 8, 4, 56, 1, 8, {16, 8}, {16, 8}};

void TBuiltInBlowfishSymmetricCrypto::ExpandKeyForEncryption() {
  // The context filled here serves both EncryptBlock64 and DecryptBlock64. The temporary key lives
  // until the end of the statement, so the span stays valid during the call.
  BlowfishExpandKey(FContext.Value, std::span<const uint8_t>(KeyValue()));
}

// Blowfish reads its halves big-endian.
void TBuiltInBlowfishSymmetricCrypto::EncryptBlock64(uint32_t& B0, uint32_t& B1) {
  // Block bytes 01 02 03 04 arrive as 0x04030201 and become 0x01020304 here. The swap after the
  // cipher restores the engine's order; dropping either one would give output other
  // implementations cannot read.
  uint32_t L = platform::SwapUInt32(B0);
  uint32_t R = platform::SwapUInt32(B1);
  BlowfishEncryptBlock(FContext.Value, L, R);
  B0 = platform::SwapUInt32(L);
  B1 = platform::SwapUInt32(R);
}

void TBuiltInBlowfishSymmetricCrypto::DecryptBlock64(uint32_t& B0, uint32_t& B1) {
  uint32_t L = platform::SwapUInt32(B0);
  uint32_t R = platform::SwapUInt32(B1);
  BlowfishDecryptBlock(FContext.Value, L, R);
  B0 = platform::SwapUInt32(L);
  B1 = platform::SwapUInt32(R);
}

// ---- Twofish ----

namespace {
// With no OIDs in the table, the constructor taking an OID raises for any value. The first row
// leaves the key length open; the others fix it.
constexpr TCipherRow TwofishRows[] = {
    {ALG_CIPHER_TWOFISH, 0, nullptr, 0, 0},
    {ALG_CIPHER_TWOFISH128, 16, nullptr, 0, 16},
    {ALG_CIPHER_TWOFISH192, 24, nullptr, 0, 24},
    {ALG_CIPHER_TWOFISH256, 32, nullptr, 0, 32},
};
}  // namespace

const TCipherClassInfo TBuiltInTwofishSymmetricCrypto::Info{
    TwofishRows, ALG_CIPHER_TWOFISH, 16, false, 16, 16, 32, 8, 16, {0, 0}, {16, 16}};

void TBuiltInTwofishSymmetricCrypto::ExpandKeyForEncryption() {
  TwofishExpandKey(std::span<const uint8_t>(KeyValue()), FKey.Value);
}

void TBuiltInTwofishSymmetricCrypto::EncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
  TwofishEncryptBlock(FKey.Value, B0, B1, B2, B3);
}

void TBuiltInTwofishSymmetricCrypto::DecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
  TwofishDecryptBlock(FKey.Value, B0, B1, B2, B3);
}

// ---- CAST-128 ----

namespace {
constexpr TCipherRow CAST128Rows[] = {{ALG_CIPHER_CAST128, 16, "1.2.840.113533.7.66.10", 16, 16}};
}  // namespace

const TCipherClassInfo TBuiltInCAST128SymmetricCrypto::Info{
    CAST128Rows, ALG_CIPHER_CAST128, 8, false, 8, 16, 16, 1, 8, {16, 8}, {16, 8}};

void TBuiltInCAST128SymmetricCrypto::ExpandKeyForEncryption() {
  // first<16>() requires at least 16 bytes, which the table ensures when a key is attached by
  // allowing exactly 16.
  CAST128ExpandKey(std::span<const uint8_t>(KeyValue()).first<16>(), FKey.Value);
}

void TBuiltInCAST128SymmetricCrypto::EncryptBlock64(uint32_t& B0, uint32_t& B1) {
  // The words go in just as the engine loaded them, unlike Blowfish, so byte order is left to the
  // primitive.
  CAST128EncryptBlock(B0, B1, FKey.Value);
}

void TBuiltInCAST128SymmetricCrypto::DecryptBlock64(uint32_t& B0, uint32_t& B1) {
  CAST128DecryptBlock(B0, B1, FKey.Value);
}

// ---- RC2 ----

namespace {
constexpr TCipherRow RC2Rows[] = {{ALG_CIPHER_RC2, 0, "1.2.840.113549.3.2", 0, 16}};
}  // namespace

// Keys of 1 to 16 bytes are accepted, and neither the id nor the OID fixes a length; 16 is only
// the reported default.
const TCipherClassInfo TBuiltInRC2SymmetricCrypto::Info{RC2Rows, ALG_CIPHER_RC2, 8, false, 8, 1, 16, 1,
                                                        8,       {16, 8},        {16, 8}};

void TBuiltInRC2SymmetricCrypto::ExpandKeyForEncryption() {
  RC2ExpandKey(std::span<const uint8_t>(KeyValue()), FKey.Value);
}

void TBuiltInRC2SymmetricCrypto::EncryptBlock64(uint32_t& B0, uint32_t& B1) { RC2EncryptBlock(B0, B1, FKey.Value); }

void TBuiltInRC2SymmetricCrypto::DecryptBlock64(uint32_t& B0, uint32_t& B1) { RC2DecryptBlock(B0, B1, FKey.Value); }

// ---- RC4 ----

namespace {
constexpr TCipherRow RC4Rows[] = {{ALG_CIPHER_RC4, 0, "1.2.840.113549.3.4", 0, 16}};
}  // namespace

// The IV size of -1 disables the IV check, and block size 1 makes the engine treat data byte by
// byte.
const TCipherClassInfo TBuiltInRC4SymmetricCrypto::Info{RC4Rows, ALG_CIPHER_RC4, 1, true, -1, 1, 32, 1,
                                                        0,       {16, 0},        {16, 0}};

void TBuiltInRC4SymmetricCrypto::ExpandKeyForEncryption() {
  // The context is the running cipher state, not just a key schedule: each processed byte advances
  // it. Initialising it again restarts the keystream from its first byte.
  RC4Initialize(FContext.Value, std::span<const uint8_t>(KeyValue()));
}

// Advances the RC4 state by FSkipKeyStreamBytes, discarding the output in chunks of at most 256: a
// skip of 300 takes 256 and then 44. Zero or a negative value skips nothing. Both sides must skip
// the same count or decryption yields garbage.
void TBuiltInRC4SymmetricCrypto::SkipKeystream() {
  uint8_t Scratch[256];
  for (int32_t Left = FSkipKeyStreamBytes; Left > 0;) {
    const auto Count = static_cast<size_t>(std::min<int32_t>(Left, sizeof(Scratch)));
    std::memset(Scratch, 0, Count);
    RC4Encrypt(FContext.Value, Scratch, Scratch, Count);
    Left -= static_cast<int32_t>(Count);
  }
  // Encrypting zeros leaves the raw keystream in the buffer, so it is wiped before the stack is
  // reused.
  platform::SecureZero(Scratch, sizeof(Scratch));
}

void TBuiltInRC4SymmetricCrypto::InitializeEncryption() {
  TBuiltInTableCipher::InitializeEncryption();
  // Must follow the base initialisation, which prepares the fresh key state; skipping earlier
  // would be undone by it. The count has to be set before initialising.
  SkipKeystream();
}

void TBuiltInRC4SymmetricCrypto::InitializeDecryption() {
  TBuiltInTableCipher::InitializeDecryption();
  SkipKeystream();
}

void TBuiltInRC4SymmetricCrypto::EncryptStream(const uint8_t* In, uint8_t* Out, size_t Size) {
  RC4Encrypt(FContext.Value, In, Out, Size);
}

void TBuiltInRC4SymmetricCrypto::DecryptStream(const uint8_t* In, uint8_t* Out, size_t Size) {
  RC4Decrypt(FContext.Value, In, Out, Size);
}

// ---- DES and triple DES ----

namespace {
constexpr TCipherRow DESRows[] = {{ALG_CIPHER_DES, 8, "1.3.14.3.2.7", 8, 8}};
constexpr TCipherRow TripleDESRows[] = {{ALG_CIPHER_3DES, 24, "1.2.840.113549.3.7", 24, 24}};
}  // namespace

const TCipherClassInfo TBuiltInDESSymmetricCrypto::Info{DESRows, ALG_CIPHER_DES, 8, false, 8, 8, 8, 1,
                                                        8,       {8, 8},         {8, 8}};

void TBuiltInDESSymmetricCrypto::ExpandKeyForEncryption() {
  DESExpandKeyForEncryption(std::span<const uint8_t>(KeyValue()).first<8>(), FKey.Value);
}

void TBuiltInDESSymmetricCrypto::ExpandKeyForDecryption() {
  DESExpandKeyForDecryption(std::span<const uint8_t>(KeyValue()).first<8>(), FKey.Value);
}

// DES runs the same rounds both ways, so the direction lies entirely in which schedule was
// expanded last.
void TBuiltInDESSymmetricCrypto::EncryptBlock64(uint32_t& B0, uint32_t& B1) { DESProcessBlock(B0, B1, FKey.Value); }

// Only 24-byte keys pass. A two-key triple DES key has to be supplied with its first 8 bytes
// repeated at the end.
const TCipherClassInfo TBuiltIn3DESSymmetricCrypto::Info{TripleDESRows, ALG_CIPHER_3DES, 8, false, 8, 24, 24, 1,
                                                         8,             {24, 8},         {24, 8}};

// E(K3, D(K2, E(K1, x))), and for decryption the schedules in reverse.
void TBuiltIn3DESSymmetricCrypto::ExpandKeyForEncryption() {
  // Kept in a named local because the three spans below point into it across separate statements.
  const TSecretBytes Key = KeyValue();
  DESExpandKeyForEncryption(std::span<const uint8_t>(Key).subspan<0, 8>(), FKey1.Value);
  // The middle step decrypts, so a key whose three parts are equal reduces to single DES.
  DESExpandKeyForDecryption(std::span<const uint8_t>(Key).subspan<8, 8>(), FKey2.Value);
  DESExpandKeyForEncryption(std::span<const uint8_t>(Key).subspan<16, 8>(), FKey3.Value);
}

void TBuiltIn3DESSymmetricCrypto::ExpandKeyForDecryption() {
  const TSecretBytes Key = KeyValue();
  // The fields name positions in the processing order, not key parts: for decryption FKey1 holds
  // the last 8 key bytes, giving D(K1, E(K2, D(K3, x))). The shared block routine then needs no
  // direction flag.
  DESExpandKeyForDecryption(std::span<const uint8_t>(Key).subspan<16, 8>(), FKey1.Value);
  DESExpandKeyForEncryption(std::span<const uint8_t>(Key).subspan<8, 8>(), FKey2.Value);
  DESExpandKeyForDecryption(std::span<const uint8_t>(Key).subspan<0, 8>(), FKey3.Value);
}

void TBuiltIn3DESSymmetricCrypto::EncryptBlock64(uint32_t& B0, uint32_t& B1) {
  TripleDESProcessBlock(B0, B1, FKey1.Value, FKey2.Value, FKey3.Value);
}

// ---- Serpent ----

namespace {
constexpr TCipherRow SerpentRows[] = {
    {ALG_CIPHER_SERPENT, 0, nullptr, 0, 0},
    {ALG_CIPHER_SERPENT128, 16, "1.3.6.1.4.1.11591.13.2.2", 16, 16},
    {ALG_CIPHER_SERPENT192, 24, "1.3.6.1.4.1.11591.13.2.22", 24, 24},
    {ALG_CIPHER_SERPENT256, 32, "1.3.6.1.4.1.11591.13.2.42", 32, 32},
};
}  // namespace

const TCipherClassInfo TBuiltInSerpentSymmetricCrypto::Info{
    SerpentRows, ALG_CIPHER_SERPENT128, 16, false, 16, 16, 32, 8, 16, {0, 0}, {0, 0}};

void TBuiltInSerpentSymmetricCrypto::ExpandKeyForEncryption() {
  // One schedule serves both block directions; the key length, 16, 24 or 32 bytes, travels in the
  // span.
  SerpentExpandKey(std::span<const uint8_t>(KeyValue()), FKey.Value);
}

void TBuiltInSerpentSymmetricCrypto::EncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
  SerpentEncryptBlock(B0, B1, B2, B3, FKey.Value);
}

void TBuiltInSerpentSymmetricCrypto::DecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) {
  SerpentDecryptBlock(B0, B1, B2, B3, FKey.Value);
}

// ---- identity ----

TBuiltInIdentitySymmetricCrypto::TBuiltInIdentitySymmetricCrypto(int32_t, TBuiltInSymmetricCryptoMode InitialMode)
    : TBuiltInSymmetricCrypto(InitialMode, true) {}

// The OID is ignored, as is the id in the constructor above, so a wrong one raises nothing here;
// callers must ask IsAlgorithmSupported first.
TBuiltInIdentitySymmetricCrypto::TBuiltInIdentitySymmetricCrypto(TOIDBytes, TBuiltInSymmetricCryptoMode InitialMode)
    : TBuiltInSymmetricCrypto(InitialMode, true) {}

TBuiltInIdentitySymmetricCrypto::TBuiltInIdentitySymmetricCrypto(TBuiltInSymmetricCryptoMode InitialMode)
    : TBuiltInSymmetricCrypto(InitialMode, true) {}

bool TBuiltInIdentitySymmetricCrypto::IsAlgorithmSupported(int32_t AlgID) { return AlgID == ALG_CIPHER_IDENTITY; }

bool TBuiltInIdentitySymmetricCrypto::IsAlgorithmSupported(TOIDBytes OID) {
  // Compares against the plain text "identity", not an encoded object identifier.
  return platform::CompareContent(OID, platform::BytesOf("identity"));
}

void TBuiltInIdentitySymmetricCrypto::GetDefaultKeyAndBlockLengths(int32_t, int32_t& KeyLen, int32_t& BlockLen) {
  KeyLen = 0;
  BlockLen = 0;
}

void TBuiltInIdentitySymmetricCrypto::GetDefaultKeyAndBlockLengths(TOIDBytes, int32_t& KeyLen, int32_t& BlockLen) {
  KeyLen = 0;
  BlockLen = 0;
}

void TBuiltInIdentitySymmetricCrypto::EncryptStream(const uint8_t* In, uint8_t* Out, size_t Size) {
  // In-place calls need no copy, and memmove keeps partly overlapping buffers correct. The size
  // test keeps null pointers of an empty call away from memmove.
  if (Size > 0 && In != Out) std::memmove(Out, In, Size);
}

}  // namespace corvane::crypto
