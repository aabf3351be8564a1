// The public-key facade.
#include "crypto/framework/facades/PublicKeyCrypto.h"

#include <algorithm>
#include <cstring>

#include "crypto/framework/provider/CryptoProvDefault.h"
#include "crypto/framework/provider/ProviderPropertyValues.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto {

using platform::ByteArray;
using publickeycrypto::pkoDecrypt;
using publickeycrypto::pkoDecryptKey;
using publickeycrypto::pkoEncrypt;
using publickeycrypto::pkoSign;
using publickeycrypto::pkoSignDetached;
using publickeycrypto::pkoVerify;
using publickeycrypto::pkoVerifyDetached;

namespace {

// Runs Final after Update also when Update raised; Update's exception then wins.
template <class TUpdate, class TFinal>
auto UpdateThenFinal(TUpdate Update, TFinal Final) {
  // In the shared RSA and DSA path, Final ends in ContextFinal, which releases the provider
  // context. Running it after a failed update as well keeps that context from staying open.
  try {
    Update();
  } catch (...) {
    try {
      Final();
    } catch (...) {
      // The update's failure is the one to report.
    }
    throw;
  }
  // This call stands outside the try block, so a Final that raises is not run a second time and
  // its own exception reaches the caller.
  return Final();
}

int32_t ProviderOperation(TPublicKeyOperation Operation) {
  switch (Operation) {
    case pkoEncrypt: return OP_ENCRYPT;
    case pkoDecrypt: return OP_DECRYPT;
    case pkoSign: return OP_SIGN;
    case pkoSignDetached: return OP_SIGN_DETACHED;
    case pkoVerify: return OP_VERIFY;
    case pkoVerifyDetached: return OP_VERIFY_DETACHED;
    case pkoDecryptKey: return OP_KEY_DECRYPT;
  }
  // The switch has no default label, so a compiler can warn when a new operation lacks a case. A
  // value outside the listed ones ends here.
  return OP_NONE;
}

// A provider call asked once for its output size, then run into the end of Spool.
template <class TCall>
void AppendOutput(ByteArray& Spool, TCall Call) {
  // The null buffer marks the first call as a question about size. Both calls pass the same input,
  // so the scheme relies on the provider not consuming it while answering the question.
  int32_t Need = 0;
  Call(nullptr, Need);
  const size_t Old = Spool.size();
  // At least one byte is added, so the second call gets a real address and room even when the
  // provider asked for nothing. With 100 bytes in Spool and Need 0, Spool grows to 101, Produced
  // starts at 1, and a provider that gives 0 brings Spool back to 100.
  Spool.resize(Old + static_cast<size_t>(std::max(Need, 1)));
  int32_t Produced = static_cast<int32_t>(Spool.size() - Old);
  Call(Spool.data() + Old, Produced);
  // Need may be larger than what is really produced, so the spool is cut to the count that the
  // second call reported. A negative count is taken as none.
  Spool.resize(Old + static_cast<size_t>(std::max(Produced, 0)));
}

int32_t RemainingCount(platform::TStream& Stream, int32_t Count) {
  // Zero stands for everything from the current position: a stream of 1000 bytes at position 200
  // gives 800. The clamp turns a position past the end into 0 and holds a longer rest at
  // INT32_MAX, since the counts here are 32-bit.
  if (Count != 0) return Count;
  return static_cast<int32_t>(std::clamp<int64_t>(Stream.Size() - Stream.Position(), 0, INT32_MAX));
}

}  // namespace

TPublicKeyCrypto::TPublicKeyCrypto(TCustomCryptoProvider* CryptoProvider) : FCryptoProvider(CryptoProvider) {}

TPublicKeyCrypto::TPublicKeyCrypto(TCustomCryptoProviderManager* Manager, TCustomCryptoProvider* CryptoProvider)
    : FCryptoProvider(CryptoProvider), FCryptoProviderManager(Manager) {}

TPublicKeyCrypto::~TPublicKeyCrypto() {
  // The worker goes first because its body captures this and may still be using FContext, which
  // the next step gives back.
  StopWorkingThread();
  ReleaseContext();
}

void TPublicKeyCrypto::Fail(const char* Message) { throw EPublicKeyCryptoError(Message); }

void TPublicKeyCrypto::ReleaseContext() {
  // The context returns to the provider that opened it, which need not be FCryptoProvider, since
  // SelectCryptoProvider may have picked another. Clearing the field makes a repeated call
  // harmless, as when the destructor runs after ContextFinal.
  if (FContext != nullptr && FContext->CryptoProvider() != nullptr)
    FContext->CryptoProvider()->ReleaseCryptoContext(FContext);
  FContext = nullptr;
}

void TPublicKeyCrypto::ContextUpdate(TContextStep Step, ByteArray& Spool, const void* Buffer, int32_t Size) {
  // An update needs a context that an Init step has opened. The check comes first because the
  // provider itself is taken from the context.
  if (FContext == nullptr) Fail("Internal error");
  TCustomCryptoProvider& Provider = *FContext->CryptoProvider();
  // AppendOutput runs this twice for each piece of input, first with Out null to learn the size
  // and then with room at the end of Spool.
  const auto Call = [&](void* Out, int32_t& OutSize) {
    switch (Step) {
      case TContextStep::Encrypt:
        Provider.EncryptUpdate(FContext, Buffer, Size, Out, OutSize, nullptr, {}, nullptr);
        break;
      case TContextStep::Decrypt:
        Provider.DecryptUpdate(FContext, Buffer, Size, Out, OutSize, nullptr, {}, nullptr);
        break;
      case TContextStep::Sign: Provider.SignUpdate(FContext, Buffer, Size, Out, OutSize, nullptr, {}, nullptr); break;
      case TContextStep::Verify:
        Provider.VerifyUpdate(FContext, Buffer, Size, Out, OutSize, nullptr, {}, nullptr);
        break;
    }
  };
  AppendOutput(Spool, Call);
}

