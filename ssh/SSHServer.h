// TSSHServer, the server side of one SSH-2 connection (RFC 4253 transport; the user
// authentication and connection protocols build on it) as a component without socket I/O of
// its own. The owner creates one engine per accepted connection, assigns its events, calls
// Open once and then DataAvailable whenever the socket has bytes; the engine pulls them
// through OnReceive and hands every byte it wants written to OnSend.
//
// The transport is an explicit state machine: the identification lines, then packets. Key
// exchange runs its own states (KEXINIT, the method's messages, NEWKEYS), each key-exchange
// message being accepted only in the state that expects it; the user-authentication and
// connection messages are refused until the first NEWKEYS has put keys in place.
//
// The unit is split by concern: SSHServer.cpp (lifecycle, identification, dispatch, transport
// messages, channel sends), SSHServerPacket.cpp (binary packet protocol), SSHServerKex.cpp (key
// exchange and NEWKEYS), SSHServerHostKey.cpp (host-key blobs and exchange-hash signatures).
//
// Threads: every public operation takes the engine lock for writing; events fire inside it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include "platform/SecretBytes.h"
#include "ssh/SSHClass.h"
#include "ssh/SSHPacketMAC.h"
#include "ssh/SSHPayloadWriter.h"
#include "ssh/SSHServerEvents.h"
#include "ssh/SSHServerTunnelConnection.h"
#include "ssh/SSHTerminalInfo.h"

