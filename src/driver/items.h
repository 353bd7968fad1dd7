// The item pass: each argument that is not an option is one item to search.
#pragma once

#include <string>

void item_pass(int argc, char** argv);

// Fills g_item.patterns and pattern_count from a non-empty g_item.file_spec.
void build_spec();
