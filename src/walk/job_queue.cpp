// The queue of directories to read ahead, in the walk's order.
#include "walk/job_queue.h"

#include "base/check.h"

// A queued subdirectory's step is odd, one entered without a job even, so
// that the latter comes between the queued ones before and after it.
walk_position walk_child_position(const walk_position& parent, size_t index) {
    walk_position position = parent;
    if (position.length < read_ahead_max_depth) {
        position.step[position.length++] = static_cast<uint32_t>(2 * index + 1);
    }
    return position;
}

walk_position walk_unqueued_position(const walk_position& parent, size_t queued) {
    walk_position position = parent;
    if (position.length < read_ahead_max_depth) {
        position.step[position.length++] = static_cast<uint32_t>(2 * queued);
    }
    return position;
}

bool earlier_in_walk(const walk_position& x, const walk_position& y) {
    uint32_t common = x.length < y.length ? x.length : y.length;
    for (uint32_t i = 0; i < common; ++i) {
        if (x.step[i] != y.step[i]) return x.step[i] < y.step[i];
    }
    return x.length < y.length;
}

queue_node* queue_place_for(const job_queue& queue, const walk_position& position) {
    // The walk queues a batch of its own once it is done with every
    // subdirectory before it, so this mostly ends at the head; it goes
    // further only past nodes below earlier subdirectories not dropped yet.
    queue_node* after = nullptr;
    for (queue_node* at = queue.head; at && earlier_in_walk(at->position, position); at = at->next)
        after = at;
    return after;
}

void queue_link_after(job_queue& queue, queue_node* after, queue_node* node) {
    VEK_ASSERT(!node->linked && !node->begun);
    VEK_ASSERT(!after || after->linked);
    queue_node* next = after ? after->next : queue.head;
    // Never out of order among the nodes that wait. A begun one may stand
    // out of it: the subdirectories that the walk enters without a job share
    // one position, and what was queued below an earlier one may still be
    // read by a thread that the walk went on without (it is never taken).
    VEK_ASSERT(!after || after->begun || !earlier_in_walk(node->position, after->position));
    VEK_ASSERT(!next || next->begun || !earlier_in_walk(next->position, node->position));
    node->prev = after;
    node->next = next;
    if (after) {
        after->next = node;
    } else {
        queue.head = node;
    }
    if (next) next->prev = node;
    node->linked = true;
    ++queue.waiting;
    if (!queue.first || earlier_in_walk(node->position, queue.first->position)) queue.first = node;
}

namespace {

// Node leaves the first place if it has it, to the next node not begun
// after it: none before it waits, as it was the first.
void pass_first(job_queue& queue, const queue_node* node) {
    if (queue.first != node) return;
    queue_node* next = node->next;
    while (next && next->begun) next = next->next;
    queue.first = next;
}

}  // namespace

void queue_begin(job_queue& queue, queue_node* node) {
    VEK_ASSERT(node->linked && !node->begun);
    pass_first(queue, node);
    node->begun = true;
    VEK_ASSERT(queue.waiting > 0);
    --queue.waiting;
}

void queue_remove(job_queue& queue, queue_node* node) {
    VEK_ASSERT(node->linked);
    if (!node->begun) {
        pass_first(queue, node);
        VEK_ASSERT(queue.waiting > 0);
        --queue.waiting;
    }
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        queue.head = node->next;
    }
    if (node->next) node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    node->linked = false;
    VEK_ASSERT(queue.first || queue.waiting == 0);
}
