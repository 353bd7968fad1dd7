// The read-ahead's queue: the order in which directories are read, on a
// table of cases, each a short script of what the walk and the threads do.
#include "walk/job_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// "1.3" names a position by its steps, as walk_child_position makes them.
walk_position position_of(const std::string& text) {
    // Starts as the root, of length 0, and each dotted part adds one level: "1.3" gives steps 1
    // and 3 and length 2, while an empty text leaves the root.
    walk_position position;
    std::istringstream in(text);
    std::string step;
    while (std::getline(in, step, '.')) position.step[position.length++] = std::stoul(step);
    return position;
}

// The inverse of position_of. The root gives an empty text, the same as the mark for no node in
// the cases below, so no script queues the root.
std::string text_of(const walk_position& position) {
    std::string text;
    for (uint32_t i = 0; i < position.length; ++i)
        text += (i ? "." : "") + std::to_string(position.step[i]);
    return text;
}

// Plays the walk and the threads on one queue, without threads or locks. The map owns the nodes,
// since the queue only links them; a removed node stays in the map with its begun flag, so a name
// that was begun cannot be queued a second time.
struct queue_script {
    job_queue queue;
    std::map<std::string, std::unique_ptr<queue_node>> nodes;

    // One name is one node for the whole script. Its position is set here, before any step can
    // link it, and stays as it is.
    queue_node* node(const std::string& name) {
        auto& slot = nodes[name];
        if (!slot) {
            slot = std::make_unique<queue_node>();
            slot->position = position_of(name);
        }
        return slot.get();
    }
    // "queue a b c": siblings queued by the walk where the order puts them.
    // "begin": a thread begins the first node not begun.
    // "done p a b": p is read, its subdirectories take its place.
    // "drop p": p leaves the queue (dropped while waiting, or abandoned).
    void run(const std::string& line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        std::vector<std::string> names;
        for (std::string name; in >> name;) names.push_back(name);
        if (verb == "queue") {
            // Only the first name is searched for; the others are linked right behind it, so a
            // line must list its siblings in walk order. With 1 and 5 waiting, 2.1 is placed after
            // 1, and 2.3 then follows 2.1.
            queue_node* after = queue_place_for(queue, node(names[0])->position);
            for (const std::string& name : names) {
                queue_link_after(queue, after, node(name));
                after = node(name);
            }
        } else if (verb == "begin") {
            // A failed assertion returns from run alone: the step is given up before a null node
            // is begun, and the caller goes on with the next step.
            ASSERT_NE(queue_first(queue), nullptr);
            queue_begin(queue, queue_first(queue));
        } else if (verb == "done") {
            // The parent must still be linked here, as its children are placed after it. It is
            // removed last, which leaves them exactly where it stood, before its later siblings.
            queue_node* after = node(names[0]);
            for (size_t i = 1; i < names.size(); ++i) {
                queue_link_after(queue, after, node(names[i]));
                after = node(names[i]);
            }
            queue_remove(queue, node(names[0]));
        } else if (verb == "drop") {
            // A waiting node also leaves the waiting count and may pass on the first place; a
            // begun one did both when it was begun.
            queue_remove(queue, node(names[0]));
        } else {
            FAIL() << "unknown step " << line;
        }
    }
    // The nodes head to tail, begun ones marked with *.
    std::string order() const {
        std::string text;
        for (const queue_node* at = queue.head; at; at = at->next) {
            if (!text.empty()) text += ' ';
            text += text_of(at->position) + (at->begun ? "*" : "");
        }
        return text;
    }
};

}  // namespace

TEST(job_queue, threads_read_the_first_directory_the_walk_will_need) {
    // In the late batch case both 1 and 3 are begun, so no node is first until 1.1 is linked. Then
    // 2.1 goes between 1.1 and the begun 3, and 1.1 stays first because it is earlier.
    struct {
        const char* what;
        std::vector<const char*> steps;
        const char* order;  // head to tail, begun marked *
        const char* first;  // the first not begun; "" for none
    } cases[] = {
        {"siblings in batch order", {"queue 1 3 5"}, "1 3 5", "1"},
        {"a begun node keeps its place", {"queue 1 3 5", "begin"}, "1* 3 5", "3"},
        {"children take their parent's place, before its later siblings",
         {"queue 1 3", "begin", "done 1 1.1 1.3"},
         "1.1 1.3 3",
         "1.1"},
        {"children of a later node come first once read",
         {"queue 1 3 5", "begin", "begin", "done 3 3.1"},
         "1* 3.1 5",
         "3.1"},
        {"the walk's own batch goes where it comes, between queued siblings",
         {"queue 1 5", "queue 2.1 2.3"},
         "1 2.1 2.3 5",
         "1"},
        {"a batch queued late below an entered directory goes before what is further on",
         {"queue 1 3", "begin", "begin", "done 1 1.1", "queue 2.1"},
         "1.1 2.1 3*",
         "1.1"},
        {"dropping the first passes it on past begun nodes",
         {"queue 1 3 5", "begin", "begin", "drop 5"},
         "1* 3*",
         ""},
        {"dropping a waiting node before the first leaves the first",
         {"queue 1 3 5", "begin", "drop 3"},
         "1* 5",
         "5"},
        {"an abandoned node leaves without its children",
         {"queue 1 3", "begin", "drop 1"},
         "3",
         "3"},
        {"every node read and its children done leaves the queue empty",
         {"queue 1", "begin", "done 1 1.1", "begin", "done 1.1"},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        queue_script script;
        for (const char* step : c.steps) script.run(step);
        EXPECT_EQ(script.order(), c.order);
        const queue_node* first = queue_first(script.queue);
        EXPECT_EQ(first ? text_of(first->position) : "", c.first);
        // Counted afresh from the links, to catch a counter that drifts from the list.
        size_t waiting = 0;
        for (const queue_node* at = script.queue.head; at; at = at->next) waiting += !at->begun;
        EXPECT_EQ(script.queue.waiting, waiting);
    }
}

TEST(job_queue, positions_follow_the_depth_first_order) {
    walk_position root;
    walk_position first = walk_child_position(root, 0);       // 1
    walk_position second = walk_child_position(root, 1);      // 3
    walk_position between = walk_unqueued_position(root, 1);  // 2: entered after one queued
    walk_position below = walk_child_position(first, 0);      // 1.1
    // A parent comes before what is below it, as the shorter of two positions with equal steps,
    // and a position is never earlier than itself.
    struct {
        walk_position x, y;
        bool earlier;
    } cases[] = {
        {first, second, true}, {second, first, false}, {first, below, true},
        {below, second, true}, {first, between, true}, {between, second, true},
        {first, first, false}, {root, first, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(earlier_in_walk(c.x, c.y), c.earlier) << text_of(c.x) << " " << text_of(c.y);
    }
    // At the depth limit a child gets its parent's position unchanged, so the step for index 5 is
    // dropped rather than written past the array.
    walk_position deep;
    for (uint32_t i = 0; i < read_ahead_max_depth; ++i) deep = walk_child_position(deep, 0);
    EXPECT_EQ(walk_child_position(deep, 5).length, read_ahead_max_depth) << "no deeper";
}