TPublicKeyVerificationResult TPublicKeyCrypto::ContextFinal(TContextStep Step, ByteArray& Spool) {
  if (FContext == nullptr) Fail("Internal error");
  TCustomCryptoProvider& Provider = *FContext->CryptoProvider();
  // Just the Verify case writes Code, so the other steps report success unless they raise. For
  // Verify the closure runs twice, and the value of the second, real call is the one that stands.
  int32_t Code = pkvrSuccess;
  const auto Call = [&](void* Out, int32_t& OutSize) {
    switch (Step) {
      case TContextStep::Encrypt: Provider.EncryptFinal(FContext, Out, OutSize, nullptr, {}, nullptr); break;
      case TContextStep::Decrypt: Provider.DecryptFinal(FContext, Out, OutSize, nullptr, {}, nullptr); break;
      case TContextStep::Sign: Provider.SignFinal(FContext, Out, OutSize, nullptr, {}, nullptr); break;
      case TContextStep::Verify: Code = Provider.VerifyFinal(FContext, Out, OutSize, nullptr, {}, nullptr); break;
    }
  };
  // The context serves one message and is given back whether the last step works or raises. The
  // next operation has to open its own.
  try {
    AppendOutput(Spool, Call);
  } catch (...) {
    ReleaseContext();
    throw;
  }
  ReleaseContext();
  // The provider's number becomes the facade's verdict: 1 is an invalid signature, 2 a missing
  // key, and a value such as 3 falls to the general failure.
  switch (Code) {
    case 0: return pkvrSuccess;
    case 1: return pkvrInvalidSignature;
    case 2: return pkvrKeyNotFound;
    default: return pkvrFailure;
  }
}

void TPublicKeyCrypto::SetKeyMaterial(TPublicKeyMaterial* Value) {
  // While an async operation is pending the change is dropped without an error, because the worker
  // may be reading the field. The encoding, hash and event setters below follow the same rule.
  if (!Busy()) FKeyMaterial = Value;
}

// The base can do neither kind of operation and raises instead of answering false. A subclass has
// to override the one it serves before the public calls get as far as CheckReady.
bool TPublicKeyCrypto::SupportsEncryption() const { Fail("Unsupported operation"); }
bool TPublicKeyCrypto::SupportsSigning() const { Fail("Unsupported operation"); }

void TPublicKeyCrypto::SetInputIsHash(bool Value) {
  if (Busy()) return;
  FInputIsHash = Value;
  // The field feeds the contexts opened later, through WriteContextParams. A context that is
  // already open has to be told separately.
  if (FContext != nullptr) FContext->SetContextProp(CTXPROP_INPUT_IS_HASH, BooleanToPropertyBuffer(Value));
}

void TPublicKeyCrypto::SetInputEncoding(TPublicKeyCryptoEncoding Value) {
  if (!Busy()) FInputEncoding = Value;
}

void TPublicKeyCrypto::SetOutputEncoding(TPublicKeyCryptoEncoding Value) {
  if (!Busy()) FOutputEncoding = Value;
}

int32_t TPublicKeyCrypto::HashAlgorithm() const {
  // A pending operation may be using FContext on the worker thread, so it is not queried and the
  // answer is unknown until the operation has been ended.
  if (Busy()) return ALG_UNKNOWN;
  // An open context is asked in preference to the field, so the answer is what the provider really
  // holds. It keeps the algorithm as an OID, hence the conversion here and the reverse one in
  // SetHashAlgorithm.
  if (FContext != nullptr) return OIDToAlgorithmId(FContext->GetContextProp(CTXPROP_HASH_ALGORITHM, {}), false);
  return FHashAlg;
}

void TPublicKeyCrypto::SetHashAlgorithm(int32_t Value) {
  if (Busy()) return;
  FHashAlg = Value;
  if (FContext != nullptr) FContext->SetContextProp(CTXPROP_HASH_ALGORITHM, HashAlgorithmIdToOID(Value));
}

void TPublicKeyCrypto::SetOnAsyncOperationFinished(TAsyncOperationFinishedEvent Value) {
  if (!Busy()) FOnAsyncOperationFinished = std::move(Value);
}

void TPublicKeyCrypto::WriteContextParams(TRDN& Params) {
  // OpenContext of the RSA and DSA base calls this before it chooses a provider, so what is added
  // here also takes part in that choice. The base adds this one flag; FHashAlg is not among the
  // parameters it writes.
  Params.Add(CTXPROP_INPUT_IS_HASH, BooleanToPropertyBuffer(FInputIsHash));
}

