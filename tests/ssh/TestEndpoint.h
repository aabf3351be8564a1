// A concrete endpoint and channel for the tests: the endpoint records every channel operation
// it is asked for and opens its protected state to the tests; the channel sends through the
// window bookkeeping under the endpoint lock, as the server's channel does.
#pragma once

#include <string>
#include <vector>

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
  void SendData(std::span<const uint8_t> Buffer) override {
    WithEndpoint([&](TSSHClass& Endpoint) { SendWindowed(Endpoint, false, Buffer); });
  }
  void SendExtendedData(std::span<const uint8_t> Buffer) override {
    WithEndpoint([&](TSSHClass& Endpoint) { SendWindowed(Endpoint, true, Buffer); });
  }
};

}  // namespace corvane::ssh::test
