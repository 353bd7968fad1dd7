// Placeholder until this piece is built.
#include "driver/driver.h"

int run_vek(int, char**) { return 0; }
