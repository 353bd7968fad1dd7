// Start points and listing file names typed by the user, found on a case-sensitive
// host one name at a time.
#include "host/start_point.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "host/dir_io.h"
#include "host/drive_map.h"

int host_dir_error_code(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return dir_path_not_found;
        default:
            return dir_access_denied;
    }
}

std::vector<std::string> split_drive_path(const std::string& text, bool also_slash) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\\' && !(also_slash && text[end] == '/')) ++end;
        std::string part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

namespace {

// What is known at one name of a lookup, for the directory it is looked up in.
struct name_level {
    bool exact_tried = false;
    bool listed = false;
    // The directory being read for entries equal to the name ignoring case,
    // while it may hold more; null before and after.
    DIR* stream = nullptr;
    // Such entries read ahead, in directory order, and the next one to try.
    std::vector<std::string> variants;
    size_t next = 0;
    // The most telling errno of the tries that failed here, 0 before any.
    int error = 0;
};

// Names below this many are looked up with their directory left open, read
// only as far as the spellings tried; deeper ones read it to the end and
// close it, so that a deep lookup holds no more descriptors than this.
constexpr size_t streams_held = 16;

// Keeps the first failure, unless a later one says more than "not found".
void note_error(int& kept, int err) {
    if (kept == 0 || (host_dir_error_code(kept) == dir_path_not_found &&
                      host_dir_error_code(err) != dir_path_not_found)) {
        kept = err;
    }
}

void close_stream(name_level& level) {
    if (level.stream) closedir(level.stream);
    level.stream = nullptr;
}

void open_stream(int dir_fd, name_level& level) {
    level.listed = true;
    int list_fd = openat(dir_fd, ".", host_dir_open_flags);
    if (list_fd < 0) {
        note_error(level.error, errno);
        return;
    }
    level.stream = fdopendir(list_fd);
    if (!level.stream) {
        note_error(level.error, errno);
        close(list_fd);
    }
}

// The next entry of the stream equal to name ignoring case, other than name
// itself; false at the end, where the stream is closed.
bool read_variant(name_level& level, const std::string& name, std::string& variant) {
    while (level.stream) {
        errno = 0;
        struct dirent* d = readdir(level.stream);
        if (!d) {
            if (errno != 0) note_error(level.error, errno);
            close_stream(level);
            return false;
        }
        if (name == d->d_name || !equal_folded(d->d_name, name)) continue;
        variant = d->d_name;
        return true;
    }
    return false;
}

// Reads the variants left in the stream, as many as may still be tried, and closes it.
void drain_stream(name_level& level, const std::string& name, size_t limit) {
    std::string variant;
    while (level.variants.size() - level.next < limit && read_variant(level, name, variant)) {
        level.variants.push_back(std::move(variant));
    }
    close_stream(level);
}

// The next spelling of name to open in dir_fd: the name as typed, then its
// variants; false when none is left or the name's tries are used up.
bool next_spelling(int dir_fd, const std::string& name, name_level& level, size_t& tries,
                   std::string& spelling) {
    if (dir_fd < 0 || tries >= host_nocase_tries) return false;
    if (!level.exact_tried) {
        level.exact_tried = true;
        // A slash is no part of any name here; taken as a path it would skip the lookup.
        if (name.find('/') != std::string::npos) {
            level.listed = true;
            level.error = ENOENT;
            return false;
        }
        spelling = name;
    } else if (level.next < level.variants.size()) {
        spelling = level.variants[level.next++];
    } else {
        if (!level.listed) open_stream(dir_fd, level);
        if (!read_variant(level, name, spelling)) return false;
    }
    ++tries;
    return true;
}

// The directory reached from start_fd through the stored names, which are
// single names, so that the system walks them as the lookup did.
int reopen_below(int start_fd, const std::vector<std::string>& stored) {
    if (stored.empty()) return start_fd;
    std::string path;
    for (const std::string& name : stored) {
        if (!path.empty()) path += '/';
        path += name;
    }
    return openat(start_fd, path.c_str(), host_dir_open_flags);
}

}  // namespace

