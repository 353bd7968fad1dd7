// Finding a search path's directory on the host: the drive letter through the
// drive map, then each directory name looked up ignoring case (simple case
// folding, as names are compared everywhere).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Results of the directory search, in the codes the old system used.
enum dir_result {
    dir_ok = 0,
    dir_path_not_found = 3,
    dir_access_denied = 5,
    dir_invalid_drive = 15,
    dir_no_more_files = 18,
};

// The directory search code for a failed system call's errno.
int host_dir_error_code(int err);

// The names of a path below a drive's root, split at backslashes (and at
// slashes too with also_slash); empty names and "." are dropped and ".." takes
// back the name before it, never going above the root.
std::vector<std::string> split_drive_path(const std::string& text, bool also_slash = false);

// How many spellings of one name a lookup opens at most, over all the
// directories it looks the name up in.
constexpr size_t host_nocase_tries = 64;

// What host_open_dirs_nocase found: with rc dir_ok, fd is the last directory
// and stored holds every name as it is stored; else fd is the deepest
// directory reached, stored the names leading to it, and rc and error (the
// system's error number) say why the next name was not found there.
struct found_dirs {
    int fd = -1;
    std::vector<std::string> stored;
    int rc = dir_ok;
    int error = 0;
};

// Finds the directories names[0], names[0]/names[1], ... up to count names
// below the open directory start_fd, which it takes over (the result's fd is
// the caller's). At each name the entry spelled exactly as given is tried
// first, then every entry equal to it ignoring case, in directory order; a
// spelling whose names below it cannot all be found gives way to the next
// one, and the first full path wins. Links are followed.
found_dirs host_open_dirs_nocase(int start_fd, const std::vector<std::string>& names, size_t count);

// Opens the directory of a search path (E: or E:\DOCS\OLD, also E:DOCS):
// dir_ok with fd, else a dir_result code, with *error (when given) the
// system's error number, or 0 for dir_invalid_drive: the letter names no
// directory. With host_dir, also the directory's host path, as
// host_search_path_dir gives it but "/" for the root.
int host_open_search_path(const std::string& path, int& fd, int* error = nullptr,
                          std::string* host_dir = nullptr);

// Opens a host directory by its path, as typed places are searched: dir_ok
// with fd, else a dir_result code with *error (when given) the system's error number.
int host_open_dir_path(const std::string& dir, int& fd, int* error = nullptr);

// The host path of a search path's directory, found as host_open_search_path
// finds it: the drive's root made absolute, with single slashes and no
// trailing one ("" for /), then "/" and each directory name as it is stored.
// dir_ok, else a dir_result code.
int host_search_path_dir(const std::string& path, std::string& host_dir);

// The host path of a listing file name: a name that begins with a drive letter
// and a colon is taken below that drive's root, its directories found ignoring
// case and the file name kept as typed; any other name is a host path as it
// stands. False when the name's drive letter names no drive.
bool host_listing_path(const std::string& name, std::string& host_path);

// A directory typed on the host, from the current directory ("./docs", "..",
// "../src/lib") or from the root ("/usr/share"); "/" and "\\" both separate:
// its absolute path as the system resolves it, with no link, "." or ".." left. Each name is looked
// up as a start point is (the exact name first, then ignoring case; links followed). The names that
// cannot be found follow the found part as typed, so that opening the result fails with the
// system's reason. When the current directory cannot be named, the place is given back as typed.
std::string host_typed_place(const std::string& typed);

// true when every name of a typed place is found as host_typed_place finds
// them and the place is a directory, with its resolved path in dir.
bool host_typed_dir(const std::string& typed, std::string& dir);

// true when name (one name, no "/") is an entry of the root directory, of any
// type, exactly as written.
bool host_root_has_entry(const std::string& name);

// The drive whose root holds the absolute, resolved host directory dir (the
// longest such root; the first letter among equal ones): true with its letter
// and the names below its root ("" for the root itself); false when none does.
bool host_drive_holding(const std::string& dir, char& letter, std::vector<std::string>& below);
