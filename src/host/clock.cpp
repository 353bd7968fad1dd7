#include "host/clock.h"

#include <time.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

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

int64_t host_monotonic_micros() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

namespace {

// Packed forms of the two clamped ends of the range.
constexpr uint16_t first_date = (1 << 5) | 1;                                       // 1980-01-01
constexpr uint16_t first_time = 0;                                                  // 00:00:00
constexpr uint16_t last_date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);  // 2107-12-31
constexpr uint16_t last_time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);  // 23:59:58

// Times are packed on the walk's thread and on the threads that read archives
// ahead of it. The zone is read once per generation, the first generation
// being 0; pack_local_time_reset begins the next one.
std::atomic<uint32_t> zone_generation{0};
std::atomic<uint32_t> zone_read_in{UINT32_MAX};  // the generation whose zone was read
std::mutex zone_lock;                            // held while the zone is read

void read_zone_once() {
    uint32_t now = zone_generation.load(std::memory_order_acquire);
    if (zone_read_in.load(std::memory_order_acquire) == now) return;
    std::lock_guard<std::mutex> held(zone_lock);
    if (zone_read_in.load(std::memory_order_relaxed) == now) return;
    tzset();  // once: localtime_r then never reads the zone file again
    zone_read_in.store(now, std::memory_order_release);
}

// The conversion itself, through the C library.
void pack_with_localtime(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm_local {};
    int year = 0;
    if (localtime_r(&t, &tm_local) == nullptr) {
        year = seconds < 0 ? 0 : 9999;
    } else {
        year = tm_local.tm_year + 1900;
    }
    if (year < 1980) {
        packed_date = first_date;
        packed_time = first_time;
        return;
    }
    if (year > 2107) {
        packed_date = last_date;
        packed_time = last_time;
        return;
    }
    int sec = tm_local.tm_sec > 59 ? 59 : tm_local.tm_sec;
    packed_date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm_local.tm_mon + 1) << 5) |
                                        tm_local.tm_mday);
    packed_time =
        static_cast<uint16_t>((tm_local.tm_hour << 11) | (tm_local.tm_min << 5) | (sec / 2));
}

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    int64_t era = floor_div(y, 400);
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Local seconds since 1970-01-01 00:00 of a broken-down local time.
int64_t local_seconds(const struct tm& tm) {
    return days_from_civil(int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                           static_cast<unsigned>(tm.tm_mday)) *
               86400 +
           tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// Where a local day falls in the packed range.
enum day_clamp : uint8_t { in_range = 0, before_range = 1, after_range = 2 };

// What is known of a day. Setting a day up costs two conversions, and each
// later time of it then saves about one: only a day met often is set up.
enum day_state : uint8_t {
    day_empty = 0,       // the slot holds no day yet
    day_seen_once = 1,   // times of it converted by the library so far: one
    day_seen_twice = 2,  // two; the next one sets the day up
    day_linear = 3,      // every second of the day is local time at one offset
    day_mixed = 4,       // the offset changes within the day: ask the library
};

// One UTC day of the conversion. When linear, the local date and time follow
// by arithmetic; the day holds the two local dates its seconds can fall on.
// All zero is an empty slot, so the table costs nothing until it is used.
struct day_slot {
    int32_t day = 0;         // UTC day number (days since 1970)
    int32_t offset = 0;      // local time minus UTC, seconds
    uint16_t dates[2] = {};  // packed local dates of the day's first local day and the next
    day_clamp clamps[2] = {};
    day_state state = day_empty;
};

// Files come with times from any day of decades; one slot per day number
// modulo the table holds 44 years of consecutive days without a collision.
// Each thread keeps a table of its own, begun empty in each zone generation.
constexpr size_t day_slots = 16384;
struct day_table {
    uint32_t generation = 0;
    day_slot slots[day_slots];
};

// The table is made when the thread first packs a time, so that a thread
// that never packs one costs nothing for it. Held in the thread's own storage
// instead, its quarter of a megabyte would be cleared for every thread the
// program starts, reading threads that never pack a time included.
struct day_table_free {
    void operator()(day_table* table) const { std::free(table); }
};
thread_local std::unique_ptr<day_table, day_table_free> g_days;

// The thread's table, or null when no memory was to be had for it.
day_table* days_of_thread() {
    if (!g_days) g_days.reset(static_cast<day_table*>(std::calloc(1, sizeof(day_table))));
    return g_days.get();
}

void fill_local_date(day_slot& slot, int index, int64_t local_day) {
    // civil_from_days of the local day.
    int64_t z = local_day + 719468;
    int64_t era = floor_div(z, 146097);
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = static_cast<int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
    if (y < 1980) {
        slot.clamps[index] = before_range;
    } else if (y > 2107) {
        slot.clamps[index] = after_range;
    } else {
        slot.clamps[index] = in_range;
        slot.dates[index] = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
    }
}

// Sets the slot up for a UTC day: linear when the library's local time at the
// day's first and at its last second is UTC plus one and the same offset (a day
// with a change of offset is not, nor is any day of a zone with leap seconds).
void fill_day(day_slot& slot, int64_t day) {
    slot.state = day_mixed;
    time_t first = static_cast<time_t>(day * 86400);
    time_t last = first + 86399;
    struct tm a {};
    struct tm b {};
    if (localtime_r(&first, &a) == nullptr || localtime_r(&last, &b) == nullptr) return;
    int64_t offset = a.tm_gmtoff;
    if (local_seconds(a) != first + offset || local_seconds(b) != last + offset) return;
    slot.offset = static_cast<int32_t>(offset);
    int64_t first_local_day = floor_div(first + offset, 86400);
    fill_local_date(slot, 0, first_local_day);
    fill_local_date(slot, 1, first_local_day + 1);
    slot.state = day_linear;
}

}  // namespace

