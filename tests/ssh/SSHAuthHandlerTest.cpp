// Authentication handlers on the endpoint: the container's list, and the questions the engine
// puts to the handlers during key exchange (host key, its blob, the signature's hash, the
// signature) and public-key authentication (the key of a blob, the signature check), in order,
// with the values the engine has; the first answer decides, without one the engine's own
// procedure runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "crypto/framework/facades/HashFunction.h"
#include "ssh/SSHAuthHandler.h"
#include "tests/ssh/TestSSHSession.h"

namespace corvane::ssh::test {
namespace {

// Records every question and answers only what it was given.
struct TRecordingHandler : TSSHAuthHandler {
  int32_t FindHostKey(TSSHClass& Endpoint, TSSHPublicKeyAlgorithm Algorithm) override {
    Seen(Endpoint, "FindHostKey " + std::to_string(Algorithm));
    const auto Found = HostKeys.find(Algorithm);
    return Found == HostKeys.end() ? -1 : Found->second;
  }
  ByteArray GetKeyBlob(TSSHClass& Endpoint, const TSSHKey&) override {
    Seen(Endpoint, "GetKeyBlob");
    return Blob;
  }
  std::optional<int32_t> GetSignatureHash(TSSHClass& Endpoint, int32_t KeyIndex) override {
    Seen(Endpoint, "GetSignatureHash " + std::to_string(KeyIndex));
    return Hash;
  }
  ByteArray SignExchangeHash(TSSHClass& Endpoint, std::span<const uint8_t> Digest, int32_t HashAlgorithm,
                             int32_t KeyIndex) override {
    Seen(Endpoint, "SignExchangeHash " + std::to_string(HashAlgorithm) + " " + std::to_string(KeyIndex));
    SignedDigest.assign(Digest.begin(), Digest.end());
    return Signature;
  }
  std::unique_ptr<TSSHKey> KeyFromBlob(TSSHClass& Endpoint, std::string_view Name, std::span<const uint8_t> Blob) override {
    Seen(Endpoint, "KeyFromBlob " + std::string(Name));
    KeyBlob.assign(Blob.begin(), Blob.end());
    if (!GivesKey) return nullptr;
    auto Key = std::make_unique<TSSHKey>();
    Key->LoadPublicKey(FixturePath("rsa-pem.pub"));
    return Key;
  }
  std::optional<bool> CheckSignature(TSSHClass& Endpoint, std::string_view Name, std::span<const uint8_t>,
                                     std::span<const uint8_t> Signature, std::span<const uint8_t> Digest) override {
    Seen(Endpoint, "CheckSignature " + std::string(Name));
    CheckedSignature.assign(Signature.begin(), Signature.end());
    CheckedDigest.assign(Digest.begin(), Digest.end());
    return Valid;
  }

  void Seen(TSSHClass& Endpoint, std::string Call) {
    EXPECT_EQ(&Endpoint, Expected);
    Calls.push_back(std::move(Call));
  }

