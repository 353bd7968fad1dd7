// Reading a job: its directory, its first batch, metadata and archives.
#include "walk/job_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/dot_name.h"

namespace {

// Below this much room in the scratch buffer, a directory is left to the walk
// to read on: a longer name might not fit.
constexpr size_t reread_room = 4096;

const linux_dirent64* dirent_at(const char* batch, size_t pos) {
    return reinterpret_cast<const linux_dirent64*>(batch + pos);
}

// Lists of members freed by this thread, kept with their room for the next
// archives it reads, so that reading archives seldom allocates: the heaps of
// many threads growing and shrinking at once wait for each other on the
// process's map of its memory. Each thread's own, walk's included; at most
// spare_room bytes, none larger than a quarter of it.
struct spare_lists {
    std::vector<std::unique_ptr<member_list>> lists;
    size_t bytes = 0;
};
thread_local spare_lists t_spares;
constexpr size_t spare_room = 128 * 1024;

std::unique_ptr<member_list> take_spare_list() {
    if (t_spares.lists.empty()) return std::make_unique<member_list>();
    std::unique_ptr<member_list> list = std::move(t_spares.lists.back());
    t_spares.lists.pop_back();
    t_spares.bytes -= bytes_of(*list);
    return list;
}

// Reads the metadata of an entry claimed for it (wanted -> reading).
void read_entry_meta(ahead_job& job, ahead_entry& entry, int dir_fd) {
    const char* name = dirent_at(job.batch.get(), entry.offset)->d_name;
    const dir_calls& calls = *job.owner->context->calls;
    entry_settle(entry.state, calls.read_meta(dir_fd, name, entry.meta) == 0 ? entry_meta::read
                                                                             : entry_meta::failed);
}

// Reads the members of the archive of an entry claimed for it, its
// descriptor counted while it is open: in the thread's table, or in the
// walk's budget.
void read_members(read_ahead& ahead, ahead_job& job, ahead_entry& entry, int dir_fd,
                  reader_table* table) {
    entry_archive got = entry_archive::unread;
    // Nothing is opened once the read-ahead stops.
    budget_claim claim;
    if (!stopping(ahead)) claim = table ? table_claim(*table) : budget_try_claim(*ahead.budget);
    if (claim) {
        const archive_ahead& archives = ahead.context->archives;
        const char* name = dirent_at(job.batch.get(), entry.offset)->d_name;
        std::unique_ptr<member_list> members = take_spare_list();
        size_t room = memory_take_archive_room(ahead.memory);
        size_t most = std::max(max_archive_members, room / archive_member_bytes);
        int read = archives.read(dir_fd, name, archives.types, most, *members, archives.context);
        claim.drop();
        memory_release(ahead.memory, room);
        if (read) {
            size_t bytes = bytes_of(*members);
            job.member_bytes.fetch_add(bytes, std::memory_order_relaxed);
            memory_hold(ahead.memory, bytes);
            entry.members = std::move(members);
            got = entry_archive::read;
        } else {
            free_member_list(members.release());
        }
    }
    entry_settle(entry.archive, got);
}

// Reads the first batch of the job's directory, open as fd in this thread's
// table, the type of every entry and the metadata of the entries the walk
// will want; queues nothing yet.
void read_batch(read_ahead& ahead, ahead_job& job, int fd, reader_table* table, char* scratch,
                const walk_context& context) {
    const dir_calls& calls = *context.calls;
    // Read on while the scratch buffer has room, so that most directories are
    // read to their end here and the walk need not ask again.
    long got = 0;
    for (;;) {
        long more = calls.read_batch(fd, scratch + got, dir_batch_bytes - static_cast<size_t>(got));
        if (more == 0) {
            job.complete = true;
            break;
        }
        if (more < 0) {
            // The walk meets the same error when it reads on from here.
            if (got > 0) break;
            job.batch_errno = errno;
            job.batch_got = batch_result::error;
            return;
        }
        got += more;
        if (dir_batch_bytes - static_cast<size_t>(got) < reread_room) break;
    }
    if (got == 0) return;  // an empty directory: complete
    job.batch_got = batch_result::entries;
    job.batch_len = got;
    job.unqueued_from = static_cast<uint32_t>(got);
    job.batch = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(got));
    memcpy(job.batch.get(), scratch, static_cast<size_t>(got));
    size_t count = 0;
    for (size_t pos = 0; pos < static_cast<size_t>(got); pos += dirent_at(scratch, pos)->d_reclen)
        ++count;
    job.entries = std::make_unique<ahead_entry[]>(count);
    count_bytes(ahead, job, static_cast<size_t>(got) + count * sizeof(ahead_entry));

