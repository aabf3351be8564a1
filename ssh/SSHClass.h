// TSSHClass, the base of an SSH endpoint: everything one SSH-2 connection needs whatever its
// side. It holds the settings and per-category algorithm switches, the packet buffers and
// packet-reader state, the negotiated algorithms with the cipher and compression state, the
// channel list, the endpoint lock, the byte counters and the conversion of text for the peer.
// It does no socket I/O: bytes leave through OnSend and arrive through OnReceive. The server
// engine derives from it and implements the channel operations.
//
// Threads: the endpoint has none of its own. Its lock (SharedResource, a reader/writer lock
// whose write holder may take it again) is taken for writing by every public operation of the
// derived engine and by every channel send from a worker thread; everything protected below
// is touched only with it held. Events fire on the calling thread, inside the lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crypto/framework/builtin/PublicKeyNumbers.h"
#include "crypto/framework/facades/SymmetricCrypto.h"
#include "crypto/framework/facades/SymmetricKeyMaterial.h"
#include "platform/Bytes.h"
#include "ssh/SSHAuthHandler.h"
#include "ssh/SSHCompression.h"
#include "ssh/SSHConstants.h"
#include "ssh/SSHKeyStorage.h"
#include "ssh/SSHRemoteText.h"
#include "ssh/SSHTunnelConnection.h"
#include "ssh/SSHUtils.h"

namespace corvane::ssh {

// No packet may need this many further bytes, and no decompressed payload may be larger. The
// input buffer grows to what the packets of a connection need, so an idle one holds little.
inline constexpr int32_t SSH_IN_BUFFER_SIZE = 0x40400;  // 263168
// The output packet buffer: every outgoing packet is built in it, its payload at offset 5. It
// is allocated with the first packet, and only the pages that packets touch become memory.
inline constexpr int32_t SSH_OUT_BUFFER_SIZE = 132072;
inline constexpr int32_t SSH_OUT_PAYLOAD_OFFSET = 5;
// Channel data go out in pieces of at most this many bytes, which leaves room in the output
// buffer for header, padding, MAC and compression growth.
inline constexpr int32_t SSH_MAX_CHANNEL_DATA_PIECE = 131944;

// AuthenticationTypes bits.
inline constexpr int32_t SSH_AUTH_TYPE_PUBLICKEY = 2;
inline constexpr int32_t SSH_AUTH_TYPE_PASSWORD = 4;
inline constexpr int32_t SSH_AUTH_TYPE_HOSTBASED = 8;
inline constexpr int32_t SSH_AUTH_TYPE_KEYBOARD = 16;

// Packet reader state.
enum TSSHReceiveState : uint8_t { rsRecordHeaderWanted, rsRecordWanted, rsMACWanted };
// Packets carry no MAC and no encryption until the first NEWKEYS.
enum TSSH1State : uint8_t { stNotEncrypted, stEncrypted };

// The numbers of the running Diffie-Hellman exchange (wiped when freed).
struct TDHParams {
  crypto::pknum::TSecretLInt P, G, Q, X, E, K;
};

// The inputs of the exchange hash.
struct THandshakeParams {
  ByteArray ClientVersionString, ServerVersionString, ClientKexInit, ServerKexInit, PubHostKey;
  ByteArray Min, Max, N, P, G, E, F;
};

// The negotiated algorithms (table indexes; CS client to server, SC server to client) and what
// is derived from them for the current keys.
struct TSSH2Params {
  int32_t KexAlgorithm = 0;
  int32_t ServerHostKeyAlgorithm = 0;
  int32_t EncryptionAlgorithmCS = SSH_CIPHER_NONE;
  int32_t EncryptionAlgorithmSC = SSH_CIPHER_NONE;
  int32_t EncCSBlockSize = 0;  // 0 until the first NEWKEYS
  int32_t EncSCBlockSize = 0;
  int32_t MacAlgorithmCS = SSH_MAC_NONE;
  int32_t MacAlgorithmSC = SSH_MAC_NONE;
  platform::TSecretBytes MacKeyCS, MacKeySC;
  int32_t CompAlgorithmCS = SSH_COMPRESSION_NONE;  // -1: no agreement (compression not forced)
  int32_t CompAlgorithmSC = SSH_COMPRESSION_NONE;
  int32_t LanguageCS = 0;
  int32_t LanguageSC = 0;
  int32_t HashAlgorithm = 0;
  ByteArray SessionID;
};

class TSSHClass;
class TSSHTunnelList;
class TCustomSSHTunnel;
using TSSHSendEvent = std::function<void(TSSHClass& Sender, std::span<const uint8_t> Buffer)>;
// The owner copies up to Buffer.size() received bytes into Buffer and sets Written.
using TSSHReceiveEvent = std::function<void(TSSHClass& Sender, std::span<uint8_t> Buffer, int32_t& Written)>;
using TSSHNotifyEvent = std::function<void(TSSHClass& Sender)>;
using TSSHEndpointDataEvent = std::function<void(TSSHClass& Sender, std::span<const uint8_t> Buffer)>;
using TSSHErrorEvent = std::function<void(TSSHClass& Sender, int32_t ErrorCode)>;

class TSSHClass : public ISSHAuthHandlerContainer {
public:
  TSSHClass();
  virtual ~TSSHClass();
  TSSHClass(const TSSHClass&) = delete;
  TSSHClass& operator=(const TSSHClass&) = delete;

