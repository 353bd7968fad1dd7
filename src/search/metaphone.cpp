// Placeholder until this piece is built.
#include "search/metaphone.h"

char g_sound_key[sound_code_max + 1] = {};
int metaphone_code(std::string_view, char*, int) { return -1; }
int sounds_like(std::string_view, std::string_view) { return 0; }
