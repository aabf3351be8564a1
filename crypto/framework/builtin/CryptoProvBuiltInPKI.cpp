// The public-key engine contract and its one-shot operations.
#include "crypto/framework/builtin/CryptoProvBuiltInPKI.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

namespace corvane::crypto {

namespace {

// Runs one-shot encrypt, decrypt, sign and verify calls by driving an engine's virtual Init,
// Update and Final methods. Memory and stream calls share one path: check capability and key,
// clear the output state, ask for an estimate, start the engine, feed the input, then finish.
// Engines deliver bytes through WriteToOutput, which fills FOutput or passes them to the attached
// stream, so the target has to be set after ResetOutput and before Init. Engines that digest their
// input use StartDigest, Feed and TakeDigest, in that order. The base versions of the contract
// methods raise, so a derived engine overrides what it supports.
constexpr int32_t StreamChunk = 4096;

// Being noreturn lets the base methods that have a result type consist of this call alone, without
// a dummy return value.
[[noreturn]] void Unsupported() { throw EBuiltInCryptoProviderError("Unsupported operation"); }

// Detached verification is left out here; CheckReady adds it by itself when it picks the
// capability to test.
bool IsSigning(TBuiltInPublicKeyOperation Operation) {
  return Operation == pkoSign || Operation == pkoSignDetached || Operation == pkoVerify;
}

// Count, or what is left of the stream when Count is 0.
int32_t StreamCount(platform::TStream& Stream, int32_t Count) {
  // A nonzero Count is passed on unchecked, even past the end of the stream; ReadChunks copes with
  // that by stopping at the first empty read.
  if (Count != 0) return Count;
  // A position beyond the end would give a negative remainder, so it is clamped to 0. Size 100 at
  // position 30 gives 70; at position 120 it gives 0.
  return static_cast<int32_t>(std::max<int64_t>(Stream.Size() - Stream.Position(), 0));
}

// Reads up to Count bytes in chunks, handing each to Consume; stops early at the stream's end.
void ReadChunks(platform::TStream& Stream, int32_t Count, const std::function<void(const void*, int32_t)>& Consume) {
  uint8_t Chunk[StreamChunk];
  while (Count > 0) {
    // A read may return less than was asked for, so Count drops by what really arrived. For Count
    // 10000 with full reads the chunks are 4096, 4096 and 1808 bytes.
    const auto Read = static_cast<int32_t>(Stream.Read(Chunk, std::min(Count, StreamChunk)));
    if (Read <= 0) break;
    Consume(Chunk, Read);
    Count -= Read;
  }
}

}  // namespace

// Stores the pointer without taking ownership, so the key has to outlive its use by the engine.
// Null is accepted here, and CheckReady then reports the key as not found.
void TBuiltInPublicKeyCrypto::SetKeyMaterial(TCustomCryptoKey* Value) { FKeyMaterial = Value; }
bool TBuiltInPublicKeyCrypto::SupportsEncryption() const { Unsupported(); }
bool TBuiltInPublicKeyCrypto::SupportsSigning() const { Unsupported(); }

// The single exit for produced bytes. Engines call it without knowing the target; a size of zero
// or less is ignored, so empty results need no special case.
void TBuiltInPublicKeyCrypto::WriteToOutput(const void* Buffer, int32_t Size) {
  if (Size <= 0) return;
  if (FOutputIsStream) {
    FOutputStream->WriteBuffer(Buffer, Size);
  } else {
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    FOutput.insert(FOutput.end(), Bytes, Bytes + Size);
  }
}

void TBuiltInPublicKeyCrypto::Reset() { ResetOutput(); }

// Detaches any stream and clears FFinished, so the next SignFinal computes a new signature. The
// key, FInputIsHash and the digest state are left as they are.
void TBuiltInPublicKeyCrypto::ResetOutput() {
  // Zeroed before clear, because clear only sets the length to 0 and would leave old output, such
  // as decrypted data, in the buffer.
  platform::SecureZero(FOutput);
  FOutput.clear();
  FOutputStream = nullptr;
  FOutputIsStream = false;
  FFinished = false;
}

void TBuiltInPublicKeyCrypto::SignInit(bool) { Unsupported(); }
void TBuiltInPublicKeyCrypto::SignUpdate(const void*, int32_t) { Unsupported(); }
void TBuiltInPublicKeyCrypto::SignFinal(void*, int32_t&) { Unsupported(); }
void TBuiltInPublicKeyCrypto::EncryptInit() { Unsupported(); }
void TBuiltInPublicKeyCrypto::EncryptUpdate(const void*, int32_t) { Unsupported(); }
void TBuiltInPublicKeyCrypto::EncryptFinal() { Unsupported(); }
void TBuiltInPublicKeyCrypto::DecryptInit() { Unsupported(); }
void TBuiltInPublicKeyCrypto::DecryptUpdate(const void*, int32_t) { Unsupported(); }
void TBuiltInPublicKeyCrypto::DecryptFinal() { Unsupported(); }
void TBuiltInPublicKeyCrypto::VerifyInit(bool, const void*, int32_t) { Unsupported(); }
void TBuiltInPublicKeyCrypto::VerifyUpdate(const void*, int32_t) { Unsupported(); }
int32_t TBuiltInPublicKeyCrypto::VerifyFinal() { Unsupported(); }
int64_t TBuiltInPublicKeyCrypto::EstimateOutputSize(const void*, int64_t, TBuiltInPublicKeyOperation) {
  Unsupported();
}

// Gives out the collected signature without consuming it, so a size query with a null Buffer can
// be followed by a call that fetches the same bytes. A 48-byte signature with Size 40 raises,
// while Size 60 copies 48 bytes and sets Size to 48.
void TBuiltInPublicKeyCrypto::HandOutSignature(void* Buffer, int32_t& Size) const {
  // In stream mode WriteToOutput has already sent the signature to the stream and FOutput holds
  // nothing, so Size is left untouched.
  if (FOutputIsStream) return;
  const auto Length = static_cast<int32_t>(FOutput.size());
  if (Buffer != nullptr) {
    if (Size < Length) throw EBuiltInCryptoProviderError("Buffer too small");
    std::copy(FOutput.begin(), FOutput.end(), static_cast<uint8_t*>(Buffer));
  }
  Size = Length;
}

// Tests capability before key, so an unsupported operation is reported as such even when no key is
// set. Encrypting and both verifications need the public part; decrypting and both signings need
// the secret part.
void TBuiltInPublicKeyCrypto::CheckReady(TBuiltInPublicKeyOperation Operation) const {
  if (!(IsSigning(Operation) || Operation == pkoVerifyDetached ? SupportsSigning() : SupportsEncryption()))
    Unsupported();
  const bool NeedsPublic = Operation == pkoEncrypt || Operation == pkoVerify || Operation == pkoVerifyDetached;
  if (NeedsPublic) {
    if (FKeyMaterial == nullptr || !FKeyMaterial->IsPublic())
      throw EBuiltInCryptoProviderError("Public key not found");
  } else if (FKeyMaterial == nullptr || !FKeyMaterial->IsSecret()) {
    throw EBuiltInCryptoProviderError("Secret key not found");
  }
}

// Returns false only when a verification refuses its signature; other failures leave as
// exceptions.
bool TBuiltInPublicKeyCrypto::InitFor(TBuiltInPublicKeyOperation Operation) {
  switch (Operation) {
    case pkoEncrypt: EncryptInit(); break;
    case pkoDecrypt: DecryptInit(); break;
    case pkoSign:
    case pkoSignDetached: SignInit(Operation == pkoSignDetached); break;
    // Reached for pkoVerify, where the signature arrives with the data through VerifyUpdate, so
    // there is none to pass yet. Detached verification calls StartVerify directly with its
    // signature.
    default: return StartVerify(false, nullptr, 0);
  }
  return true;
}

// Turns just the invalid-signature exception into false, so that bad signature bytes become a
// result. Errors such as a missing key still propagate.
bool TBuiltInPublicKeyCrypto::StartVerify(bool Detached, const void* Signature, int32_t SigSize) {
  try {
    VerifyInit(Detached, Signature, SigSize);
  } catch (const ECryptoProviderInvalidSignatureError&) {
    return false;
  }
  return true;
}

void TBuiltInPublicKeyCrypto::UpdateFor(TBuiltInPublicKeyOperation Operation, const void* Buffer, int32_t Size) {
  switch (Operation) {
    case pkoEncrypt: EncryptUpdate(Buffer, Size); break;
    case pkoDecrypt: DecryptUpdate(Buffer, Size); break;
    case pkoSign:
    case pkoSignDetached: SignUpdate(Buffer, Size); break;
    default: VerifyUpdate(Buffer, Size); break;
  }
}

// Final has to run even after a failed feed because it also ends the operation; the DSA engine,
// for instance, gives up its digest state there. The feed error is kept and rethrown afterwards,
// so a result computed from partial input is not returned.
int32_t TBuiltInPublicKeyCrypto::FeedThenFinal(TBuiltInPublicKeyOperation Operation, void* SignBuffer,
                                               int32_t& SignSize, const std::function<void()>& Feed) {
  std::exception_ptr FeedError;
  try {
    Feed();
  } catch (...) {
    FeedError = std::current_exception();
  }
  int32_t Result = pkvrSuccess;
  switch (Operation) {
    case pkoEncrypt: EncryptFinal(); break;
    case pkoDecrypt: DecryptFinal(); break;
    case pkoSign:
    case pkoSignDetached: SignFinal(SignBuffer, SignSize); break;
    default: Result = VerifyFinal(); break;
  }
  if (FeedError) std::rethrow_exception(FeedError);
  return Result;
}

// Works in two modes, chosen by comparing the estimate with OutSize. With an estimate of 56,
// OutSize 0 returns 56 without starting the engine, OutSize 40 raises, and OutSize 56 or more runs
// the operation. The estimate is an upper figure, so the final OutSize may be smaller.
int32_t TBuiltInPublicKeyCrypto::RunMemory(TBuiltInPublicKeyOperation Operation, const void* InBuffer,
                                           int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  CheckReady(Operation);
  ResetOutput();
  const int64_t Estimate = EstimateOutputSize(InBuffer, InSize, Operation);
  if (Estimate > OutSize) {
    if (OutSize != 0) throw EBuiltInCryptoProviderError("Buffer too small");
    OutSize = static_cast<int32_t>(Estimate);
    // Not a verdict on a signature: this only marks that no operation ran. Encrypt, Decrypt and
    // the signing calls drop the value.
    return pkvrFailure;
  }
  if (!InitFor(Operation)) {
    OutSize = 0;
    return pkvrInvalidSignature;
  }
  const bool Signing = Operation == pkoSign || Operation == pkoSignDetached;
  // A separate copy, since SignFinal overwrites its size argument while OutSize is still needed
  // below as the room available.
  int32_t SignSize = OutSize;
  const int32_t Result = FeedThenFinal(Operation, Signing ? OutBuffer : nullptr, SignSize,
                                       [&] { UpdateFor(Operation, InBuffer, InSize); });
  if (FOutput.size() > static_cast<size_t>(OutSize)) throw EBuiltInCryptoProviderError("Internal error");
  // A signature was already copied into OutBuffer by SignFinal. The other operations only
  // collected bytes in FOutput, which are copied here once the size check has passed.
  if (!Signing && !FOutput.empty()) std::memcpy(OutBuffer, FOutput.data(), FOutput.size());
  OutSize = static_cast<int32_t>(FOutput.size());
  return Result;
}

int32_t TBuiltInPublicKeyCrypto::RunStream(TBuiltInPublicKeyOperation Operation, platform::TStream& InStream,
                                           platform::TStream& OutStream, int32_t Count) {
  CheckReady(Operation);
  ResetOutput();
  Count = StreamCount(InStream, Count);
  // The number is not needed for a stream. The call lets an engine refuse the operation before
  // OutStream is attached, as the DSA engine does for pkoVerify.
  EstimateOutputSize(nullptr, Count, Operation);
  FOutputStream = &OutStream;
  FOutputIsStream = true;
  if (!InitFor(Operation)) return pkvrInvalidSignature;
  // SignFinal needs a size variable, but HandOutSignature leaves it alone in stream mode.
  int32_t NoSize = 0;
  return FeedThenFinal(Operation, nullptr, NoSize, [&] {
    ReadChunks(InStream, Count, [&](const void* Chunk, int32_t Size) { UpdateFor(Operation, Chunk, Size); });
  });
}

void TBuiltInPublicKeyCrypto::Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunMemory(pkoEncrypt, InBuffer, InSize, OutBuffer, OutSize);
}
void TBuiltInPublicKeyCrypto::Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunMemory(pkoDecrypt, InBuffer, InSize, OutBuffer, OutSize);
}
void TBuiltInPublicKeyCrypto::Sign(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunMemory(pkoSign, InBuffer, InSize, OutBuffer, OutSize);
}
void TBuiltInPublicKeyCrypto::SignDetached(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunMemory(pkoSignDetached, InBuffer, InSize, OutBuffer, OutSize);
}
int32_t TBuiltInPublicKeyCrypto::Verify(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  return RunMemory(pkoVerify, InBuffer, InSize, OutBuffer, OutSize);
}

