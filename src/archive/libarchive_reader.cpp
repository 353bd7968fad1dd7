// libarchive reads the archive through callbacks over an archive_source, so
// that it never opens a file itself and a descriptor's owner stays its
// caller. Each format is enabled alone, by the reader the suffix names: a
// text file named .TAR is not taken for another format.
#include "archive/libarchive_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "host/clock.h"
#include "host/libarchive_calls.h"
#include "host/utf8_locale.h"

namespace {

// The library's calls. Only reached once a listing has opened, which needs
// the library loaded.
const libarchive_calls& lib() {
    return *host_libarchive();
}

// Bytes handed to libarchive by one read of the source.
constexpr size_t read_size = 128 * 1024;
// Members read before they are handed on: a listing holds no more at once.
constexpr size_t member_batch = 64;

using support_fn = int (*)(struct archive*);

// The compressions a tar or cpio archive may come in.
constexpr support_fn libarchive_calls::*compression_filters[] = {
    &libarchive_calls::archive_read_support_filter_gzip,
    &libarchive_calls::archive_read_support_filter_bzip2,
    &libarchive_calls::archive_read_support_filter_xz,
    &libarchive_calls::archive_read_support_filter_lzma,
    &libarchive_calls::archive_read_support_filter_lzip,
    &libarchive_calls::archive_read_support_filter_zstd,
    &libarchive_calls::archive_read_support_filter_lz4,
    &libarchive_calls::archive_read_support_filter_compress,
    &libarchive_calls::archive_read_support_filter_lzop,
};
constexpr size_t filter_count = sizeof compression_filters / sizeof compression_filters[0];

// The filters the library undoes itself, a bit each. A filter whose library
// was not built in answers ARCHIVE_WARN and would run an outside program:
// reading an archive must never start one.
unsigned built_in_filters() {
    static const unsigned bits = [] {
        unsigned found = 0;
        for (size_t i = 0; i < filter_count; ++i) {
            struct archive* probe = lib().archive_read_new();
            if (probe == nullptr) continue;
            if ((lib().*compression_filters[i])(probe) == ARCHIVE_OK) found |= 1u << i;
            lib().archive_read_free(probe);
        }
        return found;
    }();
    return bits;
}

void support_compressions(struct archive* handle) {
    unsigned bits = built_in_filters();
    for (size_t i = 0; i < filter_count; ++i) {
        if (bits & (1u << i)) (lib().*compression_filters[i])(handle);
    }
}

// Enables the formats of reader; false for a reader that is not libarchive's.
bool support_formats(struct archive* handle, archive_reader reader) {
    switch (reader) {
        case archive_reader::tar:
            support_compressions(handle);
            return lib().archive_read_support_format_tar(handle) == ARCHIVE_OK;
        case archive_reader::cpio:
            support_compressions(handle);
            return lib().archive_read_support_format_cpio(handle) == ARCHIVE_OK;
        case archive_reader::rpm:
            // The package headers come off first; the payload is a cpio archive.
            support_compressions(handle);
            lib().archive_read_support_filter_rpm(handle);
            return lib().archive_read_support_format_cpio(handle) == ARCHIVE_OK;
        case archive_reader::iso9660:
            return lib().archive_read_support_format_iso9660(handle) == ARCHIVE_OK;
        case archive_reader::rar:
            return lib().archive_read_support_format_rar(handle) == ARCHIVE_OK &&
                   lib().archive_read_support_format_rar5(handle) == ARCHIVE_OK;
        case archive_reader::cab:
            return lib().archive_read_support_format_cab(handle) == ARCHIVE_OK;
        case archive_reader::ar:
            return lib().archive_read_support_format_ar(handle) == ARCHIVE_OK;
        case archive_reader::lzh:
            // Listed by a reader of our own; libarchive decodes one member's data.
            return lib().archive_read_support_format_lha(handle) == ARCHIVE_OK;
        case archive_reader::zip:
        case archive_reader::seven_zip:
            break;
    }
    return false;
}

archive_listing& listing_of(void* client) {
    return *static_cast<archive_listing*>(client);
}

la_ssize_t read_source(struct archive* handle, void* client, const void** data) {
    archive_listing& listing = listing_of(client);
    *data = listing.buffer.get();
    if (listing.offset >= listing.source.size) return 0;
    size_t want =
        static_cast<size_t>(std::min<uint64_t>(read_size, listing.source.size - listing.offset));
    long long got =
        listing.source.read_at(listing.source.context, listing.offset, listing.buffer.get(), want);
    if (got < 0) {
        lib().archive_set_error(handle, EIO, "read error");
        return ARCHIVE_FATAL;
    }
    listing.offset += static_cast<uint64_t>(got);
    return static_cast<la_ssize_t>(got);
}

// Moves forward by at most request bytes, never past the end: the count moved.
la_int64_t skip_source(struct archive*, void* client, la_int64_t request) {
    archive_listing& listing = listing_of(client);
    if (request <= 0 || listing.offset >= listing.source.size) return 0;
    uint64_t step =
        std::min<uint64_t>(static_cast<uint64_t>(request), listing.source.size - listing.offset);
    listing.offset += step;
    return static_cast<la_int64_t>(step);
}

// Moves to offset from the start, the current place or the end; the new
// place, or ARCHIVE_FATAL for one before the start or beyond 2^63.
la_int64_t seek_source(struct archive*, void* client, la_int64_t offset, int whence) {
    archive_listing& listing = listing_of(client);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(listing.offset);
    if (whence == SEEK_END) base = static_cast<int64_t>(listing.source.size);
    if (offset < -base || offset > INT64_MAX - base) return ARCHIVE_FATAL;
    listing.offset = static_cast<uint64_t>(base + offset);
    return static_cast<la_int64_t>(listing.offset);
}

// The stored path: converted to UTF-8 where the format records its names'
// encoding (the UTF-16 of ISO and RAR), else the bytes as stored.
const char* stored_path(struct archive_entry* entry) {
    const char* path = lib().archive_entry_pathname(entry);
    return path != nullptr ? path : lib().archive_entry_pathname_utf8(entry);
}

// libarchive converts names to the locale's character set: the calls that
// read an archive run with the thread's set as UTF-8.
struct utf8_names {
    host_utf8_scope scope;
    utf8_names() { host_utf8_scope_enter(scope); }
    ~utf8_names() { host_utf8_scope_leave(scope); }
    utf8_names(const utf8_names&) = delete;
    utf8_names& operator=(const utf8_names&) = delete;
};

std::string_view name_of(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file or a link: what a listing shows as a member. A hard link is one more
// name of a file; tar records it with no file type of its own. An ar archive
// holds files only, and binutils writes their modes without a file type.
bool is_member(struct archive_entry* entry, archive_reader reader) {
    auto type = lib().archive_entry_filetype(entry);
    if (type == AE_IFREG || type == AE_IFLNK) return true;
    if (type == AE_IFDIR) return false;
    return reader == archive_reader::ar || lib().archive_entry_hardlink(entry) != nullptr;
}

}  // namespace

bool libarchive_reads(archive_reader reader) {
    switch (reader) {
        case archive_reader::tar:
        case archive_reader::iso9660:
        case archive_reader::cpio:
        case archive_reader::rar:
        case archive_reader::cab:
        case archive_reader::ar:
        case archive_reader::rpm:
            return true;
        case archive_reader::zip:
        case archive_reader::lzh:
        case archive_reader::seven_zip:
            break;
    }
    return false;
}

int archive_listing_open(archive_listing& listing, const archive_source& source,
                         archive_reader reader) {
    utf8_names names;
    listing = archive_listing{};
    // Offsets are signed for libarchive; no file on the host is this large.
    if (source.size > static_cast<uint64_t>(INT64_MAX)) return -1;
    if (host_libarchive() == nullptr) return -1;
    listing.source = source;
    listing.reader = reader;
    listing.handle = lib().archive_read_new();
    if (listing.handle == nullptr) return -1;
    listing.buffer = std::make_unique_for_overwrite<unsigned char[]>(read_size);
    struct archive* handle = listing.handle;
    if (!support_formats(handle, reader) ||
        lib().archive_read_set_read_callback(handle, read_source) != ARCHIVE_OK ||
        lib().archive_read_set_skip_callback(handle, skip_source) != ARCHIVE_OK ||
        lib().archive_read_set_seek_callback(handle, seek_source) != ARCHIVE_OK ||
        lib().archive_read_set_callback_data(handle, &listing) != ARCHIVE_OK ||
        lib().archive_read_open1(handle) != ARCHIVE_OK) {
        archive_listing_close(listing);
        return -1;
    }
    listing.done = false;
    return 0;
}

int archive_listing_next(archive_listing& listing, std::vector<archive_member>& out, size_t max,
                         const member_bytes_offer* offer) {
    utf8_names names;
    if (listing.data_held) {
        listing.data_held = false;
        if (lib().archive_read_data_skip(listing.handle) < ARCHIVE_WARN) listing.done = true;
    }
    for (size_t added = 0; !listing.done && added < max;) {
        struct archive_entry* entry = nullptr;
        int rc = lib().archive_read_next_header(listing.handle, &entry);
        // ARCHIVE_WARN is a header read whole with a remark (a name that the
        // locale cannot show); anything below it is damage, and EOF the end.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            listing.done = true;
            break;
        }
        const char* path = is_member(entry, listing.reader) ? stored_path(entry) : nullptr;
        if (path != nullptr && !name_of(path).empty()) {
            archive_member& member = out.emplace_back();
            member.path = path;
            int64_t size =
                lib().archive_entry_size_is_set(entry) ? lib().archive_entry_size(entry) : 0;
            member.size = size > 0 ? static_cast<uint64_t>(size) : 0;
            member.mtime_set = lib().archive_entry_mtime_is_set(entry) != 0;
            member.mtime = member.mtime_set ? lib().archive_entry_mtime(entry) : 0;
            ++added;
            if (member_bytes_wanted(offer, name_of(path))) {
                listing.data_held = true;
                break;
            }
        }
        if (lib().archive_read_data_skip(listing.handle) < ARCHIVE_WARN) listing.done = true;
    }
    return listing.done ? 0 : 1;
}

