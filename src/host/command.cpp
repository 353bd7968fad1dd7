// Placeholder until this piece is built.
#include "host/command.h"

int host_run_command(const std::string&) {
    return -1;
}
