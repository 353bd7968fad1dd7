// Sounds-like codes: the Metaphone variant the program has always used.
#pragma once

#include <string_view>

enum { sound_code_max = 7 };

// The code of the last "~" pattern coded; empty at start.
extern char g_sound_key[sound_code_max + 1];

// Codes word. -1 when it holds no letter. Generate mode (generate 1) stores the
// code in key and returns 0; compare mode returns 0 when the code equals key, else -1.
int metaphone_code(std::string_view word, char* key, int generate);

// The sounds-like test of a text against the pattern remainder after "~": 1 or 0.
int sounds_like(std::string_view text, std::string_view remainder);