long long archive_listing_data(archive_listing& listing, void* buffer, size_t len) {
    if (!listing.data_held) return -1;
    la_ssize_t got = lib().archive_read_data(listing.handle, buffer, len);
    if (got < 0) {
        listing.done = true;
        return -1;
    }
    return got;
}

void archive_listing_close(archive_listing& listing) {
    utf8_names names;
    if (listing.handle != nullptr) lib().archive_read_free(listing.handle);
    listing.handle = nullptr;
    listing.done = true;
}

void read_archive_members(const archive_source& source, archive_reader reader,
                          const std::string& archive_path, file_entry& scratch, member_sink sink,
                          void* sink_context, member_bytes_offer* offer) {
    archive_listing listing;
    if (archive_listing_open(listing, source, reader) != 0) return;
    std::vector<archive_member> batch;
    member_bytes held;
    held.read = [](void* context, void* buffer, size_t len) {
        return archive_listing_data(*static_cast<archive_listing*>(context), buffer, len);
    };
    held.context = &listing;
    int more = 1;
    while (more != 0) {
        batch.clear();
        more = archive_listing_next(listing, batch, member_batch, offer);
        for (archive_member& member : batch) {
            // The member whose data is held is the batch's last.
            if (listing.data_held && &member == &batch.back()) offer->bytes = &held;
            scratch.name.assign(name_of(member.path));
            scratch.member_path.swap(member.path);
            scratch.size = member.size;
            pack_local_time(member.mtime, scratch.write_date, scratch.write_time);
            scratch.attributes = 0;
            scratch.load_meta = nullptr;
            sink(sink_context, archive_path, scratch);
            if (offer != nullptr) offer->bytes = nullptr;
        }
    }
    archive_listing_close(listing);
}
