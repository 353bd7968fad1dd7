// Placeholder until this piece is built.
#include "driver/options.h"

int g_template_arg = 0;
void option_pass(int, char**) {}
