// The item pass: each argument that is no option becomes the current search
// item, and its search paths are walked before the next argument is read.
#include "driver/items.h"

#include "console/console.h"
#include "driver/options.h"
#include "driver/run_state.h"
#include "search/drives.h"
#include "search/walk.h"

namespace {

std::string upper_case(const char* text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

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

void print_rejection(const std::string& rest) {
    console_write("ERROR IN SEARCH PARAMETER:\r\n");
    console_write("%s\r\n", rest.c_str());
    console_write("File search parameter does not specify beginning ");
    console_write("search directory.\r\n");
    console_write("BYPASSING THIS SEARCH REQUEST\r\n");
}

void search_item_paths() {
    bool own_drive = g_item.start_point.size() >= 2 && g_item.start_point[1] == ':';
    for (const std::string& path : item_search_paths()) {
        if (!own_drive) console_write("Searching drive %s\r\n", path.substr(0, 2).c_str());
        do_dir(path);
    }
}

}  // namespace

std::vector<std::string> item_search_paths() {
    const std::string& start = g_item.start_point;
    if (start.size() >= 2 && start[1] == ':') return {start};
    std::vector<std::string> paths;
    for (char letter : g_item.drive_list) paths.push_back(std::string{letter, ':'} + start);
    return paths;
}

bool parse_item(const char* argument) {
    g_item.do_pattern = 0;
    g_item.start_point.clear();
    std::string text = upper_case(argument);

    std::string letters;
    std::string rest;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        letters = text.substr(0, colon);
        rest = text.substr(colon + 1);
        if (rest.empty()) rest.push_back('\\');
    } else {
        letters = default_drive_list();
        rest = text;
    }
    g_item.drive_list = clean_drive_list(letters);
    console_write("Drives %s will be searched.\r\n", g_item.drive_list.c_str());

    if (!rest.empty() && rest.back() == ':') rest += '\\';
    size_t slash = rest.rfind('\\');
    if (slash != std::string::npos) {
        g_item.file_spec = rest.substr(slash + 1);
        g_item.start_point = rest.substr(0, slash);
        if (!g_item.file_spec.empty()) {
            g_item.do_pattern = 1;
            build_spec();
        }
    } else if (rest.size() >= 2 && rest[1] == ':') {
        print_rejection(rest);
        return false;
    } else {
        g_item.file_spec = rest;
        g_item.do_pattern = 1;
        build_spec();
    }

    if (g_debug) {
        console_write("start_point=%s=\r\n", g_item.start_point.c_str());
        console_write("pattern----=%s=\r\n", g_item.file_spec.c_str());
        console_write("do_pattern-=%d=\r\n", g_item.do_pattern);
        wait_key();
    }
    return true;
}

void item_pass(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // An empty argument names nothing to search and is passed over.
        if (argv[i][0] == '\0' || argv[i][0] == '/' || is_template_arg(i)) continue;
        if (parse_item(argv[i])) search_item_paths();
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
                console_write("build_spec=%s=#%d\r\n", piece.c_str(), stored);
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
