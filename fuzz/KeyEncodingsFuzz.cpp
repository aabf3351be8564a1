// Fuzzes the key encodings read from files: the PEM armour, PKCS#8 (plain and encrypted), the
// RSA and DSA key materials' loaders (DER, PEM, PKCS#8, XML) and X.509 certificates. Readers
// may refuse any input, with a result code or one of the system's exceptions, but never fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/framework/facades/DSAKeyMaterial.h"
#include "crypto/framework/encodings/PEM.h"
#include "crypto/framework/encodings/PKCS8.h"
#include "crypto/framework/facades/RSAKeyMaterial.h"
#include "crypto/framework/encodings/X509Certificate.h"

namespace {

using namespace corvane::crypto;
using corvane::platform::ByteArray;
using corvane::platform::EBaseError;

const std::string Passphrase = "fuzz passphrase";

void DecodePEM(const uint8_t* Data, int32_t Size) {
  std::string Header;
  int32_t OutSize = 0;
  PEMDecode(Data, Size, nullptr, Passphrase, OutSize, Header);
  ByteArray Out(static_cast<size_t>(Size) + 1);
  OutSize = static_cast<int32_t>(Out.size());
  PEMDecode(Data, Size, Out.data(), Passphrase, OutSize, Header);
}

template <class TMaterial>
void LoadMaterial(uint8_t Form, const uint8_t* Data, int32_t Size) {
  TMaterial Material;
  Material.SetPassphrase(Passphrase);
  try {
    if (Form == 0) Material.LoadSecret(Data, Size);
    if (Form == 1) Material.LoadPublic(Data, Size);
    if (Form == 2) Material.LoadFromXML(std::string(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)));
  } catch (const EBaseError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > 64 * 1024) return 0;
  const uint8_t Mode = Data[0];
  const uint8_t* Body = Data + 1;
  const auto BodySize = static_cast<int32_t>(Size - 1);
  switch (Mode % 6) {
    case 0:
      DecodePEM(Body, BodySize);
      break;
    case 1: {
      TPKCS8PrivateKey Key;
      Key.LoadFromBuffer(Body, BodySize, Passphrase);
      break;
    }
    case 2: {
      TX509Certificate Certificate;
      Certificate.LoadFromBuffer(Body, BodySize);
      break;
    }
    case 3:
      LoadMaterial<TRSAKeyMaterial>(static_cast<uint8_t>((Mode / 6) % 3), Body, BodySize);
      break;
    case 4:
      LoadMaterial<TDSAKeyMaterial>(static_cast<uint8_t>((Mode / 6) % 3), Body, BodySize);
      break;
    default: {
      TPKCS8PrivateKey Key;
      Key.LoadFromBuffer(Body, BodySize, "");
      break;
    }
  }
  return 0;
}
