// Entry selection: the item's pattern list, then the criteria of the filter set.
#pragma once

#include <cstdint>
#include <string>

#include "base/entry.h"
#include "base/pick_rule.h"
#include "base/run_state.h"

// Index of the pattern being tried; kept from one entry to the next.
extern int g_pattx;

// The rule of the run's item and filter set, for a walk to pick files by.
void pick_rule_of_run(pick_rule& out);

// On the walk's thread: 1 when rule keeps the entry, 0 when it drops it (also
// when its metadata is gone). A subdirectory is matched by its path.
int select_entry(const pick_rule& rule, const std::string& path, file_entry& entry,
                 entry_kind kind);

// On any thread, with a rule whose every test any thread may run: whether
// rule keeps the archive member entry, as select_entry would.
bool select_member(const pick_rule& rule, file_entry& entry);

// Tests 3 to 6 on an entry whose metadata is present (attributes, sizes,
// dates, weekday): 1 when every criterion in force in filters holds.
int passes_criteria(const filter_set& filters, const file_entry& entry);

// Whether any of those criteria is in force.
bool needs_metadata(const filter_set& filters);

// 0 Sunday .. 6 Saturday for a full year (1995), month and day.
unsigned day_of_week(unsigned year, unsigned month, unsigned day);
