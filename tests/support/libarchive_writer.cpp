/*
 * Builds an archive in memory by driving libarchive's write calls, with append_bytes as the
 * callback that gathers the output in a string. The format and the optional filter have to be set
 * before the archive is opened, and each entry's header goes out before its data.
 */
#include "libarchive_writer.h"

namespace {

la_ssize_t append_bytes(struct archive*, void* out, const void* buffer, size_t length) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
}

}  // namespace

std::string write_with_libarchive(libarchive_set_fn format, libarchive_set_fn filter,
                                  const std::vector<libarchive_entry_spec>& entries) {
    std::string out;
    struct archive* a = archive_write_new();
    format(a);
    if (filter) filter(a);
    // Keeps libarchive from padding the last block, so the string ends where the archive does.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, append_bytes, nullptr);
    for (const libarchive_entry_spec& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, e.mtime, 0);
        if (!e.link.empty()) archive_entry_set_symlink(entry, e.link.c_str());
        if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        archive_write_header(a, entry);
        if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the trailer and whatever is still buffered, so out is complete only after
    // this.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}