// Nothing is written as output, so there is no room to estimate and the result is the verdict
// alone. The signature goes in at Init, the data at Update.
int32_t TBuiltInPublicKeyCrypto::VerifyDetached(const void* InBuffer, int32_t InSize, const void* SigBuffer,
                                                int32_t SigSize) {
  CheckReady(pkoVerifyDetached);
  if (!StartVerify(true, SigBuffer, SigSize)) return pkvrInvalidSignature;
  int32_t NoSize = 0;
  return FeedThenFinal(pkoVerifyDetached, nullptr, NoSize, [&] { VerifyUpdate(InBuffer, InSize); });
}

void TBuiltInPublicKeyCrypto::Encrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  RunStream(pkoEncrypt, InStream, OutStream, Count);
}
void TBuiltInPublicKeyCrypto::Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  RunStream(pkoDecrypt, InStream, OutStream, Count);
}
void TBuiltInPublicKeyCrypto::Sign(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  RunStream(pkoSign, InStream, OutStream, Count);
}
void TBuiltInPublicKeyCrypto::SignDetached(platform::TStream& InStream, platform::TStream& OutStream,
                                           int32_t Count) {
  RunStream(pkoSignDetached, InStream, OutStream, Count);
}
int32_t TBuiltInPublicKeyCrypto::Verify(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  return RunStream(pkoVerify, InStream, OutStream, Count);
}