  // Settings.
  // The software-version text of the identification line.
  const std::string& SoftwareName() const noexcept { return FSoftwareName; }
  void SetSoftwareName(std::string Value) { FSoftwareName = std::move(Value); }
  // The host keys; not owned, and must outlive the endpoint or be reset first.
  TSSHCustomKeyStorage* KeyStorage() const noexcept { return FKeyStorage; }
  void SetKeyStorage(TSSHCustomKeyStorage* Value) noexcept { FKeyStorage = Value; }
  // Offer the enabled compression methods in reverse table order and end the connection when
  // no client-to-server method can be agreed.
  bool ForceCompression() const noexcept { return FRequestCompression; }
  void SetForceCompression(bool Value) noexcept { FRequestCompression = Value; }
  // The zlib level; outside 1..9 the streams use 6.
  int32_t CompressionLevel() const noexcept { return FCompressionLevel; }
  void SetCompressionLevel(int32_t Value) noexcept { FCompressionLevel = Value; }
  // Enabled user-authentication methods, SSH_AUTH_TYPE_... bits.
  int32_t AuthenticationTypes() const noexcept { return FAuthenticationTypes; }
  void SetAuthenticationTypes(int32_t Value) noexcept { FAuthenticationTypes = Value; }
  // End the connection when the last channel is removed.
  bool CloseIfNoActiveTunnels() const noexcept { return FCloseIfNoActiveTunnels; }
  void SetCloseIfNoActiveTunnels(bool Value) noexcept { FCloseIfNoActiveTunnels = Value; }
  // Text for the peer is UTF-8 instead of Windows-1252 while no remote character set is set;
  // copied into each channel when it is attached.
  bool UseUTF8() const noexcept { return FUseUTF8; }
  void SetUseUTF8(bool Value) noexcept { FUseUTF8 = Value; }
  // For the cipher objects; not owned; null means the process-wide manager.
  crypto::TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FCryptoProviderManager; }
  void SetCryptoProviderManager(crypto::TCustomCryptoProviderManager* Value) noexcept {
    FCryptoProviderManager = Value;
  }
  // The peer's character set ("" for none); see TSSHRemoteCharset::SetName.
  const std::string& RemoteCharset() const noexcept { return FRemoteCharset.Name(); }
  void SetRemoteCharset(std::string_view Value) { FRemoteCharset.SetName(Value); }

