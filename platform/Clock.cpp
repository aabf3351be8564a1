/*
 * Reads the system clocks and converts between time points and day numbers, whose whole part
 * counts days from 1899-12-30 and whose fraction is the time of day. Encoding takes the local
 * calendar fields from localtime_r and turns them into a day count; decoding undoes that
 * arithmetic, and FromDateTime leaves the zone to mktime. For negative values the sign belongs to
 * the whole days, and both directions treat the fraction as a magnitude.
 */
#include "platform/Clock.h"

#include <time.h>

#include <cmath>

namespace corvane::platform {

namespace {

uint64_t ClockNanoseconds(clockid_t Clock) {
  timespec Ts{};
  clock_gettime(Clock, &Ts);
  return static_cast<uint64_t>(Ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(Ts.tv_nsec);
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t Y, unsigned M, unsigned D) {
  // Counts years from March, so that January and February belong to the year before and a leap day
  // comes last.
  Y -= M <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1, not 0.
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
  // March becomes month 0 (the -3 wraps in unsigned arithmetic to the right small value), and (153
  // * m + 2) / 5 is the number of days before month m: 31 for April, 61 for May.
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}

constexpr int64_t DaysFrom1899To1970 = 25569;
constexpr double SecondsPerDay = 86400.0;

}  // namespace

uint32_t GetTickCount() {
  // The cast keeps the low 32 bits, which wrap after about 49.7 days; an unsigned 32-bit
  // difference of two readings stays right across one wrap.
  return static_cast<uint32_t>(ClockNanoseconds(CLOCK_MONOTONIC) / 1000000ull);
}

uint64_t HighResolutionCounter() { return ClockNanoseconds(CLOCK_MONOTONIC); }

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                         int Millisecond) {
  const int64_t Days = DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) +
                       DaysFrom1899To1970;
  // 06:00 gives 0.25, so on 1899-12-29, which is day -1, the result is -1.25.
  const double Fraction = (Hour * 3600.0 + Minute * 60.0 + Second + Millisecond / 1000.0) / SecondsPerDay;
  // Before 1899-12-30 the fraction counts away from zero, as the stored form has it.
  return Days >= 0 ? static_cast<double>(Days) + Fraction : static_cast<double>(Days) - Fraction;
}

TDateTime ToDateTime(std::chrono::system_clock::time_point Time) {
  const auto Since = Time.time_since_epoch();
  // Rounds down, not toward zero, to keep the milliseconds from going negative before 1970: half a
  // second before it gives second -1 and 500 ms.
  const time_t Seconds = static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(Since).count());
  const auto Millis = std::chrono::duration_cast<std::chrono::milliseconds>(Since).count() -
                      static_cast<int64_t>(Seconds) * 1000;
  tm Local{};
  localtime_r(&Seconds, &Local);
  return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                        Local.tm_min, Local.tm_sec, static_cast<int>(Millis));
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Minute,
                    int& Second, int& Millisecond) {
  // Truncation matches the encoding: -1.25 splits into day -1 and 0.25, where rounding down would
  // give -2 and 0.75.
  const double WholeDays = std::trunc(Value);
  int64_t MillisOfDay = std::llround(std::fabs(Value - WholeDays) * SecondsPerDay * 1000.0);
  int64_t UnixDays = static_cast<int64_t>(WholeDays) - DaysFrom1899To1970;
  if (MillisOfDay >= 86400000) {  // rounding reached the next day
    MillisOfDay -= 86400000;
    UnixDays += WholeDays >= 0 ? 1 : -1;
  }
  // Civil date of UnixDays (Howard Hinnant's algorithm).
  const int64_t Z = UnixDays + 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Z - Era * 146097);
  // Takes out the leap days so that 365 divides evenly into years 0 to 399. The last term matters
  // on the era's final day: 146096 would otherwise yield year 400.
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  Day = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
  // Back from March-based months: 0 is March and 10 is January. The year below depends on this
  // result to return the year borrowed for January and February.
  Month = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
  Year = static_cast<int>(static_cast<int64_t>(Yoe) + Era * 400 + (Month <= 2));
  Hour = static_cast<int>(MillisOfDay / 3600000);
  Minute = static_cast<int>(MillisOfDay / 60000 % 60);
  Second = static_cast<int>(MillisOfDay / 1000 % 60);
  Millisecond = static_cast<int>(MillisOfDay % 1000);
}

std::chrono::system_clock::time_point FromDateTime(TDateTime Value) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
  // Let mktime apply the local zone.
  tm Local{};
  Local.tm_year = Year - 1900;
  Local.tm_mon = Month - 1;
  Local.tm_mday = Day;
  Local.tm_hour = Hour;
  Local.tm_min = Minute;
  Local.tm_sec = Second;
  // Lets mktime work out whether daylight saving applies on that date; 0 would declare the time to
  // be standard time.
  Local.tm_isdst = -1;
  const time_t Seconds = mktime(&Local);
  return std::chrono::system_clock::from_time_t(Seconds) + std::chrono::milliseconds(Millisecond);
}

TDateTime Now() { return ToDateTime(std::chrono::system_clock::now()); }

}  // namespace corvane::platform
