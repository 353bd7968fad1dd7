// The count of working readers on a table of cases: each a script of
// stretches (entries per microsecond, the share the walk waited and the share
// of entries whose metadata it read itself) and the count expected after each.
#include "walk/reader_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct stretch_step {
    double rate;      // entries per microsecond
    double waited;    // share of the stretch
    int expected;     // readers after it
    double self = 0;  // share of the entries
};

struct count_case {
    std::string name;
    int most;
    int idle_first;  // stretches without waiting before the script
    std::vector<stretch_step> steps;
};

reader_stretch stretch_of(const stretch_step& step) {
    reader_stretch stretch;
    stretch.micros = 10000;
    stretch.entries = static_cast<uint64_t>(step.rate * 10000);
    stretch.waited = static_cast<int64_t>(step.waited * 10000);
    stretch.self_read = static_cast<uint64_t>(step.self * static_cast<double>(stretch.entries));
    return stretch;
}

}  // namespace

TEST(reader_count, follows_what_the_readers_bring) {
    const std::vector<count_case> cases = {
        // A walk that has not waited for a few stretches needs one fewer, and
        // so on down to one, never none.
        {"ahead",
         3,
         0,
         {{1, 0, 3},
          {1, 0.005, 3},
          {1, 0, 3},
          {1, 0, 2},
          {1, 0, 2},
          {1, 0, 2},
          {1, 0, 2},
          {1, 0, 1},
          {1, 0, 1},
          {1, 0, 1},
          {1, 0, 1},
          {1, 0, 1}}},
        // One stretch of waiting starts the count of stretches again.
        {"ahead again", 2, 0, {{1, 0, 2}, {1, 0, 2}, {1, 0.1, 2}, {1, 0, 2}, {1, 0, 2}, {1, 0, 2}}},
        // Reading metadata itself is the readers' part too.
        {"reads itself", 2, 4, {{1, 0, 2, 0.5}}},
        // Waiting in between: the count stays.
        {"between", 4, 0, {{1, 0.10, 4}, {1, 0.15, 4}}},
        // Behind at most: no more than most.
        {"most", 4, 0, {{1, 0.5, 4}, {1, 0.5, 4}}},
        // Behind, and each reader more brings speed: kept.
        {"gains", 3, 8, {{1, 0.5, 2}, {2, 0.5, 3}, {3, 0.5, 3}}},
        // One more that brings nothing goes back and is not tried for a while.
        {"no gain", 2, 4, {{1, 0.5, 2}, {1.02, 0.5, 1}, {1, 0.5, 1}, {1, 0.5, 1}}},
        // A stretch with nothing in it changes nothing.
        {"empty", 3, 0, {{0, 0, 3}}},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        reader_count state;
        reader_count_start(state, c.most);
        EXPECT_EQ(state.count, c.most);
        for (int i = 0; i < c.idle_first; ++i) reader_count_after(state, stretch_of({1, 0, 0}));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(reader_count_after(state, stretch_of(c.steps[i])), c.steps[i].expected)
                << "after stretch " << i;
        }
    }
}

TEST(reader_count, tries_again_once_the_hold_is_over) {
    reader_count state;
    reader_count_start(state, 2);
    for (int i = 0; i < readers_ahead_stretches; ++i)
        reader_count_after(state, stretch_of({1, 0, 1}));
    ASSERT_EQ(state.count, 1);
    reader_count_after(state, stretch_of({1, 0.5, 2}));                // tries 2
    EXPECT_EQ(reader_count_after(state, stretch_of({1, 0.5, 1})), 1);  // no gain: held
    for (int i = 0; i < reader_hold - 1; ++i)
        EXPECT_EQ(reader_count_after(state, stretch_of({1, 0.5, 1})), 1) << i;
    EXPECT_EQ(reader_count_after(state, stretch_of({1, 0.5, 2})), 2);
}
