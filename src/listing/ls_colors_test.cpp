// LS_COLORS as ls reads it: kinds of file, name endings, escapes, defaults.
#include "listing/ls_colors.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned file = 0100644, exe = 0100755, dir = 0040755, m_link = 0120777, fifo = 0010644,
                   sock = 0140755, blk = 0060660, chr = 0020620, m_setuid = 0104755,
                   m_setgid = 0102755, sticky_ow = 0041777, ow = 0040777, sticky = 0041755;
const link_target to_file = {true, file};
const link_target nothing = {false, 0};

std::string color(const ls_colors& c, unsigned mode, const char* name,
                  const link_target& target = to_file) {
    return std::string(ls_color_of(c, mode, name, target));
}

}  // namespace

TEST(ls_colors, the_dircolors_defaults) {
    ls_colors c;
    parse_ls_colors(dircolors_defaults, c);
    const struct {
        unsigned mode;
        const char* name;
        link_target target;
        const char* code;
    } rows[] = {
        {file, "notes.txt", to_file, ""},
        {0, "notes.txt", to_file, ""},  // an archive member: a regular file
        {file, "a.tar", to_file, "01;31"},
        {file, "A.TAR", to_file, "01;31"},  // endings ignore case
        {0, "x.zip", to_file, "01;31"},
        {exe, "run", to_file, "01;32"},
        {exe, "run.tar", to_file, "01;32"},  // executable wins over the ending
        {dir, "d.tar", to_file, "01;34"},
        {m_link, "l.tar", to_file, "01;36"},
        {m_link, "dangling", nothing, "40;31;01"},
        {fifo, "p", to_file, "40;33"},
        {sock, "s", to_file, "01;35"},
        {blk, "b", to_file, "40;33;01"},
        {chr, "c", to_file, "40;33;01"},
        {m_setuid, "su", to_file, "37;41"},
        {m_setgid, "sg", to_file, "30;43"},
        {sticky_ow, "tmp", to_file, "30;42"},
        {ow, "pub", to_file, "34;42"},
        {sticky, "st", to_file, "37;44"},
        {file, "song.mp3", to_file, "00;36"},
        {file, "tar", to_file, ""},  // "*.tar" needs the period
    };
    for (const auto& r : rows) {
        EXPECT_EQ(color(c, r.mode, r.name, r.target), r.code) << r.name;
    }
    std::string seq;
    append_color_start(seq, c, "01;34");
    seq += "d";
    append_color_end(seq, c);
    EXPECT_EQ(seq, "\x1b[01;34md\x1b[0m");
}

TEST(ls_colors, a_value_over_what_ls_uses_when_it_names_nothing) {
    ls_colors c;
    parse_ls_colors("*.md=35:*.MD=36:*README=4:*.c=33:*.c=32:ex=00:fi=0:bogus=1:*.x", c);
    EXPECT_EQ(color(c, dir, "d"), "01;34");              // not named: ls's own
    EXPECT_EQ(color(c, m_link, "l", nothing), "01;36");  // no "or": links stay links
    EXPECT_EQ(color(c, exe, "run"), "0");     // ex=00 turns executables off: the file's "0"
    EXPECT_EQ(color(c, file, "a.md"), "35");  // endings differing in case: case counts
    EXPECT_EQ(color(c, file, "a.MD"), "36");
    EXPECT_EQ(color(c, file, "a.Md"), "0");
    EXPECT_EQ(color(c, file, "myREADME"), "4");  // any ending, not only extensions
    EXPECT_EQ(color(c, file, "x.C"), "32");      // the last of two wins
    EXPECT_EQ(color(c, file, "f.x"), "0");       // an entry without value is none

    parse_ls_colors("ln=target:di=34:lc=\\e[:rc=m:ec=\\033[m:*.tar=^[31", c);
    EXPECT_EQ(color(c, m_link, "l", {true, dir}), "34");
    EXPECT_EQ(color(c, m_link, "l", nothing), "");  // an orphan without "or": nothing
    EXPECT_EQ(color(c, file, "a.tar"),
              "\x1b"
              "31");
    std::string seq;
    append_color_start(seq, c, "34");
    append_color_end(seq, c);
    EXPECT_EQ(seq, "\x1b[34m\x1b[m");
}
