// How many reading threads work at once, chosen by what they bring: the
// walk measures, over short stretches of its own time, how many entries it
// handed out and how much of the stretch it spent on what the readers would
// otherwise have done: waiting for a job, an entry or an archive, reading a
// directory or an archive no thread had begun, and, counted as a share of the
// entries rather than timed, reading metadata no thread had read. Pure data, no clock and no
// thread: the walk feeds it stretches and the read-ahead applies the count it returns.
//
// A walk that has seldom waited for a few stretches in a row has readers
// enough: one fewer works, which saves processors for the rest of the system
// and locks for the others. A walk
// that waits is given one more, kept only while the stretch after it hands
// out entries faster; when the one more brought nothing, the count goes
// back and stays there a while before it tries again.
#pragma once

#include <cstdint>

struct reader_stretch {
    uint64_t entries = 0;    // handed out by the walk
    int64_t micros = 0;      // of the walk's time, all told
    int64_t waited = 0;      // of which it spent on the readers' part
    uint64_t self_read = 0;  // entries whose metadata it read itself
};

struct reader_count {
    int count = 1;  // readers that may work now
    int most = 1;   // never more
    // After one more reader: the rate of the stretch before, to compare.
    double rate_before = 0;
    bool tried_more = false;
    int hold = 0;   // stretches before another reader is tried again
    int ahead = 0;  // stretches in a row in which the walk seldom waited
};

// The walk waits for less than this share of a stretch (and reads the
// metadata of less than this share of its entries itself): readers enough.
constexpr double readers_ahead_share = 0.01;
// It waits for more: one more reader is tried.
constexpr double readers_behind_share = 0.20;
// Stretches in a row with readers enough before one fewer works: a walk
// that ends within a few of them never loses a reader it needed.
constexpr int readers_ahead_stretches = 4;
// One more reader must raise the rate by this much to stay.
constexpr double reader_gain = 1.05;
// Stretches before one more reader is tried again, after one brought nothing.
constexpr int reader_hold = 16;

// Starts at most readers, all of them allowed.
void reader_count_start(reader_count& state, int most);

// The count after one more stretch.
int reader_count_after(reader_count& state, const reader_stretch& stretch);
