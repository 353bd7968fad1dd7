// Placeholder until this piece is built.
#include "listing/fixed_layout.h"

void append_fixed_line(std::string&, const std::string&, const file_entry&, entry_kind) {}
std::string date_text(uint16_t) { return {}; }
std::string time_text(uint16_t) { return {}; }
std::string attribute_letters(uint32_t) { return "----"; }
