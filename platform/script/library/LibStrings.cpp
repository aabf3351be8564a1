// String functions. Strings are UTF-8; lengths and positions count bytes, so Copy, Pos,
// Length, Delete, Insert and indexing agree with one another.
#include <algorithm>
#include <vector>

#include "platform/Charset.h"
#include "platform/UnicodeCase.h"
#include "platform/script/Errors.h"
#include "platform/script/Lexer.h"
#include "platform/script/library/LibraryUnits.h"

// GCC 12 reports a false -Wrestrict inside std::string's operator+ at -O2 (GCC bug 105651).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace corvane::script::library {

namespace {

// S is taken by value, changed in place and returned, so the caller's string is untouched. Bytes
// outside a to z stay as they are, which keeps multi-byte UTF-8 characters whole and the length
// the same.
std::string UpperAscii(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return S;
}

// The mirror of UpperAscii, with the same limit to ASCII letters.
std::string LowerAscii(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return S;
}

// string::compare promises only the sign of its result, while scripts get exactly -1, 0 or 1.
int CompareOrder(int C) { return C < 0 ? -1 : (C > 0 ? 1 : 0); }

// Removes every byte up to the space, so tabs, line breaks and zero bytes go too. The cast to
// unsigned matters: where char is signed, the bytes of non-ASCII characters would be negative and
// would be trimmed. Text of blanks alone gives an empty string.
std::string TrimText(std::string_view S, bool Left, bool Right) {
  size_t Start = 0, End = S.size();
  if (Left)
    while (Start < End && static_cast<unsigned char>(S[Start]) <= ' ') ++Start;
  if (Right)
    while (End > Start && static_cast<unsigned char>(S[End - 1]) <= ' ') --End;
  return std::string(S.substr(Start, End - Start));
}

// The byte range [Index-1, Index-1+Count) clipped to S, as Copy and Delete take it.
std::pair<size_t, size_t> Clip(size_t Size, int64_t Index, int64_t Count) {
  // Positions before the first byte use up part of Count. With Index -1 and Count 4, positions -1
  // and 0 are lost, so Count becomes 2 and the range starts at the first byte.
  if (Index < 1) {
    Count += Index - 1;
    Index = 1;
  }
  // An empty range at 0 can be used as it is: substr then returns nothing and erase removes
  // nothing.
  if (Count <= 0 || Index > static_cast<int64_t>(Size)) return {0, 0};
  const auto Start = static_cast<size_t>(Index - 1);
  // Count is compared with what remains instead of being added to Start, so a huge Count such as
  // MaxInt simply means "to the end".
  return {Start, static_cast<size_t>(std::min<int64_t>(Count, static_cast<int64_t>(Size - Start)))};
}

// Flags may arrive as an array, as a single value or empty. A single value has to equal the flag;
// it is not read as a bit mask.
bool HasFlag(const TValue& Flags, int64_t Flag) {
  if (Flags.IsArray()) {
    for (const TValue& Item : Flags.Arr()->Items)
      if (Item.AsInteger() == Flag) return true;
    return false;
  }
  return !Flags.IsEmpty() && Flags.AsInteger() == Flag;
}

// Copies S piece by piece into Result, putting New in place of each match. The search always runs
// on S, so text just inserted is never searched again and a New that contains Old cannot cause a
// loop.
std::string ReplaceText(const std::string& S, const std::string& Old, const std::string& New, bool All,
                        bool IgnoreCase) {
  // An empty pattern would match at every position without moving forward, and the loop below
  // would not end.
  if (Old.empty()) return S;
  // Searched in case-folded characters when case does not count; Offsets map a character
  // back to its bytes in S, whose length may differ from Old's.
  std::vector<size_t> Offsets;
  // Offsets is read at the position after a match, which may be the end of the text, so it needs
  // one entry more than Folded has characters.
  const std::u32string Folded = IgnoreCase ? platform::FoldCaseUnicode(S, &Offsets) : std::u32string();
  const std::u32string Needle = IgnoreCase ? platform::FoldCaseUnicode(Old) : std::u32string();
  // Returns the byte where a match starts and sets End to the byte after it. End has a meaning
  // only when something was found, so the caller tests the result first.
  const auto Find = [&](size_t From, size_t& End) {
    if (!IgnoreCase) {
      const size_t At = S.find(Old, From);
      End = At + Old.size();
      return At;
    }
    // Turns the byte position into a character index: the first character starting at or after
    // From. If Offsets is 0, 2, 3, 5 because the first and last characters take two bytes, From 2
    // gives character 1.
    const size_t Char = static_cast<size_t>(std::lower_bound(Offsets.begin(), Offsets.end(), From) - Offsets.begin());
    const size_t Found = Folded.find(Needle, Char);
    if (Found == std::u32string::npos) return std::string::npos;
    // The end comes from the text's own offsets, not from Old's length, since the same letters in
    // another case can take a different number of bytes.
    End = Offsets[Found + Needle.size()];
    return Offsets[Found];
  };
  std::string Result;
  size_t From = 0;
  for (;;) {
    size_t End = 0;
    const size_t At = Find(From, End);
    if (At == std::string::npos) break;
    Result.append(S, From, At - From);
    Result += New;
    // Checked after each replacement, so a result that grows too long is stopped on the way and
    // not after the whole text is built.
    CheckStringLength(Result.size());
    // Goes on behind the match, so matches do not overlap: 'aaa' holds one 'aa'.
    From = End;
    if (!All) break;
  }
  // Adds what follows the last match; with no match at all this is the whole of S.
  Result.append(S, From, std::string::npos);
  return Result;
}

// Builds the character in UTF-16 and lets the platform convert it to UTF-8. Codes above 0x10FFFF
// are refused, and so are the surrogates 0xD800 to 0xDFFF, which are not characters on their own.
std::string CodePointText(int64_t Code) {
  if (Code < 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
    throw EScriptRuntimeError("Invalid character code " + std::to_string(Code), "ERangeError");
  std::u16string Wide;
  if (Code >= 0x10000) {
    // Splits the 20 bits above 0x10000 into two halves of ten. For 0x1F600 the rest is 0xF600,
    // giving 0xD83D and 0xDE00.
    Wide += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
    Wide += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
  } else {
    Wide += static_cast<char16_t>(Code);
  }
  return platform::UTF16ToUTF8(Wide);
}

// The reverse of CodePointText for the first character; the rest of the string has no effect.
// Empty text gives 0.
int64_t FirstCodePoint(const std::string& S) {
  if (S.empty()) return 0;
  const std::u16string Wide = platform::UTF8ToUTF16(S);
  // A character above 0xFFFF takes two UTF-16 units, which are joined again here: 0xD83D and
  // 0xDE00 give 0x1F600.
  if (Wide.size() >= 2 && Wide[0] >= 0xD800 && Wide[0] < 0xDC00)
    return 0x10000 + ((Wide[0] - 0xD800) << 10) + (Wide[1] - 0xDC00);
  return Wide[0];
}

std::string HexText(int64_t Value, int64_t Digits) {
  static const char* const Hex = "0123456789ABCDEF";
  std::string Text;
  auto V = static_cast<uint64_t>(Value);
  // The loop runs at least once so that zero gives "0". The value is treated as unsigned: shifting
  // then brings in zeros and the loop ends for negative numbers too, with -1 giving sixteen F
  // digits.
  do {
    Text.insert(Text.begin(), Hex[V & 15]);
    V >>= 4;
  } while (V != 0);
  // A 64-bit value has at most 16 hex digits, so wider padding is cut to that. Digits is a
  // minimum: 255 with 4 gives "00FF", while a longer number is not shortened.
  if (Digits > 16) Digits = 16;
  while (static_cast<int64_t>(Text.size()) < Digits) Text.insert(Text.begin(), '0');
  return Text;
}

// Count copies of a text of Size bytes must fit a string.
void CheckRepeat(int64_t Count, size_t Size) {
  // Multiplied as doubles, because the integer product could overflow and look small. An empty
  // text counts as one byte, which also bounds the callers' loops when they append nothing a huge
  // number of times. The refusal itself is left to CheckStringLength, which gets a length one
  // above the limit.
  if (Count > 0 && static_cast<double>(Count) * static_cast<double>(std::max<size_t>(Size, 1)) >
                       static_cast<double>(MaxStringLengthOfRun()))
    CheckStringLength(MaxStringLengthOfRun() + 1);
}

}  // namespace

// Lives outside the unnamed namespace because the formatting code calls it too. It must always
// throw: FormatError is declared as never returning, and the StrToBool handler has no return after
// its call.
void ConvertError(const std::string& Message) { throw EScriptRuntimeError(Message, "EConvertError"); }

// Handlers read their arguments by position and change var parameters through the argument slot.
// The names with an Ansi prefix and the Text searches use the platform's Unicode case rules;
// UpperCase, LowerCase, CompareText and SameText treat only ASCII letters as having case.
void RegisterStrings(TScriptRegistry& U) {
  // The order of the names matters: StringReplace tests for them as 0 and 1.
  U.AddEnum("TReplaceFlags", "rfReplaceAll, rfIgnoreCase");

  U.AddMethod("function IntToStr(Value: Int64): string",
              [](const std::string&, TArgs A) { return TValue(std::to_string(A[0].Int())); });
  U.AddMethod("function IntToHex(Value: Int64; Digits: Integer): string",
              [](const std::string&, TArgs A) { return TValue(HexText(A[0].Int(), A[1].Int())); });
  // One handler serves both StrToInt names, since each returns an Int64. The StrToIntDef pair
  // below is shared likewise.
  const auto StrToInt = [](const std::string&, TArgs A) {
    int64_t Value = 0;
    if (!TextToInteger(A[0].Str(), Value)) ConvertError("'" + A[0].Str() + "' is not a valid integer value");
    return TValue(Value);
  };
  U.AddMethod("function StrToInt(const S: string): Int64", StrToInt);
  U.AddMethod("function StrToInt64(const S: string): Int64", StrToInt);
  const auto StrToIntDef = [](const std::string&, TArgs A) {
    int64_t Value = 0;
    // Text that is not a number gives the default and raises no error.
    return TValue(TextToInteger(A[0].Str(), Value) ? Value : A[1].Int());
  };
  U.AddMethod("function StrToIntDef(const S: string; Default: Int64): Int64", StrToIntDef);
  U.AddMethod("function StrToInt64Def(const S: string; Default: Int64): Int64", StrToIntDef);
  U.AddMethod("function FloatToStr(Value: Extended): string",
              [](const std::string&, TArgs A) { return TValue(FloatToText(A[0].Dbl())); });
  U.AddMethod("function StrToFloat(const S: string): Extended", [](const std::string&, TArgs A) {
    double Value = 0;
    if (!TextToDouble(A[0].Str(), Value)) ConvertError("'" + A[0].Str() + "' is not a valid floating point value");
    return TValue(Value);
  });
  U.AddMethod("function StrToFloatDef(const S: string; Default: Extended): Extended", [](const std::string&, TArgs A) {
    double Value = 0;
    return TValue(TextToDouble(A[0].Str(), Value) ? Value : A[1].Dbl());
  });
  U.AddMethod("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string", [](const std::string&, TArgs A) {
    // The numeric form of True is -1, which StrToBool reads back as True.
    if (A[1].Bool()) return TValue(A[0].Bool() ? "True" : "False");
    return TValue(A[0].Bool() ? "-1" : "0");
  });
  U.AddMethod("function StrToBool(const S: string): Boolean", [](const std::string&, TArgs A) {
    // Blanks around the text and its case do not matter. After the two words any number is
    // accepted, and everything but zero is True.
    const std::string Upper = UpperAscii(TrimText(A[0].Str(), true, true));
    if (Upper == "TRUE") return TValue(true);
    if (Upper == "FALSE") return TValue(false);
    double Number = 0;
    if (TextToDouble(Upper, Number)) return TValue(Number != 0);
    ConvertError("'" + A[0].Str() + "' is not a valid boolean value");
  });
  U.AddMethod("function Format(const Format: string; Args: array of const): string",
              [](const std::string&, TArgs A) { return TValue(FormatValues(A[0].Str(), A[1])); });
  U.AddMethod("function FormatFloat(const Format: string; Value: Extended): string",
              [](const std::string&, TArgs A) { return TValue(FormatFloatText(A[0].Str(), A[1].Dbl())); });

  U.AddMethod("function Length(S: Variant): Integer", [](const std::string&, TArgs A) {
    // An array gives its number of elements. Other values are measured as text in bytes, so
    // Length(123) is 3.
    if (A[0].IsArray()) return TValue(static_cast<int64_t>(A[0].Arr()->Items.size()));
    return TValue(static_cast<int64_t>(A[0].AsString().size()));
  });
  U.AddMethod("procedure SetLength(var S: Variant; NewLength: Integer)", [](const std::string&, TArgs A) {
    const int64_t Length = A[1].Int();
    // This bound covers arrays and strings alike; text must also pass the string limit on the next
    // line.
    if (Length < 0 || Length > (int64_t{1} << 28)) throw EScriptRuntimeError("Invalid length", "ERangeError");
    if (!A[0].IsArray() && !A[0].IsEmpty()) CheckStringLength(static_cast<size_t>(Length));
    if (A[0].IsArray()) {
      // A new array: other variables that shared the old one keep it, as with dynamic arrays.
      auto Resized = std::make_shared<TValueArray>(*A[0].Arr());
      Resized->Items.resize(static_cast<size_t>(Length));
      A[0] = TValue(std::move(Resized));
    } else if (A[0].IsEmpty()) {
      // A variable that has no value yet becomes an array, not a string.
      A[0] = TValue::NewArray(0, Length);
    } else {
      std::string S = A[0].AsString();
      // Added places are filled with spaces; a shorter length cuts bytes off the end.
      S.resize(static_cast<size_t>(Length), ' ');
      A[0] = TValue(std::move(S));
    }
    return TValue();
  });
  U.AddMethod("function Copy(S: Variant; Index, Count: Integer): Variant", [](const std::string&, TArgs A) {
    if (A[0].IsArray()) {
      const TValueArray& Source = *A[0].Arr();
      // Arrays count from 0 while Clip expects positions from 1, so the index is raised by one:
      // Copy(A, 0, 2) takes the first two elements. The elements go into a new array, leaving the
      // source unchanged.
      const auto [Start, Length] = Clip(Source.Items.size(), A[1].Int() + 1, A[2].Int());
      auto Slice = std::make_shared<TValueArray>();
      Slice->Items.assign(Source.Items.begin() + static_cast<ptrdiff_t>(Start),
                          Source.Items.begin() + static_cast<ptrdiff_t>(Start + Length));
      return TValue(std::move(Slice));
    }
    const std::string S = A[0].AsString();
    const auto [Start, Length] = Clip(S.size(), A[1].Int(), A[2].Int());
    return TValue(S.substr(Start, Length));
  });
  U.AddMethod("function Pos(const SubStr, S: string): Integer", [](const std::string&, TArgs A) {
    // An empty SubStr counts as not found, where find would report a match at the start. Results
    // are positions from 1, so 0 is free to mean "absent".
    const size_t At = A[0].Str().empty() ? std::string::npos : A[1].Str().find(A[0].Str());
    return TValue(At == std::string::npos ? int64_t{0} : static_cast<int64_t>(At) + 1);
  });
  U.AddMethod("function PosEx(const SubStr, S: string; Offset: Integer = 1): Integer", [](const std::string&, TArgs A) {
    const int64_t Offset = A[2].Int();
    if (Offset < 1 || A[0].Str().empty() || Offset > static_cast<int64_t>(A[1].Str().size())) return TValue(int64_t{0});
    // The result is counted from the start of S and not from Offset: PosEx('a', 'banana', 3) gives
    // 4.
    const size_t At = A[1].Str().find(A[0].Str(), static_cast<size_t>(Offset - 1));
    return TValue(At == std::string::npos ? int64_t{0} : static_cast<int64_t>(At) + 1);
  });
  U.AddMethod("procedure Delete(var S: string; Index, Count: Integer)", [](const std::string&, TArgs A) {
    // Works on the caller's string in place. A range wholly outside it comes back from Clip with
    // length 0, and nothing is removed.
    const auto [Start, Length] = Clip(A[0].Str().size(), A[1].Int(), A[2].Int());
    A[0].Str().erase(Start, Length);
    return TValue();
  });
  U.AddMethod("procedure Insert(const Source: string; var S: string; Index: Integer)", [](const std::string&, TArgs A) {
    std::string& S = A[1].Str();
    CheckStringLength(S.size() + A[0].Str().size());
    // An index below 1 inserts at the front and one past the end appends, so no index is refused.
    // The combined length has been checked before S is changed.
    const int64_t Index = std::clamp<int64_t>(A[2].Int(), 1, static_cast<int64_t>(S.size()) + 1);
    S.insert(static_cast<size_t>(Index - 1), A[0].Str());
    return TValue();
  });
  U.AddMethod("function UpperCase(const S: string): string",
              [](const std::string&, TArgs A) { return TValue(UpperAscii(A[0].Str())); });
  U.AddMethod("function LowerCase(const S: string): string",
              [](const std::string&, TArgs A) { return TValue(LowerAscii(A[0].Str())); });
  U.AddMethod("function AnsiUpperCase(const S: string): string",
              [](const std::string&, TArgs A) { return TValue(platform::UpperCaseUnicode(A[0].Str())); });
  U.AddMethod("function AnsiLowerCase(const S: string): string",
              [](const std::string&, TArgs A) { return TValue(platform::LowerCaseUnicode(A[0].Str())); });
  U.AddMethod("function Trim(const S: string): string",
              [](const std::string&, TArgs A) { return TValue(TrimText(A[0].Str(), true, true)); });
  U.AddMethod("function TrimLeft(const S: string): string",
              [](const std::string&, TArgs A) { return TValue(TrimText(A[0].Str(), true, false)); });
  U.AddMethod("function TrimRight(const S: string): string",
              [](const std::string&, TArgs A) { return TValue(TrimText(A[0].Str(), false, true)); });
  U.AddMethod("function StringReplace(const S, OldPattern, NewPattern: string; Flags: Variant): string",
              [](const std::string&, TArgs A) {
                // 0 and 1 are the places of rfReplaceAll and rfIgnoreCase in the enum registered
                // above. Without the first only the first match is replaced.
                return TValue(ReplaceText(A[0].Str(), A[1].Str(), A[2].Str(), HasFlag(A[3], 0), HasFlag(A[3], 1)));
              });
  U.AddMethod("function QuotedStr(const S: string): string", [](const std::string&, TArgs A) {
    // Doubles the quotes inside the text so that it can stand as a Pascal literal: it's becomes
    // 'it''s'.
    return TValue("'" + ReplaceText(A[0].Str(), "'", "''", true, false) + "'");
  });
  U.AddMethod("function Chr(Code: Integer): string",
              [](const std::string&, TArgs A) { return TValue(CodePointText(A[0].Int())); });
  U.AddMethod("function Ord(Value: Variant): Integer", [](const std::string&, TArgs A) {
    // Text gives the code of its first character, not of its first byte. Other values are
    // converted to an integer.
    if (A[0].IsString()) return TValue(FirstCodePoint(A[0].Str()));
    return TValue(A[0].AsInteger());
  });
  // Compares bytes, so upper-case ASCII letters sort before lower-case ones.
  U.AddMethod("function CompareStr(const S1, S2: string): Integer",
              [](const std::string&, TArgs A) { return TValue(int64_t{CompareOrder(A[0].Str().compare(A[1].Str()))}); });
  // Both sides are raised to upper case, which also affects the order: an underscore sorts after
  // the letters, where lower case would put it before them.
  const auto CompareText = [](const std::string&, TArgs A) {
    return TValue(int64_t{CompareOrder(UpperAscii(A[0].Str()).compare(UpperAscii(A[1].Str())))});
  };
  U.AddMethod("function CompareText(const S1, S2: string): Integer", CompareText);
  U.AddMethod("function AnsiCompareText(const S1, S2: string): Integer", [](const std::string&, TArgs A) {
    return TValue(int64_t{platform::CompareTextUnicode(A[0].Str(), A[1].Str())});
  });
  U.AddMethod("function SameText(const S1, S2: string): Boolean", [](const std::string&, TArgs A) {
    return TValue(UpperAscii(A[0].Str()) == UpperAscii(A[1].Str()));
  });
  U.AddMethod("function AnsiSameText(const S1, S2: string): Boolean", [](const std::string&, TArgs A) {
    return TValue(platform::CompareTextUnicode(A[0].Str(), A[1].Str()) == 0);
  });
  U.AddMethod("function ContainsText(const AText, ASubText: string): Boolean", [](const std::string&, TArgs A) {
    // Both texts are case-folded in full before the search. An empty ASubText is found in any
    // text, unlike in Pos; the same goes for StartsText and EndsText.
    return TValue(platform::FoldCaseUnicode(A[0].Str()).find(platform::FoldCaseUnicode(A[1].Str())) != std::u32string::npos);
  });
  U.AddMethod("function StartsText(const ASubText, AText: string): Boolean", [](const std::string&, TArgs A) {
    // The part comes first in the arguments and the text second, the reverse of ContainsText.
    // EndsText uses this order too.
    return TValue(platform::FoldCaseUnicode(A[1].Str()).starts_with(platform::FoldCaseUnicode(A[0].Str())));
  });
  U.AddMethod("function EndsText(const ASubText, AText: string): Boolean", [](const std::string&, TArgs A) {
    return TValue(platform::FoldCaseUnicode(A[1].Str()).ends_with(platform::FoldCaseUnicode(A[0].Str())));
  });
  U.AddMethod("function StringOfChar(const Ch: string; Count: Integer): string", [](const std::string&, TArgs A) {
    const int64_t Count = A[1].Int();
    // Runs before the loop, so a result that is too long is refused before any memory is used for
    // it. A count of zero or less passes and gives an empty string.
    CheckRepeat(Count, A[0].Str().size());
    std::string Result;
    // The whole of Ch is repeated, so a character of several bytes works as well.
    for (int64_t I = 0; I < Count; ++I) Result += A[0].Str();
    return TValue(std::move(Result));
  });
  U.AddMethod("function DupeString(const S: string; Count: Integer): string", [](const std::string&, TArgs A) {
    const int64_t Count = A[1].Int();
    CheckRepeat(Count, A[0].Str().size());
    std::string Result;
    for (int64_t I = 0; I < Count; ++I) Result += A[0].Str();
    return TValue(std::move(Result));
  });
  U.AddMethod("function LastDelimiter(const Delimiters, S: string): Integer", [](const std::string&, TArgs A) {
    // Looks for the last byte that equals any one byte of Delimiters, not for Delimiters as a
    // whole: '.:' in 'a.b:c' gives 4. No hit gives 0.
    const size_t At = A[1].Str().find_last_of(A[0].Str());
    return TValue(At == std::string::npos ? int64_t{0} : static_cast<int64_t>(At) + 1);
  });
}

}  // namespace corvane::script::library
