// Key exchange of the SSH server (RFC 4253 sections 7-9, RFC 4419): KEXINIT and the choice of
// algorithms, Diffie-Hellman with the fixed groups and with group exchange, key derivation
// and the NEWKEYS switch-over, re-keying included. Each message is taken only in the
// exchange state that expects it.
#include <algorithm>

#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "crypto/primitives/Random.h"
#include "ssh/SSHKeyExchange.h"
#include "ssh/SSHServer.h"

namespace corvane::ssh {

namespace {

// Clients whose guessed first key-exchange packet is always to be dropped.
constexpr std::string_view GuessingClients[] = {"SSH Secure Shell", "3.2.0 F-Secure SSH Windows Client"};

// These methods need an extra round: the client asks for a group size before it sends its public
// value.
bool IsGroupExchange(TSSHKexAlgorithm Kex) { return Kex == SSH_KEX_DH_GEX_SHA1 || Kex == SSH_KEX_DH_GEX_SHA256; }
// In these methods the server speaks first, so HandleKexInit sends the transient key at once
// instead of waiting for a client message.
bool IsRSAKex(TSSHKexAlgorithm Kex) { return Kex == SSH_KEX_RSA1024_SHA1 || Kex == SSH_KEX_RSA2048_SHA256; }

// The key-exchange methods this server runs (the "gss-" names have no method).
bool IsServed(TSSHKexAlgorithm Kex) { return Kex >= SSH_KEX_DH_GEX_SHA1 && Kex <= SSH_KEX_RSA2048_SHA256; }

// The comma-separated names of the table entries that Offered admits, in table order.
template <class TTable, class TOffered>
std::string NameList(const TTable& Names, TOffered&& Offered) {
  // The separator goes in only before a second or later name, so skipped entries leave no stray
  // commas. If nothing is offered the list is empty.
  std::string List;
  for (int32_t Index = TTable::FirstIndex; Index <= TTable::LastIndex; ++Index) {
    if (!Offered(Index)) continue;
    if (!List.empty()) List += SSHNameListSeparator;
    List += Names[Index];
  }
  return List;
}

// The first name of the client's list that the table knows and Accepted admits.
template <class TTable, class TAccepted>
std::optional<int32_t> ChooseAlgorithm(std::string_view ClientList, const TTable& Names, TAccepted&& Accepted) {
  // The client's order decides, not the table's. For a client list "a,b,c" and a server that
  // admits only c and b, the result is b. An empty list, or one with no common name, gives no
  // value.
  while (!ClientList.empty()) {
    const size_t Comma = ClientList.find(SSHNameListSeparator);
    const std::string_view Name = ClientList.substr(0, Comma);
    if (const auto Index = FindSSHAlgorithm(Names, Name); Index && Accepted(*Index)) return Index;
    // The last name has no comma after it; going on would compute npos + 1.
    if (Comma == std::string_view::npos) break;
    ClientList.remove_prefix(Comma + 1);
  }
  return std::nullopt;
}

// For a list of one name find returns npos and substr takes the whole list; an empty list gives an
// empty name.
std::string_view FirstName(std::string_view List) { return List.substr(0, List.find(SSHNameListSeparator)); }

// The group size to serve a request for Preferred bits within [Min, Max] (RFC 4419): the
// smallest stored size from Preferred on that the bounds admit, else the largest they admit.
std::optional<uint32_t> ChooseGroupSize(uint32_t Min, uint32_t Preferred, uint32_t Max) {
  // If the stored sizes were 1024, 2048 and 4096, a request for 3000 within 1024 to 8192 would
  // give 4096, and within 1024 to 3500 it would give 2048, the last one remembered in Largest.
  // Bounds that admit no stored size, or a Min above Max, give no value. The early return relies
  // on the sizes being in ascending order.
  std::optional<uint32_t> Largest;
  for (size_t Row = 0; Row < GroupExchangePrimeCount; ++Row) {
    const auto Size = static_cast<uint32_t>(GroupExchangePrimeSizes[Row]);
    if (Size < Min || Size > Max) continue;
    if (Size >= Preferred) return Size;
    Largest = Size;
  }
  return Largest;
}

}  // namespace

// --- KEXINIT ---

void TSSHServer::SendKexInit() {
  // Sends the server's algorithm lists. It runs either as the answer to the client's KEXINIT or
  // first, from RenegotiateCiphers. The filters for key exchange and host keys match those in
  // NegotiateAlgorithms; change both together, or the server offers names it then refuses.
  auto Writer = BeginMessage(SSH_MSG_KEXINIT);
  crypto::RandomBytes(FServerCookie.data(), static_cast<int32_t>(FServerCookie.size()));
  Writer.WriteBytes(FServerCookie);
  const std::string Kex =
      NameList(KexAlgorithmNames, [&](int32_t I) { return FKexAlgorithms[I] && IsServed(I); });
  // A host-key algorithm is offered only if it is enabled and a key for it exists.
  const std::string HostKeys =
      NameList(PublicKeyAlgorithmNames, [&](int32_t I) { return FPublicKeyAlgorithms[I] && HasHostKey(I); });
  const std::string Ciphers = NameList(EncryptionAlgorithmNames, [&](int32_t I) { return FEncryptionAlgorithms[I]; });
  const std::string MACs = NameList(MACAlgorithmNames, [&](int32_t I) { return FMACAlgorithms[I]; });
  std::string Compression;
  for (int32_t Step = 0; Step < 3; ++Step) {
    // With FRequestCompression set the indexes run 2, 1, 0, otherwise 0, 1, 2. This orders only
    // what the client sees; the choice itself follows the client's list.
    const int32_t Index = FRequestCompression ? 2 - Step : Step;
    if (!FCompressionAlgorithms[Index]) continue;
    if (!Compression.empty()) Compression += SSHNameListSeparator;
    Compression += CompressionAlgorithmNames[Index];
  }
  Writer.WriteString(Kex).WriteString(HostKeys);
  // Each list is written twice, for client to server and for server to client, as both directions
  // offer the same algorithms.
  Writer.WriteString(Ciphers).WriteString(Ciphers).WriteString(MACs).WriteString(MACs);
  Writer.WriteString(Compression).WriteString(Compression);
  // The two language lists stay empty.
  Writer.WriteString(std::string_view()).WriteString(std::string_view());
  // No guessed key-exchange packet follows, and the reserved number is 0.
  Writer.WriteBoolean(false).WriteUInt32(0);
  const auto Payload = Writer.Written();
  // The exchange hash covers this payload byte for byte, cookie included, so it is kept before the
  // message is sent.
  FHandshakeParams.ServerKexInit.assign(Payload.begin(), Payload.end());
  SendPacket(Writer.Length());
  // FKexInitSent keeps HandleKexInit from sending a second KEXINIT. FNegotiationInProgress makes
  // OpenServerForwarding hold its channel opens back until the exchange is over.
  FKexInitSent = FAfterSendKexInit = FNegotiationInProgress = true;
}

// Starts a re-key by sending KEXINIT only; the rest follows when the client's own KEXINIT reaches
// HandleKexInit. Called at any other moment it does nothing and gives no sign of it.
void TSSHServer::RenegotiateCiphers() {
  platform::TWriteLock Lock(SharedResource());
  // Only between exchanges, once the first has put keys in place.
  if (!FConnectionOpen || FSSH2State != stEncrypted || FKexInitSent || FKexState != TSSHKexState::ksIdle) return;
  SendKexInit();
}

// Takes the client's KEXINIT, settles the algorithms, answers with the server's KEXINIT if none is
// out yet, and sets the state for the next message. A KEXINIT that arrives while an exchange is
// past this point is refused, since it would replace algorithms already in use by that exchange.
void TSSHServer::HandleKexInit(std::span<const uint8_t> Payload) {
  if (FKexState != TSSHKexState::ksIdle) {
    Fail(SSH_ERROR_INVALID_MESSAGE_CODE, SSH_ERROR_INVALID_MESSAGE_CODE, "Invalid packet");
    return;
  }
  // The message code and the 16-byte cookie take 17 bytes, so 16 or fewer cannot hold them, and
  // the copy and subspan below would run past the end.
  if (Payload.size() <= 16) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return;
  }
  // Kept whole, message code included, because the exchange hash covers the full payload.
  FHandshakeParams.ClientKexInit.assign(Payload.begin(), Payload.end());
  std::copy_n(Payload.begin() + 1, FClientCookie.size(), FClientCookie.begin());
  TSSHReader Reader(Payload.subspan(17));
  // In order: key exchange, host key, then ciphers, MACs, compression and languages, each as a
  // pair with client to server first. The language pair is read only to reach the flag behind it.
  // The entries are views into Payload and must not outlive it.
  std::array<std::string_view, 10> Lists;
  try {
    for (auto& List : Lists) {
      const auto Bytes = Reader.ReadStringView();
      List = std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    }
  } catch (const ESSHError&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return;
  }
  const bool GuessFollows = Reader.ReadBoolean();
  // This comes before our own KEXINIT, so a client with no common algorithm gets the failure and
  // not our lists.
  if (!NegotiateAlgorithms(Lists)) return;
  // A guessed first packet is dropped when the guess was wrong (RFC 4253 section 7), and
  // always from the clients known to send a guess they do not stand by.
  const std::string Client = platform::StringOf(FClientSoftwareName);
  const bool KnownGuesser = std::any_of(std::begin(GuessingClients), std::end(GuessingClients),
                                        [&](std::string_view Name) { return Client.find(Name) != std::string::npos; });
  // A guess holds only if the first name in both the key-exchange and the host-key list is the one
  // chosen. If the client lists X,Y and the server settles on Y, the packet built for X is skipped
  // by HandleKexMessage.
  FIgnoreNextKexPacket = GuessFollows && (KnownGuesser || FirstName(Lists[0]) != KexAlgorithmNames[FNegotiated.Kex] ||
                                          FirstName(Lists[1]) != PublicKeyAlgorithmNames[FNegotiated.HostKey]);
  FNegotiationInProgress = true;
  if (!FKexInitSent) SendKexInit();
  if (IsRSAKex(FNegotiated.Kex)) {
    PrepareRSAKex();
    return;
  }
  // Group exchange waits for a size request first; the fixed groups go straight to the client's
  // public value.
  FKexState = IsGroupExchange(FNegotiated.Kex) ? TSSHKexState::ksGexRequest : TSSHKexState::ksDHInit;
}

