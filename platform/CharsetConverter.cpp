// Character-set conversion over iconv, with replacement of what cannot be converted.
#include "platform/CharsetConverter.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

#include "platform/Exceptions.h"

namespace corvane::platform {

namespace {

const iconv_t NoHandle = reinterpret_cast<iconv_t>(-1);

iconv_t Handle(void* Value) { return static_cast<iconv_t>(Value); }

// Text in UTF-8 as the destination set has it, or nothing when it cannot.
ByteArray ConvertWhole(std::string_view Destination, std::string_view Utf8) {
  const iconv_t H = iconv_open(std::string(Destination).c_str(), "UTF-8");
  if (H == NoHandle) return {};
  char* In = const_cast<char*>(Utf8.data());
  size_t InLeft = Utf8.size();
  char Buffer[16];
  char* Out = Buffer;
  size_t OutLeft = sizeof(Buffer);
  const bool Ok = iconv(H, &In, &InLeft, &Out, &OutLeft) != static_cast<size_t>(-1) &&
                  iconv(H, nullptr, nullptr, &Out, &OutLeft) != static_cast<size_t>(-1);
  iconv_close(H);
  if (!Ok) return {};
  return ByteArray(reinterpret_cast<uint8_t*>(Buffer), reinterpret_cast<uint8_t*>(Out));
}

bool IsUTF8(std::string_view Name) {
  std::string Upper;
  for (char C : Name)
    if (C != '-' && C != '_') Upper.push_back(static_cast<char>(C >= 'a' && C <= 'z' ? C - 32 : C));
  return Upper == "UTF8";
}

// The bytes to drop for the character that iconv refused at Text: a lead byte of UTF-8 with the
// continuation bytes that follow it, else one byte.
size_t RefusedLength(const uint8_t* Text, size_t Left, bool UTF8) {
  size_t Length = 1;
  if (UTF8)
    while (Length < Left && Length < 4 && (Text[Length] & 0xC0) == 0x80) ++Length;
  return Length;
}

}  // namespace

TPlConverter::TPlConverter(std::string_view SourceCharset, std::string_view DestinationCharset)
    : FSource(SourceCharset), FDestination(DestinationCharset) {
  FHandle = iconv_open(FDestination.c_str(), FSource.c_str());
  if (Handle(FHandle) == NoHandle)
    throw EConvertError(FormatText("Unsupported character set conversion from %s to %s", FSource.c_str(),
                                   FDestination.c_str()));
  FSourceIsUTF8 = IsUTF8(FSource);
  FReplacement = ConvertWhole(FDestination, "\xEF\xBF\xBD");
  if (FReplacement.empty()) FReplacement = ConvertWhole(FDestination, "?");
}

TPlConverter::~TPlConverter() { iconv_close(Handle(FHandle)); }

ByteArray TPlConverter::Convert(std::span<const uint8_t> Input) {
  std::lock_guard Guard(FLock);
  const iconv_t H = Handle(FHandle);
  iconv(H, nullptr, nullptr, nullptr, nullptr);
  ByteArray Output(Input.size() * 2 + 16);
  size_t Written = 0;
  const auto Room = [&](size_t Count) {
    if (Output.size() - Written < Count) Output.resize(Output.size() * 2 + Count);
  };
  // One iconv call into the free part of Output; false with errno set on a stop.
  const auto Run = [&](char** In, size_t* InLeft) {
    char* Out = reinterpret_cast<char*>(Output.data() + Written);
    size_t OutLeft = Output.size() - Written;
    const size_t Result = iconv(H, In, InLeft, &Out, &OutLeft);
    Written = Output.size() - OutLeft;
    return Result != static_cast<size_t>(-1);
  };
  char* In = reinterpret_cast<char*>(const_cast<uint8_t*>(Input.data()));
  size_t InLeft = Input.size();
  while (InLeft > 0 && !Run(&In, &InLeft)) {
    if (errno == E2BIG) {
      Room(InLeft * 2 + 16);
      continue;
    }
    // EILSEQ: no character of the source, or none the destination holds; EINVAL: the input
    // ends inside a character.
    const size_t Skip = errno == EILSEQ ? RefusedLength(reinterpret_cast<const uint8_t*>(In), InLeft, FSourceIsUTF8) : InLeft;
    In += Skip;
    InLeft -= Skip;
    Room(FReplacement.size());
    std::copy(FReplacement.begin(), FReplacement.end(), Output.begin() + static_cast<std::ptrdiff_t>(Written));
    Written += FReplacement.size();
  }
  // The shift sequence that returns a stateful destination to its initial state.
  while (!Run(nullptr, nullptr) && errno == E2BIG) Room(16);
  Output.resize(Written);
  return Output;
}

}  // namespace corvane::platform
