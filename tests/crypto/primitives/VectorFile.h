// Reader for the "KEY = value" known-answer files of python3-cryptography-vectors (NIST CAVP
// .rsp files and the hash loaders' Len/Msg/MD files).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace corvane::crypto::testing {

// One record: its fields and the [SECTION] it sits under (e.g. "ENCRYPT").
struct VectorRecord {
  std::string Section;
  std::map<std::string, std::string> Fields;
  const std::string& operator[](const std::string& Name) const { return Fields.at(Name); }
};

inline std::string VectorPath(const std::string& Relative) {
  return "/usr/lib/python3/dist-packages/cryptography_vectors/" + Relative;
}

// Records are separated by blank lines; '#' starts a comment line. An empty result fails the
// calling test, so a missing package cannot pass silently.
inline std::vector<VectorRecord> ReadVectors(const std::string& Relative) {
  std::ifstream In(VectorPath(Relative));
  EXPECT_TRUE(In.is_open()) << "missing vector file " << Relative;
  std::vector<VectorRecord> Records;
  VectorRecord Current;
  std::string Section;
  const auto Flush = [&] {
    if (!Current.Fields.empty()) Records.push_back(Current);
    Current = VectorRecord{Section, {}};
  };
  for (std::string Line; std::getline(In, Line);) {
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ')) Line.pop_back();
    if (Line.empty()) {
      Flush();
    } else if (Line[0] == '[') {
      Flush();
      Section = Line.substr(1, Line.find(']') - 1);
      Current.Section = Section;
    } else if (Line[0] != '#') {
      const size_t Eq = Line.find(" = ");
      if (Eq != std::string::npos) Current.Fields[Line.substr(0, Eq)] = Line.substr(Eq + 3);
    }
  }
  Flush();
  EXPECT_FALSE(Records.empty()) << Relative;
  return Records;
}

}  // namespace corvane::crypto::testing