// Collects the choices in a local and stores them only once all are made, so a refused KEXINIT
// leaves FNegotiated as it was. The algorithms in use on the connection change later still, in
// ApplyNewKeys.
bool TSSHServer::NegotiateAlgorithms(const std::array<std::string_view, 10>& Lists) {
  TSSHNegotiated Chosen;
  const auto Fails = [this] {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return false;
  };
  const auto Kex =
      ChooseAlgorithm(Lists[0], KexAlgorithmNames, [&](int32_t I) { return FKexAlgorithms[I] && IsServed(I); });
  if (!Kex) return Fails();
  Chosen.Kex = *Kex;
  // The method also fixes the hash used for the exchange hash and for key derivation.
  Chosen.HashAlgorithm = KexAlgorithmHashes[*Kex];
  const auto HostKey = ChooseAlgorithm(Lists[1], PublicKeyAlgorithmNames,
                                       [&](int32_t I) { return FPublicKeyAlgorithms[I] && HasHostKey(I); });
  if (!HostKey) return Fails();
  Chosen.HostKey = *HostKey;
  const auto Cipher = [&](int32_t I) { return FEncryptionAlgorithms[I]; };
  // The two directions are chosen separately and may end up with different ciphers, as may the
  // MACs below.
  const auto EncryptionCS = ChooseAlgorithm(Lists[2], EncryptionAlgorithmNames, Cipher);
  if (!EncryptionCS) return Fails();
  const auto EncryptionSC = ChooseAlgorithm(Lists[3], EncryptionAlgorithmNames, Cipher);
  if (!EncryptionSC) return Fails();
  Chosen.EncryptionCS = *EncryptionCS;
  Chosen.EncryptionSC = *EncryptionSC;
  const auto MAC = [&](int32_t I) { return FMACAlgorithms[I]; };
  const auto MacCS = ChooseAlgorithm(Lists[4], MACAlgorithmNames, MAC);
  if (!MacCS) return Fails();
  const auto MacSC = ChooseAlgorithm(Lists[5], MACAlgorithmNames, MAC);
  if (!MacSC) return Fails();
  Chosen.MacCS = *MacCS;
  Chosen.MacSC = *MacSC;
  const auto Compression = [&](int32_t I) { return FCompressionAlgorithms[I]; };
  const auto CompressionCS = ChooseAlgorithm(Lists[6], CompressionAlgorithmNames, Compression);
  if (!CompressionCS && FRequestCompression) return Fails();
  const auto CompressionSC = ChooseAlgorithm(Lists[7], CompressionAlgorithmNames, Compression);
  if (!CompressionSC) return Fails();
  // -1 stands for no common method from client to server, which gets this far only when
  // FRequestCompression is off.
  Chosen.CompressionCS = CompressionCS.value_or(-1);
  Chosen.CompressionSC = *CompressionSC;
  FNegotiated = Chosen;
  return true;
}

