#include "archive/dispatch.h"

#include "archive/archive_types.h"
#include "archive/libarchive_reader.h"
#include "archive/lzh_reader.h"
#include "archive/zip_reader.h"
#include "base/run_state.h"
#include "base/utf8.h"
#include "host/archive_file.h"
#include "host/drive_map.h"

namespace {

// The host path of an entry below a displayed directory path (E:\DOCS), for a
// caller that has no open directory; false when the drive is not mapped.
bool host_entry_path(const std::string& dir_path, const std::string& name, std::string& path) {
    if (dir_path.size() < 2 || dir_path[1] != ':') return false;
    if (!host_drive_root(dir_path[0], path)) return false;
    for (size_t i = 2; i < dir_path.size(); ++i) {
        path += dir_path[i] == '\\' ? '/' : dir_path[i];
    }
    path += '/';
    path += name;
    return true;
}

}  // namespace

void archive_dispatch(const std::string& dir_path, const file_entry& entry, int dir_fd,
                      member_sink sink, void* sink_context) {
    if (g_settings.compressed_search == 0 || g_filters.dirs_only != 0) return;
    archive_type type;
    if (!archive_type_of(entry.name, g_settings.archive_types, type)) return;

    std::string archive_path = dir_path + "\\" + entry.name;
    std::string open_name = entry.name;
    if (dir_fd < 0 && !host_entry_path(dir_path, entry.name, open_name)) return;
    archive_file file;
    if (archive_file_open(dir_fd, open_name, file) != 0) return;
    archive_source source = archive_file_source(file);
    file_entry scratch;
    // The members' host path is the archive's; built only when it is shown.
    std::string archive_host;
    if (entry.host_path) {
        append_host_child(archive_host, *entry.host_path, entry.name);
        scratch.host_path = &archive_host;
    }
    if (type.reader == archive_reader::zip) {
        read_zip_directory(source, archive_path, scratch, sink, sink_context);
    } else if (type.reader == archive_reader::lzh) {
        read_lzh_headers(source, archive_path, scratch, sink, sink_context);
    } else {
        read_archive_members(source, type.reader, archive_path, scratch, sink, sink_context);
    }
    archive_file_close(file);
}