namespace corvane::ssh {

enum TSSHServerState : uint8_t { ssBefore, ssIdentificationLineSent, ssIdentificationLineReceived };
enum TSSHServerProtService : uint8_t { spsNone, spsAuth, spsConn };

// Where the current key exchange stands: which client message it waits for.
enum class TSSHKexState : uint8_t {
  ksIdle,            // no client KEXINIT pending: a KEXINIT starts an exchange
  ksDHInit,          // fixed group: KEXDH_INIT
  ksGexRequest,      // group exchange: a request (old or new form)
  ksGexInit,         // group exchange: KEX_DH_GEX_INIT
  ksRSASecret,       // RSA key exchange: KEXRSA_SECRET
  ksNewKeys,         // keys derived: the client's NEWKEYS
};

// The error codes reported through OnError (and, unless the transport says otherwise, sent as
// DISCONNECT reason codes).
enum TSSHErrorCode : int32_t {
  SSH_ERROR_INVALID_IDENTIFICATION_STRING = 1,
  SSH_ERROR_UNSUPPORTED_VERSION = 2,
  SSH_ERROR_INVALID_MESSAGE_CODE = 3,
  SSH_ERROR_INVALID_PACKET = 6,
  SSH_ERROR_INVALID_PACKET_SIZE = 11,
  SSH_ERROR_PROTOCOL_ERROR = 102,
  SSH_ERROR_KEY_EXCHANGE_FAILED = 103,
  SSH_ERROR_MAC_ERROR = 105,
  SSH_ERROR_COMPRESSION_ERROR = 106,
  SSH_ERROR_SERVICE_NOT_AVAILABLE = 107,
  SSH_ERROR_INTERNAL_ERROR = 200,
};

// Message numbers of the transport layer.
inline constexpr uint8_t SSH_MSG_DISCONNECT = 1;
inline constexpr uint8_t SSH_MSG_IGNORE = 2;
inline constexpr uint8_t SSH_MSG_UNIMPLEMENTED = 3;
inline constexpr uint8_t SSH_MSG_DEBUG = 4;
inline constexpr uint8_t SSH_MSG_SERVICE_REQUEST = 5;
inline constexpr uint8_t SSH_MSG_SERVICE_ACCEPT = 6;
inline constexpr uint8_t SSH_MSG_KEXINIT = 20;
inline constexpr uint8_t SSH_MSG_NEWKEYS = 21;
inline constexpr uint8_t SSH_MSG_KEXDH_INIT = 30;  // also KEX_DH_GEX_REQUEST_OLD, KEXRSA_PUBKEY
inline constexpr uint8_t SSH_MSG_KEXDH_REPLY = 31;  // also KEX_DH_GEX_GROUP, KEXRSA_SECRET
inline constexpr uint8_t SSH_MSG_KEX_DH_GEX_INIT = 32;  // also KEXRSA_DONE
inline constexpr uint8_t SSH_MSG_KEX_DH_GEX_REPLY = 33;
inline constexpr uint8_t SSH_MSG_KEX_DH_GEX_REQUEST = 34;
inline constexpr uint8_t SSH_MSG_USERAUTH_REQUEST = 50;
inline constexpr uint8_t SSH_MSG_USERAUTH_FAILURE = 51;
inline constexpr uint8_t SSH_MSG_USERAUTH_SUCCESS = 52;
inline constexpr uint8_t SSH_MSG_USERAUTH_BANNER = 53;
inline constexpr uint8_t SSH_MSG_USERAUTH_PK_OK = 60;  // also PASSWD_CHANGEREQ, INFO_REQUEST
inline constexpr uint8_t SSH_MSG_USERAUTH_PASSWD_CHANGEREQ = 60;
inline constexpr uint8_t SSH_MSG_USERAUTH_INFO_REQUEST = 60;
inline constexpr uint8_t SSH_MSG_USERAUTH_INFO_RESPONSE = 61;
// Message numbers of the connection protocol.
inline constexpr uint8_t SSH_MSG_GLOBAL_REQUEST = 80;
inline constexpr uint8_t SSH_MSG_REQUEST_SUCCESS = 81;
inline constexpr uint8_t SSH_MSG_REQUEST_FAILURE = 82;
inline constexpr uint8_t SSH_MSG_CHANNEL_OPEN = 90;
inline constexpr uint8_t SSH_MSG_CHANNEL_OPEN_CONFIRMATION = 91;
inline constexpr uint8_t SSH_MSG_CHANNEL_OPEN_FAILURE = 92;
inline constexpr uint8_t SSH_MSG_CHANNEL_WINDOW_ADJUST = 93;
inline constexpr uint8_t SSH_MSG_CHANNEL_DATA = 94;
inline constexpr uint8_t SSH_MSG_CHANNEL_EXTENDED_DATA = 95;
inline constexpr uint8_t SSH_MSG_CHANNEL_EOF = 96;
inline constexpr uint8_t SSH_MSG_CHANNEL_CLOSE = 97;
inline constexpr uint8_t SSH_MSG_CHANNEL_REQUEST = 98;
inline constexpr uint8_t SSH_MSG_CHANNEL_SUCCESS = 99;
inline constexpr uint8_t SSH_MSG_CHANNEL_FAILURE = 100;

// User-authentication method codes (the AuthType of the events; 2..16 are also the bits of
// AuthenticationTypes).
inline constexpr int32_t SSH_AUTH_TYPE_NONE = 0;
inline constexpr int32_t SSH_AUTH_TYPE_UNKNOWN = -1;

// When the authentication banner goes out: before authentication (with every answer to a
// "none" request) or once, just before USERAUTH_SUCCESS.
enum TSSHBannerSendStage : uint8_t { bssBeforeAuth, bssAfterSuccess };

// The largest payload a message may have: the output buffer less the packet header and the
// most that padding and MAC add.
inline constexpr int32_t SSH_MAX_PAYLOAD = SSH_OUT_BUFFER_SIZE - SSH_OUT_PAYLOAD_OFFSET - 35 - 64;

// Keys derived by the last exchange, held until NEWKEYS: initial vectors, encryption keys and
// integrity keys, client to server and server to client.
struct TSSHPendingKeys {
  platform::TSecretBytes IVCS, IVSC, EKCS, EKSC, IKCS, IKSC;
};

// The algorithms chosen by the running exchange; they take effect at its NEWKEYS, so a
// re-exchange never changes what the packets in flight use.
struct TSSHNegotiated {
  TSSHKexAlgorithm Kex = 0;
  TSSHPublicKeyAlgorithm HostKey = 0;
  TSSHEncryptionAlgorithm EncryptionCS = SSH_CIPHER_NONE, EncryptionSC = SSH_CIPHER_NONE;
  TSSHMacAlgorithm MacCS = SSH_MAC_NONE, MacSC = SSH_MAC_NONE;
  // -1: no agreement client to server (compression not forced).
  int32_t CompressionCS = SSH_COMPRESSION_NONE, CompressionSC = SSH_COMPRESSION_NONE;
  int32_t HashAlgorithm = 0;
};

// A remote forwarding the owner has granted: the bind address as the client sent it (its bytes
// one to one) and the port the owner bound.
struct TSSHServerForwarding {
  std::string Host;
  int32_t Port = 0;
  bool operator==(const TSSHServerForwarding&) const = default;
};

// A "forwarded-tcpip" channel the server has opened and the client has not yet answered; its
// CHANNEL_OPEN waits while a key exchange runs (Sent false).
struct TSSHPendingForwarding {
  uint32_t LocalChannel = 0;
  std::string Address;
  int32_t Port = 0;
  std::string SrcHost;
  int32_t SrcPort = 0;
  bool Sent = false;
};

class TSSHServer;
// An IGNORE (2) or UNIMPLEMENTED (3) message: Payload is the whole payload with its number.
using TSSHSpecialMessageEvent =
    std::function<void(TSSHServer& Sender, int32_t Code, std::span<const uint8_t> Payload)>;

class TSSHServer : public TSSHClass {
public:
  TSSHServer();
  ~TSSHServer() override;

