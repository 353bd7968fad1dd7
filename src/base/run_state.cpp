#include "base/run_state.h"

#include <vector>

run_settings g_settings;
filter_set g_filters;
search_item g_item;
run_stats g_stats;
screen_geometry g_screen;
int g_debug = 0;
int32_t g_reference_day = 0;
int g_start_rows = 25;

namespace {

// The registered functions. The table is made on first use, so that a module
// may register from its own initializer whatever the order of initialization.
std::vector<void (*)()>& registered_resets() {
    static std::vector<void (*)()> resets;
    return resets;
}

}  // namespace

int register_reset(void (*reset)()) {
    registered_resets().push_back(reset);
    return 1;
}

void reset_run_state() {
    g_settings = run_settings{};
    g_filters = filter_set{};
    g_item = search_item{};
    g_stats = run_stats{};
    g_screen = screen_geometry{};
    g_debug = 0;
    g_reference_day = 0;
    g_start_rows = 25;
    for (void (*reset)() : registered_resets()) reset();
}
