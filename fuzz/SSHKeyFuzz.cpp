// Fuzzes the SSH key-file readers (public and private text in every format, with and without a
// passphrase), the public-key blob reader and the wire decoders. A key that loads must also
// save in every format without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ssh/SSHKeys.h"
#include "ssh/SSHUtils.h"

namespace {

using namespace corvane::ssh;

void DecodeWireFields(const uint8_t* Data, int32_t Size) {
  int32_t Offset = 0;
  try {
    while (Offset < Size) {
      int32_t Header = 0;
      const ByteArray Value = DecodeSSHMPInt(Data + Offset, Size - Offset, Header);
      Offset += Header + static_cast<int32_t>(Value.size());
      Offset += 4 + static_cast<int32_t>(DecodeSSHString(Data + Offset, Size - Offset).size());
      DecodeSSHStringBytes(Data + Offset, Size - Offset);
      DecodeSSHUInt64(Data + Offset, Size - Offset);
    }
  } catch (const ESSHError&) {
  }
}

void SaveEverywhere(TSSHKey& Key) {
  for (const TSSHKeyFormat Format : {kfOpenSSH, kfIETF, kfPuTTY, kfSSH1, kfBinary}) {
    Key.SetKeyFormat(Format);
    for (const bool Private : {false, true}) {
      int32_t Size = 0;
      const auto Save = [&](void* Buffer) {
        return Private ? Key.SavePrivateKey(Buffer, Size, "") : Key.SavePublicKey(Buffer, Size, emLF);
      };
      if (Save(nullptr) != SSH_KEY_ERR_BUFFER_TOO_SMALL || Size <= 0) continue;
      ByteArray Out(static_cast<size_t>(Size));
      Save(Out.data());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > 64 * 1024) return 0;
  const uint8_t Mode = Data[0];
  const uint8_t* Body = Data + 1;
  const auto BodySize = static_cast<int32_t>(Size - 1);
  TSSHKey Key;
  int32_t Result = SSH_KEY_ERR_INTERNAL;
  switch (Mode % 5) {
    case 0:
      Result = Key.LoadPublicKey(Body, BodySize);
      break;
    case 1:
      Result = Key.LoadPrivateKey(Body, BodySize, "");
      break;
    case 2:
      Result = Key.LoadPrivateKey(Body, BodySize, "fuzz passphrase");
      break;
    case 3:
      Result = Key.LoadPublicKeyFromBlob("", Body, BodySize);
      break;
    default:
      DecodeWireFields(Body, BodySize);
      return 0;
  }
  // IsKeyValid is left out: primality tests on the huge numbers a crafted file can hold are
  // slow by nature, not a reader fault.
  if (Result == SSH_KEY_OK) {
    Key.FingerprintSHA1();
    SaveEverywhere(Key);
  }
  return 0;
}