int32_t TBuiltInPublicKeyCrypto::VerifyDetached(platform::TStream& InStream, platform::TStream& SigStream,
                                                int32_t InCount, int32_t SigCount) {
  CheckReady(pkoVerifyDetached);
  ResetOutput();
  InCount = StreamCount(InStream, InCount);
  SigCount = StreamCount(SigStream, SigCount);
  // The whole signature is read into memory before any data, because VerifyInit takes it in one
  // piece. SigStream and InStream keep separate positions and counts.
  const platform::ByteArray Signature = SigStream.ReadBytes(SigCount);
  if (!StartVerify(true, Signature.data(), static_cast<int32_t>(Signature.size()))) return pkvrInvalidSignature;
  int32_t NoSize = 0;
  return FeedThenFinal(pkoVerifyDetached, nullptr, NoSize, [&] {
    ReadChunks(InStream, InCount, [&](const void* Chunk, int32_t Size) { VerifyUpdate(Chunk, Size); });
  });
}

// Drops leftovers of an earlier run, then creates a hash only if the input still has to be hashed.
// FInputIsHash has to be set before this and kept until TakeDigest: switching it on midway would
// leave bytes already hashed out of the result.
void TBuiltInPublicKeyCrypto::StartDigest(int32_t HashAlgorithm) {
  FSpool.clear();
  FHashFunction.reset();
  if (!FInputIsHash) FHashFunction = std::make_unique<TBuiltInHashFunction>(HashAlgorithm);
}

void TBuiltInPublicKeyCrypto::Feed(const void* Buffer, int32_t Size) {
  // Without a hash object the bytes are spooled as well, so a ready digest may arrive in several
  // pieces and is joined in order.
  if (FInputIsHash || FHashFunction == nullptr) {
    if (Buffer == nullptr || Size <= 0) return;
    const auto* Bytes = static_cast<const uint8_t*>(Buffer);
    FSpool.insert(FSpool.end(), Bytes, Bytes + Size);
  } else {
    FHashFunction->Update(Buffer, Size);
  }
}

// Hands over the digest and leaves the state empty, so it yields the data once per StartDigest. A
// second call finds no hash object and returns an empty array.
platform::ByteArray TBuiltInPublicKeyCrypto::TakeDigest() {
  if (FInputIsHash || FHashFunction == nullptr) {
    platform::ByteArray Digest = std::move(FSpool);
    // A moved-from vector has unspecified content, so it is cleared to be surely empty.
    FSpool.clear();
    return Digest;
  }
  platform::ByteArray Digest = FHashFunction->Finish();
  FHashFunction.reset();
  return Digest;
}

}  // namespace corvane::crypto