// The operation steps raise by default. A subclass that reports encryption or signing as supported
// must also override the matching Init, Update and Final steps, and EstimateOutputSize, which the
// public calls use as well.
void TPublicKeyCrypto::SignInit(bool) { Fail("Unsupported operation"); }
void TPublicKeyCrypto::SignUpdate(const void*, int32_t) { Fail("Unsupported operation"); }
void TPublicKeyCrypto::SignFinal() { Fail("Unsupported operation"); }
void TPublicKeyCrypto::EncryptInit() { Fail("Unsupported operation"); }
void TPublicKeyCrypto::EncryptUpdate(const void*, int32_t) { Fail("Unsupported operation"); }
void TPublicKeyCrypto::EncryptFinal() { Fail("Unsupported operation"); }
void TPublicKeyCrypto::DecryptInit() { Fail("Unsupported operation"); }
void TPublicKeyCrypto::DecryptUpdate(const void*, int32_t) { Fail("Unsupported operation"); }
void TPublicKeyCrypto::DecryptFinal() { Fail("Unsupported operation"); }
void TPublicKeyCrypto::VerifyInit(bool, const void*, int32_t) { Fail("Unsupported operation"); }
void TPublicKeyCrypto::VerifyUpdate(const void*, int32_t) { Fail("Unsupported operation"); }
TPublicKeyVerificationResult TPublicKeyCrypto::VerifyFinal() { Fail("Unsupported operation"); }
int32_t TPublicKeyCrypto::EstimateOutputSize(const void*, int32_t, TPublicKeyOperation) {
  Fail("Unsupported operation");
}

std::unique_ptr<TKeyMaterial> TPublicKeyCrypto::DecryptKey(const void*, int32_t, TAlgorithmBytes, TAlgorithmBytes) {
  Fail("Unsupported operation");
}

void TPublicKeyCrypto::WriteOutput(const void* Buffer, int32_t Size) {
  // A null Buffer gives an empty span whatever Size says. The output spool of a step that produced
  // nothing can arrive that way.
  const std::span<const uint8_t> In(static_cast<const uint8_t*>(Buffer),
                                    Buffer == nullptr ? 0 : static_cast<size_t>(Size));
  ByteArray Encoded;
  std::span<const uint8_t> Out = In;
  // The encoder carries an incomplete group from one call to the next, so pieces can be of any
  // length. What it still holds comes out when the run is finished, and Out may well be empty
  // here.
  if (FOutputEncoding == pkeBase64) {
    Encoded = FOutB64Ctx.Update(In);
    Out = Encoded;
  }
  if (Out.empty()) return;
  // FOutputIsStream decides where output goes, so each entry point sets it, and FOutputStream
  // where needed, before the first step that can write.
  if (FOutputIsStream)
    FOutputStream->Write(Out.data(), static_cast<int64_t>(Out.size()));
  else
    FOutput.insert(FOutput.end(), Out.begin(), Out.end());
}

TCustomCryptoProvider& TPublicKeyCrypto::SelectCryptoProvider(TPublicKeyOperation Operation, int32_t Algorithm,
                                                              const TRDN* Params) {
  // The order of preference is the explicit provider, then the key's own, then a search by the
  // manager. Each candidate is asked about this operation with this key and these parameters, so a
  // provider that cannot do it is passed over instead of failing the call.
  const int32_t Code = ProviderOperation(Operation);
  TCustomCryptoKey* Key = FKeyMaterial != nullptr ? FKeyMaterial->Key() : nullptr;
  TCustomCryptoProvider* KeyProvider = FKeyMaterial != nullptr ? FKeyMaterial->CryptoProvider() : nullptr;
  if (FCryptoProvider != nullptr && FCryptoProvider->IsOperationSupported(Code, Algorithm, 0, Key, Params))
    return *FCryptoProvider;
  if (FCryptoProviderManager != nullptr) {
    // With an explicit manager, the key's provider must also be one that the manager allows.
    // Without a manager, below, its support for the operation is enough.
    if (KeyProvider != nullptr && FCryptoProviderManager->IsProviderAllowed(*KeyProvider) &&
        KeyProvider->IsOperationSupported(Code, Algorithm, 0, Key, Params))
      return *KeyProvider;
    return FCryptoProviderManager->GetSuitableProvider(Code, Algorithm, 0, Key, Params);
  }
  if (KeyProvider != nullptr && KeyProvider->IsOperationSupported(Code, Algorithm, 0, Key, Params)) return *KeyProvider;
  // The process-wide manager is searched last, after both the given provider and the key's own
  // have been ruled out.
  return DefaultCryptoProviderManager().GetSuitableProvider(Code, Algorithm, 0, Key, Params);
}

void TPublicKeyCrypto::CheckReady(bool Capable, TPart Part) const {
  // This test has to come first. Callers pass "!Busy() && Supports...", so while busy Capable is
  // false without the subclass being asked, and testing it earlier would report an unsupported
  // operation in place of the pending one.
  if (Busy()) Fail("Async operation pending");
  if (!Capable) Fail("Unsupported operation");
  // Part names the half of the key that the operation needs: public to encrypt and verify, secret
  // to decrypt and sign. Having no key material at all gives the same error as lacking that half.
  if (Part == TPart::Public && (FKeyMaterial == nullptr || !FKeyMaterial->PublicKey())) Fail("Public key not found");
  if (Part == TPart::Secret && (FKeyMaterial == nullptr || !FKeyMaterial->SecretKey())) Fail("Secret key not found");
}

void TPublicKeyCrypto::SpoolInput(const void* Buffer, int32_t Size) {
  // A null buffer or a size of zero or less counts as empty input.
  const std::span<const uint8_t> In(static_cast<const uint8_t*>(Buffer),
                                    Buffer == nullptr || Size <= 0 ? 0 : static_cast<size_t>(Size));
  if (FInputEncoding == pkeBinary) {
    FInputSpool.assign(In.begin(), In.end());
    return;
  }
  FInputSpool.clear();
  FInB64Ctx.Reset();
  // The whole input is decoded in one go, and Final checks that it ends properly. On bad input the
  // call raises before any provider context is opened for that data.
  if (!FInB64Ctx.Update(In, FInputSpool) || !FInB64Ctx.Final(FInputSpool)) Fail("Invalid Base64 encoding");
}

