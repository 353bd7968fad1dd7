// Dates relative to today for fixtures whose files must be a given age.
#pragma once

#include <ctime>
#include <string>

// "YYYY-MM-DD 12:00:00" for the day that lies the given number of days before
// today (UTC), the form vek_env takes for a file's time.
inline std::string days_ago(int days) {
    time_t when = time(nullptr) - static_cast<time_t>(days) * 86400;
    struct tm tm_utc {};
    gmtime_r(&when, &tm_utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d 12:00:00", &tm_utc);
    return text;
}