  // Starts the connection: resets every per-connection state and sends the identification
  // line.
  void Open();
  // Reads what the next step needs (the identification line, a packet's first block or the
  // rest of a packet) and processes it. Exceptions of the owner's handlers pass through after
  // the lock has been released.
  void DataAvailable();
  // Sends DISCONNECT with ErrorCode and Reason, closes every channel and ends the connection;
  // OnError does not fire.
  void Close(int32_t ErrorCode, std::string_view Reason);
  // Closes every channel and ends the connection without a DISCONNECT.
  void Close(bool Forced) override;
  // Starts a key re-exchange with the server's KEXINIT.
  void RenegotiateCiphers() override;

  TSSHServerState ServerState() const noexcept { return FServerState; }
  // The software-version part of the client's identification line.
  std::string ClientSoftwareName() const;
  // The description of a DISCONNECT received from the client.
  const std::string& ClientCloseReason() const noexcept { return FClientCloseReason; }
  // The engine lock is in force (the default). Off, the engine and its channels take no lock at
  // all: for an owner that feeds the engine and sends through its channels on one thread only.
  // Set it before Open.
  bool ThreadSafe() const noexcept { return SharedResource().Enabled(); }
  void SetThreadSafe(bool Value) noexcept { SharedResource().SetEnabled(Value); }
  // The exchange hash of the connection's first key exchange (empty before it).
  const ByteArray& SessionID() const noexcept { return FSSH2Params.SessionID; }
  // The RSA keys of RSA key exchange ("rsa1024-sha1", "rsa2048-sha256"); not owned, and must
  // outlive the engine or be reset first.
  TSSHCustomKeyStorage* KexKeyStorage() const noexcept { return FKexKeyStorage; }
  void SetKexKeyStorage(TSSHCustomKeyStorage* Value) noexcept { FKexKeyStorage = Value; }
  // A key exchange is running: channel data waits until it ends.
  bool NegotiationInProgress() const noexcept { return FNegotiationInProgress; }
  // The last error code reported through OnError (0: none).
  int32_t LastError() const noexcept { return FLastError; }
#ifdef CORVANE_FUZZING
  // Fuzz targets only: once the client's identification line is in, takes the connection
  // into the encrypted state as if a key exchange had chosen cipher and MAC "none" and
  // Compression, with a fixed session identifier (fuzzing/SSHServerFuzzing.cpp).
  void FuzzingSkipKeyExchange(TSSHCompressionAlgorithm Compression);
#endif
  // Messages received that move the connection on: every one but IGNORE, DEBUG and
  // UNIMPLEMENTED, which a client can send forever without doing anything.
  uint64_t ProgressMessages() const noexcept { return FProgressMessages.load(std::memory_order_relaxed); }

  TSSHSpecialMessageEvent OnSpecialMessageReceived;

  // User authentication (SSHServerAuth.cpp).
  // The user name of the latest USERAUTH_REQUEST.
  const std::string& Username() const noexcept { return FUserName; }
  // The prompt of a password change request (bytes as sent).
  const std::string& ChangePwdPrompt() const noexcept { return FChangePwdPrompt; }
  void SetChangePwdPrompt(std::string Value) { FChangePwdPrompt = std::move(Value); }
  TSSHBannerSendStage BannerSendStage() const noexcept { return FBannerSendStage; }
  void SetBannerSendStage(TSSHBannerSendStage Value) noexcept { FBannerSendStage = Value; }

