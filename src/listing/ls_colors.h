// Names coloured as ls colours them: the LS_COLORS variable read into a
// table of file types and name endings, and the colour of one name looked up
// in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The colours a listing may use, as LS_COLORS gives them: a sequence for each
// kind of file and for names ending in given texts ("*.tar").
enum class ls_kind {
    left,                   // lc: what begins a colour sequence
    right,                  // rc: what ends it
    end,                    // ec: what ends a coloured name; unset: left, reset, right
    reset,                  // rs
    normal,                 // no
    file,                   // fi
    dir,                    // di
    link,                   // ln
    fifo,                   // pi
    socket,                 // so
    block,                  // bd
    chr,                    // cd
    missing,                // mi
    orphan,                 // or
    exec,                   // ex
    door,                   // do
    setuid,                 // su
    setgid,                 // sg
    sticky,                 // st
    other_writable,         // ow
    sticky_other_writable,  // tw
    capability,             // ca
    multi_hard_link,        // mh
    clear_line,             // cl
    count
};

struct ls_suffix {
    std::string text;    // what the name ends with
    std::string code;    // its sequence
    bool exact = false;  // compared with case: another entry differs from it in case only
};

struct ls_colors {
    std::string code[static_cast<int>(ls_kind::count)];
    bool set[static_cast<int>(ls_kind::count)] = {};  // given a value (the default counts)
    bool link_as_target = false;      // ln=target: a link takes the colour of what it names
    std::vector<ls_suffix> suffixes;  // later entries first: the first that matches wins
};

// The colours when LS_COLORS is unset or empty: what dircolors gives by default.
extern const char* const dircolors_defaults;

// Reads an LS_COLORS value over the sequences ls uses when it names none
// (directories, links, executables...). Unknown keys are passed over.
void parse_ls_colors(std::string_view text, ls_colors& out);

// What a link names, for a name that is one: its mode, or none when it names nothing.
struct link_target {
    bool exists = false;
    unsigned mode = 0;
};

// The sequence for a name (without lc and rc) of the given st_mode (0 for an
// archive member: a regular file); target is consulted for links only. Empty
// when the name is shown uncoloured.
std::string_view ls_color_of(const ls_colors& colors, unsigned mode, std::string_view name,
                             const link_target& target);

// Appends what comes before and after a name coloured with code.
void append_color_start(std::string& out, const ls_colors& colors, std::string_view code);
void append_color_end(std::string& out, const ls_colors& colors);