    // The files the run writes that may lie in this directory.
    const dir_identity* written[std::size(context.written.file)];
    size_t written_here = 0;
    for (const dir_identity& file : context.written.file) {
        if (file.ino != 0 && file.dev == job.open.id.dev) written[written_here++] = &file;
    }
    bool queue_children = job.position.length + 1 < read_ahead_max_depth;
    ahead_parent here;
    here.serial = job.serial;
    here.path = job.path;
    here.id = job.open.id;
    here.one_device = job.one_device && !job.open.no_openat2;
    here.start_dev = job.start_dev;
    here.position = job.position;
    here.child_base = job.child_base;
    size_t i = 0;
    for (size_t pos = 0; pos < static_cast<size_t>(got); pos += dirent_at(scratch, pos)->d_reclen) {
        const linux_dirent64* d = dirent_at(scratch, pos);
        ahead_entry& entry = job.entries[i++];
        entry.offset = static_cast<uint32_t>(pos);
        int is_dir = calls.entry_is_dir(fd, *d);
        if (is_dir < 0) {
            entry.skip = true;  // gone
            continue;
        }
        entry.is_dir = is_dir != 0;
        // Neither listed nor entered, as the walk passes them over.
        if (dot_name_passed_over(d->d_name, context.skip_dot_names)) continue;
        if (is_dir) {
            if (queue_children && !dir_skip_names(context.skip, d->d_name)) {
                ahead_job_ptr child =
                    new_child(ahead, here, here.child_base + job.children.size(), d->d_name);
                if (child) {
                    job.children.push_back(std::move(child));
                } else {
                    queue_children = false;  // the walk queues the rest when it takes the job
                    job.unqueued_from = static_cast<uint32_t>(pos);
                }
            }
            continue;
        }
        // A file the run writes grows while the walk goes on: its size and
        // time are read when the walk comes to it.
        if (std::any_of(written, written + written_here,
                        [d](const dir_identity* file) { return d->d_ino == file->ino; }))
            continue;
        if (meta_wanted_for(context.wanted, d->d_name))
            entry.state.store(entry_meta::wanted, std::memory_order_relaxed);
        if (context.archives.types != 0 &&
            context.archives.is_archive(d->d_name, context.archives.types))
            entry.archive.store(entry_archive::wanted, std::memory_order_relaxed);
    }
    uint32_t entries = static_cast<uint32_t>(count);
    if (entries <= chunk_entries) {
        read_meta_of(ahead, job, 0, entries, fd, table);
        return;
    }
    // A large directory: its metadata in chunks, queued when the job is done.
    job.chunk_count = (entries + chunk_entries - 1) / chunk_entries;
    job.chunks = std::make_unique<meta_chunk[]>(job.chunk_count);
    count_bytes(ahead, job, job.chunk_count * sizeof(meta_chunk));
    for (uint32_t c = 0; c < job.chunk_count; ++c) {
        meta_chunk& chunk = job.chunks[c];
        chunk.first = c * chunk_entries;
        chunk.end = chunk.first + chunk_entries < entries ? chunk.first + chunk_entries : entries;
        chunk.job = &job;
    }
}

}  // namespace

// A thread reads its chunk from the last entry back, so that a walk that
// catches up with it reads the first entries while the thread reads the
// others, and the two meet in between instead of walking in step.
uint32_t read_meta_of(read_ahead& ahead, ahead_job& job, uint32_t first, uint32_t end, int dir_fd,
                      reader_table* table) {
    for (uint32_t i = end; i-- > first;) {
        ahead_entry& entry = job.entries[i];
        if (entry_claim(entry.state)) read_entry_meta(job, entry, dir_fd);
        if (entry.archive.load(std::memory_order_relaxed) != entry_archive::wanted) continue;
        if (!memory_room_to_read(ahead.memory)) return i + 1;
        if (entry_claim(entry.archive)) read_members(ahead, job, entry, dir_fd, table);
    }
    return first;
}

void run_job(read_ahead& ahead, ahead_job& job, reader_table& table, char* scratch,
             const walk_context& context) {
    // Once the process ends nothing more is opened; should the walk take the
    // job all the same, it opens the directory itself, as it does one whose
    // parent this thread cannot find again.
    job.open.no_descriptors = true;
    if (stopping(ahead)) return;
    std::string_view parent_path(job.path.data(), job.name_at == 0 ? 0 : job.name_at - 1);
    int parent_fd =
        table_dir(table, context, job.parent_serial, job.parent, parent_path, job.one_device);
    if (parent_fd < 0) return;
    budget_claim claim = table_claim(table);
    if (!claim) return;
    job.open = context.calls->open_subdir(parent_fd, job.parent, job_name(job), job.one_device,
                                          job.start_dev);
    if (job.open.outcome != subdir_outcome::entered) return;
    counted_fd fd(std::move(claim), job.open.fd);
    read_batch(ahead, job, fd.get(), &table, scratch, context);
    // Kept for its subdirectories and its chunks, which this thread may read
    // next; a directory with neither is closed at once, and the directories
    // kept stay those that are read below.
    if (!job.children.empty() || job.chunk_count != 0) table_keep(table, job.serial, std::move(fd));
}

void run_walk_job(read_ahead& ahead, ahead_job& job, int parent_fd, budget_claim claim,
                  char* scratch, const walk_context& context) {
    job.open = context.calls->open_subdir(parent_fd, job.parent, job_name(job), job.one_device,
                                          job.start_dev);
    if (job.open.outcome != subdir_outcome::entered) return;
    job.fd = counted_fd(std::move(claim), job.open.fd);
    read_batch(ahead, job, job.fd.get(), nullptr, scratch, context);
}

void run_open_job(read_ahead& ahead, ahead_job& job, int fd, const dir_identity& id, char* scratch,
                  const walk_context& context) {
    job.open.outcome = subdir_outcome::entered;
    job.open.fd = fd;
    job.open.id = id;
    read_batch(ahead, job, fd, nullptr, scratch, context);
}

int job_dir_in(reader_table& table, const ahead_job& job, const walk_context& context) {
    return table_dir(table, context, job.serial, job.open.id, job.path, job.one_device);
}

void free_member_list(member_list* list) {
    size_t bytes = bytes_of(*list);
    if (bytes > spare_room / 4 || t_spares.bytes + bytes > spare_room) {
        delete list;
        return;
    }
    member_list_clear(*list);
    t_spares.bytes += bytes;
    t_spares.lists.emplace_back(list);
}
