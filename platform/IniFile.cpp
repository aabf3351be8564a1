/*
 * Holds a settings file in memory as ordered sections of ordered key and value pairs, parsed once
 * by the constructor. Lookups search that copy, so later changes to the file on disk go unseen,
 * and a change made here rewrites the whole file through UpdateFile. Numbers and booleans travel
 * as text through ReadString and WriteString. Comment lines, and lines that are neither a header
 * nor a pair, are not kept, so the first write drops them from the file.
 */
#include "platform/IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace corvane::platform {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes, such as those of accented letters in
// UTF-8, must match exactly.
bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           const auto Up = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; };
           return Up(X) == Up(Y);
         });
}

// The carriage return goes too, since getline leaves it at the end of a CRLF line.
std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r')) S.remove_suffix(1);
  return S;
}

}  // namespace

TIniFile::TIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  std::ifstream In(FFileName, std::ios::binary);
  std::string Line;
  // Points into FSections, whose growth may move the sections. During parsing they grow only in
  // SectionForWrite, whose result replaces this pointer at once.
  TSection* Current = nullptr;
  while (std::getline(In, Line)) {
    const std::string_view Text = TrimBlanks(Line);
    if (Text.empty() || Text.front() == ';') continue;
    if (Text.front() == '[' && Text.back() == ']') {
      // A header that occurs twice, in whatever case, leads back to the first section, so their
      // values merge.
      Current = &SectionForWrite(Text.substr(1, Text.size() - 2));
      continue;
    }
    const size_t At = Text.find('=');
    if (Current == nullptr || At == std::string_view::npos) continue;
    // Splits at the first '=': "a = b=c" gives the key "a" and the value " b=c", with the blank
    // before the value kept. A repeated key is stored again, but FindValue returns the first.
    Current->Values.emplace_back(std::string(TrimBlanks(Text.substr(0, At))), std::string(Text.substr(At + 1)));
  }
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view Name) const {
  for (const auto& Section : FSections)
    if (SameText(Section.Name, Name)) return &Section;
  return nullptr;
}

TIniFile::TSection& TIniFile::SectionForWrite(std::string_view Name) {
  for (auto& Section : FSections)
    if (SameText(Section.Name, Name)) return Section;
  FSections.push_back(TSection{std::string(Name), {}});
  return FSections.back();
}

const std::string* TIniFile::FindValue(std::string_view Section, std::string_view Ident) const {
  const TSection* Found = FindSection(Section);
  if (Found == nullptr) return nullptr;
  for (const auto& [Key, Value] : Found->Values)
    if (SameText(Key, Ident)) return &Value;
  return nullptr;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const {
  const std::string* Value = FindValue(Section, Ident);
  return Value != nullptr ? *Value : std::string(Default);
}

int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const {
  const std::string Text = ReadString(Section, Ident, "");
  if (Text.empty()) return Default;
  const bool Hex = Text[0] == '$';
  char* End = nullptr;
  const long long Value = std::strtoll(Text.c_str() + (Hex ? 1 : 0), &End, Hex ? 16 : 10);
  // Text left over, as in "12x", or a value outside 32 bits gives Default. A number too long even
  // for strtoll comes back clamped to its limits and fails the range test too. With the '$'
  // prefix, "$1F" reads as 31.
  if (*End != '\0' || Value < INT32_MIN || Value > INT32_MAX) return Default;
  return static_cast<int32_t>(Value);
}

bool TIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  // Any nonzero number is true; a word such as "true" is no number and gives Default.
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view Section, std::string_view Ident, double Default) const {
  const std::string Text = ReadString(Section, Ident, "");
  char* End = nullptr;
  const double Value = std::strtod(Text.c_str(), &End);
  // Empty text needs its own test, as strtod stops at its terminator and would pass it off as 0.
  return Text.empty() || *End != '\0' ? Default : Value;
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value) {
  TSection& Target = SectionForWrite(Section);
  // Finds the same first match that FindValue reads; a replaced value keeps its place and the
  // key's existing spelling.
  const auto Found = std::find_if(Target.Values.begin(), Target.Values.end(),
                                  [&](const auto& Pair) { return SameText(Pair.first, Ident); });
  if (Found != Target.Values.end())
    Found->second = std::string(Value);
  else
    Target.Values.emplace_back(std::string(Ident), std::string(Value));
  UpdateFile();
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view Section, std::string_view Ident, double Value) {
  // Fifteen significant digits keep short decimals short: 0.1 is written as 0.1, not
  // 0.10000000000000001.
  WriteString(Section, Ident, FormatText("%.15g", Value));
}

bool TIniFile::SectionExists(std::string_view Section) const { return FindSection(Section) != nullptr; }

bool TIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  return FindValue(Section, Ident) != nullptr;
}

void TIniFile::ReadSection(std::string_view Section, TStrings& Strings) const {
  // Cleared before the lookup, so an unknown section gives an empty list rather than the caller's
  // old lines.
  Strings.Clear();
  if (const TSection* Found = FindSection(Section))
    for (const auto& Pair : Found->Values) Strings.Add(Pair.first);
}

void TIniFile::ReadSections(TStrings& Strings) const {
  Strings.Clear();
  for (const auto& Section : FSections) Strings.Add(Section.Name);
}

void TIniFile::ReadSectionValues(std::string_view Section, TStrings& Strings) const {
  Strings.Clear();
  if (const TSection* Found = FindSection(Section))
    for (const auto& [Key, Value] : Found->Values) Strings.Add(Key + "=" + Value);
}

void TIniFile::EraseSection(std::string_view Section) {
  const auto Found = std::find_if(FSections.begin(), FSections.end(),
                                  [&](const TSection& S) { return SameText(S.Name, Section); });
  if (Found == FSections.end()) return;
  FSections.erase(Found);
  UpdateFile();
}

void TIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  for (auto& Target : FSections) {
    if (!SameText(Target.Name, Section)) continue;
    const auto Before = Target.Values.size();
    // Removes every duplicate of the key; dropping just the first would let FindValue turn up the
    // next one.
    std::erase_if(Target.Values, [&](const auto& Pair) { return SameText(Pair.first, Ident); });
    // The file is rewritten only if a key went.
    if (Target.Values.size() != Before) UpdateFile();
    return;
  }
}

void TIniFile::UpdateFile() const {
  std::string Text;
  for (const auto& Section : FSections) {
    Text += "[" + Section.Name + "]\n";
    for (const auto& [Key, Value] : Section.Values) Text += Key + "=" + Value + "\n";
    Text += "\n";
  }
  std::ofstream Out(FFileName, std::ios::binary | std::ios::trunc);
  Out << Text;
  // Pushes buffered text out before the check, since a failure in the destructor's own flush would
  // go unreported. When the exception is raised, the copy in memory already holds the change.
  Out.flush();
  if (!Out) throw EWriteError(FormatText("Cannot write file \"%s\"", FFileName.c_str()));
}

}  // namespace corvane::platform
