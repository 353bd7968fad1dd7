// Fuzzes the option pass together with the item parse: the input, cut at NUL
// bytes, is the argument vector. No drive is mapped, so every search path the
// items build walks nothing and the disk is never touched; drive letters are
// still "found", so items without letters build their default lists.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "console/console.h"
#include "driver/items.h"
#include "driver/options.h"
#include "fuzz_input.h"
#include "fuzz_run.h"
#include "host/terminal.h"
#include "listing/destination.h"
#include "listing/template.h"
#include "search/drives.h"
#include "search/metaphone.h"

namespace {

bool from_current_directory(const std::string& piece) {
    for (const char* head : {"./", "../", ".\\", "..\\"}) {
        if (piece.rfind(head, 0) == 0) return true;
    }
    return piece == "." || piece == "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string messages;
    static std::string listing;
    static int waits = 0;
    static bool ready = [] {
        terminal_attach(-1);  // no key wait, no resize request reaches a terminal
        return true;
    }();
    (void)ready;

    fuzz_fresh_run(messages, listing, waits);
    g_local_drives_found = "CDE";
    g_lan_drives_found = "N";
    g_cdrom_drives_found = "R";

    std::vector<std::string> pieces = fuzz_pieces(data, size, '\0');
    // An item that names a place from the current directory would walk the
    // disk; the search fuzzer covers those inside a fixture of its own.
    for (const std::string& piece : pieces) {
        if (from_current_directory(piece)) return 0;
    }
    // The first piece's first byte chooses the diagnostics, as DEBUG would.
    g_debug = !pieces[0].empty() && (pieces[0][0] & 1);
    std::vector<char*> argv;
    static char program[] = "vek";
    argv.push_back(program);
    for (std::string& piece : pieces) argv.push_back(piece.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    option_pass(argc, argv.data());
    // A place on the host (from the root, or a word holding a "/") would walk
    // the disk.
    bool host_place = false;
    for (int i : g_item_args) {
        std::string item = argv[i];
        host_place =
            host_place || item[0] == '/' ||
            (item.find(':') == std::string::npos && item.find('/', 1) != std::string::npos);
    }
    if (!host_place) item_pass(argc, argv.data());
    if (!listing.empty()) __builtin_trap();  // no drive is mapped: nothing can be listed

    console_capture(nullptr, nullptr);
    listing_capture(nullptr);
    return 0;
}