found_dirs host_open_dirs_nocase(int start_fd, const std::vector<std::string>& names,
                                 size_t count) {
    found_dirs best;
    best.fd = start_fd;
    if (count == 0) return best;
    best.rc = dir_path_not_found;
    best.error = ENOENT;
    bool have_best = false;
    std::vector<name_level> levels(count);
    // Tries per name over the whole lookup, so that a tree of case variants
    // costs at most host_nocase_tries opens per name, never their product.
    std::vector<size_t> tries(count, 0);
    std::vector<std::string> stored;
    // The directory names[level] is looked up in: start_fd, or one owned here.
    int dir = start_fd;
    size_t level = 0;
    for (;;) {
        std::string spelling;
        if (next_spelling(dir, names[level], levels[level], tries[level], spelling)) {
            int child = openat(dir, spelling.c_str(), host_dir_open_flags);
            if (child < 0) {
                note_error(levels[level].error, errno);
                continue;
            }
            stored.push_back(std::move(spelling));
            if (dir != start_fd) close(dir);
            if (level + 1 == count) {
                for (name_level& each : levels) close_stream(each);
                if (best.fd != start_fd && best.fd >= 0) close(best.fd);
                close(start_fd);
                return {child, std::move(stored), dir_ok, 0};
            }
            if (level >= streams_held) {
                drain_stream(levels[level], names[level], host_nocase_tries - tries[level]);
            }
            dir = child;
            ++level;
            close_stream(levels[level]);
            levels[level] = name_level{};
            continue;
        }
        // names[level] is nowhere below this branch: the deepest such place
        // is what the lookup gives back when no branch has every name.
        close_stream(levels[level]);
        if (!have_best || level > best.stored.size()) {
            if (best.fd != start_fd && best.fd >= 0) close(best.fd);
            int err = levels[level].error ? levels[level].error : ENOENT;
            best = {dir, stored, host_dir_error_code(err), err};
            have_best = true;
        } else if (dir != start_fd && dir >= 0) {
            close(dir);
        }
        if (level == 0) break;
        --level;
        stored.pop_back();
        dir = reopen_below(start_fd, stored);
    }
    if (best.fd != start_fd) close(start_fd);
    return best;
}

