// Listing templates: free text with ten codes for the entry's fields.
#pragma once

#include <cstdint>
#include <string>

#include "base/entry.h"

struct name_marks;

// Field widths in terminal columns, set by prepare_template; 0 means no width.
struct template_widths {
    int32_t name_width = 0;  // $N
    int32_t ext_width = 0;   // $X
    int32_t file_width = 0;  // $F
    int32_t path_width = 0;  // $P
    int32_t host_width = 0;  // $H
};
extern template_widths g_widths;

// Takes the widths out of g_settings.out_format; run each time a template is set.
void prepare_template();

// Whether the listing lines show host paths ($H): only then do the walk and
// the archive dispatch keep them in the entries' host_path.
bool listing_shows_host_paths();

// Builds the template line of one entry (without the line feed) into out: the
// first occurrence of each code replaced by its field, the rest as written.
// With marks, the name fields ($F, $N) are set between them, outside their
// width: a width counts what is shown.
void build_template_line(std::string& out, const std::string& path, const file_entry& entry,
                         entry_kind kind, const name_marks* marks = nullptr);