void TPublicKeyCrypto::TakeInput(const void* Buffer, int32_t Size, bool Unchanged) {
  // Unchanged is set for detached signatures over a ready hash. Those bytes are taken as they are,
  // even with Base64 input selected, so a 32-byte digest stays 32 bytes and is not decoded as
  // text.
  if (!Unchanged) {
    SpoolInput(Buffer, Size);
    return;
  }
  const auto* P = static_cast<const uint8_t*>(Buffer);
  FInputSpool.assign(P, P + (P == nullptr || Size <= 0 ? 0 : Size));
}

void TPublicKeyCrypto::ResetOutput() {
  // The previous run's output stays in FOutput until this point, which lets EndBuffer be called
  // again for it.
  FOutput.clear();
  if (FOutputEncoding == pkeBase64) FOutB64Ctx.Reset();
}

void TPublicKeyCrypto::FinishOutput() {
  // The last characters exist only once the encoder is told that the data has ended, so this has
  // to follow the operation's Final step.
  if (FOutputEncoding == pkeBase64) {
    const ByteArray Tail = FOutB64Ctx.Final();
    FOutput.insert(FOutput.end(), Tail.begin(), Tail.end());
  }
  // In stream mode WriteOutput has already sent the rest straight to the stream, so what FOutput
  // holds here is the Base64 tail. It is written out and cleared.
  if (FOutputIsStream && !FOutput.empty()) {
    FOutputStream->Write(FOutput.data(), static_cast<int64_t>(FOutput.size()));
    FOutput.clear();
  }
}

void TPublicKeyCrypto::RunPipeline(TPublicKeyOperation Operation) {
  // The input must already be in FInputSpool, decoded, and FOutputIsStream must be set. Each case
  // then runs Init, one Update with all the data and Final.
  ResetOutput();
  const auto* Data = FInputSpool.data();
  const auto Size = static_cast<int32_t>(FInputSpool.size());
  switch (Operation) {
    case pkoEncrypt:
      EncryptInit();
      // Init stays outside the guard, because when it raises there is no started operation for
      // Final to close.
      UpdateThenFinal([&] { EncryptUpdate(Data, Size); }, [&] { EncryptFinal(); });
      break;
    case pkoDecrypt:
      DecryptInit();
      UpdateThenFinal([&] { DecryptUpdate(Data, Size); }, [&] { DecryptFinal(); });
      break;
    // Both kinds of signing land here. Verification does not come through this method, since it
    // has a verdict to return and its Init can settle it early.
    default:
      SignInit(Operation == pkoSignDetached);
      UpdateThenFinal([&] { SignUpdate(Data, Size); }, [&] { SignFinal(); });
      break;
  }
  FinishOutput();
}

bool TPublicKeyCrypto::StartVerify(bool Detached, const void* Signature, int32_t SigSize) {
  try {
    VerifyInit(Detached, Signature, SigSize);
  } catch (const ECryptoProviderInvalidSignatureError&) {
    return false;
  }
  return true;
}

void TPublicKeyCrypto::RunBuffer(TPublicKeyOperation Operation, bool Capable, TPart Part, const void* InBuffer,
                                 int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  CheckReady(Capable, Part);
  TakeInput(InBuffer, InSize, Operation == pkoSignDetached && FInputIsHash);
  // The estimate is made from the decoded input, so Base64 input has to be spooled first.
  int32_t Estimate = EstimateOutputSize(FInputSpool.data(), static_cast<int32_t>(FInputSpool.size()), Operation);
  // Base64 turns every started group of 3 bytes into 4 characters. An estimate of 256 gives 258 /
  // 3 = 86 groups, so 344 characters.
  if (FOutputEncoding == pkeBase64) Estimate = (Estimate + 2) / 3 * 4;
  // A caller passes OutSize 0 to learn the size: it gets the estimate and nothing is run. A
  // non-zero size below the estimate is an error, even if the real output might have fitted.
  if (OutSize < Estimate) {
    if (OutSize != 0) Fail("Output buffer is too small");
    OutSize = Estimate;
    return;
  }
  FOutputIsStream = false;
  RunPipeline(Operation);
  // The estimate comes from the subclass and the real output from the provider, so the length is
  // checked again before the copy; otherwise a low estimate would write past OutBuffer.
  if (static_cast<int64_t>(FOutput.size()) > OutSize) Fail("Internal error");
  if (!FOutput.empty()) std::memcpy(OutBuffer, FOutput.data(), FOutput.size());
  OutSize = static_cast<int32_t>(FOutput.size());
}

void TPublicKeyCrypto::Encrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunBuffer(pkoEncrypt, !Busy() && SupportsEncryption(), TPart::Public, InBuffer, InSize, OutBuffer, OutSize);
}

void TPublicKeyCrypto::Decrypt(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunBuffer(pkoDecrypt, !Busy() && SupportsEncryption(), TPart::Secret, InBuffer, InSize, OutBuffer, OutSize);
}

void TPublicKeyCrypto::Sign(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunBuffer(pkoSign, !Busy() && SupportsSigning(), TPart::Secret, InBuffer, InSize, OutBuffer, OutSize);
}

void TPublicKeyCrypto::SignDetached(const void* InBuffer, int32_t InSize, void* OutBuffer, int32_t& OutSize) {
  RunBuffer(pkoSignDetached, !Busy() && SupportsSigning(), TPart::Secret, InBuffer, InSize, OutBuffer, OutSize);
}

