// Fuzzes the profile reader and the settings read with arbitrary bytes as vek.ini:
// every key lookup of a run, the number reader and the profile's drive map.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/run_state.h"
#include "host/drive_map.h"
#include "settings/profile.h"
#include "settings/settings.h"

namespace {

// The profile lives in a private temporary directory, rewritten for each input
// and removed at exit. Its relative drive paths resolve inside that directory.
std::string profile_dir;
std::string profile_file;

void remove_profile() {
    unlink(profile_file.c_str());
    rmdir(profile_dir.c_str());
}

const std::string& profile_path() {
    if (profile_file.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vek-profile-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        profile_dir = pattern;
        profile_file = profile_dir + "/vek.ini";
        atexit(remove_profile);
    }
    return profile_file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = profile_path();
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    if (size && fwrite(data, 1, size, file) != size) abort();
    fclose(file);

    reset_run_state();
    read_settings(path);
    load_drive_map(path);

    // Lookups with small output areas, and the number reader on every kind of value.
    for (size_t area : {size_t{1}, size_t{2}, size_t{16}}) {
        std::string out;
        int n = read_profile_string("display-format", "output-line", "NULL", out, area, path);
        if (n < 0 || static_cast<size_t>(n) >= area || out.size() != static_cast<size_t>(n)) {
            __builtin_trap();
        }
    }
    read_profile_int("user-exits", "pre-cmd", -7, path);
    read_profile_int("drives", "e", 7, path);
    return 0;
}
