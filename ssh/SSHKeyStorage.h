// Containers of SSH keys that an endpoint looks its host keys up in: the abstract interface and
// the in-memory list, which keeps its own copy of every key added and reads and writes files
// of OpenSSH public-key lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SharedResource.h"
#include "platform/Streams.h"
#include "ssh/SSHKeys.h"

namespace corvane::ssh {

class TSSHCustomKeyStorage {
public:
  TSSHCustomKeyStorage() = default;
  virtual ~TSSHCustomKeyStorage() = default;
  TSSHCustomKeyStorage(const TSSHCustomKeyStorage&) = delete;
  TSSHCustomKeyStorage& operator=(const TSSHCustomKeyStorage&) = delete;

  // Not owned; every key the storage creates gets it.
  crypto::TCustomCryptoProviderManager* CryptoProviderManager() const noexcept { return FCryptoProviderManager; }
  void SetCryptoProviderManager(crypto::TCustomCryptoProviderManager* Value) noexcept {
    FCryptoProviderManager = Value;
  }

  virtual int32_t Count() = 0;
  // The stored key, or null when Index is at or beyond Count. The caller shares ownership, so
  // the key stays valid while it is used even if another thread removes it or clears the
  // storage meanwhile.
  virtual std::shared_ptr<TSSHKey> GetKeys(int32_t Index) = 0;
  std::shared_ptr<TSSHKey> Keys(int32_t Index) { return GetKeys(Index); }
  // Stores a copy; the caller keeps Key. A null Key is ignored.
  virtual void Add(const TSSHKey* Key) = 0;
  virtual void Remove(int32_t Index) = 0;
  virtual void Clear() = 0;
  // The first stored key with both fingerprints equal to Key's, or -1.
  virtual int32_t IndexOf(TSSHKey& Key) = 0;
  // One key per OpenSSH public-key line; Count 0 reads to the stream's end. 0 when every line
  // parsed, else the result of the last line that did not (the lines that did are added).
  virtual int32_t LoadPublic(platform::TStream& F, int32_t Count) = 0;
  // SSH_KEY_ERR_FILE_READ when the file cannot be opened or read.
  virtual int32_t LoadPublic(const std::string& Filename) = 0;
  // One OpenSSH public-key line per key; keys that cannot be written are skipped.
  virtual int32_t SavePublic(platform::TStream& F) = 0;
  // SSH_KEY_ERR_FILE_READ, the code of the reading side, when the file cannot be created or
  // written.
  virtual int32_t SavePublic(const std::string& Filename) = 0;

protected:
  platform::TSharedResource FSharedResource;
  crypto::TCustomCryptoProviderManager* FCryptoProviderManager = nullptr;
};

class TSSHMemoryKeyStorage : public TSSHCustomKeyStorage {
public:
  TSSHMemoryKeyStorage() = default;
  ~TSSHMemoryKeyStorage() override;

  int32_t Count() override;
  std::shared_ptr<TSSHKey> GetKeys(int32_t Index) override;
  void Add(const TSSHKey* Key) override;
  void Remove(int32_t Index) override;
  void Clear() override;
  int32_t IndexOf(TSSHKey& Key) override;
  int32_t LoadPublic(platform::TStream& F, int32_t Count) override;
  int32_t LoadPublic(const std::string& Filename) override;
  int32_t SavePublic(platform::TStream& F) override;
  int32_t SavePublic(const std::string& Filename) override;

private:
  std::vector<std::shared_ptr<TSSHKey>> FList;
};

}  // namespace corvane::ssh
