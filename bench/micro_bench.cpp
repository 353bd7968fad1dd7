// Micro-benchmarks of the name tests: wildcard matching on ordinary names, on
// names in other scripts and on a pattern that defeats naive backtracking, and
// the sounds-like code.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "listing/fixed_layout.h"
#include "listing/template.h"
#include "search/metaphone.h"
#include "search/wildcard.h"

namespace {

// The list is built on the first call and kept, and callers evaluate this before their timing loop
// starts, so building the strings is never timed.
const std::vector<std::string>& ordinary_names() {
    static const std::vector<std::string> names = {
        "README.TXT",
        "config.sys",
        "AUTOEXEC.BAT",
        "letter-to-smith.doc",
        "Makefile",
        "vek_driver.cpp",
        "IMG_20240616_101500.JPG",
        "ARCHIVE.ZIP",
        "notes.2024.backup.tar.gz",
        "a",
    };
    return names;
}

// Times name_matches over names against one pattern.
void time_matches(benchmark::State& state, const std::vector<std::string>& names,
                  const char* pattern) {
    for (auto _ : state) {
        int hits = 0;
        for (const auto& name : names) hits += name_matches(name, pattern);
        // Using the sum keeps the compiler from dropping the calls whose results feed it.
        benchmark::DoNotOptimize(hits);
    }
    // One item is one name tested, so with ten names 1000 iterations count as 10000 items, and
    // lists of different lengths stay comparable.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void name_matches_ordinary(benchmark::State& state, const char* pattern) {
    time_matches(state, ordinary_names(), pattern);
}
BENCHMARK_CAPTURE(name_matches_ordinary, star_dot_txt, "*.TXT");
BENCHMARK_CAPTURE(name_matches_ordinary, star_dot_star, "*.*");
BENCHMARK_CAPTURE(name_matches_ordinary, inner_stars, "*A*E*.?X?");
BENCHMARK_CAPTURE(name_matches_ordinary, literal, "README.TXT");
BENCHMARK_CAPTURE(name_matches_ordinary, sounds_like, "~SMITH");

// The same test on names in other scripts, where characters take several
// bytes and letters are compared by their case folding.
void name_matches_utf8(benchmark::State& state, const char* pattern) {
    // Besides composed letters, the list holds an e followed by a combining accent and a name with
    // the byte FF, which never occurs in valid UTF-8.
    static const std::vector<std::string> names = {
        "R\u00e9sum\u00e9.pdf",
        "\u00dcBERSICHT.txt",
        "\u03a3\u03bf\u03c6\u03af\u03b1.TXT",
        "\u041c\u043e\u0441\u043a\u0432\u0430_2024.doc",
        "\u6771\u4eac\u306e\u5199\u771f.JPG",
        "cafe\u0301-menu.md",
        "\u0395\u039b\u039b\u0397\u039d\u0399\u039a\u0391.txt",
        "na\u00efve.c",
        "bad\xff.txt",
        "\u00e6\u00f8\u00e5",
    };
    time_matches(state, names, pattern);
}
BENCHMARK_CAPTURE(name_matches_utf8, star_dot_txt, "*.TXT");
BENCHMARK_CAPTURE(name_matches_utf8, folded_letter, "*\u03a3*");
// Each é of the first name takes two bytes, so this pattern fits that name only if a question mark
// stands for a character and not for a byte.
BENCHMARK_CAPTURE(name_matches_utf8, question_marks, "R?SUM?.PDF");

void name_matches_pathological(benchmark::State& state) {
    // The text holds no B, so the pattern's last letter can never be met. A naive matcher would
    // try every placing of the six A's before giving up: 8008 ways for 16 letters.
    std::string text(static_cast<size_t>(state.range(0)), 'A');
    for (auto _ : state) benchmark::DoNotOptimize(name_matches(text, "*A*A*A*A*A*A*B"));
    state.SetComplexityN(state.range(0));
}
// The lengths run 16, 64, 256, 1024, 4096; Complexity fits a growth curve to the times, using the
// length given to SetComplexityN as n.
BENCHMARK(name_matches_pathological)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

void metaphone_code_words(benchmark::State& state) {
    static const char* words[] = {"SMITH",  "JOHNSON", "CATHERINE", "DOCUMENTATIONS",
                                  "KNIGHT", "XAVIER",  "SCHOOL",    "PNEUMONIA"};
    char key[sound_code_max + 1];
    for (auto _ : state) {
        for (const char* word : words) benchmark::DoNotOptimize(metaphone_code(word, key, 1));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(words)));
}
BENCHMARK(metaphone_code_words);

void metaphone_code_long_name(benchmark::State& state) {
    std::string name(255, 'B');
    char key[sound_code_max + 1] = "B";
    for (auto _ : state) benchmark::DoNotOptimize(metaphone_code(name, key, 0));
}
BENCHMARK(metaphone_code_long_name);

// One listing line of an ordinary file: through a template (set and prepared as
// the profile or /OF sets it), and in the fixed layout for comparison.
file_entry listed_file() {
    // The date packs years since 1980, month and day, the time hours, minutes and two-second
    // units: 15, 3, 15 is 15 March 1995, and 14, 2, 4 is 14:02:08.
    file_entry entry;
    entry.name = "letter-to-smith.doc";
    entry.size = 48213;
    entry.write_date = static_cast<uint16_t>((15 << 9) | (3 << 5) | 15);
    entry.write_time = static_cast<uint16_t>((14 << 11) | (2 << 5) | 4);
    entry.attributes = attr_archived;
    return entry;
}
const std::string listed_path = "E:\\PROJECTS\\WORK\\LETTERS\\1995";

void template_line(benchmark::State& state, const char* format) {
    // The reset comes before the settings so that it cannot undo them, and prepare_template runs
    // after them because it works from the format set here.
    reset_run_state();
    g_settings.out_format = format;
    g_settings.template_state = 2;
    prepare_template();
    file_entry entry = listed_file();
    std::string line;
    for (auto _ : state) {
        build_template_line(line, listed_path, entry, entry_kind::found);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(template_line, every_code, "$S $D $T $A $P$F");
BENCHMARK_CAPTURE(template_line, widths, "$N8.$X3 $S $F20|");
BENCHMARK_CAPTURE(template_line, name_only, "$F");

void fixed_layout_line(benchmark::State& state) {
    file_entry entry = listed_file();
    std::string line;
    for (auto _ : state) {
        // Without this the line would grow by one listing line per iteration. The string lives
        // outside the loop so that its storage can be reused.
        line.clear();
        append_fixed_line(line, listed_path, entry, entry_kind::found);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fixed_layout_line);

}  // namespace

// The macros above register their benchmarks during static initialisation, before this main reads
// the command-line flags and runs those selected.
BENCHMARK_MAIN();
