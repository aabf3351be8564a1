// GCM and CCM: the block arithmetic and the engine's set-up, mode routines, associated-data
// phase and final calls for them. Decryption buffers everything until the final call and
// releases plaintext only after the tag has been compared.
#include "crypto/framework/builtin/CryptoProvBuiltInSymGCM.h"

#include <algorithm>
#include <cstring>

#include "crypto/framework/builtin/CryptoProvBuiltInSym.h"
#include "platform/ConstantTime.h"

namespace corvane::crypto {

using platform::ByteArray;
using Operation = TBuiltInSymmetricCryptoOperation;
using Mode = TBuiltInSymmetricCryptoMode;

namespace {

constexpr size_t B = 16;

void XorInto(TAEADBlock& Target, const uint8_t* Source) {
  for (size_t I = 0; I < B; ++I) Target[I] ^= Source[I];
}

// A block of up to 16 bytes followed by zeros.
TAEADBlock ZeroFilled(const uint8_t* Data, size_t Size) {
  TAEADBlock Block{};
  std::copy(Data, Data + Size, Block.begin());
  return Block;
}

[[noreturn]] void ProviderError(const char* Message) { throw EBuiltInCryptoProviderError(Message); }

// The tag size may change after set-up; it can never exceed the one block a tag comes from.
void CheckTagSize(int32_t TagSize) {
  if (TagSize < 1 || TagSize > static_cast<int32_t>(B)) ProviderError("Invalid property value");
}

}  // namespace

void GCMIncrement32(const TAEADBlock& Src, TAEADBlock& Dst) {
  Dst = Src;
  platform::StoreBE32(Dst.data() + 12, platform::LoadBE32(Src.data() + 12) + 1);
}

void CCMIncrementCounter(const TAEADBlock& Src, TAEADBlock& Dst) {
  Dst = Src;
  const size_t Q = (Src[0] & 7u) + 1;
  for (size_t I = B; I > B - Q && ++Dst[I - 1] == 0; --I) {
  }
}

// Bit-serial, with masks instead of branches so that its timing does not follow the key.
void GHASHMultiply(const TAEADBlock& X, const TAEADBlock& Y, TAEADBlock& Z) {
  uint64_t ZHi = 0;
  uint64_t ZLo = 0;
  uint64_t VHi = platform::LoadBE64(Y.data());
  uint64_t VLo = platform::LoadBE64(Y.data() + 8);
  for (size_t Bit = 0; Bit < 128; ++Bit) {
    const uint64_t Take = 0 - static_cast<uint64_t>((X[Bit / 8] >> (7 - Bit % 8)) & 1u);
    ZHi ^= VHi & Take;
    ZLo ^= VLo & Take;
    const uint64_t Carry = 0 - (VLo & 1u);
    VLo = (VLo >> 1) | (VHi << 63);
    VHi = (VHi >> 1) ^ (0xE100000000000000ull & Carry);
  }
  platform::StoreBE64(Z.data(), ZHi);
  platform::StoreBE64(Z.data() + 8, ZLo);
}

void GHASHXorMultiply(const TAEADBlock& A, const TAEADBlock& BBlock, const TAEADBlock& H, TAEADBlock& Z) {
  TAEADBlock Sum = A;
  XorInto(Sum, BBlock.data());
  GHASHMultiply(Sum, H, Z);
}

void GHASH(std::span<const uint8_t> Data, const TAEADBlock& H, TAEADBlock& Z) {
  if (Data.size() % B != 0) return;
  TAEADBlock Y{};
  for (size_t Pos = 0; Pos < Data.size(); Pos += B) {
    XorInto(Y, Data.data() + Pos);
    GHASHMultiply(Y, H, Y);
  }
  Z = Y;
}

int32_t BitLength(int64_t V) {
  int32_t Bits = 0;
  for (; V > 0; V >>= 1) ++Bits;
  return Bits;
}

// ---- engine: associated-data phase ----

void TBuiltInSymmetricCrypto::SetAssociatedData(bool Value) {
  if (!IsAEADMode()) ProviderError("Invalid cipher mode of operation");
  if (FAssociatedData == Value) return;
  if (Value) ProviderError("Invalid property value");
  if (!FTail.empty() && FRoutine != nullptr) {
    // Buffered associated data, zero-filled to whole blocks, while the phase is still open.
    FTail.resize((FTail.size() + B - 1) / B * B, 0);
    (this->*FRoutine)(FTail.data(), nullptr, FTail.size());
    FTail.clear();
  }
  FAssociatedData = false;
}

// ---- engine: set-up ----

void TBuiltInSymmetricCrypto::InitializeGCM() {
  // A tag of 0 bytes would authenticate nothing; more than one block cannot be produced.
  CheckTagSize(FTagSize);
  // SP 800-38D 5.2.1.1: the IV is at least one bit; an empty one would fix J0 for every key use.
  if (FNonce.empty()) ProviderError("Invalid key material");
  FGCMH.fill(0);
  EncryptBlockBytes(FGCMH.data(), FGCMH.data());
  FUseCLMUL = GCMCLMULAvailable();
  if (FUseCLMUL) GHASHCLMULPrepare(FGCMH.data(), FGHASHPowers);
  FAEADY.fill(0);
  if (FNonce.size() == 12) {
    std::copy(FNonce.begin(), FNonce.end(), FAEADCtr0.begin());
    platform::StoreBE32(FAEADCtr0.data() + 12, 1);
  } else {
    ByteArray Input((FNonce.size() + B - 1) / B * B + B, 0);
    std::copy(FNonce.begin(), FNonce.end(), Input.begin());
    platform::StoreBE64(Input.data() + Input.size() - 8, 8 * static_cast<uint64_t>(FNonce.size()));
    GHASH(Input, FGCMH, FAEADCtr0);
  }
  TAEADBlock Counter;
  GCMIncrement32(FAEADCtr0, Counter);
  FVector.assign(Counter.begin(), Counter.end());
  FAEADASize = 0;
  FAEADPSize = 0;
  FAssociatedData = true;
}

void TBuiltInSymmetricCrypto::InitializeCCM() {
  if (FBlockSize != static_cast<int32_t>(B)) ProviderError("Invalid cipher mode of operation");
  const size_t N = FNonce.size();
  if (N < 7 || N > 13) ProviderError("Invalid key material");
  if (FTagSize < 4 || FTagSize > 16 || FTagSize % 2 != 0) ProviderError("Invalid property value");
  const size_t Q = 15 - N;
  if (BitLength(FPayloadSize) > static_cast<int32_t>(8 * Q)) ProviderError("Invalid input block size");

  TAEADBlock B0{};
  B0[0] = static_cast<uint8_t>((FTagSize - 2) / 2 * 8 + (Q - 1) + (FAssociatedDataSize > 0 ? 0x40 : 0));
  std::copy(FNonce.begin(), FNonce.end(), B0.begin() + 1);
  for (size_t I = 0; I < Q; ++I) B0[B - 1 - I] = static_cast<uint8_t>(static_cast<uint64_t>(FPayloadSize) >> (8 * I));

  FAssociatedData = FAssociatedDataSize > 0;
  if (FAssociatedData) {
    // The encoded length of the associated data leads the first block of it.
    const auto A = static_cast<uint64_t>(FAssociatedDataSize);
    uint8_t Prefix[10];
    size_t PrefixSize;
    if (A < 0xFF00) {
      Prefix[0] = static_cast<uint8_t>(A >> 8);
      Prefix[1] = static_cast<uint8_t>(A);
      PrefixSize = 2;
    } else if (A >= (uint64_t(1) << 32)) {
      Prefix[0] = 0xFF;
      Prefix[1] = 0xFF;
      platform::StoreBE64(Prefix + 2, A);
      PrefixSize = 10;
    } else {
      Prefix[0] = 0xFF;
      Prefix[1] = 0xFE;
      platform::StoreBE32(Prefix + 2, static_cast<uint32_t>(A));
      PrefixSize = 6;
    }
    FTail.assign(Prefix, Prefix + PrefixSize);
  }
  EncryptBlockBytes(B0.data(), FAEADY.data());

  FAEADCtr0.fill(0);
  FAEADCtr0[0] = static_cast<uint8_t>(Q - 1);
  std::copy(FNonce.begin(), FNonce.end(), FAEADCtr0.begin() + 1);
  TAEADBlock Counter;
  CCMIncrementCounter(FAEADCtr0, Counter);
  FVector.assign(Counter.begin(), Counter.end());
  FAEADASize = 0;
  FAEADPSize = 0;
}

// ---- engine: mode routines ----

void TBuiltInSymmetricCrypto::AbsorbGHASH(const uint8_t* Data, size_t Blocks) {
  if (FUseCLMUL) return GHASHCLMUL(FGHASHPowers, FAEADY.data(), Data, Blocks);
  for (size_t Pos = 0; Pos < B * Blocks; Pos += B) {
    XorInto(FAEADY, Data + Pos);
    GHASHMultiply(FAEADY, FGCMH, FAEADY);
  }
}

void TBuiltInSymmetricCrypto::EncryptGCM(const uint8_t* In, uint8_t* Out, size_t Size) {
  if (FAssociatedData) return AbsorbGHASH(In, Size / B);
  if (FUseBulkAES && FUseCLMUL)
    return AESNIGCMEncrypt(FBulkAES, FGHASHPowers, FAEADY.data(), FVector.data(), In, Out, Size / B);
  TAEADBlock Counter;
  std::copy(FVector.begin(), FVector.end(), Counter.begin());
  for (size_t Pos = 0; Pos + B <= Size; Pos += B) {
    TAEADBlock Block;
    EncryptBlockBytes(Counter.data(), Block.data());
    XorInto(Block, In + Pos);
    std::copy(Block.begin(), Block.end(), Out + Pos);
    GCMIncrement32(Counter, Counter);
    AbsorbGHASH(Block.data(), 1);
  }
  std::copy(Counter.begin(), Counter.end(), FVector.begin());
}

void TBuiltInSymmetricCrypto::DecryptGCM(const uint8_t* In, uint8_t* Out, size_t Size) {
  if (FAssociatedData) return AbsorbGHASH(In, Size / B);
  if (FUseBulkAES && FUseCLMUL)
    return AESNIGCMDecrypt(FBulkAES, FGHASHPowers, FAEADY.data(), FVector.data(), In, Out, Size / B);
  TAEADBlock Counter;
  std::copy(FVector.begin(), FVector.end(), Counter.begin());
  for (size_t Pos = 0; Pos + B <= Size; Pos += B) {
    AbsorbGHASH(In + Pos, 1);
    TAEADBlock Block;
    EncryptBlockBytes(Counter.data(), Block.data());
    XorInto(Block, In + Pos);
    std::copy(Block.begin(), Block.end(), Out + Pos);
    GCMIncrement32(Counter, Counter);
  }
  std::copy(Counter.begin(), Counter.end(), FVector.begin());
}

void TBuiltInSymmetricCrypto::EncryptCCM(const uint8_t* In, uint8_t* Out, size_t Size) {
  // The CBC-MAC covers all blocks before any is encrypted, so in-place use is safe.
  for (size_t Pos = 0; Pos + B <= Size; Pos += B) {
    XorInto(FAEADY, In + Pos);
    EncryptBlockBytes(FAEADY.data(), FAEADY.data());
  }
  if (FAssociatedData) return;
  TAEADBlock Counter;
  std::copy(FVector.begin(), FVector.end(), Counter.begin());
  for (size_t Pos = 0; Pos + B <= Size; Pos += B) {
    TAEADBlock Block;
    EncryptBlockBytes(Counter.data(), Block.data());
    XorInto(Block, In + Pos);
    std::copy(Block.begin(), Block.end(), Out + Pos);
    CCMIncrementCounter(Counter, Counter);
  }
  std::copy(Counter.begin(), Counter.end(), FVector.begin());
}

void TBuiltInSymmetricCrypto::DecryptCCM(const uint8_t* In, uint8_t* Out, size_t Size) {
  if (FAssociatedData) {
    EncryptCCM(In, Out, Size);
    return;
  }
  TAEADBlock Counter;
  std::copy(FVector.begin(), FVector.end(), Counter.begin());
  for (size_t Pos = 0; Pos + B <= Size; Pos += B) {
    TAEADBlock Block;
    EncryptBlockBytes(Counter.data(), Block.data());
    XorInto(Block, In + Pos);
    std::copy(Block.begin(), Block.end(), Out + Pos);
    CCMIncrementCounter(Counter, Counter);
    XorInto(FAEADY, Block.data());
    EncryptBlockBytes(FAEADY.data(), FAEADY.data());
  }
  std::copy(Counter.begin(), Counter.end(), FVector.begin());
}

// ---- engine: final calls ----

// Y := (Y xor [bits of A]64 || [bits of P]64) * H, then Tag := Y xor E(J0).
void TBuiltInSymmetricCrypto::FinishGCMTag(TAEADBlock& Tag, int64_t AssociatedBytes, int64_t PayloadBytes) {
  TAEADBlock Lengths;
  platform::StoreBE64(Lengths.data(), 8 * static_cast<uint64_t>(AssociatedBytes));
  platform::StoreBE64(Lengths.data() + 8, 8 * static_cast<uint64_t>(PayloadBytes));
  AbsorbGHASH(Lengths.data(), 1);
  EncryptBlockBytes(FAEADCtr0.data(), Tag.data());
  XorInto(Tag, FAEADY.data());
}

void TBuiltInSymmetricCrypto::FinalizeEncryptionAEAD(void* OutBuffer, int32_t& OutSize) {
  const bool GCM = FMode == Mode::cmGCM;
  CheckTagSize(FTagSize);
  if (!GCM && (FAEADASize != FAssociatedDataSize || FAEADPSize != FPayloadSize))
    ProviderError("Invalid input block size");
  const size_t Rest = FAssociatedData ? 0 : FTail.size();
  const int64_t Needed = FTagSize + static_cast<int64_t>(Rest);
  int32_t Room = OutSize;
  if (OutBuffer == nullptr || Room == 0) {
    OutSize = static_cast<int32_t>(Needed);
    return;
  }
  if (Room < Needed) throw CryptoProvBuiltInSym::ESymmetricCryptoError("Buffer too small");
  auto* Out = static_cast<uint8_t*>(OutBuffer);
  if (!FTail.empty()) {
    // The last partial block, zero-filled: associated data when the phase is still open.
    TAEADBlock Block = ZeroFilled(FTail.data(), FTail.size());
    if (GCM && FAssociatedData) {
      AbsorbGHASH(Block.data(), 1);
    } else if (GCM) {
      TAEADBlock Key;
      TAEADBlock Counter;
      std::copy(FVector.begin(), FVector.end(), Counter.begin());
      EncryptBlockBytes(Counter.data(), Key.data());
      for (size_t I = 0; I < Rest; ++I) Block[I] ^= Key[I];
      std::fill(Block.begin() + static_cast<std::ptrdiff_t>(Rest), Block.end(), 0);
      std::copy(Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(Rest), Out);
      AbsorbGHASH(Block.data(), 1);
    } else {
      EncryptCCM(Block.data(), Block.data(), B);
      std::copy(Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(Rest), Out);
    }
    platform::SecureZero(FTail);
    FTail.clear();
  }
  TAEADBlock Tag;
  if (GCM) {
    FinishGCMTag(Tag, FAEADASize, FAEADPSize);
    FAEADASize *= 8;
    FAEADPSize *= 8;
  } else {
    EncryptBlockBytes(FAEADCtr0.data(), Tag.data());
    XorInto(Tag, FAEADY.data());
  }
  std::copy(Tag.begin(), Tag.begin() + FTagSize, Out + Rest);
  OutSize = static_cast<int32_t>(Needed);
  FOperation = Operation::coNone;
}

void TBuiltInSymmetricCrypto::FinalizeDecryptionAEAD(void* OutBuffer, int32_t& OutSize) {
  const bool GCM = FMode == Mode::cmGCM;
  CheckTagSize(FTagSize);
  const int64_t DataSize = static_cast<int64_t>(FTail.size()) - FTagSize;
  // Without the phase closed (GCM) the data before the tag is associated data, as on the
  // encrypting side, and no plaintext comes out.
  const bool DataIsPayload = !(GCM && FAssociatedData);
  const int64_t Released = DataIsPayload ? std::max<int64_t>(DataSize, 0) : 0;
  if (OutBuffer == nullptr || OutSize == 0) {
    OutSize = Released == 0 ? 1 : static_cast<int32_t>(Released);
    return;
  }
  const bool LengthsAsDeclared =
      DataSize >= 0 && (GCM || (FAEADASize == FAssociatedDataSize && FAEADPSize == FPayloadSize + FTagSize));
  if (!LengthsAsDeclared) {
    FOperation = Operation::coNone;
    OutSize = -1;
    return;
  }
  if (OutSize < Released) throw CryptoProvBuiltInSym::ESymmetricCryptoError("Buffer too small");
  FOperation = Operation::coNone;

  // Decrypted in place in the buffer that holds it; the partial last block, zero-filled as
  // GHASH and the CBC-MAC need it, on the stack.
  const auto Data = static_cast<size_t>(DataSize);
  const size_t Whole = Data / B * B;
  const size_t Rest = Data - Whole;
  TAEADBlock Received{};
  std::copy_n(FTail.begin() + static_cast<std::ptrdiff_t>(Data), FTagSize, Received.begin());
  uint8_t* Text = FTail.data();
  TAEADBlock Last = ZeroFilled(Text + Whole, Rest);
  TAEADBlock Tag;
  if (GCM) {
    // With the phase still open both calls only absorb the data as associated data.
    DecryptGCM(Text, Text, Whole);
    if (Rest > 0) DecryptGCM(Last.data(), Last.data(), B);
    if (DataIsPayload)
      FinishGCMTag(Tag, FAEADASize, FAEADPSize - FTagSize);
    else
      FinishGCMTag(Tag, FAEADASize - FTagSize, 0);
  } else {
    DecryptCCM(Text, Text, Whole);
    if (Rest > 0) {
      // The last partial block: decrypted, then zero-filled for the CBC-MAC.
      TAEADBlock Key;
      TAEADBlock Counter;
      std::copy(FVector.begin(), FVector.end(), Counter.begin());
      EncryptBlockBytes(Counter.data(), Key.data());
      for (size_t I = 0; I < Rest; ++I) Last[I] ^= Key[I];
      XorInto(FAEADY, Last.data());
      EncryptBlockBytes(FAEADY.data(), FAEADY.data());
    }
    EncryptBlockBytes(FAEADCtr0.data(), Tag.data());
    XorInto(Tag, FAEADY.data());
  }
  std::copy_n(Last.begin(), Rest, Text + Whole);
  const size_t TagSize = static_cast<size_t>(FTagSize);
  if (platform::CTEqual(std::span(Tag).first(TagSize), std::span(Received).first(TagSize))) {
    std::copy_n(Text, Released, static_cast<uint8_t*>(OutBuffer));
    OutSize = static_cast<int32_t>(Released);
  } else {
    OutSize = -1;
  }
  platform::SecureZero(Last.data(), Last.size());
  platform::SecureZero(FTail);
  FTail.clear();
}

}  // namespace corvane::crypto
