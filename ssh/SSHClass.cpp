// The SSH endpoint base.
#include "ssh/SSHClass.h"

#include <algorithm>

#include "crypto/framework/facades/SymmetricCryptoFactory.h"
#include "platform/Exceptions.h"
#include "ssh/SSHTunnel.h"

namespace corvane::ssh {

namespace {

using crypto::TSymmetricCryptoMode;

// Provides the side-independent part of an SSH endpoint, on which a derived engine builds its
// packet handling. Bytes leave through DoSend and enter through DoReceive, while keyless cipher
// objects are made from a table by cipher index. Channels share a link object with the endpoint
// instead of holding it directly, so they can outlive it. Attaching a channel numbers and links
// it; removing it marks it released before the list lets go. Compression works only between
// StartCompression and StopCompression, and closing drops channels and ciphers before the owner is
// told.
struct TCipherObject {
  int32_t AlgID;
  TSymmetricCryptoMode Mode;
};

// What CreateSymmetricCrypto makes per cipher index. The CTR entries count over the whole
// block, big-endian (RFC 4344), the facade's default. "none" makes nothing.
constexpr TSSHEncryptionTable<TCipherObject> CipherObjects{{{
    {crypto::ALG_CIPHER_3DES, TSymmetricCryptoMode::cmCBC},     {crypto::ALG_CIPHER_BLOWFISH, TSymmetricCryptoMode::cmCBC},
    {crypto::ALG_CIPHER_TWOFISH, TSymmetricCryptoMode::cmCBC},  {crypto::ALG_CIPHER_TWOFISH, TSymmetricCryptoMode::cmCBC},
    {crypto::ALG_CIPHER_TWOFISH, TSymmetricCryptoMode::cmCBC},  {crypto::ALG_CIPHER_AES256, TSymmetricCryptoMode::cmCBC},
    {crypto::ALG_CIPHER_AES192, TSymmetricCryptoMode::cmCBC},   {crypto::ALG_CIPHER_AES128, TSymmetricCryptoMode::cmCBC},
    {crypto::ALG_CIPHER_SERPENT, TSymmetricCryptoMode::cmCBC},  {crypto::ALG_CIPHER_SERPENT, TSymmetricCryptoMode::cmCBC},
    {crypto::ALG_CIPHER_SERPENT, TSymmetricCryptoMode::cmCBC},  {crypto::ALG_CIPHER_RC4, TSymmetricCryptoMode::cmDefault},
    {crypto::ALG_CIPHER_IDEA, TSymmetricCryptoMode::cmCBC},     {crypto::ALG_CIPHER_CAST128, TSymmetricCryptoMode::cmCBC},
    {crypto::ALG_UNKNOWN, TSymmetricCryptoMode::cmDefault},     {crypto::ALG_CIPHER_DES, TSymmetricCryptoMode::cmCBC},
    {crypto::ALG_CIPHER_AES128, TSymmetricCryptoMode::cmCTR},   {crypto::ALG_CIPHER_AES192, TSymmetricCryptoMode::cmCTR},
    {crypto::ALG_CIPHER_AES256, TSymmetricCryptoMode::cmCTR},   {crypto::ALG_CIPHER_3DES, TSymmetricCryptoMode::cmCTR},
    {crypto::ALG_CIPHER_BLOWFISH, TSymmetricCryptoMode::cmCTR}, {crypto::ALG_CIPHER_TWOFISH, TSymmetricCryptoMode::cmCTR},
    {crypto::ALG_CIPHER_TWOFISH, TSymmetricCryptoMode::cmCTR},  {crypto::ALG_CIPHER_TWOFISH, TSymmetricCryptoMode::cmCTR},
    {crypto::ALG_CIPHER_SERPENT, TSymmetricCryptoMode::cmCTR},  {crypto::ALG_CIPHER_SERPENT, TSymmetricCryptoMode::cmCTR},
    {crypto::ALG_CIPHER_SERPENT, TSymmetricCryptoMode::cmCTR},  {crypto::ALG_CIPHER_IDEA, TSymmetricCryptoMode::cmCTR},
    {crypto::ALG_CIPHER_CAST128, TSymmetricCryptoMode::cmCTR},  {crypto::ALG_CIPHER_RC4, TSymmetricCryptoMode::cmDefault},
    {crypto::ALG_CIPHER_RC4, TSymmetricCryptoMode::cmDefault},
}}};

// "arcfour128" and "arcfour256" drop the first keystream bytes after keying (RFC 4345).
constexpr int32_t ArcfourSkippedBytes = 1536;
// The last two table entries, 29 and 30, take the skipping path; the RC4 entry at index 11 lies
// below this bound and keeps its whole keystream.
constexpr TSSHEncryptionAlgorithm Arcfour128 = 29;

constexpr uint8_t CRLF[] = {'\r', '\n'};

}  // namespace

TSSHClass::TSSHClass()
    : FSoftwareName("Corvane"),
      FServerNewLine(std::begin(CRLF), std::end(CRLF)),
      FLink(std::make_shared<TSSHEndpointLink>()) {
  // Every index of these four categories starts enabled, so an owner narrows the choice by
  // switching entries off; key exchange below starts from the opposite state.
  FEncryptionAlgorithms.Items.fill(true);
  FCompressionAlgorithms.Items.fill(true);
  FMACAlgorithms.Items.fill(true);
  FPublicKeyAlgorithms.Items.fill(true);
  // Group exchange over SHA-1 and the two fixed groups; the rest on request.
  for (const TSSHKexAlgorithm Index : {SSH_KEX_DH_GEX_SHA1, SSH_KEX_DH_GROUP1_SHA1, SSH_KEX_DH_GROUP14_SHA1})
    FKexAlgorithms[Index] = true;
  // From here on a holder of the link can reach this object, until ReleaseLink takes the pointer
  // back.
  FLink->Endpoint = this;
}

TSSHClass::~TSSHClass() {
  // The list must forget this endpoint first, or its back pointer would outlive the object.
  SetTunnelList(nullptr);
  ReleaseLink();
  // Destroying a string does not erase its characters, so the password is overwritten while its
  // memory is still owned.
  platform::SecureZero(FPassword.data(), FPassword.size());
}

// Keeps the two pointers in step: whenever an endpoint names a list, that list names the endpoint.
// Passing null only unlinks.
void TSSHClass::SetTunnelList(TSSHTunnelList* List) {
  if (List == FTunnelList) return;
  if (FTunnelList) FTunnelList->FSSHClass = nullptr;
  if (List) {
    // A list serves one endpoint at a time, so its former endpoint loses it before this one takes
    // it over.
    if (List->FSSHClass) List->FSSHClass->FTunnelList = nullptr;
    List->FSSHClass = this;
  }
  FTunnelList = List;
}

void TSSHClass::DoTunnelError(TCustomSSHTunnel& Tunnel, int32_t Error, void* Data) { Tunnel.DoError(Error, Data); }

void TSSHClass::SendWindowChange(uint32_t, int32_t, int32_t, int32_t, int32_t) {
  throw ESSHError("Window change is not supported");
}

void TSSHClass::ReleaseLink() {
  // The write lock waits until no other thread is inside the endpoint. It lives in the shared
  // link, so a worker that still holds the link finds a valid lock, and a null Endpoint, after
  // this object is gone.
  platform::TWriteLock Lock(FLink->Lock);
  ClearChannels();
  FLink->Endpoint = nullptr;
}

std::unique_ptr<crypto::TSymmetricCrypto> TSSHClass::CreateSymmetricCrypto(TSSHEncryptionAlgorithm Index) const {
  // The range check comes before the table is indexed, since an index outside it would raise
  // instead of giving null.
  if (!CipherObjects.Contains(Index) || Index == SSH_CIPHER_NONE) return nullptr;
  try {
    std::unique_ptr<crypto::TSymmetricCrypto> Crypto;
    // The skip count is set on the RC4 type itself, so this object is made directly and only then
    // handed over as the base type.
    if (Index >= Arcfour128) {
      auto RC4 = std::make_unique<crypto::TRC4SymmetricCrypto>(TSymmetricCryptoMode::cmDefault, FCryptoProviderManager,
                                                               nullptr);
      RC4->SetSkipKeystreamBytes(ArcfourSkippedBytes);
      Crypto = std::move(RC4);
    } else {
      crypto::TSymmetricCryptoFactory Factory;
      Factory.SetCryptoProviderManager(FCryptoProviderManager);
      Crypto = Factory.CreateInstance(CipherObjects[Index].AlgID, CipherObjects[Index].Mode);
    }
    // Whole blocks in, as many bytes out: the packet layer feeds whole blocks.
    if (Crypto) Crypto->SetPadding(crypto::TSymmetricCipherPadding::cpNone);
    return Crypto;
  } catch (const std::exception&) {
    // No provider makes the cipher; the key exchange refuses the connection for it.
    return nullptr;
  }
}

// Several indexes share one id, such as 0 and 1, so the id alone does not identify the negotiated
// algorithm; callers must keep the index as well. Index 4 and those from 16 up fall to the
// default.
int32_t TSSHClass::MACAlgorithmToID(TSSHMacAlgorithm Index) noexcept {
  switch (Index) {
    case 0: case 1: return crypto::ALG_MAC_HMAC_SHA1;
    case 2: case 3: return crypto::ALG_MAC_HMAC_MD5;
    case 5: case 6: case 7: return crypto::ALG_MAC_HMAC_RIPEMD160;
    case 8: case 9: case 14: return crypto::ALG_MAC_HMAC_SHA256;
    case 10: return crypto::ALG_MAC_UMAC32;
    case 11: return crypto::ALG_MAC_UMAC64;
    case 12: return crypto::ALG_MAC_UMAC96;
    case 13: return crypto::ALG_MAC_UMAC128;
    case 15: return crypto::ALG_MAC_HMAC_SHA512;
    default: return crypto::ALG_UNKNOWN;
  }
}

void TSSHClass::Close(bool) { DoCloseConnection(); }

// Returns a shared pointer, so the caller's channel stays alive even if it is removed from the
// list meanwhile.
std::shared_ptr<TSSHTunnelConnection> TSSHClass::FindChannel(uint32_t LocalChannel) const {
  for (const auto& Channel : FChannels)
    if (Channel->LocalChannel() == LocalChannel) return Channel;
  return nullptr;
}

void TSSHClass::DoSend(std::span<const uint8_t> Buffer) {
  if (OnSend) OnSend(*this, Buffer);
  // Counted after the handler returns, so a send whose handler throws adds nothing.
  FTotalBytesSent += static_cast<int64_t>(Buffer.size());
}

int32_t TSSHClass::DoReceive(std::span<uint8_t> Buffer) {
  int32_t Written = 0;
  // Spooled bytes arrived earlier and must be read first to keep the stream in order. One call
  // never mixes the sources: with 3 bytes spooled and room for 10 it returns 3, and OnReceive is
  // asked on a later call.
  if (!FInSpool.empty()) {
    const size_t Count = std::min(FInSpool.size(), Buffer.size());
    std::copy_n(FInSpool.begin(), Count, Buffer.begin());
    FInSpool.erase(FInSpool.begin(), FInSpool.begin() + static_cast<std::ptrdiff_t>(Count));
    return static_cast<int32_t>(Count);
  }
  if (OnReceive) {
    OnReceive(*this, Buffer, Written);
    // A handler may not claim more than it was given room for.
    Written = std::clamp(Written, 0, static_cast<int32_t>(Buffer.size()));
    FTotalBytesReceived += Written;
  }
  return Written;
}

void TSSHClass::DoDebugData(std::span<const uint8_t> Buffer) {
  if (OnDebugData) OnDebugData(*this, Buffer);
}

void TSSHClass::DoSSHError(int32_t ErrorCode) {
  FLastError = ErrorCode;
  if (OnError) OnError(*this, ErrorCode);
}

void TSSHClass::DoCiphersNegotiated() {
  if (OnCiphersNegotiated) OnCiphersNegotiated(*this);
}

void TSSHClass::DoOpenConnection() {
  // Set before the event, so that the handler already sees Active() as true.
  FActive = true;
  if (OnOpenConnection) OnOpenConnection(*this);
}

void TSSHClass::DoCloseConnection() {
  FActive = false;
  ClearChannels();
  FInputCrypto.reset();
  FOutputCrypto.reset();
  FInputKeyMaterial.reset();
  FOutputKeyMaterial.reset();
  // The handler finds the endpoint inactive, without channels or ciphers, but FInBuffer keeps its
  // bytes until the handler has returned.
  if (OnCloseConnection) OnCloseConnection(*this);
  FInBuffer.clear();
}

void TSSHClass::AttachChannel(std::shared_ptr<TSSHTunnelConnection> Channel) {
  Channel->FLink = FLink;
  Channel->SetUseUTF8(FUseUTF8);
  // Numbers count up from 0 and are not given back on removal, so a late message for a closed
  // channel does not reach a newer one until the 32-bit counter wraps.
  Channel->SetLocalChannel(FLastChannelIndex++);
  FChannels.push_back(std::move(Channel));
}

void TSSHClass::RemoveChannel(TSSHTunnelConnection& Channel) {
  const auto Found = std::find_if(FChannels.begin(), FChannels.end(), [&](const auto& C) { return C.get() == &Channel; });
  if (Found == FChannels.end()) return;
  // Must precede the erase: the list may hold the last reference, and Channel would then be
  // destroyed by it.
  Channel.FReleased = true;
  FChannels.erase(Found);
}

void TSSHClass::ClearChannels() {
  // Workers may hold references of their own, so each channel is marked before the list drops it;
  // clearing alone would not stop their sends.
  for (const auto& Channel : FChannels) Channel->FReleased = true;
  FChannels.clear();
}

int32_t TSSHClass::AddAuthHandler(TSSHAuthHandler* Handler) {
  const auto Found = std::find(FAuthHandlers.begin(), FAuthHandlers.end(), Handler);
  // Adding a handler twice keeps its first place, and with it its turn in the asking order.
  if (Found != FAuthHandlers.end()) return static_cast<int32_t>(Found - FAuthHandlers.begin());
  FAuthHandlers.push_back(Handler);
  return static_cast<int32_t>(FAuthHandlers.size() - 1);
}

int32_t TSSHClass::RemoveAuthHandler(TSSHAuthHandler* Handler) {
  const auto Found = std::find(FAuthHandlers.begin(), FAuthHandlers.end(), Handler);
  if (Found == FAuthHandlers.end()) return -1;
  const auto Index = static_cast<int32_t>(Found - FAuthHandlers.begin());
  // Later handlers move down by one, so an index obtained for them earlier no longer fits.
  FAuthHandlers.erase(Found);
  return Index;
}

TSSHAuthHandler* TSSHClass::GetAuthHandler(int32_t Index) {
  return Index >= 0 && static_cast<size_t>(Index) < FAuthHandlers.size() ? FAuthHandlers[static_cast<size_t>(Index)]
                                                                         : nullptr;
}

// Has to stay the counterpart of RemoteToString, because RemoteToStringExact relies on the round
// trip through both.
ByteArray TSSHClass::StringToRemote(std::string_view S) const {
  return StringToRemoteBytes(S, FUseUTF8, FRemoteCharset.FromLocal());
}

std::string TSSHClass::RemoteToString(std::span<const uint8_t> Bytes) const {
  return RemoteBytesToString(Bytes, FUseUTF8, FRemoteCharset.ToLocal());
}

std::optional<std::string> TSSHClass::RemoteToStringExact(std::span<const uint8_t> Bytes) const {
  std::string Text = RemoteToString(Bytes);
  ByteArray Back = StringToRemote(Text);
  // Both ranges are given with their ends, so a difference in length also counts as a mismatch.
  const bool Exact = std::equal(Back.begin(), Back.end(), Bytes.begin(), Bytes.end());
  // The converted copy may hold a credential, so it is wiped whatever the outcome; Text is wiped
  // only on a mismatch, and otherwise wiping it falls to the caller.
  platform::SecureZero(Back);
  if (!Exact) {
    platform::SecureZero(Text.data(), Text.size());
    return std::nullopt;
  }
  return Text;
}

// Output is the server-to-client direction. Both streams share FZlibInitialized, so the method
// test is what keeps a direction uncompressed when only the other one agreed on zlib.
bool TSSHClass::CompressesOutput() const noexcept {
  return (FSSH2Params.CompAlgorithmSC == SSH_COMPRESSION_ZLIB || FSSH2Params.CompAlgorithmSC == SSH_COMPRESSION_ZLIB_DELAYED) &&
         FSSH2State == stEncrypted && FZlibInitialized;
}

bool TSSHClass::DecompressesInput() const noexcept {
  return (FSSH2Params.CompAlgorithmCS == SSH_COMPRESSION_ZLIB || FSSH2Params.CompAlgorithmCS == SSH_COMPRESSION_ZLIB_DELAYED) &&
         FSSH2State == stEncrypted && FZlibInitialized;
}

void TSSHClass::StartCompression() {
  // Running streams are ended first, as initializing over them would lose their zlib state;
  // without running streams this does nothing.
  StopCompression();
  ZlibInitCompression(FSSH2CompressionCtx, FCompressionLevel);
  ZlibInitDecompression(FSSH2DecompressionCtx);
  FZlibInitialized = true;
}

void TSSHClass::StopCompression() {
  if (!FZlibInitialized) return;
  // Cleared before the streams are ended, so that after an exception a second call returns at once
  // instead of ending them again.
  FZlibInitialized = false;
  // The end of the deflate stream goes nowhere: the peer never sees it.
  ByteArray Discarded;
  try {
    ZlibFinishCompression(FSSH2CompressionCtx, Discarded);
  } catch (...) {
    // The inflate stream is ended on this path too; otherwise a failing deflate stream would leave
    // it allocated.
    ZlibEndDecompression(FSSH2DecompressionCtx);
    throw;
  }
  ZlibEndDecompression(FSSH2DecompressionCtx);
}

void TSSHClass::CompressPayload(std::span<uint8_t> Room, int32_t Length, int32_t& NewLength) {
  FCompressionBuffer.clear();
  ZlibCompress(FSSH2CompressionCtx, Room.first(static_cast<size_t>(Length)), FCompressionBuffer);
  // Deflate can enlarge data that does not compress, so the result is measured against the whole
  // of Room, not Length: 100 bytes that become 111 still fit a Room of 2000. The stream has
  // already taken in the payload by now, so the same payload cannot simply be compressed again.
  if (FCompressionBuffer.size() > Room.size())
    throw ESSHError(platform::FormatText("Compression failed, %zu bytes do not fit the packet buffer",
                                         FCompressionBuffer.size()));
  std::copy(FCompressionBuffer.begin(), FCompressionBuffer.end(), Room.begin());
  NewLength = static_cast<int32_t>(FCompressionBuffer.size());
}

void TSSHClass::DecompressPayload(std::span<const uint8_t> Payload) {
  FDecompressionBuffer.clear();
  // The limit keeps a small packet from expanding without bound. The result stays in
  // FDecompressionBuffer until the next call empties it.
  ZlibDecompress(FSSH2DecompressionCtx, Payload, FDecompressionBuffer, static_cast<size_t>(SSH_IN_BUFFER_SIZE));
}

}  // namespace corvane::ssh
