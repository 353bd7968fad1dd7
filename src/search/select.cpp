// Placeholder until this piece is built.
#include "search/select.h"

int g_pattx = 0;
int select_entry(const std::string&, file_entry&, entry_kind) { return 1; }
unsigned day_of_week(unsigned, unsigned, unsigned) { return 0; }