// --- the methods' messages ---

void TSSHServer::HandleKexMessage(uint8_t Code, std::span<const uint8_t> Payload) {
  // Drops exactly one packet, the wrong guess noted by HandleKexInit. NEWKEYS is never the guessed
  // packet, so it goes on to the state check.
  if (FIgnoreNextKexPacket && Code != SSH_MSG_NEWKEYS) {
    FIgnoreNextKexPacket = false;
    return;
  }
  // The state has to pick the handler because the methods share message numbers:
  // SSH_MSG_KEXDH_INIT is also the old group request, and SSH_MSG_KEXDH_REPLY is also the RSA
  // secret. A code that does not fit the state falls through to the failure at the end.
  switch (FKexState) {
    case TSSHKexState::ksDHInit:
      if (Code == SSH_MSG_KEXDH_INIT) return HandleKexDHInit(Payload);
      break;
    case TSSHKexState::ksGexRequest:
      if (Code == SSH_MSG_KEXDH_INIT) return HandleKexDHGexRequest(Payload, true);
      if (Code == SSH_MSG_KEX_DH_GEX_REQUEST) return HandleKexDHGexRequest(Payload, false);
      break;
    case TSSHKexState::ksGexInit:
      if (Code == SSH_MSG_KEX_DH_GEX_INIT) return HandleKexDHGexInit(Payload);
      break;
    case TSSHKexState::ksRSASecret:
      if (Code == SSH_MSG_KEXDH_REPLY) return HandleKexRSASecret(Payload);
      break;
    case TSSHKexState::ksNewKeys:
      if (Code == SSH_MSG_NEWKEYS) return HandleNewKeys();
      break;
    case TSSHKexState::ksIdle:
      break;
  }
  Fail(SSH_ERROR_INVALID_MESSAGE_CODE, SSH_ERROR_INVALID_MESSAGE_CODE, "Invalid packet");
}

