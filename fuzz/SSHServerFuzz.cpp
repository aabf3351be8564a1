// Fuzzes the SSH server with a client's bytes. The first byte picks the stage they reach:
//   bits 0-1  0: raw bytes right after the client's identification line (the packet framing,
//                KEXINIT and the key-exchange messages in clear);
//             1: payloads in the encrypted state with cipher and MAC "none" (entered through
//                the fuzzing-only way past the key exchange), before any service;
//             2: the same, logged in by an owner that accepts every method, with a session
//                channel open (as local channel 0), so channels, requests, windows and
//                forwarding are reached;
//             3: as 2, and the server has offered the client a forwarded channel (local 1);
//   bit 2     compression: in stage 1 "zlib", the payloads reaching the decompressor as given;
//             in stages 2 and 3 "zlib@openssh.com", which starts after the log-in, with the
//             payloads deflated by the harness.
// The second byte sets how many bytes each read delivers. In stages 1 to 3 the rest is a
// sequence of payloads, each a 2-byte length and its bytes, that the harness frames as packets.
// The owner echoes every channel's data, so the engine's own sends meet the client's windows.
// Whatever the bytes, the engine answers, refuses or ends the connection without fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/Bytes.h"
#include "ssh/SSHCompression.h"
#include "ssh/SSHKeyStorage.h"
#include "ssh/SSHServer.h"
#include "ssh/SSHTunnelConnection.h"
#include "ssh/SSHUtils.h"

using namespace corvane::ssh;
using corvane::platform::ByteArray;

namespace {

// The host key, loaded once for every input.
TSSHMemoryKeyStorage& HostKeys() {
  static TSSHKey Key;
  static TSSHMemoryKeyStorage Storage;
  static const bool Loaded = [] {
    if (Key.LoadPrivateKey(CORVANE_SOURCE_DIR "/tests/ssh/data/rsa-pem", "") != SSH_KEY_OK) std::abort();
    Storage.Add(&Key);
    return true;
  }();
  static_cast<void>(Loaded);
  return Storage;
}

ByteArray Payload(std::initializer_list<ByteArray> Fields) {
  ByteArray Bytes;
  for (const ByteArray& Field : Fields) Bytes.insert(Bytes.end(), Field.begin(), Field.end());
  return Bytes;
}

ByteArray OneByte(uint8_t Value) { return {Value}; }
ByteArray Text(std::string_view Value) { return EncodeSSHString(Value); }

class TFuzzClient {
public:
  explicit TFuzzClient(size_t Chunk) : FChunk(Chunk) {
    Server.SetKeyStorage(&HostKeys());
    Server.OnSend = [](TSSHClass&, std::span<const uint8_t> Bytes) {
      if (Bytes.empty()) std::abort();
    };
    Server.OnReceive = [this](TSSHClass&, std::span<uint8_t> Buffer, int32_t& Written) {
      const size_t Count = std::min({Buffer.size(), FChunk, FInput.size() - FRead});
      std::copy_n(FInput.begin() + static_cast<std::ptrdiff_t>(FRead), Count, Buffer.begin());
      FRead += Count;
      Written = static_cast<int32_t>(Count);
    };
    Server.OnCloseConnection = [this](TSSHClass&) { Closed = true; };
    AcceptEverything();
  }
  ~TFuzzClient() { Server.SetKeyStorage(nullptr); }

  void Feed(std::span<const uint8_t> Bytes) {
    FInput.insert(FInput.end(), Bytes.begin(), Bytes.end());
    while (FRead < FInput.size() && !Closed) {
      const size_t Before = FRead;
      Server.DataAvailable();
      if (FRead == Before) break;
    }
  }
  void Feed(std::string_view Line) { Feed(std::span(reinterpret_cast<const uint8_t*>(Line.data()), Line.size())); }

  // From now on payloads are deflated before they are framed.
  void StartCompression() { ZlibInitCompression(FDeflate, 6); }

