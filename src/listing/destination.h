// Where listing lines go (standard output or the listing file) and the paging.
#pragma once

#include <cstddef>
#include <string>

#include "base/archive_source.h"
#include "base/entry.h"

// Listing lines written since the last pause.
extern int g_page_lines;

// Opens (creates or truncates) the listing file; 0 on success, else the
// system's error number.
int listing_open_file(const std::string& name);

// Writes out and closes the listing file.
void listing_close_file();

// Pause check, the entry's listing line (fixed layout or template), page count.
void listing_entry(const std::string& path, file_entry& entry, entry_kind kind);

// Whether lines laid out beforehand (member_lines) may be written as they
// stand: the fixed layout, to a destination that is no terminal, with no
// pause at full screens. Fixed for a walk.
int listing_takes_laid_out_lines();

// Whether the names of the lines are links to host paths: the walk then
// keeps the entries' host paths. Fixed for a walk.
bool listing_links_names();

// What ends each listing line: a line feed, or with /0 a NUL byte.
char listing_line_end();

// Writes the lines laid out for an archive's members, the archive's path
// between each line's head and tail, and counts them as listing_entry does.
void listing_laid_out_lines(const std::string& path, const member_lines& laid_out);

// The directories-only line "path\ \n": no pause, no page count. With
// the directory's entry its name may be coloured and linked.
void listing_dir_line(const std::string& path, file_entry* entry = nullptr);

// The descriptor listing lines go to now: the listing file's, or standard output's.
int listing_descriptor();

// Writes out whatever is buffered for the destination (before a child runs, at exit).
void listing_flush();

// Makes every key wait of the console write out the listing first: whatever
// it holds back for the screen must be visible before a pause.
void listing_flush_before_key_waits();

// Tests: while capture is not null, what would go to standard output is
// appended to it instead, line by line.
void listing_capture(std::string* capture);