// Picks the host key for the negotiated algorithm and returns its blob. An empty result means that
// Fail has already been called, so callers just return. FHostKeyIndex stays set for
// SignExchangeHash, which must sign with the key whose blob was sent.
ByteArray TSSHServer::PrepareHostKey() {
  FHostKeyIndex = FindHostKey(FNegotiated.HostKey);
  if (FHostKeyIndex == -1) {
    Fail(SSH_ERROR_KEY_EXCHANGE_FAILED, SSH_ERROR_KEY_EXCHANGE_FAILED, "Key exchange failed");
    return {};
  }
  const auto Key = KeyStorage()->Keys(FHostKeyIndex);
  ByteArray Blob = Key ? GetKeyBlob(*Key) : ByteArray();
  try {
    // The string is not used; reading it checks that the blob starts with a complete name, and an
    // empty blob throws here.
    TSSHReader(Blob).ReadStringView();
  } catch (const ESSHError&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return {};
  }
  return Blob;
}

void TSSHServer::HandleKexDHInit(std::span<const uint8_t> Payload) {
  const ByteArray HostKeyBlob = PrepareHostKey();
  if (HostKeyBlob.empty()) return;
  DHStart(FDHParams, FNegotiated.Kex == SSH_KEX_DH_GROUP1_SHA1 ? DHGroup1Prime : DHGroup14Prime, 2);
  // The fixed groups add nothing to the exchange hash, hence the empty function.
  FinishDHExchange(Payload, HostKeyBlob, SSH_MSG_KEXDH_REPLY, [](TSSHExchangeHash&) {});
}

