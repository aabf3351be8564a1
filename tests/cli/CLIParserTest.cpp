// The option reader and the value readers, in process.
#include <gtest/gtest.h>

#include "cli/CLArgParser.h"
#include "cli/CommandLineReader.h"
#include "cli/KeyPairFiles.h"
#include "core/Permissions.h"

namespace corvane::cli {
namespace {

using Params = std::vector<std::string>;

TEST(CLArgParser, MatchingAndValues) {
  // Present and Value are separate because an option can be there without a value: "-username" as
  // the last parameter is present, yet reads as "". Names must match in full apart from case, and
  // the last of several equal options wins.
  const struct {
    Params Given;
    bool Trim;
    bool Present;
    std::string Value;
  } Cases[] = {
      {{"-USERNAME", "Bob"}, false, true, "Bob"},
      {{"-UsErNaMe", "Bob"}, false, true, "Bob"},
      // "/" begins paths here, never options.
      {{"/username", "Bob"}, false, false, ""},
      {{"-username", "first", "-username", "second"}, false, true, "second"},
      {{"-x", "-username"}, false, true, ""},
      {{"-username", " \t Bob \t"}, true, true, "Bob"},
      {{"-username", " \t Bob \t"}, false, true, " \t Bob \t"},
      {{"-username", " \t "}, true, true, ""},
      // The value is the next parameter, whatever it holds.
      {{"-username", "-p", "x"}, false, true, "-p"},
      {{"--username", "Bob"}, false, false, ""},
      {{"-usernames", "Bob"}, false, false, ""},
      {{"username", "Bob"}, false, false, ""},
      {{}, false, false, ""},
  };
  for (const auto& Case : Cases) {
    TCLArgParser Parser(Case.Given);
    // Trimming is switched on after the parser has its parameters, so it has to take effect on
    // values already given.
    Parser.SetTrimAll(Case.Trim);
    SCOPED_TRACE(testing::PrintToString(Case.Given));
    EXPECT_EQ(Parser.IsArg("username"), Case.Present);
    EXPECT_EQ(Parser.GetArg("username"), Case.Value);
  }
  // With "/" passed as a prefix, the same parameters that found nothing above now match, and case
  // is ignored in the name asked for as well.
  TCLArgParser Slashes(Params{"/username", "Bob"}, {"-", "/"});
  EXPECT_EQ(Slashes.GetArg("USERNAME"), "Bob");
}

TEST(CLArgParser, DelimitedValues) {
  // The rows fit one rule: a comma splits only with text before it in the current item and text
  // after it. In "a,,b" the first comma splits and the second, now leading, stays in ",b"; in
  // "a,b," the last has nothing after it and stays in "b,".
  const struct {
    std::string Value;
    std::vector<std::string> Items;
  } Cases[] = {
      {"a,b,c", {"a", "b", "c"}}, {"a,,b", {"a", ",b"}}, {"a,b,", {"a", "b,"}},
      {"", {}},                   {",", {","}},          {"abc", {"abc"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    EXPECT_EQ(TCLArgParser(Params{"-list", Case.Value}).GetDelimtedArg("list", ","), Case.Items);
  }
  // The blanks sit next to the comma, so trimming the value as a whole would change nothing; each
  // item must be trimmed.
  TCLArgParser Trimmed(Params{"-list", "a , b"});
  Trimmed.SetTrimAll(true);
  EXPECT_EQ(Trimmed.GetDelimtedArg("list", ","), (std::vector<std::string>{"a", "b"}));
}

TEST(CommandLineReader, Flags) {
  // Only the word false, in any case and with blanks around it, turns a given flag off. "0", "no",
  // a missing value or a following option all leave it on, and an absent flag is off.
  const struct {
    Params Given;
    bool Value;
  } Cases[] = {
      {{"-zcomp", "FALSE"}, false}, {{"-zcomp", " false "}, false}, {{"-zcomp", "0"}, true},
      {{"-zcomp", "no"}, true},     {{"-zcomp"}, true},             {{"-zcomp", "-other"}, true},
      {{}, false},                  {{"-other", "-zcomp2"}, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Given));
    EXPECT_EQ(TMyCommandLineReader(Case.Given).GetBoolArg("zcomp"), Case.Value);
  }
}

TEST(CommandLineReader, RightsMasks) {
  using enum core::TPermissions::TRight;
  // Each mask is read by position: File is get, put, delete, modify, rename, and Dir is list,
  // make, delete, rename. Only "1" grants, so "x1y1" allows put and modify.
  const struct {
    std::string File, Dir;
    std::vector<core::TPermissions::TRight> Allowed;
  } Cases[] = {
      {"11", "", {rGetFile, rPutFile}},
      {"111110", "11110", {rGetFile, rPutFile, rDelFile, rModFile, rRenFile, rListDir, rMakeDir, rDelDir, rRenDir}},
      {"10100", "11", {rGetFile, rDelFile, rListDir, rMakeDir}},
      {"", "", {}},
      {"x1y1", "0001", {rPutFile, rModFile, rRenDir}},
      // Positions count characters of the ANSI code page, not bytes of UTF-8.
      {"é1", "", {rPutFile}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.File + " / " + Case.Dir);
    core::TPermissions Rights;
    // Every right starts out set, so the rows also prove that the readers clear what a mask does
    // not grant, including positions past its end: "11" must remove delete, modify and rename.
    for (int I = 0; I < core::TPermissions::RightCount; ++I) Rights.SetRight(core::TPermissions::TRight(I), true);
    TextToFilePermissions(Case.File, Rights);
    TextToDirPermissions(Case.Dir, Rights);
    core::TPermissions Expected;
    for (const auto Right : Case.Allowed) Expected.SetRight(Right, true);
    EXPECT_EQ(Rights, Expected);
  }
}

TEST(CommandLineReader, NumbersAndFolders) {
  EXPECT_EQ(TextToInteger("2048"), 2048);
  EXPECT_EQ(TextToInteger("+22"), 22);
  EXPECT_EQ(TextToInteger("-5"), -5);
  // The whole text has to be a number in range: a trailing letter, a leading blank, a lone sign
  // and a value too large for 32 bits give no result instead of a partial one.
  for (const char* Bad : {"", "abc", "12x", "1.5", "99999999999", " 1", "+"}) {
    EXPECT_FALSE(TextToInteger(Bad).has_value()) << Bad;
  }
  EXPECT_EQ(TextToNumber("1.5"), 1.5);
  EXPECT_EQ(TextToNumber("2"), 2.0);
  // Common library parsers accept "nan" and "inf", so these two show that only finite numbers get
  // through.
  for (const char* Bad : {"1,5", "", "x", "nan", "inf", "1.5s"}) EXPECT_FALSE(TextToNumber(Bad).has_value()) << Bad;
  EXPECT_EQ(FolderPath("/srv/home"), "/srv/home/");
  EXPECT_EQ(FolderPath("/srv/home/"), "/srv/home/");
  // An empty path stays empty; a slash added to it would name the root folder.
  EXPECT_EQ(FolderPath(""), "");
}

TEST(KeyPairFiles, FormatFromTheFileName) {
  // The three known extensions, in any case, choose the format and keep the name as given. Any
  // other extension is replaced by .ppk, and a name without one gets it appended. The dot in
  // "/home/a.b/mykey" belongs to a folder; taking it for an extension would give "/home/a.ppk".
  const struct {
    std::string Given;
    ssh::TSSHKeyFormat Format;
    std::string Written;
  } Cases[] = {
      {"key.ppk", ssh::kfPuTTY, "key.ppk"},
      {"id.rsa", ssh::kfOpenSSH, "id.rsa"},
      {"KEY.RSA", ssh::kfOpenSSH, "KEY.RSA"},
      {"note.txt", ssh::kfIETF, "note.txt"},
      {"key.pem", ssh::kfPuTTY, "key.ppk"},
      {"mykey", ssh::kfPuTTY, "mykey.ppk"},
      {"/home/a.b/mykey", ssh::kfPuTTY, "/home/a.b/mykey.ppk"},
      {"dir/x.Txt", ssh::kfIETF, "dir/x.Txt"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Given);
    const TKeyPairFile File = KeyPairFileFor(Case.Given);
    EXPECT_EQ(File.Format, Case.Format);
    EXPECT_EQ(File.FileName, Case.Written);
  }
}

}  // namespace
}  // namespace corvane::cli
