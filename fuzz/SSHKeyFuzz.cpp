// Fuzzes the SSH key-file readers (public and private text in every format, with and without a
// passphrase), the public-key blob reader and the wire read cursor. A key that loads must also
// save in every format without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ssh/SSHKeys.h"
#include "ssh/SSHUtils.h"

namespace {

using namespace corvane::ssh;

// The data choose the field types that the read cursor is driven through.
void ReadWireFields(const uint8_t* Data, int32_t Size) {
  TSSHReader Reader(Data, Size);
  try {
    while (!Reader.AtEnd()) {
      switch (Reader.ReadByte() % 7) {
        case 0: Reader.ReadMPInt(); break;
        case 1: Reader.ReadString(); break;
        case 2: Reader.ReadStringBytes(); break;
        case 3: Reader.ReadUInt64(); break;
        case 4: Reader.ReadUInt16(); break;
        case 5: Reader.ReadBoolean(); break;
        default: Reader.ReadBytes(Reader.ReadUInt32()); break;
      }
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
      ReadWireFields(Body, BodySize);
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
