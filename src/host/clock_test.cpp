// Packed local times: the conversion that remembers each day's offset gives
// exactly the C library's result, in zones with daylight saving, odd offsets,
// skipped days and leap seconds, and at the ends of the packed range.
#include "host/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Sets TZ for the conversions of one test and puts the old value back after it.
struct zone_guard {
    std::string saved;
    bool had = false;
    explicit zone_guard(const char* zone) {
        const char* old = getenv("TZ");
        had = old != nullptr;
        if (had) saved = old;
        setenv("TZ", zone, 1);
        pack_local_time_reset();
    }
    ~zone_guard() {
        if (had) {
            setenv("TZ", saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        pack_local_time_reset();
    }
};

// Times worth checking in any zone: every hour around the ends of the packed
// range and around each change of offset from 1979 to 2109, found hour by hour,
// plus a spread of random times from before 1970 to far beyond 2107.
std::vector<int64_t> probe_times() {
    std::vector<int64_t> times;
    for (int64_t t :
         {int64_t{0}, int64_t{-1}, int64_t{315532799}, int64_t{315532800}, int64_t{4354819199},
          int64_t{4354819200}, int64_t{4354905599}, int64_t{4354905600}, int64_t{-86401},
          int64_t{67767976233316800}, int64_t{-67768040609740800}}) {
        for (int64_t d = -7200; d <= 7200; d += 599) times.push_back(t + d);
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        times.push_back(static_cast<int64_t>(random() % 5000000000ULL) - 400000000);
    }
    return times;
}

// The library's local time as seconds since 1970, from its packed words.
int64_t local_seconds_of(int64_t t) {
    uint16_t d = 0, p = 0;
    pack_local_time_uncached(t, d, p);
    struct tm tm {};
    tm.tm_year = (d >> 9) + 80;
    tm.tm_mon = ((d >> 5) & 15) - 1;
    tm.tm_mday = d & 31;
    tm.tm_hour = p >> 11;
    tm.tm_min = (p >> 5) & 63;
    tm.tm_sec = (p & 31) * 2;
    return static_cast<int64_t>(timegm(&tm));
}

void expect_same_as_library(const char* zone) {
    zone_guard guard(zone);
    std::vector<int64_t> times = probe_times();
    // Around each change of offset from 1980 to 2107: found day by day, then
    // hour by hour, where the library's local time does not move on by as much
    // as UTC did; checked at every second near the hour's ends.
    int64_t day_start = local_seconds_of(315619200);
    for (int64_t t = 315619200; t < 4354732800; t += 86400) {
        int64_t next_day = local_seconds_of(t + 86400);
        if (next_day - day_start != 86400) {
            int64_t hour_start = local_seconds_of(t);
            for (int64_t h = t; h < t + 86400; h += 3600) {
                int64_t next_hour = local_seconds_of(h + 3600);
                if (next_hour - hour_start != 3600) {
                    for (int64_t s = -3; s <= 3603; s += s < 60 || s > 3540 ? 1 : 37) {
                        times.push_back(h + s);
                    }
                }
                hour_start = next_hour;
            }
        }
        day_start = next_day;
    }
    int mismatches = 0;
    for (int pass = 0; pass < 2; ++pass) {  // filling the days, then from them
        for (int64_t t : times) {
            uint16_t date = 0, time = 0, want_date = 0, want_time = 0;
            pack_local_time(t, date, time);
            pack_local_time_uncached(t, want_date, want_time);
            if ((date != want_date || time != want_time) && ++mismatches <= 5) {
                ADD_FAILURE() << zone << " at " << t << ": " << date << " " << time
                              << ", the library gives " << want_date << " " << want_time;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << zone;
}

}  // namespace

TEST(clock, packed_local_time_equals_the_library_in_every_kind_of_zone) {
    for (const char* zone :
         {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu",
          "Pacific/Apia", "Pacific/Kiritimati", "America/St_Johns", "Etc/GMT+12", "right/UTC",
          "right/Europe/London", "EST5EDT,M3.2.0,M11.1.0", "<+0545>-5:45", "Africa/Casablanca"}) {
        expect_same_as_library(zone);
    }
}

TEST(clock, packed_range_ends) {
    zone_guard guard("UTC");
    struct {
        int64_t seconds;
        uint16_t date;
        uint16_t time;
    } cases[] = {
        {315532799, (1 << 5) | 1, 0},                                       // 1979-12-31 23:59:59
        {315532800, (1 << 5) | 1, 0},                                       // 1980-01-01 00:00:00
        {315532803, (1 << 5) | 1, 1},                                       // seconds halve
        {800000000, (15 << 9) | (5 << 5) | 9, (6 << 11) | (13 << 5) | 10},  // 1995-05-09 06:13:20
        {4354819199, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
        {4354819200, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},  // 2108
        {-1, (1 << 5) | 1, 0},
    };
    for (const auto& c : cases) {
        uint16_t date = 0, time = 0;
        pack_local_time(c.seconds, date, time);
        EXPECT_EQ(date, c.date) << c.seconds;
        EXPECT_EQ(time, c.time) << c.seconds;
    }
}