TPublicKeyVerificationResult TPublicKeyCrypto::Verify(const void* InBuffer, int32_t InSize, void* OutBuffer,
                                                      int32_t& OutSize) {
  // Verification follows the size protocol of RunBuffer but has its own body, because it returns a
  // verdict as well as the content.
  CheckReady(!Busy() && SupportsSigning(), TPart::Public);
  SpoolInput(InBuffer, InSize);
  int32_t Estimate = EstimateOutputSize(FInputSpool.data(), static_cast<int32_t>(FInputSpool.size()), pkoVerify);
  if (FOutputEncoding == pkeBase64) Estimate = (Estimate + 2) / 3 * 4;
  if (OutSize < Estimate) {
    if (OutSize != 0) Fail("Output buffer is too small");
    OutSize = Estimate;
    // A size query returns pkvrFailure too, although nothing has been verified. The caller tells
    // the two apart by the OutSize it passed in.
    return pkvrFailure;
  }
  FOutputIsStream = false;
  ResetOutput();
  if (!StartVerify(false, nullptr, 0)) return pkvrInvalidSignature;
  const auto Result =
      UpdateThenFinal([&] { VerifyUpdate(FInputSpool.data(), static_cast<int32_t>(FInputSpool.size())); },
                      [&] { return VerifyFinal(); });
  FinishOutput();
  if (static_cast<int64_t>(FOutput.size()) > OutSize) Fail("Internal error");
  // The content is copied out whatever the verdict, so the caller has to look at the result before
  // using it.
  if (!FOutput.empty()) std::memcpy(OutBuffer, FOutput.data(), FOutput.size());
  OutSize = static_cast<int32_t>(FOutput.size());
  return Result;
}

TPublicKeyVerificationResult TPublicKeyCrypto::VerifyDetached(const void* InBuffer, int32_t InSize,
                                                              const void* SigBuffer, int32_t SigSize) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Public);
  // The signature passes through the same spool as the message. VerifyInit must be done with those
  // bytes when it returns, because TakeInput below overwrites them.
  SpoolInput(SigBuffer, SigSize);
  FOutputIsStream = false;
  if (!StartVerify(true, FInputSpool.data(), static_cast<int32_t>(FInputSpool.size()))) return pkvrInvalidSignature;
  TakeInput(InBuffer, InSize, FInputIsHash);
  return UpdateThenFinal([&] { VerifyUpdate(FInputSpool.data(), static_cast<int32_t>(FInputSpool.size())); },
                         [&] { return VerifyFinal(); });
}

void TPublicKeyCrypto::RunWholeStream(TPublicKeyOperation Operation, platform::TStream& InStream,
                                      platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsEncryption(), Operation == pkoEncrypt ? TPart::Public : TPart::Secret);
  // The value is not used. The call lets a subclass that raises for this operation do so before
  // the stream is read.
  EstimateOutputSize(nullptr, Count, Operation);
  StreamWhole(InStream, OutStream, Count, Operation);
}

void TPublicKeyCrypto::StreamWhole(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count,
                                   TPublicKeyOperation Operation) {
  FOutputStream = &OutStream;
  FOutputIsStream = true;
  // Encryption and decryption read the whole input into memory and feed it as one update, while
  // signing and verifying go through RunChunkedStream in pieces.
  const ByteArray Data = InStream.ReadBytes(RemainingCount(InStream, Count));
  SpoolInput(Data.data(), static_cast<int32_t>(Data.size()));
  RunPipeline(Operation);
}

void TPublicKeyCrypto::Encrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  RunWholeStream(pkoEncrypt, InStream, OutStream, Count);
}

void TPublicKeyCrypto::Decrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  RunWholeStream(pkoDecrypt, InStream, OutStream, Count);
}

