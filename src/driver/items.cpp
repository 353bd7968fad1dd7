// The item pass: each argument that is no option becomes the current search
// item, and its search paths are walked before the next argument is read.
#include "driver/items.h"

#include <cstring>

#include "base/ascii.h"
#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"
#include "driver/options.h"
#include "host/start_point.h"
#include "search/drives.h"
#include "search/walk.h"

namespace {

// The drives of an item that names none: the default drives or the local ones,
// then the LAN drives and the CD-ROM drives when those are asked for.
std::string default_drive_list() {
    std::string list =
        g_settings.default_drives.empty() ? g_local_drives_found : g_settings.default_drives;
    if (g_settings.network_drives) list += g_lan_drives_found;
    if (g_settings.cd_drives) list += g_cdrom_drives_found;
    return list;
}

// Each letter once, where it first stands; blanks dropped. Only the blank: a
// tab or any other character counts as a drive letter.
std::string clean_drive_list(const std::string& letters) {
    std::string out;
    for (char c : letters) {
        if (c == ' ') continue;
        if (out.find(c) == std::string::npos) out += c;
    }
    return out;
}

void print_item_debug() {
    if (!g_debug) return;
    console_write("start_point=%s=\r\n", console_quoted(g_item.start_point).c_str());
    console_write("pattern----=%s=\r\n", console_quoted(g_item.file_spec).c_str());
    console_write("do_pattern-=%d=\r\n", g_item.do_pattern);
    wait_key();
}

void print_drives_line() {
    console_write("Drives %s will be searched.\r\n", console_quoted(g_item.drive_list).c_str());
}

void print_rejection(const std::string& rest) {
    console_write("ERROR IN SEARCH PARAMETER:\r\n");
    console_write("%s\r\n", console_quoted(rest).c_str());
    console_write("File search parameter does not specify beginning ");
    console_write("search directory.\r\n");
    console_write("BYPASSING THIS SEARCH REQUEST\r\n");
}

// The item's start names its own place: a drive of its own (E:C:\DIR\X.C) or
// a host directory that no drive holds. It is searched once, without a
// "Searching drive" line.
bool own_place() {
    const std::string& start = g_item.start_point;
    if (start.size() >= 2 && start[1] == ':') return true;
    return !g_item.host_dir.empty() && g_item.drive_list.empty();
}

// true when one of paths from index first on can be searched.
bool searchable_from(const std::vector<std::string>& paths, size_t first) {
    for (size_t i = first; i < paths.size(); ++i) {
        if (can_search(paths[i])) return true;
    }
    return false;
}

// The directory a drive's search path names, found with the names of the
// start point as typed: at each name an entry spelled exactly so wins over
// the first that equals it ignoring case. Empty when it cannot be found that
// way; the walk then finds the path as shown and says why it cannot.
std::string typed_host_dir(const std::string& path) {
    const std::string& typed = g_item.typed_start;
    if (typed.size() != g_item.start_point.size()) return {};
    std::string typed_path = path.substr(0, path.size() - typed.size()) + typed;
    std::string dir;
    if (host_search_path_dir(typed_path, dir) != dir_ok) return {};
    // The walk opens this path whole, which the system refuses past 4095
    // bytes: such a start is found again name by name from the search path.
    if (dir.size() > 4095) return {};
    return dir.empty() ? "/" : dir;
}

// Walks every search path of the item. When none of them can be searched,
// each says why right after its "Searching drive" line, and the run ends with
// 1; a start point missing on some drives but found on another is what a
// search of several drives expects, and says nothing. An item whose drive
// list is empty (":X") names nothing to search, which is said too.
void search_item_paths(search_walk& walk, const std::string& upper) {
    bool own = own_place();
    std::vector<std::string> paths = item_search_paths();
    if (paths.empty()) {
        console_write("Cannot search %s (no drive named)\r\n", console_quoted(upper).c_str());
        raise_exit_status(exit_not_used);
        return;
    }
    bool searched = false;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (!own)
            console_write("Searching drive %s\r\n", console_quoted(path.substr(0, 2)).c_str());
        std::string host_dir = g_item.host_dir.empty() ? typed_host_dir(path) : g_item.host_dir;
        int why = do_dir(walk, path, host_dir);
        if (why == 0) {
            searched = true;
        } else if (!searched && !searchable_from(paths, i + 1)) {
            console_write("Cannot search %s (%s)\r\n", console_quoted(path).c_str(),
                          why < 0 ? "no such drive" : std::strerror(why));
        }
    }
    if (!searched) raise_exit_status(exit_not_used);
}

// A place on the host: "./", "../", "." or ".." at the head of an item, a
// "/" at its head (the option pass took it for a place from the root), or,
// in an item without a drive, a "/" after its first character (src/,
// Documents/*.pdf), from the current directory as if "./" stood before it.
bool names_host_place(const std::string& text) {
    if (text == "." || text == ".." || text.rfind("./", 0) == 0 || text.rfind("../", 0) == 0) {
        return true;
    }
    if (!text.empty() && text[0] == '/') return true;
    return text.find(':') == std::string::npos && text.find('/', 1) != std::string::npos;
}