  // One switch and one priority per algorithm index. The priorities are kept for the owner;
  // the server's lists follow table order. An index outside the category raises
  // std::out_of_range.
  bool GetEncryptionAlgorithms(TSSHEncryptionAlgorithm Index) const { return FEncryptionAlgorithms[Index]; }
  void SetEncryptionAlgorithms(TSSHEncryptionAlgorithm Index, bool Value) { FEncryptionAlgorithms[Index] = Value; }
  bool GetCompressionAlgorithms(TSSHCompressionAlgorithm Index) const { return FCompressionAlgorithms[Index]; }
  void SetCompressionAlgorithms(TSSHCompressionAlgorithm Index, bool Value) { FCompressionAlgorithms[Index] = Value; }
  bool GetMACAlgorithms(TSSHMacAlgorithm Index) const { return FMACAlgorithms[Index]; }
  void SetMACAlgorithms(TSSHMacAlgorithm Index, bool Value) { FMACAlgorithms[Index] = Value; }
  bool GetKexAlgorithms(TSSHKexAlgorithm Index) const { return FKexAlgorithms[Index]; }
  void SetKexAlgorithms(TSSHKexAlgorithm Index, bool Value) { FKexAlgorithms[Index] = Value; }
  bool GetPublicKeyAlgorithms(TSSHPublicKeyAlgorithm Index) const { return FPublicKeyAlgorithms[Index]; }
  void SetPublicKeyAlgorithms(TSSHPublicKeyAlgorithm Index, bool Value) { FPublicKeyAlgorithms[Index] = Value; }
  int32_t GetEncryptionAlgorithmPriority(TSSHEncryptionAlgorithm Index) const {
    return FEncryptionAlgorithmPriorities[Index];
  }
  void SetEncryptionAlgorithmPriority(TSSHEncryptionAlgorithm Index, int32_t Value) {
    FEncryptionAlgorithmPriorities[Index] = Value;
  }
  int32_t GetCompressionAlgorithmPriority(TSSHCompressionAlgorithm Index) const {
    return FCompressionAlgorithmPriorities[Index];
  }
  void SetCompressionAlgorithmPriority(TSSHCompressionAlgorithm Index, int32_t Value) {
    FCompressionAlgorithmPriorities[Index] = Value;
  }
  int32_t GetMACAlgorithmPriority(TSSHMacAlgorithm Index) const { return FMACAlgorithmPriorities[Index]; }
  void SetMACAlgorithmPriority(TSSHMacAlgorithm Index, int32_t Value) { FMACAlgorithmPriorities[Index] = Value; }
  int32_t GetKexAlgorithmPriority(TSSHKexAlgorithm Index) const { return FKexAlgorithmPriorities[Index]; }
  void SetKexAlgorithmPriority(TSSHKexAlgorithm Index, int32_t Value) { FKexAlgorithmPriorities[Index] = Value; }
  int32_t GetPublicKeyAlgorithmPriority(TSSHPublicKeyAlgorithm Index) const {
    return FPublicKeyAlgorithmPriorities[Index];
  }
  void SetPublicKeyAlgorithmPriority(TSSHPublicKeyAlgorithm Index, int32_t Value) {
    FPublicKeyAlgorithmPriorities[Index] = Value;
  }

  // State the owner reads.
  // From successful user authentication until the connection ends.
  bool Active() const noexcept { return FActive; }
  TSSHEncryptionAlgorithm EncryptionAlgorithmServerToClient() const noexcept { return FEncryptionAlgorithmSC; }
  TSSHEncryptionAlgorithm EncryptionAlgorithmClientToServer() const noexcept { return FEncryptionAlgorithmCS; }
  TSSHCompressionAlgorithm CompressionAlgorithmServerToClient() const noexcept { return FCompressionAlgorithmSC; }
  TSSHCompressionAlgorithm CompressionAlgorithmClientToServer() const noexcept { return FCompressionAlgorithmCS; }
  TSSHMacAlgorithm MacAlgorithmServerToClient() const noexcept { return FMacAlgorithmSC; }
  TSSHMacAlgorithm MacAlgorithmClientToServer() const noexcept { return FMacAlgorithmCS; }
  TSSHKexAlgorithm KexAlgorithm() const noexcept { return FKexAlgorithm; }
  TSSHPublicKeyAlgorithm PublicKeyAlgorithm() const noexcept { return FPublicKeyAlgorithm; }
  int64_t TotalBytesSent() const noexcept { return FTotalBytesSent; }
  int64_t TotalBytesReceived() const noexcept { return FTotalBytesReceived; }

  TSSHSendEvent OnSend;
  TSSHReceiveEvent OnReceive;
  TSSHNotifyEvent OnOpenConnection;
  TSSHNotifyEvent OnCloseConnection;
  // The text of a DEBUG message, or the description of a CHANNEL_OPEN_FAILURE, received.
  TSSHEndpointDataEvent OnDebugData;
  TSSHErrorEvent OnError;
  TSSHNotifyEvent OnCiphersNegotiated;

