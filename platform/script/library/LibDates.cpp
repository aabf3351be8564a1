// Date and time functions over day numbers (TDateTime). Dates read and print as
// "yyyy-mm-dd", times as "hh:nn:ss".
#include <cctype>
#include <cmath>
#include <vector>

#include "platform/Clock.h"
#include "platform/script/Errors.h"
#include "platform/script/library/LibraryUnits.h"

namespace corvane::script::library {

namespace {

// Minutes are written nn in these patterns because mm already means the month.
constexpr const char* ShortDateFormat = "yyyy-mm-dd";
constexpr const char* LongTimeFormat = "hh:nn:ss";

// 2024 and 2000 are leap years, while 1900 is not: it divides by 100 but not by 400.
bool IsLeap(int64_t Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

// Month must be 1 to 12, since it indexes the table without a test.
int DaysInMonth(int64_t Year, int64_t Month) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return Month == 2 && IsLeap(Year) ? 29 : Days[Month - 1];
}

bool ValidDate(int64_t Y, int64_t M, int64_t D) {
  // The order matters: the month is checked before DaysInMonth uses it as an index.
  return Y >= 1 && Y <= 9999 && M >= 1 && M <= 12 && D >= 1 && D <= DaysInMonth(Y, M);
}

bool ValidTime(int64_t H, int64_t N, int64_t S, int64_t Z) {
  return H >= 0 && H < 24 && N >= 0 && N < 60 && S >= 0 && S < 60 && Z >= 0 && Z < 1000;
}

double DatePart(double DateTime) { return std::trunc(DateTime); }
// The sign is dropped because the fraction is a time of day on either side of day zero: -1.25 is
// day -1 at 0.25, or 06:00.
double TimePart(double DateTime) { return std::fabs(DateTime - std::trunc(DateTime)); }

// Reads unsigned decimal numbers separated by any of Separators; false on anything else.
bool ReadFields(std::string_view Text, std::string_view Separators, std::vector<int64_t>& Fields) {
  Fields.clear();
  size_t P = 0;
  while (P < Text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(Text[P]))) return false;
    int64_t Value = 0;
    while (P < Text.size() && std::isdigit(static_cast<unsigned char>(Text[P]))) {
      // Checked before each further digit, so the largest value that can get through is 1000009
      // and a long run of digits cannot overflow.
      if (Value > 100000) return false;
      Value = Value * 10 + (Text[P++] - '0');
    }
    Fields.push_back(Value);
    if (P < Text.size()) {
      if (Separators.find(Text[P]) == std::string_view::npos) return false;
      // A separator must be followed by something, so "2024-05-" is refused here. For "2024--05"
      // the digit test at the top of the loop fails instead.
      if (++P == Text.size()) return false;
    }
  }
  return !Fields.empty();
}

bool ParseDate(std::string_view Text, double& Result) {
  std::vector<int64_t> F;
  // Fields are year, month, day in that order, and the separators may be mixed. The year is taken
  // as written, so 24 means the year 24. Result is left alone on failure.
  if (!ReadFields(Text, "-/.", F) || F.size() != 3 || !ValidDate(F[0], F[1], F[2])) return false;
  Result = platform::EncodeDateTime(static_cast<int>(F[0]), static_cast<int>(F[1]), static_cast<int>(F[2]), 0, 0, 0, 0);
  return true;
}

bool ParseTime(std::string_view Text, double& Result) {
  std::vector<int64_t> F;
  if (!ReadFields(Text, ":.", F) || F.size() < 2 || F.size() > 4) return false;
  // Missing seconds and milliseconds become zero: "12:30" is read as 12, 30, 0, 0.
  F.resize(4, 0);
  if (!ValidTime(F[0], F[1], F[2], F[3])) return false;
  // A time is a fraction of the 86400000 milliseconds in a day, so 18:00 gives 64800000 / 86400000
  // = 0.75.
  Result = (F[0] * 3600000.0 + F[1] * 60000.0 + F[2] * 1000.0 + F[3]) / 86400000.0;
  return true;
}

// Returns a view into the caller's text, which has to outlive it. Only spaces are removed, not
// tabs.
std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
  while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
  return S;
}

}  // namespace