  TSSHAuthAttemptEvent OnAuthAttempt;
  TSSHAuthPasswordEvent OnAuthPassword;
  TSSHAuthPasswordChangeEvent OnAuthPasswordChange;
  TSSHAuthPublicKeyEvent OnAuthPublicKey;
  TSSHAuthHostbasedEvent OnAuthHostbased;
  TSSHAuthKeyboardEvent OnAuthKeyboard;
  TSSHAuthKeyboardResponseEvent OnAuthKeyboardResponse;
  TSSHFurtherAuthNeededEvent OnFurtherAuthNeeded;
  TSSHAuthBannerEvent OnAuthBanner;
  // Every refused authentication request, with its method code.
  TSSHAuthenticationFailedEvent OnAuthFailed;

  // Connection protocol (SSHServerConnection.cpp).
  // Subsystem names served (compared without regard to letter case).
  TSSHStringList& AllowedSubsystems() noexcept { return FAllowedSubsystems; }
  // The terminal record every "pty-req" of the connection writes into.
  TTerminalInfo& TerminalInfo() noexcept { return FTerminalInfo; }

  // Channels the client may have open at once (0: no limit); a CHANNEL_OPEN beyond it fails
  // with "resource shortage" after OnChannelLimit has been raised with the channel type.
  int32_t MaxChannels() const noexcept { return FMaxChannels; }
  void SetMaxChannels(int32_t Value) noexcept { FMaxChannels = Value; }
  std::function<void(TSSHServer& Sender, const std::string& Type)> OnChannelLimit;

  TSSHBeforeOpenSessionEvent OnBeforeOpenSession;
  TSSHOpenSessionEvent OnOpenSession;
  TSSHBeforeOpenClientForwardingEvent OnBeforeOpenClientForwarding;
  TSSHConnectClientForwardingEvent OnConnectClientForwarding;
  TSSHOpenClientForwardingEvent OnOpenClientForwarding;
  TSSHBeforeOpenX11ForwardingEvent OnBeforeOpenX11Forwarding;
  TSSHOpenX11ForwardingEvent OnOpenX11Forwarding;
  TSSHTerminalRequestEvent OnTerminalRequest;
  TSSHX11ForwardingRequestEvent OnX11ForwardingRequest;
  TSSHBeforeOpenShellEvent OnBeforeOpenShell;
  TSSHBeforeOpenCommandEvent OnBeforeOpenCommand;
  TSSHBeforeOpenSubsystemEvent OnBeforeOpenSubsystem;
  TSSHOpenShellEvent OnOpenShell;
  TSSHOpenCommandEvent OnOpenCommand;
  TSSHOpenSubsystemEvent OnOpenSubsystem;

  // Remote forwarding (SSHServerForwarding.cpp).
  // The granted forwardings, in the order granted; a "cancel-tcpip-forward" removes one.
  const std::vector<TSSHServerForwarding>& AllowedServerForwardings() const noexcept {
    return FAllowedServerForwardings;
  }
  // From the owner's listener, for a connection it accepted on a granted port: opens a
  // "forwarded-tcpip" channel to the client for Address and Port (the forwarding as granted:
  // the client recognises it by them) from SrcHost:SrcPort. The client's answer raises
  // OnOpenServerForwarding (the channel's Data is Data) or OnServerForwardingFailed(Data).
  // False, with nothing sent, when the connection is not open for channels.
  bool OpenServerForwarding(const std::string& Address, int32_t Port, const std::string& SrcHost, int32_t SrcPort,
                            void* Data);

  // A "tcpip-forward" not already granted for the same address and port; without a handler,
  // refused. Every "cancel-tcpip-forward" (the owner stops that listener, nothing else).
  TSSHServerForwardingRequestEvent OnServerForwardingRequest;
  TSSHServerForwardingCancelEvent OnServerForwardingCancel;
  TSSHOpenServerForwardingEvent OnOpenServerForwarding;
  TSSHServerForwardingFailedEvent OnServerForwardingFailed;

  // Channel sends (the channel objects call them with the lock held).
  void CloseTunnel(TSSHTunnelConnection& Connection, bool FlushCachedData) override;
  void SendTunnelData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) override;
  void SendTunnelExtendedData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) override;
  void SendTunnelSignal(uint32_t, std::span<const uint8_t>) override {}
  void SendTunnelEOF(uint32_t RemoteChannel) override;
  // Grants the client Bytes more window on its channel.
  void SendWindowAdjust(uint32_t RemoteChannel, uint32_t Bytes);
  void BeginSendBatch() override;
  void EndSendBatch() override;

