// Canonical composition in segments. A segment begins at a character that no
// character before it can compose with or be reordered past (a starter that is
// never the second part of a composition); composing a text is composing each
// of its segments alone. Most segments are one character that composition
// leaves as it is: those are folded straight from the text, and utf8proc
// composes only the segments that hold a mark, a jamo or a character that
// composition replaces.
#include "base/utf8_compose.h"

#include <utf8proc.h>

#include <iterator>

#include "base/utf8.h"

namespace {

// What composition may do with a character.
enum class compose_class : uint8_t {
    kept,     // begins a segment, and composition leaves it alone
    changed,  // begins a segment, and composition replaces it (U+212B, U+0958)
    joins,    // may join or move past the character before it (a mark, a medial jamo)
};

// Composition as NFC does it: without the stable option utf8proc composes the
// characters that NFC excludes from composition too.
constexpr auto nfc = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);

// Below U+0300 every character is kept; past the table nothing decomposes.
constexpr char32_t table_first = 0x300;
constexpr char32_t table_end = 0x30000;

utf8proc_ssize_t canonical_decomposition(char32_t code, utf8proc_int32_t (&out)[8]) {
    utf8proc_int32_t boundclass = 0;
    return utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code), out, 8, UTF8PROC_DECOMPOSE,
                                   &boundclass);
}

// The Hangul jamo that compose with the syllable or jamo before them (the
// syllables decompose by rule, not by the table).
constexpr char32_t vowel_jamo_first = 0x1161;
constexpr char32_t vowel_jamo_last = 0x1175;
constexpr char32_t final_jamo_first = 0x11A8;
constexpr char32_t final_jamo_last = 0x11C2;

// Ranges that hold no mark and no character that decomposes by the table:
// ideographs, Hangul syllables (which decompose by rule), surrogates and
// private use. The table is built without looking at them.
struct plain_range {
    char32_t first;
    char32_t last;
};
constexpr plain_range plain_ranges[] = {
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xD800, 0xF8FF}, {0x20000, 0x2F7FF},
};

// The classes from U+0300 up to table_end. A character joins when it has a
// combining class or appears after the first place of any canonical
// decomposition (which every second part of a composition does), or when its
// own decomposition begins with such a character. The test is wider than
// composition needs: a character that joins without need only makes its
// segment longer. One look at each character's properties finds the few
// thousand that decompose; only those are decomposed.
struct compose_table {
    std::vector<compose_class> of;
    compose_table() : of(table_end - table_first, compose_class::kept) {
        std::vector<char32_t> decomposing;
        const plain_range* skip = plain_ranges;
        const plain_range* skip_end = plain_ranges + std::size(plain_ranges);
        for (char32_t c = 0x80; c < table_end; ++c) {
            if (skip != skip_end && c == skip->first) {
                c = skip->last;
                ++skip;
                continue;
            }
            const utf8proc_property_t* property =
                utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
            if (property->combining_class != 0) mark(c);
            if (property->decomp_seqindex != UINT16_MAX && property->decomp_type == 0)
                decomposing.push_back(c);
        }
        for (char32_t c = vowel_jamo_first; c <= vowel_jamo_last; ++c) mark(c);
        for (char32_t c = final_jamo_first; c <= final_jamo_last; ++c) mark(c);
        utf8proc_int32_t parts[8];
        for (char32_t c : decomposing) {
            utf8proc_ssize_t count = canonical_decomposition(c, parts);
            for (utf8proc_ssize_t i = 1; i < count; ++i) mark(static_cast<char32_t>(parts[i]));
        }
        for (char32_t c : decomposing) {
            if (c < table_first) continue;
            compose_class& here = of[c - table_first];
            if (here == compose_class::joins) continue;
            utf8proc_ssize_t count = canonical_decomposition(c, parts);
            if (count < 1) continue;
            if (class_of(static_cast<char32_t>(parts[0])) == compose_class::joins) {
                here = compose_class::joins;
                continue;
            }
            utf8proc_ssize_t composed = utf8proc_normalize_utf32(parts, count, nfc);
            bool same = composed == 1 && static_cast<char32_t>(parts[0]) == c;
            if (!same) here = compose_class::changed;
        }
    }
    void mark(char32_t c) {
        if (c >= table_first && c < table_end) of[c - table_first] = compose_class::joins;
    }
    compose_class class_of(char32_t c) const {
        if (c < table_first) return compose_class::kept;
        if (c < table_end) return of[c - table_first];
        return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->combining_class != 0
                   ? compose_class::joins
                   : compose_class::kept;
    }
};

// Built by the first caller, whatever its thread, and never destroyed, so
// that no thread can meet it freed while the process exits.
const compose_table& table() {
    static const compose_table* const built = new compose_table;
    return *built;
}

