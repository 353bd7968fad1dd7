// The profile keys, read one after the other into g_settings. A text key
// that is missing, or reads NULL in any case, leaves its field at its start value.
#include "settings/settings.h"

#include <vector>

#include "archive/archive_types.h"
#include "base/ascii.h"
#include "base/run_state.h"
#include "console/console.h"
#include "host/processors.h"
#include "host/program_path.h"
#include "listing/name_style.h"
#include "listing/template.h"
#include "settings/profile.h"

namespace {

// The reader hands back at most 255 bytes of a value.
constexpr size_t value_area = 256;

// How a text key's value goes into its field.
enum text_case { upper, as_typed };

// 1 with the value in out when the key gives one; 0 when it is missing or NULL.
int read_text(const char* section, const char* key, text_case casing, std::string& out,
              const std::string& profile_path) {
    std::string value;
    read_profile_string(section, key, "NULL", value, value_area, profile_path);
    std::string upper_value = upper_case(value);
    if (upper_value == "NULL") return 0;
    out = casing == upper ? upper_value : value;
    return 1;
}

// The walk threads when the profile names none: one per processor the program
// may run on, up to sixteen.
int default_walk_threads() {
    int processors = host_processor_count();
    return processors > 16 ? 16 : processors;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The patterns of skip-dirs, separated by blanks and tabs. A pattern with a
// "/" or "\" names a path, which no directory name matches: it is said and
// left out, as --skip-dir refuses it.
void split_skip_patterns(const std::string& text, std::vector<std::string>& out) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(" \t", at);
        if (end == std::string::npos) end = text.size();
        if (end > at) {
            std::string pattern = text.substr(at, end - at);
            if (pattern.find_first_of("/\\") == std::string::npos) {
                out.push_back(std::move(pattern));
            } else {
                console_write("Unknown skip-dirs pattern %s ignored\r\n",
                              console_quoted(pattern).c_str());
            }
        }
        at = end + 1;
    }
}

}  // namespace

void read_drive_table(const std::string& profile_path, drive_table& table) {
    table = drive_table{};
    std::string base = directory_of(profile_path);
    for (int i = 0; i < 26; ++i) {
        std::string key(1, static_cast<char>('A' + i));
        std::string value;
        read_profile_string("drives", key, "NULL", value, value_area, profile_path);
        if (value.empty() || equal_ignoring_case(value, "NULL")) continue;
        drive_setting& drive = table.letters[i];
        if (value == "~" || value.rfind("~/", 0) == 0) {  // below the user's home
            std::string home = host_home_dir();
            if (!home.empty()) value.replace(0, 1, home);
        }
        if (value[0] != '/') {  // relative to the profile's directory
            drive.root = base;
            drive.root += '/';
        }
        drive.root += value;
        std::string fs_name;
        read_profile_string("file-systems", key, "NULL", fs_name, value_area, profile_path);
        drive.fs_name = upper_case(fs_name);
        drive.fs_name_from_mounts = drive.fs_name == "NULL";
        if (drive.fs_name_from_mounts) drive.fs_name.clear();
    }
}

void load_drive_map(const std::string& profile_path) {
    drive_table table;
    read_drive_table(profile_path, table);
    host_load_drive_map(table);
}

void read_settings(const std::string& profile_path) {
    run_settings& s = g_settings;
    if (read_text("display-format", "output-line", upper, s.out_format, profile_path)) {
        prepare_template();
        s.template_state = 2;
    }
    // Commands and the listing file name keep their case: the host's commands and
    // file names are case-sensitive.
    read_text("user-exits", "pre-cmd", as_typed, s.pre_cmd, profile_path);
    read_text("user-exits", "post-cmd", as_typed, s.post_cmd, profile_path);
    read_text("defaults", "default-drives", upper, s.default_drives, profile_path);
    if (read_text("defaults", "output-file", as_typed, s.output_file_name, profile_path)) {
        s.output_to_file = 1;
    }
    s.network_drives = read_profile_int("defaults", "network-drives", 0, profile_path);
    s.cd_drives = read_profile_int("defaults", "cd-drives", 0, profile_path);
    s.compressed_search = read_profile_int("defaults", "compressed-search", 0, profile_path);
    std::string types;
    if (read_text("defaults", "archive-types", upper, types, profile_path)) {
        std::vector<std::string> unknown;
        s.archive_types = archive_types_parse(types, unknown);
        for (const std::string& word : unknown) {
            console_write("Unknown archive type %s ignored\r\n", console_quoted(word).c_str());
        }
    }
    // Archives inside archives, down to this many levels; a value that is not
    // one of 1 to 8 reads the archives found only, as no key does.
    int depth = read_profile_int("defaults", "archive-depth", 1, profile_path);
    s.archive_depth = depth < 1 || depth > 8 ? 1 : depth;
    // A thread count below one reads nothing ahead; more than 64 gain nothing.
    int threads =
        read_profile_int("defaults", "walk-threads", default_walk_threads(), profile_path);
    s.walk_threads = threads < 1 ? 1 : threads > 64 ? 64 : threads;
    s.show_errors = read_profile_int("defaults", "show-errors", 0, profile_path);
    // Names beginning with a period are the host's hidden entries, listed
    // unless the profile says skip; any other value lists them.
    std::string dot_names;
    s.skip_dot_names =
        read_text("defaults", "dot-names", upper, dot_names, profile_path) && dot_names == "SKIP";
    // When names are coloured, as --color says it: auto, always or never.
    std::string color;
    if (read_text("defaults", "color", upper, color, profile_path) &&
        !color_when_of(color, s.color)) {
        console_write("Unknown color %s ignored\r\n", console_quoted(color).c_str());
    }
    std::string skip_dirs;
    if (read_text("defaults", "skip-dirs", as_typed, skip_dirs, profile_path))
        split_skip_patterns(skip_dirs, s.skip_dirs);
}
