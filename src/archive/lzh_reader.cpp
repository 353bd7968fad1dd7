// Placeholder until this piece is built.
#include "archive/lzh_reader.h"

void read_lzh_headers(const archive_source&, const std::string&, file_entry&, member_sink, void*) {}
void unix_time_to_packed(int64_t, uint16_t& d, uint16_t& t) { d = 0; t = 0; }
