// Malformed encodings shared by the parser and tree tests: each has the parser's documented
// error (none where the parser alone accepts it); every tree load of any of them fails.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Bytes.h"

namespace corvane::crypto {

// One row serves two suites: the parser test checks the error fields, while the tree test uses
// just Input and expects each load to fail.
struct MalformedCase {
  // Becomes part of a GoogleTest test name, so it must be unique in the table and made of letters
  // and digits.
  std::string Name;
  platform::ByteArray Input;
  // Compared as exact text, including case.
  const char* ParserError;  // nullptr: the parser itself accepts the input
  bool ParserReadError;     // EASN1ReadError rather than EASN1Error
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the raw bytes of the object.
inline void PrintTo(const MalformedCase& Case, std::ostream* Out) { *Out << Case.Name; }

namespace malformed {

// Decodes Hex once and appends it Times times; zero gives an empty array.
inline platform::ByteArray Repeat(std::string_view Hex, size_t Times) {
  const platform::ByteArray Unit = platform::HexToBytes(Hex);
  platform::ByteArray Result;
  for (size_t I = 0; I < Times; ++I) Result.insert(Result.end(), Unit.begin(), Unit.end());
  return Result;
}

inline platform::ByteArray Join(std::initializer_list<platform::ByteArray> Parts) {
  platform::ByteArray Result;
  for (const auto& Part : Parts) Result.insert(Result.end(), Part.begin(), Part.end());
  return Result;
}

// Levels DER SEQUENCEs, each holding the next; the innermost is empty.
inline platform::ByteArray NestedDefinite(size_t Levels) {
  // Grows from the innermost element outwards, since each length covers everything built so far.
  platform::ByteArray Bytes;
  for (size_t I = 0; I < Levels; ++I) {
    platform::ByteArray Outer{0x30};
    const size_t Size = Bytes.size();
    // Picks the shortest length form: 7f stays one octet, 80 becomes 8180 and 0100 becomes 820100.
    // The last branch holds contents up to ffff. A level adds at most 4 bytes, so the 1002 levels
    // used below stay under 4008.
    if (Size < 0x80) Outer.push_back(static_cast<uint8_t>(Size));
    else if (Size < 0x100) Outer.insert(Outer.end(), {0x81, static_cast<uint8_t>(Size)});
    else Outer.insert(Outer.end(), {0x82, static_cast<uint8_t>(Size >> 8), static_cast<uint8_t>(Size)});
    Outer.insert(Outer.end(), Bytes.begin(), Bytes.end());
    Bytes = std::move(Outer);
  }
  return Bytes;
}

}  // namespace malformed

inline std::vector<MalformedCase> MalformedCases() {
  using platform::HexToBytes;
  using namespace malformed;
  // The text the rows share. BadEndOfContents spells it with a capital S, and the comparison sees
  // that difference.
  constexpr const char* Sequence = "Invalid ASN1 sequence";
  // Most rows break one rule. In ChildOverrunsParent the sequence has 3 content bytes but its
  // child needs 4. TagNumberAliasingInteger encodes number 0102 hex, whose low byte equals
  // INTEGER's, so a reader that kept one byte would mistake it. The deep nesting rows are well
  // formed apart from the endless one, which never closes; there the tree's depth limit, below
  // 257, is what refuses them.
  return {
      {"NoLengthOctet", HexToBytes("02"), Sequence, true},
      {"TruncatedLengthOctets", HexToBytes("028201"), Sequence, true},
      {"TruncatedContents", HexToBytes("020201"), Sequence, true},
      {"TruncatedBitStringUnusedBits", HexToBytes("0301"), Sequence, true},
      {"LengthPastTheEnd", HexToBytes("02847fffffff00"), "Invalid size", true},
      {"LengthAboveInt64", HexToBytes("0288ffffffffffffffff00"), "Invalid size", true},
      {"NineLengthOctets", HexToBytes("0289010203040506070809"), "Block size too large", false},
      {"LongFormFFLength", HexToBytes("02ff"), "Block size too large", false},
      {"IndefinitePrimitive", HexToBytes("04800000"), Sequence, false},
      {"BadEndOfContents", HexToBytes("0001"), "Invalid ASN1 Sequence", false},
      {"ChildOverrunsParent", HexToBytes("300302020100"), "Invalid stream data", false},
      {"IntegerOverrunsSequence", HexToBytes("3003020500"), "Invalid stream data", false},
      {"ParentEndsEarly", HexToBytes("3005020105"), "Unexpected stream end", false},
      {"NestedParentEndsEarly", HexToBytes("3004300402010500"), "Invalid stream data", false},
      {"HugeTagNumber", Join({HexToBytes("1f"), Repeat("ff", 120), HexToBytes("7f00")}), "Tag size too large", false},
      {"TruncatedTagNumber", HexToBytes("1f80"), Sequence, true},
      {"ZeroLengthBitString", HexToBytes("0300"), Sequence, false},
      {"ZeroLengthBitStringInSequence", HexToBytes("30020300"), Sequence, false},
      {"TooDeepForParser", NestedDefinite(1002), "Maximal ASN.1 tag depth exceeded", false},
      // Accepted by the parser, refused by the tree:
      {"HighTagNumber", HexToBytes("9f1f00"), nullptr, false},
      {"TagNumberAliasingInteger", HexToBytes("1f820202" "0100"), nullptr, false},
      {"UniversalTagZeroInHighForm", HexToBytes("1f0000"), nullptr, false},
      {"UnclosedIndefinite", HexToBytes("3080020101"), nullptr, false},
      {"UnclosedNestedIndefinite", HexToBytes("30803080020101" "0000"), nullptr, false},
      {"IndefiniteNesting", Join({Repeat("3080", 300), Repeat("0000", 300)}), nullptr, false},
      {"EndlessIndefiniteNesting", Repeat("3080", 100000), nullptr, false},
      {"DefiniteNesting257", NestedDefinite(257), nullptr, false},
  };
}

}  // namespace corvane::crypto
