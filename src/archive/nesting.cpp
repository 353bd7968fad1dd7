// Each level of an archive being read is a nest_level on the reading
// thread's stack; its sink hands the members on to the caller's sink and
// reads those that are archives, through a level of their own, from the bytes
// their reader offers while it hands them on. Nothing is written anywhere:
// an inner archive is read from the outer one's source where its bytes lie
// there unchanged, as a stream where its reader only goes forward, and from
// memory, within a bound, where it needs random access.
#include "archive/nesting.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/libarchive_reader.h"
#include "archive/lzh_reader.h"
#include "archive/member_bytes.h"
#include "archive/member_source.h"
#include "archive/memory_source.h"
#include "archive/sevenz_reader.h"
#include "archive/zip_reader.h"

namespace {

// The inner archives that all threads together read at once. Each may hold a
// decompressor's window of several MiB (8 for most packages, up to 64), so
// more threads than this reading packages would take memory in proportion
// to their count for little more speed. A thread takes a slot for the first
// inner level only (those below it come with it) and waits for nothing else
// while it holds one, so that every slot is given back. A reader that keeps
// a decompressor from one member to the next (a solid 7z folder's) holds
// the slot it took until the outermost archive has been read.
constexpr int inner_readings_at_once = 6;

// The inner archives opened below one archive, at most. Members that point
// at the same bytes (the ZIP directory allows it) would otherwise make an
// archive of a few KiB hold an archive in every member at every level, and
// the listing grow as a power of the depth; the real archives that hold most
// archives (a disc image of packages, an EAR of WARs of JARs) hold thousands.
constexpr uint32_t inner_archives_max = 65536;

struct inner_slots {
    std::mutex lock;
    std::condition_variable freed;
    int taken = 0;  // guarded by lock
};
// Never destroyed: a reading thread may use it until the process ends.
inner_slots& slots = *new inner_slots;

struct inner_slot {
    inner_slot() {
        std::unique_lock<std::mutex> hold(slots.lock);
        slots.freed.wait(hold, [] { return slots.taken < inner_readings_at_once; });
        ++slots.taken;
    }
    ~inner_slot() {
        {
            std::lock_guard<std::mutex> hold(slots.lock);
            --slots.taken;
        }
        slots.freed.notify_one();
    }
    inner_slot(const inner_slot&) = delete;
    inner_slot& operator=(const inner_slot&) = delete;
};

struct nest_level {
    const nest_setup* setup = nullptr;
    int level = 1;  // 1: the archive the caller named
    member_sink sink = nullptr;
    void* sink_context = nullptr;
    std::string prefix;  // put before each member's stored path: the outer ones' and "//"
    member_bytes_offer offer;
    uint32_t* opened = nullptr;  // inner archives opened below the outermost: its count
    // The outermost archive's slot while its reader keeps a decoder between
    // members; null: each inner archive of the first level takes its own.
    std::optional<inner_slot>* kept_slot = nullptr;
};

// The readers that keep a member's decoder, and the memory of its window,
// after the sink is done with the member: the 7z reader keeps a folder's
// stream open for the folder's next member.
bool keeps_decoder(archive_reader reader) {
    return reader == archive_reader::seven_zip;
}

bool stopped(const nest_setup& setup) {
    return setup.stop != nullptr && *setup.stop;
}

// The formats whose readers go back and forth in the archive, or may.
bool needs_random_access(archive_reader reader) {
    switch (reader) {
        case archive_reader::zip:
        case archive_reader::seven_zip:
        case archive_reader::iso9660:
        case archive_reader::rar:
        case archive_reader::cab:
            return true;
        case archive_reader::lzh:
        case archive_reader::tar:
        case archive_reader::cpio:
        case archive_reader::ar:
        case archive_reader::rpm:
            break;
    }
    return false;
}

void read_with(const archive_source& source, archive_reader reader, const std::string& archive_path,
               file_entry& scratch, member_sink sink, void* sink_context,
               member_bytes_offer* offer) {
    if (reader == archive_reader::zip) {
        read_zip_directory(source, archive_path, scratch, sink, sink_context, offer);
    } else if (reader == archive_reader::lzh) {
        read_lzh_headers(source, archive_path, scratch, sink, sink_context, offer);
    } else if (reader == archive_reader::seven_zip) {
        read_7z_header(source, archive_path, scratch, sink, sink_context, offer);
    } else {
        read_archive_members(source, reader, archive_path, scratch, sink, sink_context, offer);
    }
}

bool wants(const void* nest, std::string_view name) {
    const nest_level& level = *static_cast<const nest_level*>(nest);
    archive_type type;
    return level.level < level.setup->depth && !stopped(*level.setup) &&
           archive_type_of(name, level.setup->types, type);
}

void nest_sink(void* context, const std::string& archive_path, file_entry& member);

void read_level(nest_level& level, const archive_source& source, archive_reader reader,
                const std::string& archive_path, file_entry& scratch) {
    level.offer.wants = wants;
    level.offer.nest = &level;
    level.offer.bytes = nullptr;
    read_with(source, reader, archive_path, scratch, nest_sink, &level, &level.offer);
}

// Reads the archive member, whose bytes its reader offers, as the next level.
void read_inner(const nest_level& outer, const member_bytes& bytes, const std::string& archive_path,
                const file_entry& member) {
    archive_type type;
    if (!archive_type_of(member.name, outer.setup->types, type)) return;
    if (*outer.opened >= inner_archives_max) return;
    ++*outer.opened;
    std::optional<inner_slot> slot;
    if (outer.level == 1) {
        std::optional<inner_slot>& taken = outer.kept_slot ? *outer.kept_slot : slot;
        if (!taken) taken.emplace();
    }
    nest_level inner;
    inner.setup = outer.setup;
    inner.level = outer.level + 1;
    inner.sink = outer.sink;
    inner.sink_context = outer.sink_context;
    inner.opened = outer.opened;
    inner.prefix = member.member_path + "//";
    std::string inner_path = archive_path + "\\\\" + member.name;
    file_entry scratch;
    scratch.host_path = member.host_path;
    if (bytes.whole.read_at != nullptr) {
        read_level(inner, bytes.whole, type.reader, inner_path, scratch);
    } else if (needs_random_access(type.reader)) {
        std::vector<unsigned char> held;
        if (!member_bytes_load(bytes, member.size, member_memory_limit, outer.setup->stop, held))
            return;
        memory_archive memory{held.data(), held.size()};
        read_level(inner, memory_archive_source(memory), type.reader, inner_path, scratch);
    } else {
        member_stream stream;
        archive_source source = member_stream_source(stream, bytes, member.size, outer.setup->stop);
        read_level(inner, source, type.reader, inner_path, scratch);
    }
}

void nest_sink(void* context, const std::string& archive_path, file_entry& member) {
    nest_level& level = *static_cast<nest_level*>(context);
    const member_bytes* bytes = level.offer.bytes;
    if (!level.prefix.empty()) member.member_path.insert(0, level.prefix);
    level.sink(level.sink_context, archive_path, member);
    if (bytes != nullptr && !stopped(*level.setup)) read_inner(level, *bytes, archive_path, member);
}

}  // namespace

void read_archive_nested(const archive_source& source, archive_reader reader,
                         const std::string& archive_path, file_entry& scratch, member_sink sink,
                         void* sink_context, const nest_setup& setup) {
    if (setup.depth <= 1) {
        read_with(source, reader, archive_path, scratch, sink, sink_context, nullptr);
        return;
    }
    nest_level top;
    top.setup = &setup;
    top.sink = sink;
    top.sink_context = sink_context;
    uint32_t opened = 0;
    top.opened = &opened;
    // Declared before the reading, so that it is given back after the
    // reader has freed its decoder.
    std::optional<inner_slot> kept_slot;
    if (keeps_decoder(reader)) top.kept_slot = &kept_slot;
    read_level(top, source, reader, archive_path, scratch);
}
