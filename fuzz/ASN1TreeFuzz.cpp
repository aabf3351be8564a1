// Fuzzes the ASN.1 tree loader (buffer, single and stream loads) and the parser beneath it.
// Beyond "no crash" it checks that a loaded tree saves to octets that load back to the same
// octets, and that buffer and stream loads of one input agree.
#include <cstddef>
#include <cstdint>

#include "crypto/primitives/ASN1Tree.h"

namespace {

using corvane::crypto::TASN1ConstrainedTag;
using corvane::crypto::TASN1CustomTag;
using corvane::crypto::TASN1Parser;
using corvane::platform::ByteArray;
using corvane::platform::TMemoryStream;

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

ByteArray Save(const TASN1CustomTag& Tag) {
  int32_t Size = 0;
  Tag.SaveToBuffer(nullptr, Size);
  ByteArray Out(static_cast<size_t>(Size) + 1);
  Check(Tag.SaveToBuffer(Out.data(), Size));
  Out.resize(static_cast<size_t>(Size));
  return Out;
}

ByteArray SaveChildren(const TASN1ConstrainedTag& Root) {
  ByteArray Out;
  for (int32_t I = 0; I < Root.Count(); ++I) {
    const ByteArray Child = Save(*Root.GetField(I));
    Out.insert(Out.end(), Child.begin(), Child.end());
  }
  return Out;
}

// The parser alone, descending into every constructed element.
void ParseAll(const uint8_t* Data, size_t Size) {
  TASN1Parser Parser;
  size_t Position = 0;
  Parser.SetMaxDataLength(static_cast<int64_t>(Size));
  Parser.SetRaiseOnEOC(true);
  Parser.OnRead = [&](TASN1Parser&, void* Buffer, int32_t& Count) {
    const size_t N = std::min(static_cast<size_t>(Count), Size - Position);
    if (N > 0) __builtin_memcpy(Buffer, Data + Position, N);
    Position += N;
    Count = static_cast<int32_t>(N);
  };
  try {
    Parser.Parse();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ParseAll(Data, Size);

  TASN1ConstrainedTag Root;
  const bool Loaded = Root.LoadFromBuffer(std::span<const uint8_t>(Data, Size));
  const ByteArray Saved = SaveChildren(Root);
  if (Loaded) {
    TASN1ConstrainedTag Again;
    Check(Again.LoadFromBuffer(Saved));
    Check(SaveChildren(Again) == Saved);
  }

  TASN1ConstrainedTag Single;
  const int32_t Consumed = Single.LoadFromBufferSingle(Data, static_cast<int32_t>(Size));
  Check(Consumed <= static_cast<int32_t>(Size));

  TMemoryStream Stream;
  Stream.WriteBuffer(Data, static_cast<int64_t>(Size));
  Stream.SetPosition(0);
  TASN1ConstrainedTag FromStream;
  FromStream.SetMaxSimpleTagLength(8);
  Check(FromStream.LoadFromStream(Stream, 0) == Loaded);
  if (Loaded) {
    Check(SaveChildren(FromStream) == Saved);
    TMemoryStream Out;
    for (int32_t I = 0; I < FromStream.Count(); ++I) FromStream.GetField(I)->SaveToStream(Out);
    Check(Out.Bytes() == Saved);
  }
  return 0;
}
