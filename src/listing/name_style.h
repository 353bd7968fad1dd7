// Names of listing lines coloured as ls colours them (--color) and made
// terminal links (--hyperlink): what goes before and after a name.
#pragma once

#include <string>
#include <string_view>

#include "base/entry.h"
#include "base/run_state.h"

// How the names of one destination are shown.
struct name_style {
    bool color = false;  // coloured by LS_COLORS
    bool link = false;   // an OSC 8 link to the host path
    bool any() const { return color || link; }
};

// Reads auto, always or never (in any case): true with when set, false when
// the text is none of them.
bool color_when_of(std::string_view text, color_when& when);

// The style of a destination by the run's settings: colour with always, or
// with auto on a terminal while NO_COLOR is unset; links on a terminal only.
name_style name_style_of(bool terminal);

// What comes before and after the name of an entry: the link's start and
// the colour's, then their ends. Both empty when the name shows plain.
struct name_marks {
    std::string before;
    std::string after;
};
void name_marks_of(const name_style& style, const file_entry& entry, entry_kind kind,
                   name_marks& out);
