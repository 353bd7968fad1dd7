// Placeholder until this piece is built.
#include "settings/settings.h"

void read_settings(const std::string&) {}
