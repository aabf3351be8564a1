// Lists of text lines: the line, comma, delimited and name=value views that scripts and
// records use, with sorting and files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"

namespace corvane::platform {

class TStream;

class TStrings : public TPersistent {
public:
  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // EListError outside 0..Count-1.
  const std::string& Strings(int32_t Index) const;
  virtual void SetStrings(int32_t Index, std::string Value);

  // Returns the index the line went to.
  virtual int32_t Add(std::string Value);
  virtual void Insert(int32_t Index, std::string Value);
  void Delete(int32_t Index);
  void Clear() { FItems.clear(); }
  void Exchange(int32_t Index1, int32_t Index2);
  void Move(int32_t CurIndex, int32_t NewIndex);
  virtual int32_t IndexOf(std::string_view Value) const;

  // Lines joined by "\n" after each; set from text split at CR, LF or CR LF.
  std::string Text() const;
  void SetText(std::string_view Value);
  // Fields separated by the delimiter, quoted with the quote character where they need it.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view Value);
  std::string CommaText() const;
  void SetCommaText(std::string_view Value);
  char Delimiter = ',';
  char QuoteChar = '"';
  // Off: spaces separate fields too when parsing, as commas do.
  bool StrictDelimiter = false;

  // "Name=Value" lines; names compare without regard to case.
  char NameValueSeparator = '=';
  std::string Names(int32_t Index) const;
  std::string ValueFromIndex(int32_t Index) const;
  int32_t IndexOfName(std::string_view Name) const;
  std::string Values(std::string_view Name) const;
  // An empty value removes the line.
  void SetValues(std::string_view Name, std::string_view Value);

  // UTF-8 files (a leading byte-order mark is skipped); EFOpenError when they cannot be opened.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;
  // The same UTF-8 text from the stream's position to its end, and written at its position.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

  void AddStrings(const TStrings& Source);
  void Assign(const TPersistent* Source) override;

protected:
  // Lines of UTF-8 text whose byte-order mark, if any, is skipped.
  void SetTextWithoutBOM(std::string_view Value);
  bool TextEqual(std::string_view A, std::string_view B) const;
  std::vector<std::string> FItems;
  bool FCaseSensitive = false;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
  bool Sorted() const noexcept { return FSorted; }
  void SetSorted(bool Value);
  bool CaseSensitive() const noexcept { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // In a sorted list, what Add does with a line that is already there (dupError raises EListError).
  TDuplicates Duplicates = dupIgnore;

  void Sort();
  int32_t Add(std::string Value) override;
  void Insert(int32_t Index, std::string Value) override;
  void SetStrings(int32_t Index, std::string Value) override;
  int32_t IndexOf(std::string_view Value) const override;

private:
  // Binary search in a sorted list: true when found; Index is the line or the place for it.
  bool Find(std::string_view Value, int32_t& Index) const;
  int Compare(std::string_view A, std::string_view B) const;
  bool FSorted = false;
};

}  // namespace corvane::platform
