// Shared by the cipher tests: reading the NIST-style known-answer files of the installed
// vector package, and running a block routine over bytes the way the cipher engine does
// (each block loaded as little-endian 32-bit words, stored back the same way).
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Bytes.h"

namespace corvane::crypto::testing {

using platform::ByteArray;

inline ByteArray Hex(std::string_view Text) { return platform::HexToBytes(Text); }
inline std::string Hex(const ByteArray& Bytes) { return platform::BytesToHex(Bytes); }

// One COUNT record; field names are lower-cased ("key", "plaintext", "keys", "key1" ...).
struct VectorRecord {
  std::map<std::string, std::string> Fields;
  bool Decrypt = false;  // from a [DECRYPT] section

  bool Has(const std::string& Name) const { return Fields.count(Name) != 0; }
  ByteArray Bytes(const std::string& Name) const { return Hex(Fields.at(Name)); }
};

// Reads a file below the package's ciphers/ folder; a missing file fails the test loudly.
inline std::vector<VectorRecord> ReadVectors(const std::string& RelativePath) {
  const std::string Path = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/" + RelativePath;
  std::ifstream File(Path);
  if (!File) throw std::runtime_error("vector file not found: " + Path);
  std::vector<VectorRecord> Records;
  bool Decrypt = false;
  std::string Line;
  while (std::getline(File, Line)) {
    Line.erase(std::remove(Line.begin(), Line.end(), '\r'), Line.end());
    if (Line.empty() || Line[0] == '#') continue;
    if (Line == "[ENCRYPT]" || Line == "[DECRYPT]") {
      Decrypt = Line == "[DECRYPT]";
      continue;
    }
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    auto Trim = [](std::string S) {
      S.erase(0, S.find_first_not_of(" \t"));
      S.erase(S.find_last_not_of(" \t") + 1);
      return S;
    };
    std::string Name = Trim(Line.substr(0, Eq));
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
    if (Name == "count") {
      Records.emplace_back();
      Records.back().Decrypt = Decrypt;
    }
    if (!Records.empty()) Records.back().Fields[Name] = Trim(Line.substr(Eq + 1));
  }
  if (Records.empty()) throw std::runtime_error("no vectors in " + Path);
  return Records;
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
