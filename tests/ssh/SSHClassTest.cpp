// The endpoint base: its state after creation, sending and receiving through the owner's
// events with the byte counters, errors, opening and closing the connection, and texts for
// the peer through the remote character set.
#include "ssh/SSHClass.h"

#include <gtest/gtest.h>

#include "TestEndpoint.h"

namespace corvane::ssh {
namespace {

using test::TTestChannel;
using test::TTestEndpoint;

TEST(SSHClass, StateAfterCreation) {
  TTestEndpoint E;
  for (int32_t I = 1; I <= 9; ++I) EXPECT_EQ(E.GetKexAlgorithms(I), I <= 3) << I;
  for (int32_t I = 0; I <= 30; ++I) EXPECT_TRUE(E.GetEncryptionAlgorithms(I)) << I;
  for (int32_t I = 0; I <= 15; ++I) EXPECT_TRUE(E.GetMACAlgorithms(I)) << I;
  for (int32_t I = 0; I <= 7; ++I) EXPECT_TRUE(E.GetPublicKeyAlgorithms(I)) << I;
  for (int32_t I = 0; I <= 2; ++I) EXPECT_TRUE(E.GetCompressionAlgorithms(I)) << I;
  for (int32_t I = 0; I <= 30; ++I) EXPECT_EQ(E.GetEncryptionAlgorithmPriority(I), 0);
  for (int32_t I = 1; I <= 9; ++I) EXPECT_EQ(E.GetKexAlgorithmPriority(I), 0);
  for (int32_t I = 0; I <= 15; ++I) EXPECT_EQ(E.GetMACAlgorithmPriority(I), 0);
  for (int32_t I = 0; I <= 7; ++I) EXPECT_EQ(E.GetPublicKeyAlgorithmPriority(I), 0);
  for (int32_t I = 0; I <= 2; ++I) EXPECT_EQ(E.GetCompressionAlgorithmPriority(I), 0);
  EXPECT_FALSE(E.Active());
  EXPECT_EQ(E.AuthenticationTypes(), SSH_AUTH_TYPE_PASSWORD);
  EXPECT_TRUE(E.CloseIfNoActiveTunnels());
  EXPECT_EQ(E.CompressionLevel(), 6);
  EXPECT_FALSE(E.ForceCompression());
  EXPECT_FALSE(E.UseUTF8());
  EXPECT_EQ(E.RemoteCharset(), "");
  EXPECT_FALSE(E.SoftwareName().empty());
  // An idle endpoint holds no packet buffers: they come with the first packet.
  EXPECT_TRUE(E.FInBuffer.empty());
  EXPECT_EQ(E.FOutBuffer, nullptr);
  EXPECT_EQ(E.TotalBytesSent(), 0);
  EXPECT_EQ(E.TotalBytesReceived(), 0);
  EXPECT_TRUE(E.Channels().empty());

  // Switches and priorities keep what is set; an index outside the category is refused.
  E.SetKexAlgorithms(4, true);
  E.SetMACAlgorithmPriority(15, -3);
  EXPECT_TRUE(E.GetKexAlgorithms(4));
  EXPECT_EQ(E.GetMACAlgorithmPriority(15), -3);
  EXPECT_THROW(E.GetKexAlgorithms(0), std::out_of_range);
  EXPECT_THROW(E.SetEncryptionAlgorithms(31, false), std::out_of_range);
}

TEST(SSHClass, SendingCountsEveryByte) {
  TTestEndpoint E;
  const ByteArray Line = platform::BytesOf("SSH-2.0-x\r\n");
  E.DoSend(Line);  // no handler: still counted
  ByteArray Written;
  E.OnSend = [&](TSSHClass& Sender, std::span<const uint8_t> Buffer) {
    EXPECT_EQ(&Sender, &E);
    Written.assign(Buffer.begin(), Buffer.end());
  };
  E.DoSend(Line);
  EXPECT_EQ(Written, Line);
  EXPECT_EQ(E.TotalBytesSent(), 22);
}

TEST(SSHClass, ReceivingServesTheSpoolFirst) {
  TTestEndpoint E;
  int Calls = 0;
  E.OnReceive = [&](TSSHClass&, std::span<uint8_t> Buffer, int32_t& Written) {
    ++Calls;
    Buffer[0] = 'z';
    Written = 1;
  };
  E.FInSpool = platform::BytesOf("0123456789");
  uint8_t Buffer[4];
  EXPECT_EQ(E.DoReceive(Buffer), 4);
  EXPECT_EQ(platform::StringOf(std::span<const uint8_t>(Buffer, 4)), "0123");
  EXPECT_EQ(E.FInSpool, platform::BytesOf("456789"));
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(E.TotalBytesReceived(), 0);  // spooled bytes were counted when they arrived

  E.FInSpool.clear();
  EXPECT_EQ(E.DoReceive(Buffer), 1);
  EXPECT_EQ(Buffer[0], 'z');
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(E.TotalBytesReceived(), 1);

  // An owner that claims more than it had room for is held to the room.
  E.OnReceive = [](TSSHClass&, std::span<uint8_t>, int32_t& Written) { Written = 1000; };
  EXPECT_EQ(E.DoReceive(Buffer), 4);
  E.OnReceive = nullptr;
  EXPECT_EQ(E.DoReceive(Buffer), 0);
  EXPECT_EQ(E.TotalBytesReceived(), 5);
}

TEST(SSHClass, ErrorsOpeningAndClosing) {
  TTestEndpoint E;
  std::vector<std::string> Events;
  E.OnError = [&](TSSHClass&, int32_t Code) { Events.push_back("error " + std::to_string(Code)); };
  E.OnOpenConnection = [&](TSSHClass& S) { Events.push_back(S.Active() ? "open, active" : "open"); };
  E.OnCloseConnection = [&](TSSHClass& S) { Events.push_back(S.Active() ? "close, active" : "close"); };

  E.DoSSHError(105);
  EXPECT_EQ(E.FLastError, 105);
  // Closing fires on every call, also when the endpoint never became active.
  E.Close(true);
  E.DoOpenConnection();
  EXPECT_TRUE(E.Active());

  auto Channel = std::make_shared<TTestChannel>();
  E.AttachChannel(Channel);
  E.FInputCrypto = E.CreateSymmetricCrypto(16);
  E.FOutputCrypto = E.CreateSymmetricCrypto(16);
  E.Close(true);
  EXPECT_EQ(E.FInputCrypto, nullptr);
  EXPECT_EQ(E.FOutputCrypto, nullptr);
  EXPECT_FALSE(E.Active());
  EXPECT_TRUE(E.Channels().empty());
  EXPECT_TRUE(Channel->Released());
  EXPECT_TRUE(E.FInBuffer.empty());
  EXPECT_EQ(Events, (std::vector<std::string>{"error 105", "close", "open, active", "close"}));
}

TEST(SSHClass, TextsThroughTheRemoteCharset) {
  TTestEndpoint E;
  const std::string Text = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC";  // "Grüß €"
  EXPECT_EQ(E.StringToRemote(Text), ByteArray({'G', 'r', 0xFC, 0xDF, ' ', 0x80}));  // Windows-1252
  E.SetUseUTF8(true);
  EXPECT_EQ(E.StringToRemote(Text), platform::BytesOf(Text));

  E.SetRemoteCharset("CP437");
  EXPECT_EQ(E.RemoteCharset(), "CP437");
  EXPECT_EQ(E.StringToRemote("Gr\xC3\xBC\xC3\x9F"), ByteArray({'G', 'r', 0x81, 0xE1}));
  EXPECT_EQ(E.RemoteToString(ByteArray({'G', 'r', 0x81, 0xE1})), "Gr\xC3\xBC\xC3\x9F");
  EXPECT_TRUE(E.StringToRemote("").empty());
  // An unknown name changes nothing.
  EXPECT_THROW(E.SetRemoteCharset("NO-SUCH-CHARSET"), platform::EConvertError);
  EXPECT_EQ(E.RemoteCharset(), "CP437");

  E.SetRemoteCharset("");
  EXPECT_EQ(E.StringToRemote(Text), platform::BytesOf(Text));
  E.SetUseUTF8(false);
  EXPECT_EQ(E.RemoteToString(ByteArray({0xFC})), "\xC3\xBC");
}

}  // namespace
}  // namespace corvane::ssh
