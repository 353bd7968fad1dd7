// Entry selection: the item's pattern list, then the criteria of the filter set.
#pragma once

#include <cstdint>
#include <string>

#include "base/entry.h"
#include "base/run_state.h"

// Index of the pattern being tried; kept from one entry to the next.
extern int g_pattx;

// 1 when the entry is kept, 0 when it is dropped (also when its metadata is gone).
int select_entry(const std::string& path, file_entry& entry, entry_kind kind);

// Tests 3 to 6 on an entry whose metadata is present (attributes, sizes,
// dates, weekday): 1 when every criterion in force in filters holds.
int passes_criteria(const filter_set& filters, const file_entry& entry);

// Whether any of those criteria is in force.
bool needs_metadata(const filter_set& filters);

// 0 Sunday .. 6 Saturday for a full year (1995), month and day.
unsigned day_of_week(unsigned year, unsigned month, unsigned day);
