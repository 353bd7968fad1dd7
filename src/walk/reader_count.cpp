// The count of working readers, after each stretch of the walk.
#include "walk/reader_count.h"

// Turns each stretch into a rate and the share of the readers' part that fell to the walk, and
// moves the count by at most one, never below one or above most. The state carries a trial or a
// hold from one stretch to the next, so stretches must come in order, after a start.
void reader_count_start(reader_count& state, int most) {
    state = reader_count{};
    state.most = most < 1 ? 1 : most;
    state.count = state.most;
}

int reader_count_after(reader_count& state, const reader_stretch& stretch) {
    if (stretch.micros <= 0 || stretch.entries == 0) return state.count;
    double rate = static_cast<double>(stretch.entries) / static_cast<double>(stretch.micros);
    double waited = static_cast<double>(stretch.waited) / static_cast<double>(stretch.micros);
    double self = static_cast<double>(stretch.self_read) / static_cast<double>(stretch.entries);
    if (self > waited) waited = self;
    if (state.hold > 0) --state.hold;
    if (state.tried_more) {
        state.tried_more = false;
        if (rate < state.rate_before * reader_gain) {
            // The one more brought nothing: back, and not tried again for a while.
            --state.count;
            // With rate_before 1, a rate of 1.02 is under 1.05 and ends here. The decrement above
            // runs before hold is tested, so the 16th stretch from now is the first that may try
            // again.
            state.hold = reader_hold;
            return state.count;
        }
    }
    state.ahead = waited < readers_ahead_share ? state.ahead + 1 : 0;
    if (state.ahead >= readers_ahead_stretches) {
        state.ahead = 0;
        if (state.count > 1) --state.count;
    } else if (waited > readers_behind_share && state.hold == 0 && state.count < state.most) {
        ++state.count;
        state.tried_more = true;
        state.rate_before = rate;
    }
    return state.count;
}
