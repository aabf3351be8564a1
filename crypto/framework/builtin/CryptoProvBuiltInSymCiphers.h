// The built-in cipher classes: each binds one primitive's key schedule and block (or stream)
// routine into the engine, says which algorithm ids and OIDs it serves, and checks the key
// it is given. The class-level answers come from a constant table per class, so the factory
// can ask them without an instance.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/framework/builtin/CryptoProvBuiltInSym.h"
#include "crypto/primitives/AES.h"
#include "crypto/primitives/Blowfish.h"
#include "crypto/primitives/CAST128.h"
#include "crypto/primitives/DES.h"
#include "crypto/primitives/RC2.h"
#include "crypto/primitives/RC4.h"
#include "crypto/primitives/Serpent.h"
#include "crypto/primitives/Twofish.h"

namespace corvane::crypto {

using TOIDBytes = std::span<const uint8_t>;

// One algorithm id a class serves.
struct TCipherRow {
  int32_t AlgID;
  int32_t KeySize;        // fixed when created by the id; 0: taken from the key
  const char* OID;        // dotted OID that names the same algorithm (CBC), or nullptr
  int32_t OIDKeySize;     // fixed when created by the OID
  int32_t DefaultKeyLen;  // the class-level default key length for the id and the OID
};

struct TCipherLengths {
  int32_t KeyLen, BlockLen;
};

// Everything a table-described class answers at class level, and its key limits.
struct TCipherClassInfo {
  std::span<const TCipherRow> Rows;
  int32_t DefaultAlgID;  // the id behind Create(Mode)
  int32_t BlockSize;     // 8 or 16; 1 for a stream cipher
  bool StreamCipher;
  int32_t IVSize;  // the one non-zero IV length accepted; -1: any IV (ignored)
  int32_t MinKey, MaxKey, KeyStep;
  int32_t DefaultBlockLen;
  TCipherLengths OtherById, OtherByOID;  // defaults for ids and OIDs outside the rows
};

bool CipherClassSupports(const TCipherClassInfo& Info, int32_t AlgID);
bool CipherClassSupports(const TCipherClassInfo& Info, TOIDBytes OID);
void CipherClassDefaults(const TCipherClassInfo& Info, int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen);
void CipherClassDefaults(const TCipherClassInfo& Info, TOIDBytes OID, int32_t& KeyLen, int32_t& BlockLen);

// Instance side of the table-described classes: construction and the key checks.
class TBuiltInTableSymmetricCrypto : public TBuiltInSymmetricCrypto {
public:
  // IV and key lengths against the class's limits, then the engine's own checks.
  void SetKeyMaterial(TCustomCryptoKey* Value) override;

protected:
  TBuiltInTableSymmetricCrypto(const TCipherClassInfo& Info, int32_t AlgID, TBuiltInSymmetricCryptoMode Mode);
  TBuiltInTableSymmetricCrypto(const TCipherClassInfo& Info, TOIDBytes OID, TBuiltInSymmetricCryptoMode Mode);

private:
  const TCipherClassInfo& FInfo;
};

// Class-level operations of TCipher, answered from TCipher::Info.
template <class TCipher>
class TBuiltInTableCipher : public TBuiltInTableSymmetricCrypto {
public:
  static bool IsAlgorithmSupported(int32_t AlgID) { return CipherClassSupports(TCipher::Info, AlgID); }
  static bool IsAlgorithmSupported(TOIDBytes OID) { return CipherClassSupports(TCipher::Info, OID); }
  static bool ClassIsStreamCipher() { return TCipher::Info.StreamCipher; }
  static void GetDefaultKeyAndBlockLengths(int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen) {
    CipherClassDefaults(TCipher::Info, AlgID, KeyLen, BlockLen);
  }
  static void GetDefaultKeyAndBlockLengths(TOIDBytes OID, int32_t& KeyLen, int32_t& BlockLen) {
    CipherClassDefaults(TCipher::Info, OID, KeyLen, BlockLen);
  }

protected:
  TBuiltInTableCipher(int32_t AlgID, TBuiltInSymmetricCryptoMode Mode)
      : TBuiltInTableSymmetricCrypto(TCipher::Info, AlgID, Mode) {}
  TBuiltInTableCipher(TOIDBytes OID, TBuiltInSymmetricCryptoMode Mode)
      : TBuiltInTableSymmetricCrypto(TCipher::Info, OID, Mode) {}
};

// Declares the three constructors every table-described class has.
#define CORVANE_CIPHER_CONSTRUCTORS(Class)                                                         \
  static const TCipherClassInfo Info;                                                              \
  Class(int32_t AlgID, TBuiltInSymmetricCryptoMode Mode) : TBuiltInTableCipher(AlgID, Mode) {}     \
  Class(TOIDBytes OID, TBuiltInSymmetricCryptoMode Mode) : TBuiltInTableCipher(OID, Mode) {}       \
  explicit Class(TBuiltInSymmetricCryptoMode Mode) : Class(Info.DefaultAlgID, Mode) {}

class TBuiltInAESSymmetricCrypto final : public TBuiltInTableCipher<TBuiltInAESSymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInAESSymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override;
  void EncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) override;
  void DecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) override;
  bool BulkAESKey(TAESNIKey& Key) const override;

private:
  TWiped<TAESExpandedKey128> FKey128;
  TWiped<TAESExpandedKey192> FKey192;
  TWiped<TAESExpandedKey256> FKey256;
};