  // The endpoint lock, and the link through which channels reach the endpoint and its lock.
  platform::TSharedResource& SharedResource() const noexcept { return FLink->Lock; }
  const std::shared_ptr<TSSHEndpointLink>& Link() const noexcept { return FLink; }

  // Ends the connection at this level; the derived engine replaces it.
  virtual void Close(bool Forced);
  // Starts a new key exchange; nothing on this base.
  virtual void RenegotiateCiphers() {}

  // A new cipher object for a cipher index on this endpoint's provider manager, with padding
  // cpNone and no key yet (RC4 for "arcfour128"/"arcfour256" skipping 1536 keystream bytes);
  // null for "none", for an index outside the table and when no provider makes the cipher.
  std::unique_ptr<crypto::TSymmetricCrypto> CreateSymmetricCrypto(TSSHEncryptionAlgorithm Index) const;
  // The MAC algorithm id for a MAC index; ALG_UNKNOWN for "none" and outside the table.
  static int32_t MACAlgorithmToID(TSSHMacAlgorithm Index) noexcept;

  // The channel operations, which channels call with the lock held; RemoteChannel addresses
  // every message. CloseTunnel closes a channel now, or marks it to close once its cache has
  // gone out (FlushCachedData). Data go out in pieces of at most SSH_MAX_CHANNEL_DATA_PIECE.
  virtual void CloseTunnel(TSSHTunnelConnection& Connection, bool FlushCachedData) = 0;
  virtual void SendTunnelData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) = 0;
  virtual void SendTunnelExtendedData(uint32_t RemoteChannel, std::span<const uint8_t> Buffer) = 0;
  virtual void SendTunnelSignal(uint32_t RemoteChannel, std::span<const uint8_t> Signal) = 0;
  virtual void SendTunnelEOF(uint32_t RemoteChannel) = 0;
  // Runs Sends (with the lock held) as one send batch: the channel-data packets they make are
  // padded, MACed and encrypted together at the end and handed to OnSend in one call, in order
  // and with their own sequence numbers; any other message goes out at once after the packets
  // before it. Nested batches join the outermost. A channel or subsystem layer with several
  // replies ready sends them all inside one batch.
  template <typename TSends>
  void SendBatched(TSends&& Sends) {
    BeginSendBatch();
    try {
      Sends();
    } catch (...) {
      // What was made before the failure still goes out: its sequence numbers are spent.
      EndSendBatch();
      throw;
    }
    EndSendBatch();
  }
  virtual void BeginSendBatch() {}
  virtual void EndSendBatch() {}

  // Tunnel components (client side): the linked list, not owned; setting it also links the list
  // to this endpoint. The server opens no channels for tunnels: OpenTunnel does nothing, and a
  // window change for a channel is not something it sends (raises ESSHError).
  TSSHTunnelList* TunnelList() const noexcept { return FTunnelList; }
  void SetTunnelList(TSSHTunnelList* List);
  virtual void OpenTunnel(TCustomSSHTunnel& Tunnel, void* Data, void* Reserved) {
    (void)Tunnel, (void)Data, (void)Reserved;
  }
  virtual void DoTunnelOpen(TSSHTunnelConnection& Connection) { (void)Connection; }
  void DoTunnelError(TCustomSSHTunnel& Tunnel, int32_t Error, void* Data);
  virtual void SendWindowChange(uint32_t RemoteChannel, int32_t Cols, int32_t Rows, int32_t Width, int32_t Height);

  // Authentication handlers (see SSHAuthHandler.h); none unless the owner adds them, before
  // the connection is opened.
  TSSHClass& GetSSHClass() override { return *this; }
  int32_t AddAuthHandler(TSSHAuthHandler* Handler) override;
  int32_t RemoveAuthHandler(TSSHAuthHandler* Handler) override;
  TSSHAuthHandler* GetAuthHandler(int32_t Index) override;

  // The open channels (with the lock held).
  const std::vector<std::shared_ptr<TSSHTunnelConnection>>& Channels() const noexcept { return FChannels; }
  // The channel with this local number, or null.
  std::shared_ptr<TSSHTunnelConnection> FindChannel(uint32_t LocalChannel) const;

