// A concrete endpoint and channel for the tests: the endpoint records every channel operation
// it is asked for and opens its protected state to the tests; the channel sends through the
// window bookkeeping under the endpoint lock, as the server's channel does.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"

#include "ssh/SSHClass.h"

namespace corvane::ssh::test {

struct TChannelCall {
  std::string What;  // "data", "extended", "signal", "eof", "close", "close after flush"
  uint32_t RemoteChannel;
  ByteArray Bytes;
  bool operator==(const TChannelCall&) const = default;
};

class TTestEndpoint : public TSSHClass {
public:
  ~TTestEndpoint() override { ReleaseLink(); }

  void CloseTunnel(TSSHTunnelConnection& Connection, bool FlushCachedData) override {
    Calls.push_back({FlushCachedData ? "close after flush" : "close", Connection.RemoteChannel(), {}});
  }
  void SendTunnelData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) override {
    Calls.push_back({"data", RemoteChannel, ByteArray(Buffer.begin(), Buffer.end())});
  }
  void SendTunnelExtendedData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) override {
    Calls.push_back({"extended", RemoteChannel, ByteArray(Buffer.begin(), Buffer.end())});
  }
  void SendTunnelSignal(uint32_t RemoteChannel, std::span<const uint8_t> Signal) override {
    Calls.push_back({"signal", RemoteChannel, ByteArray(Signal.begin(), Signal.end())});
  }
  void SendTunnelEOF(uint32_t RemoteChannel) override { Calls.push_back({"eof", RemoteChannel, {}}); }

  using TSSHClass::AttachChannel;
  using TSSHClass::ClearChannels;
  using TSSHClass::CompressesOutput;
  using TSSHClass::CompressPayload;
  using TSSHClass::DecompressesInput;
  using TSSHClass::DecompressPayload;
  using TSSHClass::DoCloseConnection;
  using TSSHClass::DoOpenConnection;
  using TSSHClass::DoReceive;
  using TSSHClass::DoSend;
  using TSSHClass::DoSSHError;
  using TSSHClass::RemoteToString;
  using TSSHClass::RemoveChannel;
  using TSSHClass::StartCompression;
  using TSSHClass::StopCompression;
  using TSSHClass::StringToRemote;

  using TSSHClass::FDecompressionBuffer;
  using TSSHClass::FInBuffer;
  using TSSHClass::FInputCrypto;
  using TSSHClass::FOutputCrypto;
  using TSSHClass::FInSpool;
  using TSSHClass::FLastChannelIndex;
  using TSSHClass::FLastError;
  using TSSHClass::FOutBuffer;
  using TSSHClass::FSSH2CompressionCtx;
  using TSSHClass::FSSH2DecompressionCtx;
  using TSSHClass::FSSH2Params;
  using TSSHClass::FSSH2State;
  using TSSHClass::FZlibInitialized;

  std::vector<TChannelCall> Calls;
};

class TTestChannel : public TSSHTunnelConnection {
public:
  // CanSend answers false while more than this many bytes wait for window (0: no limit).
  size_t CacheLimit = 0;
  // The received bytes the owner has taken (DataConsumed), under the endpoint lock.
  size_t Consumed = 0;

  bool CanSend() override {
    bool Can = false;
    WithEndpoint([&](TSSHClass&) { Can = CacheLimit == 0 || WindowBuffer().size() < CacheLimit; });
    return Can;
  }
  void DataConsumed(size_t Count) override {
    WithEndpoint([&](TSSHClass&) { Consumed += Count; });
  }
  void SendData(std::span<const uint8_t> Buffer) override {
    WithEndpoint([&](TSSHClass& Endpoint) { SendWindowed(Endpoint, false, Buffer); });
  }
  void SendExtendedData(std::span<const uint8_t> Buffer) override {
    WithEndpoint([&](TSSHClass& Endpoint) { SendWindowed(Endpoint, true, Buffer); });
  }
};

// An endpoint with one attached channel (remote number 7) whose client window is wide open,
// and what the engine thread does when the client sends bytes, EOF or CLOSE.
struct TChannelFixture {
  TTestEndpoint Endpoint;
  std::shared_ptr<TTestChannel> Channel = std::make_shared<TTestChannel>();
  TChannelFixture() {
    Channel->SetWindowSize(1 << 30);
    Channel->SetMaxPacketSize(32768);
    Channel->SetRemoteChannel(7);
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Endpoint.AttachChannel(Channel);
  }
  void ClientData(std::span<const uint8_t> Data) {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->DoData(Data);
  }
  void ClientData(std::string_view Text) { ClientData(platform::BytesOf(Text)); }
  void ClientEOF() {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->DoEOF();
  }
  void ClientClose() {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->DoChannelClose(ctReturn);
  }
  // A window adjustment from the client: the waiting data goes out.
  void ClientWindow(uint32_t Bytes) {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    Channel->AdjustWindow(Bytes);
    Channel->SendData({});
  }
  std::vector<TChannelCall> Calls() {
    platform::TWriteLock Lock(Endpoint.SharedResource());
    return Endpoint.Calls;
  }
};

}  // namespace corvane::ssh::test