class TBuiltInBlowfishSymmetricCrypto final : public TBuiltInTableCipher<TBuiltInBlowfishSymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInBlowfishSymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override { ExpandKeyForEncryption(); }
  void EncryptBlock64(uint32_t& B0, uint32_t& B1) override;
  void DecryptBlock64(uint32_t& B0, uint32_t& B1) override;

private:
  TWiped<TBlowfishContext> FContext;
};

class TBuiltInTwofishSymmetricCrypto final : public TBuiltInTableCipher<TBuiltInTwofishSymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInTwofishSymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override { ExpandKeyForEncryption(); }
  void EncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) override;
  void DecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) override;

private:
  TWiped<TTwofishExpandedKey> FKey;
};

class TBuiltInCAST128SymmetricCrypto final : public TBuiltInTableCipher<TBuiltInCAST128SymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInCAST128SymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override { ExpandKeyForEncryption(); }
  void EncryptBlock64(uint32_t& B0, uint32_t& B1) override;
  void DecryptBlock64(uint32_t& B0, uint32_t& B1) override;

private:
  TWiped<TCAST128ExpandedKey> FKey;
};

class TBuiltInRC2SymmetricCrypto final : public TBuiltInTableCipher<TBuiltInRC2SymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInRC2SymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override { ExpandKeyForEncryption(); }
  void EncryptBlock64(uint32_t& B0, uint32_t& B1) override;
  void DecryptBlock64(uint32_t& B0, uint32_t& B1) override;

private:
  TWiped<TRC2ExpandedKey> FKey;
};

class TBuiltInRC4SymmetricCrypto final : public TBuiltInTableCipher<TBuiltInRC4SymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInRC4SymmetricCrypto)

  // Keystream bytes discarded after keying at every initialisation (1536 for "arcfour128"
  // and "arcfour256", RFC 4345).
  int32_t SkipKeystreamBytes() const noexcept { return FSkipKeyStreamBytes; }
  void SetSkipKeystreamBytes(int32_t Value) noexcept { FSkipKeyStreamBytes = Value; }

  void InitializeEncryption() override;
  void InitializeDecryption() override;

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override { ExpandKeyForEncryption(); }
  void EncryptStream(const uint8_t* In, uint8_t* Out, size_t Size) override;
  void DecryptStream(const uint8_t* In, uint8_t* Out, size_t Size) override;

private:
  void SkipKeystream();

  int32_t FSkipKeyStreamBytes = 0;
  TWiped<TRC4Context> FContext;
};

class TBuiltInDESSymmetricCrypto final : public TBuiltInTableCipher<TBuiltInDESSymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInDESSymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override;
  void EncryptBlock64(uint32_t& B0, uint32_t& B1) override;
  void DecryptBlock64(uint32_t& B0, uint32_t& B1) override { EncryptBlock64(B0, B1); }

private:
  TWiped<TDESExpandedKey> FKey;
};

// Three-key EDE only; the schedules carry the direction.
class TBuiltIn3DESSymmetricCrypto final : public TBuiltInTableCipher<TBuiltIn3DESSymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltIn3DESSymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override;
  void EncryptBlock64(uint32_t& B0, uint32_t& B1) override;
  void DecryptBlock64(uint32_t& B0, uint32_t& B1) override { EncryptBlock64(B0, B1); }

private:
  TWiped<TDESExpandedKey> FKey1;
  TWiped<TDESExpandedKey> FKey2;
  TWiped<TDESExpandedKey> FKey3;
};

class TBuiltInSerpentSymmetricCrypto final : public TBuiltInTableCipher<TBuiltInSerpentSymmetricCrypto> {
public:
  CORVANE_CIPHER_CONSTRUCTORS(TBuiltInSerpentSymmetricCrypto)

protected:
  void ExpandKeyForEncryption() override;
  void ExpandKeyForDecryption() override { ExpandKeyForEncryption(); }
  void EncryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) override;
  void DecryptBlock128(uint32_t& B0, uint32_t& B1, uint32_t& B2, uint32_t& B3) override;

private:
  TWiped<TSerpentExpandedKey> FKey;
};

// The pass-through cipher behind "none": output equals input, with or without a key.
class TBuiltInIdentitySymmetricCrypto final : public TBuiltInSymmetricCrypto {
public:
  // Any id, OID and mode is accepted.
  TBuiltInIdentitySymmetricCrypto(int32_t AlgID, TBuiltInSymmetricCryptoMode Mode);
  TBuiltInIdentitySymmetricCrypto(TOIDBytes OID, TBuiltInSymmetricCryptoMode Mode);
  explicit TBuiltInIdentitySymmetricCrypto(TBuiltInSymmetricCryptoMode Mode);

  static bool IsAlgorithmSupported(int32_t AlgID);
  // The pseudo-OID: the bytes of the text "identity".
  static bool IsAlgorithmSupported(TOIDBytes OID);
  static bool ClassIsStreamCipher() { return true; }
  static void GetDefaultKeyAndBlockLengths(int32_t AlgID, int32_t& KeyLen, int32_t& BlockLen);
  static void GetDefaultKeyAndBlockLengths(TOIDBytes OID, int32_t& KeyLen, int32_t& BlockLen);

  // Attaches the key without any check.
  void SetKeyMaterial(TCustomCryptoKey* Value) override { FKeyMaterial = Value; }

protected:
  void EncryptStream(const uint8_t* In, uint8_t* Out, size_t Size) override;
  void DecryptStream(const uint8_t* In, uint8_t* Out, size_t Size) override { EncryptStream(In, Out, Size); }
};

}  // namespace corvane::crypto
