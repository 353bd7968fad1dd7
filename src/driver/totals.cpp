// The run clock, the totals line and the run statistics.
#include "driver/totals.h"

#include <cinttypes>

#include "base/decimal.h"
#include "base/run_state.h"
#include "console/console.h"
#include "host/clock.h"

namespace {

int64_t start_mark = 0;  // hundredths on the monotonic clock at action 1
int64_t stop_mark = 0;   // hundredths on the monotonic clock at action 2

[[maybe_unused]] const int registered = register_reset([] { start_mark = stop_mark = 0; });

}  // namespace

int64_t run_clock(int action) {
    switch (action) {
        case 1:
            start_mark = host_monotonic_centis();
            return 0;
        case 2:
            stop_mark = host_monotonic_centis();
            return 0;
        case 3:
            return stop_mark - start_mark;
        default:
            return 0;
    }
}

std::string add_commas(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma before every group of three counted from the right end.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

void print_totals() {
    std::string size = add_commas(decimal_text(g_stats.total_size));
    console_write("\nTotal Files Found = %" PRIu64 " Size=%s\r\n", g_stats.files_found,
                  size.c_str());
}

uint64_t items_per_second(uint64_t items, int64_t elapsed) {
    // A run shorter than the clock's resolution counts as one hundredth, so
    // the rate never divides by zero.
    uint64_t hundredths = elapsed < 1 ? 1 : static_cast<uint64_t>(elapsed);
    // The division comes first: the rate is a multiple of 100.
    return items / hundredths * 100;
}

void print_stats(int64_t elapsed) {
    if (!g_settings.output_to_file) {
        console_write("Press any key to see Stats.\r\n");
        wait_key();
    }
    console_write("Execution time was %" PRId64 " hundredths of seconds.\r\n", elapsed);
    console_write("%" PRIu64 " Directories processed and %" PRIu64 " Files processed.\r\n",
                  g_stats.dirs_processed, g_stats.files_processed);
    console_write("Approximately %" PRIu64 " Items Processed per second.\r\n",
                  items_per_second(g_stats.dirs_processed + g_stats.files_processed, elapsed));
}
