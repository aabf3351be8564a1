// Format, FormatDateTime and FormatFloat.
#include <cmath>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/script/Errors.h"
#include "platform/script/library/LibraryUnits.h"

// GCC 12 reports a false -Wrestrict inside std::string's operator+ at -O2 (GCC bug 105651).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace corvane::script::library {

namespace {

// Takes the piece of the format to quote in the message and leaves through ConvertError, which
// throws. Because it never returns, the callers can test an argument and read it on the next line
// without an else.
[[noreturn]] void FormatError(std::string_view Format) {
  ConvertError("Format '" + std::string(Format) + "' invalid or incompatible with argument");
}

// Works leftwards from the decimal point, or from the end when there is none, so each insertion
// leaves the positions still to be visited unchanged. "-1234567.5" first becomes "-1234,567.5" and
// then "-1,234,567.5". Start keeps the sign out of the count, so "-123" gets no comma.
std::string WithThousands(std::string Digits) {
  // Digits: optional '-', integer digits, optional fraction.
  const size_t Start = !Digits.empty() && Digits[0] == '-' ? 1 : 0;
  size_t End = Digits.find('.');
  if (End == std::string::npos) End = Digits.size();
  for (size_t At = End; At > Start + 3; At -= 3) Digits.insert(At - 3, 1, ',');
  return Digits;
}

// Spec must take an int precision and then a double, as "%.*f" does, since the arguments are
// passed in that order. The largest double has 309 integer digits, so with the callers' cap of 18
// decimals the text fits the buffer.
std::string Printf(const char* Spec, double Value, int Precision) {
  char Buffer[512];
  std::snprintf(Buffer, sizeof Buffer, Spec, Precision, Value);
  return Buffer;
}

// "1.5E+003" style exponents, as Format's %e writes them.
std::string Scientific(double Value, int Precision) {
  // Precision counts significant digits while %E counts those after the point, hence one less. The
  // value 1500 with precision 3 prints as "1.50E+03" and leaves here as "1.50E+003".
  std::string Text = Printf("%.*E", Value, std::max(0, Precision - 1));
  const size_t E = Text.find('E');
  // Infinity and NaN print without an exponent and are returned as they are.
  if (E == std::string::npos) return Text;
  // Skips the letter and the sign, leaving just the exponent's digits to pad to three.
  std::string Exponent = Text.substr(E + 2);
  while (Exponent.size() < 3) Exponent.insert(0, "0");
  return Text.substr(0, E + 2) + Exponent;
}

}  // namespace

