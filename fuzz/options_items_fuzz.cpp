// Fuzzes the option pass together with the item parse: the input, cut at NUL
// bytes, is the argument vector. No drive is mapped, so every search path the
// items build walks nothing and the disk is never touched; drive letters are
// still "found", so items without letters build their default lists.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/items.h"
#include "driver/options.h"
#include "driver/run_state.h"
#include "fuzz_input.h"
#include "host/terminal.h"
#include "listing/destination.h"
#include "listing/template.h"
#include "search/drives.h"
#include "search/metaphone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string messages;
    static std::string listing;
    static int waits = 0;
    static bool ready = [] {
        terminal_attach(-1);  // no key wait, no resize request reaches a terminal
        return true;
    }();
    (void)ready;

    // Every piece of state a run starts from, the same for every input.
    messages.clear();
    listing.clear();
    console_capture(&messages, &waits);
    listing_capture(&listing);
    reset_run_state();
    g_widths = template_widths{};
    g_sound_key[0] = '\0';
    g_page_lines = 0;
    g_reference_day = 728459;  // 15 June 1995
    g_local_drives_found = "CDE";
    g_lan_drives_found = "N";
    g_cdrom_drives_found = "R";

    std::vector<std::string> pieces = fuzz_pieces(data, size, '\0');
    // The first piece's first byte chooses the diagnostics, as DEBUG would.
    g_debug = !pieces[0].empty() && (pieces[0][0] & 1);
    std::vector<char*> argv;
    static char program[] = "vek";
    argv.push_back(program);
    for (std::string& piece : pieces) argv.push_back(piece.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    option_pass(argc, argv.data());
    item_pass(argc, argv.data());
    if (!listing.empty()) __builtin_trap();  // no drive is mapped: nothing can be listed

    console_capture(nullptr, nullptr);
    listing_capture(nullptr);
    return 0;
}
