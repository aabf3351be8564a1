// Asynchronous facade operations: the same results as the synchronous ones, the busy and
// pending rules, cancel, and failures reported at End.
#include <gtest/gtest.h>

#include "PKFacadeSupport.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "crypto/primitives/AlgorithmIds.h"

namespace corvane::crypto::test {
namespace {

// Generated on first use and then shared by the RSA tests in this file, so a test must not change
// it.
TRSAKeyMaterial& AsyncRSAKey() {
  static const auto Key = [] {
    auto K = std::make_unique<TRSAKeyMaterial>(&PKProvider());
    K->Generate(512);
    return K;
  }();
  return *Key;
}

// EndSignDetached after a size query, as a caller uses it.
ByteArray EndSignDetachedBytes(TPublicKeyCrypto& Crypto) {
  int32_t Size = 0;
  // Size 0 makes this a query: it returns false, fills in Size and leaves the operation pending,
  // which is why Busy still holds.
  EXPECT_FALSE(Crypto.EndSignDetached(nullptr, Size));
  EXPECT_TRUE(Crypto.Busy());
  ByteArray Out(static_cast<size_t>(Size));
  // This call delivers the bytes and ends the operation. Size now holds the count written, and the
  // array is cut to it.
  EXPECT_TRUE(Crypto.EndSignDetached(Out.data(), Size));
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

TEST(PublicKeyCryptoAsyncTest, RSABufferOperationsMatchSynchronousOnes) {
  TRSAPublicKeyCrypto Crypto(ALG_SIG_SHA256_RSA, &PKProvider());
  Crypto.SetKeyMaterial(&AsyncRSAKey());
  const ByteArray Message = Msg("asynchronous message");
  // The synchronous signature can serve as the expected value only because signing the same
  // message again with this key gives the same bytes.
  const ByteArray Expected = SignDetachedBytes(Crypto, Message);

  bool Notified = false;
  Crypto.SetOnAsyncOperationFinished([&](const void* Sender, bool Success) {
    Notified = Sender == &Crypto && Success;
  });
  Crypto.BeginSignDetached(Message.data(), static_cast<int32_t>(Message.size()));
  EXPECT_TRUE(Crypto.Busy());
  EXPECT_EQ(ErrorOf([&] { SignDetachedBytes(Crypto, Message); }), "Async operation pending");
  EXPECT_EQ(ErrorOf([&] { Crypto.BeginSign(Message.data(), 1); }), "Async operation pending");
  // A non-zero Size that is too small raises even with a null buffer, since only 0 asks. End must
  // also match its Begin in operation and form: the overload without arguments belongs to streams.
  // None of these errors ends the operation, as the successful End below shows.
  int32_t Small = 1;
  EXPECT_EQ(ErrorOf([&] { Crypto.EndEncrypt(nullptr, Small); }), "Incorrect function call");
  EXPECT_EQ(ErrorOf([&] { Crypto.EndSignDetached(); }), "Incorrect function call");
  EXPECT_EQ(ErrorOf([&] { Crypto.EndSignDetached(nullptr, Small); }), "Output buffer is too small");
  EXPECT_EQ(EndSignDetachedBytes(Crypto), Expected);
  EXPECT_TRUE(Notified);
  EXPECT_FALSE(Crypto.Busy());
  // Delivery used up the result, so a second End finds nothing pending.
  EXPECT_EQ(ErrorOf([&] { EndSignDetachedBytes(Crypto); }), "No async operation pending");

  const ByteArray Other = Msg("another message");
  // One message fits the signature and the other does not, so both verdicts are compared with the
  // synchronous ones.
  for (const ByteArray* Data : {&Message, &Other}) {
    const TPublicKeyVerificationResult Sync = VerifyDetachedBytes(Crypto, *Data, Expected);
    Crypto.BeginVerifyDetached(Data->data(), static_cast<int32_t>(Data->size()), Expected.data(),
                               static_cast<int32_t>(Expected.size()));
    EXPECT_EQ(Crypto.EndVerifyDetached(), Sync);
  }

  TRSAPublicKeyCrypto Cipher(&PKProvider());
  Cipher.SetKeyMaterial(&AsyncRSAKey());
  Cipher.BeginEncrypt(Message.data(), static_cast<int32_t>(Message.size()));
  int32_t Size = 0;
  EXPECT_FALSE(Cipher.EndEncrypt(nullptr, Size));
  ByteArray Encrypted(static_cast<size_t>(Size));
  ASSERT_TRUE(Cipher.EndEncrypt(Encrypted.data(), Size));
  Encrypted.resize(static_cast<size_t>(Size));
  Cipher.BeginDecrypt(Encrypted.data(), static_cast<int32_t>(Encrypted.size()));
  // An RSA plaintext is never longer than its ciphertext, so this buffer is large enough without a
  // size query. Size then shrinks to the 20 bytes of the message.
  ByteArray Decrypted(Encrypted.size());
  Size = static_cast<int32_t>(Decrypted.size());
  ASSERT_TRUE(Cipher.EndDecrypt(Decrypted.data(), Size));
  Decrypted.resize(static_cast<size_t>(Size));
  EXPECT_EQ(Decrypted, Message);

  // A failed operation reports the provider's message at End and leaves the facade idle.
  ByteArray Garbage(Encrypted.size(), 0x01);
  Cipher.BeginDecrypt(Garbage.data(), static_cast<int32_t>(Garbage.size()));
  Size = static_cast<int32_t>(Garbage.size());
  // Written out instead of using ErrorOf because the exception type and its match with
  // AsyncOperationError are checked too.
  try {
    Cipher.EndDecrypt(Garbage.data(), Size);
    ADD_FAILURE() << "decrypting garbage succeeded";
  } catch (const EPublicKeyCryptoAsyncError& E) {
    EXPECT_FALSE(std::string(E.what()).empty());
    EXPECT_EQ(E.what(), Cipher.AsyncOperationError());
  }
  // The failed End has already finished the operation; no cancel is needed before the next Begin.
  EXPECT_FALSE(Cipher.Busy());
}

TEST(PublicKeyCryptoAsyncTest, StreamOperationsAndCancel) {
  TRSAPublicKeyCrypto Crypto(ALG_SIG_SHA1_RSA, &PKProvider());
  Crypto.SetKeyMaterial(&AsyncRSAKey());
  const ByteArray Message = Msg("streamed message");
  const ByteArray Expected = SignDetachedBytes(Crypto, Message);
  platform::TMemoryStream In, Out;
  In.Write(Message.data(), static_cast<int64_t>(Message.size()));
  // Writing leaves the position at the end, and the operation has to read from the start.
  In.SetPosition(0);
  Crypto.BeginSignDetached(In, Out, 0);
  int32_t Size = 0;
  // The signature goes to Out, so the buffer form of End is refused. The operation stays pending
  // for the right form on the next line.
  EXPECT_EQ(ErrorOf([&] { Crypto.EndSignDetached(nullptr, Size); }), "Incorrect function call");
  Crypto.EndSignDetached();
  EXPECT_FALSE(Crypto.Busy());
  EXPECT_EQ(Out.Bytes(), Expected);

  // Signing has consumed the stream, so it is rewound before the same message is verified.
  In.SetPosition(0);
  platform::TMemoryStream Sig;
  Sig.Write(Expected.data(), static_cast<int64_t>(Expected.size()));
  Sig.SetPosition(0);
  Crypto.BeginVerifyDetached(In, Sig, 0, 0);
  EXPECT_EQ(Crypto.EndVerifyDetached(), pkvrSuccess);

  // Cancel drops the result; with nothing pending it only clears Busy.
  Crypto.BeginSignDetached(Message.data(), static_cast<int32_t>(Message.size()));
  Crypto.CancelAsyncOperation();
  EXPECT_FALSE(Crypto.Busy());
  EXPECT_EQ(ErrorOf([&] { Crypto.EndSignDetached(nullptr, Size); }), "No async operation pending");
  Crypto.CancelAsyncOperation();
  EXPECT_FALSE(Crypto.Busy());
  // A cancelled facade keeps its key and algorithm and still gives the same signature.
  EXPECT_EQ(SignDetachedBytes(Crypto, Message), Expected);

  // A facade that goes while its operation runs waits for it.
  auto Doomed = std::make_unique<TRSAPublicKeyCrypto>(ALG_SIG_SHA1_RSA, &PKProvider());
  Doomed->SetKeyMaterial(&AsyncRSAKey());
  Doomed->BeginSignDetached(Message.data(), static_cast<int32_t>(Message.size()));
  // There is no assertion: the test passes if the destructor returns without a crash or a hang.
  // Message and the shared key both outlive the facade, so the running operation keeps valid
  // input.
  Doomed.reset();
}

TEST(PublicKeyCryptoAsyncTest, DSASignAndVerify) {
  TDSAKeyMaterial Key(&PKProvider());
  const ByteArray Der = ReadFixture("dsa1024.der");
  Key.LoadSecret(Der.data(), static_cast<int32_t>(Der.size()));
  TDSAPublicKeyCrypto Crypto(&PKProvider());
  Crypto.SetKeyMaterial(&Key);
  const ByteArray Message = Msg("dsa message");
  Crypto.BeginSignDetached(Message.data(), static_cast<int32_t>(Message.size()));
  // DSA uses a fresh random number for each signature, so there are no expected bytes to compare
  // with; the signature is checked by verifying it, first synchronously and then asynchronously.
  const ByteArray Sig = EndSignDetachedBytes(Crypto);
  EXPECT_EQ(VerifyDetachedBytes(Crypto, Message, Sig), pkvrSuccess);
  Crypto.BeginVerifyDetached(Message.data(), static_cast<int32_t>(Message.size()), Sig.data(),
                             static_cast<int32_t>(Sig.size()));
  EXPECT_EQ(Crypto.EndVerifyDetached(), pkvrSuccess);
  const ByteArray Other = Msg("other message");
  Crypto.BeginVerifyDetached(Other.data(), static_cast<int32_t>(Other.size()), Sig.data(),
                             static_cast<int32_t>(Sig.size()));
  // A well-formed signature over another message is a verdict returned by End, not a failure that
  // it throws.
  EXPECT_EQ(Crypto.EndVerifyDetached(), pkvrInvalidSignature);
}

}  // namespace
}  // namespace corvane::crypto::test