// Scans Format once, copying literal text and replacing specifiers of the form
// %[index:][-][width][.precision]type. Next names the argument the following specifier will take.
// A wrong type, a missing argument or an unknown letter raises an error, while surplus arguments
// are ignored.
std::string FormatValues(std::string_view Format, const TValue& Args) {
  std::vector<TValue> Values;
  // A lone value that is not an array counts as a list of one. An empty value gives no arguments,
  // so then only literal text and "%%" can be formatted.
  if (Args.IsArray()) Values = Args.Arr()->Items;
  else if (!Args.IsEmpty()) Values.push_back(Args);
  std::string Out;
  size_t Next = 0;
  for (size_t P = 0; P < Format.size();) {
    if (Format[P] != '%') {
      Out += Format[P++];
      continue;
    }
    // Kept so that an error can quote the whole specifier from its percent sign.
    const size_t SpecStart = P++;
    if (P < Format.size() && Format[P] == '%') {
      Out += '%';
      ++P;
      continue;
    }
    // Reads digits at P and tells whether there were any, so a missing number differs from a zero.
    // The bound stops the value at 999999 at most; a digit left over is then taken as the type
    // letter and refused.
    const auto Number = [&](int64_t& Value) {
      const size_t From = P;
      Value = 0;
      while (P < Format.size() && std::isdigit(static_cast<unsigned char>(Format[P])) && Value < 100000)
        Value = Value * 10 + (Format[P++] - '0');
      return P > From;
    };
    int64_t Width = -1, Precision = -1, Index = 0;
    bool Left = false;
    // Digits here may be an index or a width, and only a following colon tells which. Without one,
    // P goes back and the same digits are read again as the width: "%2:d" takes argument 2, "%2d"
    // pads to two places.
    const size_t Mark = P;
    if (Number(Index) && P < Format.size() && Format[P] == ':') {
      // The index counts from zero and also moves the specifiers after it: in "%1:s %s" the second
      // one takes argument 2.
      Next = static_cast<size_t>(Index);
      ++P;
    } else {
      P = Mark;
    }
    if (P < Format.size() && Format[P] == '-') {
      Left = true;
      ++P;
    }
    // -1 stands for "not given", which the type cases below need to tell from an explicit 0.
    if (!Number(Width)) Width = -1;
    if (P < Format.size() && Format[P] == '.') {
      ++P;
      // A point without digits means precision 0, so "%.f" prints no decimals.
      if (!Number(Precision)) Precision = 0;
    }
    // The format ended before a type letter, so all of its remaining text is quoted.
    if (P >= Format.size()) FormatError(Format.substr(SpecStart));
    const char Type = static_cast<char>(std::tolower(static_cast<unsigned char>(Format[P++])));
    const std::string_view Spec = Format.substr(SpecStart, P - SpecStart);
    // Covers both running out of arguments and an explicit index beyond the last one.
    if (Next >= Values.size()) FormatError(Spec);
    const TValue& V = Values[Next++];
    std::string Text;
    switch (Type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!V.IsInteger()) FormatError(Spec);
        const int64_t I = V.Int();
        if (Type == 'x') {
          char Buffer[32];
          // Prints all 64 bits, so -1 gives sixteen F digits.
          std::snprintf(Buffer, sizeof Buffer, "%llX", static_cast<unsigned long long>(I));
          Text = Buffer;
        } else {
          // 'u' keeps the low 32 bits, so -1 gives 4294967295. For 'd' the magnitude is built as
          // -(I + 1) plus an unsigned 1, because negating the lowest int64 directly would
          // overflow; the sign is put back on the next line.
          Text = Type == 'u' ? std::to_string(static_cast<uint32_t>(I)) : std::to_string(I < 0 ? -(I + 1) + uint64_t{1} : uint64_t(I));
          if (Type == 'd' && I < 0) Text.insert(0, "-");
        }
        const bool Negative = !Text.empty() && Text[0] == '-';
        // Precision is a minimum number of digits and the sign does not count, so it is taken off
        // before padding: "%.5d" with -42 gives "-00042".
        std::string Digits = Negative ? Text.substr(1) : Text;
        while (Precision > 0 && static_cast<int64_t>(Digits.size()) < Precision) Digits.insert(0, "0");
        Text = (Negative ? "-" : "") + Digits;
        break;
      }
      case 'f':
      case 'n':
      case 'm': {
        if (!V.IsNumber()) FormatError(Spec);
        // Two decimals when no precision is given. The cap at 18 is what keeps the text within
        // Printf's buffer.
        Text = Printf("%.*f", V.AsDouble(), static_cast<int>(Precision < 0 ? 2 : std::min<int64_t>(Precision, 18)));
        // 'n' and 'm' give the same grouped text; no currency sign is added for 'm'.
        if (Type != 'f') Text = WithThousands(Text);
        break;
      }
      case 'e':
        if (!V.IsNumber()) FormatError(Spec);
        Text = Scientific(V.AsDouble(), static_cast<int>(Precision < 0 ? 15 : std::min<int64_t>(Precision, 18)));
        break;
      case 'g':
        if (!V.IsNumber()) FormatError(Spec);
        // Without a precision the value is written by FloatToText, the same routine that serves
        // FloatToStr.
        Text = Precision < 0 ? FloatToText(V.AsDouble()) : Printf("%.*G", V.AsDouble(), static_cast<int>(std::min<int64_t>(Precision, 18)));
        break;
      case 's':
        if (V.IsObject() || V.IsArray()) FormatError(Spec);
        Text = V.AsString();
        // For text, precision is a maximum length in bytes: "%.3s" with "abcdef" gives "abc".
        if (Precision >= 0 && static_cast<int64_t>(Text.size()) > Precision) Text.resize(static_cast<size_t>(Precision));
        break;
      default: FormatError(Spec);
    }
    // Width is a minimum, so longer text is not cut. With 42, "%5d" pads on the left and "%-5d" on
    // the right.
    if (Width > static_cast<int64_t>(Text.size())) {
      const std::string Pad(static_cast<size_t>(Width) - Text.size(), ' ');
      Text = Left ? Text + Pad : Pad + Text;
    }
    Out += Text;
  }
  return Out;
}

