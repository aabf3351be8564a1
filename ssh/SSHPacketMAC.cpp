// Per-direction packet MAC of the SSH transport.
#include "ssh/SSHPacketMAC.h"

#include <algorithm>

#include "platform/ConstantTime.h"
#include "ssh/SSHClass.h"

namespace corvane::ssh {

namespace {

constexpr TSSHMacAlgorithm FirstUMAC = 10;
constexpr TSSHMacAlgorithm LastUMAC = 13;

crypto::THMACKeyMaterial& Keyed(crypto::THMACKeyMaterial& Key, std::span<const uint8_t> Value) {
  Key.SetKey(Value);
  return Key;
}

}  // namespace

TSSHPacketMAC::TSSHPacketMAC(TSSHMacAlgorithm Index, std::span<const uint8_t> Key,
                             crypto::TCustomCryptoProviderManager* Manager)
    : FIndex(Index),
      FUMAC(Index >= FirstUMAC && Index <= LastUMAC),
      FKey(Manager, nullptr),
      FHash(TSSHClass::MACAlgorithmToID(Index), Keyed(FKey, Key), Manager, nullptr) {}

void TSSHPacketMAC::Compute(uint32_t SequenceNumber, std::span<const uint8_t> Head, std::span<const uint8_t> Body,
                            uint8_t* Out) {
  if (!FFresh) FHash.Restart();
  FFresh = false;
  uint8_t Number[8] = {};
  if (FUMAC) {
    // The nonce is the sequence number as a 64-bit value.
    platform::StoreBE32(Number + 4, SequenceNumber);
    FKey.SetNonce(Number);
  } else {
    platform::StoreBE32(Number, SequenceNumber);
    FHash.Update(std::span(Number, 4));
  }
  FHash.Update(Head);
  FHash.Update(Body);
  uint8_t Tag[64];
  if (FHash.Finish(Tag) < static_cast<size_t>(Length())) throw ESSHError("MAC computation failed");
  std::copy_n(Tag, Length(), Out);
}

bool TSSHPacketMAC::Verify(uint32_t SequenceNumber, std::span<const uint8_t> Head, std::span<const uint8_t> Body,
                           std::span<const uint8_t> Received) {
  uint8_t Expected[64];
  Compute(SequenceNumber, Head, Body, Expected);
  return platform::CTEqual(std::span<const uint8_t>(Expected, static_cast<size_t>(Length())), Received);
}

}  // namespace corvane::ssh
