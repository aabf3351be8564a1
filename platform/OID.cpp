/*
 * Converts object identifiers between DER content octets and dotted text. Both directions work in
 * base-128 groups, seven bits to a byte with the high bit set on an arc's leading bytes, and fold
 * the first two arcs into one number, 40 * first + second. The comparison encodes its dotted
 * argument and compares octets, so it raises for malformed text as the encoder does.
 */
#include "platform/OID.h"

#include <charconv>
#include <vector>

#include "platform/Exceptions.h"

namespace corvane::platform {

std::string OIDToStr(std::span<const uint8_t> OID) {
  std::string Result;
  uint64_t Arc = 0;
  size_t ArcBytes = 0;
  bool First = true;
  for (uint8_t B : OID) {
    if (ArcBytes == 0 && B == 0x80) return Result + (Result.empty() ? "?" : ".?");
    // One more shift by seven would push a set bit out of the 64, so the arc is given up before it
    // wraps.
    if (Arc >> 57) return Result + (Result.empty() ? "?" : ".?");
    Arc = (Arc << 7) | (B & 0x7F);
    ++ArcBytes;
    if (B & 0x80) continue;
    if (First) {
      // 42 splits into "1.2" and 120 into "2.40": from 80 up the first arc is 2, whose second arc
      // may pass 39.
      const uint64_t Top = Arc < 40 ? 0 : (Arc < 80 ? 1 : 2);
      Result += std::to_string(Top);
      Result += '.';
      Result += std::to_string(Arc - 40 * Top);
      First = false;
    } else {
      Result += '.';
      Result += std::to_string(Arc);
    }
    Arc = 0;
    ArcBytes = 0;
  }
  if (ArcBytes != 0) Result += Result.empty() ? "?" : ".?";
  return Result;
}

namespace {
void AppendBase128(ByteArray& Out, uint64_t Value) {
  uint8_t Tmp[10];
  size_t N = 0;
  do {
    Tmp[N++] = static_cast<uint8_t>(Value & 0x7F);
    Value >>= 7;
  } while (Value != 0);
  while (N > 1) Out.push_back(Tmp[--N] | 0x80);
  Out.push_back(Tmp[0]);
}
}  // namespace

ByteArray StrToOID(std::string_view Text) {
  std::vector<uint64_t> Arcs;
  size_t Pos = 0;
  // At a trailing dot Pos equals the size, which yields one more, empty arc for the check below to
  // reject.
  while (Pos <= Text.size()) {
    const size_t Dot = std::min(Text.find('.', Pos), Text.size());
    uint64_t Arc = 0;
    const char* Begin = Text.data() + Pos;
    const char* End = Text.data() + Dot;
    auto [Ptr, Ec] = std::from_chars(Begin, End, Arc);
    if (Begin == End || Ec != std::errc() || Ptr != End)
      throw EConvertError(FormatText("Invalid object identifier \"%.*s\"",
                                     static_cast<int>(Text.size()), Text.data()));
    Arcs.push_back(Arc);
    Pos = Dot + 1;
  }
  // The last test keeps 40 * 2 + Arcs[1] from wrapping.
  if (Arcs.size() < 2 || Arcs[0] > 2 || (Arcs[0] < 2 && Arcs[1] > 39) ||
      Arcs[1] > UINT64_MAX - 80)
    throw EConvertError(FormatText("Invalid object identifier \"%.*s\"",
                                   static_cast<int>(Text.size()), Text.data()));
  ByteArray Result;
  AppendBase128(Result, Arcs[0] * 40 + Arcs[1]);
  for (size_t I = 2; I < Arcs.size(); ++I) AppendBase128(Result, Arcs[I]);
  return Result;
}

bool IsOID(std::span<const uint8_t> OID, std::string_view Dotted) { return CompareContent(OID, StrToOID(Dotted)); }

}  // namespace corvane::platform
