/*
 * Holds lines in one vector and converts them to and from plain text, delimited fields and
 * name=value pairs. SetText and SetDelimitedText clear the list and pass each piece to the virtual
 * Add, so a sorted TStringList places lines in order and applies its duplicate rule even while
 * loading. Sorting and binary search share one Compare, and the search is right only while FItems
 * is in that order. That is why a change of case sensitivity sorts again, and why Insert and
 * SetStrings are refused on a sorted list.
 */
#include "platform/StringList.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/Streams.h"

namespace corvane::platform {

namespace {

[[noreturn]] void IndexError(int32_t Index) {
  throw EListError(FormatText("List index out of bounds (%d)", Index));
}

// Only a to z change, so the bytes of other UTF-8 letters must match exactly.
char FoldCase(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; }

// Folding to upper case decides where the characters between 'Z' and 'a' go: '_' is 95 and 'B' is
// 66, so "ab" comes before "a_". Bytes compare as unsigned, and a line that begins a longer one
// comes first.
int CompareFolded(std::string_view A, std::string_view B) {
  const size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    const auto X = static_cast<unsigned char>(FoldCase(A[I]));
    const auto Y = static_cast<unsigned char>(FoldCase(B[I]));
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool NeedsQuotes(std::string_view Item, char Delimiter, char Quote, bool Strict) {
  if (Item.empty()) return false;
  for (const char C : Item) {
    const auto U = static_cast<unsigned char>(C);
    // A space needs quotes only when parsing is not strict, since only then does SetDelimitedText
    // split at it.
    if (C == Delimiter || C == Quote || U < 32 || (!Strict && C == ' ')) return true;
  }
  return false;
}

}  // namespace

const std::string& TStrings::Strings(int32_t Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TStrings::SetStrings(int32_t Index, std::string Value) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  FItems[static_cast<size_t>(Index)] = std::move(Value);
}

int32_t TStrings::Add(std::string Value) {
  FItems.push_back(std::move(Value));
  return Count() - 1;
}

void TStrings::Insert(int32_t Index, std::string Value) {
  // Index may equal Count, which appends.
  if (Index < 0 || Index > Count()) IndexError(Index);
  FItems.insert(FItems.begin() + Index, std::move(Value));
}

void TStrings::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  FItems.erase(FItems.begin() + Index);
}

void TStrings::Exchange(int32_t Index1, int32_t Index2) {
  if (Index1 < 0 || Index1 >= Count()) IndexError(Index1);
  if (Index2 < 0 || Index2 >= Count()) IndexError(Index2);
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

// NewIndex is the place after the removal: in a, b, c, moving 0 to 2 first leaves b, c and then
// gives b, c, a. The insert names TStrings directly, so it does not go through an override.
void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  std::string Item = Strings(CurIndex);
  Delete(CurIndex);
  TStrings::Insert(NewIndex, std::move(Item));
}

bool TStrings::TextEqual(std::string_view A, std::string_view B) const {
  return FCaseSensitive ? A == B : CompareFolded(A, B) == 0;
}

int32_t TStrings::IndexOf(std::string_view Value) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (TextEqual(FItems[I], Value)) return static_cast<int32_t>(I);
  return -1;
}

std::string TStrings::Text() const {
  std::string Result;
  for (const auto& Item : FItems) {
    Result += Item;
    Result += '\n';
  }
  return Result;
}

void TStrings::SetText(std::string_view Value) {
  Clear();
  size_t Start = 0;
  while (Start < Value.size()) {
    size_t End = Start;
    while (End < Value.size() && Value[End] != '\r' && Value[End] != '\n') ++End;
    Add(std::string(Value.substr(Start, End - Start)));
    // CR LF is taken as one break, while two LFs leave an empty line between them: "a", CR LF,
    // "b", LF, LF, "c" gives a, b, an empty line and c. A break at the very end adds no further
    // line, which matches what Text writes.
    if (End < Value.size() && Value[End] == '\r') ++End;
    if (End < Value.size() && Value[End] == '\n') ++End;
    Start = End;
  }
}

std::string TStrings::DelimitedText() const {
  std::string Result;
  for (size_t I = 0; I < FItems.size(); ++I) {
    if (I > 0) Result += Delimiter;
    const std::string& Item = FItems[I];
    if (!NeedsQuotes(Item, Delimiter, QuoteChar, StrictDelimiter)) {
      Result += Item;
      continue;
    }
    Result += QuoteChar;
    for (const char C : Item) {
      // Quotes inside a quoted field are doubled: with the default settings, say "x" becomes "say
      // ""x""".
      if (C == QuoteChar) Result += QuoteChar;
      Result += C;
    }
    Result += QuoteChar;
  }
  return Result;
}