void RegisterDates(TScriptRegistry& U) {
  U.AddMethod("function Now: TDateTime", [](const std::string&, TArgs) { return TValue(platform::Now()); });
  // Date and Time each read the clock anew, so a script that needs a matching pair should split a
  // single Now.
  U.AddMethod("function Date: TDateTime", [](const std::string&, TArgs) { return TValue(DatePart(platform::Now())); });
  U.AddMethod("function Time: TDateTime", [](const std::string&, TArgs) { return TValue(TimePart(platform::Now())); });
  U.AddMethod("function DateToStr(const DateTime: TDateTime): string",
              [](const std::string&, TArgs A) { return TValue(FormatDateTimeText(ShortDateFormat, A[0].Dbl())); });
  U.AddMethod("function TimeToStr(const DateTime: TDateTime): string",
              [](const std::string&, TArgs A) { return TValue(FormatDateTimeText(LongTimeFormat, A[0].Dbl())); });
  U.AddMethod("function DateTimeToStr(const DateTime: TDateTime): string", [](const std::string&, TArgs A) {
    // A value at exactly midnight prints as a date alone.
    const bool HasTime = TimePart(A[0].Dbl()) != 0.0;
    return TValue(FormatDateTimeText(HasTime ? "yyyy-mm-dd hh:nn:ss" : ShortDateFormat, A[0].Dbl()));
  });
  U.AddMethod("function FormatDateTime(const Format: string; DateTime: TDateTime): string",
              [](const std::string&, TArgs A) { return TValue(FormatDateTimeText(A[0].Str(), A[1].Dbl())); });
  U.AddMethod("function StrToDate(const S: string): TDateTime", [](const std::string&, TArgs A) {
    double Result = 0;
    if (!ParseDate(Trimmed(A[0].Str()), Result)) ConvertError("'" + A[0].Str() + "' is not a valid date");
    return TValue(Result);
  });
  U.AddMethod("function StrToTime(const S: string): TDateTime", [](const std::string&, TArgs A) {
    double Result = 0;
    if (!ParseTime(Trimmed(A[0].Str()), Result)) ConvertError("'" + A[0].Str() + "' is not a valid time");
    return TValue(Result);
  });
  U.AddMethod("function StrToDateTime(const S: string): TDateTime", [](const std::string&, TArgs A) {
    const std::string_view Text = Trimmed(A[0].Str());
    // The first space divides date from time. Without one, the whole text is the date and Time
    // stays 0; extra spaces between the parts are trimmed away.
    const size_t Space = Text.find(' ');
    double Date = 0, Time = 0;
    const bool Ok = ParseDate(Text.substr(0, Space), Date) &&
                    (Space == std::string_view::npos || ParseTime(Trimmed(Text.substr(Space + 1)), Time));
    if (!Ok) ConvertError("'" + A[0].Str() + "' is not a valid date and time");
    // Before day zero the time is subtracted, to agree with TimePart. Day -1 at 18:00 is -1 - 0.75
    // = -1.75; adding would give -0.25, which is day 0 at 06:00.
    return TValue(Date >= 0 ? Date + Time : Date - Time);
  });
  U.AddMethod("function EncodeDate(Year, Month, Day: Integer): TDateTime", [](const std::string&, TArgs A) {
    // The full 64-bit values are checked before AsInt32 narrows them, so the narrowing below only
    // sees numbers in range.
    if (!ValidDate(A[0].Int(), A[1].Int(), A[2].Int())) ConvertError("Invalid argument to date encode");
    return TValue(platform::EncodeDateTime(A[0].AsInt32(), A[1].AsInt32(), A[2].AsInt32(), 0, 0, 0, 0));
  });
  U.AddMethod("function EncodeTime(Hour, Min, Sec, MSec: Integer): TDateTime", [](const std::string&, TArgs A) {
    if (!ValidTime(A[0].Int(), A[1].Int(), A[2].Int(), A[3].Int())) ConvertError("Invalid argument to time encode");
    return TValue((A[0].Int() * 3600000.0 + A[1].Int() * 60000.0 + A[2].Int() * 1000.0 + A[3].Int()) / 86400000.0);
  });
  U.AddMethod("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)",
              [](const std::string&, TArgs A) {
                int Y, M, D, H, N, S, Z;
                // The decoder fills date and time together, so the time fields are received and
                // ignored. Results go back by writing the argument slots of the var parameters,
                // numbered from 1 after DateTime.
                platform::DecodeDateTime(A[0].Dbl(), Y, M, D, H, N, S, Z);
                A[1] = TValue(int64_t{Y});
                A[2] = TValue(int64_t{M});
                A[3] = TValue(int64_t{D});
                return TValue();
              });
  U.AddMethod("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)",
              [](const std::string&, TArgs A) {
                int Y, M, D, H, N, S, Z;
                platform::DecodeDateTime(A[0].Dbl(), Y, M, D, H, N, S, Z);
                A[1] = TValue(int64_t{H});
                A[2] = TValue(int64_t{N});
                A[3] = TValue(int64_t{S});
                A[4] = TValue(int64_t{Z});
                return TValue();
              });
  // 1 for Sunday to 7 for Saturday (1899-12-30 was a Saturday).
  U.AddMethod("function DayOfWeek(const DateTime: TDateTime): Integer", [](const std::string&, TArgs A) {
    const auto Days = static_cast<int64_t>(std::floor(A[0].Dbl()));
    // Adding 7 makes the remainder positive for days before zero. Day 0 gives 13 % 7 + 1 = 7,
    // Saturday; day 1 gives 14 % 7 + 1 = 1, Sunday; day -1 gives 12 % 7 + 1 = 6, Friday.
    return TValue(((Days % 7) + 7 + 6) % 7 + 1);
  });
  // The year is not limited to 1 to 9999 here, as it is in EncodeDate.
  U.AddMethod("function IsLeapYear(Year: Integer): Boolean", [](const std::string&, TArgs A) { return TValue(IsLeap(A[0].Int())); });
  U.AddMethod("function IncDay(const DateTime: TDateTime; Days: Integer = 1): TDateTime",
              [](const std::string&, TArgs A) { return TValue(A[0].Dbl() + static_cast<double>(A[1].Int())); });
}

}  // namespace corvane::script::library