inline compose_class class_of(char32_t code) {
    if (code < table_first) return compose_class::kept;
    return table().class_of(code);
}

// Composes text[begin, end), one segment or a run of them, and appends its
// folded characters; the first comes from begin, the others from no start.
void compose_segment(std::string_view text, size_t begin, size_t end, std::vector<char32_t>& form,
                     std::vector<uint32_t>* starts) {
    thread_local std::vector<utf8proc_int32_t> buffer;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + begin);
    auto length = static_cast<utf8proc_ssize_t>(end - begin);
    if (buffer.size() < static_cast<size_t>(length) * 4 + 4) buffer.resize(length * 4 + 4);
    utf8proc_ssize_t count =
        utf8proc_decompose(bytes, length, buffer.data(),
                           static_cast<utf8proc_ssize_t>(buffer.size()), UTF8PROC_DECOMPOSE);
    if (count > static_cast<utf8proc_ssize_t>(buffer.size())) {
        buffer.resize(static_cast<size_t>(count));
        count = utf8proc_decompose(bytes, length, buffer.data(), count, UTF8PROC_DECOMPOSE);
    }
    if (count >= 0) count = utf8proc_normalize_utf32(buffer.data(), count, nfc);
    if (count < 0) {
        // Not reached: the segment is valid UTF-8. Its characters stay as they are.
        for (size_t at = begin; at < end;) {
            utf8_char c = utf8_decode(text, at);
            form.push_back(fold_char(c.code));
            if (starts) starts->push_back(static_cast<uint32_t>(at));
            at += c.length;
        }
        return;
    }
    for (utf8proc_ssize_t i = 0; i < count; ++i) {
        form.push_back(fold_char(static_cast<char32_t>(buffer[static_cast<size_t>(i)])));
        if (starts) starts->push_back(i == 0 ? static_cast<uint32_t>(begin) : form_no_start);
    }
}

}  // namespace

void compose_folded(std::string_view text, std::vector<char32_t>& form,
                    std::vector<uint32_t>* starts) {
    form.clear();
    if (starts) starts->clear();
    constexpr size_t none = static_cast<size_t>(-1);
    // The segment that needs composing, text[open, at), or none; and where the
    // last character appended began (and its place in the form), which a
    // character that joins it takes back into a segment.
    size_t open = none;
    size_t last_begin = none;
    size_t last_place = 0;
    const auto close = [&](size_t at) {
        if (open == none) return;
        last_place = form.size();
        compose_segment(text, open, at, form, starts);
        last_begin = open;
        open = none;
    };
    const auto keep = [&](size_t at, char32_t code) {
        close(at);
        last_begin = at;
        last_place = form.size();
        form.push_back(fold_char(code));
        if (starts) starts->push_back(static_cast<uint32_t>(at));
    };
    size_t at = 0;
    while (at < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            keep(at, byte);
            ++at;
            continue;
        }
        // Two bytes (Latin, Greek, Cyrillic, the commonest marks) read here.
        utf8_char c;
        if (byte >= 0xC2 && byte <= 0xDF && at + 1 < text.size() &&
            (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) {
            c = {static_cast<char32_t>(((byte & 0x1F) << 6) |
                                       (static_cast<unsigned char>(text[at + 1]) & 0x3F)),
                 2};
        } else {
            c = utf8_decode_wide(text, at);
        }
        if (c.code >= utf8_stray) {
            keep(at, c.code);
            last_begin = none;  // nothing composes across a stray byte
            at += c.length;
            continue;
        }
        switch (class_of(c.code)) {
            case compose_class::kept:
                keep(at, c.code);
                break;
            case compose_class::changed:
                close(at);
                open = at;
                break;
            case compose_class::joins:
                if (open == none) {
                    if (last_begin != none) {
                        // The character before opens the segment again.
                        open = last_begin;
                        form.resize(last_place);
                        if (starts) starts->resize(last_place);
                    } else {
                        open = at;
                    }
                }
                break;
        }
        at += c.length;
    }
    close(at);
}

bool form_may_end_in_ascii(std::string_view text) {
    if (text.empty()) return false;
    utf8_char last = utf8_decode_before(text, text.size());
    if (last.code < 0x80) return true;
    if (last.code >= utf8_stray) return false;
    switch (class_of(last.code)) {
        case compose_class::kept:
            return fold_char(last.code) < 0x80;
        case compose_class::changed:
            return true;
        case compose_class::joins:
            // What it composes with, or the mark itself, is no ASCII character.
            return false;
    }
    return true;
}

form_length_bounds form_length_of(std::string_view text) {
    size_t least = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // A byte below 0x80, or the lead of U+0080 to U+02FF.
        if (byte < 0x80 || (byte >= 0xC2 && byte <= 0xCB)) ++least;
    }
    return {least, text.size()};
}
