#include "host/clock.h"

#include <time.h>

local_date_time host_local_now() {
    time_t now = time(nullptr);
    struct tm tm_now {};
    localtime_r(&now, &tm_now);
    return {tm_now.tm_year + 1900, tm_now.tm_mon + 1, tm_now.tm_mday,
            tm_now.tm_hour,        tm_now.tm_min,     tm_now.tm_sec};
}

int64_t host_monotonic_centis() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 100 + ts.tv_nsec / 10000000;
}

void pack_local_time(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time) {
    static bool zone_read = false;
    if (!zone_read) {
        tzset();  // once: localtime_r then never reads the zone file again
        zone_read = true;
    }
    time_t t = static_cast<time_t>(seconds);
    struct tm tm_local {};
    int year = 0;
    if (localtime_r(&t, &tm_local) == nullptr) {
        year = seconds < 0 ? 0 : 9999;
    } else {
        year = tm_local.tm_year + 1900;
    }
    if (year < 1980) {
        packed_date = (1 << 5) | 1;
        packed_time = 0;
        return;
    }
    if (year > 2107) {
        packed_date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        packed_time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    int sec = tm_local.tm_sec > 59 ? 59 : tm_local.tm_sec;
    packed_date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm_local.tm_mon + 1) << 5) |
                                        tm_local.tm_mday);
    packed_time =
        static_cast<uint16_t>((tm_local.tm_hour << 11) | (tm_local.tm_min << 5) | (sec / 2));
}
