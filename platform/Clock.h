// Clock readings: the millisecond tick count, a high-resolution counter, and local
// date-times as day numbers counted from 1899-12-30 (the form the databases and logs store).
#pragma once

#include <chrono>
#include <cstdint>

namespace corvane::platform {

using TDateTime = double;

// Milliseconds since an arbitrary start (system boot), wrapping at 2^32.
uint32_t GetTickCount();

// A monotonic counter in nanoseconds.
uint64_t HighResolutionCounter();

// The current local date and time.
TDateTime Now();

// Conversions between local-time day numbers and system time points.
TDateTime ToDateTime(std::chrono::system_clock::time_point Time);
std::chrono::system_clock::time_point FromDateTime(TDateTime Value);

// A local calendar date and time of day as a day number (no range check beyond the calendar).
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int Millisecond);
// The calendar date and time of day of a day number (milliseconds rounded).
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Minute,
                    int& Second, int& Millisecond);

}  // namespace corvane::platform
