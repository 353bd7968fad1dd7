// Placeholder until this piece is built.
#include "search/walk.h"

void do_dir(const std::string&) {}
void process_entry(const std::string&, file_entry&, entry_kind) {}
