// The banner and the usage text.
#pragma once

// The banner's first line, without line end: product and version (--version).
const char* banner_version_line();

// The banner: its first line and the emblem, each line followed by "\r\n".
void show_banner();
// The banner and the usage text; with to_stdout (--help) on standard output,
// without the two key waits and the key prompt, and ending with a line that
// points to the manual for what the usage text does not list.
void show_usage(int to_stdout);
