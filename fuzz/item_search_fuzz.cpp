// Fuzzes whole searches: the input, cut at NUL bytes, is the argument vector of
// a run over a small fixed tree mapped as drives E and F. Start points are
// looked up, patterns and filters meet real entries, and the lines are built;
// the tree is only read. Items may also name places from the current
// directory ("./", "../"): the run starts three levels below the fixture's
// own temporary directory, and inputs that climb further, or that name a
// place from the root, are not searched, so that no run walks the machine's
// own trees.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "console/console.h"
#include "driver/items.h"
#include "driver/options.h"
#include "fuzz_input.h"
#include "fuzz_run.h"
#include "host/drive_map.h"
#include "host/terminal.h"
#include "listing/destination.h"
#include "listing/template.h"
#include "search/drives.h"
#include "search/metaphone.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

fs::path tree_root;

void remove_tree() {
    std::error_code ec;
    fs::remove_all(tree_root, ec);
}

void make_file(const fs::path& path, size_t size, time_t mtime) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) abort();
    std::string bytes(size, 'x');
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
    close(fd);
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The tree, its profile and the drive map, made once per process.
void make_tree() {
    std::string pattern = (fs::temp_directory_path() / "vek-search-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    tree_root = pattern;
    atexit(remove_tree);
    fs::path t = tree_root / "t";
    fs::create_directories(t / "DOCS" / "OLD");
    fs::create_directories(t / "Mixed Case");
    fs::create_directories(t / ".hidden");
    make_file(t / "DOCS" / "README.TXT", 100, 795276128);        // 1995-03-15
    make_file(t / "DOCS" / "OLD" / "letter.doc", 7, 770464800);  // 1994-06-01
    make_file(t / "Mixed Case" / "Smyth.c", 0, 1057320000);      // 2003-07-04
    make_file(t / ".hidden" / "y", 1, 795276128);
    make_file(t / "NOT.ZIP", 30, 795276128);
    make_file(t / "NOT.LZH", 30, 795276128);
    chmod((t / "DOCS" / "OLD" / "letter.doc").c_str(), 0444);
    fs::create_directory_symlink("DOCS", t / "link");
    FILE* ini = fopen((tree_root / "vek.ini").c_str(), "w");
    if (!ini) abort();
    fprintf(ini, "[drives]\nE=t\nF=t/DOCS\n[file-systems]\nE=HPFS\nF=FAT\n");
    fclose(ini);
    load_drive_map((tree_root / "vek.ini").string());
    setenv("TZ", "UTC", 1);
    if (chdir((t / "DOCS" / "OLD").c_str()) != 0) abort();
}

// More than three ".." in an argument could climb out of the fixture.
bool climbs_out(const std::string& piece) {
    int ups = 0;
    for (size_t at = piece.find(".."); at != std::string::npos; at = piece.find("..", at + 2))
        ++ups;
    return ups > 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string messages;
    static std::string listing;
    static int waits = 0;
    static bool ready = [] {
        terminal_attach(-1);  // no key wait, no resize request reaches a terminal
        make_tree();
        return true;
    }();
    (void)ready;

    std::vector<std::string> pieces = fuzz_pieces(data, size, '\0');
    for (const std::string& piece : pieces) {
        if (climbs_out(piece)) return 0;
    }
    fuzz_fresh_run(messages, listing, waits);
    find_drives();

    g_debug = !pieces[0].empty() && (pieces[0][0] & 1);
    std::vector<char*> argv;
    static char program[] = "vek";
    argv.push_back(program);
    for (std::string& piece : pieces) argv.push_back(piece.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    option_pass(argc, argv.data());
    // A place from the root would walk the machine's own trees.
    bool from_root = false;
    for (int i : g_item_args) from_root = from_root || argv[i][0] == '/';
    if (!from_root) item_pass(argc, argv.data());
    // Six files can be found, each once per search path: never more lines than that.
    if (g_stats.files_found > 16 * static_cast<uint64_t>(argc) + 16) __builtin_trap();

    console_capture(nullptr, nullptr);
    listing_capture(nullptr);
    return 0;
}
