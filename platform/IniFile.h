// Settings files of [Section] headers and Key=Value lines. Every write goes to the file at
// once; sections and keys compare without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace corvane::platform {

class TIniFile : public TObject {
public:
  // A missing file reads as empty; it is created by the first write.
  explicit TIniFile(std::string FileName);

  const std::string& FileName() const noexcept { return FFileName; }

  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const;
  int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
  double ReadFloat(std::string_view Section, std::string_view Ident, double Default) const;
  // EWriteError when the file cannot be written.
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
  void WriteFloat(std::string_view Section, std::string_view Ident, double Value);

  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  // The keys of a section, the names of every section, the Key=Value lines of a section.
  void ReadSection(std::string_view Section, TStrings& Strings) const;
  void ReadSections(TStrings& Strings) const;
  void ReadSectionValues(std::string_view Section, TStrings& Strings) const;
  void EraseSection(std::string_view Section);
  void DeleteKey(std::string_view Section, std::string_view Ident);
  void UpdateFile() const;

private:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };
  const TSection* FindSection(std::string_view Name) const;
  TSection& SectionForWrite(std::string_view Name);
  const std::string* FindValue(std::string_view Section, std::string_view Ident) const;

  std::string FFileName;
  std::vector<TSection> FSections;
};

}  // namespace corvane::platform
