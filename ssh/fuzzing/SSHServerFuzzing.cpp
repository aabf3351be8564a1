// Built into the fuzz targets only (fuzz/CMakeLists.txt): a way past the key exchange, so a
// fuzzer spends its inputs on what lies behind it instead of on Diffie-Hellman and host-key
// signatures.
#include "ssh/SSHServer.h"

namespace corvane::ssh {

void TSSHServer::FuzzingSkipKeyExchange(TSSHCompressionAlgorithm Compression) {
  platform::TWriteLock Lock(SharedResource());
  if (!FConnectionOpen || FServerState != ssIdentificationLineReceived || FSSH2State == stEncrypted) return;
  FNegotiated = TSSHNegotiated{};
  FNegotiated.Kex = SSH_KEX_DH_GROUP14_SHA1;
  FNegotiated.HostKey = SSH_PK_RSA;
  FNegotiated.CompressionCS = FNegotiated.CompressionSC = Compression;
  FNegotiated.HashAlgorithm = KexAlgorithmHashes[SSH_KEX_DH_GROUP14_SHA1];
  FSSH2Params.SessionID.assign(20, 0x5A);
  if (!ApplyNewKeys()) return;
  FKexInitSent = FAfterSendKexInit = FNegotiationInProgress = false;
  FKexState = TSSHKexState::ksIdle;
  FSSH2State = stEncrypted;
  if (Compression == SSH_COMPRESSION_ZLIB) StartCompression();
}

}  // namespace corvane::ssh