  // One packet around Payload for cipher and MAC "none": padded to 8-byte blocks.
  void Send(std::span<const uint8_t> Payload) {
    ByteArray Deflated;
    if (FDeflate.Active()) {
      ZlibCompress(FDeflate, Payload, Deflated);
      Payload = Deflated;
    }
    size_t Pad = 8 - (Payload.size() + 5) % 8;
    if (Pad < 4) Pad += 8;
    ByteArray Packet(4);
    corvane::platform::StoreBE32(Packet.data(), static_cast<uint32_t>(Payload.size() + Pad + 1));
    Packet.push_back(static_cast<uint8_t>(Pad));
    Packet.insert(Packet.end(), Payload.begin(), Payload.end());
    Packet.insert(Packet.end(), Pad, 0);
    Feed(Packet);
  }

  TSSHServer Server;
  // Declared after the engine: the channels it hands out outlive it here as they do in the owner.
  std::vector<TSSHChannel> Channels;
  bool Closed = false;

private:
  void Keep(const TSSHChannel& Channel) {
    Channel->OnData = [](TSSHTunnelConnection& Sender, std::span<const uint8_t> Data) { Sender.SendData(Data); };
    Channel->OnExtendedData = [](TSSHTunnelConnection& Sender, std::span<const uint8_t> Data) {
      Sender.SendExtendedData(Data);
    };
    Channels.push_back(Channel);
  }

  void AcceptEverything() {
    Server.AllowedSubsystems().push_back("sftp");
    Server.OnAuthAttempt = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
    Server.OnAuthPassword = [](TSSHServer&, const std::string&, const std::string& Password, bool& Accept,
                               bool& ForceChange) {
      Accept = true;
      ForceChange = Password == "change";
    };
    Server.OnAuthPasswordChange = [](TSSHServer&, const std::string&, const std::string&, const std::string&,
                                     bool& Accept) { Accept = true; };
    Server.OnAuthPublicKey = [](TSSHServer&, const std::string&, TSSHKey&, TSSHPublicKeyProof, bool& Accept) {
      Accept = true;
    };
    Server.OnAuthHostbased = [](TSSHServer&, const std::string&, const std::string&, const std::string&, TSSHKey&,
                                bool& Accept) { Accept = true; };
    Server.OnAuthKeyboard = [](TSSHServer&, const std::string&, const TSSHStringList&, std::string& Name,
                               std::string&, TSSHStringList& Requests, std::vector<bool>& Echoes) {
      Name = "fuzz";
      Requests.push_back("Password: ");
      Echoes.push_back(false);
    };
    Server.OnAuthKeyboardResponse = [](TSSHServer&, const TSSHStringList&, const TSSHStringList& Responses,
                                       std::string&, std::string&, TSSHStringList& NewRequests, std::vector<bool>&,
                                       bool& Accept) {
      Accept = Responses.size() == 1;
      if (Responses.size() > 1) NewRequests.push_back("Again: ");
    };
    Server.OnFurtherAuthNeeded = [](TSSHServer&, const std::string& User, int32_t Passed, bool& Needed) {
      Needed = User == "two-factor" && Passed != (SSH_AUTH_TYPE_PASSWORD | SSH_AUTH_TYPE_PUBLICKEY);
    };
    Server.OnAuthBanner = [](TSSHServer&, const std::string&, int32_t, std::string& Banner, std::string&) {
      Banner = "Fuzzing\r\n";
    };
    Server.OnOpenSession = [this](TSSHServer&, const TSSHChannel& Channel) { Keep(Channel); };
    Server.OnBeforeOpenClientForwarding = [](TSSHServer&, const std::string&, int32_t, const std::string&, int32_t,
                                             bool& Accept) { Accept = true; };
    Server.OnConnectClientForwarding = [](TSSHServer&, const std::string& Host, int32_t, bool& Connected,
                                          std::string& Error) {
      Connected = Host != "refused";
      if (!Connected) Error = "Connection refused";
    };
    Server.OnOpenClientForwarding = [this](TSSHServer&, const TSSHChannel& Channel, const std::string&, int32_t,
                                           const std::string&, int32_t) { Keep(Channel); };
    Server.OnBeforeOpenX11Forwarding = [](TSSHServer&, const std::string&, int32_t, bool& Accept) { Accept = true; };
    Server.OnOpenX11Forwarding = [this](TSSHServer&, const TSSHChannel& Channel, const std::string&, int32_t) {
      Keep(Channel);
    };
    Server.OnTerminalRequest = [](TSSHServer&, const TSSHChannel&, TTerminalInfo&, bool& Accept) { Accept = true; };
    Server.OnX11ForwardingRequest = [](TSSHServer&, bool, const std::string&, const std::string&, int32_t,
                                       bool& Accept) { Accept = true; };
    Server.OnBeforeOpenShell = [](TSSHServer&, const TSSHChannel&, bool& Accept) { Accept = true; };
    Server.OnBeforeOpenCommand = [](TSSHServer&, const TSSHChannel&, const std::string& Command, bool& Accept) {
      Accept = Command != "refused";
    };
    Server.OnBeforeOpenSubsystem = [](TSSHServer&, const std::string&, const TSSHChannel&, bool& Accept) {
      Accept = true;
    };
    Server.OnServerForwardingRequest = [](TSSHServer&, const std::string&, int32_t Port, bool& Accept,
                                          int32_t& RealPort) {
      Accept = Port != 1;
      if (Port == 0) RealPort = 40000;
    };
    Server.OnOpenServerForwarding = [this](TSSHServer&, const TSSHChannel& Channel) { Keep(Channel); };
  }

