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
  Y -= M <= 2;
  const int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
  const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<int64_t>(Doe) - 719468;
}

constexpr int64_t DaysFrom1899To1970 = 25569;
constexpr double SecondsPerDay = 86400.0;

}  // namespace

uint32_t GetTickCount() {
  return static_cast<uint32_t>(ClockNanoseconds(CLOCK_MONOTONIC) / 1000000ull);
}

uint64_t HighResolutionCounter() { return ClockNanoseconds(CLOCK_MONOTONIC); }

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                         int Millisecond) {
  const int64_t Days = DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) +
                       DaysFrom1899To1970;
  const double Fraction = (Hour * 3600.0 + Minute * 60.0 + Second + Millisecond / 1000.0) / SecondsPerDay;
  // Before 1899-12-30 the fraction counts away from zero, as the stored form has it.
  return Days >= 0 ? static_cast<double>(Days) + Fraction : static_cast<double>(Days) - Fraction;
}

TDateTime ToDateTime(std::chrono::system_clock::time_point Time) {
  const auto Since = Time.time_since_epoch();
  const time_t Seconds = static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(Since).count());
  const auto Millis = std::chrono::duration_cast<std::chrono::milliseconds>(Since).count() -
                      static_cast<int64_t>(Seconds) * 1000;
  tm Local{};
  localtime_r(&Seconds, &Local);
  return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                        Local.tm_min, Local.tm_sec, static_cast<int>(Millis));
}

std::chrono::system_clock::time_point FromDateTime(TDateTime Value) {
  const double WholeDays = std::trunc(Value);
  const double Fraction = std::fabs(Value - WholeDays);
  const int64_t UnixDays = static_cast<int64_t>(WholeDays) - DaysFrom1899To1970;
  const int64_t MillisOfDay = std::llround(Fraction * SecondsPerDay * 1000.0);
  // Civil date of UnixDays, then let mktime apply the local zone.
  const int64_t Z = UnixDays + 719468;
  const int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const unsigned Doe = static_cast<unsigned>(Z - Era * 146097);
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  const unsigned D = Doy - (153 * Mp + 2) / 5 + 1;
  const unsigned M = Mp < 10 ? Mp + 3 : Mp - 9;
  const int64_t Y = static_cast<int64_t>(Yoe) + Era * 400 + (M <= 2);
  tm Local{};
  Local.tm_year = static_cast<int>(Y - 1900);
  Local.tm_mon = static_cast<int>(M) - 1;
  Local.tm_mday = static_cast<int>(D);
  Local.tm_sec = static_cast<int>(MillisOfDay / 1000);
  Local.tm_isdst = -1;
  const time_t Seconds = mktime(&Local);
  return std::chrono::system_clock::from_time_t(Seconds) + std::chrono::milliseconds(MillisOfDay % 1000);
}

TDateTime Now() { return ToDateTime(std::chrono::system_clock::now()); }

}  // namespace corvane::platform
