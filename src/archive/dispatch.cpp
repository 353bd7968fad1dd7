#include "archive/dispatch.h"

#include <iterator>

#include "archive/archive_types.h"
#include "archive/libarchive_reader.h"
#include "archive/nesting.h"
#include "base/exit_status.h"
#include "base/run_state.h"
#include "console/console.h"
#include "host/archive_file.h"
#include "host/charset.h"
#include "host/drive_map.h"
#include "host/libarchive_calls.h"
#include "host/malloc_arenas.h"

namespace {

// The run has said that libarchive cannot be loaded.
bool libarchive_failure_said = false;
[[maybe_unused]] const int registered = register_reset([] { libarchive_failure_said = false; });

// The types that libarchive reads, a bit each as in archive_types().
uint64_t libarchive_types() {
    static const uint64_t set = [] {
        uint64_t bits = 0;
        const std::vector<archive_type>& types = archive_types();
        for (size_t row = 0; row < types.size(); ++row) {
            if (libarchive_reads(types[row].reader)) bits |= uint64_t{1} << row;
        }
        return bits;
    }();
    return set;
}

// Whether set holds a type the LZH reader reads.
bool reads_lzh(uint64_t set) {
    const std::vector<archive_type>& types = archive_types();
    for (size_t row = 0; row < types.size(); ++row) {
        if ((set >> row & 1) != 0 && types[row].reader == archive_reader::lzh) return true;
    }
    return false;
}

// The types of the run, whether or not they can be read.
uint64_t run_archive_types() {
    if (g_settings.compressed_search == 0 || g_filters.dirs_only != 0) return 0;
    return g_settings.archive_types;
}

// The suffixes of the types of set, blank-separated.
std::string suffixes_of(uint64_t set) {
    std::string list;
    const std::vector<archive_type>& types = archive_types();
    for (size_t row = 0; row < types.size(); ++row) {
        if ((set >> row & 1) == 0) continue;
        if (!list.empty()) list += ' ';
        list += types[row].suffix;
    }
    return list;
}

// The host path of an entry below a displayed directory path (E:\DOCS), for a
// caller that has no open directory; false when the drive is not mapped.
bool host_entry_path(const std::string& dir_path, const std::string& name, std::string& path) {
    // Needs at least a letter and a colon. "E:\DOCS" and "A.ZIP" give the root of E followed by
    // "/DOCS/A.ZIP"; plain "E:" skips the loop and gives the root and "/A.ZIP".
    if (dir_path.size() < 2 || dir_path[1] != ':') return false;
    if (!host_drive_root(dir_path[0], path)) return false;
    for (size_t i = 2; i < dir_path.size(); ++i) {
        path += dir_path[i] == '\\' ? '/' : dir_path[i];
    }
    path += '/';
    path += name;
    return true;
}

// Opens the archive open_name of dir_fd as type and hands its members to sink.
archive_read read_archive(int dir_fd, const std::string& open_name, const archive_type& type,
                          const std::string& archive_path, file_entry& scratch, member_sink sink,
                          void* sink_context, const nest_setup& nest) {
    archive_file file;
    int rc = archive_file_open(dir_fd, open_name, file);
    if (rc == archive_file_no_descriptors) return archive_read::no_descriptors;
    if (rc != 0) return archive_read::done;
    archive_source source = archive_file_source(file);
    read_archive_nested(source, type.reader, archive_path, scratch, sink, sink_context, nest);
    archive_file_close(file);
    return archive_read::done;
}

// Context of keep_member. It refers to the caller's list, so that list must outlive the read;
// too_many stays set once the limit is passed.
struct kept_members {
    member_list& members;
    size_t max = 0;
    bool too_many = false;
};

void keep_member(void* context, const std::string& archive_path, file_entry& member) {
    auto& kept = *static_cast<kept_members*>(context);
    if (kept.too_many) return;
    member_list& list = kept.members;
    if (list.members.size() == kept.max) {
        kept.too_many = true;
        list = {};
        return;
    }
    member_record record;
    // The path of an inner archive, as the reading began with none.
    record.inner_len = static_cast<uint32_t>(archive_path.size());
    list.text += archive_path;
    record.name_at = list.text.size();
    record.name_len = member.name.size();
    list.text += member.name;
    record.path_at = list.text.size();
    record.path_len = member.member_path.size();
    list.text += member.member_path;
    record.size = member.size;
    record.write_date = member.write_date;
    record.write_time = member.write_time;
    record.attributes = member.attributes;
    list.members.push_back(record);
}

// The members' host path is the archive's; built only when it is shown.
void set_member_host_path(const file_entry& entry, std::string& archive_host, file_entry& scratch) {
    // Leaves scratch without a host path when the entry has none. Otherwise scratch points into
    // archive_host, which the caller must keep alive as long as scratch is in use.
    if (!entry.host_path) return;
    append_host_child(archive_host, *entry.host_path, entry.name);
    scratch.host_path = &archive_host;
}

}  // namespace

