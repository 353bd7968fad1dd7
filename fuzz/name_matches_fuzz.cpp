// Fuzzes name_matches, sounds-like patterns above all: the input, cut at the
// first NUL byte, is the text and the pattern. With the first byte odd the
// pattern is made a "~" pattern, so the sound code sees every kind of word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "console/console.h"
#include "fuzz_input.h"
#include "search/metaphone.h"
#include "search/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string messages;
    static int waits = 0;
    if (size == 0) return 0;
    messages.clear();
    console_capture(&messages, &waits);
    reset_run_state();
    g_debug = (data[0] >> 1) & 1;
    bool sounds = data[0] & 1;

    std::vector<std::string> pieces = fuzz_pieces(data + 1, size - 1, '\0');
    pieces.resize(2);
    std::string text = pieces[0];
    std::string pattern = sounds ? "~" + pieces[1] : pieces[1];

    int result = name_matches(text, pattern);
    if (result != 0 && result != 1) __builtin_trap();
    if (sounds) {
        // A word always sounds like itself, once cut where the name is cut.
        std::string word = text.substr(0, text.find('.'));
        char key[sound_code_max + 1] = {};
        if (metaphone_code(word, key, 1) == 0) {
            if (key[sound_code_max] != '\0') __builtin_trap();
            if (metaphone_code(word, key, 0) != 0) __builtin_trap();
            if (name_matches(text, "~" + word) != 1) __builtin_trap();
        }
    }
    console_capture(nullptr, nullptr);
    return 0;
}