TPublicKeyVerificationResult TPublicKeyCrypto::RunChunkedStream(TPublicKeyOperation Operation,
                                                                platform::TStream& InStream,
                                                                platform::TStream* OutStream, int32_t Count) {
  // Count must already be resolved here: zero now means no data, not the rest of the stream. Init
  // and Final still run for it, so empty input can be signed or verified.
  const bool Signing = Operation == pkoSign || Operation == pkoSignDetached;
  const bool Detached = Operation == pkoSignDetached || Operation == pkoVerifyDetached;
  if (Signing) EstimateOutputSize(nullptr, Count, Operation);
  if (Operation == pkoVerifyDetached) {
    // A detached check gives a verdict and no content. OutStream is null in this case, so nothing
    // below may write to it.
    FOutputIsStream = false;
  } else {
    FOutputStream = OutStream;
    FOutputIsStream = true;
    if (Operation == pkoSignDetached) FOutput.clear();
    if (FOutputEncoding == pkeBase64) FOutB64Ctx.Reset();
  }
  // A ready hash for a detached operation is raw bytes in any input encoding, the same exception
  // that TakeInput makes for buffers.
  const bool Decode = FInputEncoding == pkeBase64 && !(Detached && FInputIsHash);
  if (Decode) FInB64Ctx.Reset();

  switch (Operation) {
    case pkoSign: SignInit(false); break;
    case pkoSignDetached: SignInit(true); break;
    case pkoVerify: VerifyInit(false, nullptr, 0); break;
    // VerifyDetachedStream has left the decoded signature in FInputSpool. The loop below reads
    // into a buffer of its own, so the spool stays intact while the message is fed.
    default: VerifyInit(true, FInputSpool.data(), static_cast<int32_t>(FInputSpool.size())); break;
  }
  const auto Update = [&](const uint8_t* Data, size_t Size) {
    if (Signing)
      SignUpdate(Data, static_cast<int32_t>(Size));
    else
      VerifyUpdate(Data, static_cast<int32_t>(Size));
  };
  const auto Feed = [&] {
    // Short input gets a buffer of just its own size; longer input is read in steps of
    // StreamChunkSize.
    ByteArray Chunk(static_cast<size_t>(std::min(Count, StreamChunkSize)));
    ByteArray Decoded;
    while (Count > 0) {
      const int64_t Got = InStream.Read(Chunk.data(), std::min(Count, StreamChunkSize));
      if (Got <= 0) break;  // the stream ended early: that is the end of the data
      // A Base64 group can be split between two reads. FInB64Ctx keeps the unfinished part, so
      // Decoded may be empty for a chunk, and then no update is made.
      if (Decode) {
        Decoded.clear();
        if (!FInB64Ctx.Update(std::span<const uint8_t>(Chunk.data(), static_cast<size_t>(Got)), Decoded))
          Fail("Invalid Base64 encoding");
        if (!Decoded.empty()) Update(Decoded.data(), Decoded.size());
      } else {
        Update(Chunk.data(), static_cast<size_t>(Got));
      }
      // Count goes down by the bytes read, not by the decoded ones. With 100 left and a read of
      // 60, the next read asks for at most 40.
      Count -= static_cast<int32_t>(Got);
    }
    // Unfinished Base64 shows up only at the end of the input. Raising it inside Feed means that
    // the operation is still closed, through UpdateThenFinal.
    if (Decode) {
      Decoded.clear();
      if (!FInB64Ctx.Final(Decoded)) Fail("Invalid Base64 encoding");
      if (!Decoded.empty()) Update(Decoded.data(), Decoded.size());
    }
  };
  const auto Final = [&] {
    TPublicKeyVerificationResult Result = pkvrSuccess;
    if (Signing)
      SignFinal();
    else
      Result = VerifyFinal();
    // SignFinal or VerifyFinal may still emit output through the encoder, so the encoder is closed
    // after them. The tail goes directly to the stream, without passing through FOutput as it does
    // in FinishOutput.
    if (FOutputEncoding == pkeBase64 && Operation != pkoVerifyDetached) {
      const ByteArray Tail = FOutB64Ctx.Final();
      if (!Tail.empty()) OutStream->Write(Tail.data(), static_cast<int64_t>(Tail.size()));
    }
    return Result;
  };
  return UpdateThenFinal(Feed, Final);
}

void TPublicKeyCrypto::Sign(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Secret);
  // Count is resolved from the stream's position now, before anything is read from it.
  RunChunkedStream(pkoSign, InStream, &OutStream, RemainingCount(InStream, Count));
}

void TPublicKeyCrypto::SignDetached(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Secret);
  RunChunkedStream(pkoSignDetached, InStream, &OutStream, RemainingCount(InStream, Count));
}

TPublicKeyVerificationResult TPublicKeyCrypto::Verify(platform::TStream& InStream, platform::TStream& OutStream,
                                                      int32_t Count) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Public);
  return RunChunkedStream(pkoVerify, InStream, &OutStream, RemainingCount(InStream, Count));
}

TPublicKeyVerificationResult TPublicKeyCrypto::VerifyDetached(platform::TStream& InStream, platform::TStream& SigStream,
                                                              int32_t InCount, int32_t SigCount) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Public);
  return VerifyDetachedStream(InStream, SigStream, InCount, SigCount);
}

TPublicKeyVerificationResult TPublicKeyCrypto::VerifyDetachedStream(platform::TStream& InStream,
                                                                    platform::TStream& SigStream, int32_t InCount,
                                                                    int32_t SigCount) {
  const int32_t Count = RemainingCount(InStream, InCount);
  const ByteArray Signature = SigStream.ReadBytes(RemainingCount(SigStream, SigCount));
  // The signature follows the input encoding like any other input, so it is Base64 text when that
  // is selected. It is read whole, while the message is streamed.
  SpoolInput(Signature.data(), static_cast<int32_t>(Signature.size()));
  return RunChunkedStream(pkoVerifyDetached, InStream, nullptr, Count);
}

TPublicKeyVerificationResult TPublicKeyCrypto::RunSpooled(TPublicKeyOperation Operation) {
  FOutputIsStream = false;
  // Data and Size are closures so that the spool is looked at when the update runs.
  const auto Data = [&] { return FInputSpool.data(); };
  const auto Size = [&] { return static_cast<int32_t>(FInputSpool.size()); };
  switch (Operation) {
    case pkoVerify: {
      // These are the steps of the synchronous Verify without the copy at the end. The content
      // waits in FOutput until EndVerify collects it.
      ResetOutput();
      if (!StartVerify(false, nullptr, 0)) return pkvrInvalidSignature;
      const auto Result = UpdateThenFinal([&] { VerifyUpdate(Data(), Size()); }, [&] { return VerifyFinal(); });
      FinishOutput();
      return Result;
    }
    case pkoVerifyDetached:
      // The Begin call ran VerifyInit.
      return UpdateThenFinal([&] { VerifyUpdate(Data(), Size()); }, [&] { return VerifyFinal(); });
    case pkoDecryptKey: return pkvrSuccess;
    default: RunPipeline(Operation); return pkvrSuccess;
  }
}

