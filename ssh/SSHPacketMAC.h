// The MAC of one direction of the transport for the life of its keys (RFC 4253 section 6.4,
// and the UMAC MACs of RFC 4418 with the sequence number as nonce). The keyed hash is made once
// at NEWKEYS; every packet then restarts it, feeds the sequence number and the packet where it
// lies, and writes the first MACLengths bytes of the result where the caller wants them. The
// MACs of a burst of packets are computed together; for the HMACs over SHA-1, SHA-256 and
// SHA-512 side by side in vector lanes (HMACMultiBuffer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "crypto/framework/facades/HashFunction.h"
#include "crypto/primitives/HMACMultiBuffer.h"
#include "ssh/SSHConstants.h"

namespace corvane::ssh {

// One packet of a burst: its sequence number, its bytes (in up to two pieces) and its MAC
// (Length() bytes): written by ComputeMany, compared by VerifyMany.
struct TSSHMACPacket {
  uint32_t SequenceNumber;
  std::span<const uint8_t> Head, Body;
  uint8_t* MAC;
};

class TSSHPacketMAC {
public:
  // Raises when no provider of Manager (the process-wide one when null) makes the MAC.
  TSSHPacketMAC(TSSHMacAlgorithm Index, std::span<const uint8_t> Key, crypto::TCustomCryptoProviderManager* Manager);
  TSSHPacketMAC(const TSSHPacketMAC&) = delete;
  TSSHPacketMAC& operator=(const TSSHPacketMAC&) = delete;

  // MAC bytes per packet.
  int32_t Length() const noexcept { return MACLengths[FIndex]; }
  // The MAC of SequenceNumber || Head || Body into Out (Length() bytes).
  void Compute(uint32_t SequenceNumber, std::span<const uint8_t> Head, std::span<const uint8_t> Body, uint8_t* Out);
  // Compares in constant time; Received must be Length() bytes.
  bool Verify(uint32_t SequenceNumber, std::span<const uint8_t> Head, std::span<const uint8_t> Body,
              std::span<const uint8_t> Received);
  // The MAC of every packet, as Compute gives it.
  void ComputeMany(std::span<const TSSHMACPacket> Packets);
  // The number of packets, from the first, whose received MAC verifies (all of them when every
  // one does).
  size_t VerifyMany(std::span<const TSSHMACPacket> Packets);

private:
  TSSHMacAlgorithm FIndex;
  bool FUMAC;
  crypto::THMACKeyMaterial FKey;
  crypto::THashFunction FHash;
  // The same key ready for many messages, for the HMACs that the multi-buffer code computes.
  std::unique_ptr<crypto::THMACMultiKey> FMany;
  // The hash has seen nothing since it was made: the first packet needs no restart.
  bool FFresh = true;
};

}  // namespace corvane::ssh
