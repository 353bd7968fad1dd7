// Fuzzes the reading of LS_COLORS and the lookup of a name's colour, and the
// words of a command with its placeholders: the input, cut at NUL bytes, gives
// the LS_COLORS value, a name, two bytes of mode, the command and a path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exits/command_words.h"
#include "fuzz_input.h"
#include "listing/hyperlink.h"
#include "listing/ls_colors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces = fuzz_pieces(data, size, '\0');
    pieces.resize(5);
    ls_colors colors;
    parse_ls_colors(pieces[0], colors);
    const std::string& mode_bytes = pieces[2];
    unsigned mode = 0;
    for (size_t i = 0; i < 2 && i < mode_bytes.size(); ++i)
        mode = (mode << 8) | static_cast<uint8_t>(mode_bytes[i]);
    link_target target = {(mode & 1) != 0, mode ^ 0120000};
    std::string line;
    std::string_view code = ls_color_of(colors, mode, pieces[1], target);
    append_color_start(line, colors, code);
    line += pieces[1];
    append_color_end(line, colors);
    append_link_start(line, "host", pieces[4]);
    append_link_end(line);

    command_words command;
    if (split_command(pieces[3], command)) {
        std::string word;
        for (const std::string& w : command.words) expand_word(word, w, pieces[4]);
    }
    return 0;
}
