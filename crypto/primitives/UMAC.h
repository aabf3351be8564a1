// UMAC (RFC 4418) over AES-128 with 4-, 8-, 12- or 16-byte tags, fed incrementally.
//
// Differs from RFC 4418 only where the SSH transport never goes: layer 2 keeps the 64-bit
// polynomial for any length (tags of messages over 2^24 bytes differ from the RFC's), only the
// first 8 nonce bytes count (shorter nonces are completed with zeros), keys are cut or
// zero-padded to 16 bytes, and the message length is counted in 32 bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "crypto/primitives/AES.h"
#include "platform/Bytes.h"

namespace corvane::crypto {

// Layer 1 (NH) state of one message chunk of up to 1024 bytes.
struct TNHContext {
  std::vector<uint32_t> NH_Key;  // 256 + 4 * (streams - 1) key words, read big-endian from the KDF
  std::array<uint8_t, 64> Data;  // an incomplete 64-byte block
  int32_t Next_Data_Empty;       // bytes waiting in Data
  int32_t Bytes_Hashed;          // bytes of the chunk already through NH
  std::vector<uint64_t> State;   // per stream NH sums of the chunk
};

struct TUHASHContext {
  TNHContext Hash;
  std::vector<uint64_t> Poly_Key_8;  // layer-2 keys, one per stream
  std::vector<uint64_t> Poly_Accum;  // layer-2 accumulators (1 after a reset)
  std::vector<uint64_t> IP_Keys;     // layer-3 keys, four per stream, each below 2^36 - 5
  std::vector<uint32_t> IP_Trans;    // layer-3 output masks, one per stream
  uint32_t Msg_Len;                  // bytes fed since the last reset, modulo 2^32
};

// The pad generator: AES-128 of the last nonce block, kept for the next tag.
struct TPDFContext {
  TAESBuffer Cache;
  TAESBuffer Nonce;  // bytes 8..15 always zero
  TAESExpandedKey128 PRF_Key;
};

class TUMAC {
public:
  // TagLen must be 4, 8, 12 or 16, else EBaseError "Invalid UMAC tag size".
  TUMAC(std::span<const uint8_t> Key, int32_t TagLen);
  // The key bytes are the low bytes of the first (up to 16) UTF-16 code units of the text.
  TUMAC(const std::string& Key, int32_t TagLen);
  TUMAC(const TUMAC&) = default;
  TUMAC& operator=(const TUMAC&) = default;
  ~TUMAC();

  // Discards the message in progress; the key and the pad cache stay.
  void Reset();
  // Feeds Len bytes of In_Buf from StartIndex; a range outside In_Buf raises
  // EBaseError and feeds nothing.
  void Update(const platform::ByteArray& In_Buf, uint32_t StartIndex, uint32_t Len);
  // Feeds Size bytes; a Size of 0 or below feeds nothing.
  void Update(const void* In_Buf, int32_t Size);
  // Writes the tag of the message fed since the last reset, then resets.
  void Final(const platform::ByteArray& Nonce, platform::ByteArray& Tag);
  // One-shot tag of a range (checked as in Update); leaves the object reset.
  void Calculate(const platform::ByteArray& In_Buf, uint32_t StartIndex, uint32_t Len,
                 const platform::ByteArray& Nonce, platform::ByteArray& Tag);
  void Calculate(const void* In_Buf, uint32_t Len, const platform::ByteArray& Nonce, platform::ByteArray& Tag);
  // An independent copy: key, tag length, pad cache and the message in progress.
  std::unique_ptr<TUMAC> Clone() const;

protected:
  TUHASHContext fHash;
  TPDFContext fPDF;
  int32_t fOutputLen;
  int32_t fStreams;

private:
  void Feed(std::span<const uint8_t> Input);
  void NHUpdate(const uint8_t* Input, size_t Count);
  void NHBlocks(const uint8_t* Input, size_t Count, int32_t KeyOffset, uint64_t* Sums) const;
  void NHFinish(uint64_t* Values);
  void NHChunk(const uint8_t* Chunk, uint64_t* Values) const;
  void NHReset();
  void PolyFeed(const uint64_t* Values);
  void Layer3AndPad(const uint64_t* Values, const platform::ByteArray& Nonce, platform::ByteArray& Tag);
};

}  // namespace corvane::crypto