// Walks Format in runs of one repeated letter, whose length picks the form of the field. The
// composite codes (five or more d, c and t) call this function again with a fixed pattern holding
// none of those codes, so the recursion is one level deep.
std::string FormatDateTimeText(std::string_view Format, double DateTime) {
  static const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
  static const char* const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  int Y, M, D, H, N, S, Z;
  platform::DecodeDateTime(DateTime, Y, M, D, H, N, S, Z);
  // Day 0 is a Saturday: 13 % 7 is 6, the last name in the table. The remainder of a negative day
  // lies between -6 and 0, and adding 13 keeps the index from going negative: day -1 gives 12 % 7
  // = 5, Friday.
  const int Weekday = static_cast<int>(((static_cast<int64_t>(std::floor(DateTime)) % 7) + 13) % 7);
  const auto Pad = [](int Value, size_t Width) {
    std::string Text = std::to_string(Value);
    while (Text.size() < Width) Text.insert(0, "0");
    return Text;
  };
  const auto Lower = [](std::string_view S) {
    std::string R(S);
    for (char& C : R) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return R;
  };
  // Decided before the scan, because the marker usually stands after the hour it affects.
  const bool TwelveHour = Lower(Format).find("am/pm") != std::string::npos || Lower(Format).find("a/p") != std::string::npos;
  std::string Out;
  bool AfterHour = false;  // "m" right after an hour means minutes
  for (size_t P = 0; P < Format.size();) {
    const char C = Format[P];
    const char L = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    // Case is ignored, so "Mm" is one run of two.
    size_t Run = 1;
    while (P + Run < Format.size() && std::tolower(static_cast<unsigned char>(Format[P + Run])) == L) ++Run;
    // Quoted text is copied without its quotes, and an unclosed quote runs to the end of Format.
    // AfterHour is left as it was, so in "hh'h'mm" the mm still means minutes.
    if (C == '\'' || C == '"') {
      const size_t Close = Format.find(C, P + 1);
      Out += Format.substr(P + 1, (Close == std::string_view::npos ? Format.size() : Close) - P - 1);
      P = Close == std::string_view::npos ? Format.size() : Close + 1;
      continue;
    }
    // Tested before the switch, which would otherwise take the m of the marker for a month. The
    // marker may be in either case; the output is upper case.
    if (Lower(Format.substr(P, 5)) == "am/pm") {
      Out += H < 12 ? "AM" : "PM";
      P += 5;
      continue;
    }
    if (Lower(Format.substr(P, 3)) == "a/p") {
      Out += H < 12 ? "A" : "P";
      P += 3;
      continue;
    }
    switch (L) {
      // One or two letters give the last two digits of the year, three or more give four.
      case 'y': Out += Run <= 2 ? Pad(Y % 100, 2) : Pad(Y, 4); break;
      case 'm':
        // Only one or two letters can mean minutes; "hh:mmm" still writes a month name.
        if (AfterHour && Run <= 2) Out += Pad(N, Run);
        else if (Run == 1 || Run == 2) Out += Pad(M, Run);
        else if (Run == 3) Out += std::string(MonthNames[M - 1]).substr(0, 3);
        else Out += MonthNames[M - 1];
        break;
      case 'd':
        if (Run <= 2) Out += Pad(D, Run);
        else if (Run == 3) Out += std::string(DayNames[Weekday]).substr(0, 3);
        else if (Run == 4) Out += DayNames[Weekday];
        else Out += FormatDateTimeText("yyyy-mm-dd", DateTime);
        break;
      case 'h': {
        // On the twelve-hour clock both 0 and 12 show as 12, and 13 shows as 1.
        const int Hour = TwelveHour ? (H % 12 == 0 ? 12 : H % 12) : H;
        Out += Pad(Hour, std::min<size_t>(Run, 2));
        break;
      }
      case 'n': Out += Pad(N, std::min<size_t>(Run, 2)); break;
      case 's': Out += Pad(S, std::min<size_t>(Run, 2)); break;
      // Three or more letters pad to three digits, so 7 milliseconds give "007"; a shorter run
      // gives "7".
      case 'z': Out += Pad(Z, Run >= 3 ? 3 : 1); break;
      // The time is left out when hour, minute and second are all zero; milliseconds are not
      // looked at.
      case 'c': Out += FormatDateTimeText(H || N || S ? "yyyy-mm-dd hh:nn:ss" : "yyyy-mm-dd", DateTime); break;
      case 't': Out += FormatDateTimeText(Run >= 2 ? "hh:nn:ss" : "hh:nn", DateTime); break;
      default: Out.append(Format.substr(P, Run)); break;
    }
    // Separators keep the hour in effect and any other letter ends it, m itself included: in
    // "hh:mm mm" the first mm is minutes and the second the month.
    if (L == 'h') AfterHour = true;
    else if (L != ':' && L != ' ' && L != '.' && L != '-' && L != '/') AfterHour = false;
    P += Run;
  }
  return Out;
}

