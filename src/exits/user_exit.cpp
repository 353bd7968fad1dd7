// Commands run before and after the search, through the command processor.
#include "exits/user_exit.h"

#include "host/command.h"
#include "listing/destination.h"

int run_user_exit(const std::string& command) {
    // The child writes to the same standard output: what the listing has
    // buffered so far goes out first.
    listing_flush();
    return host_run_command(command);
}
