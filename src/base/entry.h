// The records that travel through a search: one directory entry or archive
// member, where it came from, and the counters of the run.
#pragma once

#include <cstdint>
#include <string>

// Attribute bits of an entry; other bits are ignored everywhere.
enum : uint32_t {
    attr_read_only = 0x01,
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_directory = 0x10,
    attr_archived = 0x20,
};

// Where an entry handed to process_entry comes from.
enum class entry_kind { found, member, subdir };

struct file_entry;
struct raw_meta;

// Fetches the metadata of an entry read lazily: 0 when filled in, -1 when the
// entry could not be read any more (it vanished between the directory read and now).
using meta_loader = int (*)(file_entry& entry);

// One directory entry or archive member, as selection and listing see it.
struct file_entry {
    std::string name;         // name without directory part; empty for a subdir hand-off
    std::string member_path;  // an archive member's path as stored in its archive; else empty
    uint64_t size = 0;        // bytes; uncompressed size for a member; 0 for a directory
    uint16_t write_date = 0;  // packed date: day 0-4, month 5-8, year-1980 9-15
    uint16_t write_time = 0;  // packed time: seconds/2 0-4, minutes 5-10, hours 11-15
    uint32_t attributes = 0;  // attr_* bits; the directory bit is always valid
    uint32_t host_mode = 0;   // the host's type and permission bits (st_mode); 0 for a member
    // While set, size, write_date, write_time and the attribute bits other than
    // the directory bit are not read yet; entry_ensure_meta() fetches them.
    // The walk sets the three fields below for each entry it hands out; they
    // stay valid until it reads the next entry of the directory or leaves it,
    // which is why an entry's metadata is fetched before then or never.
    meta_loader load_meta = nullptr;
    // The open directory the lazy fetch reads relative to, as meta_dir gives
    // it (opening it when needed; -1 when it cannot be had); null: none.
    int (*meta_dir)(void* owner) = nullptr;
    void* meta_dir_owner = nullptr;
    const raw_meta* meta_ahead = nullptr;  // metadata read ahead of the walk, for the fetch
    // The host path of what the displayed path handed along with the entry
    // names (the directory walked, the archive, the subdirectory handed over),
    // without a trailing "/" (so "" for the host's /). Kept only while the
    // listing shows host paths; null otherwise. Owned by the walk or the
    // archive dispatch, valid while the entry is being processed.
    const std::string* host_path = nullptr;
};

// The directory the entry's lazy fetch reads relative to, or -1.
inline int entry_meta_dir_fd(const file_entry& entry) {
    return entry.meta_dir ? entry.meta_dir(entry.meta_dir_owner) : -1;
}

// Appends the host path of an entry below the directory dir (the host_path of
// an entry of kind found): the directory, "/" and the name.
inline void append_host_child(std::string& out, const std::string& dir, const std::string& name) {
    out += dir;
    out += '/';
    out += name;
}

// Makes sure the metadata of an entry is present: 0 when it is, -1 when it
// cannot be read (the caller then drops the entry).
inline int entry_ensure_meta(file_entry& entry) {
    if (!entry.load_meta) return 0;
    meta_loader load = entry.load_meta;
    entry.load_meta = nullptr;
    return load(entry);
}

// Counters of the run; they only grow.
struct run_stats {
    uint64_t dirs_processed = 0;   // subdirectories entered by the walk
    uint64_t files_processed = 0;  // entries examined by process_entry, members included
    uint64_t files_found = 0;      // entries that passed selection
    // Bytes of the entries counted in files_found, in 128 bits: members may
    // each claim up to 2^64 - 1 bytes, and no sum of them wraps.
    unsigned __int128 total_size = 0;
};
