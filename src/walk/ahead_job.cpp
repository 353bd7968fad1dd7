// Jobs made and freed, and what they count in the read-ahead's memory.
#include "walk/ahead_job.h"

namespace {

// What a job itself takes, counted in job_bytes while it lives.
size_t own_bytes(const ahead_job& job) {
    return sizeof(ahead_job) + sizeof(ahead_job_ptr) + job.path.capacity();
}

}  // namespace

void count_bytes(read_ahead& ahead, ahead_job& job, size_t bytes) {
    job.bytes += bytes;
    memory_hold(ahead.memory, bytes);
}

void free_job(read_ahead& ahead, ahead_job* job) {
    VEK_ASSERT(!job->linked);
    VEK_ASSERT(!job->fd);  // the walk's, closed by the walk before it let go of the job
    size_t members = job->member_bytes.load(std::memory_order_relaxed);
    memory_release(ahead.memory, job->bytes + members);
    ahead.memory.job_bytes.fetch_sub(own_bytes(*job), std::memory_order_relaxed);
    delete job;
}

namespace {

// Paths longer than this are not read ahead: the threads could not open them again.
constexpr size_t max_path_bytes = 4000;

ahead_job_ptr new_job(read_ahead& ahead, const ahead_parent& parent, const walk_position& position,
                      std::string_view name) {
    size_t length = parent.path.size() + 1 + name.size();
    if (length > max_path_bytes) return nullptr;
    ahead_job_ptr job(new ahead_job);
    job->owner = &ahead;
    job->position = position;
    job->path.reserve(length);
    job->path = parent.path;
    if (!job->path.empty() && !name.empty()) job->path += '/';
    job->name_at = static_cast<uint32_t>(job->path.size());
    job->path += name;
    job->serial = ahead.next_serial.fetch_add(1, std::memory_order_relaxed);
    job->parent_serial = parent.serial;
    job->parent = parent.id;
    job->one_device = parent.one_device;
    job->start_dev = parent.start_dev;
    ahead.memory.job_bytes.fetch_add(own_bytes(*job), std::memory_order_relaxed);
    return job;
}

}  // namespace

ahead_job_ptr new_child(read_ahead& ahead, const ahead_parent& parent, size_t index,
                        const char* name) {
    if (!memory_room_to_queue(ahead.memory)) return nullptr;
    return new_job(ahead, parent, walk_child_position(parent.position, index), name);
}

ahead_job_ptr new_open_job(read_ahead& ahead, const ahead_parent& dir) {
    ahead_job_ptr job = new_job(ahead, dir, dir.position, "");
    if (!job) return nullptr;
    job->serial = dir.serial;  // the directory itself, not one below it
    job->parent_serial = 0;
    job->child_base = dir.child_base;
    return job;
}