protected:
  void DoCloseConnection() override;

  // Outgoing messages: BeginMessage gives a writer over the output buffer that already holds
  // the message number; SendPacket(Writer.Length()) pads, protects and sends it.
  TSSHPayloadWriter BeginMessage(uint8_t MessageNumber);
  void SendPacket(int32_t PayloadLength);
  // Inside a send batch: a writer with room for PayloadSize bytes in the batch buffer, whose
  // packet SendPacket holds back until the batch ends (or is full). Outside one, BeginMessage.
  TSSHPayloadWriter BeginBatchedMessage(uint8_t MessageNumber, size_t PayloadSize);
  // MACs, encrypts and sends the held-back packets together.
  void FlushSendBatch();
  // Sends DISCONNECT (Text converted for the peer), closes every channel with ctError and
  // ends the connection. Every failure first reports its code through DoSSHError.
  void DisconnectAndClose(int32_t ReasonCode, std::string_view Text);
  // DoSSHError(ErrorCode), then DisconnectAndClose(ReasonCode, Text).
  void Fail(int32_t ErrorCode, int32_t ReasonCode, std::string_view Text);

  // The user-authentication (50-79) and connection (80-127) protocols, reached only once the
  // dispatcher has admitted the message for the connection's state.
  void DispatchAuthMessage(std::span<const uint8_t> Payload);
  void DispatchConnectionMessage(std::span<const uint8_t> Payload);

  // Host keys (SSHServerHostKey.cpp); the authentication handlers are asked first.
  // The index in KeyStorage of the first key that serves the host-key algorithm; -1 for none.
  int32_t FindHostKey(TSSHPublicKeyAlgorithm Algorithm);
  bool HasHostKey(TSSHPublicKeyAlgorithm Algorithm) { return FindHostKey(Algorithm) != -1; }
  // The key's public-key blob (K_S); empty for a key that is neither RSA, DSA nor X.509.
  ByteArray GetKeyBlob(const TSSHKey& Key);
  // The signature blob over H hashed (SHA-1 unless a handler names another hash) made with the
  // stored key at Index; empty when signing fails. A missing storage or a bad index reports
  // error 200 and ends the connection.
  ByteArray SignExchangeHash(std::span<const uint8_t> H, int32_t Index);

  // User authentication state (beside the fields of TSSHClass).
  // The prompts of the keyboard-interactive exchange in progress.
  TSSHStringList FKeyboardRequests;
  // The user name whose methods have succeeded so far, and those methods.
  std::string FPassedUser;
  int32_t FPassedMethods = 0;
  std::string FChangePwdPrompt;
  TSSHBannerSendStage FBannerSendStage = bssAfterSuccess;

  // Connection protocol state.
  TSSHStringList FAllowedSubsystems;
  std::vector<TSSHServerForwarding> FAllowedServerForwardings;
  std::vector<TSSHPendingForwarding> FPendingForwardings;
  TTerminalInfo FTerminalInfo;

  TSSHServerState FServerState = ssBefore;
  std::atomic<uint64_t> FProgressMessages{0};
  int32_t FMaxChannels = 0;
  // From Open until the connection ends: nothing is read or sent outside it.
  bool FConnectionOpen = false;
  TSSHServerProtService FActiveService = spsNone;
  ByteArray FClientSoftwareName;
  std::string FClientCloseReason;

  // Key exchange.
  TSSHKexState FKexState = TSSHKexState::ksIdle;
  bool FKexInitSent = false;
  bool FAfterSendKexInit = false;
  bool FNegotiationInProgress = false;
  bool FIgnoreNextKexPacket = false;
  std::array<uint8_t, 16> FClientCookie{};
  // The group-exchange request: minimum, preferred and maximum size, and whether it was the
  // old form (preferred size only).
  uint32_t dhNMi = 0, dhN = 0, dhNMa = 0;
  bool FOldGexUsed = false;
  // The host key that signs the running exchange.
  int32_t FHostKeyIndex = -1;
  // RSA key exchange: the storage of transient keys, the one chosen (K_T) and K_S as a string.
  TSSHCustomKeyStorage* FKexKeyStorage = nullptr;
  int32_t FKexKeyIndex = -1;
  TSSHNegotiated FNegotiated;
  TSSHPendingKeys FPendingKeys;
  // The MACs of the two directions (input: client to server); none before the first NEWKEYS
  // and for "none".
  std::unique_ptr<TSSHPacketMAC> FInputMAC;
  std::unique_ptr<TSSHPacketMAC> FOutputMAC;

  // Packet reader: the start of the current packet in FInBuffer (the bytes held run from there
  // to FInBufferIndex; FInBufferOffset counts its bytes already decrypted) and its
  // packet_length once its first block has been read.
  int32_t FInPacketStart = 0;
  uint32_t FInPacketLength = 0;
  // Where the message being built begins: FOutBuffer, or its slot in the send batch.
  uint8_t* FMessageStart = nullptr;
  // The send batch: nesting depth, the packets held back (laid one after another in
  // FSendBatchBuffer, each followed by room for its MAC) and the bytes they take.
  struct TBatchedPacket {
    size_t Offset;
    int32_t Total;
    uint32_t SequenceNumber;
  };
  int32_t FSendBatchDepth = 0;
  ByteArray FSendBatchBuffer;
  size_t FSendBatchUsed = 0;
  std::vector<TBatchedPacket> FSendBatch;

