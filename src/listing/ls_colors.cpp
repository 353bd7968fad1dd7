// LS_COLORS read as ls reads it, and the colour of one name. The values may
// hold escapes (\e, \033, \x1b, ^[), as ls's do.
#include "listing/ls_colors.h"

#include "base/ascii.h"

// Turns the colon-separated text of LS_COLORS into a table of sequences and picks from it the one
// for a name. parse_ls_colors fills the table from kind_keys, lays the entries of the text over
// it, each read by read_value, and lets mark_exact_endings settle how endings compare. ls_color_of
// maps a mode to a kind, tries the endings for plain files and returns a view into the table,
// which append_color_start and append_color_end surround with the table's own sequences. The table
// must be parsed first, and must outlive and stay unchanged under the views taken from it.
const char* const dircolors_defaults =
    "rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:cd=40;33;01:"
    "or=40;31;01:mi=00:su=37;41:sg=30;43:ca=00:tw=30;42:ow=34;42:st=37;44:ex=01;32:"
    "*.tar=01;31:*.tgz=01;31:*.arc=01;31:*.arj=01;31:*.taz=01;31:*.lha=01;31:*.lz4=01;31:"
    "*.lzh=01;31:*.lzma=01;31:*.tlz=01;31:*.txz=01;31:*.tzo=01;31:*.t7z=01;31:"
    "*.zip=01;31:*.z=01;31:*.dz=01;31:*.gz=01;31:*.lrz=01;31:*.lz=01;31:*.lzo=01;31:"
    "*.xz=01;31:*.zst=01;31:*.tzst=01;31:*.bz2=01;31:*.bz=01;31:*.tbz=01;31:*.tbz2=01;31:"
    "*.tz=01;31:*.deb=01;31:*.rpm=01;31:*.jar=01;31:*.war=01;31:*.ear=01;31:*.sar=01;31:"
    "*.rar=01;31:*.alz=01;31:*.ace=01;31:*.zoo=01;31:*.cpio=01;31:*.7z=01;31:*.rz=01;31:"
    "*.cab=01;31:*.wim=01;31:*.swm=01;31:*.dwm=01;31:*.esd=01;31:*.avif=01;35:"
    "*.jpg=01;35:*.jpeg=01;35:*.mjpg=01;35:*.mjpeg=01;35:*.gif=01;35:*.bmp=01;35:"
    "*.pbm=01;35:*.pgm=01;35:*.ppm=01;35:*.tga=01;35:*.xbm=01;35:*.xpm=01;35:*.tif=01;35:"
    "*.tiff=01;35:*.png=01;35:*.svg=01;35:*.svgz=01;35:*.mng=01;35:*.pcx=01;35:"
    "*.mov=01;35:*.mpg=01;35:*.mpeg=01;35:*.m2v=01;35:*.mkv=01;35:*.webm=01;35:"
    "*.webp=01;35:*.ogm=01;35:*.mp4=01;35:*.m4v=01;35:*.mp4v=01;35:*.vob=01;35:"
    "*.qt=01;35:*.nuv=01;35:*.wmv=01;35:*.asf=01;35:*.rm=01;35:*.rmvb=01;35:*.flc=01;35:"
    "*.avi=01;35:*.fli=01;35:*.flv=01;35:*.gl=01;35:*.dl=01;35:*.xcf=01;35:*.xwd=01;35:"
    "*.yuv=01;35:*.cgm=01;35:*.emf=01;35:*.ogv=01;35:*.ogx=01;35:*.aac=00;36:*.au=00;36:"
    "*.flac=00;36:*.m4a=00;36:*.mid=00;36:*.midi=00;36:*.mka=00;36:*.mp3=00;36:"
    "*.mpc=00;36:*.ogg=00;36:*.ra=00;36:*.wav=00;36:*.oga=00;36:*.opus=00;36:*.spx=00;36:"
    "*.xspf=00;36:*~=00;90:*#=00;90:*.bak=00;90:*.old=00;90:*.orig=00;90:*.part=00;90:"
    "*.rej=00;90:*.swp=00;90:*.tmp=00;90:*.dpkg-dist=00;90:*.dpkg-old=00;90:"
    "*.ucf-dist=00;90:*.ucf-new=00;90:*.ucf-old=00;90:*.rpmnew=00;90:*.rpmorig=00;90:"
    "*.rpmsave=00;90:";

