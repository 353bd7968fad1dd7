// The profile keys, read one after the other into g_settings. A text key
// that is missing, or reads NULL in any case, leaves its field at its start value.
#include "settings/settings.h"

#include <sched.h>
#include <unistd.h>

#include "base/run_state.h"
#include "listing/template.h"
#include "settings/profile.h"

namespace {

// The reader hands back at most 255 bytes of a value.
constexpr size_t value_area = 256;

std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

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
// may run on, up to eight.
int default_walk_threads() {
    cpu_set_t allowed;
    long processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 1) return 1;
    return processors > 8 ? 8 : static_cast<int>(processors);
}

}  // namespace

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
    // A thread count below one reads nothing ahead; more than 64 gain nothing.
    int threads =
        read_profile_int("defaults", "walk-threads", default_walk_threads(), profile_path);
    s.walk_threads = threads < 1 ? 1 : threads > 64 ? 64 : threads;
}