int archive_wanted(std::string_view name) {
    archive_type type;
    uint64_t types = archive_types_wanted();
    return types != 0 && archive_type_of(name, types, type);
}

void archive_prepare_reading() {
    uint64_t types = run_archive_types();
    if (types == 0) return;
    // libarchive is loaded here, on the thread that sets the walk up, and
    // not by the first reading thread that meets such an archive.
    uint64_t needs_libarchive = types & libarchive_types();
    if (needs_libarchive != 0 && host_libarchive() == nullptr && !libarchive_failure_said) {
        libarchive_failure_said = true;
        console_write("Cannot load libarchive (%s): archives of type %s are not read\r\n",
                      console_quoted(host_libarchive_failure()).c_str(),
                      suffixes_of(needs_libarchive).c_str());
        raise_exit_status(exit_not_used);
    }
    // Archives inside an LZH packed -lh5- to -lh7- are decoded by libarchive,
    // which the LZH listing itself does without: loaded here too, quietly.
    if (needs_libarchive == 0 && archive_depth_wanted() > 1 && reads_lzh(types)) host_libarchive();
    // Shift-JIS for LZH names (code page 437, for ZIP names, is a table of our own).
    static const char* const charsets[] = {"CP932"};
    charset_preload(charsets, std::size(charsets));
    // A decompressor's window takes up to 64 MiB; a stream's window 320 KiB.
    if (archive_depth_wanted() > 1) host_return_large_blocks(1024 * 1024);
}

int archive_depth_wanted() {
    int depth = g_settings.archive_depth;
    return depth < 1 ? 1 : depth > nest_depth_max ? nest_depth_max : depth;
}

uint64_t archive_types_wanted() {
    uint64_t types = run_archive_types();
    if ((types & libarchive_types()) != 0 && host_libarchive() == nullptr)
        types &= ~libarchive_types();
    return types;
}

archive_read archive_dispatch(const std::string& dir_path, const file_entry& entry, int dir_fd,
                              member_sink sink, void* sink_context) {
    archive_type type;
    if (!archive_type_of(entry.name, archive_types_wanted(), type)) return archive_read::done;
    std::string open_name = entry.name;
    if (dir_fd < 0 && !host_entry_path(dir_path, entry.name, open_name)) {
        return archive_read::done;
    }
    file_entry scratch;
    std::string archive_host;
    set_member_host_path(entry, archive_host, scratch);
    nest_setup nest{archive_types_wanted(), archive_depth_wanted(), nullptr};
    return read_archive(dir_fd, open_name, type, dir_path + "\\" + entry.name, scratch, sink,
                        sink_context, nest);
}

archive_read archive_read_members(int dir_fd, const char* name, uint64_t types, int depth,
                                  size_t max_members, member_list& out) {
    member_list_clear(out);
    archive_type type;
    if (!archive_type_of(name, types, type)) return archive_read::done;
    file_entry scratch;
    kept_members kept{out, max_members};
    // Once the list is too long no inner archive is read on: the walk reads it all again.
    nest_setup nest{types, depth, &kept.too_many};
    archive_read rc =
        read_archive(dir_fd, name, type, std::string(), scratch, keep_member, &kept, nest);
    if (rc != archive_read::done) return rc;
    return kept.too_many ? archive_read::too_many : rc;
}

void archive_hand_on(const std::string& dir_path, const file_entry& entry,
                     const member_list& members, member_sink sink, void* sink_context) {
    if (members.members.empty()) return;
    std::string archive_path = dir_path + "\\" + entry.name;
    size_t outer_length = archive_path.size();
    std::string archive_host;
    file_entry scratch;
    set_member_host_path(entry, archive_host, scratch);
    const std::string* host_path = scratch.host_path;
    const member_record* records = members.members.data();
    size_t count = members.members.size();
    for (size_t i = 0; i < count; ++i) {
        const member_record& member = records[i];
        // The members were read by another thread, maybe on another
        // processor: what comes next is asked for while this one is handed on.
        if (i + 8 < count) {
            __builtin_prefetch(&records[i + 8]);
            __builtin_prefetch(members.text.data() + records[i + 4].name_at);
        }
        // A member of an inner archive goes under that archive's path.
        std::string_view inner(members.text.data() + member.name_at - member.inner_len,
                               member.inner_len);
        if (archive_path.size() != outer_length + inner.size() ||
            archive_path.compare(outer_length, std::string::npos, inner) != 0) {
            archive_path.resize(outer_length);
            archive_path += inner;
        }
        scratch.name.assign(members.text, member.name_at, member.name_len);
        scratch.member_path.assign(members.text, member.path_at, member.path_len);
        scratch.size = member.size;
        scratch.write_date = member.write_date;
        scratch.write_time = member.write_time;
        scratch.attributes = member.attributes;
        scratch.load_meta = nullptr;
        scratch.host_path = host_path;
        sink(sink_context, archive_path, scratch);
    }
}
