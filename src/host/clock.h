// Clocks of the host: local date and time, packed file times, run time.
#pragma once

#include <cstdint>

struct local_date_time {
    int year;    // full year, as 2026
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-60
};

// The local date and time now (TZ applies).
local_date_time host_local_now();

// Hundredths of a second on a clock that never goes back.
int64_t host_monotonic_centis();

// Microseconds on the same clock.
int64_t host_monotonic_micros();

// Packs a UNIX time in local time into the packed date and time words. Times
// before 1980 pack as 1980-01-01 00:00:00, times after 2107 as 2107-12-31 23:59:58.
// Safe on any thread.
void pack_local_time(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time);

// The same conversion asking the C library for every time (for tests: the
// packed words must always equal pack_local_time's).
void pack_local_time_uncached(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time);

// Forgets the zone and the converted days, so that the next conversion reads TZ
// again (for tests that change TZ).
void pack_local_time_reset();