namespace {

// File-type bits of st_mode, as Linux numbers them.
constexpr unsigned type_mask = 0170000;
// The type values are numbers in one field, not separate flags: 0060000 holds the bits of both
// 0040000 and 0020000. A mode has to be masked with type_mask and compared whole, since testing
// one bit would take a block device for a directory.
constexpr unsigned type_fifo = 0010000;
constexpr unsigned type_chr = 0020000;
constexpr unsigned type_dir = 0040000;
constexpr unsigned type_block = 0060000;
constexpr unsigned type_file = 0100000;
constexpr unsigned type_link = 0120000;
constexpr unsigned type_socket = 0140000;
constexpr unsigned mode_setuid = 04000;
constexpr unsigned mode_setgid = 02000;
constexpr unsigned mode_sticky = 01000;
constexpr unsigned mode_other_write = 0002;
// Execute permission for owner, group or others; one of the three is enough, so 0100 counts as
// much as 0755.
constexpr unsigned mode_any_exec = 0111;

// One row per kind: the two-letter key with its closing null, and the default, which goes through
// read_value like a value from the variable.
struct kind_key {
    char key[3];
    const char* builtin;  // what ls uses when LS_COLORS does not name it; null: nothing
};

// In the order of ls_kind.
constexpr kind_key kind_keys[] = {
    {"lc", "\033["}, {"rc", "m"},     {"ec", nullptr}, {"rs", "0"},      {"no", nullptr},
    {"fi", nullptr}, {"di", "01;34"}, {"ln", "01;36"}, {"pi", "33"},     {"so", "01;35"},
    {"bd", "01;33"}, {"cd", "01;33"}, {"mi", nullptr}, {"or", nullptr},  {"ex", "01;32"},
    {"do", "01;35"}, {"su", "37;41"}, {"sg", "30;43"}, {"st", "37;44"},  {"ow", "34;42"},
    {"tw", "30;42"}, {"ca", nullptr}, {"mh", nullptr}, {"cl", "\033[K"},
};
// A row's position is used directly as the index into ls_colors::code and set, so the rows and
// ls_kind must change together. This catches a missing or extra row, but not two rows swapped.
static_assert(std::size(kind_keys) == static_cast<size_t>(ls_kind::count));

// Gives -1 for other characters, so that the digit 0 can be told from the end of the digits.
int octal(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one value from text at i up to the next ":" (or "=" while reading a
// key's text), the escapes turned into their bytes; i ends after the stop.
std::string read_value(std::string_view text, size_t& i, bool stop_at_equals) {
    // The stop itself is not consumed: i is left on the ":" or "=", so that the caller can see
    // which one ended the text, or at text.size() when nothing did.
    std::string out;
    while (i < text.size()) {
        char c = text[i];
        // Tested before the escapes are looked at, so a ":" written as "\:" does not end the value
        // but goes in through the default case below.
        if (c == ':' || (stop_at_equals && c == '=')) break;
        ++i;
        // Caret notation keeps the low five bits: "[" is 0x5b, and 0x5b & 0x1f is 0x1b, the escape
        // byte. "^?" needs its own case, as masking would give 0x1f instead of 0x7f. A "^" that
        // ends the text is kept as it is.
        if (c == '^' && i < text.size()) {
            char next = text[i++];
            out.push_back(next == '?' ? '\x7f' : static_cast<char>(next & 0x1f));
            continue;
        }
        // A backslash with nothing after it also lands here and is kept as a plain character.
        if (c != '\\' || i >= text.size()) {
            out.push_back(c);
            continue;
        }
        char e = text[i++];
        switch (e) {
            case 'a':
                out.push_back('\a');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'e':
                out.push_back('\x1b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'v':
                out.push_back('\v');
                break;
            case '?':
                out.push_back('\x7f');
                break;
            case '_':
                out.push_back(' ');
                break;
            case 'x':
            case 'X': {
                int value = 0;
                // At most two digits are taken, so in "\x1b5" the value is 1 * 16 + 11 = 27 and
                // the 5 stays as text. With no digit at all a zero byte is written.
                for (int n = 0; n < 2 && i < text.size() && hex(text[i]) >= 0; ++n)
                    value = value * 16 + hex(text[i++]);
                out.push_back(static_cast<char>(value));
                break;
            }
            default:
                if (octal(e) >= 0) {
                    int value = octal(e);
                    // Counts from 1 because e already was the first digit: "\033" goes 0, 3, 3 * 8
                    // + 3 = 27. Three digits can exceed a byte, and the cast keeps the low eight
                    // bits.
                    for (int n = 1; n < 3 && i < text.size() && octal(text[i]) >= 0; ++n)
                        value = value * 8 + octal(text[i++]);
                    out.push_back(static_cast<char>(value));
                } else {
                    out.push_back(e);
                }
                break;
        }
    }
    return out;
}

// Whether a sequence shows a colour at all: empty, "0" and "00" do not.
bool is_colored(const ls_colors& colors, ls_kind kind) {
    // Only these exact spellings count as no colour; a value such as "00;00" is taken as one. A
    // kind that fails here lets ls_color_of fall back to a more general kind.
    const std::string& code = colors.code[static_cast<int>(kind)];
    return colors.set[static_cast<int>(kind)] && !code.empty() && code != "0" && code != "00";
}

bool ends_with(std::string_view name, std::string_view suffix, bool exact) {
    // Without this the subtraction below would wrap around and substr would throw. A name equal to
    // the ending passes and can match.
    if (suffix.size() > name.size()) return false;
    std::string_view tail = name.substr(name.size() - suffix.size());
    return exact ? tail == suffix : equal_ignoring_case(tail, suffix);
}

// A name ending matches regardless of case unless the table holds endings
// that differ in case only and have different colours; an ending given twice
// keeps its last colour.
void mark_exact_endings(std::vector<ls_suffix>& suffixes) {
    // The caller hands the endings over last entry first, so the first one met with a given text
    // is the one that came last in LS_COLORS, and it is the one kept.
    std::vector<ls_suffix> kept;
    for (ls_suffix& s : suffixes) {
        bool shadowed = false;
        for (ls_suffix& k : kept) {
            if (k.text == s.text) {
                shadowed = true;
                break;
            }
        }
        if (!shadowed) kept.push_back(s);
    }
    for (size_t a = 0; a < kept.size(); ++a) {
        for (size_t b = a + 1; b < kept.size(); ++b) {
            if (kept[a].text.size() != kept[b].text.size() ||
                !equal_ignoring_case(kept[a].text, kept[b].text))
                continue;
            // Endings with the same colour can go on ignoring case, since either match gives the
            // same result. For "*.md=35:*.MD=36" both become exact, and "a.Md" then matches
            // neither.
            if (kept[a].code == kept[b].code) continue;
            kept[a].exact = kept[b].exact = true;
        }
    }
    suffixes = std::move(kept);
}

}  // namespace

void parse_ls_colors(std::string_view text, ls_colors& out) {
    // Clears what an earlier parse left, so one object can be read into again without old endings
    // or link_as_target showing through.
    out = ls_colors{};
    for (size_t k = 0; k < std::size(kind_keys); ++k) {
        // Kinds without a default stay unset, which is not the same as set to an empty value: an
        // unset "ec" makes append_color_end build the reset sequence, while an empty one writes
        // nothing.
        if (!kind_keys[k].builtin) continue;
        size_t i = 0;
        out.code[k] = read_value(kind_keys[k].builtin, i, false);
        out.set[k] = true;
    }
    std::vector<ls_suffix> in_order;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ':') {
            ++i;
            continue;
        }
        // The "*" is dropped here, so "*.tar" is stored as ".tar" and "*README" as "README". The
        // rest of the key is plain text to compare, not a pattern.
        bool ending = text[i] == '*';
        if (ending) ++i;
        std::string key = read_value(text, i, true);
        if (i >= text.size() || text[i] != '=') {  // no value: pass the entry over
            while (i < text.size() && text[i] != ':') ++i;
            continue;
        }
        // Steps over the "=". The value is then read with "=" as an ordinary character, so only
        // ":" or the end of the text closes it.
        ++i;
        std::string value = read_value(text, i, false);
        if (ending) {
            in_order.push_back({key, value, false});
            continue;
        }
        for (size_t k = 0; k < std::size(kind_keys); ++k) {
            if (key != kind_keys[k].key) continue;
            // The word "target" is a switch, not a sequence, so it must not reach code[k], where
            // it would be written to the terminal.
            if (static_cast<ls_kind>(k) == ls_kind::link && value == "target") {
                out.link_as_target = true;
                break;
            }
            out.code[k] = value;
            out.set[k] = true;
            break;
        }
    }
    // Reversed so that the search in ls_color_of can stop at its first match and still let later
    // entries win: "*.c=33:*.c=32" gives 32.
    out.suffixes.assign(in_order.rbegin(), in_order.rend());
    mark_exact_endings(out.suffixes);
}

std::string_view ls_color_of(const ls_colors& colors, unsigned mode, std::string_view name,
                             const link_target& target) {
    if (mode == 0) mode = type_file;
    bool link_ok = true;
    if ((mode & type_mask) == type_link) {
        link_ok = target.exists;
        // The whole mode is replaced, permissions included, so a link to an executable takes the
        // colour of executables. The name is not replaced: endings are still compared with the
        // link's own name.
        if (colors.link_as_target && link_ok) mode = target.mode;
    }
    // Stays in force for a type that no case below recognises.
    ls_kind kind = ls_kind::orphan;
    switch (mode & type_mask) {
        case type_file:
            kind = ls_kind::file;
            // The order of these tests is the order of precedence. A kind whose colour is turned
            // off is passed over: with "ex=00" an executable remains a plain file and can still be
            // coloured by its ending.
            if ((mode & mode_setuid) && is_colored(colors, ls_kind::setuid)) {
                kind = ls_kind::setuid;
            } else if ((mode & mode_setgid) && is_colored(colors, ls_kind::setgid)) {
                kind = ls_kind::setgid;
            } else if ((mode & mode_any_exec) && is_colored(colors, ls_kind::exec)) {
                kind = ls_kind::exec;
            }
            break;
        case type_dir:
            kind = ls_kind::dir;
            // The combined case must come first, or a mode such as 1777 would be taken by the test
            // for other_writable alone.
            if ((mode & mode_sticky) && (mode & mode_other_write) &&
                is_colored(colors, ls_kind::sticky_other_writable)) {
                kind = ls_kind::sticky_other_writable;
            } else if ((mode & mode_other_write) && is_colored(colors, ls_kind::other_writable)) {
                kind = ls_kind::other_writable;
            } else if ((mode & mode_sticky) && is_colored(colors, ls_kind::sticky)) {
                kind = ls_kind::sticky;
            }
            break;
        case type_link:
            kind = ls_kind::link;
            break;
        case type_fifo:
            kind = ls_kind::fifo;
            break;
        case type_socket:
            kind = ls_kind::socket;
            break;
        case type_block:
            kind = ls_kind::block;
            break;
        case type_chr:
            kind = ls_kind::chr;
            break;
        default:
            break;
    }
    // Reached only by regular files that no special kind claimed, so an executable "run.tar" keeps
    // 01;32 and does not get the 01;31 of "*.tar".
    if (kind == ls_kind::file) {
        for (const ls_suffix& s : colors.suffixes) {
            if (ends_with(name, s.text, s.exact)) return s.code;
        }
    }
    // Without a colour for orphans a dangling link keeps the link colour. Under link_as_target it
    // becomes an orphan regardless, as there is no target to take a colour from, and an unset "or"
    // then yields an empty result.
    if (kind == ls_kind::link && !link_ok &&
        (colors.link_as_target || is_colored(colors, ls_kind::orphan)))
        kind = ls_kind::orphan;
    int k = static_cast<int>(kind);
    return colors.set[k] ? std::string_view(colors.code[k]) : std::string_view();
}

void append_color_start(std::string& out, const ls_colors& colors, std::string_view code) {
    out += colors.code[static_cast<int>(ls_kind::left)];
    out += code;
    out += colors.code[static_cast<int>(ls_kind::right)];
}

void append_color_end(std::string& out, const ls_colors& colors) {
    // Tests set rather than the text, so an "ec" given as empty is respected. Otherwise the end is
    // built from the parts, "\033[" + "0" + "m" by default.
    if (colors.set[static_cast<int>(ls_kind::end)]) {
        out += colors.code[static_cast<int>(ls_kind::end)];
        return;
    }
    out += colors.code[static_cast<int>(ls_kind::left)];
    out += colors.code[static_cast<int>(ls_kind::reset)];
    out += colors.code[static_cast<int>(ls_kind::right)];
}