// Picks a group for the size asked for and sends its prime and generator. The numbers of the
// request stay in dhNMi, dhN and dhNMa, because HandleKexDHGexInit has to feed them to the
// exchange hash.
void TSSHServer::HandleKexDHGexRequest(std::span<const uint8_t> Payload, bool OldForm) {
  TSSHReader Reader(Payload.subspan(1));
  try {
    if (OldForm) {
      dhN = Reader.ReadUInt32();
      dhNMi = dhNMa = 0;
    } else {
      dhNMi = Reader.ReadUInt32();
      dhN = Reader.ReadUInt32();
      dhNMa = Reader.ReadUInt32();
    }
  } catch (const ESSHError&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return;
  }
  FOldGexUsed = OldForm;
  // The old form names no bounds: it gets a group of at least the size asked for.
  const std::optional<uint32_t> Size =
      OldForm ? (dhN <= static_cast<uint32_t>(GroupExchangeMaxSize) ? ChooseGroupSize(0, dhN, UINT32_MAX) : std::nullopt)
              : ChooseGroupSize(dhNMi, dhN, dhNMa);
  if (!Size) {
    Fail(SSH_ERROR_KEY_EXCHANGE_FAILED, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return;
  }
  // The size came out of the same table, so a row for it exists.
  const size_t Row = *ChooseGroupExchangePrime(*Size);
  DHStart(FDHParams, GroupExchangePrimes[Row], static_cast<uint32_t>(GroupExchangeGenerators[Row]));
  auto Writer = BeginMessage(SSH_MSG_KEXDH_REPLY);  // KEX_DH_GEX_GROUP
  Writer.WriteMPInt(DHBytes(*FDHParams.P)).WriteMPInt(DHBytes(*FDHParams.G));
  SendPacket(Writer.Length());
  // FDHParams now holds the group and must stay untouched until the client's public value arrives.
  FKexState = TSSHKexState::ksGexInit;
}

void TSSHServer::HandleKexDHGexInit(std::span<const uint8_t> Payload) {
  const ByteArray HostKeyBlob = PrepareHostKey();
  if (HostKeyBlob.empty()) return;
  // These values stand in the hash between the host key and the two public values. The old form
  // adds only the one number the client sent, the new form min, preferred and max in that order;
  // any other order gives a hash the client does not share.
  FinishDHExchange(Payload, HostKeyBlob, SSH_MSG_KEX_DH_GEX_REPLY, [this](TSSHExchangeHash& Hash) {
    if (FOldGexUsed)
      Hash.AddUInt32(dhN);
    else
      Hash.AddUInt32(dhNMi).AddUInt32(dhN).AddUInt32(dhNMa);
    Hash.AddMPInt(DHBytes(*FDHParams.P)).AddMPInt(DHBytes(*FDHParams.G));
  });
}

// The common end of both Diffie-Hellman forms: reads the client's public value, computes the
// shared secret and the exchange hash, derives the keys and sends the signed reply. Transcript
// adds what is special to the method. Every false return follows a failure already reported.
bool TSSHServer::FinishDHExchange(std::span<const uint8_t> Payload, std::span<const uint8_t> HostKeyBlob,
                                  uint8_t ReplyCode, const std::function<void(TSSHExchangeHash&)>& Transcript) {
  ByteArray E;
  try {
    TSSHReader Reader(Payload.subspan(1));
    E = Reader.ReadMPInt();
  } catch (const ESSHError&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_INVALID_PACKET, "Invalid packet");
    return false;
  }
  ByteArray F, H;
  platform::TSecretBytes K;
  try {
    if (!DHComplete(FDHParams, E)) {
      Fail(SSH_ERROR_KEY_EXCHANGE_FAILED, SSH_ERROR_KEY_EXCHANGE_FAILED, "Key exchange failed");
      return false;
    }
    // FDHParams.E is the server's own public value, sent and hashed as F; the client's value is
    // the local E.
    const platform::TSecretBytes Public = DHBytes(*FDHParams.E);
    F.assign(Public.begin(), Public.end());
    // Both the hash and the key derivation take K in its mpint encoding, so it is encoded once
    // here. The plain array is wiped after the copy.
    ByteArray Encoded = EncodeSSHMPInt(DHBytes(*FDHParams.K));
    K.assign(Encoded.begin(), Encoded.end());
    platform::SecureZero(Encoded);
    TSSHExchangeHash Hash(FNegotiated.HashAlgorithm);
    // The order is fixed by the protocol: versions, KEXINIT payloads, host key, method values,
    // both public values, then K. The client computes the same hash, and one field out of place
    // makes the signature fail.
    Hash.AddString(FHandshakeParams.ClientVersionString).AddString(FHandshakeParams.ServerVersionString);
    Hash.AddString(FHandshakeParams.ClientKexInit).AddString(FHandshakeParams.ServerKexInit);
    Hash.AddString(HostKeyBlob);
    Transcript(Hash);
    Hash.AddMPInt(E).AddMPInt(F).AddRaw(K);
    H = Hash.Finish();
  } catch (const std::exception&) {
    Fail(SSH_ERROR_KEY_EXCHANGE_FAILED, SSH_ERROR_KEY_EXCHANGE_FAILED, "Key exchange failed");
    return false;
  }
  // The secret exponent and shared secret are of no further use.
  crypto::LIntSetZero(*FDHParams.X);
  crypto::LIntSetZero(*FDHParams.K);
  // The session ID is the hash of the first exchange and stays the same through every re-key. It
  // must be set before DeriveKeys, which reads it.
  if (FSSH2Params.SessionID.empty()) FSSH2Params.SessionID = H;
  DeriveKeys(K, H);
  const ByteArray Signature = SignExchangeHash(H, FHostKeyIndex);
  // Signing calls Fail when the key has gone from the storage, and then no reply may follow.
  if (!FConnectionOpen) return false;
  auto Writer = BeginMessage(ReplyCode);
  Writer.WriteString(HostKeyBlob).WriteMPInt(F).WriteString(Signature);
  SendPacket(Writer.Length());
  FKexState = TSSHKexState::ksNewKeys;
  return true;
}

