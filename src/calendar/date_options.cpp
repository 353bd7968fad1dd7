// Placeholder until this piece is built.
#include "calendar/date_options.h"

int parse_date_option(const std::string&) { return 0; }
int parse_age_option(const std::string&) { return 0; }
std::string date_option_echo(const std::string&) { return {}; }
