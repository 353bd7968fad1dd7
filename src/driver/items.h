// The item pass: each argument that is not an option is one item to search.
#pragma once

#include <string>
#include <vector>

void item_pass(int argc, char** argv);

// Parses one argument (not an option) into g_item, printing its drives line and
// any rejection; false when the item is rejected and nothing is to be searched.
bool parse_item(const char* argument);

// The search paths of g_item in search order: the start point alone when it
// carries its own drive, else each drive of the list followed by the start point.
std::vector<std::string> item_search_paths();

// Fills g_item.patterns and pattern_count from a non-empty g_item.file_spec.
void build_spec();
