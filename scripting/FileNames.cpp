// File-name text operations and the "*"/"?" masks of the file functions.
#include "scripting/ScriptFunctions.h"

namespace corvane::scripting {

namespace {

constexpr char Delimiter = '/';

// Where the extension begins (its dot), or npos.
size_t ExtensionStart(std::string_view Filename) {
  // The last dot counts only if no slash follows it. In "a.tar.gz" the extension is ".gz"; in
  // "/v1.2/readme" the dot at 3 lies before the slash at 5, so there is none.
  const size_t Dot = Filename.rfind('.');
  if (Dot == std::string_view::npos) return Dot;
  const size_t Slash = Filename.rfind(Delimiter);
  return Slash != std::string_view::npos && Slash > Dot ? std::string_view::npos : Dot;
}

}  // namespace

std::string ExtractFileExt(std::string_view Filename) {
  const size_t Dot = ExtensionStart(Filename);
  return Dot == std::string_view::npos ? std::string() : std::string(Filename.substr(Dot));
}

std::string ExtractFileName(std::string_view Filename) {
  const size_t Slash = Filename.rfind(Delimiter);
  return std::string(Slash == std::string_view::npos ? Filename : Filename.substr(Slash + 1));
}

// Keeps the final slash, so this result followed by that of ExtractFileName is the original name
// again.
std::string ExtractFilePath(std::string_view Filename) {
  const size_t Slash = Filename.rfind(Delimiter);
  return Slash == std::string_view::npos ? std::string() : std::string(Filename.substr(0, Slash + 1));
}

// Without an extension, min turns npos into the full length and the whole name is kept. Extension
// must bring its own dot: "a.txt" with ".bak" gives "a.bak".
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  return std::string(FileName.substr(0, std::min(ExtensionStart(FileName), FileName.size()))) + std::string(Extension);
}

// Tests the whole name, byte by byte and with case; "?" stands for exactly one byte, "*" for any
// number, including none.
bool MatchesMask(std::string_view Name, std::string_view Mask) {
  // Greedy with one backtrack point: the last "*" seen takes one more character on a mismatch.
  size_t N = 0, M = 0;
  size_t StarMask = std::string_view::npos, StarName = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && Mask[M] == '*') {
      // The star first takes nothing; where it stands and where its text began are kept for a
      // later retry.
      StarMask = M++;
      StarName = N;
    } else if (M < Mask.size() && (Mask[M] == '?' || Mask[M] == Name[N])) {
      ++N;
      ++M;
    } else if (StarMask != std::string_view::npos) {
      // Matching "abcb" with "a*b", the first "b" uses up the mask too early. The star then takes
      // "b", next "bc", and the last "b" completes the match.
      M = StarMask + 1;
      N = ++StarName;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == '*') ++M;
  // Anything left in the mask besides stars needs characters that the name no longer has.
  return M == Mask.size();
}

}  // namespace corvane::scripting