void TPublicKeyCrypto::StartAsync(TPublicKeyOperation Operation, bool OutputIsStream,
                                  std::function<TPublicKeyVerificationResult()> Work) {
  // A finished worker of an earlier operation has ended its body; joining it is immediate.
  FWorkingThread.reset();
  // The flag goes up before the worker starts, so the setters and new operations are refused from
  // the first moment that the worker can touch the fields. The End calls or CancelAsyncOperation
  // lower it again; the worker does not.
  FBusy = true;
  FOutputIsStream = OutputIsStream;
  // Remembers which form of the End call fits: EndBuffer refuses an operation begun on streams.
  FAsyncStreamInput = OutputIsStream;
  FAsyncOperationFinished = false;
  FAsyncOperationSucceeded = false;
  FAsyncOperationError.clear();
  FAsyncOperation = Operation;
  // The verdict starts as a failure, so work that raises cannot leave an earlier success behind.
  FVerificationResult = pkvrFailure;
  FWorkingThread = std::make_unique<TPublicKeyCryptoWorkingThread>();
  FWorkingThread->Start([this, Work = std::move(Work)](TPublicKeyCryptoWorkingThread&) {
    bool Success = false;
    try {
      FVerificationResult = Work();
      Success = true;
    } catch (const std::exception& E) {
      // The worker keeps the message instead of letting the exception leave the thread.
      // CheckAsyncSucceeded raises it again on the thread that ends the operation.
      FAsyncOperationError = E.what();
    } catch (...) {
      FAsyncOperationError.clear();
    }
    // The outcome is stored before the handler is called, and the finished flag is set after it
    // returns. The handler runs on the worker thread while the operation is still busy, so the
    // setters have no effect from within it.
    FAsyncOperationSucceeded = Success;
    if (FOnAsyncOperationFinished) FOnAsyncOperationFinished(this, Success);
    FAsyncOperationFinished = true;
  });
}

void TPublicKeyCrypto::BeginBuffer(TPublicKeyOperation Operation, bool Capable, TPart Part, const void* InBuffer,
                                   int32_t InSize) {
  CheckReady(Capable, Part);
  // The input is checked, copied and decoded on the caller's thread. Bad input raises from the
  // Begin call itself, and the caller's buffer is not needed after it returns.
  TakeInput(InBuffer, InSize, Operation == pkoSignDetached && FInputIsHash);
  EstimateOutputSize(FInputSpool.data(), static_cast<int32_t>(FInputSpool.size()), Operation);
  StartAsync(Operation, false, [this, Operation] { return RunSpooled(Operation); });
}

void TPublicKeyCrypto::BeginEncrypt(const void* InBuffer, int32_t InSize) {
  BeginBuffer(pkoEncrypt, !Busy() && SupportsEncryption(), TPart::Public, InBuffer, InSize);
}

void TPublicKeyCrypto::BeginDecrypt(const void* InBuffer, int32_t InSize) {
  BeginBuffer(pkoDecrypt, !Busy() && SupportsEncryption(), TPart::Secret, InBuffer, InSize);
}

void TPublicKeyCrypto::BeginSign(const void* InBuffer, int32_t InSize) {
  BeginBuffer(pkoSign, !Busy() && SupportsSigning(), TPart::Secret, InBuffer, InSize);
}

void TPublicKeyCrypto::BeginSignDetached(const void* InBuffer, int32_t InSize) {
  BeginBuffer(pkoSignDetached, !Busy() && SupportsSigning(), TPart::Secret, InBuffer, InSize);
}

void TPublicKeyCrypto::BeginVerify(const void* InBuffer, int32_t InSize) {
  BeginBuffer(pkoVerify, !Busy() && SupportsSigning(), TPart::Public, InBuffer, InSize);
}

void TPublicKeyCrypto::BeginVerifyDetached(const void* InBuffer, int32_t InSize, const void* SigBuffer,
                                           int32_t SigSize) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Public);
  SpoolInput(SigBuffer, SigSize);
  // Init runs here and not in the worker because the spool holds the signature only until the next
  // line replaces it with the message. An invalid signature found at this point is raised as an
  // exception, not kept as a verdict.
  VerifyInit(true, FInputSpool.data(), static_cast<int32_t>(FInputSpool.size()));
  TakeInput(InBuffer, InSize, FInputIsHash);
  StartAsync(pkoVerifyDetached, false, [this] { return RunSpooled(pkoVerifyDetached); });
}

void TPublicKeyCrypto::BeginEncrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsEncryption(), TPart::Public);
  EstimateOutputSize(nullptr, Count, pkoEncrypt);
  // The streams are captured by reference, so both must stay alive until the operation has been
  // ended or cancelled, and the caller should leave them alone meanwhile. The other stream forms
  // below have the same condition.
  StartAsync(pkoEncrypt, true, [this, &InStream, &OutStream, Count] {
    StreamWhole(InStream, OutStream, Count, pkoEncrypt);
    return pkvrSuccess;
  });
}

void TPublicKeyCrypto::BeginDecrypt(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsEncryption(), TPart::Secret);
  EstimateOutputSize(nullptr, Count, pkoDecrypt);
  StartAsync(pkoDecrypt, true, [this, &InStream, &OutStream, Count] {
    StreamWhole(InStream, OutStream, Count, pkoDecrypt);
    return pkvrSuccess;
  });
}

void TPublicKeyCrypto::BeginSign(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Secret);
  EstimateOutputSize(nullptr, Count, pkoSign);
  StartAsync(pkoSign, true, [this, &InStream, &OutStream, Count] {
    // A Count of 0 is resolved on the worker, from the position that the stream has when the work
    // starts.
    return RunChunkedStream(pkoSign, InStream, &OutStream, RemainingCount(InStream, Count));
  });
}

void TPublicKeyCrypto::BeginSignDetached(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Secret);
  EstimateOutputSize(nullptr, Count, pkoSignDetached);
  StartAsync(pkoSignDetached, true, [this, &InStream, &OutStream, Count] {
    return RunChunkedStream(pkoSignDetached, InStream, &OutStream, RemainingCount(InStream, Count));
  });
}

