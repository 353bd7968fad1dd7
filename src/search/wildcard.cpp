// Placeholder until this piece is built.
#include "search/wildcard.h"

int name_matches(std::string_view text, std::string_view pattern) { return wildcard_match(text, pattern); }
int wildcard_match(std::string_view, std::string_view) { return 1; }
