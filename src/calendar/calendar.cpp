// Placeholder until this piece is built.
#include "calendar/calendar.h"

bool is_leap_year(uint32_t) { return false; }
uint32_t days_before_month(uint32_t) { return 0; }
uint32_t days_in_years(uint32_t) { return 0; }
int32_t day_number(int32_t, int32_t, int32_t) { return 0; }
void date_from_day_number(int32_t, int32_t& y, int32_t& m, int32_t& d) { y = m = d = 0; }
int count_fields(const std::string&, char) { return 0; }
bool nth_field(const std::string&, int, std::string& out, char, size_t) { out.clear(); return false; }
