// The banner and the usage text.
#pragma once

void show_banner();
// The banner and the usage text; with to_stdout (--help) on standard output
// and without the two key waits.
void show_usage(int to_stdout);