  TSSHClass* Expected = nullptr;
  std::vector<std::string> Calls;
  std::map<int32_t, int32_t> HostKeys;
  ByteArray Blob, Signature, SignedDigest, KeyBlob, CheckedSignature, CheckedDigest;
  std::optional<int32_t> Hash;
  bool GivesKey = false;
  std::optional<bool> Valid;
};

TEST(SSHAuthHandlers, TheEndpointKeepsItsList) {
  TTestSSHClient Client(FixturePath("rsa-pem"));
  ISSHAuthHandlerContainer& Container = Client.Server;
  EXPECT_EQ(&Container.GetSSHClass(), &Client.Server);
  TRecordingHandler A, B;
  EXPECT_EQ(Container.GetAuthHandler(0), nullptr);
  EXPECT_EQ(Container.AddAuthHandler(&A), 0);
  EXPECT_EQ(Container.AddAuthHandler(&B), 1);
  EXPECT_EQ(Container.AddAuthHandler(&A), 0);  // held already
  EXPECT_EQ(Container.GetAuthHandler(1), &B);
  EXPECT_EQ(Container.GetAuthHandler(2), nullptr);
  EXPECT_EQ(Container.GetAuthHandler(-1), nullptr);
  EXPECT_EQ(Container.RemoveAuthHandler(&A), 0);
  EXPECT_EQ(Container.RemoveAuthHandler(&A), -1);
  EXPECT_EQ(Container.GetAuthHandler(0), &B);
}

// The handlers' questions of one key exchange: FindHostKey for every host-key algorithm while
// the KEXINIT is built, then for the chosen one, its blob, the signature's hash and the
// signature over the exchange hash hashed with it.
TEST(SSHAuthHandlers, KeyExchangeAsksForTheHostKeyItsBlobAndTheSignature) {
  for (const bool Answering : {false, true}) {
    SCOPED_TRACE(Answering);
    TTestSSHClient Client(FixturePath("rsa-pem"));
    TRecordingHandler First, Second, Third;
    for (TRecordingHandler* Handler : {&First, &Second, &Third}) {
      Handler->Expected = &Client.Server;
      Client.Server.AddAuthHandler(Handler);
    }
    TClientAlgorithms Algorithms;
    if (Answering) {
      // The second handler offers the stored key under a name the engine has no key for.
      Second.HostKeys[4] = 0;  // "spki-sign-rsa"
      Second.Blob = TMessage(0).Str("spki-sign-rsa").Str("a key").Fields();
      Second.Hash = crypto::ALG_HASH_SHA256;
      Second.Signature = TMessage(0).Str("spki-sign-rsa").Str("signed").Fields();
      Algorithms.HostKey = "spki-sign-rsa";
    }
    Client.Start(Algorithms);
    TSSHReader KexInit(std::span<const uint8_t>(Client.ServerKexInit).subspan(17));
    KexInit.ReadStringView();
    EXPECT_EQ(KexInit.ReadStringBytes(), Answering ? "ssh-rsa,spki-sign-rsa" : "ssh-rsa");
    ASSERT_TRUE(Client.CompleteFixedGroupExchange(Algorithms));

    // Every handler is asked until one answers.
    std::vector<std::string> Expected;
    for (int32_t Algorithm = 0; Algorithm < 8; ++Algorithm) Expected.push_back("FindHostKey " + std::to_string(Algorithm));
    const std::string Chosen = Answering ? "4" : "1";
    const std::string Hash = std::to_string(Answering ? crypto::ALG_HASH_SHA256 : crypto::ALG_HASH_SHA1);
    const std::vector<std::string> Signing = {"FindHostKey " + Chosen, "GetKeyBlob", "GetSignatureHash 0",
                                              "SignExchangeHash " + Hash + " 0"};
    ASSERT_GE(First.Calls.size(), Expected.size() + Signing.size());
    EXPECT_EQ(std::vector<std::string>(First.Calls.begin(), First.Calls.begin() + 8), Expected);
    EXPECT_EQ(std::vector<std::string>(First.Calls.end() - 4, First.Calls.end()), Signing);
    EXPECT_EQ(Second.Calls, First.Calls);
    if (Answering) {
      // Nothing the second handler answered reaches the third.
      for (const std::string& Call : Third.Calls) EXPECT_EQ(Call.find("FindHostKey 4"), std::string::npos);
      EXPECT_EQ(std::count(Third.Calls.begin(), Third.Calls.end(), "GetKeyBlob"), 0);
      EXPECT_EQ(std::count_if(Third.Calls.begin(), Third.Calls.end(),
                              [](const std::string& Call) { return Call.starts_with("Sign") || Call.starts_with("GetSig"); }),
                0);
    } else {
      EXPECT_EQ(Third.Calls, First.Calls);
    }
    // The digest signed is the exchange hash hashed with the answered hash.
    EXPECT_EQ(Second.SignedDigest, crypto::THashFunction::Hash(Answering ? crypto::ALG_HASH_SHA256 : crypto::ALG_HASH_SHA1,
                                                               Client.ExchangeHash));
    // The reply carried the handler's blob and signature when it gave them.
    EXPECT_EQ(Client.ReplyHostKeyBlob == Second.Blob, Answering);
    EXPECT_EQ(Client.ReplySignature == Second.Signature, Answering);
  }
}

// Public-key authentication asks for the key of the blob, then whether the signature over this
// session's data checks out; a handler's answer decides, also for a key type the engine does
// not know.
TEST(SSHAuthHandlers, PublicKeyAuthenticationAsksForTheKeyAndTheSignature) {
  for (const bool Valid : {false, true}) {
    SCOPED_TRACE(Valid);
    TAuthClient Client;
    TRecordingHandler Handler;
    Handler.Expected = &Client.Server;
    Handler.GivesKey = true;
    Handler.Valid = Valid;
    Client.Server.AddAuthHandler(&Handler);
    Client.Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
    std::vector<TSSHPublicKeyProof> Proofs;
    Client.Server.OnAuthPublicKey = [&](TSSHServer&, const std::string&, TSSHKey& Key, TSSHPublicKeyProof Proof,
                                        bool& Accept) {
      Proofs.push_back(Proof);
      Accept = Key.Bits() > 0;
    };
    const ByteArray Blob = TMessage(0).Str("test@corvane").Str("key").Fields();
    const ByteArray Signature = TMessage(0).Str("test@corvane").Str("signature").Fields();
    Client.Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str("alice").Str("ssh-connection").Str("publickey").Bool(true)
                    .Str("test@corvane").Str(Blob).Str(Signature));
    EXPECT_EQ(Client.NextCode(), Valid ? SSH_MSG_USERAUTH_SUCCESS : SSH_MSG_USERAUTH_FAILURE);
    EXPECT_EQ(Handler.Calls, (std::vector<std::string>{"KeyFromBlob test@corvane", "CheckSignature test@corvane"}));
    EXPECT_EQ(Handler.KeyBlob, Blob);
    EXPECT_EQ(Handler.CheckedSignature, Signature);
    EXPECT_EQ(Handler.CheckedDigest,
              crypto::THashFunction::Hash(crypto::ALG_HASH_SHA1, PublicKeySignedData(Client.Server.SessionID(), "alice",
                                                                                    "test@corvane", Blob)));
    EXPECT_EQ(Proofs, std::vector<TSSHPublicKeyProof>{Valid ? pkpVerified : pkpRejected});
  }
}

}  // namespace
}  // namespace corvane::ssh::test
