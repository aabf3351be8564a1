// Text that clients choose (file names reaching scripts as ObjectName, web pages) through the
// script library's pure text functions: HTML decoding, URL encoding, parameter splitting,
// masks and file-name parts. Every input must end in a result, never a crash; a few
// properties that always hold are checked on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scripting/ScriptFunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace corvane::scripting;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  (void)HTMLDecode(Text);
  if (HttpEnc(Text).find_first_of(" &=+") != std::string::npos) std::abort();
  std::string Joined;
  for (const std::string& Argument : SplitParameters(Text)) Joined += Argument;
  if (Joined.size() > Text.size()) std::abort();
  // The first line is a mask, the rest a name; every text matches itself and "*".
  const size_t Break = Text.find('\n');
  const std::string Mask = Text.substr(0, Break), Name = Break == std::string::npos ? Text : Text.substr(Break + 1);
  (void)MatchesMask(Name, Mask);
  if (!MatchesMask(Name, Name) || !MatchesMask(Name, "*")) std::abort();
  if (ExtractFilePath(Text) + ExtractFileName(Text) != Text) std::abort();
  if (ChangeFileExt(Text, ExtractFileExt(Text)) != Text) std::abort();
  return 0;
}
