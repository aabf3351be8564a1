// Shared helpers of the importer tests: the fixture files (written by data/make-fixtures.py),
// a fresh data folder per test, and whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Charset.h"
#include "platform/StringList.h"
#include "tests/ssh/ToolSupport.h"

namespace corvane::importer::test {

using ssh::test::FixturePath;
using ssh::test::FixtureText;
using ssh::test::TTempDir;

inline std::string FileText(const std::string& Path) { return platform::StringOf(ssh::test::ReadFile(Path)); }

// UTF-8 text written in the ANSI code page, as the old files hold text.
inline std::string Ansi(std::string_view Text) { return platform::UTF8ToAnsi(Text); }

inline std::vector<std::string> LinesOf(const platform::TStrings& List) {
  std::vector<std::string> Lines;
  for (int32_t I = 0; I < List.Count(); ++I) Lines.push_back(List.Strings(I));
  return Lines;
}

// A data folder of its own, filled with fixture files as a test asks.
class TDataFolder {
public:
  std::string Folder() const { return Temp.File("Corvane") + "/"; }
  std::string File(const std::string& Name) const { return Folder() + Name; }
  bool Has(const std::string& Name) const { return std::filesystem::exists(File(Name)); }

  TDataFolder() { std::filesystem::create_directory(Temp.File("Corvane")); }

  // Copies the fixture Fixture in as Name.
  void Add(const std::string& Fixture, const std::string& Name) const {
    std::filesystem::copy_file(FixturePath(Fixture), File(Name));
  }
  void Write(const std::string& Name, const std::string& Content) const { ssh::test::WriteFile(File(Name), Content); }
  std::vector<std::string> Names() const {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder())) Names.push_back(Entry.path().filename());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

private:
  TTempDir Temp;
};

}  // namespace corvane::importer::test
