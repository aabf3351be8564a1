// The SSH server's user authentication (RFC 4252, keyboard-interactive of RFC 4256): requests
// are parsed and answered here, every verdict comes from the owner's events, and public-key
// and host-based signatures are checked here.
#include <algorithm>

#include "crypto/framework/encodings/X509Certificate.h"
#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/facades/DSAPublicKeyCrypto.h"
#include "crypto/framework/facades/HashFunction.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/facades/RSAPublicKeyCrypto.h"
#include "ssh/SSHServer.h"

namespace corvane::ssh {

namespace {

// The one service a user can authenticate for: HandleUserauthRequest refuses a request that names
// another.
constexpr std::string_view ServiceConnection = "ssh-connection";
constexpr std::string_view DefaultLanguageTag = "en-US";
// An ssh-dss signature is two 20-byte integers, r and then s, with no length fields: 20 + 20 = 40.
constexpr size_t DSSSignatureSize = 40;

// Pairs a method's wire name with its code. The code is used as a bit: it is masked with
// FAuthenticationTypes and gathered in FPassedMethods, so two methods must not share one.
struct TMethod {
  std::string_view Name;
  int32_t Code;
};
// The method names in the order of the method list sent with every failure.
constexpr TMethod Methods[] = {{"password", SSH_AUTH_TYPE_PASSWORD},
                               {"publickey", SSH_AUTH_TYPE_PUBLICKEY},
                               {"keyboard-interactive", SSH_AUTH_TYPE_KEYBOARD},
                               {"hostbased", SSH_AUTH_TYPE_HOSTBASED}};

// Turns a method name from the wire into its code by exact, case-sensitive comparison.
int32_t MethodCode(std::span<const uint8_t> Name) {
  const std::string Text = platform::StringOf(Name);
  // "none" is answered apart from the table because the table also feeds MethodList, and "none"
  // must not be offered to the client as a way to continue.
  if (Text == "none") return SSH_AUTH_TYPE_NONE;
  for (const auto& Method : Methods)
    if (Method.Name == Text) return Method.Code;
  return SSH_AUTH_TYPE_UNKNOWN;
}

void Append(ByteArray& To, std::span<const uint8_t> Bytes) { To.insert(To.end(), Bytes.begin(), Bytes.end()); }

// Checks an RSA signature over a finished SHA-1 digest. ModulusBytes serves only as a length limit
// and its content is not read, so a caller without the encoded modulus may pass any array of the
// right size.
bool VerifyRSA(crypto::TPublicKeyMaterial& Material, std::span<const uint8_t> ModulusBytes,
               std::span<const uint8_t> Signature, std::span<const uint8_t> Digest) {
  // The modulus as encoded may carry one sign byte; the signature may be no longer than that.
  if (Signature.size() > ModulusBytes.size() + 1) return false;
  crypto::TRSAPublicKeyCrypto Crypto(Material.CryptoProviderManager(), nullptr);
  Crypto.SetKeyMaterial(&Material);
  // The caller has already hashed the signed data. Without this the digest would be treated as the
  // message and hashed again.
  Crypto.SetInputIsHash(true);
  Crypto.SetHashAlgorithm(crypto::ALG_HASH_SHA1);
  // A signature with its leading zero bytes dropped is padded back to the modulus length.
  const size_t ModulusLength = static_cast<size_t>((Material.Bits() + 7) / 8);
  // With a 2048-bit key ModulusLength is (2048 + 7) / 8 = 256, so a 255-byte signature gets one
  // zero byte in front. Padding at the end would change the number that the bytes stand for.
  ByteArray Padded(Signature.begin(), Signature.end());
  if (Padded.size() < ModulusLength) Padded.insert(Padded.begin(), ModulusLength - Padded.size(), 0);
  return Crypto.VerifyDetached(Digest.data(), static_cast<int32_t>(Digest.size()), Padded.data(),
                               static_cast<int32_t>(Padded.size())) == crypto::pkvrSuccess;
}

// Checks a DSA signature over a finished SHA-1 digest. SSH sends r and s as bare bytes, while the
// verifier is given them DER-encoded, so they are converted first.
bool VerifyDSS(crypto::TPublicKeyMaterial& Material, std::span<const uint8_t> Signature,
               std::span<const uint8_t> Digest) {
  // This must come first: the pointers below read bytes 0 to 19 and 20 to 39 without any further
  // check of the length.
  if (Signature.size() != DSSSignatureSize) return false;
  int32_t Size = 0;
  // The call without a buffer only asks for the size; the second call writes into a buffer of that
  // size.
  crypto::TDSAPublicKeyCrypto::EncodeSignature(Signature.data(), 20, Signature.data() + 20, 20, nullptr, Size);
  ByteArray DER(static_cast<size_t>(Size));
  if (!crypto::TDSAPublicKeyCrypto::EncodeSignature(Signature.data(), 20, Signature.data() + 20, 20, DER.data(), Size))
    return false;
  // The second call may report fewer bytes than the first one asked for, so the unused tail is cut
  // off before the signature is verified.
  DER.resize(static_cast<size_t>(Size));
  crypto::TDSAPublicKeyCrypto Crypto(Material.CryptoProviderManager(), nullptr);
  Crypto.SetKeyMaterial(&Material);
  Crypto.SetInputIsHash(true);
  Crypto.SetHashAlgorithm(crypto::ALG_HASH_SHA1);
  return Crypto.VerifyDetached(Digest.data(), static_cast<int32_t>(Digest.size()), DER.data(),
                               static_cast<int32_t>(DER.size())) == crypto::pkvrSuccess;
}

}  // namespace

// Forgets everything about the user and the attempts so far. Unlike SendUserauthFailure, it also
// drops the methods already passed, so a multi-step login has to start again.
void TSSHServer::ResetAuthentication() {
  FUserName.clear();
  // Clearing a string does not overwrite its characters, so the password is zeroed before its
  // length is lost.
  platform::SecureZero(FPassword.data(), FPassword.size());
  FPassword.clear();
  FClientUserName.clear();
  FClientHostName.clear();
  FSSH2UserauthAlgName.clear();
  FSSH2UserauthKeyBlob.clear();
  FSSH2LastUserauthMethod = SSH_AUTH_TYPE_UNKNOWN;
  FKeyboardRequests.clear();
  FPassedUser.clear();
  FPassedMethods = 0;
}

// --- requests ---

void TSSHServer::DispatchAuthMessage(std::span<const uint8_t> Payload) {
  // After success the dispatcher's door stays open, but nothing more is answered.
  if (FSSH2AuthenticationPassed) return;
  // Payload must hold at least the message number; the handlers skip that byte with subspan(1).
  switch (Payload[0]) {
    case SSH_MSG_USERAUTH_REQUEST:
      HandleUserauthRequest(Payload);
      return;
    case SSH_MSG_USERAUTH_INFO_RESPONSE:
      // Only an open keyboard-interactive exchange takes one; otherwise it is dropped.
      if (FSSH2LastUserauthMethod == SSH_AUTH_TYPE_KEYBOARD && !FKeyboardRequests.empty()) HandleInfoResponse(Payload);
      return;
    default:
      Fail(SSH_ERROR_INVALID_MESSAGE_CODE, SSH_ERROR_INVALID_MESSAGE_CODE, "Invalid packet");
  }
}

// Decodes the fields that all methods share, asks the owner whether the attempt may go on, and
// hands the reader, now standing at the method's own fields, to the matching handler. The handlers
// get User and Service as raw bytes too, because signatures cover the bytes as sent and not the
// decoded text.
void TSSHServer::HandleUserauthRequest(std::span<const uint8_t> Payload) {
  TSSHReader Reader(Payload.subspan(1));
  const auto User = Reader.ReadStringView();
  const auto Service = Reader.ReadStringView();
  const auto Method = Reader.ReadStringView();
  const int32_t Code = MethodCode(Method);
  // Set before any check, since SendUserauthFailure reports this code to OnAuthFailed and
  // MethodSucceeded adds it to FPassedMethods.
  FSSH2LastUserauthMethod = Code;
  // A new request abandons an open keyboard-interactive exchange; an answer to the old prompts
  // that arrives later is dropped by DispatchAuthMessage.
  FKeyboardRequests.clear();
  // A name that is no text in the peer's character set names no account.
  std::optional<std::string> Name = RemoteToStringExact(User);
  if (!Name) return SendUserauthFailure(false);
  FUserName = std::move(*Name);
  // Methods that succeeded count only for the user name they succeeded for.
  if (FUserName != FPassedUser) {
    // If "alice" has passed publickey and the next request names "bob", the count starts again
    // from zero, so bob cannot finish a login with alice's key.
    FPassedUser = FUserName;
    FPassedMethods = 0;
  }
  if (platform::StringOf(Service) != ServiceConnection) return SendUserauthFailure(false);

  bool Accept = false;
  // "none" is excluded by name, so it cannot pass whatever FAuthenticationTypes holds.
  const bool Enabled = Code != SSH_AUTH_TYPE_NONE && (Code & FAuthenticationTypes) > 0;
  // Accept starts as false: without an OnAuthAttempt handler every attempt is refused. Accepting
  // here only lets the method proceed; its own handler still has to succeed.
  if (Enabled && OnAuthAttempt) OnAuthAttempt(*this, FUserName, Code, Accept);
  if (!Enabled || !Accept) {
    // Clients commonly send "none" first to learn the method list, which makes it the moment for a
    // banner before login. The banner goes out ahead of the failure that carries the list.
    if (Code == SSH_AUTH_TYPE_NONE && FBannerSendStage == bssBeforeAuth && OnAuthBanner) SendBanner();
    return SendUserauthFailure(false);
  }
  switch (Code) {
    case SSH_AUTH_TYPE_PUBLICKEY: return HandlePublicKeyMethod(Reader, User, Service);
    case SSH_AUTH_TYPE_HOSTBASED: return HandleHostbasedMethod(Reader, User, Service);
    case SSH_AUTH_TYPE_PASSWORD: return HandlePasswordMethod(Reader);
    case SSH_AUTH_TYPE_KEYBOARD: return HandleKeyboardMethod(Reader);
    default: return SendUserauthFailure(false);
  }
}

void TSSHServer::HandlePublicKeyMethod(TSSHReader& Reader, std::span<const uint8_t> User,
                                       std::span<const uint8_t> Service) {
  // The flag separates two uses of the method: without a signature the client only asks whether
  // the key would do, with one it wants to log in. The signature field is present only in the
  // second case, so it must not be read in the first.
  const bool HasSignature = Reader.ReadBoolean();
  const auto Algorithm = Reader.ReadStringView();
  const auto Blob = Reader.ReadStringView();
  const auto Signature = HasSignature ? Reader.ReadStringView() : std::span<const uint8_t>();
  FSSH2UserauthAlgName.assign(Algorithm.begin(), Algorithm.end());
  FSSH2UserauthKeyBlob.assign(Blob.begin(), Blob.end());

  // A missing handler and an unreadable key end the same way, in a plain failure.
  const auto Key = OnAuthPublicKey ? KeyFromBlob(Blob) : nullptr;
  if (!Key) return SendUserauthFailure(false);
  // The owner hears of a signed request only with the outcome of its signature, so nothing it
  // decides can count a key that this session's data has not been signed with.
  TSSHPublicKeyProof Proof = pkpQuery;
  if (HasSignature) {
    // Rebuilds, byte for byte, what the client signed: session identifier, message number, user,
    // service, method name, the flag as 1, algorithm and key. The session identifier ties the
    // signature to this connection, so one made for another session does not verify here. Changing
    // the order or the encoding of a field makes valid signatures fail.
    ByteArray Signed = EncodeSSHString(SessionID());
    Signed.push_back(SSH_MSG_USERAUTH_REQUEST);
    for (const auto Field : {User, Service}) Append(Signed, EncodeSSHString(Field));
    Append(Signed, EncodeSSHString(std::string_view("publickey")));
    Signed.push_back(1);
    for (const auto Field : {Algorithm, Blob}) Append(Signed, EncodeSSHString(Field));
    Proof = CheckSignature(Algorithm, Blob, Signature, Signed) ? pkpVerified : pkpRejected;
  }
  bool Accept = false;
  OnAuthPublicKey(*this, FUserName, *Key, Proof, Accept);
  // Rejected proof outweighs the owner's answer: a handler that sets Accept without looking at
  // Proof still cannot let a bad signature through.
  if (!Accept || Proof == pkpRejected) return SendUserauthFailure(false);
  // The key would be acceptable, but nothing is proven yet. The client is told so with its own
  // algorithm and key echoed back, and no method is counted as passed.
  if (Proof == pkpQuery) {
    SendPacket(BeginMessage(SSH_MSG_USERAUTH_PK_OK).WriteString(Algorithm).WriteString(Blob).Length());
    return;
  }
  MethodSucceeded();
}

void TSSHServer::HandleHostbasedMethod(TSSHReader& Reader, std::span<const uint8_t> User,
                                       std::span<const uint8_t> Service) {
  // All five fields are present in every host-based request; there is no query form as there is
  // with publickey.
  const auto Algorithm = Reader.ReadStringView();
  const auto Blob = Reader.ReadStringView();
  const auto HostName = Reader.ReadStringView();
  const auto ClientUser = Reader.ReadStringView();
  const auto Signature = Reader.ReadStringView();
  FSSH2UserauthAlgName.assign(Algorithm.begin(), Algorithm.end());
  FSSH2UserauthKeyBlob.assign(Blob.begin(), Blob.end());
  FClientUserName = RemoteToString(ClientUser);
  FClientHostName = Latin1ToText(HostName);

  // Two conditions must hold: the owner accepts the host, its key and the client's user name, and
  // the signature then verifies. Either one alone ends in a failure. Accepted stays false when
  // there is no handler or the blob holds no key.
  bool Accepted = false;
  if (OnAuthHostbased) {
    if (const auto Key = KeyFromBlob(Blob)) OnAuthHostbased(*this, FUserName, FClientUserName, FClientHostName, *Key, Accepted);
  }
  if (!Accepted) return SendUserauthFailure(false);
  // The layout differs from the publickey one: there is no flag byte, and the host name and the
  // client's user name follow the key, so both are covered by the signature.
  ByteArray Signed = EncodeSSHString(SessionID());
  Signed.push_back(SSH_MSG_USERAUTH_REQUEST);
  for (const auto Field : {User, Service}) Append(Signed, EncodeSSHString(Field));
  Append(Signed, EncodeSSHString(std::string_view("hostbased")));
  for (const auto Field : {Algorithm, Blob, HostName, ClientUser}) Append(Signed, EncodeSSHString(Field));
  if (CheckSignature(Algorithm, Blob, Signature, Signed))
    MethodSucceeded();
  else
    SendUserauthFailure(false);
}

// Handles both forms of the method: a login with the current password, and a change that carries
// the old and the new one. FPassword ends up holding the password that applies afterwards, until a
// failure or a reset wipes it.
void TSSHServer::HandlePasswordMethod(TSSHReader& Reader) {
  const bool Change = Reader.ReadBoolean();
  const auto Given = Reader.ReadStringView();
  // The second string exists only in a change request.
  const auto NewGiven = Change ? Reader.ReadStringView() : std::span<const uint8_t>();
  platform::SecureZero(FPassword.data(), FPassword.size());
  FPassword.clear();
  // A password is compared only in the form the client typed it: bytes that are no text of the
  // peer's character set prove nothing.
  std::optional<std::string> Password = RemoteToStringExact(Given);
  // Outside a change request the new password counts as present, so the test below covers both
  // forms.
  std::optional<std::string> NewPassword = Change ? RemoteToStringExact(NewGiven) : std::optional<std::string>("");
  if (!Password || !NewPassword) {
    // One of the two may have decoded although the other did not, so each one that holds text is
    // wiped.
    for (auto* Text : {&Password, &NewPassword})
      if (*Text) platform::SecureZero((*Text)->data(), (*Text)->size());
    return SendUserauthFailure(false);
  }
  FPassword = std::move(*Password);
  bool Accept = false;
  if (Change) {
    // The old password moves to a local so that FPassword can take the new one before the event
    // runs. The local is zeroed as soon as the handler returns, whatever its verdict.
    const std::string Old = std::move(FPassword);
    FPassword = std::move(*NewPassword);
    if (OnAuthPasswordChange) OnAuthPasswordChange(*this, FUserName, Old, FPassword, Accept);
    platform::SecureZero(const_cast<char*>(Old.data()), Old.size());
    return Accept ? MethodSucceeded() : SendUserauthFailure(false);
  }
  bool ForceChange = false;
  if (OnAuthPassword) OnAuthPassword(*this, FUserName, FPassword, Accept, ForceChange);
  if (!Accept) return SendUserauthFailure(false);
  // The password was right but has to be replaced. The client is asked for a new one and the
  // method is not counted: it passes only through a later request with the change flag set,
  // decided by OnAuthPasswordChange.
  if (ForceChange) {
    auto Writer = BeginMessage(SSH_MSG_USERAUTH_PASSWD_CHANGEREQ);
    Writer.WriteString(FChangePwdPrompt).WriteString(std::string_view());
    SendPacket(Writer.Length());
    return;
  }
  MethodSucceeded();
}

// Opens a keyboard-interactive exchange. The owner supplies the first prompts and gives no verdict
// yet; the answers arrive in HandleInfoResponse, which may ask for further rounds.
void TSSHServer::HandleKeyboardMethod(TSSHReader& Reader) {
  if (!OnAuthKeyboard) return SendUserauthFailure(false);
  Reader.ReadStringView();  // language tag
  TSSHStringList Submethods;
  const std::string Listed = Latin1ToText(Reader.ReadStringView());
  // Splits the list at commas and keeps empty entries. For "pam,skey" the commas are taken at 3
  // and 8, giving both names, and Start = 9 ends the loop. "a," gives "a" and an empty entry,
  // while an empty list gives none.
  for (size_t Start = 0; !Listed.empty() && Start <= Listed.size();) {
    const size_t Comma = std::min(Listed.find(',', Start), Listed.size());
    Submethods.push_back(Listed.substr(Start, Comma - Start));
    Start = Comma + 1;
  }
  std::string Name, Instruction;
  std::vector<bool> Echoes;
  // The prompts go straight into the member, because a non-empty FKeyboardRequests is also what
  // marks the exchange as open. A handler that leaves it empty has refused the method.
  OnAuthKeyboard(*this, FUserName, Submethods, Name, Instruction, FKeyboardRequests, Echoes);
  if (FKeyboardRequests.empty()) return SendUserauthFailure(false);
  SendInfoRequest(StringToRemote(Name), StringToRemote(Instruction), Echoes);
}

// Takes the answers to the open prompts and lets the owner accept, refuse or ask again.
// DispatchAuthMessage calls this only while prompts are outstanding.
void TSSHServer::HandleInfoResponse(std::span<const uint8_t> Payload) {
  TSSHReader Reader(Payload.subspan(1));
  const uint32_t Count = Reader.ReadUInt32();
  TSSHStringList Responses;
  // Each response needs at least its length field: a count beyond the message is refused
  // before anything is reserved for it.
  if (Count > Reader.Remaining() / 4) throw ESSHError("Invalid size");
  // The loop goes on after an answer that does not decode, and one flag gathers the result. The
  // answers that did decode are then all in Responses, where they can be wiped together.
  bool Exact = true;
  for (uint32_t Index = 0; Index < Count; ++Index) {
    std::optional<std::string> Response = RemoteToStringExact(Reader.ReadStringView());
    Exact = Exact && Response.has_value();
    Responses.push_back(Response ? std::move(*Response) : std::string());
  }
  // Answers are compared only in the form the client typed them.
  if (!Exact) {
    for (auto& Response : Responses) platform::SecureZero(Response.data(), Response.size());
    return SendUserauthFailure(false);
  }
  // The prompts are moved out so that the handler can compare them with the answers while it fills
  // the member for the next round. The clear is needed because a moved-from list is not guaranteed
  // to be empty, and leftovers would be sent as new prompts.
  const TSSHStringList Asked = std::move(FKeyboardRequests);
  FKeyboardRequests.clear();
  std::string Name, Instruction;
  std::vector<bool> Echoes;
  bool Accept = false;
  if (OnAuthKeyboardResponse)
    OnAuthKeyboardResponse(*this, Asked, Responses, Name, Instruction, FKeyboardRequests, Echoes, Accept);
  for (auto& Response : Responses) platform::SecureZero(Response.data(), Response.size());
  // Acceptance is tested before new prompts: if the handler sets both, the method succeeds and
  // MethodSucceeded discards the prompts.
  if (Accept) return MethodSucceeded();
  if (FKeyboardRequests.empty()) return SendUserauthFailure(false);
  SendInfoRequest(platform::BytesOf(Name), platform::BytesOf(Instruction), Echoes);
}

// --- outcomes ---

void TSSHServer::MethodSucceeded() {
  // Ends the exchange, so that an information response sent after a partial success is dropped.
  FKeyboardRequests.clear();
  // The bits add up over requests: publickey followed by password for the same user leaves both
  // set. The owner decides from this sum whether more is needed; without a handler one method is
  // enough.
  FPassedMethods |= FSSH2LastUserauthMethod;
  bool Needed = false;
  if (OnFurtherAuthNeeded) OnFurtherAuthNeeded(*this, FUserName, FPassedMethods, Needed);
  if (Needed)
    SendUserauthFailure(true);
  else
    AuthenticationSucceeded();
}

// Finishes the login. The order matters on the wire: a banner must precede the success message,
// and compression may start only after that message has been sent uncompressed.
void TSSHServer::AuthenticationSucceeded() {
  if (FBannerSendStage == bssAfterSuccess && OnAuthBanner) SendBanner();
  SendPacket(BeginMessage(SSH_MSG_USERAUTH_SUCCESS).Length());
  FSSH2AuthenticationPassed = true;
  FActiveService = spsConn;
  // Delayed compression starts with the packet after USERAUTH_SUCCESS.
  if (FSSH2Params.CompAlgorithmCS == SSH_COMPRESSION_ZLIB_DELAYED ||
      FSSH2Params.CompAlgorithmSC == SSH_COMPRESSION_ZLIB_DELAYED) {
    // A failure to start compression ends here with an error, and DoOpenConnection is not reached.
    try {
      StartCompression();
    } catch (const std::exception& Error) {
      Fail(SSH_ERROR_COMPRESSION_ERROR, SSH_ERROR_COMPRESSION_ERROR, Error.what());
      return;
    }
  }
  DoOpenConnection();
}

// Sends the list of methods together with the partial-success flag. A real failure also wipes what
// the attempt left behind, but keeps FPassedUser and FPassedMethods, so a mistyped password does
// not cost the user a key already passed.
void TSSHServer::SendUserauthFailure(bool PartialSuccess) {
  SendPacket(BeginMessage(SSH_MSG_USERAUTH_FAILURE).WriteString(MethodList()).WriteBoolean(PartialSuccess).Length());
  // After a partial success the attempt's state is kept and OnAuthFailed is not raised, since the
  // method itself succeeded.
  if (PartialSuccess) return;
  // Copied because the member is reset before the event, which comes last so that its handler
  // finds the state already wiped.
  const int32_t Method = FSSH2LastUserauthMethod;
  FUserName.clear();
  platform::SecureZero(FPassword.data(), FPassword.size());
  FPassword.clear();
  FSSH2UserauthAlgName.clear();
  FSSH2UserauthKeyBlob.clear();
  FClientUserName.clear();
  FClientHostName.clear();
  FKeyboardRequests.clear();
  FSSH2LastUserauthMethod = SSH_AUTH_TYPE_UNKNOWN;
  if (OnAuthFailed) OnAuthFailed(*this, Method);
}

// Lets the owner supply text and language tag and sends them. Callers test OnAuthBanner first; it
// is called here without a check.
void TSSHServer::SendBanner() {
  std::string Banner;
  std::string LanguageTag(DefaultLanguageTag);
  OnAuthBanner(*this, FUserName, FSSH2LastUserauthMethod, Banner, LanguageTag);
  SendPacket(BeginMessage(SSH_MSG_USERAUTH_BANNER).WriteString(StringToRemote(Banner)).WriteString(LanguageTag).Length());
}

void TSSHServer::SendInfoRequest(const ByteArray& Name, const ByteArray& Instruction, std::vector<bool>& Echoes) {
  // Brings the echo flags to one per prompt: a missing flag becomes false, so the client hides
  // what is typed, and surplus flags are dropped. The loop below relies on the equal lengths.
  Echoes.resize(FKeyboardRequests.size(), false);
  auto Writer = BeginMessage(SSH_MSG_USERAUTH_INFO_REQUEST);
  Writer.WriteString(Name).WriteString(Instruction).WriteString(std::string_view());
  Writer.WriteUInt32(static_cast<uint32_t>(FKeyboardRequests.size()));
  for (size_t Index = 0; Index < FKeyboardRequests.size(); ++Index)
    Writer.WriteString(StringToRemote(FKeyboardRequests[Index])).WriteBoolean(Echoes[Index]);
  SendPacket(Writer.Length());
}

// Lists the enabled methods in table order, so password and hostbased alone give
// "password,hostbased".
std::string TSSHServer::MethodList() const {
  std::string List;
  for (const auto& Method : Methods) {
    if ((FAuthenticationTypes & Method.Code) == 0) continue;
    if (!List.empty()) List += ',';
    List += Method.Name;
  }
  return List;
}

// --- keys and signatures ---

std::unique_ptr<TSSHKey> TSSHServer::KeyFromBlob(std::span<const uint8_t> Blob) {
  // Builds a key object from a public-key blob: registered handlers are asked first, then the RSA,
  // DSS and X.509 forms known here. Null covers every other result, whether an unknown name, a
  // malformed blob or an exception, so callers need a single test.
  try {
    TSSHReader Reader(Blob);
    const std::string Name = Reader.ReadStringBytes();
    // A null key from a handler is no answer and leaves the blob to the code below.
    if (auto Answer = AskAuthHandlers([&](TSSHAuthHandler& Handler) { return Handler.KeyFromBlob(*this, Name, Blob); },
                                      [](const std::unique_ptr<TSSHKey>& Key) { return Key != nullptr; }))
      return std::move(*Answer);
    auto Key = std::make_unique<TSSHKey>();
    Key->SetCryptoProviderManager(FCryptoProviderManager);
    if (Name == PublicKeyAlgorithmNames[SSH_PK_RSA] || Name == PublicKeyAlgorithmNames[SSH_PK_DSS]) {
      if (Key->LoadPublicKeyFromBlob(Name, Blob.data(), static_cast<int32_t>(Blob.size())) != SSH_KEY_OK)
        return nullptr;
      return Key;
    }
    if (Name == PublicKeyAlgorithmNames[SSH_PK_X509_RSA] || Name == PublicKeyAlgorithmNames[SSH_PK_X509_DSS]) {
      crypto::TX509Certificate Certificate;
      // In the X.509 forms everything after the algorithm name is the certificate itself.
      const auto Rest = Reader.Rest();
      if (!Certificate.LoadFromBuffer(Rest.data(), static_cast<int32_t>(Rest.size()))) return nullptr;
      Key->Import(Certificate);
      return Key;
    }
  } catch (const std::exception&) {
    // A blob that does not decode is no key.
  }
  return nullptr;
}

// Decides whether Signature was made over Signed with the key in Blob. Every doubt comes out as
// false, including data that cannot be decoded, since exceptions are caught here.
bool TSSHServer::CheckSignature(std::span<const uint8_t> Algorithm, std::span<const uint8_t> Blob,
                                std::span<const uint8_t> Signature, std::span<const uint8_t> Signed) {
  try {
    TSSHReader KeyReader(Blob);
    // This read also moves KeyReader past the name, so the branches below continue at the key's
    // own fields.
    const auto BlobAlgorithm = KeyReader.ReadStringView();
    // The request's algorithm must be the key's own.
    if (!std::equal(BlobAlgorithm.begin(), BlobAlgorithm.end(), Algorithm.begin(), Algorithm.end())) return false;
    const std::string Name = platform::StringOf(BlobAlgorithm);
    const ByteArray Digest = crypto::THashFunction::Hash(crypto::ALG_HASH_SHA1, Signed);
    // A handler's answer is final in both directions: false is an answer too and ends the check.
    // Only an empty optional passes the question on to the code below.
    if (const auto Answer = AskAuthHandlers(
            [&](TSSHAuthHandler& Handler) { return Handler.CheckSignature(*this, Name, Blob, Signature, Digest); },
            [](const std::optional<bool>& Valid) { return Valid.has_value(); }))
      return **Answer;
    TSSHReader SignatureReader(Signature);
    // The signature names its format as well, and that name must match the key's.
    if (platform::StringOf(SignatureReader.ReadStringView()) != Name) return false;
    const auto SignatureBody = SignatureReader.ReadStringView();

    if (Name == PublicKeyAlgorithmNames[SSH_PK_RSA]) {
      // The blob holds the exponent before the modulus, while LoadPublic takes the modulus first.
      const ByteArray E = KeyReader.ReadMPInt();
      const ByteArray N = KeyReader.ReadMPInt();
      crypto::TRSAKeyMaterial Material(FCryptoProviderManager, nullptr);
      Material.LoadPublic(N.data(), static_cast<int32_t>(N.size()), E.data(), static_cast<int32_t>(E.size()));
      return VerifyRSA(Material, N, SignatureBody, Digest);
    }
    if (Name == PublicKeyAlgorithmNames[SSH_PK_DSS]) {
      crypto::TDSAKeyMaterial Material(FCryptoProviderManager, nullptr);
      // Each call consumes the next integer of the blob, so these four lines must stay in the
      // order p, q, g, y.
      Material.SetP(KeyReader.ReadMPInt());
      Material.SetQ(KeyReader.ReadMPInt());
      Material.SetG(KeyReader.ReadMPInt());
      Material.SetY(KeyReader.ReadMPInt());
      return VerifyDSS(Material, SignatureBody, Digest);
    }
    if (Name == PublicKeyAlgorithmNames[SSH_PK_X509_RSA] || Name == PublicKeyAlgorithmNames[SSH_PK_X509_DSS]) {
      crypto::TX509Certificate Certificate;
      const auto Rest = KeyReader.Rest();
      if (!Certificate.LoadFromBuffer(Rest.data(), static_cast<int32_t>(Rest.size())) || !Certificate.KeyMaterial())
        return false;
      auto& Material = *Certificate.KeyMaterial();
      if (Name == PublicKeyAlgorithmNames[SSH_PK_X509_RSA]) {
        // The certificate's key must be of the kind the algorithm name promises; a DSA certificate
        // sent under the RSA name is refused here.
        auto* RSA = dynamic_cast<crypto::TRSAKeyMaterial*>(&Material);
        if (RSA == nullptr) return false;
        // The modulus sits inside the certificate, so its length comes from the key size and a
        // zero-filled array carries that length to VerifyRSA. Since no sign byte is involved, a
        // signature longer than the modulus is refused outright.
        const size_t ModulusLength = static_cast<size_t>((RSA->Bits() + 7) / 8);
        if (SignatureBody.size() > ModulusLength) return false;
        return VerifyRSA(Material, ByteArray(ModulusLength), SignatureBody, Digest);
      }
      if (dynamic_cast<crypto::TDSAKeyMaterial*>(&Material) == nullptr) return false;
      return VerifyDSS(Material, SignatureBody, Digest);
    }
  } catch (const std::exception&) {
    // A key or signature that does not decode or verify is simply not valid.
  }
  return false;
}

}  // namespace corvane::ssh
