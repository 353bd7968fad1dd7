// Placeholder until this piece is built.
#include "exits/user_exit.h"

int run_user_exit(const std::string&) { return -1; }