// Starts an RSA exchange by sending the host key and a transient RSA key, to which the client
// encrypts its secret. The transient key comes from FKexKeyStorage, apart from the host keys.
void TSSHServer::PrepareRSAKex() {
  const auto Failed = [this] { Fail(SSH_ERROR_KEY_EXCHANGE_FAILED, SSH_ERROR_KEY_EXCHANGE_FAILED, "Key exchange failed"); };
  if (KeyStorage() == nullptr || FKexKeyStorage == nullptr) return Failed();
  const ByteArray HostKeyBlob = PrepareHostKey();
  if (HostKeyBlob.empty()) return;
  const int32_t MinimumBits = FNegotiated.Kex == SSH_KEX_RSA1024_SHA1 ? 1024 : 2048;
  FKexKeyIndex = -1;
  // Takes the first plain RSA key that is long enough: 1024 bits or more for SSH_KEX_RSA1024_SHA1,
  // otherwise 2048. The loop condition stops at the first hit.
  for (int32_t Index = 0; Index < FKexKeyStorage->Count() && FKexKeyIndex == -1; ++Index) {
    const auto Key = FKexKeyStorage->Keys(Index);
    if (Key && Key->Algorithm() == SSH_KEY_ALG_RSA && Key->KeyFormat() != kfX509 && Key->Bits() >= MinimumBits)
      FKexKeyIndex = Index;
  }
  if (FKexKeyIndex == -1) return Failed();
  // Stored with its length prefix already on, which is why HandleKexRSASecret adds it with AddRaw
  // and not AddString.
  FHandshakeParams.PubHostKey = EncodeSSHString(HostKeyBlob);
  auto Writer = BeginMessage(SSH_MSG_KEXDH_INIT);  // KEXRSA_PUBKEY
  Writer.WriteString(HostKeyBlob).WriteString(GetKeyBlob(*FKexKeyStorage->Keys(FKexKeyIndex)));
  SendPacket(Writer.Length());
  FKexState = TSSHKexState::ksRSASecret;
}

// Decrypts the client's secret with the transient key, then hashes, signs and derives keys as the
// Diffie-Hellman methods do. The secret takes the place of K.
void TSSHServer::HandleKexRSASecret(std::span<const uint8_t> Payload) {
  ByteArray H, Signature;
  platform::TSecretBytes Secret;
  try {
    TSSHReader Reader(Payload.subspan(1));
    const auto Encrypted = Reader.ReadStringView();
    const auto Transient = FKexKeyStorage != nullptr ? FKexKeyStorage->Keys(FKexKeyIndex) : nullptr;
    if (!Transient) throw ESSHError("Transient key gone");
    // OAEP with the exchange's hash (RFC 4432).
    crypto::TRSAKeyMaterial Material(FCryptoProviderManager, nullptr);
    Material.LoadSecret(Transient->KeyBlob().data(), static_cast<int32_t>(Transient->KeyBlob().size()));
    Material.SetHashAlgorithm(FNegotiated.HashAlgorithm);
    crypto::TRSAPublicKeyCrypto Crypto(FCryptoProviderManager, nullptr);
    Crypto.SetKeyMaterial(&Material);
    Crypto.SetCryptoType(crypto::TRSAPublicKeyCryptoType::rsapktOAEP);
    Crypto.SetHashAlgorithm(FNegotiated.HashAlgorithm);
    int32_t Size = 0;
    // The first call only measures; the second decrypts and sets Size to the true length, to which
    // the secret is then cut.
    Crypto.Decrypt(Encrypted.data(), static_cast<int32_t>(Encrypted.size()), nullptr, Size);
    Secret.resize(static_cast<size_t>(Size));
    Crypto.Decrypt(Encrypted.data(), static_cast<int32_t>(Encrypted.size()), Secret.data(), Size);
    Secret.resize(static_cast<size_t>(Size));
    TSSHExchangeHash Hash(FNegotiated.HashAlgorithm);
    Hash.AddString(FHandshakeParams.ClientVersionString).AddString(FHandshakeParams.ServerVersionString);
    Hash.AddString(FHandshakeParams.ClientKexInit).AddString(FHandshakeParams.ServerKexInit);
    // The transient key and the encrypted secret stand where the Diffie-Hellman methods put their
    // two public values.
    Hash.AddRaw(FHandshakeParams.PubHostKey).AddString(GetKeyBlob(*Transient)).AddString(Encrypted);
    // The plaintext is the client's mpint encoding of K, fed as it is.
    Hash.AddRaw(Secret);
    H = Hash.Finish();
  } catch (const std::exception&) {
    Fail(SSH_ERROR_INVALID_PACKET, SSH_ERROR_KEY_EXCHANGE_FAILED, "Key exchange failed");
    return;
  }
  Signature = SignExchangeHash(H, FHostKeyIndex);
  if (!FConnectionOpen) return;
  if (FSSH2Params.SessionID.empty()) FSSH2Params.SessionID = H;
  DeriveKeys(Secret, H);
  SendPacket(BeginMessage(SSH_MSG_KEX_DH_GEX_INIT).WriteString(Signature).Length());  // KEXRSA_DONE
  FKexState = TSSHKexState::ksNewKeys;
}

