// Placeholder until this piece is built.
#include "archive/dispatch.h"

void search_archive(const std::string&, const file_entry&, int) {}