void TPublicKeyCrypto::BeginVerify(platform::TStream& InStream, platform::TStream& OutStream, int32_t Count) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Public);
  EstimateOutputSize(nullptr, Count, pkoVerify);
  StartAsync(pkoVerify, true, [this, &InStream, &OutStream, Count] {
    return RunChunkedStream(pkoVerify, InStream, &OutStream, RemainingCount(InStream, Count));
  });
}

void TPublicKeyCrypto::BeginVerifyDetached(platform::TStream& InStream, platform::TStream& SigStream, int32_t InCount,
                                           int32_t SigCount) {
  CheckReady(!Busy() && SupportsSigning(), TPart::Public);
  // The operation counts as a stream one although it writes no output. The signature is read and
  // Init is run on the worker, unlike in the buffer form.
  StartAsync(pkoVerifyDetached, true, [this, &InStream, &SigStream, InCount, SigCount] {
    return VerifyDetachedStream(InStream, SigStream, InCount, SigCount);
  });
}

void TPublicKeyCrypto::WaitForWorker() {
  if (FWorkingThread) FWorkingThread->Join();
}

void TPublicKeyCrypto::CheckAsyncSucceeded() {
  // The worker must have been joined before this is asked, since the flag is false while the work
  // is still running.
  if (FAsyncOperationSucceeded.load()) return;
  // A failed operation is over: busy is cleared before the throw, so the facade can be used again
  // without a further End or Cancel call.
  FBusy = false;
  FWorkingThread.reset();
  if (!FAsyncOperationError.empty()) throw EPublicKeyCryptoAsyncError(FAsyncOperationError);
  throw EPublicKeyCryptoAsyncError("Async operation failed");
}

bool TPublicKeyCrypto::EndBuffer(TPublicKeyOperation Operation, void* OutBuffer, int32_t& OutSize) {
  if (!Busy()) Fail("No async operation pending");
  // Calling the wrong End leaves the operation pending, and the matching one can still be called.
  if (FAsyncStreamInput || FAsyncOperation != Operation) Fail("Incorrect function call");
  WaitForWorker();
  CheckAsyncSucceeded();
  // For 256 bytes of output, OutSize 0 is set to 256 and the call returns false; OutSize 100
  // raises; 256 copies the data and returns true. In the first two cases the operation stays
  // pending and keeps its output, so the caller can come back with a larger buffer.
  if (static_cast<int64_t>(FOutput.size()) > OutSize) {
    if (OutSize != 0) Fail("Output buffer is too small");
    OutSize = static_cast<int32_t>(FOutput.size());
    return false;
  }
  if (!FOutput.empty()) std::memcpy(OutBuffer, FOutput.data(), FOutput.size());
  OutSize = static_cast<int32_t>(FOutput.size());
  FWorkingThread.reset();
  FBusy = false;
  return true;
}

TPublicKeyVerificationResult TPublicKeyCrypto::EndStream(TPublicKeyOperation Operation) {
  if (!Busy()) Fail("No async operation pending");
  // Detached verification has no output to hand over, so this one form ends both its buffer and
  // its stream operations.
  if ((Operation != pkoVerifyDetached && !FAsyncStreamInput) || FAsyncOperation != Operation)
    Fail("Incorrect function call");
  WaitForWorker();
  CheckAsyncSucceeded();
  FWorkingThread.reset();
  FBusy = false;
  // The value was written by the worker and is read after the join. For operations other than
  // verification it is pkvrSuccess, which the void End calls drop.
  return FVerificationResult;
}

bool TPublicKeyCrypto::EndEncrypt(void* OutBuffer, int32_t& OutSize) {
  return EndBuffer(pkoEncrypt, OutBuffer, OutSize);
}
bool TPublicKeyCrypto::EndDecrypt(void* OutBuffer, int32_t& OutSize) {
  return EndBuffer(pkoDecrypt, OutBuffer, OutSize);
}
bool TPublicKeyCrypto::EndSign(void* OutBuffer, int32_t& OutSize) { return EndBuffer(pkoSign, OutBuffer, OutSize); }
bool TPublicKeyCrypto::EndSignDetached(void* OutBuffer, int32_t& OutSize) {
  return EndBuffer(pkoSignDetached, OutBuffer, OutSize);
}
bool TPublicKeyCrypto::EndVerify(void* OutBuffer, int32_t& OutSize, TPublicKeyVerificationResult& VerificationResult) {
  const bool Done = EndBuffer(pkoVerify, OutBuffer, OutSize);
  // The verdict is handed over together with the content. After a size query the caller's variable
  // is left untouched.
  if (Done) VerificationResult = FVerificationResult;
  return Done;
}
void TPublicKeyCrypto::EndEncrypt() { EndStream(pkoEncrypt); }
void TPublicKeyCrypto::EndDecrypt() { EndStream(pkoDecrypt); }
void TPublicKeyCrypto::EndSign() { EndStream(pkoSign); }
void TPublicKeyCrypto::EndSignDetached() { EndStream(pkoSignDetached); }
TPublicKeyVerificationResult TPublicKeyCrypto::EndVerify() { return EndStream(pkoVerify); }
TPublicKeyVerificationResult TPublicKeyCrypto::EndVerifyDetached() { return EndStream(pkoVerifyDetached); }

void TPublicKeyCrypto::CancelAsyncOperation() {
  // The outcome is dropped, including an error that the worker recorded, because
  // CheckAsyncSucceeded is not called. Busy is cleared last, once the worker object is gone.
  if (Busy() && FWorkingThread) FWorkingThread->WaitFor();
  FWorkingThread.reset();
  FBusy = false;
}

}  // namespace corvane::crypto
