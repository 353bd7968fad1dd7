// Micro-benchmarks of the name tests: wildcard matching on ordinary names and
// on a pattern that defeats naive backtracking, and the sounds-like code.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "search/metaphone.h"
#include "search/wildcard.h"

namespace {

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

void name_matches_ordinary(benchmark::State& state, const char* pattern) {
    const auto& names = ordinary_names();
    for (auto _ : state) {
        int hits = 0;
        for (const auto& name : names) hits += name_matches(name, pattern);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK_CAPTURE(name_matches_ordinary, star_dot_txt, "*.TXT");
BENCHMARK_CAPTURE(name_matches_ordinary, star_dot_star, "*.*");
BENCHMARK_CAPTURE(name_matches_ordinary, inner_stars, "*A*E*.?X?");
BENCHMARK_CAPTURE(name_matches_ordinary, literal, "README.TXT");
BENCHMARK_CAPTURE(name_matches_ordinary, sounds_like, "~SMITH");

void name_matches_pathological(benchmark::State& state) {
    std::string text(static_cast<size_t>(state.range(0)), 'A');
    for (auto _ : state) benchmark::DoNotOptimize(name_matches(text, "*A*A*A*A*A*A*B"));
    state.SetComplexityN(state.range(0));
}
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

}  // namespace

BENCHMARK_MAIN();