// Fills FPendingKeys from K, H and the session ID, one letter for each value. The keys in use stay
// in place, as packets still travel under them until NEWKEYS. CS is client to server, SC the
// reverse.
void TSSHServer::DeriveKeys(std::span<const uint8_t> K, std::span<const uint8_t> H) {
  const auto Derive = [&](char Letter, int32_t Length) {
    return DeriveSessionKey(FNegotiated.HashAlgorithm, K, H, Letter, FSSH2Params.SessionID,
                            static_cast<size_t>(Length));
  };
  // An IV is one cipher block long and a key has the cipher's key length: for a 16-byte block and
  // a 32-byte key, 'A' yields 16 bytes and 'C' 32.
  FPendingKeys.IVCS = Derive('A', CipherBlockSizes[FNegotiated.EncryptionCS]);
  FPendingKeys.IVSC = Derive('B', CipherBlockSizes[FNegotiated.EncryptionSC]);
  FPendingKeys.EKCS = Derive('C', CipherKeyLengths[FNegotiated.EncryptionCS]);
  FPendingKeys.EKSC = Derive('D', CipherKeyLengths[FNegotiated.EncryptionSC]);
  FPendingKeys.IKCS = Derive('E', MACKeyLengths[FNegotiated.MacCS]);
  FPendingKeys.IKSC = Derive('F', MACKeyLengths[FNegotiated.MacSC]);
}

// --- NEWKEYS ---

void TSSHServer::HandleNewKeys() {
  // Our NEWKEYS goes out under the old keys; every packet after it uses the new ones.
  SendPacket(BeginMessage(SSH_MSG_NEWKEYS).Length());
  FKexInitSent = FAfterSendKexInit = false;
  if (!ApplyNewKeys()) return;
  FNegotiationInProgress = false;
  FKexState = TSSHKexState::ksIdle;
  // Read before the state is set below, otherwise the first exchange would look like a re-key.
  const bool Renewed = FSSH2State == stEncrypted;
  FSSH2State = stEncrypted;
  const auto Uses = [&](int32_t Method) {
    return FSSH2Params.CompAlgorithmCS == Method || FSSH2Params.CompAlgorithmSC == Method;
  };
  // The delayed method starts only after authentication, so the first exchange leaves it alone,
  // while a re-key on an authenticated connection starts it here.
  if (Uses(SSH_COMPRESSION_ZLIB) || (FSSH2AuthenticationPassed && Uses(SSH_COMPRESSION_ZLIB_DELAYED))) {
    try {
      StartCompression();
    } catch (const std::exception& Error) {
      Fail(SSH_ERROR_COMPRESSION_ERROR, SSH_ERROR_COMPRESSION_ERROR, Error.what());
      return;
    }
  }
  // Only a re-key can have interrupted channels, so only then are they flushed and the event
  // raised.
  if (Renewed) {
    FlushChannelsAfterKeyExchange();
    DoCiphersNegotiated();
  }
}

