// Running the command on the files found. A batch collects the words each
// file adds until the next would pass the room the system gives a program's
// arguments; a run refused for its size (E2BIG: the environment grew, or the
// system counts otherwise) is made again as two runs of half the files, and
// later batches keep to the smaller room.
#include "exits/exec_run.h"

#include <cstring>

#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"
#include "exits/command_words.h"

namespace {

// The command of the run, and the batch it is collecting.
struct exec_state {
    bool active = false;
    bool batch = false;
    command_words command;
    exec_spawner spawn = nullptr;
    size_t room = 0;  // bytes a batch's files may take, the fixed words counted out
    std::vector<std::string> pending;  // the words the batch's files add, in order
    std::vector<size_t> file_ends;     // for each file of the batch, its words' end in pending
    size_t used = 0;                   // bytes pending takes as arguments
    bool said_cannot_start = false;
    exec_counts counts;
    std::vector<std::string> args;        // scratch: the argument vector of one run
    std::vector<std::string> file_words;  // scratch: the words of one file
};

exec_state g_exec;
exec_spawner g_spawner = host_spawn_wait;

[[maybe_unused]] const int registered = register_reset([] { g_exec = exec_state{}; });

// A run that could not start: said once for the run (a missing program
// would say it for every file), and the status raised every time.
void cannot_run(const char* why) {
    raise_exit_status(exit_not_used);
    if (g_exec.said_cannot_start) return;
    g_exec.said_cannot_start = true;
    console_write("Cannot run %s (%s)\r\n", console_quoted(g_exec.command.words[0]).c_str(), why);
}

// A run that did not do its work. One that ran says why itself.
void failed(const spawn_result& result) {
    if (result.outcome == spawn_outcome::exited || result.outcome == spawn_outcome::signalled) {
        raise_exit_status(exit_not_used);
        return;
    }
    cannot_run(std::strerror(result.error != 0 ? result.error : E2BIG));
}

spawn_result run(const std::vector<std::string>& args, size_t files) {
    ++g_exec.counts.runs;
    g_exec.counts.files += files;
    return g_exec.spawn(args);
}

bool succeeded(const spawn_result& result) {
    return result.outcome == spawn_outcome::exited && result.status == 0;
}

// The words each file adds to a run, for one file.
void add_file_words(std::vector<std::string>& out, const std::string& host_path) {
    const command_words& c = g_exec.command;
    if (c.appended) {
        out.push_back(host_path);
        return;
    }
    for (size_t w = c.begin; w < c.end; ++w) {
        out.emplace_back();
        expand_word(out.back(), c.words[w], host_path);
    }
}

size_t cost_of(const std::vector<std::string>& words, size_t begin, size_t end) {
    size_t cost = 0;
    for (size_t i = begin; i < end; ++i) cost += spawn_argument_cost(words[i].size());
    return cost;
}

// Runs the files [first, last) of the batch: their words between the fixed
// words before and after them. Refused for its size, it is made again as two
// halves, and the room shrinks to the half for the batches to come.
void run_files(size_t first, size_t last) {
    const command_words& c = g_exec.command;
    size_t words_begin = first == 0 ? 0 : g_exec.file_ends[first - 1];
    size_t words_end = g_exec.file_ends[last - 1];
    std::vector<std::string>& args = g_exec.args;
    args.assign(c.words.begin(), c.words.begin() + static_cast<std::ptrdiff_t>(c.begin));
    args.insert(args.end(), g_exec.pending.begin() + static_cast<std::ptrdiff_t>(words_begin),
                g_exec.pending.begin() + static_cast<std::ptrdiff_t>(words_end));
    args.insert(args.end(), c.words.begin() + static_cast<std::ptrdiff_t>(c.end), c.words.end());
    spawn_result result = run(args, last - first);
    if (result.outcome == spawn_outcome::too_big && last - first > 1) {
        size_t half = cost_of(g_exec.pending, words_begin, words_end) / 2;
        if (half < g_exec.room) g_exec.room = half;
        size_t middle = first + (last - first) / 2;
        run_files(first, middle);
        run_files(middle, last);
        return;
    }
    if (!succeeded(result)) failed(result);
}

void run_batch() {
    if (g_exec.file_ends.empty()) return;
    run_files(0, g_exec.file_ends.size());
    g_exec.pending.clear();
    g_exec.file_ends.clear();
    g_exec.used = 0;
}

}  // namespace

bool exec_begin(const std::string& text, bool batch, size_t room, exec_spawner spawn) {
    exec_state& s = g_exec;
    s = exec_state{};
    if (!split_command(text, s.command)) return false;
    s.active = true;
    s.batch = batch;
    s.spawn = spawn ? spawn : g_spawner;
    const command_words& c = s.command;
    size_t fixed = cost_of(c.words, 0, c.begin) + cost_of(c.words, c.end, c.words.size()) +
                   sizeof(char*);  // the vector's closing null pointer
    s.room = room > fixed ? room - fixed : 0;
    return true;
}

void exec_use_spawner(exec_spawner spawn) {
    g_spawner = spawn ? spawn : host_spawn_wait;
}

bool exec_active() {
    return g_exec.active;
}

void exec_file(const std::string& host_path) {
    exec_state& s = g_exec;
    if (!s.active) return;
    std::vector<std::string>& words = s.file_words;
    words.clear();
    add_file_words(words, host_path);
    size_t cost = cost_of(words, 0, words.size());
    // The batch so far runs first when this file would not fit beside it.
    if (!s.file_ends.empty() && s.used + cost > s.room) run_batch();
    for (std::string& word : words) s.pending.push_back(std::move(word));
    s.used += cost;
    s.file_ends.push_back(s.pending.size());
    if (!s.batch) run_batch();
}

void exec_file_without_path() {
    if (g_exec.active) cannot_run("its path on the host is not known");
}

void exec_finish() {
    if (g_exec.active && g_exec.batch) run_batch();
}

exec_counts exec_counted() {
    return g_exec.counts;
}
