// Per-direction packet MAC of the SSH transport.
#include "ssh/SSHPacketMAC.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/ConstantTime.h"
#include "ssh/SSHClass.h"

namespace corvane::ssh {

namespace {

// Indices 10 to 13, both ends included, take the nonce path in Compute; other indices have the
// sequence number hashed ahead of the packet.
constexpr TSSHMacAlgorithm FirstUMAC = 10;
constexpr TSSHMacAlgorithm LastUMAC = 13;

// The multi-buffer form of a MAC algorithm id, when it has one.
std::optional<crypto::THMACHash> ManyForm(int32_t AlgorithmId) {
  // An id outside these three gives nullopt, which leaves FMany null, so ComputeMany falls back to
  // one Compute per packet.
  switch (AlgorithmId) {
    case crypto::ALG_MAC_HMAC_SHA1:
      return crypto::THMACHash::SHA1;
    case crypto::ALG_MAC_HMAC_SHA256:
      return crypto::THMACHash::SHA256;
    case crypto::ALG_MAC_HMAC_SHA512:
      return crypto::THMACHash::SHA512;
    default:
      return std::nullopt;
  }
}

// Lets the constructor load the key inside its initialiser list, so FKey already holds it when
// FHash is built from it. This relies on FKey being declared before FHash, because members are
// initialised in declaration order.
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
      FHash(TSSHClass::MACAlgorithmToID(Index), Keyed(FKey, Key), Manager, nullptr) {
  // Only beside the process-wide provider, whose HMAC the multi-buffer code computes alike: a
  // provider of the owner's own must see every packet.
  if (const auto Hash = ManyForm(TSSHClass::MACAlgorithmToID(Index)); Hash && Manager == nullptr)
    FMany = std::make_unique<crypto::THMACMultiKey>(*Hash, Key);
}

void TSSHPacketMAC::Compute(uint32_t SequenceNumber, std::span<const uint8_t> Head, std::span<const uint8_t> Body,
                            uint8_t* Out) {
  if (!FFresh) FHash.Restart();
  // Cleared before any input is fed, so a call that throws midway still makes the next one restart
  // the hash.
  FFresh = false;
  // Zeroed so that the UMAC branch need fill only the last four bytes: packet 5 gives the nonce 00
  // 00 00 00 00 00 00 05, while the other branch hashes just 00 00 00 05.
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
  // A longer result is cut to its first Length() bytes. A shorter one raises before Out is
  // written, so the caller never gets a partly filled MAC.
  if (FHash.Finish(Tag) < static_cast<size_t>(Length())) throw ESSHError("MAC computation failed");
  std::copy_n(Tag, Length(), Out);
}

bool TSSHPacketMAC::Verify(uint32_t SequenceNumber, std::span<const uint8_t> Head, std::span<const uint8_t> Body,
                           std::span<const uint8_t> Received) {
  uint8_t Expected[64];
  // This runs the shared FHash just as sending does, so a Verify and a Compute on one object must
  // not overlap.
  Compute(SequenceNumber, Head, Body, Expected);
  return platform::CTEqual(std::span<const uint8_t>(Expected, static_cast<size_t>(Length())), Received);
}

void TSSHPacketMAC::ComputeMany(std::span<const TSSHMACPacket> Packets) {
  if (!FMany || Packets.size() < 2) {
    for (const auto& Packet : Packets) Compute(Packet.SequenceNumber, Packet.Head, Packet.Body, Packet.MAC);
    return;
  }
  // Messages keeps spans into Numbers and pointers into Values, so all three vectors get their
  // full size here and must not be resized until HMACMany returns. Each value has 64 bytes of
  // room, enough for a whole SHA-512 digest; the copy afterwards keeps only Length() bytes.
  std::vector<std::array<uint8_t, 4>> Numbers(Packets.size());
  std::vector<std::array<uint8_t, 64>> Values(Packets.size());
  std::vector<crypto::THMACMessage> Messages(Packets.size());
  for (size_t I = 0; I < Packets.size(); ++I) {
    platform::StoreBE32(Numbers[I].data(), Packets[I].SequenceNumber);
    Messages[I] = {{Numbers[I], Packets[I].Head, Packets[I].Body}, Values[I].data()};
  }
  crypto::HMACMany(*FMany, Messages);
  for (size_t I = 0; I < Packets.size(); ++I) std::copy_n(Values[I].data(), Length(), Packets[I].MAC);
}

size_t TSSHPacketMAC::VerifyMany(std::span<const TSSHMACPacket> Packets) {
  // A single packet needs none of the vectors below. An empty burst takes the general path, where
  // no loop runs and the result is 0.
  if (Packets.size() == 1) {
    const auto& Packet = Packets.front();
    return Verify(Packet.SequenceNumber, Packet.Head, Packet.Body,
                  std::span<const uint8_t>(Packet.MAC, static_cast<size_t>(Length())))
               ? 1
               : 0;
  }
  std::vector<uint8_t> Expected(Packets.size() * static_cast<size_t>(Length()));
  // The jobs are copies whose MAC pointers lead into Expected, since ComputeMany writes through
  // them and would otherwise overwrite the received MACs. With a Length() of 32, packet 2 gets
  // bytes 64 to 95.
  std::vector<TSSHMACPacket> Jobs(Packets.begin(), Packets.end());
  for (size_t I = 0; I < Jobs.size(); ++I) Jobs[I].MAC = Expected.data() + I * static_cast<size_t>(Length());
  ComputeMany(Jobs);
  // The index of the first mismatch equals the number of good packets before it: if the third of
  // five is wrong, the result is 2 and the last two are not compared.
  for (size_t I = 0; I < Packets.size(); ++I)
    if (!platform::CTEqual(std::span<const uint8_t>(Jobs[I].MAC, static_cast<size_t>(Length())),
                           std::span<const uint8_t>(Packets[I].MAC, static_cast<size_t>(Length()))))
      return I;
  return Packets.size();
}

}  // namespace corvane::ssh
