// The table of archive suffixes, as the profile's archive-types names them.
#include "archive/archive_types.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"

namespace {

using r = archive_reader;

// ZIP and LZH come first: the set without a profile key (run_settings) is the
// first two bits.
const std::vector<archive_type> type_table = {
    {"ZIP", r::zip},      {"LZH", r::lzh},     {"LHA", r::lzh},     {"JAR", r::zip},
    {"WAR", r::zip},      {"EAR", r::zip},     {"AAR", r::zip},     {"APK", r::zip},
    {"WHL", r::zip},      {"EGG", r::zip},     {"EPUB", r::zip},    {"DOCX", r::zip},
    {"XLSX", r::zip},     {"PPTX", r::zip},    {"ODT", r::zip},     {"ODS", r::zip},
    {"ODP", r::zip},      {"XPI", r::zip},     {"NUPKG", r::zip},   {"KMZ", r::zip},
    {"CBZ", r::zip},      {"IPA", r::zip},     {"TAR", r::tar},     {"TGZ", r::tar},
    {"TAR.GZ", r::tar},   {"TBZ2", r::tar},    {"TAR.BZ2", r::tar}, {"TXZ", r::tar},
    {"TAR.XZ", r::tar},   {"TZST", r::tar},    {"TAR.ZST", r::tar}, {"TAR.LZ4", r::tar},
    {"7Z", r::seven_zip}, {"ISO", r::iso9660}, {"CPIO", r::cpio},   {"RAR", r::rar},
    {"CAB", r::cab},      {"AR", r::ar},       {"DEB", r::ar},      {"RPM", r::rpm},
    {"A", r::ar},         {"TAR.LZ", r::tar},  {"TLZ", r::tar},     {"TAR.LZMA", r::tar},
    {"TAR.Z", r::tar},    {"TBZ", r::tar},     {"TAR.LZO", r::tar},
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

const std::vector<archive_type>& archive_types() {
    return type_table;
}

uint64_t archive_types_all() {
    // The table has 47 rows, so this yields bits 0 to 46. The shift is defined only while there
    // are fewer than 64 rows.
    return (uint64_t{1} << type_table.size()) - 1;
}

// The list is read word by word, and runs of blanks yield no words, so an empty or blank list
// gives 0. unknown is not cleared first: words left by an earlier call also count as already
// reported.
uint64_t archive_types_parse(std::string_view list, std::vector<std::string>& unknown) {
    uint64_t set = 0;
    size_t at = 0;
    while (at < list.size()) {
        if (is_blank(list[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < list.size() && !is_blank(list[end])) ++end;
        std::string word = upper_case(list.substr(at, end - at));
        at = end;
        // ALL adds to the set and does not end the scan, so unknown words after it are still
        // collected.
        if (word == "ALL") {
            set |= archive_types_all();
            continue;
        }
        size_t row = 0;
        while (row < type_table.size() && word != type_table[row].suffix) ++row;
        // The whole word must equal a suffix: "TAR" does not bring in "TAR.GZ", and ".ZIP" is
        // unknown. Repeating a known word sets the same bit again, with no effect.
        if (row < type_table.size()) {
            set |= uint64_t{1} << row;
        } else if (std::find(unknown.begin(), unknown.end(), word) == unknown.end()) {
            unknown.push_back(word);
        }
    }
    return set;
}

int archive_type_of(std::string_view name, uint64_t set, archive_type& type) {
    // Row and bit move together, and the loop ends once no bits remain, so an empty set returns 0
    // with type untouched. The set must hold no bit past the last row, because row indexes the
    // table unchecked.
    for (size_t row = 0; set != 0; ++row, set >>= 1) {
        if ((set & 1) == 0) continue;
        std::string_view suffix = type_table[row].suffix;
        // The period and the suffix, folded as names are; as for any pattern
        // "*.ZIP", the text before the period may be empty.
        size_t at = folded_suffix_at(name, suffix);
        if (at == std::string_view::npos || at == 0 || name[at - 1] != '.') continue;
        type = type_table[row];
        return 1;
    }
    return 0;
}