protected:
  // Hands Buffer to OnSend; counts it in TotalBytesSent also without a handler.
  void DoSend(std::span<const uint8_t> Buffer);
  // Up to Buffer.size() bytes: from the spool of bytes already received when it holds any
  // (not counted again), else through OnReceive (counted). Returns the count.
  int32_t DoReceive(std::span<uint8_t> Buffer);
  void DoDebugData(std::span<const uint8_t> Buffer);
  // Stores the code in FLastError, then fires OnError.
  void DoSSHError(int32_t ErrorCode);
  void DoCiphersNegotiated();
  // Active, then OnOpenConnection.
  virtual void DoOpenConnection();
  // Not active, channels released, cipher state dropped, OnCloseConnection (on every call),
  // input buffer emptied.
  virtual void DoCloseConnection();

  // Gives the channel the next local number, links it to this endpoint, copies UseUTF8 into
  // it and adds it to the list.
  void AttachChannel(std::shared_ptr<TSSHTunnelConnection> Channel);
  // Takes the channel out of the list and releases it: its sends do nothing from now on.
  // Workers that still hold it keep it alive.
  void RemoveChannel(TSSHTunnelConnection& Channel);
  void ClearChannels();
  // Releases every channel and unlinks the endpoint, so that a worker still holding a channel
  // finds no endpoint instead of a half-destroyed one. A derived engine calls it first in its
  // destructor (the base's destructor calls it again, which does no harm).
  void ReleaseLink();

  // The first answer of the authentication handlers, asked by index from 0, that Answered
  // accepts; nothing when none answers.
  template <class TAsk, class TAnswered>
  auto AskAuthHandlers(TAsk Ask, TAnswered Answered) -> std::optional<decltype(Ask(std::declval<TSSHAuthHandler&>()))> {
    for (TSSHAuthHandler* Handler : FAuthHandlers) {
      auto Answer = Ask(*Handler);
      if (Answered(Answer)) return Answer;
    }
    return std::nullopt;
  }

  // Texts for the peer through UseUTF8 and the remote character set.
  ByteArray StringToRemote(std::string_view S) const;
  std::string RemoteToString(std::span<const uint8_t> Bytes) const;
  // The text of Bytes only when converting it back gives the same bytes: nothing for bytes that
  // are no text of the peer's character set, so a credential is never compared in a form where
  // a character was replaced.
  std::optional<std::string> RemoteToStringExact(std::span<const uint8_t> Bytes) const;

  // Transport compression. A direction compresses while its method is "zlib" or
  // "zlib@openssh.com", the connection is encrypted and the streams run.
  bool CompressesOutput() const noexcept;
  bool DecompressesInput() const noexcept;
  // Starts both streams afresh (empty dictionaries), ending running ones first.
  void StartCompression();
  // Ends both streams; they count as stopped even when ending raises.
  void StopCompression();
  // Deflates the first Length bytes of Room in place; NewLength is the compressed size. Raises
  // ESSHError (with the message the DISCONNECT carries) on a zlib failure or when the result
  // does not fit Room.
  void CompressPayload(std::span<uint8_t> Room, int32_t Length, int32_t& NewLength);
  // Inflates Payload into FDecompressionBuffer (emptied first), at most SSH_IN_BUFFER_SIZE
  // bytes. Raises ESSHError with the DISCONNECT message.
  void DecompressPayload(std::span<const uint8_t> Payload);

  // Settings.
  std::string FSoftwareName;
  bool FRequestCompression = false;
  int32_t FCompressionLevel = 6;
  TSSHCustomKeyStorage* FKeyStorage = nullptr;
  int32_t FAuthenticationTypes = SSH_AUTH_TYPE_PASSWORD;
  bool FCloseIfNoActiveTunnels = true;
  TSSHTunnelList* FTunnelList = nullptr;
  bool FUseUTF8 = false;
  crypto::TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
  TSSHRemoteCharset FRemoteCharset;
  TSSHEncryptionTable<bool> FEncryptionAlgorithms{};
  TSSHCompressionTable<bool> FCompressionAlgorithms{};
  TSSHMacTable<bool> FMACAlgorithms{};
  TSSHKexTable<bool> FKexAlgorithms{};
  TSSHPublicKeyTable<bool> FPublicKeyAlgorithms{};
  TSSHEncryptionTable<int32_t> FEncryptionAlgorithmPriorities{};
  TSSHCompressionTable<int32_t> FCompressionAlgorithmPriorities{};
  TSSHMacTable<int32_t> FMACAlgorithmPriorities{};
  TSSHKexTable<int32_t> FKexAlgorithmPriorities{};
  TSSHPublicKeyTable<int32_t> FPublicKeyAlgorithmPriorities{};

  // Connection state.
  bool FActive = false;
  // User authentication has succeeded.
  bool FSSH2AuthenticationPassed = false;
  TSSH1State FSSH2State = stNotEncrypted;
  int32_t FLastError = 0;
  int64_t FTotalBytesSent = 0;
  int64_t FTotalBytesReceived = 0;

  // The current authentication attempt (the user-authentication protocol alone uses them;
  // FPassword is wiped when the endpoint goes).
  std::string FUserName, FClientUserName, FClientHostName, FPassword;
  int32_t FSSH2LastUserauthMethod = 0;
  ByteArray FSSH2UserauthAlgName, FSSH2UserauthKeyBlob;

  // Packet reader: the buffer with the bytes held, the bytes still wanted, the start of the
  // part not yet decrypted, the current packet's clear header and padding length; bytes
  // received beyond the reader's need wait in FInSpool.
  ByteArray FInBuffer;
  int32_t FInBufferIndex = 0;
  int32_t FInBufferNeeded = 0;
  int32_t FInBufferOffset = 0;
  std::array<uint8_t, 5> FInBufferHeader{};
  int32_t FPaddingSize = 0;
  ByteArray FInSpool;
  TSSHReceiveState FReceiveState = rsRecordHeaderWanted;
  // Line end used with the peer's identification line.
  ByteArray FServerNewLine;
  // Every outgoing packet is built here (SSH_OUT_BUFFER_SIZE bytes, never resized; none until
  // the first packet).
  std::unique_ptr<uint8_t[]> FOutBuffer;
  uint32_t FSSH2ClientSequenceNumber = 0;
  uint32_t FSSH2ServerSequenceNumber = 0;
  int32_t FSSH2ClientLastMessage = 0;
  int32_t FSSH2ServerLastMessage = 0;

  // Key exchange and the negotiated algorithms.
  std::array<uint8_t, 16> FServerCookie{};
  TDHParams FDHParams;
  THandshakeParams FHandshakeParams;
  TSSH2Params FSSH2Params;
  uint8_t FEncryptionAlgorithmSC = SSH_CIPHER_NONE;
  uint8_t FEncryptionAlgorithmCS = SSH_CIPHER_NONE;
  uint8_t FCompressionAlgorithmSC = SSH_COMPRESSION_NONE;
  uint8_t FCompressionAlgorithmCS = SSH_COMPRESSION_NONE;
  uint8_t FMacAlgorithmSC = SSH_MAC_NONE;
  uint8_t FMacAlgorithmCS = SSH_MAC_NONE;
  uint8_t FKexAlgorithm = 0;
  uint8_t FPublicKeyAlgorithm = 0;
  // The ciphers of the two directions (input: client to server), with their keys.
  std::unique_ptr<crypto::TSymmetricCrypto> FInputCrypto;
  std::unique_ptr<crypto::TSymmetricKeyMaterial> FInputKeyMaterial;
  std::unique_ptr<crypto::TSymmetricCrypto> FOutputCrypto;
  std::unique_ptr<crypto::TSymmetricKeyMaterial> FOutputKeyMaterial;

  // Compression: the deflate stream (server to client) and the inflate stream (client to
  // server), whether both run, the decompressed payload of the packet being dispatched and
  // the work area of outgoing compression.
  TZlibContext FSSH2CompressionCtx;
  TZlibContext FSSH2DecompressionCtx;
  bool FZlibInitialized = false;
  ByteArray FDecompressionBuffer;
  ByteArray FCompressionBuffer;

  // The authentication handlers, not owned.
  std::vector<TSSHAuthHandler*> FAuthHandlers;

  // Channels, and the next local channel number.
  std::vector<std::shared_ptr<TSSHTunnelConnection>> FChannels;
  uint32_t FLastChannelIndex = 0;

private:
  std::shared_ptr<TSSHEndpointLink> FLink;
};

}  // namespace corvane::ssh