  size_t FChunk;
  ByteArray FInput;
  size_t FRead = 0;
  TZlibContext FDeflate;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const uint8_t Stage = Data[0] & 3;
  const bool Zlib = (Data[0] & 4) != 0;
  const size_t Chunk = 1 + Data[1] * 61u;
  std::span<const uint8_t> Input(Data + 2, Size - 2);

  TFuzzClient Client(Chunk);
  Client.Server.Open();
  Client.Feed("SSH-2.0-FuzzClient_1.0\r\n");
  if (Stage == 0) {
    Client.Feed(Input);
  } else {
    const TSSHCompressionAlgorithm Compression = !Zlib      ? SSH_COMPRESSION_NONE
                                                 : Stage == 1 ? SSH_COMPRESSION_ZLIB
                                                              : SSH_COMPRESSION_ZLIB_DELAYED;
    Client.Server.FuzzingSkipKeyExchange(Compression);
    if (Stage >= 2) {
      Client.Send(Payload({OneByte(SSH_MSG_SERVICE_REQUEST), Text("ssh-userauth")}));
      Client.Send(Payload({OneByte(SSH_MSG_USERAUTH_REQUEST), Text("fuzz"), Text("ssh-connection"), Text("password"),
                           OneByte(0), Text("secret")}));
      if (Zlib) Client.StartCompression();
      Client.Send(Payload({OneByte(SSH_MSG_CHANNEL_OPEN), Text("session"), EncodeSSHUInt32(0),
                           EncodeSSHUInt32(1 << 16), EncodeSSHUInt32(32768)}));
      if (Client.Closed || Client.Channels.size() != 1) std::abort();
      if (Stage == 3) Client.Server.OpenServerForwarding("127.0.0.1", 40000, "192.0.2.1", 50000, nullptr);
    }
    while (Input.size() >= 2 && !Client.Closed) {
      const size_t Length = std::min<size_t>(size_t{Input[0]} << 8 | Input[1], Input.size() - 2);
      Client.Send(Input.subspan(2, Length));
      Input = Input.subspan(2 + Length);
    }
  }
  // The owner ends the connection as the session does when its client goes.
  Client.Server.Close(true);
  return 0;
}
