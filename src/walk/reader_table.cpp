// A reading thread's own table of descriptors and the directories it keeps.
#include "walk/reader_table.h"

#include <cerrno>
#include <string>

#include "host/thread_start.h"
#include "walk/ahead_job.h"

namespace {

// Descriptors of a table left to what the thread opens besides directories:
// an archive, and what an archive's reader opens to read it.
constexpr int table_spare = 4;
constexpr int table_most = 64;  // descriptors a table counts at most

// Drops the kept directory used longest ago but the one read through now;
// false when there is none.
bool drop_oldest(reader_table& table) {
    kept_dir* oldest = nullptr;
    for (kept_dir& kept : table.kept) {
        if (kept.serial == 0 || kept.serial == table.in_use) continue;
        if (!oldest || kept.used < oldest->used) oldest = &kept;
    }
    if (!oldest) return false;
    oldest->fd.reset();
    oldest->serial = 0;
    return true;
}

// Drops every directory kept (not the start, which an open may be relative to).
void drop_kept(reader_table& table) {
    for (kept_dir& kept : table.kept) {
        kept.fd.reset();
        kept.serial = 0;
    }
}

// Opens a directory with a count of this table's, once more after dropping
// the directories it keeps when the system has no descriptor left.
template <typename Open>
counted_fd open_counted(reader_table& table, Open open) {
    for (int round = 0; round < 2; ++round) {
        budget_claim claim = table_claim(table);
        if (!claim) return counted_fd();
        int fd = open();
        if (fd >= 0) return counted_fd(std::move(claim), fd);
        if (errno != EMFILE && errno != ENFILE) return counted_fd();
        claim.drop();
        drop_kept(table);
    }
    return counted_fd();
}

// The walk's start directory in this table.
int start_dir(reader_table& table, const walk_context& context) {
    if (table.start) return table.start.get();
    if (context.start_path.empty()) return -1;
    table.start = open_counted(
        table, [&] { return dir_open_start_again(context.start_path.c_str(), context.start_id); });
    return table.start.get();
}

}  // namespace

bool table_own(reader_table& table) {
    if (!host_own_descriptors()) return false;
    int limit = dir_open_file_limit() - 3;
    if (limit > table_most) limit = table_most;
    // The start, a directory kept, the one read and the spare ones at least.
    if (limit < table_spare + 3) return false;
    table.budget.limit.store(limit);
    size_t keep = static_cast<size_t>(limit - table_spare - 2);
    table.keep = keep < table_kept_most ? keep : table_kept_most;
    return true;
}

int table_dir(reader_table& table, const walk_context& context, uint64_t serial,
              const dir_identity& id, std::string_view path, bool no_xdev) {
    if (table.generation != context.generation) {
        table_clear(table);
        table.generation = context.generation;
    }
    table.in_use = serial;
    for (kept_dir& kept : table.kept) {
        if (kept.serial == serial) {
            kept.used = ++table.uses;
            return kept.fd.get();
        }
    }
    int start = start_dir(table, context);
    if (start < 0 || path.empty()) return start;
    std::string below(path);
    counted_fd fd =
        open_counted(table, [&] { return dir_open_again(start, below.c_str(), id, no_xdev); });
    if (!fd) return -1;
    int got = fd.get();
    table_keep(table, serial, std::move(fd));
    return got;
}

bool table_keeps(const reader_table& table, uint64_t serial) {
    for (const kept_dir& kept : table.kept) {
        if (kept.serial == serial) return true;
    }
    return false;
}

void table_keep(reader_table& table, uint64_t serial, counted_fd fd) {
    size_t kept_now = 0;
    for (const kept_dir& kept : table.kept) kept_now += kept.serial != 0;
    if (kept_now >= table.keep) drop_oldest(table);
    for (kept_dir& kept : table.kept) {
        if (kept.serial != 0) continue;
        kept.serial = serial;
        kept.fd = std::move(fd);
        kept.used = ++table.uses;
        return;
    }
}

budget_claim table_claim(reader_table& table) {
    for (;;) {
        budget_claim claim = budget_try_claim(table.budget);
        if (claim || !drop_oldest(table)) return claim;
    }
}

void table_clear(reader_table& table) {
    drop_kept(table);
    table.start.reset();
    table.in_use = 0;
}
