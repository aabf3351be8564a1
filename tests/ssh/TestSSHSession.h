// Helpers for the user-authentication and connection tests: a message builder, a signer that
// makes a client's public-key signature with the engine's own host-key signing, and an
// in-memory client that has completed key exchange and asked for "ssh-userauth".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/ssh/TestSSHClient.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::ssh::test {

// One message payload, field by field.
class TMessage {
public:
  explicit TMessage(uint8_t Code) : FBytes{Code} {}
  TMessage& Byte(uint8_t Value) {
    FBytes.push_back(Value);
    return *this;
  }
  TMessage& Bool(bool Value) { return Byte(Value ? 1 : 0); }
  TMessage& U32(uint32_t Value) { return Raw(EncodeSSHUInt32(Value)); }
  TMessage& Str(std::string_view Value) { return Raw(EncodeSSHString(Value)); }
  TMessage& Str(std::span<const uint8_t> Value) { return Raw(EncodeSSHString(Value)); }
  TMessage& Raw(std::span<const uint8_t> Value) {
    FBytes.insert(FBytes.end(), Value.begin(), Value.end());
    return *this;
  }
  const ByteArray& Bytes() const noexcept { return FBytes; }
  // The fields without the message number.
  ByteArray Fields() const { return ByteArray(FBytes.begin() + 1, FBytes.end()); }
  operator std::span<const uint8_t>() const noexcept { return FBytes; }

private:
  ByteArray FBytes;
};

// Signs as a client: SHA-1 of the data, signed with the private key of a key file, as the
// signature blob the protocol carries.
class TClientSigner : public TSSHServer {
public:
  explicit TClientSigner(const std::string& KeyFile) {
    Key.LoadPrivateKey(KeyFile, "");
    Storage.Add(&Key);
    SetKeyStorage(&Storage);
  }
  ~TClientSigner() override { SetKeyStorage(nullptr); }
  ByteArray Blob() { return GetKeyBlob(Key); }
  std::string Algorithm() const { return Key.Algorithm() == SSH_KEY_ALG_RSA ? "ssh-rsa" : "ssh-dss"; }
  ByteArray Sign(std::span<const uint8_t> Data) { return SignExchangeHash(Data, 0); }

  TSSHKey Key;
  TSSHMemoryKeyStorage Storage;
};

// The public-key blob of a key.
inline ByteArray BlobOf(TSSHKey& Key) {
  std::string Name;
  int32_t Size = 0;
  Key.SavePublicKeyToBlob(Name, nullptr, Size);
  ByteArray Blob(static_cast<size_t>(std::max(Size, 0)));
  Key.SavePublicKeyToBlob(Name, Blob.data(), Size);
  return Blob;
}

// The signed data of a public-key request (RFC 4252 section 7).
inline ByteArray PublicKeySignedData(const ByteArray& SessionID, std::string_view User, std::string_view Algorithm,
                                     const ByteArray& Blob) {
  TMessage Data(0);
  Data.Str(SessionID).Byte(SSH_MSG_USERAUTH_REQUEST).Str(User).Str("ssh-connection").Str("publickey").Bool(true);
  Data.Str(Algorithm).Str(Blob);
  return Data.Fields();
}

// A client in memory past key exchange, with "ssh-userauth" accepted.
class TAuthClient : public TTestSSHClient {
public:
  explicit TAuthClient(const TClientAlgorithms& Algorithms = {}) : TTestSSHClient(FixturePath("rsa-pem")) {
    Server.OnOpenConnection = [this](TSSHClass&) { ++Opened; };
    Start(Algorithms);
    EXPECT_TRUE(CompleteFixedGroupExchange(Algorithms));
    Send(TMessage(SSH_MSG_SERVICE_REQUEST).Str("ssh-userauth"));
    EXPECT_TRUE(PayloadOf(SSH_MSG_SERVICE_ACCEPT));
  }

  void Password(std::string_view User, std::string_view Password) {
    Send(TMessage(SSH_MSG_USERAUTH_REQUEST).Str(User).Str("ssh-connection").Str("password").Bool(false).Str(Password));
  }
  // The message number of the next reply, 0 for none.
  uint8_t NextCode() {
    const auto Payload = NextPayload();
    return Payload && !Payload->empty() ? (*Payload)[0] : 0;
  }
  // A USERAUTH_FAILURE's method list and partial-success flag.
  static std::pair<std::string, bool> Failure(const ByteArray& Payload) {
    TSSHReader Reader(Payload);
    EXPECT_EQ(Reader.ReadByte(), SSH_MSG_USERAUTH_FAILURE);
    const std::string List = platform::StringOf(Reader.ReadStringView());
    return {List, Reader.ReadBoolean()};
  }
  // Accepts every password of the test table and authenticates as alice.
  void LogIn() {
    Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
    Server.OnAuthPassword = [](TSSHServer&, const std::string& User, const std::string& Password, bool& Accept,
                               bool&) { Accept = User == "alice" && Password == "wonderland"; };
    Password("alice", "wonderland");
    EXPECT_EQ(NextCode(), SSH_MSG_USERAUTH_SUCCESS);
  }

  int Opened = 0;
};

}  // namespace corvane::ssh::test