// A host place: the directory up to the last "/" or "\" (a last name "." or
// "..", or one that names an existing directory, belongs to it), searched as
// the drive whose root holds it and shown below that drive's letter, or shown
// as the host path when no drive holds it. The rest is the file-spec.
void parse_host_place(const std::string& typed) {
    std::string dir = typed;
    std::string spec;
    size_t cut = typed.find_last_of("/\\");
    if (cut != std::string::npos) {
        spec = typed.substr(cut + 1);
        dir = typed.substr(0, cut);
        if (cut == 0) dir = "/";
        std::string whole;
        if (spec == "." || spec == ".." || (!spec.empty() && host_typed_dir(typed, whole))) {
            dir = typed;
            spec.clear();
        }
    }
    g_item.host_dir = host_typed_place(dir);
    char letter = 0;
    std::vector<std::string> below;
    if (host_drive_holding(g_item.host_dir, letter, below)) {
        g_item.drive_list.assign(1, letter);
        for (const std::string& name : below) {
            g_item.start_point += '\\';
            g_item.start_point += upper_case(name);
        }
    } else {
        g_item.drive_list.clear();
        g_item.start_point = g_item.host_dir;
    }
    print_drives_line();
    g_item.file_spec = upper_case(spec);
    if (!g_item.file_spec.empty()) {
        g_item.do_pattern = 1;
        build_spec();
    }
}

}  // namespace

std::vector<std::string> item_search_paths() {
    const std::string& start = g_item.start_point;
    if (own_place()) return {start};
    std::vector<std::string> paths;
    for (char letter : g_item.drive_list) paths.push_back(std::string{letter, ':'} + start);
    return paths;
}

bool parse_item(const char* argument) {
    g_item.do_pattern = 0;
    g_item.start_point.clear();
    g_item.typed_start.clear();
    g_item.host_dir.clear();
    std::string text = upper_case(argument);
    if (names_host_place(text)) {
        parse_host_place(argument);
        print_item_debug();
        return true;
    }

    std::string letters;
    std::string rest;
    std::string typed_rest;  // rest as typed: upper-casing keeps every byte's place
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        letters = text.substr(0, colon);
        rest = text.substr(colon + 1);
        typed_rest = std::string(argument).substr(colon + 1);
        if (rest.empty()) rest.push_back('\\');
    } else {
        letters = default_drive_list();
        rest = text;
        typed_rest = argument;
    }
    g_item.drive_list = clean_drive_list(letters);
    print_drives_line();

    if (!rest.empty() && rest.back() == ':') rest += '\\';
    size_t slash = rest.rfind('\\');
    if (slash != std::string::npos) {
        g_item.file_spec = rest.substr(slash + 1);
        g_item.start_point = rest.substr(0, slash);
        g_item.typed_start = typed_rest.substr(0, slash);
        if (!g_item.file_spec.empty()) {
            g_item.do_pattern = 1;
            build_spec();
        }
    } else if (rest.size() >= 2 && rest[1] == ':') {
        // Nothing is searched for it: the run did not do all that was asked.
        print_rejection(rest);
        raise_exit_status(exit_not_used);
        return false;
    } else {
        g_item.file_spec = rest;
        g_item.do_pattern = 1;
        build_spec();
    }

    print_item_debug();
    return true;
}

void item_pass(int argc, char** argv) {
    // One walk for all the items: its threads are started once.
    search_walk_ptr walk = search_walk_create();
    for (int i : g_item_args) {
        if (i >= argc) break;
        // An empty argument names nothing to search and is passed over.
        if (argv[i][0] == '\0') continue;
        if (parse_item(argv[i])) search_item_paths(*walk, upper_case(argv[i]));
    }
}

void build_spec() {
    const std::string& spec = g_item.file_spec;
    if (spec.size() >= 2 && spec.front() == '[' && spec.back() == ']') {
        std::string list = spec.substr(1, spec.size() - 2);
        int stored = 0;
        size_t start = 0;
        while (start < list.size() && stored < max_patterns) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) {
                std::string piece = list.substr(start, comma - start);
                console_write("build_spec=%s=#%d\r\n", console_quoted(piece).c_str(), stored);
                g_item.patterns[stored++] = piece;
            }
            start = comma + 1;
        }
        if (stored > 0) {
            g_item.pattern_count = stored;
            return;
        }
        // A list without pieces keeps the file-spec without its "]" as its one pattern.
        g_item.patterns[0] = spec.substr(0, spec.size() - 1);
        g_item.pattern_count = 1;
        return;
    }
    g_item.patterns[0] = spec;
    g_item.pattern_count = 1;
}
