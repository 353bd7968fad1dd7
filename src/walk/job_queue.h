// The directories waiting to be read ahead, in the walk's order: plain data
// under the read-ahead's lock, no system call, no thread. The read-ahead
// links its jobs through the queue_node each job begins with; the queue
// never allocates and never frees a node.
//
// A node is linked while its directory waits to be read (not begun) or is
// being read (begun: it keeps its place, so that its subdirectories can take
// it once it is done). The readers take the first node not begun, which is
// the directory the walk will need first of those nobody reads yet.
#pragma once

#include <cstddef>
#include <cstdint>

// Directories this deep or deeper are never read ahead: the batches held for
// the levels above the walk's own stay bounded in a tree of any depth.
constexpr uint32_t read_ahead_max_depth = 32;

// Where a directory comes in the walk's depth-first order: on the way down to
// it, the index of each directory among its parent's subdirectories.
struct walk_position {
    uint32_t step[read_ahead_max_depth] = {};
    uint32_t length = 0;
};

// The position of the subdirectory queued below parent after `index` others.
walk_position walk_child_position(const walk_position& parent, size_t index);
// The position of a subdirectory entered below parent without a job, when
// `queued` of its queued siblings come before it: after those, before the next.
walk_position walk_unqueued_position(const walk_position& parent, size_t queued);

// Whether the walk comes to directory x before directory y.
bool earlier_in_walk(const walk_position& x, const walk_position& y);

struct queue_node {
    queue_node* prev = nullptr;  // neighbours while linked
    queue_node* next = nullptr;
    walk_position position;  // set before it is linked, never changed after
    bool linked = false;
    bool begun = false;  // someone reads it; it keeps its place until removed
};

struct job_queue {
    queue_node* head = nullptr;
    queue_node* first = nullptr;  // the first node not begun; null when none is
    size_t waiting = 0;           // linked nodes not begun
};

// The linked node after which a node at position belongs: the last one the
// walk comes to before it, or null for the head.
queue_node* queue_place_for(const job_queue& queue, const walk_position& position);

// Links node, not begun, right after `after` (null: at the head). The walk's
// order must hold: node comes neither before after nor after after's next.
void queue_link_after(job_queue& queue, queue_node* after, queue_node* node);

// The first node not begun, or null.
inline queue_node* queue_first(const job_queue& queue) {
    return queue.first;
}

// Node, linked and not begun, is being read: it keeps its place.
void queue_begin(job_queue& queue, queue_node* node);

// Unlinks node, begun or not.
void queue_remove(job_queue& queue, queue_node* node);
