// Placeholder until this piece is built.
#include "driver/items.h"

void item_pass(int, char**) {}
void build_spec() {}