void pack_local_time(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time) {
    read_zone_once();
    int64_t day = floor_div(seconds, 86400);
    if (day <= INT32_MIN || day > INT32_MAX) {
        pack_with_localtime(seconds, packed_date, packed_time);
        return;
    }
    day_table* days = days_of_thread();
    if (!days) {
        pack_with_localtime(seconds, packed_date, packed_time);
        return;
    }
    day_table& table = *days;
    uint32_t generation = zone_generation.load(std::memory_order_relaxed);
    if (table.generation != generation) {
        for (day_slot& slot : table.slots) slot = day_slot{};
        table.generation = generation;
    }
    day_slot& slot = table.slots[static_cast<uint64_t>(day) % day_slots];
    bool same_day = slot.state != day_empty && slot.day == day;
    if (!same_day || slot.state == day_seen_once) {
        slot.state = same_day ? day_seen_twice : day_seen_once;
        slot.day = static_cast<int32_t>(day);
        pack_with_localtime(seconds, packed_date, packed_time);
        return;
    }
    if (slot.state == day_seen_twice) fill_day(slot, day);
    if (slot.state != day_linear) {
        pack_with_localtime(seconds, packed_date, packed_time);
        return;
    }
    int64_t local = seconds + slot.offset;
    int64_t local_day = floor_div(local, 86400);
    int index = local_day == floor_div(day * 86400 + slot.offset, 86400) ? 0 : 1;
    if (slot.clamps[index] == before_range) {
        packed_date = first_date;
        packed_time = first_time;
        return;
    }
    if (slot.clamps[index] == after_range) {
        packed_date = last_date;
        packed_time = last_time;
        return;
    }
    unsigned in_day = static_cast<unsigned>(local - local_day * 86400);
    packed_date = slot.dates[index];
    packed_time = static_cast<uint16_t>(((in_day / 3600) << 11) | ((in_day / 60 % 60) << 5) |
                                        (in_day % 60 / 2));
}

void pack_local_time_uncached(int64_t seconds, uint16_t& packed_date, uint16_t& packed_time) {
    read_zone_once();
    pack_with_localtime(seconds, packed_date, packed_time);
}

void pack_local_time_reset() {
    zone_generation.fetch_add(1, std::memory_order_acq_rel);
}
