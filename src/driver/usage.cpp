// Placeholder until this piece is built.
#include "driver/usage.h"

void show_banner() {}
void show_usage(int) {}