namespace {

// The drive's root as an absolute path with single slashes and no trailing
// one ("" for /): "." names are dropped, ".." kept, as the profile wrote them.
std::string clean_root(const std::string& root) {
    std::string text = root;
    if (text.empty() || text[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        text = std::string(cwd ? cwd : "") + "/" + text;
        free(cwd);
    }
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (end > start && text.compare(start, end - start, ".") != 0) {
            out += '/';
            out.append(text, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

// Opens the directory of a search path; with stored set, also gives its host
// path with the names as they are stored (see host_search_path_dir).
int open_search_path(const std::string& path, int& fd, std::string* stored, int* error) {
    fd = -1;
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    std::string root;
    if (path.size() < 2 || path[1] != ':' || !host_drive_root(path[0], root)) {
        return dir_invalid_drive;
    }
    int current = open(root.c_str(), host_dir_open_flags);
    if (current < 0) {
        // A root that is no directory names no drive; one that is there but
        // cannot be opened has a reason of its own.
        if (errno == ENOENT || errno == ENOTDIR) return dir_invalid_drive;
        why = errno;
        return host_dir_error_code(errno);
    }
    std::vector<std::string> parts = split_drive_path(path.substr(2));
    found_dirs found = host_open_dirs_nocase(current, parts, parts.size());
    if (found.rc != dir_ok) {
        close(found.fd);
        why = found.error;
        return found.rc;
    }
    if (stored) {
        *stored = clean_root(root);
        for (const std::string& name : found.stored) {
            *stored += '/';
            *stored += name;
        }
    }
    fd = found.fd;
    return dir_ok;
}

}  // namespace

int host_open_search_path(const std::string& path, int& fd, int* error, std::string* host_dir) {
    int rc = open_search_path(path, fd, host_dir, error);
    if (rc == dir_ok && host_dir && host_dir->empty()) *host_dir = "/";
    return rc;
}

int host_open_dir_path(const std::string& dir, int& fd, int* error) {
    fd = open(dir.c_str(), host_dir_open_flags);
    if (fd >= 0) return dir_ok;
    if (error) *error = errno;
    return host_dir_error_code(errno);
}

int host_search_path_dir(const std::string& path, std::string& host_dir) {
    int fd = -1;
    int rc = open_search_path(path, fd, &host_dir, nullptr);
    if (fd >= 0) close(fd);
    return rc;
}

bool host_listing_path(const std::string& name, std::string& host_path) {
    char letter = ascii_upper(name.empty() ? '\0' : name[0]);
    if (name.size() < 2 || name[1] != ':' || letter < 'A' || letter > 'Z') {
        host_path = name;
        return true;
    }
    std::string root;
    if (!host_drive_root(name[0], root)) return false;
    std::vector<std::string> parts = split_drive_path(name.substr(2), true);
    host_path = root;
    // The directories found ignoring case; the file name, and every name
    // after one that is not found, as typed.
    std::vector<std::string> stored;
    int fd = open(root.c_str(), host_dir_open_flags);
    if (fd >= 0) {
        found_dirs found = host_open_dirs_nocase(fd, parts, parts.empty() ? 0 : parts.size() - 1);
        close(found.fd);
        stored = std::move(found.stored);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (host_path.empty() || host_path.back() != '/') host_path += '/';
        host_path += i < stored.size() ? stored[i] : parts[i];
    }
    return true;
}

namespace {

// The path of an open directory as the system knows it, "" when it cannot say.
std::string open_dir_path(int fd) {
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink(link.c_str(), path.data(), path.size());
        if (n <= 0 || path[0] != '/') return {};
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The names of a path split at any of separators; empty names and "." are
// dropped, ".." kept.
std::vector<std::string> path_names(const std::string& typed, const char* separators) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= typed.size()) {
        size_t end = typed.find_first_of(separators, start);
        if (end == std::string::npos) end = typed.size();
        std::string name = typed.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

}  // namespace

namespace {

// Looks up the names of a typed place one at a time, from "/" when it begins
// with "/", else from the current directory: its resolved path, with the
// names that could not be found following as typed; all_found tells whether
// every name was found.
std::string resolve_typed_place(const std::string& typed, bool& all_found) {
    std::vector<std::string> names = path_names(typed, "/\\");
    bool from_root = !typed.empty() && typed[0] == '/';
    int fd = open(from_root ? "/" : ".", host_dir_open_flags);
    size_t found = 0;
    if (fd >= 0) {
        found_dirs dirs = host_open_dirs_nocase(fd, names, names.size());
        fd = dirs.fd;
        found = dirs.stored.size();
    }
    all_found = fd >= 0 && found == names.size();
    std::string dir = fd >= 0 ? open_dir_path(fd) : std::string();
    if (fd >= 0) close(fd);
    // The current directory cannot be opened or named (removed, or no /proc):
    // the place as typed, which the system still finds from it.
    if (dir.empty()) {
        all_found = false;
        return typed;
    }
    for (size_t i = found; i < names.size(); ++i) {
        if (dir.back() != '/') dir += '/';
        dir += names[i];
    }
    return dir;
}

}  // namespace

std::string host_typed_place(const std::string& typed) {
    bool all_found = false;
    return resolve_typed_place(typed, all_found);
}

bool host_typed_dir(const std::string& typed, std::string& dir) {
    bool all_found = false;
    std::string resolved = resolve_typed_place(typed, all_found);
    if (all_found) dir = resolved;
    return all_found;
}

bool host_root_has_entry(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return false;
    }
    struct stat st;
    return fstatat(AT_FDCWD, ("/" + name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool host_drive_holding(const std::string& dir, char& letter, std::vector<std::string>& below) {
    size_t best = 0;
    bool held = false;
    if (dir.empty() || dir[0] != '/') return false;
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::string root;
        if (!host_drive_root(c, root)) continue;
        // The root as the system resolves it, as dir is.
        char* resolved = realpath(root.c_str(), nullptr);
        if (!resolved) continue;
        std::string real = resolved;
        free(resolved);
        if (real == "/") real.clear();
        bool holds = dir.compare(0, real.size(), real) == 0 &&
                     (dir.size() == real.size() || dir[real.size()] == '/');
        if (!holds || (held && real.size() + 1 <= best)) continue;
        held = true;
        best = real.size() + 1;
        letter = c;
        below = path_names(dir.substr(real.size()), "/");
    }
    return held;
}