void TStrings::SetDelimitedText(std::string_view Value) {
  Clear();
  const auto IsSeparator = [this](char C) {
    // Where char is signed, UTF-8 bytes above 127 are negative; the test for C > 0 keeps them from
    // counting as blanks.
    return C == Delimiter || (!StrictDelimiter && C > 0 && C <= ' ');
  };
  size_t P = 0;
  const auto SkipBlanks = [&] {
    while (!StrictDelimiter && P < Value.size() && Value[P] > 0 && Value[P] <= ' ') ++P;
  };
  SkipBlanks();
  while (P < Value.size()) {
    std::string Item;
    if (Value[P] == QuoteChar) {
      ++P;
      while (P < Value.size()) {
        if (Value[P] == QuoteChar) {
          // Two quotes in a row stand for one in the field, and a single one closes it. Without a
          // closing quote the field runs to the end of Value.
          if (P + 1 < Value.size() && Value[P + 1] == QuoteChar) {
            Item += QuoteChar;
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        Item += Value[P++];
      }
    } else {
      while (P < Value.size() && !IsSeparator(Value[P])) Item += Value[P++];
    }
    Add(std::move(Item));
    // Blanks around a delimiter are swallowed with it when not strict, so "a , b" gives two
    // fields, as "a b" does.
    SkipBlanks();
    if (P < Value.size() && Value[P] == Delimiter) {
      ++P;
      SkipBlanks();
      // The loop ends at this point, so the empty field after a last delimiter is added here: "a,"
      // gives "a" and an empty line.
      if (P == Value.size()) Add(std::string());
    }
  }
}

std::string TStrings::CommaText() const {
  // The new list has the default comma, double quote and non-strict parsing, so this list's own
  // settings play no part.
  TStrings Copy;
  Copy.FItems = FItems;
  return Copy.DelimitedText();
}

void TStrings::SetCommaText(std::string_view Value) {
  const char SavedDelimiter = Delimiter, SavedQuote = QuoteChar;
  const bool SavedStrict = StrictDelimiter;
  // SetDelimitedText reads its settings from these fields, so they are swapped for the call and
  // then put back.
  Delimiter = ',';
  QuoteChar = '"';
  StrictDelimiter = false;
  SetDelimitedText(Value);
  Delimiter = SavedDelimiter;
  QuoteChar = SavedQuote;
  StrictDelimiter = SavedStrict;
}

std::string TStrings::Names(int32_t Index) const {
  const std::string& Line = Strings(Index);
  const size_t At = Line.find(NameValueSeparator);
  return At == std::string::npos ? std::string() : Line.substr(0, At);
}

std::string TStrings::ValueFromIndex(int32_t Index) const {
  const std::string& Line = Strings(Index);
  // Only the first separator splits the line: "a=b=c" has the name "a" and the value "b=c".
  const size_t At = Line.find(NameValueSeparator);
  return At == std::string::npos ? std::string() : Line.substr(At + 1);
}

int32_t TStrings::IndexOfName(std::string_view Name) const {
  for (size_t I = 0; I < FItems.size(); ++I) {
    const size_t At = FItems[I].find(NameValueSeparator);
    // A line without a separator never matches, and the names are folded even in a case-sensitive
    // list.
    if (At != std::string::npos && CompareFolded(std::string_view(FItems[I]).substr(0, At), Name) == 0)
      return static_cast<int32_t>(I);
  }
  return -1;
}

std::string TStrings::Values(std::string_view Name) const {
  const int32_t Index = IndexOfName(Name);
  return Index < 0 ? std::string() : ValueFromIndex(Index);
}

void TStrings::SetValues(std::string_view Name, std::string_view Value) {
  const int32_t Index = IndexOfName(Name);
  // Built before FItems changes, because Name and Value may be views into one of its lines.
  std::string Line = std::string(Name) + NameValueSeparator + std::string(Value);
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
  } else if (Index >= 0) {
    // Only the first line with this name is replaced. In a sorted TStringList this call raises
    // EListError.
    SetStrings(Index, std::move(Line));
  } else {
    Add(std::move(Line));
  }
}

void TStrings::LoadFromFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw EFOpenError(FormatText("Cannot open file \"%s\"", FileName.c_str()));
  std::string Content((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (In.bad()) throw EReadError(FormatText("Cannot read file \"%s\"", FileName.c_str()));
  SetTextWithoutBOM(Content);
}

void TStrings::SetTextWithoutBOM(std::string_view Value) {
  if (Value.substr(0, 3) == "\xEF\xBB\xBF") Value.remove_prefix(3);
  SetText(Value);
}

void TStrings::LoadFromStream(TStream& Stream) {
  const ByteArray Content = Stream.ReadBytes(Stream.Size() - Stream.Position());
  SetTextWithoutBOM(std::string_view(reinterpret_cast<const char*>(Content.data()), Content.size()));
}

void TStrings::SaveToStream(TStream& Stream) const {
  const std::string Content = Text();
  Stream.WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
}

void TStrings::SaveToFile(const std::string& FileName) const {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  if (!Out) throw EFOpenError(FormatText("Cannot create file \"%s\"", FileName.c_str()));
  Out << Text();
  // Pushes buffered text out first, so that a write that fails late, as on a full disk, is seen by
  // the check below.
  Out.flush();
  if (!Out) throw EWriteError(FormatText("Cannot write file \"%s\"", FileName.c_str()));
}

void TStrings::AddStrings(const TStrings& Source) {
  const std::vector<std::string> Lines = Source.FItems;  // Source may be this list
  for (const auto& Line : Lines) Add(Line);
}

void TStrings::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TStrings*>(Source);
  // Also reached for a null Source, since the cast then gives null.
  if (Other == nullptr) return TPersistent::Assign(Source);
  if (Other == this) return;
  Clear();
  Delimiter = Other->Delimiter;
  QuoteChar = Other->QuoteChar;
  StrictDelimiter = Other->StrictDelimiter;
  NameValueSeparator = Other->NameValueSeparator;
  // Lines go through the virtual Add, so this list's own sorting, case and duplicate rules apply
  // to them; those settings are not copied from Other.
  AddStrings(*Other);
}

void TStringList::SetSorted(bool Value) {
  // Sorts only on the change from unsorted. Duplicates already in the list stay.
  if (Value && !FSorted) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  if (FSorted) Sort();
}

int TStringList::Compare(std::string_view A, std::string_view B) const {
  return FCaseSensitive ? A.compare(B) : CompareFolded(A, B);
}

void TStringList::Sort() {
  // Lines that compare equal, such as "A" and "a" without case, keep their order.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [this](const std::string& A, const std::string& B) { return Compare(A, B) < 0; });
}

// In a, b, b, c a search for b probes 1 (equal, go left), then 0 (less), and ends with Index 1,
// the first b. For a missing value, Index is where it keeps the order.
bool TStringList::Find(std::string_view Value, int32_t& Index) const {
  int32_t Low = 0, High = Count() - 1;
  bool Found = false;
  while (Low <= High) {
    const int32_t Mid = Low + (High - Low) / 2;
    const int C = Compare(FItems[static_cast<size_t>(Mid)], Value);
    if (C < 0) {
      Low = Mid + 1;
    } else {
      High = Mid - 1;
      if (C == 0) Found = true;  // keep going left: the first of equal lines
    }
  }
  Index = Low;
  return Found;
}

int32_t TStringList::Add(std::string Value) {
  if (!FSorted) return TStrings::Add(std::move(Value));
  int32_t Index = 0;
  if (Find(Value, Index)) {
    if (Duplicates == dupIgnore) return Index;
    if (Duplicates == dupError) throw EListError("String list does not allow duplicates");
  }
  // Inserts straight into FItems, since Insert refuses a sorted list. With dupAccept the new line
  // lands before its equals.
  FItems.insert(FItems.begin() + Index, std::move(Value));
  return Index;
}

void TStringList::Insert(int32_t Index, std::string Value) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  TStrings::Insert(Index, std::move(Value));
}

void TStringList::SetStrings(int32_t Index, std::string Value) {
  if (FSorted) throw EListError("Operation not allowed on sorted list");
  TStrings::SetStrings(Index, std::move(Value));
}

int32_t TStringList::IndexOf(std::string_view Value) const {
  if (!FSorted) return TStrings::IndexOf(Value);
  int32_t Index = 0;
  return Find(Value, Index) ? Index : -1;
}

}  // namespace corvane::platform
