// Reader for the "KEY = value" known-answer files of python3-cryptography-vectors (NIST CAVP
// .rsp files, the hash loaders' Len/Msg/MD files and the cipher sets reformatted to match).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/Bytes.h"

namespace corvane::crypto::testing {

inline std::string LowerCase(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return std::tolower(C); });
  return S;
}

// One record: its fields (names lower-cased) and the [SECTION] it sits under (e.g. "ENCRYPT").
struct VectorRecord {
  std::string Section;
  std::map<std::string, std::string> Fields;
  bool Decrypt = false;  // from a [DECRYPT] section

  const std::string& operator[](const std::string& Name) const { return Fields.at(LowerCase(Name)); }
  bool Has(const std::string& Name) const { return Fields.count(LowerCase(Name)) != 0; }
  platform::ByteArray Bytes(const std::string& Name) const { return platform::HexToBytes((*this)[Name]); }
};

inline std::string VectorPath(const std::string& Relative) {
  return "/usr/lib/python3/dist-packages/cryptography_vectors/" + Relative;
}

// Records end at a blank line or where the next COUNT starts; '#' starts a comment line. An
// empty result fails the calling test, so a missing package cannot pass silently.
inline std::vector<VectorRecord> ReadVectors(const std::string& Relative) {
  std::ifstream In(VectorPath(Relative));
  EXPECT_TRUE(In.is_open()) << "missing vector file " << Relative;
  std::vector<VectorRecord> Records;
  std::string Section;
  VectorRecord Current;
  const auto Flush = [&] {
    if (!Current.Fields.empty()) Records.push_back(Current);
    Current = VectorRecord{Section, {}, Section == "DECRYPT"};
  };
  const auto Trim = [](std::string S) {
    S.erase(0, S.find_first_not_of(" \t"));
    S.erase(S.find_last_not_of(" \t\r") + 1);
    return S;
  };
  for (std::string Line; std::getline(In, Line);) {
    Line = Trim(Line);
    if (Line.empty()) {
      Flush();
    } else if (Line[0] == '[') {
      Flush();
      Section = Line.substr(1, Line.find(']') - 1);
      Current = VectorRecord{Section, {}, Section == "DECRYPT"};
    } else if (Line[0] != '#') {
      const size_t Eq = Line.find('=');
      if (Eq == std::string::npos) continue;
      const std::string Name = LowerCase(Trim(Line.substr(0, Eq)));
      if (Name == "count") Flush();
      Current.Fields[Name] = Trim(Line.substr(Eq + 1));
    }
  }
  Flush();
  EXPECT_FALSE(Records.empty()) << Relative;
  return Records;
}

}  // namespace corvane::crypto::testing
