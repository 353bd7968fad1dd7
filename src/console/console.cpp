// Placeholder until this piece is built.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
void console_write(const char* format, ...) { va_list ap; va_start(ap, format); vfprintf(stderr, format, ap); va_end(ap); }
int wait_key() { return -1; }
void read_screen_geometry(screen_geometry& g) { g = screen_geometry{}; }
void set_text_mode(int) {}
void console_capture(std::string*, int*) {}
