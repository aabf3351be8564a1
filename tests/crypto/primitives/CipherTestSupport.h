// Shared by the cipher tests: reading the NIST-style known-answer files of the installed
// vector package, and running a block routine over bytes the way the cipher engine does
// (each block loaded as little-endian 32-bit words, stored back the same way).
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Bytes.h"
#include "tests/crypto/primitives/VectorFile.h"

namespace corvane::crypto::testing {

using platform::ByteArray;

inline ByteArray Hex(std::string_view Text) { return platform::HexToBytes(Text); }
inline std::string Hex(const ByteArray& Bytes) { return platform::BytesToHex(Bytes); }

// Reads a file below the vector package's ciphers/ folder.
inline std::vector<VectorRecord> ReadCipherVectors(const std::string& RelativePath) {
  return ReadVectors("ciphers/" + RelativePath);
}

// Runs Routine(uint32_t&...) with Words words over every whole block of Input.
template <size_t Words, typename TRoutine>
ByteArray ProcessBlocks(const ByteArray& Input, TRoutine&& Routine) {
  ByteArray Output(Input.size());
  for (size_t Pos = 0; Pos + 4 * Words <= Input.size(); Pos += 4 * Words) {
    std::array<uint32_t, Words> W;
    for (size_t I = 0; I < Words; ++I) W[I] = platform::LoadLE32(Input.data() + Pos + 4 * I);
    std::apply([&](auto&... Word) { Routine(Word...); }, W);
    for (size_t I = 0; I < Words; ++I) platform::StoreLE32(Output.data() + Pos + 4 * I, W[I]);
  }
  return Output;
}

}  // namespace corvane::crypto::testing