// Picks the section for the value's sign, splits it into prefix, number pattern and suffix, and
// counts the placeholders. The magnitude is then printed with the most decimals allowed and
// trimmed or padded to the pattern.
std::string FormatFloatText(std::string_view Format, double Value) {
  // Sections: positive;negative;zero.
  std::vector<std::string_view> Sections;
  // At least one section is stored even for an empty Format, so Sections[0] exists. Sections after
  // the third are not used.
  for (size_t From = 0;;) {
    const size_t Semi = Format.find(';', From);
    Sections.push_back(Format.substr(From, Semi == std::string_view::npos ? std::string_view::npos : Semi - From));
    if (Semi == std::string_view::npos) break;
    From = Semi + 1;
  }
  std::string_view Pattern = Sections[0];
  bool NegativeSection = false;
  // A negative section supplies its own sign, so none is added later: -5 with "0.00;(0.00)" gives
  // "(5.00)". If that section is empty, the first one is used and the minus is written.
  if (Value < 0 && Sections.size() >= 2 && !Sections[1].empty()) {
    Pattern = Sections[1];
    NegativeSection = true;
  } else if (Value == 0 && Sections.size() >= 3 && !Sections[2].empty()) {
    Pattern = Sections[2];
  }
  if (Pattern.empty()) return FloatToText(Value);
  // Placeholders: integer part, fraction part, thousands, exponent; the rest is literal text
  // kept before or after the number.
  size_t First = Pattern.find_first_of("0#.,"), Last = Pattern.find_last_of("0#");
  // Without a digit placeholder the section is plain text and the value does not appear: 0 with
  // "0;-0;none" gives "none".
  if (First == std::string_view::npos || Last == std::string_view::npos) return std::string(Pattern);
  size_t ExponentAt = Pattern.find_first_of("eE", First);
  size_t ExponentDigits = 0;
  bool ExponentPlus = false;
  std::string_view Body = Pattern.substr(First, Last + 1 - First);
  std::string Suffix(Pattern.substr(Last + 1));
  // An e counts as an exponent only when a sign follows, so the E in "0 EUR" stays literal. Body
  // and Suffix are cut again here because Last found the exponent's own zeros: "0.00E+00" yields
  // Body "0.00" and two exponent digits.
  if (ExponentAt != std::string_view::npos && ExponentAt + 1 < Pattern.size() &&
      (Pattern[ExponentAt + 1] == '+' || Pattern[ExponentAt + 1] == '-')) {
    ExponentPlus = Pattern[ExponentAt + 1] == '+';
    size_t Q = ExponentAt + 2;
    while (Q < Pattern.size() && Pattern[Q] == '0') ++Q, ++ExponentDigits;
    Body = Pattern.substr(First, ExponentAt - First);
    Suffix = std::string(Pattern.substr(Q));
  } else {
    ExponentAt = std::string_view::npos;
  }
  const std::string Prefix(Pattern.substr(0, First));
  const size_t Point = Body.find('.');
  const std::string_view IntPart = Body.substr(0, Point);
  const std::string_view FracPart = Point == std::string_view::npos ? std::string_view() : Body.substr(Point + 1);
  // A 0 demands a digit and a # merely allows one. "0.0#" gives MinInt 1, MinFrac 1 and MaxFrac 2.
  size_t MinInt = 0, MinFrac = 0, MaxFrac = 0;
  for (const char C : IntPart) MinInt += C == '0';
  for (const char C : FracPart) {
    if (C == '0') ++MinFrac, ++MaxFrac;
    else if (C == '#') ++MaxFrac;
  }
  const bool Thousands = IntPart.find(',') != std::string_view::npos;
  double Magnitude = std::fabs(Value);
  int Exponent = 0;
  // Scales the number so that MinInt digits, at least one, stand before the point. With
  // "0.00E+00", 12345 gets exponent 4 and prints as "1.23E+04". Zero is skipped because its
  // logarithm is not finite.
  if (ExponentAt != std::string_view::npos && Magnitude != 0) {
    Exponent = static_cast<int>(std::floor(std::log10(Magnitude))) - static_cast<int>(std::max<size_t>(MinInt, 1) - 1);
    Magnitude /= std::pow(10.0, Exponent);
  }
  std::string Digits = Printf("%.*f", Magnitude, static_cast<int>(std::min<size_t>(MaxFrac, 18)));
  std::string Whole = Digits.substr(0, Digits.find('.'));
  // The print above always has MaxFrac decimals, so zeros beyond MinFrac are dropped: with "0.0#",
  // 2.5 gives "2.5" and 2 gives "2.0".
  std::string Fraction = Digits.find('.') == std::string::npos ? "" : Digits.substr(Digits.find('.') + 1);
  while (Fraction.size() > MinFrac && !Fraction.empty() && Fraction.back() == '0') Fraction.pop_back();
  // A pattern without a 0 before the point shows no lone zero there: 0.5 with "#.##" gives ".5".
  if (Whole == "0" && MinInt == 0) Whole.clear();
  while (Whole.size() < MinInt) Whole.insert(0, "0");
  // Grouping follows the zero padding so that added zeros are grouped too: 5 with "0,000" gives
  // "0,005".
  if (Thousands) Whole = WithThousands(Whole);
  std::string Text = Whole + (Fraction.empty() ? "" : "." + Fraction);
  if (ExponentAt != std::string_view::npos) {
    std::string E = std::to_string(std::abs(Exponent));
    while (E.size() < ExponentDigits) E.insert(0, "0");
    // The letter keeps the pattern's case. A minus is written whenever the exponent is negative, a
    // plus only if the pattern asked for it.
    Text += std::string(1, Pattern[ExponentAt]) + (Exponent < 0 ? "-" : (ExponentPlus ? "+" : "")) + E;
  }
  // A value that rounds to nothing but zeros loses its sign: -0.001 with "0.00" gives "0.00". The
  // minus goes before the prefix, so -5 with "$0.00" gives "-$5.00".
  const bool ShowMinus = Value < 0 && !NegativeSection && Text.find_first_not_of("0.,") != std::string::npos;
  return (ShowMinus ? "-" : "") + Prefix + Text + Suffix;
}

}  // namespace corvane::script::library