private:
  // SSHServer.cpp
  void SendIdentificationLine();
  void ProcessIdentificationLine();
  // 0 when the line parses, else the error code (1 or 2).
  int32_t ParseIdentificationLine(std::span<const uint8_t> Line);
  void DispatchPacket(std::span<const uint8_t> Payload);
  void DispatchMessage(std::span<const uint8_t> Payload);
  void HandleDisconnect(std::span<const uint8_t> Payload);
  void HandleDebug(std::span<const uint8_t> Payload);
  void HandleServiceRequest(std::span<const uint8_t> Payload);
  void SendDisconnect(int32_t ReasonCode, std::span<const uint8_t> Description);
  // Fires every channel's close event with ctError.
  void FailChannels();
  void SendServiceAccept(std::string_view Name);
  // Rejects the message being dispatched (by its sequence number) as one not understood.
  void SendUnimplemented();
  void SendChannelData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer, bool Extended);
  void SendChannelRequestExitStatus(const TSSHTunnelConnection& Channel);
  void SendChannelRequestExitSignal(const TSSHTunnelConnection& Channel);
  void SendChannelClose(uint32_t RemoteChannel);

  // SSHServerPacket.cpp
  // A complete packet in FInBuffer, decrypted: where it starts, its bytes without the MAC and
  // its padding length.
  struct TReceivedPacket {
    int32_t Start, Length, Padding;
  };
  // Reads what the socket holds and handles every complete packet in it.
  void ReadPackets();
  void ProcessPackets();
  // Decrypts and checks the first block of the packet at Packet; false when its length is out
  // of range.
  bool ProcessPacketHeader(uint8_t* Packet);
  // Checks the MACs of the packets together and hands on the payloads, in order, up to the
  // first that fails.
  void DispatchBurst(std::span<const TReceivedPacket> Burst);
  bool BatchesInput() const noexcept;
  // The first read of every packet.
  int32_t FirstBlockSize() const noexcept { return std::max(8, FSSH2Params.EncCSBlockSize); }

  // SSHServerAuth.cpp
  void ResetAuthentication();
  void HandleUserauthRequest(std::span<const uint8_t> Payload);
  void HandlePublicKeyMethod(TSSHReader& Reader, std::span<const uint8_t> User, std::span<const uint8_t> Service);
  void HandleHostbasedMethod(TSSHReader& Reader, std::span<const uint8_t> User, std::span<const uint8_t> Service);
  void HandlePasswordMethod(TSSHReader& Reader);
  void HandleKeyboardMethod(TSSHReader& Reader);
  void HandleInfoResponse(std::span<const uint8_t> Payload);
  void MethodSucceeded();
  void AuthenticationSucceeded();
  // USERAUTH_FAILURE; without partial success the attempt's state is reset.
  void SendUserauthFailure(bool PartialSuccess);
  void SendBanner();
  void SendInfoRequest(const ByteArray& Name, const ByteArray& Instruction, std::vector<bool>& Echoes);
  std::string MethodList() const;
  // The key of a public-key blob; null (no exception) when the blob is not a key this server
  // or one of its authentication handlers takes.
  std::unique_ptr<TSSHKey> KeyFromBlob(std::span<const uint8_t> Blob);
  // Whether Signature is a valid signature of Signed with the key of Blob for Algorithm (an
  // authentication handler that answers decides).
  bool CheckSignature(std::span<const uint8_t> Algorithm, std::span<const uint8_t> Blob,
                      std::span<const uint8_t> Signature, std::span<const uint8_t> Signed);

  // SSHServerConnection.cpp
  void HandleChannelOpen(TSSHReader& Reader);
  void HandleChannelRequest(TSSHReader& Reader);
  // The request itself; raises ESSHSilentException once it has ended the connection.
  void AnswerChannelRequest(TSSHReader& Reader);
  void HandleChannelData(TSSHReader& Reader, bool Extended);
  void HandleWindowAdjust(TSSHReader& Reader);
  void HandleChannelEOF(TSSHReader& Reader);
  void HandleChannelClose(TSSHReader& Reader);
  std::shared_ptr<TSSHServerTunnelConnection> CreateChannel(uint32_t RemoteChannel, uint32_t Window,
                                                            uint32_t MaxPacket);
  std::shared_ptr<TSSHServerTunnelConnection> FindServerChannel(uint32_t LocalChannel) const;
  void SendOpenFailure(uint32_t RemoteChannel, uint32_t Reason, std::string_view Description);
  void SendChannelReply(uint32_t RemoteChannel, bool Success);
  // Once new keys are in use: every channel's data held back during the exchange goes out.
  void FlushChannelsAfterKeyExchange();

  // SSHServerForwarding.cpp
  void HandleGlobalRequest(TSSHReader& Reader);
  // A "tcpip-forward": granted or not; BoundPort is set for a granted port 0.
  bool RequestServerForwarding(const std::string& Address, uint32_t Port, std::optional<uint32_t>& BoundPort);
  // A "cancel-tcpip-forward": whether a granted forwarding was removed.
  bool CancelServerForwarding(const std::string& Address, uint32_t Port);
  void HandleChannelOpenConfirmation(TSSHReader& Reader);
  void HandleChannelOpenFailure(TSSHReader& Reader);
  // Sends the CHANNEL_OPEN of every forwarded channel still waiting for one.
  void SendForwardingOpens();
  // The channel of an open that the client answers now, taken off the pending list; null when
  // there is no such open.
  std::shared_ptr<TSSHServerTunnelConnection> TakePendingForwarding(uint32_t LocalChannel);

  // SSHServerKex.cpp
  void SendKexInit();
  void HandleKexInit(std::span<const uint8_t> Payload);
  bool NegotiateAlgorithms(const std::array<std::string_view, 10>& Lists);
  // Message 30, 31, 32, 34 and 21 in the states that expect them.
  void HandleKexMessage(uint8_t Code, std::span<const uint8_t> Payload);
  void HandleKexDHInit(std::span<const uint8_t> Payload);
  void HandleKexDHGexRequest(std::span<const uint8_t> Payload, bool OldForm);
  void HandleKexDHGexInit(std::span<const uint8_t> Payload);
  // RSA key exchange (RFC 4432): KEXRSA_PUBKEY right after the client's KEXINIT, then the
  // client's encrypted secret.
  void PrepareRSAKex();
  void HandleKexRSASecret(std::span<const uint8_t> Payload);
  void HandleNewKeys();
  // The host key of the chosen algorithm into FHostKeyIndex, and its blob; empty (error 103
  // reported, connection ended) when there is none.
  ByteArray PrepareHostKey();
  // Completes a Diffie-Hellman exchange for the client's e: checks e, computes K and H with
  // the fields that Transcript adds between K_S and e, derives keys and sends the reply
  // (message ReplyCode). False when the connection has been ended.
  bool FinishDHExchange(std::span<const uint8_t> Payload, std::span<const uint8_t> HostKeyBlob, uint8_t ReplyCode,
                        const std::function<void(class TSSHExchangeHash&)>& Transcript);
  void DeriveKeys(std::span<const uint8_t> K, std::span<const uint8_t> H);
  bool ApplyNewKeys();
};

}  // namespace corvane::ssh
