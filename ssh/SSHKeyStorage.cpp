// The in-memory SSH key storage.
#include "ssh/SSHKeyStorage.h"

#include <algorithm>

namespace corvane::ssh {

namespace {

bool IsLineEnd(uint8_t B) { return B == '\r' || B == '\n'; }

}  // namespace

TSSHMemoryKeyStorage::~TSSHMemoryKeyStorage() { Clear(); }

int32_t TSSHMemoryKeyStorage::Count() {
  platform::TReadLock Lock(FSharedResource);
  return static_cast<int32_t>(FList.size());
}

std::shared_ptr<TSSHKey> TSSHMemoryKeyStorage::GetKeys(int32_t Index) {
  platform::TReadLock Lock(FSharedResource);
  // The range test and the read share one lock, so the list cannot shrink between them. A negative
  // index also gives null.
  if (Index < 0 || Index >= static_cast<int32_t>(FList.size())) return nullptr;
  return FList[static_cast<size_t>(Index)];
}

void TSSHMemoryKeyStorage::Add(const TSSHKey* Key) {
  if (Key == nullptr) return;
  platform::TWriteLock Lock(FSharedResource);
  std::shared_ptr<TSSHKey> Copy = Key->CreateObjectInstance();
  Copy->SetCryptoProviderManager(FCryptoProviderManager);
  // Copy duplicates the numbers, blobs, certificate and key material, so later changes to Key do
  // not reach the stored object.
  Key->Copy(*Copy);
  FList.push_back(std::move(Copy));
}

void TSSHMemoryKeyStorage::Remove(int32_t Index) {
  platform::TWriteLock Lock(FSharedResource);
  if (Index < 0 || Index >= static_cast<int32_t>(FList.size())) return;
  // Keys behind the removed one move down by one, so indexes obtained earlier go stale: after
  // Remove(1), the key that was at 2 is at 1.
  FList.erase(FList.begin() + Index);
}

void TSSHMemoryKeyStorage::Clear() {
  platform::TWriteLock Lock(FSharedResource);
  FList.clear();
}

int32_t TSSHMemoryKeyStorage::IndexOf(TSSHKey& Key) {
  // Key's own digests are taken once, before the lock. They cover the public numbers only, so a
  // private key matches its public half.
  const ByteArray MD5 = crypto::DigestBytes(Key.FingerprintMD5());
  const ByteArray SHA1 = crypto::DigestBytes(Key.FingerprintSHA1());
  // Fingerprinting rewrites the stored key's public DER field, so even this search writes.
  platform::TWriteLock Lock(FSharedResource);
  for (size_t I = 0; I < FList.size(); ++I) {
    if (crypto::DigestBytes(FList[I]->FingerprintMD5()) == MD5 &&
        crypto::DigestBytes(FList[I]->FingerprintSHA1()) == SHA1)
      return static_cast<int32_t>(I);
  }
  return -1;
}

// The lock is not held while parsing; Add takes it for each key, so other threads may see the list
// partly filled.
int32_t TSSHMemoryKeyStorage::LoadPublic(platform::TStream& F, int32_t Count) {
  const ByteArray Text = F.ReadBytes(Count == 0 ? F.Size() - F.Position() : Count);

  int32_t Result = SSH_KEY_OK;
  auto Position = Text.begin();
  while (Position != Text.end()) {
    // Skipping the whole run of CR and LF bytes handles all line-end styles and blank lines alike.
    // At the end of the text both searches return end(), which makes an empty line and ends the
    // loop.
    Position = std::find_if_not(Position, Text.end(), IsLineEnd);
    const auto LineEnd = std::find_if(Position, Text.end(), IsLineEnd);
    if (LineEnd != Position) {
      try {
        TSSHKey Key;
        Key.SetCryptoProviderManager(FCryptoProviderManager);
        const int32_t LineResult = Key.LoadPublicKey(&*Position, static_cast<int32_t>(LineEnd - Position));
        if (LineResult == SSH_KEY_OK)
          Add(&Key);
        else
          Result = LineResult;
      } catch (const std::exception&) {
        // A line that cannot be read is skipped; the others still load.
      }
    }
    Position = LineEnd;
  }
  return Result;
}

int32_t TSSHMemoryKeyStorage::LoadPublic(const std::string& Filename) {
  try {
    platform::TFileStream File(Filename, platform::fmOpenRead);
    return LoadPublic(File, 0);
  } catch (const std::exception&) {
    return SSH_KEY_ERR_FILE_READ;
  }
}

int32_t TSSHMemoryKeyStorage::SavePublic(platform::TStream& F) {
  // Count takes and releases the lock by itself, so the list may shrink before the lock below is
  // taken; hence the second index test. Working on a clone keeps the format change away from the
  // stored key and lets encoding and stream writes run unlocked.
  for (int32_t I = 0; I < Count(); ++I) {
    std::unique_ptr<TSSHKey> Clone;
    {
      platform::TReadLock Lock(FSharedResource);
      if (I >= static_cast<int32_t>(FList.size())) break;
      Clone = FList[static_cast<size_t>(I)]->Clone();
    }
    Clone->SetKeyFormat(kfOpenSSH);
    int32_t Size = 0;
    // Without a buffer this call serves only to obtain Size; the result of the second call decides
    // whether the line is written.
    Clone->SavePublicKey(nullptr, Size, emCRLF);
    ByteArray Line(static_cast<size_t>(std::max(Size, 0)));
    Size = static_cast<int32_t>(Line.size());
    if (Clone->SavePublicKey(Line.empty() ? nullptr : Line.data(), Size, emCRLF) == SSH_KEY_OK)
      F.WriteBuffer(Line.data(), Size);
  }
  return SSH_KEY_OK;
}

int32_t TSSHMemoryKeyStorage::SavePublic(const std::string& Filename) {
  try {
    platform::TFileStream File(Filename, platform::fmCreate);
    return SavePublic(File);
  } catch (const std::exception&) {
    return SSH_KEY_ERR_FILE_READ;
  }
}

}  // namespace corvane::ssh
