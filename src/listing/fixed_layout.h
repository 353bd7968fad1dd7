// The fixed layout of a listing line and the field texts it shares with templates.
#pragma once

#include <cstdint>
#include <string>

#include "base/entry.h"

// Appends the fixed-layout line of one entry, ending in "\n", to out.
void append_fixed_line(std::string& out, const std::string& path, const file_entry& entry,
                       entry_kind kind);

// The same line in two parts, for a line laid out before its path is known:
// the columns before the path, and the separator, the name and end after it.
void append_fixed_head(std::string& out, const file_entry& entry);
void append_fixed_tail(std::string& out, const file_entry& entry, entry_kind kind, char end);

// The size right-aligned in 8 columns, more when it has more digits.
std::string size_text(uint64_t size);
// "MM/DD/YY" with the year counted from 1900 (three digits from 2000 on).
std::string date_text(uint16_t packed_date);
// "HH:MM:SS".
std::string time_text(uint16_t packed_time);
// Four letters or dashes: R, S, H, A.
std::string attribute_letters(uint32_t attributes);