// Turns the pending keys into working ciphers and MACs. Everything is first built in locals, so a
// failure leaves the old set in place; the members are replaced only when all parts exist.
bool TSSHServer::ApplyNewKeys() {
  const TSSHNegotiated& N = FNegotiated;
  std::unique_ptr<crypto::TSymmetricCrypto> Output, Input;
  std::unique_ptr<crypto::TSymmetricKeyMaterial> OutputKey, InputKey;
  std::unique_ptr<TSSHPacketMAC> OutputMAC, InputMAC;
  // Every negotiated cipher and MAC must exist: a direction never falls back to clear text.
  const auto MakeCipher = [&](TSSHEncryptionAlgorithm Index, const platform::TSecretBytes& Key,
                              const platform::TSecretBytes& IV, bool Encrypting,
                              std::unique_ptr<crypto::TSymmetricCrypto>& Crypto,
                              std::unique_ptr<crypto::TSymmetricKeyMaterial>& Material) {
    // A negotiated "none" counts as success and leaves the cipher pointer null.
    if (Index == SSH_CIPHER_NONE) return true;
    Crypto = CreateSymmetricCrypto(Index);
    if (!Crypto) return false;
    Material = std::make_unique<crypto::TSymmetricKeyMaterial>(FCryptoProviderManager, nullptr);
    Material->SetKey(Key);
    Material->SetIV(IV);
    // The cipher gets a plain pointer to the material, so both are kept and moved together, and
    // the material must outlive the cipher.
    Crypto->SetKeyMaterial(Material.get());
    if (Encrypting)
      Crypto->InitializeEncryption();
    else
      Crypto->InitializeDecryption();
    return true;
  };
  const auto MakeMAC = [&](TSSHMacAlgorithm Index, const platform::TSecretBytes& Key) {
    return Index == SSH_MAC_NONE ? nullptr : std::make_unique<TSSHPacketMAC>(Index, Key, FCryptoProviderManager);
  };
  try {
    // The server encrypts with the SC values and decrypts with the CS ones; swapping them would
    // leave both directions unreadable.
    if (!MakeCipher(N.EncryptionSC, FPendingKeys.EKSC, FPendingKeys.IVSC, true, Output, OutputKey) ||
        !MakeCipher(N.EncryptionCS, FPendingKeys.EKCS, FPendingKeys.IVCS, false, Input, InputKey))
      throw ESSHError("Cipher unavailable");
    OutputMAC = MakeMAC(N.MacSC, FPendingKeys.IKSC);
    InputMAC = MakeMAC(N.MacCS, FPendingKeys.IKCS);
  } catch (const std::exception&) {
    Fail(SSH_ERROR_KEY_EXCHANGE_FAILED, SSH_ERROR_KEY_EXCHANGE_FAILED, "Key exchange failed");
    return false;
  }
  // Packets held back in a send batch belong to the old keys.
  FlushSendBatch();
  // The cipher is replaced before its key material, so the old cipher is gone before the material
  // it points to is freed.
  FOutputCrypto = std::move(Output);
  FOutputKeyMaterial = std::move(OutputKey);
  FInputCrypto = std::move(Input);
  FInputKeyMaterial = std::move(InputKey);
  FOutputMAC = std::move(OutputMAC);
  FInputMAC = std::move(InputMAC);

  // From here on the connection's published parameters match the keys just installed.
  FSSH2Params.KexAlgorithm = N.Kex;
  FSSH2Params.ServerHostKeyAlgorithm = N.HostKey;
  FSSH2Params.EncryptionAlgorithmCS = N.EncryptionCS;
  FSSH2Params.EncryptionAlgorithmSC = N.EncryptionSC;
  FSSH2Params.EncCSBlockSize = CipherBlockSizes[N.EncryptionCS];
  FSSH2Params.EncSCBlockSize = CipherBlockSizes[N.EncryptionSC];
  FSSH2Params.MacAlgorithmCS = N.MacCS;
  FSSH2Params.MacAlgorithmSC = N.MacSC;
  FSSH2Params.MacKeyCS = FPendingKeys.IKCS;
  FSSH2Params.MacKeySC = FPendingKeys.IKSC;
  FSSH2Params.CompAlgorithmCS = N.CompressionCS;
  FSSH2Params.CompAlgorithmSC = N.CompressionSC;
  FSSH2Params.HashAlgorithm = N.HashAlgorithm;
  FKexAlgorithm = static_cast<uint8_t>(N.Kex);
  FPublicKeyAlgorithm = static_cast<uint8_t>(N.HostKey);
  FEncryptionAlgorithmCS = static_cast<uint8_t>(N.EncryptionCS);
  FEncryptionAlgorithmSC = static_cast<uint8_t>(N.EncryptionSC);
  FMacAlgorithmCS = static_cast<uint8_t>(N.MacCS);
  FMacAlgorithmSC = static_cast<uint8_t>(N.MacSC);
  // The field is unsigned, so a choice of -1 is stored as 0 here, while FSSH2Params keeps the -1.
  FCompressionAlgorithmCS = static_cast<uint8_t>(std::max(N.CompressionCS, 0));
  FCompressionAlgorithmSC = static_cast<uint8_t>(N.CompressionSC);
  // Clears the derived keys so that none of them can carry over into the next exchange.
  FPendingKeys = TSSHPendingKeys{};
  return true;
}

}  // namespace corvane::ssh
