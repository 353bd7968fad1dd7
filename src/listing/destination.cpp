// Placeholder until this piece is built.
#include "listing/destination.h"

int g_page_lines = 0;
int listing_open_file(const std::string&) { return -1; }
void listing_close_file() {}
void listing_entry(const std::string&, file_entry&, entry_kind) {}
void listing_dir_line(const std::string&) {}
void listing_flush() {}
